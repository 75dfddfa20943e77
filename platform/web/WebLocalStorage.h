#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pf {

// The web views' local storage: one key-value store per origin ("http://host:port"), shared by every web view of
// the process and kept in a file per origin under Library/"WebKit/LocalStorage". Every change is written at once
// (atomically). An empty origin (a page without one) has no storage: reads answer nothing, writes are dropped.
class WebLocalStorage {
public:
    WebLocalStorage() = delete;

    // The storage origin of a URL: scheme, host and port for http and https ("http://h:80"), "" otherwise.
    static std::string originOf(const std::string& url);

    static std::optional<std::string> getItem(const std::string& origin, const std::string& key);
    static void setItem(const std::string& origin, const std::string& key, const std::string& value);
    static void removeItem(const std::string& origin, const std::string& key);
    static void clear(const std::string& origin);
    static std::vector<std::string> keys(const std::string& origin);

    // The file holding the origin's items.
    static std::string pathForOrigin(const std::string& origin);

    // The file format: each key and value as "<byte count>:<bytes>"; nothing when the bytes are malformed.
    static std::optional<std::map<std::string, std::string>> decode(const std::string& bytes);
    static std::string encode(const std::map<std::string, std::string>& items);
};

} // namespace pf
