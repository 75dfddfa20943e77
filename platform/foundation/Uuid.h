#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pf {

// A 128-bit universally unique identifier.
class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // A new random (version 4, RFC 4122 variant) identifier.
    static Uuid random();
    // Shorthand for random().string().
    static std::string randomString();
    // Reads the 36-character form (either case); nullopt for anything else.
    static std::optional<Uuid> fromString(std::string_view text);

    explicit Uuid(const Bytes& bytes) : mBytes(bytes) {}

    const Bytes& bytes() const { return mBytes; }
    // "XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX": 32 upper-case hexadecimal digits in groups 8-4-4-4-12.
    std::string string() const;

    bool operator==(const Uuid& other) const { return mBytes == other.mBytes; }

private:
    Bytes mBytes;
};

} // namespace pf
