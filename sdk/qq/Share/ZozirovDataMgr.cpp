/*
 * Keeps objects in memory under generated text keys, so that the script can ask for their size,
 * remove them or put them on the pasteboard while holding only the key. A key is the object's
 * class name, an underscore and a running number, and lookups cut the class name back out of it to
 * find the right group. nativeTarget() and jsObject() expose these operations, all of which work
 * on the single shared instance.
 */
#include "sdk/qq/Share/ZozirovDataMgr.h"

#include "platform/device/Pasteboard.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/String.h"
#include "sdk/qq/QQApi/QQPasteboard.h"
#include "sdk/qq/ZozirovJSObject.h"
#include "sdk/qq/ZozirovNativeTarget.h"

// A coded object takes precedence over a plain one, here as in archive(), and is named by the
// first entry of its class chain. With neither set the name is empty.
std::string ZozirovStoredObject::className() const {
    if (coded) return coded->classChain().front();
    return object ? object->className() : std::string();
}

std::optional<std::string> ZozirovStoredObject::archive() const {
    if (coded) return QQArchive::archivedData(*coded);
    return QQArchive::archivedPlainData(object);
}

// The instance is allocated once and never deleted, so it stays usable while other static objects
// are destroyed at exit.
ZozirovDataMgr& ZozirovDataMgr::getInstance() {
    static ZozirovDataMgr* manager = new ZozirovDataMgr();
    return *manager;
}

std::optional<std::string> ZozirovDataMgr::addObjectInDataMgr(const ZozirovStoredObject& object) {
    // An object that cannot be archived is refused at the door, because objSize() and
    // addObjectInPastboard() both work from the archive.
    if (!object || !object.archive()) return std::nullopt;
    std::string group = object.className();
    // Each class name has its own counter, which goes up with every object added, so two objects
    // of one class get different keys.
    std::string key = group + "_" + std::to_string(mNextNumber[group]++);
    mDataDic[group][key] = object;
    return key;
}

// Splits at the last underscore, since a class name may contain some itself: "My_Class_3" gives
// "My_Class". A key with no underscore, or with its only one in front, has no group.
std::optional<std::string> ZozirovDataMgr::groupOf(const std::string& key) {
    std::size_t at = key.rfind('_');
    if (at == std::string::npos || at == 0) return std::nullopt;
    return key.substr(0, at);
}

ZozirovStoredObject ZozirovDataMgr::objByKey(const std::string& key) const {
    auto group = groupOf(key);
    if (!group) return {};
    auto found = mDataDic.find(*group);
    if (found == mDataDic.end()) return {};
    auto entry = found->second.find(key);
    return entry == found->second.end() ? ZozirovStoredObject{} : entry->second;
}

// The result says whether the key is well formed, not whether something was removed: an unknown
// key of the right shape also gives true.
bool ZozirovDataMgr::removeKeyFromDataMgr(const std::string& key) {
    auto group = groupOf(key);
    if (!group) return false;
    if (auto found = mDataDic.find(*group); found != mDataDic.end()) found->second.erase(key);
    return true;
}

bool ZozirovDataMgr::removeObjectFromDataMgr(const std::string&) {
    return true;
}

bool ZozirovDataMgr::removeAllObject() {
    // The counters in mNextNumber are left alone, so numbering continues and a key handed out
    // earlier cannot come to mean a newer object.
    mDataDic.clear();
    return true;
}

// Measures the archived form, not the object in memory, and builds the archive anew on each call.
std::uint64_t ZozirovDataMgr::objSize(const std::string& key) const {
    auto archive = objByKey(key).archive();
    return archive ? archive->size() : 0;
}

std::optional<std::string> ZozirovDataMgr::addObjectInPastboard(const std::string& key) const {
    auto archive = objByKey(key).archive();
    if (!archive) return std::nullopt;
    // The pasteboard type contains the key, so each stored object gets a type of its own; it is
    // returned for the caller to pass on. The object also stays in the manager.
    std::string type = std::string(kPasteboardTypePrefix) + key;
    pf::Pasteboard::generalPasteboard()->setDataForPasteboardType(pf::Data::create(*archive), type);
    return type;
}

namespace {

// A missing or non-text argument becomes "", which groupOf() rejects as a key, so
// removeKeyFromDataMgr() then answers false.
std::string textArgument(const std::vector<ZozirovJSValue>& arguments) {
    if (arguments.empty()) return {};
    auto text = pf::as<pf::String>(arguments[0].object);
    return text ? text->utf8() : std::string();
}

} // namespace

std::shared_ptr<ZozirovNativeTarget> ZozirovDataMgr::nativeTarget() {
    auto target = ZozirovNativeTarget::create();
    target->setMethod("removeKeyFromDataMgr:", [](const std::vector<ZozirovJSValue>& arguments) {
        return booleanValue(getInstance().removeKeyFromDataMgr(textArgument(arguments)));
    });
    target->setMethod("removeObjectFromDataMgr:", [](const std::vector<ZozirovJSValue>& arguments) {
        return booleanValue(getInstance().removeObjectFromDataMgr(textArgument(arguments)));
    });
    target->setMethod("removeAllObject",
                      [](const std::vector<ZozirovJSValue>&) { return booleanValue(getInstance().removeAllObject()); });
    target->setMethod("objSize:", [](const std::vector<ZozirovJSValue>& arguments) {
        ZozirovJSValue result;
        result.integer = static_cast<int>(getInstance().objSize(textArgument(arguments)));
        return result;
    });
    target->setMethod("addObjectInPastboard:", [](const std::vector<ZozirovJSValue>& arguments) {
        ZozirovJSValue result;
        // When nothing could be written, result.object is left unset, which sets a failure apart
        // from a returned type name.
        if (auto type = getInstance().addObjectInPastboard(textArgument(arguments))) {
            result.object = pf::String::create(*type);
        }
        return result;
    });
    return target;
}

// The first name in each call must equal a key set in nativeTarget(), colon included; the second
// is the name the script uses, without the colon.
std::shared_ptr<ZozirovJSObject> ZozirovDataMgr::jsObject(const std::shared_ptr<ZozirovNativeTarget>& target) {
    auto object = ZozirovJSObject::create();
    object->transformNativeObj(target, std::string("ZozirovDataMgr"));
    object->transformNativeMethod(std::string("removeKeyFromDataMgr:"), std::string("removeKeyFromDataMgr"), 4, {1, 0});
    object->transformNativeMethod(std::string("removeObjectFromDataMgr:"), std::string("removeObjectFromDataMgr"), 4,
                                  {1, 0});
    object->transformNativeMethod(std::string("removeAllObject"), std::string("removeAllObject"), 4, {0});
    object->transformNativeMethod(std::string("objSize:"), std::string("objSize"), 5, {1, 0});
    object->transformNativeMethod(std::string("addObjectInPastboard:"), std::string("addObjectInPastboard"), 1, {1, 0});
    return object;
}
