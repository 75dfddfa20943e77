/*
 * Finds a native method by its exact name and runs it with the arguments given.
 */
#include "sdk/qq/ZozirovNativeTarget.h"

ZozirovJSValue ZozirovNativeTarget::invoke(const std::string& selector,
                                           const std::vector<ZozirovJSValue>& arguments) const {
    auto found = mMethods.find(selector);
    // A name registered with an empty function counts as missing too, since calling an empty
    // std::function would throw.
    if (found == mMethods.end() || !found->second) return {};
    return found->second(arguments);
}
