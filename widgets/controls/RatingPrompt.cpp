/*
 * Decides when to ask the user to rate the app, shows the alert and carries out the answer.
 * Launches, foreground entries and significant events are counted on a background queue in the
 * user defaults, per app version; if the limits are met and the network is up, the alert is shown
 * on the main queue. The answer comes back through the alert's delegate call and is stored, which
 * steers later checks. Limits and display options live in memory behind one lock, the single
 * instance behind another. The delegate must be set before the instance is first made, as it is
 * taken over then.
 */
#include "widgets/controls/RatingPrompt.h"

#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ReachabilitySource.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"

namespace {

// Turns the limits given in days into the seconds the clock counts in: 7 days are 604800.
constexpr double kSecondsPerDay = 86400;
constexpr double kProbeTimeout = 20;

// Kept in memory only, so the app sets its choices again in each process; the counts and answers
// are in the user defaults instead.
struct Settings {
    // Unset means the identifier from the main bundle's info is used; an empty string that was set
    // counts as set.
    std::optional<std::string> appId;
    double daysUntilPrompt = 7.0;
    // The count must exceed this, not just reach it: with 5, the sixth use is the first that
    // passes.
    long usesUntilPrompt = 5;
    // At -1 this limit holds nothing back, since even a count of 0 is above it.
    long significantEventsUntilPrompt = -1;
    double timeBeforeReminding = 1.0;
    // Weak, so the settings do not keep the delegate alive.
    std::weak_ptr<RatingPromptDelegate> delegate;
    bool usesAnimation = true;
    bool openInAppStore = false;
    // The style the status bar had before the store view came up, kept for closeModal() to put
    // back.
    int statusBarStyle = 0;
    // True from the end of the store view's presentation until closeModal().
    bool modalOpen = false;
    bool alwaysUseMainBundle = false;
};

std::mutex& settingsLock() {
    static std::mutex lock;
    return lock;
}

Settings& settings() {
    static Settings s;
    return s;
}

// Runs the callback under the settings lock and returns its result by value, so no reference into
// the settings gets out. The callback must not call withSettings() or a setter that uses it: the
// mutex is not recursive and the thread would block itself.
template <class F> auto withSettings(F&& f) {
    std::lock_guard<std::mutex> lock(settingsLock());
    return f(settings());
}

// The lock guards the instance, the token and the flag together. It may be held while the settings
// lock is taken, as sharedInstance() does; taking them the other way round could deadlock.
struct Shared {
    std::mutex lock;
    std::shared_ptr<RatingPrompt> instance;
    pf::ObserverToken resignToken{};
    bool observing = false;
};

Shared& shared() {
    static Shared s;
    return s;
}

std::shared_ptr<pf::UserDefaults> defaults() {
    return pf::UserDefaults::standard();
}

// Compared as plain text by the counters, so "1.0" and "1.0.0" are two versions and the change
// starts the counts anew.
std::string currentVersion() {
    return pf::Bundle::main()->infoString("CFBundleShortVersionString");
}

std::string appName() {
    auto main = pf::Bundle::main();
    // The name in the user's language wins; without a localized dictionary or without the name in
    // it, the plain one is used.
    if (auto localized = main->localizedInfoDictionary()) {
        if (auto name = localized->stringForKey("CFBundleDisplayName")) {
            return name->utf8();
        }
    }
    return main->infoString("CFBundleDisplayName");
}

// The English wording is the lookup key, so changing it in the code loses its translations. Where
// it holds a %@, the caller fills in the app's name after the lookup, so a translation needs the
// same placeholder.
std::string text(const char* key) {
    return RatingPrompt::bundle()->localizedString(key, "", kRatingPromptTable);
}

bool usesAnimation() {
    return withSettings([](Settings& s) { return s.usesAnimation; });
}

// The store URL opened when the store view is not used: the review page before system 7, the app page from 7 on.
std::string storeURL() {
    auto main = pf::Bundle::main();
    const std::string host = main->infoString(kRatingPromptAppStoreHostKey);
    const std::string identifier = main->infoString(kRatingPromptAppStoreIdentifierKey);
    // A system at 6.1 gets the review page below, one at 7.0 the app page with the language code
    // in its path.
    const double version = pf::String::create(pf::UIDevice::currentDevice().systemVersion())->doubleValue();
    if (version >= 7) {
        const std::string language = pf::Locale::languageCode(pf::Locale::currentIdentifier());
        return "itms-apps://" + host + "/" + language + "/app/id" + identifier;
    }
    return "itms-apps://" + host +
           "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=" + identifier;
}

} // namespace

