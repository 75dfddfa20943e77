#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/signin/ZRAppRootLoader.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UIApplication.h"

namespace pf {
class Notification;
class UIViewController;
class UIWindow;
} // namespace pf
class KMTabBarController;
class ZRNavigationController;

// The application's delegate: starts the app (the start-up globals, the bar look, push registration, the window,
// the rating prompt, the SDKs, the observers, the client hub's sign-in), shows the boot screen to a signed-out user
// and the main tab bar (with the home guide) otherwise, the intro panel over either on a first launch, stops and
// resumes with the application, hands the push token and push openings to the device token model and URLs of other apps
// to the social login module, signs the user out when the session says so, and offers a newer version of the app. Main
// thread only.
class AppDelegate : public pf::UIApplicationDelegate, public pf::UIAlertViewDelegate, public ZRAppRootLoader {
public:
    // The logger's switch of the start-up trace: one line per start-up step ("<number> <what>").
    static constexpr const char* kLogName = "AppDelegate";

    // Info keys of the deployment: the cloud SDK's API key and the application ids of the QQ, Sina Weibo and
    // WeChat services (the analytics key is TVStat::kAppKeyInfoKey, the store's identifier and host the rating
    // prompt's keys).
    static constexpr const char* kNimbraApiKeyInfoKey = "NimbraApiKey";
    static constexpr const char* kQQAppIdInfoKey = "ZRQQAppId";
    static constexpr const char* kSinaWeiboAppKeyInfoKey = "ZRSinaWeiboAppKey";
    static constexpr const char* kWeixinAppIdInfoKey = "ZRWeixinAppId";
    // The picture of the bar before system 7.0.
    static constexpr const char* kNavigationBarBackgroundImage = "nav_top_bgi4_1.png";
    // The share platforms, in the order the share module offers them.
    static const std::vector<std::string>& sharePlatforms();

    // The shared application's delegate when it is an AppDelegate; null otherwise.
    static std::shared_ptr<AppDelegate> shared();
    // Queues work that the launch's first screen does not need: it runs on the first turn of the main loop that
    // starts with no layout or display pass pending, once the first frame is out. Main thread.
    static void afterFirstFrame(std::function<void()> work);

    ~AppDelegate() override;

    bool applicationDidFinishLaunchingWithOptions(pf::UIApplication& application,
                                                  const std::shared_ptr<pf::Dictionary>& launchOptions) override;

    // Drops the intro panel, then installs the tab bar when the client hub can sign in automatically, else the boot
    // screen.
    void loadUI() override;
    // Installs the main tab bar root (and shows the home guide when due).
    void loadMainUI() override;

    void onSignOut(const pf::Notification& notification);
    void onCheckVersion(const pf::Notification& notification);
    void keyboardFrameWillShow(const pf::Notification& notification);
    void alertViewClickedButtonAtIndex(pf::UIAlertView& alertView, long buttonIndex) override;

    // The common stop of background entry and termination.
    void endApplication(pf::UIApplication& application);
    void applicationWillResignActive(pf::UIApplication& application) override;
    void applicationDidBecomeActive(pf::UIApplication& application) override;
    void applicationDidEnterBackground(pf::UIApplication& application) override;
    void applicationWillEnterForeground(pf::UIApplication& application) override;
    void applicationWillTerminate(pf::UIApplication& application) override;
    void applicationDidReceiveMemoryWarning(pf::UIApplication& application) override;

    void
    applicationDidRegisterForRemoteNotificationsWithDeviceToken(pf::UIApplication& application,
                                                                const std::shared_ptr<pf::Data>& deviceToken) override;
    void applicationDidReceiveRemoteNotification(pf::UIApplication& application,
                                                 const std::shared_ptr<pf::Dictionary>& userInfo) override;
    bool applicationOpenURL(pf::UIApplication& application, const std::string& url,
                            const std::string& sourceApplication, const pf::Id& annotation) override;

    std::shared_ptr<pf::UIWindow> window() const override { return mWindow; }
    const std::shared_ptr<KMTabBarController>& tabBarController() const { return mTabBarController; }
    const std::shared_ptr<ZRNavigationController>& bootNavigationController() const {
        return mBootNavigationController;
    }
    pf::UIBackgroundTaskIdentifier backgroundTaskID() const { return mBackgroundTaskID; }

    const char* className() const override { return "AppDelegate"; }

private:
    void setUpNavigationBarLook();
    void setUpAnalytics();
    void setUpCloudAndSocial();
    void observe();

    std::shared_ptr<pf::UIWindow> mWindow;
    std::shared_ptr<KMTabBarController> mTabBarController;
    std::shared_ptr<ZRNavigationController> mBootNavigationController;
    pf::UIBackgroundTaskIdentifier mBackgroundTaskID = pf::UIBackgroundTaskInvalid;
    std::shared_ptr<pf::UIAlertView> mVersionAlert;
};
