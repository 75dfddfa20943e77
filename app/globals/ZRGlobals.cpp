/*
 * Holds the app's shared values as plain globals and fills them at start-up. The colours and fonts
 * are ready from the outset; ZRSetUpGlobalsButMessageSound() then reads the device, screen,
 * pictures and folders and hands several results to ZRCoreServices, so it has to run before code
 * that relies on them. The message sound takes a second step: the set-up only raises a flag under
 * a lock, and ZRSetUpMessageSound(), called directly or by the sound object the core was given,
 * lowers it and loads the file. Keyboard notifications later overwrite the keyboard pair.
 */
#include "app/globals/ZRGlobals.h"

#include <cctype>
#include <cfloat>
#include <mutex>

#include "core/services/ZRCoreServices.h"
#include "core/services/ZRMessageSoundInterface.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/Paths.h"
#include "platform/net/URL.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/base/UIText.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIScreen.h"
#include "widgets/util/UtilFunctions.h"

namespace {

constexpr int kFirstKeyboardAnimationCurve = 7;
constexpr double kFirstKeyboardAnimationDuration = 0.25;

// The chat's new-message alert over the start-up's sound.
class MessageSound : public ZRMessageSoundInterface {
public:
    void playMessageSound(bool withVibration) override {
        // Loads the sound first if it is still waiting, since the id read below may be 0 or left
        // from an earlier set-up until then.
        ZRSetUpMessageSound();
        if (withVibration) {
            pf::AudioServicesPlayAlertSound(gMessageSoundID);
        } else {
            pf::AudioServicesPlaySystemSound(gMessageSoundID);
        }
    }
    // The vibration has a system id of its own, so it needs no message sound to be set up.
    void vibrate() override { pf::AudioServicesPlaySystemSound(pf::kSystemSoundID_Vibrate); }
};

// The model's rank within its family: the number after the family name, or none.
bool leadingNumber(const std::string& text, long& number) {
    // The cast keeps std::isdigit defined for bytes above 127, which are negative where char is
    // signed. On a false return number is left untouched.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    number = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            break;
        }
        number = number * 10 + (c - '0');
        // Stops a long run of digits from overflowing: a value up to 1000000 may take one more
        // digit, so the largest result is 10000009, far above each family's first model.
        if (number > 1000000) {
            break;
        }
    }
    return true;
}

// Not lower than the family's first capable model ("iPhone5", "iPod4", "iPad4").
bool notLowerThan(const std::string& machine, const std::string& family, long first) {
    long rank = 0;
    // Requires machine to begin with family, which the caller has checked. "iPhone10,1" leaves
    // "10,1", hence rank 10 against 5, whereas as text "iPhone10" would sort below "iPhone5".
    if (leadingNumber(machine.substr(family.size()), rank)) {
        return rank >= first;
    }
    // No digit follows the family name. A bare "iPhone" is a prefix of "iPhone5" and so sorts
    // below it, giving false.
    return machine >= family + std::to_string(first);
}

// Whether gMessageSoundID waits for ZRSetUpMessageSound(). The sound is set up either by the main loop after the
// first frame or by the first message played, on whichever thread hears it: the lock makes that once.
std::mutex gMessageSoundLock;
// Read and written only with gMessageSoundLock held. It starts false, so ZRSetUpMessageSound()
// does nothing before the first set-up.
bool gMessageSoundWaits = false;

// The caller must hold gMessageSoundLock. The flag drops before the load, so a missing or
// unreadable file is not tried again until another set-up raises it.
void setUpMessageSoundNow() {
    gMessageSoundWaits = false;
    // Gives back the id of an earlier set-up. Zeroing it matters when the load below fails: the
    // global then says "no sound" and does not name a disposed id.
    if (gMessageSoundID != 0) {
        pf::AudioServicesDisposeSystemSoundID(gMessageSoundID);
        gMessageSoundID = 0;
    }
    std::string sound = pf::Bundle::main()->pathForResource("sms-received1", "caf");
    if (!sound.empty()) {
        pf::SystemSoundID id = 0;
        // Zero is the success status; after any other one the global stays 0.
        if (pf::AudioServicesCreateSystemSoundID(pf::URL::fileURLWithPath(sound), &id) == 0) {
            gMessageSoundID = id;
        }
    }
}

} // namespace

