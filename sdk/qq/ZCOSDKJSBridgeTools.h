#pragma once

#include <memory>
#include <string>

class ZozirovNativeTarget;

// The script's log sink (namespace "log") and three methods that do nothing.
class ZCOSDKJSBridgeTools {
public:
    ZCOSDKJSBridgeTools() = delete;

    // Ignores both texts and answers "js debuger".
    static std::string jsLog(const std::string& text, const std::string& with);
    static void noArgument() {}
    static void testMethod(const std::string&, int) {}
    static void convert(const std::string&) {}

    // The class's methods by name, for registering it with the script bridge.
    static std::shared_ptr<ZozirovNativeTarget> nativeTarget();
};
