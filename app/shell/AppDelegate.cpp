/*
 * Runs the application's life cycle: it starts the services in a fixed order, chooses between the
 * boot screens and the main tabs, and passes system events on to the shared managers. Launch sets
 * up the globals first and installs the observers before signing in, and only then does loadUI()
 * pick a root from the client's state. Sign-out comes back as a notification and leads through
 * loadUI() again. The window, the two roots, the version alert and the background task's ID are
 * the state that the methods share.
 */
#include "app/shell/AppDelegate.h"

#include "app/globals/ZRGlobals.h"
#include "app/shell/KMTabBarController.h"
#include "app/shell/UIViewController+ZR.h"
#include "app/shell/ZRNavigationController.h"
#include "app/signin/BootViewController.h"
#include "app/signin/KMHomePageGuidePanel.h"
#include "app/signin/ZRAppIntroPanel.h"
#include "core/client/ZRClient.h"
#include "core/devicetoken/ZRDeviceTokenModel.h"
#include "core/location/ZRLocationManager.h"
#include "core/network/NFNetworkCenter.h"
#include "core/packets/ZRPacketCheckVersionRecv.h"
#include "core/settings/ZRUserDefaultsManager.h"
#include "media/capture/ALAssetsLibraryManager.h"
#include "media/playback/ZRPlayerView.h"
#include "platform/base/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UINavigationBar.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/kit/ViewPasses.h"
#include "sdk/analytics/telvan/TVStat.h"
#include "sdk/cloud/core/Nimbra.h"
#include "sdk/social/module/NimbraAuthorization.h"
#include "sdk/social/module/NimbraShare.h"
#include "widgets/controls/RatingPrompt.h"
#include "widgets/util/UtilFunctions.h"

namespace {

void trace(const std::string& line) {
    pf::Logger::log(AppDelegate::kLogName, line);
}

std::string info(const char* key) {
    return pf::Bundle::main()->infoString(key);
}

} // namespace

const std::vector<std::string>& AppDelegate::sharePlatforms() {
    // Built on the first call and kept for the rest of the program, so callers may hold on to the
    // reference.
    static const std::vector<std::string> platforms = {
        "sinaweibo", "qqweibo", "qqdenglu", "renren", "weixin_session", "weixin_timeline", "qqfriend", "email", "sms"};
    return platforms;
}

// A turn of the main loop runs the performs queued before it, the layout and display passes among them; the work
// waits for a turn that starts with no pass pending, so every pass of the first frame (including those the first
// layout queues for itself) is flushed before it.
void AppDelegate::afterFirstFrame(std::function<void()> work) {
    pf::RunLoop::main()->perform([work = std::move(work)]() mutable {
        // If a layout pass queues a display pass during this turn, the check finds it pending and
        // puts the work back in the queue. The check repeats on later turns until it finds nothing
        // pending.
        if (pf::ViewPasses::pending()) {
            afterFirstFrame(std::move(work));
            return;
        }
        work();
    });
}

std::shared_ptr<AppDelegate> AppDelegate::shared() {
    // Null when the application has no delegate or one of another class, so callers need to check
    // it.
    return std::dynamic_pointer_cast<AppDelegate>(pf::UIApplication::sharedApplication().delegate());
}

AppDelegate::~AppDelegate() {
    // Weak pointers to this object have already expired in its destructor, so the observers are
    // removed by address. The cast goes through pf::Object because the address of that base can
    // differ from this in a class with several bases.
    pf::NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(static_cast<pf::Object*>(this)));
}

// ---- start-up

