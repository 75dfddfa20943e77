/*
 * Keeps the state of the single application object: its life cycle, windows, status bar, remote
 * notifications and background tasks. A life cycle change calls the delegate first and then posts
 * the matching notification, while status bar changes are only posted. Windows are held weakly, so
 * being listed here does not keep one alive. UIApplicationMain sets the delegate and then either
 * hands over to an installed host or launches and runs the main loop itself.
 */
#include "platform/ui/kit/UIApplication.h"

#include <algorithm>

#include "platform/base/RunLoop.h"
#include "platform/device/OtherApps.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/base/Value.h"
#include "platform/ui/kit/UIActionSheet.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UIKeyboard.h"
#include "platform/ui/kit/UIMenuController.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"

namespace pf {

UIApplication::UIApplication() = default;

// Made on first use and held by a shared pointer, because post() passes the application on as the
// sender.
std::shared_ptr<UIApplication> UIApplication::sharedApplicationRef() {
    static auto app = std::make_shared<UIApplication>();
    return app;
}

UIApplication& UIApplication::sharedApplication() {
    return *sharedApplicationRef();
}

void UIApplication::post(const char* name, const std::shared_ptr<Dictionary>& userInfo) {
    NotificationCenter::defaultCenter().postNotification(name, sharedApplicationRef(), userInfo);
}

// ---- life cycle

void UIApplication::launch(const std::shared_ptr<Dictionary>& launchOptions) {
    // The local copy keeps the delegate alive and sends both launch calls to the same object, even
    // if a callback replaces mDelegate. The other life cycle methods do the same.
    auto delegate = mDelegate;
    // Installed before the delegate is first called, so it is in place during launch. It looks the
    // delegate up on each call, so a URL goes to whichever one is set at that time.
    OtherApps::setOwnAppHandler([](const std::string& url) {
        auto& app = UIApplication::sharedApplication();
        if (auto d = app.delegate()) {
            d->applicationOpenURL(app, url, "", nullptr);
        }
    });
    // The state is set before each callback, so the delegate reads inactive while launching
    // finishes and active in didBecomeActive.
    mState = UIApplicationStateInactive;
    if (delegate) {
        delegate->applicationDidFinishLaunchingWithOptions(*this, launchOptions);
    }
    post(UIApplicationDidFinishLaunchingNotification);
    mState = UIApplicationStateActive;
    if (delegate) {
        delegate->applicationDidBecomeActive(*this);
    }
    post(UIApplicationDidBecomeActiveNotification);
}

void UIApplication::resignActive() {
    // Only an active app can resign, so repeated calls, or one from the background, tell nobody.
    if (mState != UIApplicationStateActive) {
        return;
    }
    auto delegate = mDelegate;
    mState = UIApplicationStateInactive;
    if (delegate) {
        delegate->applicationWillResignActive(*this);
    }
    post(UIApplicationWillResignActiveNotification);
}

void UIApplication::enterBackground() {
    if (mState == UIApplicationStateBackground) {
        return;
    }
    auto delegate = mDelegate;
    // An active app passes through inactive on its way, so the delegate gets willResignActive
    // before didEnterBackground. An app that is already inactive gets only the second.
    resignActive();
    mState = UIApplicationStateBackground;
    if (delegate) {
        delegate->applicationDidEnterBackground(*this);
    }
    post(UIApplicationDidEnterBackgroundNotification);
    // Saved last, so that defaults written by the delegate or by observers during the calls above
    // are included. terminate() keeps the same order.
    UserDefaults::standard()->synchronize();
}

void UIApplication::enterForeground() {
    if (mState == UIApplicationStateActive) {
        return;
    }
    auto delegate = mDelegate;
    // Only a return from the background reports willEnterForeground. An app that was merely
    // inactive goes straight to didBecomeActive.
    if (mState == UIApplicationStateBackground) {
        mState = UIApplicationStateInactive;
        if (delegate) {
            delegate->applicationWillEnterForeground(*this);
        }
        post(UIApplicationWillEnterForegroundNotification);
    }
    mState = UIApplicationStateActive;
    if (delegate) {
        delegate->applicationDidBecomeActive(*this);
    }
    post(UIApplicationDidBecomeActiveNotification);
}

void UIApplication::terminate() {
    auto delegate = mDelegate;
    if (delegate) {
        delegate->applicationWillTerminate(*this);
    }
    post(UIApplicationWillTerminateNotification);
    UserDefaults::standard()->synchronize();
}

void UIApplication::receiveMemoryWarning() {
    auto delegate = mDelegate;
    if (delegate) {
        delegate->applicationDidReceiveMemoryWarning(*this);
    }
    post(UIApplicationDidReceiveMemoryWarningNotification);
    UIViewController::broadcastMemoryWarning();
}

// ---- windows

void UIApplication::registerWindow(const std::shared_ptr<UIWindow>& window) {
    // Entries of destroyed windows are cleared out on each registration, so the list does not keep
    // growing with dead ones.
    std::erase_if(mWindows, [](const auto& w) { return w.expired(); });
    mWindows.push_back(window);
}

std::vector<std::shared_ptr<UIWindow>> UIApplication::windows() const {
    std::vector<std::shared_ptr<UIWindow>> out;
    for (auto& w : mWindows) {
        if (auto window = w.lock()) {
            out.push_back(std::move(window));
        }
    }
    // Sorted from back to front: lower levels first and, within a level, lower show order first.
    // Windows with (level, order) of (0, 5), (1, 1) and (0, 2) come out as (0, 2), (0, 5), (1, 1).
    // Equal pairs keep their order of registration.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        if (a->windowLevel() != b->windowLevel()) {
            return a->windowLevel() < b->windowLevel();
        }
        return a->showOrder() < b->showOrder();
    });
    return out;
}

