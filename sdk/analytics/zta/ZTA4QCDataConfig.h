#pragma once

#include <cstdint>
#include <string>

namespace pf {
class Dictionary;
class MutableDictionary;
} // namespace pf

// One configuration record sent back by the ZTA service: type 1 (SDK) or 2 (app), the configuration as compact
// JSON text, the digest that came with it (kept, never checked) and its version.
class ZTA4QCDataConfig {
public:
    static constexpr std::uint32_t kTypeSdk = 1;
    static constexpr std::uint32_t kTypeApp = 2;

    // Takes a reply record {"c": dictionary, "v": number, "m": text}; false (and no change) when a key is missing
    // or of another type. The type is left to the caller.
    bool decode(const pf::Dictionary* record);
    // Puts "v" (the version) into the dictionary; a null dictionary is ignored.
    void encodeWithNoContent(pf::MutableDictionary* dictionary) const;

    std::uint32_t type() const { return mType; }
    void setType(std::uint32_t type) { mType = type; }
    const std::string& content() const { return mContent; }
    void setContent(std::string content) { mContent = std::move(content); }
    const std::string& md5() const { return mMd5; }
    void setMd5(std::string md5) { mMd5 = std::move(md5); }
    std::uint32_t version() const { return mVersion; }
    void setVersion(std::uint32_t version) { mVersion = version; }

private:
    std::uint32_t mType = 0;
    std::string mContent;
    std::string mMd5;
    std::uint32_t mVersion = 0;
};
