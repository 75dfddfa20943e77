/*
 * Drives the application object, its windows and the device object through a UIDriver and checks
 * what they answer and announce. Two channels are watched: calls on the application delegate and
 * notifications from the default center, and the life cycle test merges both into one list of
 * strings so that their relative order can be compared. The objects under test are shared by the
 * whole process (application, device, main screen, standard defaults, current profile), so each
 * test makes its own UIDriver before it uses them. A launch has to come before the state changes
 * and deliveries that a delegate is expected to record.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/device/DeviceProfile.h"
#include "platform/device/OtherApps.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/NotificationRecorder.h"
#include "platform/testing/TempHome.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/base/Value.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/UIDriver.h"

namespace pf {
namespace {

// Writes each delegate call into the same trace the notifications go to, so the order shows.
class TraceDelegate : public UIApplicationDelegate {
public:
    explicit TraceDelegate(std::vector<std::string>& trace) : mTrace(trace) {}
    bool applicationDidFinishLaunchingWithOptions(UIApplication& app, const std::shared_ptr<Dictionary>&) override {
        // The state goes into the trace as its enum number: 0 is active, 1 inactive and 2
        // background. At this point the app is still inactive, so the line ends in 1.
        mTrace.push_back("didFinishLaunching state=" + std::to_string(app.applicationState()));
        return true;
    }
    void applicationDidBecomeActive(UIApplication& app) override {
        mTrace.push_back("didBecomeActive state=" + std::to_string(app.applicationState()));
    }
    void applicationWillResignActive(UIApplication&) override { mTrace.push_back("willResignActive"); }
    void applicationDidEnterBackground(UIApplication& app) override {
        mTrace.push_back("didEnterBackground state=" + std::to_string(app.applicationState()));
    }
    void applicationWillEnterForeground(UIApplication&) override { mTrace.push_back("willEnterForeground"); }
    void applicationWillTerminate(UIApplication&) override { mTrace.push_back("willTerminate"); }
    void applicationDidReceiveMemoryWarning(UIApplication&) override { mTrace.push_back("memoryWarning"); }
    bool applicationOpenURL(UIApplication&, const std::string& url, const std::string&, const Id&) override {
        mTrace.push_back("openURL " + url);
        return true;
    }
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication& app,
                                                                     const std::shared_ptr<Data>& token) override {
        // Built from pointer and length, so the bytes need no terminator and an empty token leaves
        // nothing between the two spaces: "token  state=0". The token itself must not be null.
        mTrace.push_back("token " + std::string(reinterpret_cast<const char*>(token->bytes()), token->length()) +
                         " state=" + std::to_string(app.applicationState()));
    }
    void applicationDidReceiveRemoteNotification(UIApplication& app,
                                                 const std::shared_ptr<Dictionary>& userInfo) override {
        // A push may come without a payload; it is traced as "(none)" instead of reading a key
        // from a null dictionary.
        mTrace.push_back("push " + (userInfo ? userInfo->textForKey("type") : std::string("(none)")) +
                         " state=" + std::to_string(app.applicationState()));
    }

private:
    // Borrowed from the test, so the vector has to outlive the last call made to this delegate.
    std::vector<std::string>& mTrace;
};

// The expected list reads in pairs: the delegate's line, then the notification for the same step.
// Swapping the two inside the application would swap the lines of a pair and fail the final
// comparison.
TEST(Application, LifeCycleDelegateBeforeEachNotification) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    std::vector<std::string> trace;
    const std::vector<std::string> names = {
        UIApplicationDidFinishLaunchingNotification,     UIApplicationDidBecomeActiveNotification,
        UIApplicationWillResignActiveNotification,       UIApplicationDidEnterBackgroundNotification,
        UIApplicationWillEnterForegroundNotification,    UIApplicationWillTerminateNotification,
        UIApplicationDidReceiveMemoryWarningNotification};
    std::vector<ObserverToken> tokens;
    // The observers go in before the launch; added later, they would miss the launch notification
    // and the first activation.
    for (const auto& name : names) {
        tokens.push_back(NotificationCenter::defaultCenter().addObserverForName(
            name, nullptr, nullptr, [&trace](const Notification& n) { trace.push_back(n.name()); }));
    }
    auto& app = UIApplication::sharedApplication();
    driver.launch(std::make_shared<TraceDelegate>(trace));
    EXPECT_EQ(app.applicationState(), UIApplicationStateActive);
    // From the active state this is two steps: the app resigns active first and enters the
    // background second, so four lines are added.
    app.enterBackground();
    EXPECT_EQ(app.applicationState(), UIApplicationStateBackground);
    app.enterForeground();
    // A memory warning leaves the state alone and adds just its own pair.
    app.receiveMemoryWarning();
    app.enterBackground();
    // Already in the background, so termination adds only its own pair and does not repeat the
    // steps that led there.
    app.terminate();
    // The observers write into the local trace by reference while the center lives on, so they
    // have to be taken out before the vector goes out of scope.
    for (auto t : tokens) {
        NotificationCenter::defaultCenter().removeObserver(t);
    }
    EXPECT_EQ(trace, (std::vector<std::string>{"didFinishLaunching state=1",
                                               UIApplicationDidFinishLaunchingNotification,
                                               "didBecomeActive state=0",
                                               UIApplicationDidBecomeActiveNotification,
                                               "willResignActive",
                                               UIApplicationWillResignActiveNotification,
                                               "didEnterBackground state=2",
                                               UIApplicationDidEnterBackgroundNotification,
                                               "willEnterForeground",
                                               UIApplicationWillEnterForegroundNotification,
                                               "didBecomeActive state=0",
                                               UIApplicationDidBecomeActiveNotification,
                                               "memoryWarning",
                                               UIApplicationDidReceiveMemoryWarningNotification,
                                               "willResignActive",
                                               UIApplicationWillResignActiveNotification,
                                               "didEnterBackground state=2",
                                               UIApplicationDidEnterBackgroundNotification,
                                               "willTerminate",
                                               UIApplicationWillTerminateNotification}));
}

// Follows a token and three pushes through active, inactive and background, reading the state from
// within each delegate call. The state changes are traced too, which shows between which steps a
// push arrived.
TEST(Application, PushTokenAfterRegistrationAndPushesInTheCurrentState) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    std::vector<std::string> trace;
    driver.launch(std::make_shared<TraceDelegate>(trace));
    auto& app = UIApplication::sharedApplication();
    // Drops the lines of the launch, so the expected list starts with the first token.
    trace.clear();
    EXPECT_FALSE(driver.deliverDeviceToken("abc")) << "no token before the app registers";
    app.registerForRemoteNotificationTypes(7);
    EXPECT_TRUE(driver.deliverDeviceToken("abc"));
    // An empty token still counts as delivered and reaches the delegate.
    EXPECT_TRUE(driver.deliverDeviceToken(""));
    auto payload = Dictionary::create({{"type", String::create("1")}});
    driver.deliverRemoteNotification(payload);
    app.resignActive();
    EXPECT_EQ(app.applicationState(), UIApplicationStateInactive);
    driver.deliverRemoteNotification(payload);
    // The app has resigned already, so entering the background adds didEnterBackground without a
    // second willResignActive.
    app.enterBackground();
    driver.deliverRemoteNotification(nullptr);
    app.enterForeground();
    // This time the app goes inactive and returns without passing through the background.
    app.resignActive();
    app.enterForeground();
    EXPECT_EQ(trace, (std::vector<std::string>{"token abc state=0", "token  state=0", "push 1 state=0",
                                               "willResignActive", "push 1 state=1", "didEnterBackground state=2",
                                               "push (none) state=2", "willEnterForeground", "didBecomeActive state=0",
                                               "willResignActive", "didBecomeActive state=0"}))
        << "an inactive app comes back without willEnterForeground";
}

// A value set in the standard defaults stays in memory until the app enters the background or
// terminates; this test tells the two apart by reading the file separately.
TEST(Application, BackgroundAndTerminationWriteTheStandardDefaults) {
    TempHome home;
    UserDefaults::resetStandard();
    UIDriver driver(UIDriver::Measurer::Fixed);
    auto& app = UIApplication::sharedApplication();
    driver.launch(std::make_shared<UIApplicationDelegate>());
    // Opens the file anew on each call, so it sees what has been written and not what the standard
    // object holds in memory. A key not yet written reads as 0, which is what the first check
    // relies on.
    auto stored = [] { return UserDefaults::createWithFile(UserDefaults::standardPath())->integerForKey("page"); };
    UserDefaults::standard()->setInteger(2, "page");
    app.resignActive();
    EXPECT_EQ(stored(), 0) << "resigning active writes nothing";
    app.enterBackground();
    EXPECT_EQ(stored(), 2);
    app.enterForeground();
    // A different number from before, so the 2 left by the earlier write cannot satisfy the last
    // check.
    UserDefaults::standard()->setInteger(3, "page");
    // Terminating straight from the foreground has to write as well, without an explicit trip
    // through the background.
    app.terminate();
    EXPECT_EQ(stored(), 3);
    UserDefaults::resetStandard();
}

// Overrides the key-window calls, as windows that take key and give it back on their own terms do.
class CountingWindow : public UIWindow {
public:
    int makeKeyCalls = 0;
    int resignCalls = 0;
    // When false, makeKeyAndVisible counts the call and does nothing else.
    bool chain = true;
    void makeKeyAndVisible() override {
        ++makeKeyCalls;
        if (chain) {
            UIWindow::makeKeyAndVisible();
        }
    }
    void resignKeyWindow() override {
        ++resignCalls;
        UIWindow::resignKeyWindow();
    }
};

// Follows three windows through the two orders the application keeps: which one is key, and how
// they stack. Stacking goes by level first and by the time of showing second.
TEST(Application, WindowsKeyWindowAndOrder) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    auto& app = UIApplication::sharedApplication();
    NotificationRecorder recorder({UIWindowDidBecomeKeyNotification, UIWindowDidResignKeyNotification});
    auto main = UIWindow::create<CountingWindow>(UIScreen::mainScreen().bounds());
    auto alert = UIWindow::create<CountingWindow>(UIScreen::mainScreen().bounds());
    auto other = UIWindow::create<UIWindow>(UIScreen::mainScreen().bounds());
    alert->setWindowLevel(UIWindowLevelAlert);
    EXPECT_TRUE(main->isHidden()) << "windows start hidden";
    EXPECT_EQ(app.keyWindow(), nullptr);

    main->makeKeyAndVisible();
    EXPECT_EQ(main->makeKeyCalls, 1);
    EXPECT_EQ(app.keyWindow(), main);
    EXPECT_TRUE(main->isKeyWindow());
    // Taking key makes the previous key window resign, through its overridable method, so main's
    // counter goes to 1.
    alert->makeKeyAndVisible();
    EXPECT_EQ(app.keyWindow(), alert);
    EXPECT_EQ(main->resignCalls, 1);
    other->setHidden(false); // shown after main: in front of it within level 0
    // A snapshot of shared pointers: it keeps the listed windows alive until it is cleared near
    // the end of the test.
    auto windows = app.windows();
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows[0], main);
    EXPECT_EQ(windows[1], other);
    EXPECT_EQ(windows[2], alert) << "the alert level is in front whatever the show order";
    main->setHidden(true);
    // The order within level 0 was main, other. Hiding and showing main makes it other, main, with
    // the alert still last, so main is now at index 1.
    main->setHidden(false); // shown again: in front of `other`
    EXPECT_EQ(app.windows()[1], main);

    // An override that does not chain leaves the key window alone.
    main->chain = false;
    main->makeKeyAndVisible();
    EXPECT_EQ(app.keyWindow(), alert);
    // Two windows became key, main and then alert, and one resigned, main. The call that did not
    // chain added to neither count.
    EXPECT_EQ(recorder.count(UIWindowDidBecomeKeyNotification), 2u);
    EXPECT_EQ(recorder.count(UIWindowDidResignKeyNotification), 1u);

    // Held weakly: a window nobody holds leaves the list, and the key window with it.
    recorder.clear();
    // The snapshot has to go first, or it would keep the alert window alive after the reset below.
    windows.clear();
    alert.reset();
    EXPECT_EQ(app.windows().size(), 2u);
    // Key status is not handed on to one of the two windows that remain.
    EXPECT_EQ(app.keyWindow(), nullptr);
}

TEST(Application, StatusBarBadgeNotificationsAndBackgroundTasks) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    auto& app = UIApplication::sharedApplication();
    NotificationRecorder recorder({UIApplicationWillChangeStatusBarFrameNotification,
                                   UIApplicationWillChangeStatusBarOrientationNotification,
                                   UIApplicationDidChangeStatusBarOrientationNotification});
    EXPECT_EQ(app.statusBarFrame(), CGRectMake(0, 0, 320, 20));
    // The application frame is the screen less the status bar: it starts at 20 and is 568 - 20 =
    // 548 high.
    EXPECT_EQ(UIScreen::mainScreen().applicationFrame(), CGRectMake(0, 20, 320, 548));
    app.setStatusBarHidden(true, UIStatusBarAnimationFade);
    // Hiding what is hidden already changes no frame, so it must announce nothing; the count below
    // stays at 1.
    app.setStatusBarHidden(true);
    EXPECT_EQ(recorder.count(UIApplicationWillChangeStatusBarFrameNotification), 1u);
    auto frameWill = recorder.last(UIApplicationWillChangeStatusBarFrameNotification);
    ASSERT_NE(frameWill, nullptr);
    auto frame = std::dynamic_pointer_cast<Value>(
        frameWill->userInfo->objectForKey(String::create(UIApplicationStatusBarFrameUserInfoKey)));
    ASSERT_NE(frame, nullptr) << "the new frame, boxed";
    EXPECT_EQ(frame->CGRectValue(), CGRectZero);
    EXPECT_EQ(app.statusBarFrame(), CGRectZero);
    // With the bar hidden its 20 points go back to the application, which gets the full 568.
    EXPECT_EQ(UIScreen::mainScreen().applicationFrame(), CGRectMake(0, 0, 320, 568));
    app.setStatusBarOrientation(UIInterfaceOrientationLandscapeRight);
    auto will = recorder.last(UIApplicationWillChangeStatusBarOrientationNotification);
    ASSERT_NE(will, nullptr);
    // The will-change notification carries the orientation to come, not the one being left.
    EXPECT_EQ(intValue(will->userInfo->objectForKey(String::create(UIApplicationStatusBarOrientationUserInfoKey))),
              UIInterfaceOrientationLandscapeRight);
    EXPECT_EQ(app.statusBarOrientation(), UIInterfaceOrientationLandscapeRight);
    app.setStatusBarStyle(UIStatusBarStyleLightContent);
    EXPECT_EQ(app.statusBarStyle(), UIStatusBarStyleLightContent);

    app.setApplicationIconBadgeNumber(7);
    EXPECT_EQ(app.applicationIconBadgeNumber(), 7);
    app.cancelAllLocalNotifications();
    EXPECT_EQ(app.localNotificationsCancelled(), 1);
    app.registerForRemoteNotificationTypes(UIRemoteNotificationTypeBadge | UIRemoteNotificationTypeAlert);
    EXPECT_TRUE(app.registeredForRemoteNotifications());
    EXPECT_EQ(app.enabledRemoteNotificationTypes(),
              unsigned(UIRemoteNotificationTypeBadge | UIRemoteNotificationTypeAlert));

    std::vector<UIBackgroundTaskIdentifier> expired;
    // An empty handler is allowed; such a task simply has nothing to run when it expires.
    auto first = app.beginBackgroundTaskWithExpirationHandler({});
    // Declared before the call because the handler captures it by reference: the identifier exists
    // only once the call returns, and the handler reads it later, when it is 2.
    UIBackgroundTaskIdentifier second = UIBackgroundTaskInvalid;
    second = app.beginBackgroundTaskWithExpirationHandler([&] {
        expired.push_back(second);
        // The handler ends its own task while the application is still expiring tasks, so the
        // expiry has to bear its list changing under it.
        app.endBackgroundTask(second);
    });
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    EXPECT_NE(first, UIBackgroundTaskInvalid);
    app.endBackgroundTask(first);
    app.endBackgroundTask(first); // twice is harmless
    app.endBackgroundTask(UIBackgroundTaskInvalid);
    EXPECT_EQ(app.backgroundTasks(), std::vector<UIBackgroundTaskIdentifier>{2});
    app.expireBackgroundTasks();
    EXPECT_EQ(expired, std::vector<UIBackgroundTaskIdentifier>{2});
    EXPECT_TRUE(app.backgroundTasks().empty());
    // Identifiers are not used again: 1 and 2 have both ended, yet the next one is 3.
    EXPECT_EQ(app.beginBackgroundTaskWithExpirationHandler({}), 3u);
}

// Opening a URL depends on an app registered for its scheme. The answer comes at once, the
// delivery only when the driver drains.
TEST(Application, OpenURLThroughTheSchemeRegistry) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    std::vector<std::string> trace;
    driver.launch(std::make_shared<TraceDelegate>(trace));
    trace.clear();
    auto& app = UIApplication::sharedApplication();
    OtherApps::registerApp("zozirovchat", [&](const std::string& url) { trace.push_back("chat " + url); });
    // The scheme matches whatever its case: the app was registered in lower case.
    EXPECT_TRUE(app.canOpenURL("ZozirovChat://app/1"));
    EXPECT_FALSE(app.canOpenURL("mqqapi://share"));
    // With no app for the scheme the call answers false, and nothing is queued: the trace at the
    // end holds only the chat line.
    EXPECT_FALSE(app.openURL("mqqapi://share"));
    EXPECT_TRUE(app.openURL("zozirovchat://app/1"));
    EXPECT_TRUE(trace.empty()) << "delivered on a later pass";
    driver.drain();
    EXPECT_EQ(trace, std::vector<std::string>{"chat zozirovchat://app/1"});
}

TEST(Device, ProfileAnswersAndCapabilitiesBySystemVersion) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    // Taken once and kept: the same object answers for whichever profile is current, as the
    // version check inside the loop shows.
    auto& device = UIDevice::currentDevice();
    EXPECT_EQ(device.systemVersion(), "7.0");
    EXPECT_EQ(device.model(), "iPhone");
    EXPECT_EQ(UI_USER_INTERFACE_IDIOM(), UIUserInterfaceIdiomPhone);
    EXPECT_EQ(UIScreen::mainScreen().bounds(), CGRectMake(0, 0, 320, 568));
    EXPECT_EQ(UIScreen::mainScreen().scale(), 2);

    struct Case {
        const char* version;
        bool capInsets, store, separatorInset, barTint;
    };
    // Each row stands on one side of a step: cap insets and the appearance proxy are there at 5.1
    // but not at 4.3, the store view at 6.1 but not at 5.1, the separator inset and bar tint at
    // 7.0 but not at 6.1.
    const Case cases[] = {{"7.0", true, true, true, true},
                          {"6.1", true, true, false, false},
                          {"5.1", true, false, false, false},
                          {"4.3", false, false, false, false}};
    for (const auto& c : cases) {
        DeviceProfile p;
        p.systemVersion = c.version;
        DeviceProfile::setCurrent(p);
        EXPECT_EQ(UIDevice::isAvailable(UIKitFeature::CapInsets), c.capInsets) << c.version;
        EXPECT_EQ(UIDevice::isAvailable(UIKitFeature::AppearanceProxy), c.capInsets) << c.version;
        EXPECT_EQ(UIDevice::isAvailable(UIKitFeature::StoreProductView), c.store) << c.version;
        EXPECT_EQ(UIDevice::isAvailable(UIKitFeature::TableSeparatorInset), c.separatorInset) << c.version;
        EXPECT_EQ(UIDevice::isAvailable(UIKitFeature::BarTintColor), c.barTint) << c.version;
        EXPECT_EQ(device.systemVersion(), c.version);
    }
    DeviceProfile pad;
    pad.idiom = UserInterfaceIdiom::Pad;
    pad.screenWidth = 768;
    pad.screenHeight = 1024;
    // The idiom and the screen bounds follow the new profile at once, without a new driver or
    // screen object.
    DeviceProfile::setCurrent(pad);
    EXPECT_EQ(UI_USER_INTERFACE_IDIOM(), UIUserInterfaceIdiomPad);
    EXPECT_EQ(UIScreen::mainScreen().bounds(), CGRectMake(0, 0, 768, 1024));

    // Orientation changes are announced only while the device generates them.
    NotificationRecorder recorder({UIDeviceOrientationDidChangeNotification});
    device.setOrientation(UIDeviceOrientationLandscapeLeft);
    EXPECT_EQ(recorder.count(), 0u);
    device.beginGeneratingDeviceOrientationNotifications();
    device.setOrientation(UIDeviceOrientationPortrait);
    // Setting the same orientation again is no change, so the count stays at 1.
    device.setOrientation(UIDeviceOrientationPortrait);
    EXPECT_EQ(recorder.count(), 1u);
    EXPECT_EQ(device.orientation(), UIDeviceOrientationPortrait);
}

} // namespace
} // namespace pf
