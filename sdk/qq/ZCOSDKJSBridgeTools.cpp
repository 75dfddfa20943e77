/*
 * Answers script calls with fixed results: a constant text for the log method and an empty value
 * for the others.
 */
#include "sdk/qq/ZCOSDKJSBridgeTools.h"

#include "platform/foundation/String.h"
#include "sdk/qq/ZozirovNativeTarget.h"

std::string ZCOSDKJSBridgeTools::jsLog(const std::string&, const std::string&) {
    return "js debuger";
}

std::shared_ptr<ZozirovNativeTarget> ZCOSDKJSBridgeTools::nativeTarget() {
    // Built once, on the first call; later callers get the same target, so a method set on it is
    // seen by all of them.
    static std::shared_ptr<ZozirovNativeTarget> target = [] {
        auto t = ZozirovNativeTarget::create();
        t->setMethod("jsLog:with:", [](const std::vector<ZozirovJSValue>& arguments) {
            ZozirovJSValue result;
            // The script's arguments are not passed on, since the answer does not depend on them.
            result.object = pf::String::create(jsLog({}, {}));
            (void)arguments;
            return result;
        });
        t->setMethod("noArgument", [](const std::vector<ZozirovJSValue>&) { return ZozirovJSValue{}; });
        t->setMethod("testMethod:gg:", [](const std::vector<ZozirovJSValue>&) { return ZozirovJSValue{}; });
        t->setMethod("convert:", [](const std::vector<ZozirovJSValue>&) { return ZozirovJSValue{}; });
        return t;
    }();
    return target;
}