bool AppDelegate::applicationDidFinishLaunchingWithOptions(pf::UIApplication& application,
                                                           const std::shared_ptr<pf::Dictionary>&) {
    // Each trace line is written before its step, so when a launch stops, the last line names the
    // step that was running. Numbers 8 to 10 are written inside setUpCloudAndSocial().
    trace("1 globals");
    // The message sound is opened through FFmpeg, whose libraries are still loading: it waits for the first frame.
    ZRSetUpGlobalsButMessageSound();
    afterFirstFrame(ZRSetUpMessageSound);
    trace("2 navigation bar look");
    setUpNavigationBarLook();
    trace("3 location service");
    // The result is dropped on purpose: asking for the shared manager is the whole step.
    ZRLocationManager::sharedManager();
    trace("4 remote notifications");
    application.registerForRemoteNotificationTypes(
        pf::UIRemoteNotificationTypeBadge | pf::UIRemoteNotificationTypeSound | pf::UIRemoteNotificationTypeAlert);
    trace("5 window");
    // Must exist before loadUI(), which skips setting a root controller when there is no window.
    mWindow = pf::UIView::create<pf::UIWindow>(gScreenBounds);
    mWindow->setBackgroundColor(gColorBackground);
    trace("6 rating prompt");
    RatingPrompt::setDebug(false);
    RatingPrompt::appLaunched(true);
    trace("7 analytics");
    setUpAnalytics();
    setUpCloudAndSocial();
    trace("11 observers");
    // Comes before the sign-in, so that a sign-out or version notification posted during it finds
    // its observer.
    observe();
    trace("12 client sign-in");
    auto client = ZRClient::sharedClient();
    // The stored authorization has to be loaded before signIn() uses it and before loadUI() asks
    // whether an automatic sign-in is possible.
    client->loadAuthorizationInfo();
    client->signIn();
    trace("13 root");
    loadUI();
    trace("14 key window");
    // The window is shown after loadUI() has given it a root, so it never appears empty.
    mWindow->makeKeyAndVisible();
    trace("15 no background task");
    // The invalid ID means that no task is running; the two background methods decide by it
    // whether to begin or end one.
    mBackgroundTaskID = pf::UIBackgroundTaskInvalid;
    trace("16 intro panel");
    // Has to follow loadUI(), which starts by purging the intro panel and would take away one
    // shown earlier.
    ZRAppIntroPanel::displayIfNeeded();
    trace("17 photo library scan");
    ALAssetsLibraryManager::sharedManager()->startUpdating();
    return true;
}

void AppDelegate::setUpNavigationBarLook() {
    if (!pf::UIDevice::isAvailable(pf::UIKitFeature::AppearanceProxy)) {
        return;
    }
    auto& appearance = pf::UINavigationBar::appearance();
    appearance.tintColor = gColorAccent;
    // Where the bar has a tint of its own, the colour is enough and the method ends. Older systems
    // go on to the background image, and keep the plain look if the image is not found.
    if (pf::UIDevice::isAvailable(pf::UIKitFeature::BarTintColor)) {
        appearance.barTintColor = gColorAccent;
        return;
    }
    if (auto image = pf::UIImage::imageNamed(kNavigationBarBackgroundImage)) {
        // The left cap keeps the first point-wide column as it is while the rest of the image
        // stretches over the bar's width.
        appearance.setBackgroundImage(image->resizableImageWithCapInsets(pf::UIEdgeInsetsMake(0, 1, 0, 0)),
                                      pf::UIBarMetricsDefault);
    }
}

void AppDelegate::setUpAnalytics() {
    TVStat::setLogEnabled(false);
    // The log setting and the version are given before the start, so they already apply when the
    // session begins.
    TVStat::setAppVersion(info("CFBundleShortVersionString"));
    TVStat::startWithAppkey(info(TVStat::kAppKeyInfoKey), 0, "");
    TVStat::updateOnlineConfig();
}

void AppDelegate::setUpCloudAndSocial() {
    trace("8 cloud SDK");
    // The SDK is initialised before its authorization and share modules are asked for.
    Nimbra::initWithApiKey(info(kNimbraApiKeyInfoKey));
    const std::string qqAppId = info(kQQAppIdInfoKey);
    const std::string sinaWeiboAppKey = info(kSinaWeiboAppKeyInfoKey);
    trace("9 social login");
    // The cast gives null when the module is missing or of another type; its set-up is then left
    // out and the launch goes on.
    if (auto authorization = std::dynamic_pointer_cast<NimbraAuthorization>(Nimbra::getAuthorization())) {
        authorization->enableQQSSOWithQQApiKey(qqAppId);
        authorization->enableSinaWeiboSSOWithSinaWeiboApiKey(sinaWeiboAppKey);
    }
    trace("10 share");
    if (auto share = std::dynamic_pointer_cast<NimbraShare>(Nimbra::getShare())) {
        share->setSupportPlatforms(sharePlatforms());
        share->registerQQAppId(qqAppId, true);
        share->registerSinaweiboAppId(sinaWeiboAppKey);
        share->registerWeixinAppId(info(kWeixinAppIdInfoKey));
    }
}

