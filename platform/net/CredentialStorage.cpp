/*
 * Keeps one user name and password per protection space in a property list file. Nothing is cached
 * between calls: each operation takes the lock, reads the whole file into a dictionary keyed by
 * the space, and looks up or changes one entry. A change rewrites the whole file.
 */
#include "platform/net/CredentialStorage.h"

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/String.h"

#include <mutex>

namespace pf {

namespace {

// Held over the full load, change and save, so that two threads cannot overwrite each other's
// entries. load and save rely on the caller holding it; the mutex is not recursive and must not be
// locked again there.
std::mutex gLock;

// One key per protection space; the fields cannot hold a newline, the separator.
std::string keyFor(const ProtectionSpace& s) {
    std::string key = s.isProxy() ? "proxy" : "server";
    // Empty fields still add their newline, which keeps the positions fixed: server h, protocol
    // http, realm r, port 80 gives server, h, http, an empty part, r, default and 80.
    for (const std::string* part : {&s.host, &s.protocol, &s.proxyType, &s.realm, &s.authenticationMethod})
        key += "\n" + *part;
    return key + "\n" + std::to_string(s.port);
}

std::shared_ptr<MutableDictionary> load() {
    auto out = MutableDictionary::create();
    auto plist = PropertyList::propertyListWithContentsOfFile(CredentialStorage::storagePath());
    auto dict = std::dynamic_pointer_cast<Dictionary>(plist);
    if (!dict) return out; // missing or unreadable: no credentials
    // Entries without both strings are skipped, so the callers can use the two values without null
    // checks. Skipped entries are also lost from the file at the next save.
    dict->enumerateKeysAndObjects([&](const Id& key, const Id& value, bool&) {
        auto entry = std::dynamic_pointer_cast<Dictionary>(value);
        if (std::dynamic_pointer_cast<String>(key) && entry && entry->stringForKey("user") &&
            entry->stringForKey("password"))
            out->setObject(value, key);
    });
    return out;
}

bool save(const std::shared_ptr<MutableDictionary>& all) {
    auto bytes = PropertyList::bytesWithPropertyList(all, PropertyList::Format::Xml);
    if (!bytes) return false;
    std::string path = CredentialStorage::storagePath();
    FileUtil::createDirectories(FileUtil::directoryOf(path));
    return FileUtil::writeFileAtomically(path, *bytes, 0600);
}

} // namespace

CredentialStorage& CredentialStorage::shared() {
    static CredentialStorage storage;
    return storage;
}

std::string CredentialStorage::storagePath() {
    return FileUtil::join(Paths::libraryDirectory(), "HTTPCredentials.plist");
}

std::optional<Credential> CredentialStorage::defaultCredentialForProtectionSpace(const ProtectionSpace& space) {
    std::lock_guard<std::mutex> lock(gLock);
    auto entry = std::dynamic_pointer_cast<Dictionary>(load()->objectForKey(keyFor(space)));
    if (!entry) return std::nullopt;
    return Credential{entry->stringForKey("user")->utf8(), entry->stringForKey("password")->utf8()};
}

bool CredentialStorage::setDefaultCredential(const Credential& credential, const ProtectionSpace& space) {
    std::lock_guard<std::mutex> lock(gLock);
    auto all = load();
    auto entry = MutableDictionary::create();
    entry->setObject(str(credential.user), "user");
    entry->setObject(str(credential.password), "password");
    all->setObject(entry, str(keyFor(space)));
    return save(all);
}

void CredentialStorage::removeCredential(const Credential& credential, const ProtectionSpace& space) {
    std::lock_guard<std::mutex> lock(gLock);
    auto all = load();
    auto entry = std::dynamic_pointer_cast<Dictionary>(all->objectForKey(keyFor(space)));
    // Another user's credential stays; the password is not compared.
    if (!entry || entry->stringForKey("user")->utf8() != credential.user) return;
    all->removeObjectForKey(keyFor(space));
    save(all);
}

} // namespace pf
