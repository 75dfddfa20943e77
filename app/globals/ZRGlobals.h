#pragma once

#include <memory>
#include <string>

#include "platform/av/core/audio/AudioServices.h"
#include "platform/ui/base/CGGeometry.h"
#include "platform/ui/base/UIColor.h"
#include "platform/ui/base/UIFont.h"

namespace pf {
class Dictionary;
class UIImage;
} // namespace pf

// The app's process-wide values, set once by ZRSetUpGlobals() at the very start of the launch (the application
// delegate calls it first, and so do test fixtures) and read everywhere afterwards, on the main thread. Only the
// keyboard pair changes later, at each keyboard appearance (ZRUpdateKeyboardGlobals()).

// Newer multi-core devices (see ZRIsCapableDeviceModel); NO until the set-up.
extern bool gIsCapableDevice;
// The main screen's bounds and scale.
extern pf::CGRect gScreenBounds;
extern pf::CGFloat gScreenScale;

// Shared placeholder pictures.
extern std::shared_ptr<const pf::UIImage> gDefaultAvatarImage; // "mine_icon_avatar.png"
extern std::shared_ptr<const pf::UIImage> gMaleIconImage;      // "sex_icon_boy.png"
extern std::shared_ptr<const pf::UIImage> gFemaleIconImage;    // "sex_icon_girl.png"

// The palette, alpha 1 throughout.
extern pf::UIColor gColorBackground;    // 35, 35, 35
extern pf::UIColor gColorSeparator;     // 26, 26, 26
extern pf::UIColor gColorTint;          // 42, 42, 42
extern pf::UIColor gColorSelectedTint;  // 53, 53, 53
extern pf::UIColor gColorAccent;        // 254, 85, 65
extern pf::UIColor gColorAccentDark;    // 227, 76, 59
extern pf::UIColor gColorLink;          // 39, 161, 231
extern pf::UIColor gColorTextGray;      // 102, 102, 102
extern pf::UIColor gColorPink;          // 238, 74, 112
extern pf::UIColor gColorLightGray;     // 238, 238, 238
extern pf::UIColor gColorTextLightGray; // 178, 178, 178
extern pf::UIColor gColorClear;
extern pf::UIColor gColorWhite;
extern pf::UIColor gColorBlack;
// Twins: the very objects of the colours they repeat, read under their own names.
extern pf::UIColor& gColorListSeparator; // gColorSeparator
extern pf::UIColor& gColorLine;          // gColorTint
extern pf::UIColor& gColorPlaceholder;   // gColorSelectedTint

// The six system fonts.
extern pf::UIFont gFont13;
extern pf::UIFont gFont14;
extern pf::UIFont gFont16;
extern pf::UIFont gBoldFont14;
extern pf::UIFont gBoldFont16;
extern pf::UIFont gBoldFont19;

// (height of "i" in gFont13, unconstrained and clipped, + 1) x 3: a comment's folded height.
extern float gThreeLineHeight;
// The device's identifier for the vendor.
extern std::string gVendorIdentifier;
// 1 (light content) from system 7.0 on, 2 (black opaque) before.
extern int gStatusBarStyle;
extern std::string gLibraryPath;
extern std::string gCachesPath;
// The chat message sound, "sms-received1.caf" of the main bundle; 0 when the bundle has none.
extern pf::SystemSoundID gMessageSoundID;
// The last keyboard's animation curve and duration: 7 and 0.25 s before any keyboard appeared.
extern int gKeyboardAnimationCurve;
extern double gKeyboardAnimationDuration;

// Status-bar styles.
inline constexpr int kZRStatusBarStyleLightContent = 1;
inline constexpr int kZRStatusBarStyleBlackOpaque = 2;

// Sets every value above from the device profile, the main screen, the main bundle and the user's folders, puts the
// keyboard pair back to its first values, and hands the client core its start-up values (paths, vendor identifier,
// screen scale and bounds, three-line height, message sound). Called again, it sets them afresh.
void ZRSetUpGlobals();
// The same but for the message sound, left to ZRSetUpMessageSound(): its file is opened through the media backend,
// whose libraries may still be loading, and nothing plays it before a chat message arrives. The launch takes this
// way and sets the sound up once its first screen is drawn.
void ZRSetUpGlobalsButMessageSound();
// Sets gMessageSoundID up when ZRSetUpGlobalsButMessageSound() left it waiting; otherwise does nothing. The message
// sound handed to the client core runs it before it plays, so no sound is lost to the wait.
void ZRSetUpMessageSound();

// The capable-device rule: an "iPhone" model from iPhone5, an "iPod" from iPod4 or an "iPad" from iPad4, with at
// least two processors. Models compare by their family name and then by the number after it (so "iPhone10,1" ranks
// above "iPhone5"); a model without a number compares as plain text.
bool ZRIsCapableDeviceModel(const std::string& machine, int cpuCount);
// 2 before system 7.0, 1 from it on.
int ZRStatusBarStyleForSystemVersion(const std::string& systemVersion);

// Copies a keyboard notification's animation curve and duration into the keyboard pair, each only when the user
// info holds it. The application delegate calls it at every keyboard-will-show notification.
void ZRUpdateKeyboardGlobals(const std::shared_ptr<pf::Dictionary>& userInfo);
