#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "platform/ui/base/CGGeometry.h"
#include "platform/ui/kit/UIResponder.h"

namespace pf {

class Data;
class UIApplication;
class UIWindow;

enum UIApplicationState : int {
    UIApplicationStateActive = 0,
    UIApplicationStateInactive = 1,
    UIApplicationStateBackground = 2,
};

enum UIStatusBarStyle : int {
    UIStatusBarStyleDefault = 0,
    UIStatusBarStyleLightContent = 1,
    UIStatusBarStyleBlackOpaque = 2,
};

enum UIStatusBarAnimation : int { UIStatusBarAnimationNone = 0, UIStatusBarAnimationFade, UIStatusBarAnimationSlide };

enum UIInterfaceOrientation : int {
    UIInterfaceOrientationPortrait = 1,
    UIInterfaceOrientationPortraitUpsideDown = 2,
    UIInterfaceOrientationLandscapeLeft = 4,
    UIInterfaceOrientationLandscapeRight = 3,
};

enum UIRemoteNotificationType : unsigned {
    UIRemoteNotificationTypeNone = 0,
    UIRemoteNotificationTypeBadge = 1 << 0,
    UIRemoteNotificationTypeSound = 1 << 1,
    UIRemoteNotificationTypeAlert = 1 << 2,
    UIRemoteNotificationTypeNewsstandContentAvailability = 1 << 3,
};

using UIBackgroundTaskIdentifier = unsigned long;
inline constexpr UIBackgroundTaskIdentifier UIBackgroundTaskInvalid = 0;

inline constexpr const char* UIWindowDidBecomeKeyNotification = "UIWindowDidBecomeKeyNotification";
inline constexpr const char* UIWindowDidResignKeyNotification = "UIWindowDidResignKeyNotification";
inline constexpr const char* UIWindowDidBecomeVisibleNotification = "UIWindowDidBecomeVisibleNotification";
inline constexpr const char* UIWindowDidBecomeHiddenNotification = "UIWindowDidBecomeHiddenNotification";
inline constexpr const char* UIApplicationLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";

// The application's delegate: each life-cycle call comes before the matching notification. It ends the responder
// chain.
class UIApplicationDelegate : public UIResponder {
public:
    virtual bool applicationDidFinishLaunchingWithOptions(UIApplication& application,
                                                          const std::shared_ptr<Dictionary>& launchOptions) {
        (void)application;
        (void)launchOptions;
        return true;
    }
    virtual void applicationDidBecomeActive(UIApplication&) {}
    virtual void applicationWillResignActive(UIApplication&) {}
    virtual void applicationDidEnterBackground(UIApplication&) {}
    virtual void applicationWillEnterForeground(UIApplication&) {}
    virtual void applicationWillTerminate(UIApplication&) {}
    virtual void applicationDidReceiveMemoryWarning(UIApplication&) {}
    // A URL of the app's own schemes; answers whether it was handled.
    virtual bool applicationOpenURL(UIApplication& application, const std::string& url,
                                    const std::string& sourceApplication, const Id& annotation) {
        (void)application;
        (void)url;
        (void)sourceApplication;
        (void)annotation;
        return false;
    }
    // The push service's device token, after a registration for remote notifications.
    virtual void applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication& application,
                                                                             const std::shared_ptr<Data>& deviceToken) {
        (void)application;
        (void)deviceToken;
    }
    // A remote notification's payload, in whatever state the application is (active: it arrived while in use;
    // inactive or background: the user opened it, or it woke the app).
    virtual void applicationDidReceiveRemoteNotification(UIApplication& application,
                                                         const std::shared_ptr<Dictionary>& userInfo) {
        (void)application;
        (void)userInfo;
    }
    // The app's main window, when the delegate keeps one.
    virtual std::shared_ptr<UIWindow> window() const { return nullptr; }
    const char* className() const override { return "UIApplicationDelegate"; }
};

// The running application: its delegate, its windows (held weakly, ordered by level then show order), the key
// window, the life-cycle state, the status bar, the badge, background tasks and URL opening through the registry of
// other apps. One per process; tests reset it.
class UIApplication : public UIResponder {
public:
    static UIApplication& sharedApplication();
    static std::shared_ptr<UIApplication> sharedApplicationRef();

    std::shared_ptr<UIApplicationDelegate> delegate() const { return mDelegate; }
    void setDelegate(std::shared_ptr<UIApplicationDelegate> delegate) { mDelegate = std::move(delegate); }

    // ---- life cycle (the driver and UIApplicationMain run them)
    void launch(const std::shared_ptr<Dictionary>& launchOptions = nullptr);
    // Active -> inactive (an interruption such as an incoming call): willResignActive and its notification.
    void resignActive();
    // Through inactive to background. The standard user defaults are written out once the delegate and the
    // observers have run, as the system does before it may stop a suspended app.
    void enterBackground();
    // Back to active: willEnterForeground (from the background) and didBecomeActive, each with its notification.
    void enterForeground();
    // willTerminate and its notification, then the standard user defaults are written out.
    void terminate();
    void receiveMemoryWarning();
    UIApplicationState applicationState() const { return mState; }

