/*
 * Keeps named pasteboards in a process-wide registry and moves their items between memory and
 * property list files. A transient pasteboard answers from mItems; a persistent one reads its file
 * on each access, which is how writes by other processes become visible. Two kinds of lock are
 * involved: gRegistryLock for the registry and directory, and each pasteboard's mLock for its
 * state and items. File access under mLock takes gRegistryLock briefly to find the directory, so
 * the order is mLock first, and code holding gRegistryLock must not take an mLock.
 */
#include "platform/device/Pasteboard.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Uuid.h"

namespace pf {

namespace {

// Keys of a pasteboard file, a binary property list: { "items": [ { <type>: <data> }, ... ] }.
constexpr const char* kItemsKey = "items";

// Guards gDirectory and gRegistry. It is not recursive, so code that already holds it calls
// directoryLocked() instead of directory().
std::mutex gRegistryLock;
std::string gDirectory; // empty: the default
// Never destroyed: threads that live for the whole program may still reach it while exit runs.
std::map<std::string, std::shared_ptr<Pasteboard>>& gRegistry = *new std::map<std::string, std::shared_ptr<Pasteboard>>;

// A file name for any pasteboard name: letters, digits, '.', '_' and '-' stay, every other byte becomes %XX.
// The suffix keeps names like "." and ".." from naming directories.
std::string fileNameOf(const std::string& name) {
    // For example, "a/b" becomes "a%2Fb.pasteboard", so a slash in a name cannot lead into another
    // directory.
    return percentEscape(name, std::string(kPercentEscapeReservedCharacters) + "~") + ".pasteboard";
}

// The caller must hold gRegistryLock. The environment is consulted on each call, and a variable
// that is set but empty counts as unset.
std::string directoryLocked() {
    if (!gDirectory.empty()) {
        return gDirectory;
    }
    if (const char* env = std::getenv("KM_PASTEBOARD_DIR"); env != nullptr && *env != '\0') {
        return env;
    }
    return FileUtil::join(Paths::homeDirectory(), "Pasteboards");
}

} // namespace

Pasteboard::Pasteboard(std::string name) : mName(std::move(name)) {}

std::string Pasteboard::directory() {
    std::lock_guard<std::mutex> guard(gRegistryLock);
    return directoryLocked();
}

void Pasteboard::setDirectory(const std::string& path) {
    std::lock_guard<std::mutex> guard(gRegistryLock);
    gDirectory = path;
    // Registered pasteboards belong to the previous directory, so the next lookup must check the
    // new one. Objects that callers still hold keep working, but they work out their path on each
    // use and so follow the new directory.
    gRegistry.clear();
}

std::string Pasteboard::pathForName(const std::string& name) {
    return FileUtil::join(directory(), fileNameOf(name));
}

std::shared_ptr<Pasteboard> Pasteboard::pasteboardWithName(const std::string& name, bool create) {
    if (name.empty()) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(gRegistryLock);
    // The registry comes first, so callers asking for one name share one object and its lock for
    // as long as it stays registered.
    if (auto found = gRegistry.find(name); found != gRegistry.end()) {
        return found->second;
    }
    bool onDisk = FileUtil::isRegularFile(FileUtil::join(directoryLocked(), fileNameOf(name)));
    if (!onDisk && !create) {
        return nullptr;
    }
    auto pasteboard = std::make_shared<Pasteboard>(name);
    // Set without mLock because no other thread can reach the object before it enters the
    // registry. A file found on disk makes the pasteboard persistent from the start, with its
    // items left in the file.
    pasteboard->mPersistent = onDisk;
    gRegistry.emplace(name, pasteboard);
    return pasteboard;
}

void Pasteboard::removePasteboardWithName(const std::string& name) {
    if (name.empty()) {
        return;
    }
    std::string path;
    {
        std::lock_guard<std::mutex> guard(gRegistryLock);
        gRegistry.erase(name);
        // Worked out under the same lock as the erase, so the path belongs to the directory in
        // force at that moment; the file itself is removed after the lock is released.
        path = FileUtil::join(directoryLocked(), fileNameOf(name));
    }
    if (FileUtil::exists(path)) {
        FileUtil::remove(path);
    }
}

std::shared_ptr<Pasteboard> Pasteboard::generalPasteboard() {
    auto pasteboard = pasteboardWithName(kGeneralPasteboardName, true);
    // Called after pasteboardWithName has released gRegistryLock, which setPersistent needs for
    // the path. On later calls it returns early once the pasteboard is persistent.
    pasteboard->setPersistent(true);
    return pasteboard;
}

std::shared_ptr<Pasteboard> Pasteboard::pasteboardWithUniqueName() {
    for (;;) {
        std::string name = "km.pasteboard.unique." + Uuid::randomString();
        // Looking up without creating finds both names made in this process and files left by
        // other processes, so a name taken in either place leads to another try.
        if (!pasteboardWithName(name, false)) {
            auto pasteboard = pasteboardWithName(name, true);
            pasteboard->setPersistent(true);
            return pasteboard;
        }
    }
}

bool Pasteboard::isPersistent() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mPersistent;
}

