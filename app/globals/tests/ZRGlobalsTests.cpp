/*
 * Runs the start-up under chosen devices, screens, bundles and text measurers, then compares the
 * globals with the expected values and with what reached ZRCoreServices. Much of the state
 * involved is shared by the process, so the fixture resets the core registry, device profile,
 * media backend and main bundle around each test. A device profile or bundle folder has to be in
 * place before the start-up, which reads them only while it runs. The sound tests install a fake
 * media backend and judge playback by the recorded audio events.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "app/globals/ZRGlobals.h"
#include "core/services/ZRCoreServices.h"
#include "core/services/ZRMessageSoundInterface.h"
#include "platform/av/core/MediaBackend.h"
#include "platform/av/testing/FakeMediaBackend.h"
#include "platform/av/testing/MediaFixtures.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "platform/testing/TempHome.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UITextField.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/UIDriver.h"

namespace {

// Each test starts from a fresh core registry, the device profile it describes, and a home of its own.
class GlobalsTest : public ::testing::Test {
protected:
    // Done here as well as in TearDown(), so that values handed over earlier in the same process
    // cannot satisfy a check.
    void SetUp() override { ZRCoreServices::reset(); }
    void TearDown() override {
        pf::DeviceProfile::resetCurrent();
        // Takes away the fake backend that the sound tests install. It runs after every test, so
        // those tests need no clean-up of their own.
        pf::MediaBackend::setShared(nullptr);
        // Only tests that called useBundleFolder() moved the main bundle; for the others there is
        // nothing to put back.
        if (mResourcesSet) {
            ::unsetenv("KM_RESOURCES_DIR");
            // Follows the unsetting of the variable, so that the next look-up of the main bundle
            // does not settle on the test's folder again.
            pf::Bundle::resetMain();
        }
        ZRCoreServices::reset();
    }

    // A phone profile with the given facts; the rest are the defaults.
    static void useDevice(const std::string& machine, int cpus, const std::string& systemVersion = "7.0",
                          double width = 320, double height = 568, double scale = 2) {
        pf::DeviceProfile profile;
        profile.machine = machine;
        profile.cpuCount = cpus;
        profile.systemVersion = systemVersion;
        profile.screenWidth = width;
        profile.screenHeight = height;
        profile.screenScale = scale;
        // The globals do not follow this by themselves: a test sees the new profile in them only
        // after the next set-up.
        pf::DeviceProfile::setCurrent(profile);
    }

    // Points the main bundle at an empty resources folder of the test's home.
    std::string useBundleFolder() {
        // The folder starts without the sound or the pictures, so each counts as missing until a
        // test writes it there; the path is returned for that purpose.
        std::string dir = home.file("bundle");
        ::mkdir(dir.c_str(), 0755);
        ::setenv("KM_RESOURCES_DIR", dir.c_str(), 1);
        // Comes after the variable is set, so that the bundle is looked up anew in the folder.
        pf::Bundle::resetMain();
        mResourcesSet = true;
        return dir;
    }

    // As a member it lives from before SetUp() until after TearDown(), so the bundle folder inside
    // it is still there while the main bundle is being reset.
    pf::TempHome home;

private:
    bool mResourcesSet = false;
};

int channel(pf::CGFloat component) {
    // Rounds where a plain cast would truncate: 35 / 255.f times 255 may come out just under 35,
    // and a cast would make that 34.
    return int(std::lround(component * 255));
}

TEST_F(GlobalsTest, CapableDeviceByModelAndProcessors) {
    pf::UIDriver driver(pf::UIDriver::Measurer::Fixed);
    // Each family is tried below, at and above its first model, and with one processor too few.
    // The two-digit models guard the comparison by number: as text, "10" would sort before "5". A
    // bare "iPhone", a foreign name and an empty one cover the ways out without a number or a
    // family.
    struct Case {
        const char* machine;
        int cpus;
        bool capable;
    } cases[] = {
        {"iPhone4,1", 2, false}, {"iPhone5,1", 2, true},   {"iPhone6,2", 2, true}, {"iPhone5,1", 1, false},
        {"iPhone10,1", 2, true}, {"iPhone10,1", 1, false}, {"iPhone4", 2, false},  {"iPhone", 2, false},
        {"iPod3,1", 2, false},   {"iPod4,1", 2, true},     {"iPod5,1", 2, true},   {"iPod5,1", 1, false},
        {"iPod10,1", 2, true},   {"iPad3,1", 2, false},    {"iPad4,1", 2, true},   {"iPad4,1", 1, false},
        {"iPad11,3", 2, true},   {"x86_64", 8, false},     {"", 2, false},
    };
    for (const auto& c : cases) {
        // The rule is checked on its own and then through the start-up, so a mistake in passing
        // the profile's fields on would show too.
        EXPECT_EQ(ZRIsCapableDeviceModel(c.machine, c.cpus), c.capable) << c.machine << " with " << c.cpus;
        useDevice(c.machine, c.cpus);
        ZRSetUpGlobals();
        EXPECT_EQ(gIsCapableDevice, c.capable) << c.machine << " with " << c.cpus;
    }
}

TEST_F(GlobalsTest, StatusBarStyleBySystemVersion) {
    pf::UIDriver driver(pf::UIDriver::Measurer::Fixed);
    // Both sides of 7.0 are covered, with two and three parts. "10.2" matters most: compared as
    // text it would sort before "7.0" and get the black style.
    struct Case {
        const char* version;
        int style;
    } cases[] = {
        {"6.1.3", kZRStatusBarStyleBlackOpaque},  {"6.0", kZRStatusBarStyleBlackOpaque},
        {"7.0", kZRStatusBarStyleLightContent},   {"7.1", kZRStatusBarStyleLightContent},
        {"7.0.4", kZRStatusBarStyleLightContent}, {"10.2", kZRStatusBarStyleLightContent},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZRStatusBarStyleForSystemVersion(c.version), c.style) << c.version;
        useDevice("iPhone5,1", 2, c.version);
        ZRSetUpGlobals();
        EXPECT_EQ(gStatusBarStyle, c.style) << c.version;
    }
}

// The screen, the folders and the vendor identifier, and the same values handed to the client core.
TEST_F(GlobalsTest, ScreenPathsAndIdentifierReachTheCore) {
    pf::UIDriver driver(pf::UIDriver::Measurer::Fixed);
    struct Case {
        double width, height, scale;
    } cases[] = {{320, 568, 2}, {320, 480, 1}, {768, 1024, 2}};
    std::string firstIdentifier;
    for (const auto& c : cases) {
        // A fresh registry in each round keeps the previous screen's values from passing for the
        // new ones.
        ZRCoreServices::reset();
        useDevice("iPhone5,1", 2, "7.0", c.width, c.height, c.scale);
        ZRSetUpGlobals();
        // Built from the case and not from the main screen, so the comparison does not merely set
        // the screen against itself.
        const pf::CGRect bounds = pf::CGRectMake(0, 0, pf::CGFloat(c.width), pf::CGFloat(c.height));
        EXPECT_EQ(gScreenBounds, bounds);
        EXPECT_EQ(gScreenScale, pf::CGFloat(c.scale));
        EXPECT_EQ(ZRCoreServices::screenBounds(), bounds);
        EXPECT_EQ(ZRCoreServices::screenScale(), float(c.scale));

        // The fixture's temporary home supplies the expected folders, so the test depends on no
        // real user's paths.
        EXPECT_EQ(gLibraryPath, home.library());
        EXPECT_EQ(gCachesPath, home.caches());
        EXPECT_EQ(ZRCoreServices::libraryPath(), home.library());
        EXPECT_EQ(ZRCoreServices::cachesPath(), home.caches());

        // One identifier for the vendor, kept across launches.
        EXPECT_EQ(gVendorIdentifier.size(), 36u);
        EXPECT_EQ(ZRCoreServices::vendorIdentifier(), gVendorIdentifier);
        // The first round only records the identifier, so the comparison below can fail from the
        // second round on, when a set-up has run again.
        if (firstIdentifier.empty()) {
            firstIdentifier = gVendorIdentifier;
        }
        EXPECT_EQ(gVendorIdentifier, firstIdentifier);

        EXPECT_EQ(ZRCoreServices::threeLineHeight(), gThreeLineHeight);
        EXPECT_NE(ZRCoreServices::messageSound(), nullptr);
    }
}

// The comment record's folded height is the core's own measure, whichever measurer is installed.
TEST_F(GlobalsTest, ThreeLineHeightIsTheCoresMeasureUnderBothMeasurers) {
    // The expected values follow from the height of one line: 17 under the fixed measurer gives 3
    // x (17 + 1) = 54, and 18 under Pango gives 3 x (18 + 1) = 57.
    struct Case {
        pf::UIDriver::Measurer measurer;
        float expected; // 3 x (height of "i" in 13 points + 1)
    } cases[] = {{pf::UIDriver::Measurer::Fixed, 54}, {pf::UIDriver::Measurer::Pango, 57}};
    for (const auto& c : cases) {
        // Lives for one round, so one measurer is gone before the next is installed.
        pf::UIDriver driver(c.measurer);
        ZRCoreServices::reset();
        // Asked after the reset and before the set-up, so this is the core's own figure and not
        // one it was handed.
        const float core = ZRCoreServices::threeLineHeight();
        ZRSetUpGlobals();
        EXPECT_EQ(gThreeLineHeight, core);
        EXPECT_EQ(gThreeLineHeight, c.expected);
        EXPECT_EQ(ZRCoreServices::threeLineHeight(), c.expected);
    }
}

TEST_F(GlobalsTest, MessageSoundOnlyFromAReadableBundleResource) {
    pf::UIDriver driver(pf::UIDriver::Measurer::Fixed);
    // Must precede the set-up, which opens the sound file through the installed backend.
    pf::FakeMediaBackend::install();
    const std::string bundle = useBundleFolder();
    const std::string sound = bundle + "/sms-received1.caf";

    // No resource, then one that is no sound at all: no sound id, and the alert plays nothing.
    for (const char* content : {static_cast<const char*>(nullptr), "not a sound"}) {
        // The null round leaves the folder empty, so the path look-up finds nothing. In the next
        // round the file exists but no sound id can be made from it. Both must end with id 0.
        if (content) {
            ASSERT_TRUE(pf::FileUtil::writeFileAtomically(sound, content));
        }
        ZRSetUpGlobals();
        EXPECT_EQ(gMessageSoundID, 0u) << (content ? content : "missing");
        // Drops earlier events, so the empty list below speaks of this call alone.
        pf::AudioServicesClearRecord();
        // With id 0 the call still goes through the audio services, and must leave no event there.
        ZRCoreServices::messageSound()->playMessageSound(false);
        EXPECT_TRUE(pf::AudioServicesRecordedEvents().empty());
    }

    // A sound the media backend reads.
    ASSERT_EQ(::unlink(sound.c_str()), 0);
    // Three frames are enough, as the test asks only that the backend can open the file.
    pf::MediaFixtures::Clip clip;
    clip.frames = 3;
    ASSERT_TRUE(pf::MediaFixtures::writeCameraClip(sound, clip));
    ZRSetUpGlobals();
    // Kept for the second set-up at the end, which must replace it.
    const pf::SystemSoundID first = gMessageSoundID;
    EXPECT_NE(first, 0u);
    pf::AudioServicesClearRecord();
    // Fetched back from the core, so the calls below take the path of a chat message and not a
    // shortcut to the globals.
    auto alert = ZRCoreServices::messageSound();
    alert->playMessageSound(true);
    alert->playMessageSound(false);
    alert->vibrate();
    auto events = pf::AudioServicesRecordedEvents();
    // Stops the test here if the count is wrong, because the indexing below would run past a
    // shorter list.
    ASSERT_EQ(events.size(), 3u);
    // The events stand in the order of the calls: with vibration the alert sound, without it the
    // plain system sound, then the vibration alone.
    EXPECT_EQ(events[0].kind, pf::AudioServicesEvent::Kind::AlertSound);
    EXPECT_EQ(events[0].path, sound);
    EXPECT_EQ(events[1].kind, pf::AudioServicesEvent::Kind::SystemSound);
    EXPECT_EQ(events[1].soundID, first);
    EXPECT_EQ(events[2].kind, pf::AudioServicesEvent::Kind::Vibration);

    // A second set-up gives the old id back and makes a new one.
    ZRSetUpGlobals();
    EXPECT_NE(gMessageSoundID, 0u);
    EXPECT_NE(gMessageSoundID, first);
    // A non-zero status means that the id is no longer known, which shows that the set-up disposed
    // of it and did not just overwrite the global.
    EXPECT_NE(pf::AudioServicesDisposeSystemSoundID(first), 0);
}

TEST_F(GlobalsTest, ASoundLeftForLaterIsSetUpOnceAndBeforeItFirstPlays) {
    pf::UIDriver driver(pf::UIDriver::Measurer::Fixed);
    pf::FakeMediaBackend::install();
    const std::string sound = useBundleFolder() + "/sms-received1.caf";
    pf::MediaFixtures::Clip clip;
    clip.frames = 3;
    ASSERT_TRUE(pf::MediaFixtures::writeCameraClip(sound, clip));

    // Left for later, then set up by the launch's later step: one id, kept by a second call.
    ZRSetUpGlobalsButMessageSound();
    ZRSetUpMessageSound();
    const pf::SystemSoundID id = gMessageSoundID;
    EXPECT_NE(id, 0u);
    // The flag is already down, so this call loads nothing. A reload would show, since a new load
    // brings a different id.
    ZRSetUpMessageSound();
    EXPECT_EQ(gMessageSoundID, id);

    // A message arriving before that step: the sound is set up, then played.
    ZRSetUpGlobalsButMessageSound();
    // Cleared after the set-up and before the message, so exactly one event is expected.
    pf::AudioServicesClearRecord();
    // Nothing has called ZRSetUpMessageSound() since the flag was raised again, so the sound
    // object must do it before it reads the id.
    ZRCoreServices::messageSound()->playMessageSound(false);
    auto events = pf::AudioServicesRecordedEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, pf::AudioServicesEvent::Kind::SystemSound);
    EXPECT_EQ(events[0].path, sound);
    EXPECT_NE(gMessageSoundID, 0u);
    // Until the load ran, the global still held the earlier id. Matching the present one shows
    // that the load came before the playing.
    EXPECT_EQ(events[0].soundID, gMessageSoundID);
    EXPECT_NE(pf::AudioServicesDisposeSystemSoundID(id), 0) << "the earlier id was given back";
}

TEST_F(GlobalsTest, TheAppBundleCarriesTheSoundAndThePictures) {
    pf::UIDriver driver(pf::UIDriver::Measurer::Fixed);
    struct Case {
        double scale;
    } cases[] = {{1}, {2}};
    // This test leaves the main bundle where it is, so it reads the resources the app really
    // carries.
    const std::string sound = pf::Bundle::main()->pathForResource("sms-received1", "caf");
    ASSERT_FALSE(sound.empty());
    auto bytes = pf::FileUtil::readFile(sound);
    // A CAF file opens with an 8-byte header whose first four bytes are "caff"; a longer file has
    // something after that header.
    ASSERT_TRUE(bytes && bytes->size() > 8);
    EXPECT_EQ(bytes->substr(0, 4), "caff");
    for (const auto& c : cases) {
        useDevice("iPhone5,1", 2, "7.0", 320, 568, c.scale);
        // Pictures are cached by name, so without this the round at scale 2 could be given those
        // loaded at scale 1.
        pf::UIImage::clearNamedCache();
        ZRSetUpGlobals();
        struct Picture {
            const std::shared_ptr<const pf::UIImage>& image;
            pf::CGFloat side;
        } pictures[] = {{gDefaultAvatarImage, 45}, {gMaleIconImage, 13}, {gFemaleIconImage, 13}};
        for (const auto& p : pictures) {
            // Ends the test on a null picture, which the next lines would dereference.
            ASSERT_NE(p.image, nullptr) << "scale " << c.scale;
            // The size is in points and so equal at both scales, while the pixels differ: 45
            // points are 90 pixels a side at scale 2.
            EXPECT_EQ(p.image->size(), pf::CGSizeMake(p.side, p.side));
            EXPECT_EQ(p.image->scale(), pf::CGFloat(c.scale));
        }
    }
}

TEST_F(GlobalsTest, MissingPicturesAreLeftEmpty) {
    pf::UIDriver driver(pf::UIDriver::Measurer::Fixed);
    useBundleFolder();
    // Earlier tests may have filled these globals, so the set-up must write null and 0 over them,
    // not merely skip what it cannot find.
    ZRSetUpGlobals();
    EXPECT_EQ(gDefaultAvatarImage, nullptr);
    EXPECT_EQ(gMaleIconImage, nullptr);
    EXPECT_EQ(gFemaleIconImage, nullptr);
    EXPECT_EQ(gMessageSoundID, 0u);
}

TEST_F(GlobalsTest, KeyboardPairBeforeAfterAndWithoutAKeyboard) {
    pf::UIDriver driver(pf::UIDriver::Measurer::Fixed);
    ZRSetUpGlobals();
    EXPECT_EQ(gKeyboardAnimationCurve, 7);
    EXPECT_EQ(gKeyboardAnimationDuration, 0.25);

    // The delegate's part: every keyboard-will-show notification hands its user info over.
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName(
        pf::UIKeyboardWillShowNotification, nullptr, nullptr,
        [](const pf::Notification& note) { ZRUpdateKeyboardGlobals(note.userInfo()); });
    // The checks after each post rely on the observer having run before postNotification()
    // returns.
    auto post = [](std::shared_ptr<pf::Dictionary> info) {
        pf::NotificationCenter::defaultCenter().postNotification(pf::UIKeyboardWillShowNotification, nullptr, info);
    };
    post(pf::Dictionary::create({{pf::UIKeyboardAnimationCurveUserInfoKey, pf::Number::numberWithInt(3)},
                                 {pf::UIKeyboardAnimationDurationUserInfoKey, pf::Number::numberWithDouble(0.4)}}));
    EXPECT_EQ(gKeyboardAnimationCurve, 3);
    EXPECT_EQ(gKeyboardAnimationDuration, 0.4);

    // A real keyboard comes up with the platform's values.
    auto window = pf::UIWindow::create<pf::UIWindow>(pf::UIScreen::mainScreen().bounds());
    auto field = pf::UIView::create<pf::UITextField>(pf::CGRectMake(10, 100, 200, 30));
    window->addSubview(field);
    window->makeKeyAndVisible();
    // The observer is still registered, so focusing the field sends the platform's own user info
    // down the same path. The 3 and 0.4 set before make the change to 7 and 0.25 visible.
    ASSERT_TRUE(driver.focus(*field));
    EXPECT_EQ(gKeyboardAnimationCurve, 7);
    EXPECT_EQ(gKeyboardAnimationDuration, 0.25);

    // A notification lacking the values (or holding something else under their keys) leaves the pair alone.
    post(pf::Dictionary::create({{pf::UIKeyboardAnimationCurveUserInfoKey, pf::Number::numberWithInt(5)}}));
    // Only the curve was sent, so the duration keeps the real keyboard's 0.25; the next post does
    // the reverse.
    EXPECT_EQ(gKeyboardAnimationCurve, 5);
    EXPECT_EQ(gKeyboardAnimationDuration, 0.25);
    post(pf::Dictionary::create({{pf::UIKeyboardAnimationDurationUserInfoKey, pf::Number::numberWithDouble(0.5)}}));
    EXPECT_EQ(gKeyboardAnimationCurve, 5);
    EXPECT_EQ(gKeyboardAnimationDuration, 0.5);
    // Strings under both keys, an empty dictionary and no user info at all follow one another, and
    // 5 and 0.5 must outlast all three.
    post(pf::Dictionary::create({{pf::UIKeyboardAnimationCurveUserInfoKey, pf::String::create("9")},
                                 {pf::UIKeyboardAnimationDurationUserInfoKey, pf::String::create("slow")}}));
    post(pf::Dictionary::create());
    post(nullptr);
    EXPECT_EQ(gKeyboardAnimationCurve, 5);
    EXPECT_EQ(gKeyboardAnimationDuration, 0.5);
    // The centre is shared by the process, so the observer would otherwise go on changing the
    // globals after this test.
    pf::NotificationCenter::defaultCenter().removeObserver(token);

    // A new launch starts from the first values again.
    ZRSetUpGlobals();
    // The pair stood at 5 and 0.5, so these values can come only from the set-up.
    EXPECT_EQ(gKeyboardAnimationCurve, 7);
    EXPECT_EQ(gKeyboardAnimationDuration, 0.25);
}

TEST_F(GlobalsTest, PaletteFontsAndTwins) {
    // No set-up and no driver here: the palette and fonts must be right without either. Alpha is
    // counted from 0 to 255 like the other channels, so only the clear colour expects 0.
    struct Case {
        const char* name;
        const pf::UIColor& color;
        int r, g, b, a;
    } cases[] = {
        {"background", gColorBackground, 35, 35, 35, 255},
        {"separator", gColorSeparator, 26, 26, 26, 255},
        {"tint", gColorTint, 42, 42, 42, 255},
        {"selected tint", gColorSelectedTint, 53, 53, 53, 255},
        {"accent", gColorAccent, 254, 85, 65, 255},
        {"accent dark", gColorAccentDark, 227, 76, 59, 255},
        {"link", gColorLink, 39, 161, 231, 255},
        {"text grey", gColorTextGray, 102, 102, 102, 255},
        {"pink", gColorPink, 238, 74, 112, 255},
        {"light grey", gColorLightGray, 238, 238, 238, 255},
        {"list separator", gColorListSeparator, 26, 26, 26, 255},
        {"line", gColorLine, 42, 42, 42, 255},
        {"text light grey", gColorTextLightGray, 178, 178, 178, 255},
        {"placeholder", gColorPlaceholder, 53, 53, 53, 255},
        {"clear", gColorClear, 0, 0, 0, 0},
        {"white", gColorWhite, 255, 255, 255, 255},
        {"black", gColorBlack, 0, 0, 0, 255},
    };
    // Equal channels would also pass for copies of the twins, which is why their addresses are
    // compared after the loop.
    for (const auto& c : cases) {
        EXPECT_EQ(channel(c.color.r), c.r) << c.name;
        EXPECT_EQ(channel(c.color.g), c.g) << c.name;
        EXPECT_EQ(channel(c.color.b), c.b) << c.name;
        EXPECT_EQ(channel(c.color.a), c.a) << c.name;
    }
    // The twins are the very objects of the colours they repeat.
    EXPECT_EQ(&gColorListSeparator, &gColorSeparator);
    EXPECT_EQ(&gColorLine, &gColorTint);
    EXPECT_EQ(&gColorPlaceholder, &gColorSelectedTint);

    // The globals are written as literal fields, so these comparisons tie each literal to what the
    // font functions return for the same size and weight.
    EXPECT_EQ(gFont13, pf::UIFont::systemFontOfSize(13));
    EXPECT_EQ(gFont14, pf::UIFont::systemFontOfSize(14));
    EXPECT_EQ(gFont16, pf::UIFont::systemFontOfSize(16));
    EXPECT_EQ(gBoldFont14, pf::UIFont::boldSystemFontOfSize(14));
    EXPECT_EQ(gBoldFont16, pf::UIFont::boldSystemFontOfSize(16));
    EXPECT_EQ(gBoldFont19, pf::UIFont::boldSystemFontOfSize(19));
}

} // namespace