// ---- class-level settings

void RatingPrompt::setAppId(const std::string& appId) {
    withSettings([&](Settings& s) { s.appId = appId; });
}

std::string RatingPrompt::appId() {
    auto set = withSettings([](Settings& s) { return s.appId; });
    return set ? *set : pf::Bundle::main()->infoString(kRatingPromptAppStoreIdentifierKey);
}

void RatingPrompt::setDaysUntilPrompt(double days) {
    withSettings([&](Settings& s) { s.daysUntilPrompt = days; });
}

void RatingPrompt::setUsesUntilPrompt(long uses) {
    withSettings([&](Settings& s) { s.usesUntilPrompt = uses; });
}

void RatingPrompt::setSignificantEventsUntilPrompt(long events) {
    withSettings([&](Settings& s) { s.significantEventsUntilPrompt = events; });
}

void RatingPrompt::setTimeBeforeReminding(double days) {
    withSettings([&](Settings& s) { s.timeBeforeReminding = days; });
}

void RatingPrompt::setDebug(bool) {}

void RatingPrompt::setDelegate(std::weak_ptr<RatingPromptDelegate> delegate) {
    withSettings([&](Settings& s) { s.delegate = std::move(delegate); });
}

void RatingPrompt::setUsesAnimation(bool animated) {
    withSettings([&](Settings& s) { s.usesAnimation = animated; });
}

void RatingPrompt::setOpenInAppStore(bool openInAppStore) {
    withSettings([&](Settings& s) { s.openInAppStore = openInAppStore; });
}

void RatingPrompt::setStatusBarStyle(int style) {
    withSettings([&](Settings& s) { s.statusBarStyle = style; });
}

int RatingPrompt::statusBarStyle() {
    return withSettings([](Settings& s) { return s.statusBarStyle; });
}

void RatingPrompt::setModalOpen(bool open) {
    withSettings([&](Settings& s) { s.modalOpen = open; });
}

bool RatingPrompt::modalOpen() {
    return withSettings([](Settings& s) { return s.modalOpen; });
}

void RatingPrompt::setAlwaysUseMainBundle(bool alwaysUseMainBundle) {
    withSettings([&](Settings& s) { s.alwaysUseMainBundle = alwaysUseMainBundle; });
}

// ---- class operations

void RatingPrompt::appLaunched(bool canPromptForRating) {
    // Counting writes the user defaults and may start a network request, so it is kept off the
    // caller's thread.
    pf::DispatchQueue::global()->async([canPromptForRating] { sharedInstance()->incrementAndRate(canPromptForRating); });
}

void RatingPrompt::appEnteredForeground(bool canPromptForRating) {
    // Counts as a use just like a launch: an app that reports both at its start adds two.
    pf::DispatchQueue::global()->async([canPromptForRating] { sharedInstance()->incrementAndRate(canPromptForRating); });
}

void RatingPrompt::userDidSignificantEvent(bool canPromptForRating) {
    pf::DispatchQueue::global()->async(
        [canPromptForRating] { sharedInstance()->incrementSignificantEventAndRate(canPromptForRating); });
}

void RatingPrompt::appWillResignActive() {
    sharedInstance()->hideRatingAlert();
}