std::shared_ptr<UIWindow> UIApplication::keyWindow() const {
    return mKeyWindow.lock();
}

void UIApplication::setKeyWindow(UIWindow* window) {
    if (!window) {
        mKeyWindow.reset();
        return;
    }
    // self() turns the raw pointer into a shared one, of which only a weak reference is kept; once
    // the window is destroyed, keyWindow() returns null.
    mKeyWindow = std::static_pointer_cast<UIWindow>(window->self());
}

// ---- status bar

void UIApplication::setStatusBarStyle(UIStatusBarStyle style, bool) {
    mStatusBarStyle = style;
}

CGRect UIApplication::statusBarFrame() const {
    if (mStatusBarHidden) {
        return CGRectZero;
    }
    return CGRectMake(0, 0, UIScreen::mainScreen().bounds().size.width, 20);
}

void UIApplication::setStatusBarHidden(bool hidden, UIStatusBarAnimation) {
    if (hidden == mStatusBarHidden) {
        return;
    }
    // Worked out from the argument because the first notification goes out before mStatusBarHidden
    // changes. When the bar is being hidden, observers of that notification get a zero rectangle
    // in the dictionary while statusBarFrame() still returns the 20-point bar.
    CGRect end = hidden ? CGRectZero : CGRectMake(0, 0, UIScreen::mainScreen().bounds().size.width, 20);
    // The new frame, boxed as the keyboard's frames are.
    auto info = MutableDictionary::create(
        {{String::create(UIApplicationStatusBarFrameUserInfoKey), Value::valueWithCGRect(end)}});
    post(UIApplicationWillChangeStatusBarFrameNotification, info);
    mStatusBarHidden = hidden;
    post(UIApplicationDidChangeStatusBarFrameNotification, info);
}

void UIApplication::setStatusBarOrientation(UIInterfaceOrientation orientation, bool) {
    if (orientation == mStatusBarOrientation) {
        return;
    }
    // The two notifications carry different values under the same key: the first the new
    // orientation, the second the old one. Going from portrait to landscape, the first says
    // landscape and the second portrait, and in each case the property holds the other value.
    auto willInfo = MutableDictionary::create(
        {{String::create(UIApplicationStatusBarOrientationUserInfoKey), Number::numberWithInt(orientation)}});
    post(UIApplicationWillChangeStatusBarOrientationNotification, willInfo);
    auto old = mStatusBarOrientation;
    mStatusBarOrientation = orientation;
    auto didInfo = MutableDictionary::create(
        {{String::create(UIApplicationStatusBarOrientationUserInfoKey), Number::numberWithInt(old)}});
    post(UIApplicationDidChangeStatusBarOrientationNotification, didInfo);
}

// ---- remote notifications