void AppDelegate::observe() {
    auto& center = pf::NotificationCenter::defaultCenter();
    // The centre gets weak pointers only, both here and in the closures, so registering does not
    // prolong the delegate's life.
    std::weak_ptr<const void> observer = weak_from_this();
    std::weak_ptr<AppDelegate> weak = std::static_pointer_cast<AppDelegate>(shared_from_this());
    auto forward = [weak](void (AppDelegate::*method)(const pf::Notification&)) {
        return [weak, method](const pf::Notification& notification) {
            // The lock keeps the delegate alive for the length of the call; a notification that
            // arrives after its end is ignored.
            if (auto me = weak.lock()) {
                ((*me).*method)(notification);
            }
        };
    };
    // The null argument is the sender to listen to, so these notifications are accepted from
    // anyone.
    center.addObserver(observer, "kDidSignOut", nullptr, forward(&AppDelegate::onSignOut));
    center.addObserver(observer, "kCheckVersionOK", nullptr, forward(&AppDelegate::onCheckVersion));
    center.addObserver(observer, pf::UIKeyboardWillShowNotification, nullptr,
                       forward(&AppDelegate::keyboardFrameWillShow));
}

// ---- roots

void AppDelegate::loadUI() {
    ZRAppIntroPanel::purge();
    if (ZRClient::sharedClient()->canSignInAutomatically()) {
        loadMainUI();
        return;
    }
    // Going back to the boot screens drops the tabs, so a later sign-in builds new ones with
    // nothing left from the earlier user. Whatever they present is dismissed first, while its
    // presenter still exists.
    if (mTabBarController) {
        UIViewController_ZR::dismissPresentedViewControllerRecursively(*mTabBarController);
        mTabBarController.reset();
    }
    // An existing boot stack is kept, so calling loadUI() again does not throw the user back to
    // its first page.
    if (!mBootNavigationController) {
        mBootNavigationController = ZRNavigationController::createWithRootViewController(BootViewController::create());
    }
    if (mWindow) {
        mWindow->setRootViewController(mBootNavigationController);
    }
}

void AppDelegate::loadMainUI() {
    // The reverse of loadUI(): the boot stack goes before the tabs come, so only one of the two
    // roots is held afterwards. Existing tabs are used again.
    if (mBootNavigationController) {
        UIViewController_ZR::dismissPresentedViewControllerRecursively(*mBootNavigationController);
        mBootNavigationController.reset();
    }
    if (!mTabBarController) {
        mTabBarController = KMTabBarController::create();
    }
    if (mWindow) {
        mWindow->setRootViewController(mTabBarController);
    }
    // Comes after the root is set, so that the guide has the main screen beneath it.
    KMHomePageGuidePanel::displayIfNeeded();
}

// ---- notifications

void AppDelegate::onSignOut(const pf::Notification&) {
    ZRUserDefaultsManager::sharedInstance()->cleanup();
    // The client is signed out before loadUI() runs, because loadUI() chooses the root by asking
    // the client.
    ZRClient::sharedClient()->signOut();
    // With the boot stack already on screen there is nothing to switch, and the page the user is
    // on stays. A missing window or boot stack leads to loadUI().
    if (!mWindow || !mBootNavigationController || mWindow->rootViewController() != mBootNavigationController) {
        loadUI();
    }
}

void AppDelegate::onCheckVersion(const pf::Notification& notification) {
    auto reply = std::dynamic_pointer_cast<ZRPacketCheckVersionRecv>(notification.object());
    // A notification that carries no object, or one of another type, is ignored.
    if (!reply) {
        return;
    }
    const std::string installed = info("CFBundleVersion");
    // Only -1, an installed build older than the one in the reply, goes on to the alert; an equal
    // or newer build stays silent.
    if (compareDottedVersions(installed, reply->version()) != -1) {
        return;
    }
    // The member keeps the alert and lets the click handler recognise it. PROMPT_LATER is the
    // cancel button with index 0, UPDATE_NOW gets index 1.
    mVersionAlert =
        pf::UIAlertView::createWithTitle(pf::localizedString("NEW_VERSION_TITLE"), reply->detail().value_or(""),
                                         std::static_pointer_cast<AppDelegate>(shared_from_this()),
                                         pf::localizedString("PROMPT_LATER"), {pf::localizedString("UPDATE_NOW")});
    mVersionAlert->show();
}

void AppDelegate::alertViewClickedButtonAtIndex(pf::UIAlertView& alertView, long buttonIndex) {
    if (&alertView == mVersionAlert.get()) {
        // This may drop the last reference to the alert, so alertView must not be used below this
        // point.
        mVersionAlert.reset();
    }
    if (buttonIndex != 1) {
        return;
    }
    pf::UIApplication::sharedApplication().openURL("itms-apps://" + info(kRatingPromptAppStoreHostKey) + "/app/id" +
                                                   info(kRatingPromptAppStoreIdentifierKey));
}

