#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Coding.h"
#include "platform/foundation/Object.h"

class ZozirovJSObject;
class ZozirovNativeTarget;

// One object the share data store holds: a platform object (dictionaries of share data) or one of the app's own
// archivable objects.
struct ZozirovStoredObject {
    pf::Id object;
    std::shared_ptr<pf::Coding> coded;

    explicit operator bool() const { return object || coded; }
    // The class name the store groups the object under.
    std::string className() const;
    // The object's keyed archive; nothing when it cannot be archived.
    std::optional<std::string> archive() const;
};

// Keeps share data too large for the script bridge under short keys ("<class>_<n>") for the script. Keys are
// numbered by a counter per class that never goes back, so a key once handed out never names another object.
class ZozirovDataMgr {
public:
    // The prefix of the general-pasteboard type an object is put under.
    static constexpr const char* kPasteboardTypePrefix = "ver.arovadu.diviz.ozar";

    static ZozirovDataMgr& getInstance();

    // The key of the stored object; nothing when it cannot be archived.
    std::optional<std::string> addObjectInDataMgr(const ZozirovStoredObject& object);
    ZozirovStoredObject objByKey(const std::string& key) const;
    bool removeKeyFromDataMgr(const std::string& key);
    bool removeObjectFromDataMgr(const std::string& key);
    bool removeAllObject();
    std::uint64_t objSize(const std::string& key) const;
    std::optional<std::string> addObjectInPastboard(const std::string& key) const;

    const std::map<std::string, std::map<std::string, ZozirovStoredObject>>& dataDic() const { return mDataDic; }

    // The script namespace "ZozirovDataMgr": its native target and its description with the five functions.
    static std::shared_ptr<ZozirovNativeTarget> nativeTarget();
    static std::shared_ptr<ZozirovJSObject> jsObject(const std::shared_ptr<ZozirovNativeTarget>& target);

private:
    // The group of a key: the text before its last "_", when that is not the key's first character.
    static std::optional<std::string> groupOf(const std::string& key);

    std::map<std::string, std::map<std::string, ZozirovStoredObject>> mDataDic;
    std::map<std::string, std::uint64_t> mNextNumber;
};
