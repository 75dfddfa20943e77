#pragma once

#include "core/commands/ZRCoordinate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pf {
class Dictionary;
class MutableDictionary;
} // namespace pf

// Builds a request body as a key list in a fixed order that ends at the first absent value: once a text is
// absent, its key and every key added after it are left out. Numbers travel with the type the command gives:
// int (signed 32-bit), uint, bool (the integer 0 or 1), float (single precision) or double.
class ZRPacketBodyBuilder {
public:
    ZRPacketBodyBuilder();

    ZRPacketBodyBuilder& addInt(std::string_view key, std::int32_t value);
    ZRPacketBodyBuilder& addUInt(std::string_view key, std::uint32_t value);
    ZRPacketBodyBuilder& addBool(std::string_view key, bool value);
    ZRPacketBodyBuilder& addFloat(std::string_view key, double value);
    ZRPacketBodyBuilder& addDouble(std::string_view key, double value);
    ZRPacketBodyBuilder& addText(std::string_view key, const std::optional<std::string>& value);
    // "currentPage" then "pageSize", as int.
    ZRPacketBodyBuilder& addPageKeys(std::uint32_t page, std::uint32_t pageSize);
    // "longitude" then "latitude", as float.
    ZRPacketBodyBuilder& addCoordinateKeys(const ZRCoordinate& coordinate);

    std::shared_ptr<pf::Dictionary> body() const;

private:
    std::shared_ptr<pf::MutableDictionary> mBody;
    bool mEnded = false;
};