void RatingPrompt::showPrompt() {
    auto prompt = sharedInstance();
    // The limits on days, uses and events and the wait after a reminder are not asked here; only
    // the network, a refusal or an earlier rating holds the alert back. The alert is shown on the
    // calling thread, so call this on the main one.
    if (prompt->connectedToNetwork() && !prompt->userHasDeclinedToRate() && !prompt->userHasRatedCurrentVersion()) {
        prompt->showRatingAlert();
    }
}

void RatingPrompt::rateApp() {
    auto prompt = sharedInstance();
    auto store = defaults();
    // Stored before the store opens, so choosing to rate is what counts, whether or not a rating
    // is then written.
    store->setBool(true, kRatingPromptRatedCurrentVersion);
    store->synchronize();

    const bool openInAppStore = withSettings([](Settings& s) { return s.openInAppStore; });
    if (!openInAppStore && pf::UIDevice::isAvailable(pf::UIKitFeature::StoreProductView)) {
        auto storeView = pf::UIViewController::create<pf::SKStoreProductViewController>();
        const long long identifier = pf::String::create(appId())->integerValue();
        storeView->loadProductWithParameters(
            pf::Dictionary::create(
                {{pf::SKStoreProductParameterITunesItemIdentifier, pf::Number::numberWithLongLong(identifier)}}),
            nullptr);
        // Makes the end of the store view arrive at productViewControllerDidFinish(), which closes
        // it.
        storeView->setDelegate(prompt);
        const bool animated = usesAnimation();
        if (auto d = prompt->delegate()) {
            d->ratingPromptWillPresentModalView(*prompt, animated);
        }
        if (auto* root = getRootViewController()) {
            root->presentViewController(storeView, animated, [animated] {
                auto& app = pf::UIApplication::sharedApplication();
                // The old style is saved before the light one is set below; the other way round,
                // closeModal() would put back the light style.
                withSettings([&](Settings& s) {
                    s.modalOpen = true;
                    s.statusBarStyle = app.statusBarStyle();
                });
                app.setStatusBarStyle(pf::UIStatusBarStyleLightContent, animated);
            });
        }
        return;
    }
    pf::UIApplication::sharedApplication().openURL(storeURL());
}

void RatingPrompt::closeModal() {
    // Only an open store view is closed. A second call would otherwise put back the cleared style
    // 0 and dismiss some other controller.
    if (!modalOpen()) {
        return;
    }
    const bool animated = usesAnimation();
    auto& app = pf::UIApplication::sharedApplication();
    app.setStatusBarStyle(pf::UIStatusBarStyle(statusBarStyle()), animated);
    setModalOpen(false);
    pf::UIViewController* root = nullptr;
    if (auto key = app.keyWindow()) {
        root = key->rootViewController().get();
    }
    // Walks up to the controller presented last, which is the one to dismiss. Without a key window
    // or root controller the result is null and nothing is dismissed.
    if (auto* top = topMostViewController(root)) {
        std::weak_ptr<RatingPrompt> weak = sharedInstance();
        top->dismissViewControllerAnimated(animated, [weak, animated] {
            auto prompt = weak.lock();
            if (!prompt) {
                return;
            }
            if (auto d = prompt->delegate()) {
                d->ratingPromptDidDismissModalView(*prompt, animated);
            }
        });
    }
    // The saved style has been put back above and is cleared only now, ready for the next store
    // view.
    setStatusBarStyle(0);
}