    // ---- windows
    // The live windows, back to front: by level, then by show order.
    std::vector<std::shared_ptr<UIWindow>> windows() const;
    std::shared_ptr<UIWindow> keyWindow() const;
    void registerWindow(const std::shared_ptr<UIWindow>& window);
    void setKeyWindow(UIWindow* window);
    // The next show order for a window that is shown.
    unsigned long nextShowOrder() { return ++mShowCounter; }

    // ---- status bar
    UIStatusBarStyle statusBarStyle() const { return mStatusBarStyle; }
    void setStatusBarStyle(UIStatusBarStyle style, bool animated = false);
    bool isStatusBarHidden() const { return mStatusBarHidden; }
    void setStatusBarHidden(bool hidden, UIStatusBarAnimation animation = UIStatusBarAnimationNone);
    // (0, 0, screen width, 20) while shown; zero while hidden.
    CGRect statusBarFrame() const;
    UIInterfaceOrientation statusBarOrientation() const { return mStatusBarOrientation; }
    void setStatusBarOrientation(UIInterfaceOrientation orientation, bool animated = false);
    bool isNetworkActivityIndicatorVisible() const { return mNetworkActivity; }
    void setNetworkActivityIndicatorVisible(bool visible) { mNetworkActivity = visible; }
    bool isIdleTimerDisabled() const { return mIdleTimerDisabled; }
    void setIdleTimerDisabled(bool disabled) { mIdleTimerDisabled = disabled; }

    // ---- badge, notifications
    long applicationIconBadgeNumber() const { return mBadge; }
    void setApplicationIconBadgeNumber(long badge) { mBadge = badge; }
    void cancelAllLocalNotifications() { ++mLocalNotificationsCancelled; }
    int localNotificationsCancelled() const { return mLocalNotificationsCancelled; }
    // Registration is recorded; the token comes with deliverDeviceToken().
    void registerForRemoteNotificationTypes(unsigned types) {
        mRemoteTypes = types;
        mRegisteredForRemote = true;
    }
    unsigned enabledRemoteNotificationTypes() const { return mRemoteTypes; }
    bool registeredForRemoteNotifications() const { return mRegisteredForRemote; }
    void unregisterForRemoteNotifications() {
        mRemoteTypes = 0;
        mRegisteredForRemote = false;
    }
    // The push service answers a registration: the delegate gets the token. False (nothing delivered) while the
    // app is not registered for remote notifications.
    bool deliverDeviceToken(const std::shared_ptr<Data>& token);
    // A remote notification reaches the delegate in the current state.
    void deliverRemoteNotification(const std::shared_ptr<Dictionary>& userInfo);

    // ---- background tasks: ids count from 1; UIBackgroundTaskInvalid (0) is never given out.
    UIBackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler);
    void endBackgroundTask(UIBackgroundTaskIdentifier identifier);
    std::vector<UIBackgroundTaskIdentifier> backgroundTasks() const;
    // Runs the handlers of the tasks still open (the system's time ran out).
    void expireBackgroundTasks();
    double backgroundTimeRemaining() const;

    // ---- other apps
    bool canOpenURL(const std::string& url) const;
    bool openURL(const std::string& url);

    UIResponder* nextResponder() const override;
    const char* className() const override { return "UIApplication"; }

    // Back to a fresh, not launched application (tests).
    void reset();

    UIApplication();

private:
    void post(const char* name, const std::shared_ptr<Dictionary>& userInfo = nullptr);

    std::shared_ptr<UIApplicationDelegate> mDelegate;
    UIApplicationState mState = UIApplicationStateInactive;
    std::vector<std::weak_ptr<UIWindow>> mWindows;
    std::weak_ptr<UIWindow> mKeyWindow;
    unsigned long mShowCounter = 0;
    UIStatusBarStyle mStatusBarStyle = UIStatusBarStyleDefault;
    bool mStatusBarHidden = false;
    UIInterfaceOrientation mStatusBarOrientation = UIInterfaceOrientationPortrait;
    bool mNetworkActivity = false;
    bool mIdleTimerDisabled = false;
    long mBadge = 0;
    int mLocalNotificationsCancelled = 0;
    unsigned mRemoteTypes = 0;
    bool mRegisteredForRemote = false;
    UIBackgroundTaskIdentifier mNextTask = 0;
    std::map<UIBackgroundTaskIdentifier, std::function<void()>> mTasks;
};

// Makes the application with the delegate, launches it and runs the main run loop; answers 0 when the loop ends.
// With a host installed (the desktop display), the host runs the application instead and answers the exit status.
int UIApplicationMain(int argc, char** argv, std::shared_ptr<UIApplicationDelegate> delegate);
// What shows the application on a screen: given the program's arguments and the application (its delegate set,
// not launched), it launches it, runs the main run loop and answers the process's exit status.
using UIApplicationMainHost = std::function<int(int argc, char** argv, UIApplication& application)>;
void UIApplicationSetMainHost(UIApplicationMainHost host);

} // namespace pf
