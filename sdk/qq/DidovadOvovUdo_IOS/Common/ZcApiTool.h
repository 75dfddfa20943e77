#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/ui/base/CGGeometry.h"

namespace pf {
class Dictionary;
class UIViewController;
class UIWindow;
} // namespace pf

// The small services of the QQ login kit: the SDK information of every request, the URL scheme test, the
// one-time key and hex cipher of the browser login's token, the machine name and the call sequence.
class ZcApiTool {
public:
    static constexpr const char* kSDKVersion = "2.2";
    static constexpr const char* kSDKPlatform = "i";

    // {"sdkv", "sdkp", "status_os", "status_machine", "status_version"}, a new dictionary each time.
    static std::shared_ptr<pf::Dictionary> SDKInfo();
    // The machine name of the device profile; "i386" when it has none.
    static std::string ZCOSDKdeviceMachine();
    static float systemVersion();
    // Whether a URL type of the Info dictionary lists the scheme (exact comparison).
    static bool isRegistSchemeInfoPlistFile(const std::optional<std::string>& scheme);
    // "YES" or "NO" for the dictionary's "appSchema"; nothing when it has none.
    static std::optional<std::string> jsIsRegistSchemeInfoPlistFile(const std::shared_ptr<pf::Dictionary>& params);
    // The Info dictionary's "zozirovSDKResource" when it is a dictionary.
    static std::shared_ptr<pf::Dictionary> getAppDefinePath();
    // A one-time key of 2 to 16 lower-case hexadecimal digits (an even count).
    static std::string random16Str();
    static std::optional<std::string> encryAccessToken(const std::optional<std::string>& text, const std::string& key);
    static std::optional<std::string> decodeAccessToken(const std::optional<std::string>& text, const std::string& key);
    // The byte of two hexadecimal digits; 0 for a text whose length is not 2.
    static unsigned NSString16toNSNumber(const std::string& text);
    // The process's call sequence raised by one, as decimal text: "1" first.
    static std::string seq();
    static std::optional<std::string> GetURLWithParam(const std::optional<std::string>& url,
                                                      const std::shared_ptr<pf::Dictionary>& params);

    // ---- sliding the application's windows aside while the SDK shows a window of its own
    // Every application window but the platform's text-effects and alert windows and those listed moves one screen
    // width to the right (out) or to the left (into), in 0.3 s when animated.
    static void MoveAllWindowOutOfScreen(const std::vector<std::shared_ptr<pf::UIWindow>>& excluded, bool animation);
    static void MoveAllWindowIntoScreen(const std::vector<std::shared_ptr<pf::UIWindow>>& excluded, bool animation);
    // One view animation of the name and context in which the window gets the frame when the id is 0 (any other id
    // animates nothing).
    static void MoveWindowAnimation(const std::shared_ptr<pf::UIWindow>& window, std::int32_t animationId,
                                    pf::CGRect rect, double timeInterVal, const std::string& name,
                                    const pf::Id& context);
    // Whether the window is one of the platform's text-effects or alert windows, which the sliding leaves alone.
    static bool isPlatformOverlayWindow(const pf::UIWindow& window);
    // The top-most controller from the given one: through the controllers each presents and the top of each
    // navigation stack. Nothing for nothing.
    static pf::UIViewController* topViewController(pf::UIViewController* controller);

    // The random source of the one-time key (tests replace it; empty restores the system's).
    static void setRandomSource(std::function<std::uint32_t()> source);
};