std::shared_ptr<RatingPrompt> RatingPrompt::sharedInstance() {
    auto& s = shared();
    // Calls come from the background queue as well as the main thread; checking and making the
    // instance under one lock gives them all the same one.
    std::lock_guard<std::mutex> lock(s.lock);
    if (!s.instance) {
        s.instance = std::make_shared<RatingPrompt>();
        s.instance->mDelegate = withSettings([](Settings& settings) { return settings.delegate; });
        // One observer serves the whole time between resets. Its callback looks the instance up
        // afresh rather than holding it, so it does not keep an old one alive.
        if (!s.observing) {
            s.resignToken = pf::NotificationCenter::defaultCenter().addObserverForName(
                pf::UIApplicationWillResignActiveNotification, nullptr, nullptr,
                [](const pf::Notification&) { appWillResignActive(); });
            s.observing = true;
        }
    }
    return s.instance;
}

std::shared_ptr<pf::Bundle> RatingPrompt::bundle() {
    auto main = pf::Bundle::main();
    // Read at each lookup, so a change of the setting applies from the next text on. Without the
    // separate bundle the texts come from the main one too.
    if (withSettings([](Settings& s) { return s.alwaysUseMainBundle; })) {
        return main;
    }
    // A bundle is a directory among the resources.
    const std::string path = pf::FileUtil::join(main->resourcePath(), std::string(kRatingPromptBundleName) + ".bundle");
    if (pf::FileUtil::isDirectory(path)) {
        return pf::Bundle::bundleWithPath(path);
    }
    return main;
}

pf::UIViewController* RatingPrompt::getRootViewController() {
    auto& app = pf::UIApplication::sharedApplication();
    auto window = app.keyWindow();
    // The key window may belong to an alert or another layer above the app; the first window at
    // the normal level is taken instead.
    if (!window || window->windowLevel() != pf::UIWindowLevelNormal) {
        window = nullptr;
        for (const auto& candidate : app.windows()) {
            if (candidate->windowLevel() == pf::UIWindowLevelNormal) {
                window = candidate;
                break;
            }
        }
    }
    if (!window) {
        return nullptr;
    }
    for (const auto& subview : window->subviews()) {
        // The view of a controller has that controller as its next responder, so the first such
        // subview leads to the controller on screen.
        if (auto* controller = dynamic_cast<pf::UIViewController*>(subview->nextResponder())) {
            return topMostViewController(controller);
        }
    }
    return nullptr;
}

pf::UIViewController* RatingPrompt::topMostViewController(pf::UIViewController* controller) {
    // Follows the chain of presentations to its end: if A presents B and B presents C, the result
    // is C. Null stays null.
    while (controller && controller->presentedViewController()) {
        controller = controller->presentedViewController();
    }
    return controller;
}

void RatingPrompt::reset() {
    auto& s = shared();
    {
        std::lock_guard<std::mutex> lock(s.lock);
        s.instance.reset();
        if (s.observing) {
            pf::NotificationCenter::defaultCenter().removeObserver(s.resignToken);
            s.observing = false;
        }
    }
    // Back to the defaults in memory; the counts, dates and answers in the user defaults stay.
    withSettings([](Settings& settings) { settings = Settings(); });
}

// ---- counting

void RatingPrompt::incrementUseCount() {
    auto store = defaults();
    const std::string version = currentVersion();
    auto stored = store->stringForKey(kRatingPromptCurrentVersion);
    // On the very first run the version is stored and then treated as unchanged, so this use is
    // counted by the branch below.
    if (!stored) {
        store->setString(version, kRatingPromptCurrentVersion);
        stored = pf::String::create(version);
    }
    if (stored->utf8() == version) {
        // Zero stands for no date yet. A date already there is kept, as the days are counted from
        // the first use of this version.
        if (store->doubleForKey(kRatingPromptFirstUseDate) == 0) {
            store->setDouble(pf::Clock::currentTime(), kRatingPromptFirstUseDate);
        }
        store->setInteger(store->integerForKey(kRatingPromptUseCount) + 1, kRatingPromptUseCount);
    } else {
        // A new version starts afresh: going from 1.0 with 9 uses to 1.1 leaves a count of 1, and
        // a refusal, rating or reminder given under 1.0 no longer holds the prompt back.
        store->setString(version, kRatingPromptCurrentVersion);
        store->setDouble(pf::Clock::currentTime(), kRatingPromptFirstUseDate);
        store->setInteger(1, kRatingPromptUseCount);
        store->setInteger(0, kRatingPromptSignificantEventCount);
        store->setBool(false, kRatingPromptRatedCurrentVersion);
        store->setBool(false, kRatingPromptDeclinedToRate);
        store->setDouble(0, kRatingPromptReminderRequestDate);
    }
    store->synchronize();
}

