/*
 * Answers questions about the device, the SDK and the Info dictionary, makes keys and applies an
 * XOR-and-hex cipher, and slides the application's windows sideways. encryAccessToken and
 * decodeAccessToken are inverse steps that need the same key, such as one from random16Str.
 * MoveAllWindowOutOfScreen and MoveAllWindowIntoScreen likewise undo each other when given the
 * same windows. The state held here is the random source, guarded by a mutex, and the atomic call
 * counter.
 */
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZcApiTool.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <random>

#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Utf16.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/URLTools.h"

namespace {

std::mutex randomMutex;
std::function<std::uint32_t()> randomSource;

std::uint32_t nextRandom() {
    // The lock is held while a replaced source runs, so that source must not call setRandomSource
    // or random16Str: the mutex is not recursive.
    std::lock_guard lock(randomMutex);
    if (randomSource) return randomSource();
    static std::random_device device;
    return device();
}

// Atomic, so that calls of seq on different threads get different numbers; after the largest
// 32-bit value it wraps to 0.
std::atomic<std::uint32_t> sequence{0};

// Padding puts a single zero in front whatever the width, so it suits only values up to 15: 10
// gives "0a".
std::string hexOf(unsigned value, bool padded) {
    char text[16];
    std::snprintf(text, sizeof text, padded ? "0%x" : "%x", value);
    return text;
}

// The byte of two hexadecimal digits given by their character codes.
unsigned hexByte(unsigned high, unsigned low) {
    // Codes below 58 are taken as the digits, whose low four bits are their value. Letters need 9
    // more, hence 144 = 9 * 16 here: 'a' (97) gives 1696, low byte 0xa0, and 'A' gives the same.
    // Other characters are not rejected.
    unsigned h = (high < 58 ? high * 16 : high * 16 + 144) & 0xff;
    unsigned l = (low < 58 ? low : low + 9) & 0xf;
    return h | l;
}

} // namespace

void ZcApiTool::setRandomSource(std::function<std::uint32_t()> source) {
    std::lock_guard lock(randomMutex);
    randomSource = std::move(source);
}

std::shared_ptr<pf::Dictionary> ZcApiTool::SDKInfo() {
    auto profile = pf::DeviceProfile::current();
    return pf::Dictionary::create(
        {{"sdkv", pf::String::create(kSDKVersion)},
         {"sdkp", pf::String::create(kSDKPlatform)},
         {"status_os", pf::String::create(profile->systemVersion)},
         {"status_machine", pf::String::create(ZCOSDKdeviceMachine())},
         {"status_version", pf::String::create(std::to_string(profile->systemMajorVersion()))}});
}

std::string ZcApiTool::ZCOSDKdeviceMachine() {
    std::string machine = pf::DeviceProfile::current()->machine;
    return machine.empty() ? "i386" : machine;
}

float ZcApiTool::systemVersion() {
    return pf::String::create(pf::DeviceProfile::current()->systemVersion)->floatValue();
}

bool ZcApiTool::isRegistSchemeInfoPlistFile(const std::optional<std::string>& scheme) {
    if (!scheme) return false;
    auto types = pf::as<pf::Array>(pf::Bundle::main()->objectForInfoDictionaryKey("CFBundleURLTypes"));
    if (!types) return false;
    for (size_t i = 0, n = types->count(); i < n; ++i) {
        auto type = pf::as<pf::Dictionary>(types->objectAtIndex(i));
        auto schemes = type ? type->arrayForKey("CFBundleURLSchemes") : nullptr;
        // An entry without a scheme list is passed over, and the search goes on with the next one.
        if (!schemes) continue;
        for (size_t j = 0, m = schemes->count(); j < m; ++j) {
            auto text = pf::as<pf::String>(schemes->objectAtIndex(j));
            if (text && text->utf8() == *scheme) return true;
        }
    }
    return false;
}

std::optional<std::string> ZcApiTool::jsIsRegistSchemeInfoPlistFile(const std::shared_ptr<pf::Dictionary>& params) {
    auto scheme = params ? params->stringForKey("appSchema") : nullptr;
    if (!scheme) return std::nullopt;
    return isRegistSchemeInfoPlistFile(scheme->utf8()) ? "YES" : "NO";
}

std::shared_ptr<pf::Dictionary> ZcApiTool::getAppDefinePath() {
    return pf::as<pf::Dictionary>(pf::Bundle::main()->objectForInfoDictionaryKey("zozirovSDKResource"));
}

std::string ZcApiTool::random16Str() {
    // Evaluated as (2 * n) % 16 + 2, so the first part is even and at most 14: n = 5 gives 12.
    // Overflow of the doubling does no harm, because 16 divides 2^32.
    std::uint32_t length = 2 * nextRandom() % 16 + 2;
    std::string key;
    for (std::uint32_t i = 0; i < length; ++i)
        key += hexOf(nextRandom() & 0xf, false);
    return key;
}

