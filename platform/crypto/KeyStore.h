#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pf {

// A small store of key bytes under application tags: one file per tag in Library/KeyStore, readable by the
// owner only (mode 0600).
class KeyStore {
public:
    KeyStore() = delete;

    // Stores the bytes under the tag, replacing what was there.
    static bool add(std::string_view tag, std::string_view keyBytes);
    // Removes the tag's item; false when there was none.
    static bool remove(std::string_view tag);
    static std::optional<std::string> copy(std::string_view tag);
    // The file that holds the tag's item.
    static std::string pathForTag(std::string_view tag);
};

} // namespace pf
