#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Dictionary;
}

// Typed reads of a stored dictionary: an absent key reads as nothing, a value of the wrong type makes the whole
// dictionary invalid (a file edited or damaged outside the app is refused rather than half read).
class ZRPlistReader {
public:
    explicit ZRPlistReader(std::shared_ptr<pf::Dictionary> dictionary);

    std::optional<std::string> text(const char* key);
    std::optional<std::vector<std::string>> texts(const char* key);
    std::optional<std::int64_t> integer(const char* key);
    std::optional<bool> flag(const char* key);
    std::optional<double> real(const char* key);
    // True while every value read had its type.
    bool valid() const { return mValid; }

private:
    std::shared_ptr<pf::Dictionary> mDictionary;
    bool mValid = true;
};
