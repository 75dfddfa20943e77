#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/kit/SKStoreProductViewController.h"
#include "platform/ui/kit/UIAlertView.h"

namespace pf {
class UIViewController;
}

class RatingPrompt;

// The user-defaults keys, each belonging to the app version stored under the first.
inline constexpr const char* kRatingPromptCurrentVersion = "kRatingPromptCurrentVersion";
inline constexpr const char* kRatingPromptFirstUseDate = "kRatingPromptFirstUseDate";
inline constexpr const char* kRatingPromptUseCount = "kRatingPromptUseCount";
inline constexpr const char* kRatingPromptSignificantEventCount = "kRatingPromptSignificantEventCount";
inline constexpr const char* kRatingPromptRatedCurrentVersion = "kRatingPromptRatedCurrentVersion";
inline constexpr const char* kRatingPromptDeclinedToRate = "kRatingPromptDeclinedToRate";
inline constexpr const char* kRatingPromptReminderRequestDate = "kRatingPromptReminderRequestDate";

// The table of the prompt's texts, and the resource bundle that may hold it.
inline constexpr const char* kRatingPromptTable = "RatingPromptLocalizable";
inline constexpr const char* kRatingPromptBundleName = "RatingPrompt";

// The Info keys of the deployment settings: the app's store identifier, the store's host in store URLs, and the
// host asked for "/" to probe the network.
inline constexpr const char* kRatingPromptAppStoreIdentifierKey = "KMAppStoreIdentifier";
inline constexpr const char* kRatingPromptAppStoreHostKey = "KMAppStoreHost";
inline constexpr const char* kRatingPromptProbeHostKey = "KMConnectivityProbeHost";

// Told on the main thread; every call is optional. `animated` is the uses-animation setting.
class RatingPromptDelegate {
public:
    virtual ~RatingPromptDelegate() = default;
    virtual void ratingPromptDidDisplayAlert(RatingPrompt&) {}
    virtual void ratingPromptDidDeclineToRate(RatingPrompt&) {}
    virtual void ratingPromptDidOptToRate(RatingPrompt&) {}
    virtual void ratingPromptDidOptToRemindLater(RatingPrompt&) {}
    virtual void ratingPromptWillPresentModalView(RatingPrompt&, bool animated) { (void)animated; }
    virtual void ratingPromptDidDismissModalView(RatingPrompt&, bool animated) { (void)animated; }
};

// Asks the user now and then to rate the app in the store. Uses (launches and returns to the foreground) and
// significant events are counted per app version in the standard user defaults; once the version has been in use
// long enough (days until prompt since its first counted use) and often enough (more uses than uses until prompt,
// more events than events until prompt), and the user has neither rated it nor declined, and the last remind-later
// is old enough, a three-button alert asks: "No, Thanks" (0), "Rate <app>" (1), "Remind me later" (2). Rating
// opens the store's product view inside the app when the system has one and the open-in-store setting is off,
// else the store's URL.
//
// Counting, the condition test and the network probe run one job at a time on the global background queue, so
// uses counted close together are never lost; the alert, the store view and every delegate call run on the main
// thread. The class-level settings are meant to be set at start-up.
class RatingPrompt : public pf::UIAlertViewDelegate,
                     public pf::SKStoreProductViewControllerDelegate,
                     public pf::URLConnectionDelegate,
                     public std::enable_shared_from_this<RatingPrompt> {
public:
    // ---- class-level settings
    static void setAppId(const std::string& appId);
    // The app id set, else the Info key KMAppStoreIdentifier.
    static std::string appId();
    static void setDaysUntilPrompt(double days);
    static void setUsesUntilPrompt(long uses);
    static void setSignificantEventsUntilPrompt(long events);
    static void setTimeBeforeReminding(double days);
    // Accepted and ignored.
    static void setDebug(bool debug);
    // Handed to the shared instance when it is made.
    static void setDelegate(std::weak_ptr<RatingPromptDelegate> delegate);
    static void setUsesAnimation(bool animated);
    static void setOpenInAppStore(bool openInAppStore);
    static void setStatusBarStyle(int style);
    static int statusBarStyle();
    static void setModalOpen(bool open);
    static bool modalOpen();
    static void setAlwaysUseMainBundle(bool alwaysUseMainBundle);

    // ---- class operations
    static void appLaunched() { appLaunched(true); }
    // A use; `canPromptForRating` lets the alert appear when the conditions hold.
    static void appLaunched(bool canPromptForRating);
    static void appEnteredForeground(bool canPromptForRating);
    static void userDidSignificantEvent(bool canPromptForRating);
    // Hides the alert without recording a choice (the application resigns active).
    static void appWillResignActive();
    // Shows the alert without looking at the counts, when connected and neither declined nor rated.
    static void showPrompt();
    static void rateApp();
    static void closeModal();
    static std::shared_ptr<RatingPrompt> sharedInstance();
    // The main bundle when always-use-main-bundle is set; else "RatingPrompt.bundle" among the main bundle's
    // resources when there is one, else the main bundle.
    static std::shared_ptr<pf::Bundle> bundle();
    // The top-most controller presented over the root of the key window (or of the first normal-level window when
    // the key window is above the normal level); null when there is none.
    static pf::UIViewController* getRootViewController();
    static pf::UIViewController* topMostViewController(pf::UIViewController* controller);
    // Forgets the shared instance and every setting (tests). Jobs still queued run against a new instance.
    static void reset();

    // ---- the shared instance
    void incrementUseCount();
    void incrementSignificantEventCount();
    void incrementAndRate(bool canPromptForRating);
    void incrementSignificantEventAndRate(bool canPromptForRating);
    bool ratingConditionsHaveBeenMet();
    bool connectedToNetwork();
    void showRatingAlert();
    void hideRatingAlert();
    bool userHasDeclinedToRate();
    bool userHasRatedCurrentVersion();

    void alertViewDidDismissWithButtonIndex(pf::UIAlertView& alertView, long buttonIndex) override;
    void productViewControllerDidFinish(pf::SKStoreProductViewController& controller) override;

    std::shared_ptr<pf::UIAlertView> ratingAlert() const { return mRatingAlert; }
    void setRatingAlert(std::shared_ptr<pf::UIAlertView> alert) { mRatingAlert = std::move(alert); }
    std::shared_ptr<RatingPromptDelegate> delegate() const { return mDelegate.lock(); }
    // (The class-level setDelegate hands its delegate here when the instance is made.)
    void setInstanceDelegate(std::weak_ptr<RatingPromptDelegate> delegate) { mDelegate = std::move(delegate); }

private:
    std::shared_ptr<pf::UIAlertView> mRatingAlert;
    std::weak_ptr<RatingPromptDelegate> mDelegate;
};
