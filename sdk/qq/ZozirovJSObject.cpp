/*
 * Builds the native side's description of an object exposed to the script: first the target and
 * its key, then one method description per accepted table row. Both steps check their input before
 * storing, so a refused call leaves the object unchanged.
 */
#include "sdk/qq/ZozirovJSObject.h"

#include "sdk/qq/ZozirovMethodDescription.h"
#include "sdk/qq/ZozirovNativeTarget.h"

std::shared_ptr<ZozirovJSObject> ZozirovJSObject::withMethods(const std::shared_ptr<ZozirovNativeTarget>& target,
                                                              const std::string& key,
                                                              const std::vector<MethodEntry>& entries) {
    auto object = create();
    object->transformNativeObj(target, key);
    for (const MethodEntry& entry : entries) {
        object->transformNativeMethod(std::string(entry.selector), std::string(entry.name), entry.returnType,
                                      entry.arguments);
    }
    return object;
}

bool ZozirovJSObject::transformNativeObj(const std::shared_ptr<ZozirovNativeTarget>& target,
                                         const std::optional<std::string>& key) {
    if (!target || !key) return false;
    // Stored as a weak reference, so whoever made the target must keep it alive for as long as the
    // script may call it.
    mRegisterObj = target;
    mJsObjKey = key;
    return true;
}

bool ZozirovJSObject::transformNativeMethod(const std::optional<std::string>& selector,
                                            const std::optional<std::string>& name, int returnType,
                                            const std::vector<int>& argumentTypes) {
    if (!selector || !name) return false;
    std::vector<int> codes;
    for (int code : argumentTypes) {
        if (code == 0) break;
        codes.push_back(code);
    }
    auto description = ZozirovMethodDescription::initWithSel(*selector, *name, std::nullopt, returnType);
    // Codes {1, 5, 0} become [1, 5], which fits a selector with two colons such as "open:with:";
    // for one colon the method is refused and nothing is appended.
    if (int(codes.size()) != description->funcArgumentNumber()) return false;
    if (!codes.empty()) description->setAttribute(codes);
    mMethodList.push_back(description);
    return true;
}
