/*
 * Keeps key bytes in files, one per tag, with the path derived from the tag alone.
 */
#include "platform/crypto/KeyStore.h"

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Paths.h"

namespace pf {

// Writes the tag as hexadecimal, two digits a byte, so different tags never share a name and a
// separator cannot reach the path: "a/b" becomes 612f62.key.
std::string KeyStore::pathForTag(std::string_view tag) {
    static const char* digits = "0123456789abcdef";
    std::string name;
    for (unsigned char c : tag) {
        name.push_back(digits[c >> 4]);
        name.push_back(digits[c & 15]);
    }
    return FileUtil::join(FileUtil::join(Paths::libraryDirectory(), "KeyStore"), name + ".key");
}

bool KeyStore::add(std::string_view tag, std::string_view keyBytes) {
    std::string path = pathForTag(tag);
    return FileUtil::createDirectories(FileUtil::directoryOf(path)) &&
           FileUtil::writeFileAtomically(path, keyBytes, 0600u);
}

bool KeyStore::remove(std::string_view tag) {
    std::string path = pathForTag(tag);
    return FileUtil::exists(path) && FileUtil::remove(path);
}

std::optional<std::string> KeyStore::copy(std::string_view tag) {
    std::string path = pathForTag(tag);
    // Tells a tag without an item apart from an item that is empty.
    if (!FileUtil::isRegularFile(path)) {
        return std::nullopt;
    }
    return FileUtil::readFile(path);
}

} // namespace pf