void AppDelegate::keyboardFrameWillShow(const pf::Notification& notification) {
    // Without the dictionary there is no keyboard frame to read, and the globals keep their last
    // values.
    if (notification.userInfo()) {
        ZRUpdateKeyboardGlobals(notification.userInfo());
    }
}

// ---- life cycle

void AppDelegate::endApplication(pf::UIApplication& application) {
    // Shared by entering the background and by termination, so each step must bear being run
    // twice: an application sent to the background and then ended passes through here both times.
    application.setApplicationIconBadgeNumber(0);
    application.cancelAllLocalNotifications();
    ZRPlayerView::stopShared();
    NFNetworkCenter::sharedCenter()->disconnect();
    ALAssetsLibraryManager::sharedManager()->stopUpdating();
}

void AppDelegate::applicationWillResignActive(pf::UIApplication&) {
    // Also happens for short interruptions such as an incoming call, so only playback stops and
    // the connection stays up.
    ZRPlayerView::stopShared();
}

void AppDelegate::applicationDidBecomeActive(pf::UIApplication&) {}

void AppDelegate::applicationDidEnterBackground(pf::UIApplication& application) {
    // One task at a time: a second begin would overwrite the ID of the first, which could then no
    // longer be ended.
    if (mBackgroundTaskID == pf::UIBackgroundTaskInvalid) {
        std::weak_ptr<AppDelegate> weak = std::static_pointer_cast<AppDelegate>(shared_from_this());
        mBackgroundTaskID = application.beginBackgroundTaskWithExpirationHandler([weak] {
            auto me = weak.lock();
            if (!me) {
                return;
            }
            // iOS kills an application that lets its background time run out without ending the
            // task. Resetting the ID afterwards keeps applicationWillEnterForeground() from ending
            // the same task again.
            pf::UIApplication::sharedApplication().endBackgroundTask(me->mBackgroundTaskID);
            me->mBackgroundTaskID = pf::UIBackgroundTaskInvalid;
        });
    }
    // Follows the request for background time, so that the clean-up is covered by it.
    endApplication(application);
}

void AppDelegate::applicationWillEnterForeground(pf::UIApplication& application) {
    // endApplication() disconnected the network centre on the way to the background, so the client
    // has to sign in anew.
    ZRClient::sharedClient()->signIn();
    RatingPrompt::appEnteredForeground(true);
    // The task may have expired in the meantime; its ID is then invalid and there is nothing to
    // end.
    if (mBackgroundTaskID != pf::UIBackgroundTaskInvalid) {
        application.endBackgroundTask(mBackgroundTaskID);
        mBackgroundTaskID = pf::UIBackgroundTaskInvalid;
    }
}

void AppDelegate::applicationWillTerminate(pf::UIApplication& application) {
    endApplication(application);
}

void AppDelegate::applicationDidReceiveMemoryWarning(pf::UIApplication&) {}

// ---- push and URLs

void AppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(
    pf::UIApplication&, const std::shared_ptr<pf::Data>& deviceToken) {
    // The push service never hands out an empty token; binding one would replace the device's binding on the
    // server with nothing.
    if (!deviceToken || deviceToken->length() == 0) {
        return;
    }
    // The token is binary, so its length is passed along: a zero byte inside must not cut it
    // short. The view points into deviceToken's memory and is valid only as long as that object
    // lives.
    ZRDeviceTokenModel::registerDeviceToken(
        std::string_view(reinterpret_cast<const char*>(deviceToken->bytes()), deviceToken->length()));
}

void AppDelegate::applicationDidReceiveRemoteNotification(pf::UIApplication& application,
                                                          const std::shared_ptr<pf::Dictionary>&) {
    // A push that arrives while the application is in use is ignored here. In the other states the
    // model is told of it, without the payload.
    if (application.applicationState() == pf::UIApplicationStateActive) {
        return;
    }
    ZRDeviceTokenModel::didReceiveAPNSOnSharedModel();
}

bool AppDelegate::applicationOpenURL(pf::UIApplication&, const std::string& url, const std::string&, const pf::Id&) {
    auto authorization = std::dynamic_pointer_cast<NimbraAuthorization>(Nimbra::getAuthorization());
    // False tells the system that the URL was not handled, which is also the answer when the
    // authorization module is missing.
    return authorization && authorization->handleOpenURL(url);
}