void RatingPrompt::incrementSignificantEventCount() {
    auto store = defaults();
    const std::string version = currentVersion();
    auto stored = store->stringForKey(kRatingPromptCurrentVersion);
    if (!stored) {
        store->setString(version, kRatingPromptCurrentVersion);
        stored = pf::String::create(version);
    }
    if (stored->utf8() == version) {
        if (store->doubleForKey(kRatingPromptFirstUseDate) == 0) {
            store->setDouble(pf::Clock::currentTime(), kRatingPromptFirstUseDate);
        }
        store->setInteger(store->integerForKey(kRatingPromptSignificantEventCount) + 1,
                          kRatingPromptSignificantEventCount);
    } else {
        store->setString(version, kRatingPromptCurrentVersion);
        // An event is not a use, so the use count starts at 0 here and the date stays unset; the
        // next use or event under this version fills the date in.
        store->setDouble(0, kRatingPromptFirstUseDate);
        store->setInteger(0, kRatingPromptUseCount);
        store->setInteger(1, kRatingPromptSignificantEventCount);
        store->setBool(false, kRatingPromptRatedCurrentVersion);
        store->setBool(false, kRatingPromptDeclinedToRate);
        store->setDouble(0, kRatingPromptReminderRequestDate);
    }
    store->synchronize();
}

void RatingPrompt::incrementAndRate(bool canPromptForRating) {
    incrementUseCount();
    // The network comes last because asking starts a real request; the stored conditions rule out
    // most calls without one.
    if (canPromptForRating && ratingConditionsHaveBeenMet() && connectedToNetwork()) {
        // A strong reference keeps the instance alive until the queued block has run, even if
        // reset() drops it meanwhile.
        auto self = shared_from_this();
        pf::DispatchQueue::main()->async([self] { self->showRatingAlert(); });
    }
}

void RatingPrompt::incrementSignificantEventAndRate(bool canPromptForRating) {
    incrementSignificantEventCount();
    if (canPromptForRating && ratingConditionsHaveBeenMet() && connectedToNetwork()) {
        auto self = shared_from_this();
        pf::DispatchQueue::main()->async([self] { self->showRatingAlert(); });
    }
}

bool RatingPrompt::ratingConditionsHaveBeenMet() {
    // A copy taken at once, so the tests below see one consistent set of limits and the lock is
    // free while the user defaults are read.
    const Settings s = withSettings([](Settings& settings) { return settings; });
    auto store = defaults();
    const double now = pf::Clock::currentTime();
    if (now - store->doubleForKey(kRatingPromptFirstUseDate) < s.daysUntilPrompt * kSecondsPerDay) {
        return false;
    }
    if (store->integerForKey(kRatingPromptUseCount) <= s.usesUntilPrompt) {
        return false;
    }
    if (store->integerForKey(kRatingPromptSignificantEventCount) <= s.significantEventsUntilPrompt) {
        return false;
    }
    if (store->boolForKey(kRatingPromptDeclinedToRate) || store->boolForKey(kRatingPromptRatedCurrentVersion)) {
        return false;
    }
    // A reminder date of 0 means no reminder was asked for. With the default of 1 day, one asked
    // for holds the prompt back for 86400 seconds.
    return now - store->doubleForKey(kRatingPromptReminderRequestDate) >= s.timeBeforeReminding * kSecondsPerDay;
}

