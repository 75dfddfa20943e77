/*
 * Keeps the items of an origin in a file of their own and holds nothing in memory between calls.
 * Reads go through load and decode; a changed map is written back whole through encode and store.
 * One mutex spans the read, the change and the write, so threads of the process cannot lose one
 * another's changes. The origin's text selects the file, so callers pass it as originOf forms it.
 */
#include "platform/web/WebLocalStorage.h"
#include "platform/foundation/Logger.h"

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Paths.h"
#include "platform/net/URL.h"

#include <mutex>

namespace pf {

namespace {

// Guards the files of all origins. load and store do not take it: their callers hold it already,
// and one thread must not lock a std::mutex twice.
std::mutex gStorageMutex;

// A file that cannot be read or decoded counts as an empty store, so the next setItem replaces it
// with one holding just the new item.
std::map<std::string, std::string> load(const std::string& origin) {
    auto bytes = FileUtil::readFile(WebLocalStorage::pathForOrigin(origin));
    if (!bytes) return {};
    return WebLocalStorage::decode(*bytes).value_or(std::map<std::string, std::string>{});
}

void store(const std::string& origin, const std::map<std::string, std::string>& items) {
    std::string path = WebLocalStorage::pathForOrigin(origin);
    FileUtil::createDirectories(FileUtil::directoryOf(path));
    std::string error;
    // A failed write is only logged; the caller of setItem or removeItem is not told.
    if (!FileUtil::writeFileAtomically(path, WebLocalStorage::encode(items), std::nullopt, &error))
        Logger::log("UIWebView", "local storage not saved: " + error);
}

// Reads one field at `at` and moves `at` past it; on failure `at` and `out` stay as they were. In
// "3:abc" read from 0 the colon is at 1 and the length is 3, so `out` becomes "abc" and `at` 5.
bool readField(const std::string& bytes, size_t& at, std::string& out) {
    size_t colon = bytes.find(':', at);
    // At most 12 digits are taken, so the sum below cannot overflow a 64-bit size_t.
    if (colon == std::string::npos || colon == at || colon - at > 12) return false;
    size_t length = 0;
    for (size_t i = at; i < colon; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9') return false;
        length = length * 10 + size_t(bytes[i] - '0');
    }
    // The subtraction cannot wrap, because the colon lies within `bytes`.
    if (length > bytes.size() - colon - 1) return false;
    out = bytes.substr(colon + 1, length);
    at = colon + 1 + length;
    return true;
}

} // namespace

std::string WebLocalStorage::originOf(const std::string& url) {
    auto parsed = URL::create(url);
    if (!parsed || !parsed->hasHost() || parsed->host().empty()) return {};
    std::string scheme = parsed->scheme();
    for (auto& c : scheme)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https") return {};
    std::string host = parsed->host();
    for (auto& c : host)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return scheme + "://" + host + ":" + std::to_string(parsed->effectivePort());
}

std::string WebLocalStorage::pathForOrigin(const std::string& origin) {
    std::string name;
    for (char c : origin) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
        name += plain ? c : '_';
    }
    return FileUtil::join(FileUtil::join(Paths::libraryDirectory(), "WebKit/LocalStorage"), name + ".localstorage");
}

std::optional<std::map<std::string, std::string>> WebLocalStorage::decode(const std::string& bytes) {
    std::map<std::string, std::string> items;
    size_t at = 0;
    while (at < bytes.size()) {
        std::string key, value;
        if (!readField(bytes, at, key) || !readField(bytes, at, value)) return std::nullopt;
        items[key] = value;
    }
    return items;
}

std::string WebLocalStorage::encode(const std::map<std::string, std::string>& items) {
    std::string out;
    for (const auto& [key, value] : items) {
        out += std::to_string(key.size()) + ":" + key;
        out += std::to_string(value.size()) + ":" + value;
    }
    return out;
}

std::optional<std::string> WebLocalStorage::getItem(const std::string& origin, const std::string& key) {
    if (origin.empty()) return std::nullopt;
    std::lock_guard lock(gStorageMutex);
    auto items = load(origin);
    auto found = items.find(key);
    if (found == items.end()) return std::nullopt;
    return found->second;
}

void WebLocalStorage::setItem(const std::string& origin, const std::string& key, const std::string& value) {
    if (origin.empty()) return;
    std::lock_guard lock(gStorageMutex);
    auto items = load(origin);
    items[key] = value;
    store(origin, items);
}

void WebLocalStorage::removeItem(const std::string& origin, const std::string& key) {
    if (origin.empty()) return;
    std::lock_guard lock(gStorageMutex);
    auto items = load(origin);
    if (items.erase(key)) store(origin, items);
}

void WebLocalStorage::clear(const std::string& origin) {
    if (origin.empty()) return;
    std::lock_guard lock(gStorageMutex);
    // Having no file is the same as having no items, since load then answers an empty map.
    FileUtil::remove(pathForOrigin(origin));
}

std::vector<std::string> WebLocalStorage::keys(const std::string& origin) {
    std::vector<std::string> out;
    if (origin.empty()) return out;
    std::lock_guard lock(gStorageMutex);
    for (const auto& item : load(origin))
        out.push_back(item.first);
    return out;
}

} // namespace pf
