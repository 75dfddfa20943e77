#pragma once

#include <optional>
#include <string>

namespace pf {

// A text encoding named by its IANA character-set name, converting to and from UTF-8 (ICU converters).
class TextEncoding {
public:
    static TextEncoding utf8();
    static TextEncoding isoLatin1();
    static TextEncoding ascii();
    // The encoding of a known IANA character-set name (aliases accepted, case ignored); nullopt otherwise.
    static std::optional<TextEncoding> fromIANAName(const std::string& name);

    // The preferred IANA name ("UTF-8", "ISO-8859-1", ...).
    const std::string& ianaName() const { return mName; }
    // Strict conversions: false when a byte sequence (or character) is not valid in the encoding.
    bool decode(const std::string& bytes, std::string* utf8) const;
    bool encode(const std::string& utf8, std::string* bytes) const;

    bool operator==(const TextEncoding& o) const { return mName == o.mName; }
    bool operator!=(const TextEncoding& o) const { return mName != o.mName; }

private:
    explicit TextEncoding(std::string converterName, std::string ianaName)
        : mConverter(std::move(converterName)), mName(std::move(ianaName)) {}
    std::string mConverter;
    std::string mName;
};

} // namespace pf