bool RatingPrompt::connectedToNetwork() {
    auto flags = pf::ReachabilitySource::shared()->flagsForAddress(0);
    if (!flags) {
        return false;
    }
    // The probe's outcome is not waited for: only whether the connection could be made counts.
    const std::string host = pf::Bundle::main()->infoString(kRatingPromptProbeHostKey);
    pf::URLRequest request(pf::URL::create("http://" + host + "/"),
                           pf::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kProbeTimeout);
    auto connection = pf::URLConnection::connectionWithRequest(request, shared_from_this());
    const bool reachable = *flags & pf::kReachabilityFlagsReachable;
    const bool needsConnection = *flags & pf::kReachabilityFlagsConnectionRequired;
    const bool transient = *flags & pf::kReachabilityFlagsTransientConnection;
    // Reachable but still needing a connection counts as offline, unless the connection is a
    // transient one, which is enough alone.
    return ((reachable && !needsConnection) || transient) && connection != nullptr;
}

// ---- the alert

void RatingPrompt::showRatingAlert() {
    const std::string name = appName();
    // The order of the buttons fixes the numbers handled in alertViewDidDismissWithButtonIndex():
    // 0 declines, 1 rates, 2 reminds later. Change both together.
    auto alert = pf::UIAlertView::createWithTitle(
        pf::stringWithFormat(text("Rate %@").c_str(), name),
        pf::stringWithFormat(text("If you enjoy using %@, would you mind taking a moment to rate it? It won't take "
                                  "more than a minute. Thanks for your support!")
                                 .c_str(),
                             name),
        shared_from_this(), text("No, Thanks"),
        {pf::stringWithFormat(text("Rate %@").c_str(), name), text("Remind me later")});
    // "No, Thanks" declines for good: Escape only closes the alert, as going to the background does.
    alert->setEscapeChoosesNothing(true);
    // Kept so that hideRatingAlert() can find the alert when the app goes to the background.
    mRatingAlert = alert;
    alert->show();
    if (auto d = delegate()) {
        d->ratingPromptDidDisplayAlert(*this);
    }
}

void RatingPrompt::hideRatingAlert() {
    if (mRatingAlert && mRatingAlert->isVisible()) {
        // Index -1 matches no button, so no answer is stored and the alert can come up again at a
        // later count.
        mRatingAlert->dismissWithClickedButtonIndex(-1, false);
    }
}

bool RatingPrompt::userHasDeclinedToRate() {
    return defaults()->boolForKey(kRatingPromptDeclinedToRate);
}

bool RatingPrompt::userHasRatedCurrentVersion() {
    return defaults()->boolForKey(kRatingPromptRatedCurrentVersion);
}

void RatingPrompt::alertViewDidDismissWithButtonIndex(pf::UIAlertView&, long buttonIndex) {
    // The delegate may call reset(), which drops the shared reference; this one keeps the object
    // alive to the end of the method.
    auto keep = shared_from_this();
    auto store = defaults();
    switch (buttonIndex) {
    case 0:
        store->setBool(true, kRatingPromptDeclinedToRate);
        store->synchronize();
        if (auto d = delegate()) {
            d->ratingPromptDidDeclineToRate(*this);
        }
        break;
    case 1:
        // Stores the rating mark itself and opens the store; the delegate hears of the choice
        // afterwards.
        rateApp();
        if (auto d = delegate()) {
            d->ratingPromptDidOptToRate(*this);
        }
        break;
    case 2:
        // Only the date is stored and the counts stay, so once the wait is over the next count
        // with a network can bring the alert back.
        store->setDouble(pf::Clock::currentTime(), kRatingPromptReminderRequestDate);
        store->synchronize();
        if (auto d = delegate()) {
            d->ratingPromptDidOptToRemindLater(*this);
        }
        break;
    default:
        break;
    }
}

void RatingPrompt::productViewControllerDidFinish(pf::SKStoreProductViewController&) {
    closeModal();
}
