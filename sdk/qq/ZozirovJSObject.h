#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZozirovMethodDescription;
class ZozirovNativeTarget;

// A native object exposed to the script under a namespace (dots make nested namespaces), with its methods in
// registration order. The target is not owned.
class ZozirovJSObject {
public:
    static std::shared_ptr<ZozirovJSObject> create() { return std::make_shared<ZozirovJSObject>(); }

    // One method of a table: its script name, its selector, its return type code and its argument type codes.
    struct MethodEntry {
        const char* name;
        const char* selector;
        int returnType;
        std::vector<int> arguments;
    };
    // An object for the target under the key with the table's methods, in the table's order.
    static std::shared_ptr<ZozirovJSObject> withMethods(const std::shared_ptr<ZozirovNativeTarget>& target,
                                                        const std::string& key,
                                                        const std::vector<MethodEntry>& entries);

    const std::optional<std::string>& jsObjKey() const { return mJsObjKey; }
    std::shared_ptr<ZozirovNativeTarget> registerObj() const { return mRegisterObj.lock(); }
    const std::vector<std::shared_ptr<ZozirovMethodDescription>>& methodList() const { return mMethodList; }

    // NO when either is missing; otherwise keeps both.
    bool transformNativeObj(const std::shared_ptr<ZozirovNativeTarget>& target, const std::optional<std::string>& key);
    // Appends a method. `argumentTypes` lists the argument type codes ended by 0 (0 alone for no argument); NO when
    // the selector or the name is missing or the count of codes differs from the selector's colons.
    bool transformNativeMethod(const std::optional<std::string>& selector, const std::optional<std::string>& name,
                               int returnType, const std::vector<int>& argumentTypes);

private:
    std::optional<std::string> mJsObjKey;
    std::weak_ptr<ZozirovNativeTarget> mRegisterObj;
    std::vector<std::shared_ptr<ZozirovMethodDescription>> mMethodList;
};