bool gIsCapableDevice = false;
pf::CGRect gScreenBounds = pf::CGRectZero;
pf::CGFloat gScreenScale = 1;
std::shared_ptr<const pf::UIImage> gDefaultAvatarImage;
std::shared_ptr<const pf::UIImage> gMaleIconImage;
std::shared_ptr<const pf::UIImage> gFemaleIconImage;

// The palette and the fonts are constants, set before any code of the program runs (so a reader in another file's
// static initialiser sees them too); the other values wait for ZRSetUpGlobals().
constinit pf::UIColor gColorBackground = {35 / 255.f, 35 / 255.f, 35 / 255.f, 1, nullptr};
constinit pf::UIColor gColorSeparator = {26 / 255.f, 26 / 255.f, 26 / 255.f, 1, nullptr};
constinit pf::UIColor gColorTint = {42 / 255.f, 42 / 255.f, 42 / 255.f, 1, nullptr};
constinit pf::UIColor gColorSelectedTint = {53 / 255.f, 53 / 255.f, 53 / 255.f, 1, nullptr};
constinit pf::UIColor gColorAccent = {254 / 255.f, 85 / 255.f, 65 / 255.f, 1, nullptr};
constinit pf::UIColor gColorAccentDark = {227 / 255.f, 76 / 255.f, 59 / 255.f, 1, nullptr};
constinit pf::UIColor gColorLink = {39 / 255.f, 161 / 255.f, 231 / 255.f, 1, nullptr};
constinit pf::UIColor gColorTextGray = {102 / 255.f, 102 / 255.f, 102 / 255.f, 1, nullptr};
constinit pf::UIColor gColorPink = {238 / 255.f, 74 / 255.f, 112 / 255.f, 1, nullptr};
constinit pf::UIColor gColorLightGray = {238 / 255.f, 238 / 255.f, 238 / 255.f, 1, nullptr};
constinit pf::UIColor gColorTextLightGray = {178 / 255.f, 178 / 255.f, 178 / 255.f, 1, nullptr};
constinit pf::UIColor gColorClear = {0, 0, 0, 0, nullptr};
constinit pf::UIColor gColorWhite = {1, 1, 1, 1, nullptr};
constinit pf::UIColor gColorBlack = {0, 0, 0, 1, nullptr};
// Binding a reference to a static object is itself constant initialisation, so these names are
// usable as early as the colours behind them.
pf::UIColor& gColorListSeparator = gColorSeparator;
pf::UIColor& gColorLine = gColorTint;
pf::UIColor& gColorPlaceholder = gColorSelectedTint;

// constinit makes an initialiser that needs run-time work a compile error, which upholds the
// promise above for later edits. The fields are the point size and whether the font is bold.
constinit pf::UIFont gFont13 = {13, false};
constinit pf::UIFont gFont14 = {14, false};
constinit pf::UIFont gFont16 = {16, false};
constinit pf::UIFont gBoldFont14 = {14, true};
constinit pf::UIFont gBoldFont16 = {16, true};
constinit pf::UIFont gBoldFont19 = {19, true};

float gThreeLineHeight = 0;
std::string gVendorIdentifier;
int gStatusBarStyle = kZRStatusBarStyleLightContent;
std::string gLibraryPath;
std::string gCachesPath;
pf::SystemSoundID gMessageSoundID = 0;
int gKeyboardAnimationCurve = kFirstKeyboardAnimationCurve;
double gKeyboardAnimationDuration = kFirstKeyboardAnimationDuration;

bool ZRIsCapableDeviceModel(const std::string& machine, int cpuCount) {
    struct Family {
        const char* name;
        long first;
    };
    for (const Family& family : {Family{"iPhone", 5}, Family{"iPod", 4}, Family{"iPad", 4}}) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. None of the three names is a prefix of another, so their order does not matter.
        if (machine.rfind(family.name, 0) == 0) {
            return cpuCount >= 2 && notLowerThan(machine, family.name, family.first);
        }
    }
    return false;
}