std::optional<std::string> ZcApiTool::encryAccessToken(const std::optional<std::string>& text, const std::string& key) {
    // An empty key is refused because the modulo by its length below would divide by zero.
    if (!text || key.empty()) return std::nullopt;
    std::u16string units = pf::utf8ToUtf16(*text);
    std::u16string keyUnits = pf::utf8ToUtf16(key);
    std::string result;
    for (size_t i = 0; i < units.size(); ++i) {
        // Works on UTF-16 units, repeating the key: 'a' with key 'b' is 0x61 ^ 0x62 = 3, written
        // "03". The decoder reads two digits per unit, so a text survives the round trip only
        // while these values stay within 0xff.
        unsigned value = static_cast<unsigned>(units[i] ^ keyUnits[i % keyUnits.size()]);
        result += hexOf(value, value <= 15);
    }
    return result;
}

std::optional<std::string> ZcApiTool::decodeAccessToken(const std::optional<std::string>& text,
                                                        const std::string& key) {
    if (!text || key.empty()) return std::nullopt;
    std::u16string units = pf::utf8ToUtf16(*text);
    // Two digits make one byte; an odd length would also let the loop read past the end.
    if (units.size() % 2 != 0) return std::nullopt;
    std::u16string keyUnits = pf::utf8ToUtf16(key);
    std::u16string result;
    for (size_t i = 0; i < units.size(); i += 2) {
        // The key position is i / 2, the index of the byte, which matches the position used when
        // encrypting: "03" with key "b" gives 'a' again.
        unsigned byte = hexByte(units[i], units[i + 1]);
        // "%c" keeps the low byte of the code.
        result += static_cast<char16_t>((byte ^ keyUnits[(i / 2) % keyUnits.size()]) & 0xff);
    }
    return pf::utf16ToUtf8(result);
}

unsigned ZcApiTool::NSString16toNSNumber(const std::string& text) {
    std::u16string units = pf::utf8ToUtf16(text);
    // A result of 0 can mean the text "00" as well as a wrong length.
    return units.size() == 2 ? hexByte(units[0], units[1]) : 0;
}

std::string ZcApiTool::seq() {
    return std::to_string(++sequence);
}

std::optional<std::string> ZcApiTool::GetURLWithParam(const std::optional<std::string>& url,
                                                      const std::shared_ptr<pf::Dictionary>& params) {
    return URLTools::GetURLWithParam(url, params);
}

bool ZcApiTool::isPlatformOverlayWindow(const pf::UIWindow& window) {
    const std::string description = window.description();
    // The class name opens the description, so only a match at position 0 counts and whatever
    // follows the name is ignored.
    for (const char* prefix : {"<UITextEffectsWindow", "<_UIAlertNormalizingOverlayWindow", "<_UIAlertOverlayWindow"})
        if (description.rfind(prefix, 0) == 0) return true;
    return false;
}

namespace {

// The direction is 1 for right and -1 for left, and multiplies the width of the main screen.
void moveAllWindows(const std::vector<std::shared_ptr<pf::UIWindow>>& excluded, bool animation, double direction) {
    const pf::CGFloat width = pf::UIScreen::mainScreen().bounds().size.width;
    for (const auto& window : pf::UIApplication::sharedApplication().windows()) {
        if (!window || ZcApiTool::isPlatformOverlayWindow(*window)) continue;
        bool listed = false;
        for (const auto& other : excluded)
            listed = listed || other == window;
        if (listed) continue;
        pf::CGRect frame = window->frame();
        // The shift starts from the current frame, so moves add up: two moves out need two moves
        // in, with the screen width unchanged between them.
        frame.origin.x += direction * width;
        if (animation) {
            // The id must be 0, as MoveWindowAnimation sets the frame for no other.
            ZcApiTool::MoveWindowAnimation(window, 0, frame, 0.3, "", nullptr);
        } else {
            window->setFrame(frame);
        }
    }
}

} // namespace

void ZcApiTool::MoveAllWindowOutOfScreen(const std::vector<std::shared_ptr<pf::UIWindow>>& excluded, bool animation) {
    moveAllWindows(excluded, animation, 1);
}

void ZcApiTool::MoveAllWindowIntoScreen(const std::vector<std::shared_ptr<pf::UIWindow>>& excluded, bool animation) {
    moveAllWindows(excluded, animation, -1);
}

void ZcApiTool::MoveWindowAnimation(const std::shared_ptr<pf::UIWindow>& window, std::int32_t animationId,
                                    pf::CGRect rect, double timeInterVal, const std::string& name,
                                    const pf::Id& context) {
    pf::UIView::beginAnimations(name, context);
    pf::UIViewAnimation::setAnimationDuration(timeInterVal);
    if (animationId == 0 && window) window->setFrame(rect);
    // Committed even when no frame was set, so that the animation block opened above is always
    // closed.
    pf::UIView::commitAnimations();
}

pf::UIViewController* ZcApiTool::topViewController(pf::UIViewController* controller) {
    // Each step goes one level up; a cycle cannot form, as a controller presents at most one other.
    while (controller) {
        // A presented controller is followed before the navigation stack. A navigation controller
        // with an empty stack ends the walk and is itself the result.
        if (auto* presented = controller->presentedViewController()) {
            controller = presented;
        } else if (auto* navigation = dynamic_cast<pf::UINavigationController*>(controller);
                   navigation && navigation->topViewController()) {
            controller = navigation->topViewController();
        } else {
            break;
        }
    }
    return controller;
}
