#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

class ZozirovNativeTarget;

// One argument or result of a script call, in the field its type code names: `object` for 1 (string),
// 2 (dictionary) and 3 (array), `boolean` for 4, `integer` for 5, `single` for 6, `number` for 7 and `target` for
// 8 (a registered object). Fields a code does not name stay zero.
struct ZozirovJSValue {
    pf::Id object;
    bool boolean = false;
    int integer = 0;
    float single = 0;
    double number = 0;
    std::shared_ptr<ZozirovNativeTarget> target;
};

// A method's result: a text (none for a missing one), a boolean or an integer.
inline ZozirovJSValue textValue(const std::optional<std::string>& text) {
    ZozirovJSValue value;
    if (text) value.object = pf::String::create(*text);
    return value;
}
inline ZozirovJSValue booleanValue(bool flag) {
    ZozirovJSValue value;
    value.boolean = flag;
    return value;
}
inline ZozirovJSValue integerValue(int number) {
    ZozirovJSValue value;
    value.integer = number;
    return value;
}

// A native object or class that script calls reach: its methods by name ("jsLog:with:"), put in the table by the
// code that registers it. A method gets the arguments converted by their type codes, in order.
class ZozirovNativeTarget {
public:
    using Method = std::function<ZozirovJSValue(const std::vector<ZozirovJSValue>& arguments)>;

    static std::shared_ptr<ZozirovNativeTarget> create() { return std::make_shared<ZozirovNativeTarget>(); }
    virtual ~ZozirovNativeTarget() = default;

    void setMethod(const std::string& selector, Method method) { mMethods[selector] = std::move(method); }
    bool respondsToSelector(const std::string& selector) const { return mMethods.count(selector) != 0; }
    // Calls the named method; a zero value when there is none.
    ZozirovJSValue invoke(const std::string& selector, const std::vector<ZozirovJSValue>& arguments) const;

private:
    std::map<std::string, Method> mMethods;
};