bool UIApplication::deliverDeviceToken(const std::shared_ptr<Data>& token) {
    // A token that comes before registration is dropped. True means that the app had registered,
    // not that a delegate was there to receive the token.
    if (!mRegisteredForRemote) {
        return false;
    }
    if (auto delegate = mDelegate) {
        delegate->applicationDidRegisterForRemoteNotificationsWithDeviceToken(*this, token);
    }
    return true;
}

void UIApplication::deliverRemoteNotification(const std::shared_ptr<Dictionary>& userInfo) {
    if (auto delegate = mDelegate) {
        delegate->applicationDidReceiveRemoteNotification(*this, userInfo);
    }
}

// ---- background tasks

UIBackgroundTaskIdentifier UIApplication::beginBackgroundTaskWithExpirationHandler(std::function<void()> handler) {
    // Counting up before use makes the first identifier after a reset 1, and ending a task does
    // not free its number for another.
    UIBackgroundTaskIdentifier id = ++mNextTask;
    mTasks[id] = std::move(handler);
    return id;
}

void UIApplication::endBackgroundTask(UIBackgroundTaskIdentifier identifier) {
    // An identifier that is unknown or already ended changes nothing.
    mTasks.erase(identifier);
}

std::vector<UIBackgroundTaskIdentifier> UIApplication::backgroundTasks() const {
    std::vector<UIBackgroundTaskIdentifier> ids;
    for (auto& [id, handler] : mTasks) {
        ids.push_back(id);
    }
    return ids;
}

void UIApplication::expireBackgroundTasks() {
    // Walks a copy of the identifiers, since handlers may end or begin tasks and so change mTasks.
    // A task begun by a handler is not expired in this round.
    for (auto id : backgroundTasks()) {
        auto it = mTasks.find(id);
        if (it == mTasks.end()) {
            continue; // ended by an earlier handler
        }
        // Copied because a handler may end its own task, which would destroy the stored function
        // while it runs. A task whose handler does not end it stays in the list.
        auto handler = it->second;
        if (handler) {
            handler();
        }
    }
}

double UIApplication::backgroundTimeRemaining() const {
    // Ten minutes in seconds while in the background; otherwise the largest finite double, meaning
    // no limit. The figure does not count down.
    return mState == UIApplicationStateBackground ? 600.0 : 1.79769313486231570e+308;
}

// ---- other apps

bool UIApplication::canOpenURL(const std::string& url) const {
    return OtherApps::canOpenURL(url);
}

bool UIApplication::openURL(const std::string& url) {
    return OtherApps::openURL(url);
}

UIResponder* UIApplication::nextResponder() const {
    return mDelegate.get();
}

// The delegate is dropped and the state set directly, so no life cycle callback is made. The
// handler for the app's own URLs goes too, until launch() installs it again.
void UIApplication::reset() {
    UIKeyboard::reset();
    UIAlertView::reset();
    UIActionSheet::reset();
    UIMenuController::reset();
    mDelegate.reset();
    mState = UIApplicationStateInactive;
    mWindows.clear();
    mKeyWindow.reset();
    mShowCounter = 0;
    mStatusBarStyle = UIStatusBarStyleDefault;
    mStatusBarHidden = false;
    mStatusBarOrientation = UIInterfaceOrientationPortrait;
    mNetworkActivity = false;
    mIdleTimerDisabled = false;
    mBadge = 0;
    mLocalNotificationsCancelled = 0;
    mRemoteTypes = 0;
    mRegisteredForRemote = false;
    mNextTask = 0;
    mTasks.clear();
    OtherApps::setOwnAppHandler({});
}

namespace {
// A static inside a function is built on first use, so a host can be set even while other globals
// are being initialised. It starts empty.
UIApplicationMainHost& mainHost() {
    static UIApplicationMainHost host;
    return host;
}
} // namespace

void UIApplicationSetMainHost(UIApplicationMainHost host) {
    mainHost() = std::move(host);
}

int UIApplicationMain(int argc, char** argv, std::shared_ptr<UIApplicationDelegate> delegate) {
    auto& app = UIApplication::sharedApplication();
    app.setDelegate(std::move(delegate));
    // The host finds the delegate already set, but launch() has not been called and is left to it.
    // Its result becomes the return value. A host must be installed before this point, as it is
    // read only here.
    if (auto host = mainHost()) {
        return host(argc, argv, app);
    }
    // Launching comes before the loop, so the delegate has finished its set-up when the loop
    // starts to run.
    app.launch();
    RunLoop::main()->run();
    return 0;
}

} // namespace pf