int ZRStatusBarStyleForSystemVersion(const std::string& systemVersion) {
    // Only a "lower" result selects the black style: "6.1.3" gives 2, while "7.0" and "7.0.4" give
    // 1.
    return compareDottedVersions(systemVersion, std::string("7.0")) == -1 ? kZRStatusBarStyleBlackOpaque
                                                                          : kZRStatusBarStyleLightContent;
}

void ZRSetUpGlobals() {
    // Raises the flag that the next call consumes; in the other order the sound would be left
    // waiting.
    ZRSetUpGlobalsButMessageSound();
    ZRSetUpMessageSound();
}

void ZRSetUpMessageSound() {
    // Testing and lowering the flag under one lock lets a single thread load the sound, while
    // another arriving meanwhile waits until the load is over.
    std::lock_guard<std::mutex> lock(gMessageSoundLock);
    if (gMessageSoundWaits) {
        setUpMessageSoundNow();
    }
}

void ZRSetUpGlobalsButMessageSound() {
    auto device = pf::DeviceProfile::current();
    gIsCapableDevice = ZRIsCapableDeviceModel(device->machine, device->cpuCount);

    gScreenBounds = pf::UIScreen::mainScreen().bounds();
    gScreenScale = pf::UIScreen::mainScreen().scale();

    // A picture the bundle lacks leaves its pointer null, so readers must allow for that.
    gDefaultAvatarImage = pf::UIImage::imageNamed("mine_icon_avatar.png");
    gMaleIconImage = pf::UIImage::imageNamed("sex_icon_boy.png");
    gFemaleIconImage = pf::UIImage::imageNamed("sex_icon_girl.png");

    // FLT_MAX leaves width and height unbounded, so the natural line height is measured. A height
    // of 17 gives 3 x (17 + 1) = 54.
    gThreeLineHeight = 3.0f * (float(pf::UIStringDrawing::sizeWithFont("i", gFont13, pf::CGSizeMake(FLT_MAX, FLT_MAX),
                                                                       pf::UILineBreakModeClip)
                                         .height) +
                               1.0f);
    gVendorIdentifier = pf::DeviceProfile::identifierForVendor();
    gStatusBarStyle = ZRStatusBarStyleForSystemVersion(device->systemVersion);

    gLibraryPath = pf::Paths::libraryDirectory();
    // Has to be settled before the caches path, whose own fallback is built on it.
    if (gLibraryPath.empty()) {
        gLibraryPath = pf::Paths::homeDirectory() + "/Library";
    }
    gCachesPath = pf::Paths::cachesDirectory();
    if (gCachesPath.empty()) {
        gCachesPath = gLibraryPath + "/Caches";
    }

    {
        // An id from an earlier set-up stays in gMessageSoundID until the next load disposes of
        // it.
        std::lock_guard<std::mutex> lock(gMessageSoundLock);
        gMessageSoundWaits = true;
    }

    gKeyboardAnimationCurve = kFirstKeyboardAnimationCurve;
    gKeyboardAnimationDuration = kFirstKeyboardAnimationDuration;

    // Handed over after the fallbacks above, so neither path reaches the core empty.
    ZRCoreServices::setLibraryPath(gLibraryPath);
    ZRCoreServices::setCachesPath(gCachesPath);
    ZRCoreServices::setVendorIdentifier(gVendorIdentifier);
    ZRCoreServices::setScreenScale(float(gScreenScale));
    ZRCoreServices::setScreenBounds(gScreenBounds);
    ZRCoreServices::setThreeLineHeight(gThreeLineHeight);
    // The object keeps no id but reads gMessageSoundID when it plays, so it can be handed over
    // while the sound still waits.
    ZRCoreServices::setMessageSound(std::make_shared<MessageSound>());
}

void ZRUpdateKeyboardGlobals(const std::shared_ptr<pf::Dictionary>& userInfo) {
    if (!userInfo) {
        return;
    }
    // A missing key, or a value under it that is no number, keeps the earlier curve; the duration
    // below is decided separately.
    if (auto curve = userInfo->numberForKey(pf::UIKeyboardAnimationCurveUserInfoKey)) {
        gKeyboardAnimationCurve = curve->intValue();
    }
    if (auto duration = userInfo->numberForKey(pf::UIKeyboardAnimationDurationUserInfoKey)) {
        gKeyboardAnimationDuration = duration->doubleValue();
    }
}
