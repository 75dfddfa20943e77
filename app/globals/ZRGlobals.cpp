#include "app/globals/ZRGlobals.h"

#include <cctype>
#include <cfloat>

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

pf::UIColor rgb(int red, int green, int blue) {
    return pf::UIColor::colorWithRed(pf::CGFloat(red) / 255, pf::CGFloat(green) / 255, pf::CGFloat(blue) / 255, 1);
}

constexpr int kFirstKeyboardAnimationCurve = 7;
constexpr double kFirstKeyboardAnimationDuration = 0.25;

// The chat's new-message alert over the start-up's sound.
class MessageSound : public ZRMessageSoundInterface {
public:
    void playMessageSound(bool withVibration) override {
        if (withVibration) {
            pf::AudioServicesPlayAlertSound(gMessageSoundID);
        } else {
            pf::AudioServicesPlaySystemSound(gMessageSoundID);
        }
    }
    void vibrate() override { pf::AudioServicesPlaySystemSound(pf::kSystemSoundID_Vibrate); }
};

// The model's rank within its family: the number after the family name, or none.
bool leadingNumber(const std::string& text, long& number) {
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    number = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            break;
        }
        number = number * 10 + (c - '0');
        if (number > 1000000) {
            break;
        }
    }
    return true;
}

// Not lower than the family's first capable model ("iPhone5", "iPod4", "iPad4").
bool notLowerThan(const std::string& machine, const std::string& family, long first) {
    long rank = 0;
    if (leadingNumber(machine.substr(family.size()), rank)) {
        return rank >= first;
    }
    return machine >= family + std::to_string(first);
}

} // namespace

bool gIsCapableDevice = false;
pf::CGRect gScreenBounds = pf::CGRectZero;
pf::CGFloat gScreenScale = 1;
std::shared_ptr<const pf::UIImage> gDefaultAvatarImage;
std::shared_ptr<const pf::UIImage> gMaleIconImage;
std::shared_ptr<const pf::UIImage> gFemaleIconImage;

pf::UIColor gColorBackground = rgb(35, 35, 35);
pf::UIColor gColorSeparator = rgb(26, 26, 26);
pf::UIColor gColorTint = rgb(42, 42, 42);
pf::UIColor gColorSelectedTint = rgb(53, 53, 53);
pf::UIColor gColorAccent = rgb(254, 85, 65);
pf::UIColor gColorAccentDark = rgb(227, 76, 59);
pf::UIColor gColorLink = rgb(39, 161, 231);
pf::UIColor gColorTextGray = rgb(102, 102, 102);
pf::UIColor gColorPink = rgb(238, 74, 112);
pf::UIColor gColorLightGray = rgb(238, 238, 238);
pf::UIColor gColorTextLightGray = rgb(178, 178, 178);
pf::UIColor gColorClear = pf::UIColor::clearColor();
pf::UIColor gColorWhite = pf::UIColor::whiteColor();
pf::UIColor gColorBlack = pf::UIColor::blackColor();
pf::UIColor& gColorListSeparator = gColorSeparator;
pf::UIColor& gColorLine = gColorTint;
pf::UIColor& gColorPlaceholder = gColorSelectedTint;

pf::UIFont gFont13 = pf::UIFont::systemFontOfSize(13);
pf::UIFont gFont14 = pf::UIFont::systemFontOfSize(14);
pf::UIFont gFont16 = pf::UIFont::systemFontOfSize(16);
pf::UIFont gBoldFont14 = pf::UIFont::boldSystemFontOfSize(14);
pf::UIFont gBoldFont16 = pf::UIFont::boldSystemFontOfSize(16);
pf::UIFont gBoldFont19 = pf::UIFont::boldSystemFontOfSize(19);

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
        if (machine.rfind(family.name, 0) == 0) {
            return cpuCount >= 2 && notLowerThan(machine, family.name, family.first);
        }
    }
    return false;
}

int ZRStatusBarStyleForSystemVersion(const std::string& systemVersion) {
    return compareDottedVersions(systemVersion, std::string("7.0")) == -1 ? kZRStatusBarStyleBlackOpaque
                                                                          : kZRStatusBarStyleLightContent;
}

void ZRSetUpGlobals() {
    auto device = pf::DeviceProfile::current();
    gIsCapableDevice = ZRIsCapableDeviceModel(device->machine, device->cpuCount);

    gScreenBounds = pf::UIScreen::mainScreen().bounds();
    gScreenScale = pf::UIScreen::mainScreen().scale();

    gDefaultAvatarImage = pf::UIImage::imageNamed("mine_icon_avatar.png");
    gMaleIconImage = pf::UIImage::imageNamed("sex_icon_boy.png");
    gFemaleIconImage = pf::UIImage::imageNamed("sex_icon_girl.png");

    gThreeLineHeight =
        3.0f *
        (float(pf::UIStringDrawing::sizeWithFont("i", gFont13, pf::CGSizeMake(FLT_MAX, FLT_MAX), pf::UILineBreakModeClip)
                   .height) +
         1.0f);
    gVendorIdentifier = pf::DeviceProfile::identifierForVendor();
    gStatusBarStyle = ZRStatusBarStyleForSystemVersion(device->systemVersion);

    gLibraryPath = pf::Paths::libraryDirectory();
    if (gLibraryPath.empty()) {
        gLibraryPath = pf::Paths::homeDirectory() + "/Library";
    }
    gCachesPath = pf::Paths::cachesDirectory();
    if (gCachesPath.empty()) {
        gCachesPath = gLibraryPath + "/Caches";
    }

    if (gMessageSoundID != 0) {
        pf::AudioServicesDisposeSystemSoundID(gMessageSoundID);
        gMessageSoundID = 0;
    }
    std::string sound = pf::Bundle::main()->pathForResource("sms-received1", "caf");
    if (!sound.empty()) {
        pf::SystemSoundID id = 0;
        if (pf::AudioServicesCreateSystemSoundID(pf::URL::fileURLWithPath(sound), &id) == 0) {
            gMessageSoundID = id;
        }
    }

    gKeyboardAnimationCurve = kFirstKeyboardAnimationCurve;
    gKeyboardAnimationDuration = kFirstKeyboardAnimationDuration;

    ZRCoreServices::setLibraryPath(gLibraryPath);
    ZRCoreServices::setCachesPath(gCachesPath);
    ZRCoreServices::setVendorIdentifier(gVendorIdentifier);
    ZRCoreServices::setScreenScale(float(gScreenScale));
    ZRCoreServices::setScreenBounds(gScreenBounds);
    ZRCoreServices::setThreeLineHeight(gThreeLineHeight);
    ZRCoreServices::setMessageSound(std::make_shared<MessageSound>());
}

void ZRUpdateKeyboardGlobals(const std::shared_ptr<pf::Dictionary>& userInfo) {
    if (!userInfo) {
        return;
    }
    if (auto curve = userInfo->numberForKey(pf::UIKeyboardAnimationCurveUserInfoKey)) {
        gKeyboardAnimationCurve = curve->intValue();
    }
    if (auto duration = userInfo->numberForKey(pf::UIKeyboardAnimationDurationUserInfoKey)) {
        gKeyboardAnimationDuration = duration->doubleValue();
    }
}