void Pasteboard::setPersistent(bool persistent) {
    std::lock_guard<std::mutex> guard(mLock);
    // Without this early return, making a transient pasteboard transient again would replace its
    // items with those read from a file.
    if (persistent == mPersistent) {
        return;
    }
    // If the write fails, the pasteboard stays transient and keeps its items. After success the
    // memory copy is dropped, because the file is now what readers use.
    if (persistent) {
        // A file someone else wrote meanwhile is kept; otherwise this process's items become the file.
        if (FileUtil::isRegularFile(pathForName(mName)) || writeItems(mItems)) {
            mPersistent = true;
            mItems.clear();
        }
    } else {
        // The items must be read before the file is removed, or they would be lost.
        mItems = readItems();
        std::string path = pathForName(mName);
        if (FileUtil::exists(path)) {
            FileUtil::remove(path);
        }
        mPersistent = false;
    }
}

std::shared_ptr<Data> Pasteboard::dataForPasteboardType(const std::string& type) const {
    std::lock_guard<std::mutex> guard(mLock);
    std::vector<Item> items = mPersistent ? readItems() : mItems;
    for (const Item& item : items) {
        if (item.type == type) {
            return item.data;
        }
    }
    return nullptr;
}

std::optional<std::string> Pasteboard::string() const {
    std::shared_ptr<Data> data = dataForPasteboardType(kPlainTextType);
    if (!data) {
        return std::nullopt;
    }
    return data->toString();
}

bool Pasteboard::setString(const std::string& text) {
    return setDataForPasteboardType(Data::create(std::string_view(text)), kPlainTextType);
}

bool Pasteboard::setDataForPasteboardType(const std::shared_ptr<Data>& data, const std::string& type) {
    if (!data) {
        return false;
    }
    std::lock_guard<std::mutex> guard(mLock);
    // The new list holds just this item, so data under other types is gone after the call, in
    // memory as in the file.
    std::vector<Item> items{{type, data}};
    if (mPersistent) {
        return writeItems(items);
    }
    mItems = std::move(items);
    return true;
}

// The caller holds mLock. An absent or unreadable file and one of another shape all give an empty
// list.
std::vector<Pasteboard::Item> Pasteboard::readItems() const {
    std::vector<Item> items;
    auto bytes = FileUtil::readFile(pathForName(mName));
    if (!bytes) {
        return items;
    }
    auto root = as<Dictionary>(PropertyList::propertyListWithData(*bytes));
    auto list = root ? root->arrayForKey(kItemsKey) : nullptr;
    if (!list) {
        return items;
    }
    for (const Id& entry : *list) {
        auto item = as<Dictionary>(entry);
        if (!item) {
            continue;
        }
        // A dictionary with several types is flattened into one item per type: [{A: x, B: y}, {A:
        // z}] gives three items, and a lookup of A finds x. Pairs whose value is not data are left
        // out.
        item->enumerateKeysAndObjects([&](const Id& key, const Id& value, bool&) {
            auto type = as<String>(key);
            auto data = as<Data>(value);
            if (type && data) {
                items.push_back({type->utf8(), data});
            }
        });
    }
    return items;
}

bool Pasteboard::writeItems(const std::vector<Item>& items) const {
    std::vector<Id> list;
    for (const Item& item : items) {
        list.push_back(Dictionary::create({{String::create(item.type), item.data}}));
    }
    auto root = Dictionary::create({{String::create(kItemsKey), Array::create(std::move(list))}});
    auto bytes = PropertyList::bytesWithPropertyList(root, PropertyList::Format::Binary);
    if (!bytes) {
        return false;
    }
    // Fetched once, so the directory created and the one written to are the same even if
    // setDirectory runs in between.
    std::string directory = Pasteboard::directory();
    if (!FileUtil::createDirectories(directory)) {
        return false;
    }
    return FileUtil::writeFileAtomically(FileUtil::join(directory, fileNameOf(mName)), *bytes);
}

} // namespace pf
