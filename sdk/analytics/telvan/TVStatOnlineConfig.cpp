// Online configuration and the update check of the facade.
#include <algorithm>
#include <cstdio>

#include "platform/base/DispatchQueue.h"
#include "platform/base/Lock.h"
#include "platform/base/OperationQueue.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/OtherApps.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "sdk/analytics/SynchronousPost.h"
#include "sdk/analytics/telvan/TVANUtil.h"
#include "sdk/analytics/telvan/TVStat.h"
#include "sdk/analytics/telvan/TVStatInternal.h"
#include "sdk/analytics/telvan/TVStatState.h"
#include "sdk/analytics/telvan/TVStatUpdateAlert.h"

namespace {

// The update check and the configuration request share one fallback scheme: serviceAddress puts
// the primary host in front of the path first and the backup host second. Each path therefore has
// to start with its own slash.
constexpr const char* kConfigPath = "/check_config_update";
constexpr const char* kUpdatePath = "/api/check_app_update";

// The store's recursive lock under a short name. A function here that holds it may call another
// one that takes it again on the same thread.
std::recursive_mutex& lock() {
    return TVStatInternal::lock();
}

// Hands out a plain reference and takes no lock itself. Callers in this file hold lock() while
// they touch a field, and copy out what they need afterwards.
TVStat::State& facade() {
    return TVStat::sharedInstance().state();
}

// The presenter has a mutex of its own, so registering one does not have to wait for the store's
// lock.
std::mutex gPresenterMutex;
std::shared_ptr<TVStatUpdateAlertPresenter> gPresenter;

// Posts "content=" and the percent-encoded JSON text of the request; logs the request under its name.
SynchronousPostReply postRequest(const std::string& url, const std::shared_ptr<pf::Dictionary>& request,
                                 const char* name) {
    // A request that cannot be turned into JSON becomes an empty text, so the body is then just
    // "content=". The log shows the readable JSON, while the posted body carries the encoded form,
    // because characters such as "&" and "=" would otherwise split the form field.
    const std::string json = TVANUtil::JSONFragment(request).value_or("");
    tvanLog("(Request  %@) %@", name, "content=" + json);
    return synchronousPost(url, {{"Content-Type", "application/x-www-form-urlencoded"}},
                           "content=" + TVANUtil::urlEncode(json));
}

// The members both requests carry; the others go in between, in the order the service expects.
std::shared_ptr<pf::MutableDictionary> requestDictionary(const char* type,
                                                         const std::vector<std::pair<const char*, pf::Id>>& own) {
    auto request = pf::MutableDictionary::create();
    request->setObject(pf::str(TVANUtil::appPackageNameString()), "package");
    for (const auto& [key, value] : own)
        request->setObject(value, key);
    request->setObject(pf::str(TVStat::sharedInstance().appKey()), "appkey");
    request->setObject(pf::str(TVANUtil::sdkTypeString()), "sdk_type");
    request->setObject(pf::str(type), "type");
    request->setObject(pf::str(TVStat::sharedInstance().channelId()), "channel");
    request->setObject(pf::str(TVANUtil::timeString()), "time");
    return request;
}

bool isOpenableAddress(const std::string& address) {
    const auto colon = address.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = address.substr(0, colon);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold for non-ASCII bytes.
    for (auto& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "http" || scheme == "https" || scheme == "itms-apps";
}

} // namespace

// Returns a counted reference, so a presenter in use stays alive even if another thread registers
// a new one meanwhile. The result is null until one was registered.
std::shared_ptr<TVStatUpdateAlertPresenter> TVStatUpdateAlertPresenter::shared() {
    std::lock_guard<std::mutex> guard(gPresenterMutex);
    return gPresenter;
}

void TVStatUpdateAlertPresenter::setShared(std::shared_ptr<TVStatUpdateAlertPresenter> presenter) {
    std::lock_guard<std::mutex> guard(gPresenterMutex);
    gPresenter = std::move(presenter);
}

std::string TVStat::serviceAddress(bool backup, const std::string& path) {
    return "http://" + pf::Bundle::main()->infoString(backup ? kBackupLogHostInfoKey : kLogHostInfoKey) + path;
}

// --- Online configuration

void TVStat::updateOnlineConfig() {
    // The request blocks its thread until the reply or the failure, so it runs on the store's
    // creation queue and the caller returns at once.
    sharedInternal().creatQueue->addOperationWithBlock([] { _updateOnlineConfig(); });
}

// Blocks the calling thread for one post, or for two when the primary host does not answer.
void TVStat::updateOnlineConfigSync() {
    _updateOnlineConfig();
}

// Tries the primary host, then the backup host only if the first gave no reply. The notification
// goes out on the main queue in every case, so observers also hear of an attempt that failed and
// then get the parameters stored earlier.
void TVStat::_updateOnlineConfig() {
    for (bool backup : {false, true})
        if (getOnlineConfigParams(serviceAddress(backup, kConfigPath))) break;
    pf::DispatchQueue::main()->async([] { postOnlineConfigDidFinishedNotification(); });
}

void TVStat::postOnlineConfigDidFinishedNotification() {
    pf::NotificationCenter::defaultCenter().postNotification(kOnlineConfigDidFinishedNotification, pf::str("TVStat"),
                                                             getConfigParams());
}

// The result says whether a server replied, not whether anything was stored: false makes the
// caller try the backup host, true ends the attempt. Settings are written to the user defaults and
// also passed to the running SDK, so they hold now and after a restart.
bool TVStat::getOnlineConfigParams(const std::string& url) {
    auto defaults = pf::UserDefaults::standard();
    auto request = requestDictionary("online_config", {{"sdk_version", pf::str(TVANUtil::sdkVersionString())}});
    // Both values are sent only once they have been stored, so a first request goes out without
    // them.
    if (auto policy = defaults->objectForKey(kTVReportPolicyKey)) request->setObject(policy, "report_policy");
    if (auto last = defaults->objectForKey(kTVLastConfigTimeKey)) request->setObject(last, "last_config_time");

    SynchronousPostReply reply = postRequest(url, request, "OnlineConfig");
    if (!reply.received) {
        if (!reply.error.empty()) tvanLog("(Error   OnlineConfig) %@", reply.error);
        return false;
    }
    auto parsed = TVANUtil::JSONValue(reply.body);
    tvanLog("(Response OnlineConfig) %@", parsed);
    // A reply that is no JSON object still counts as a reply: nothing is stored.
    if (auto config = pf::as<pf::Dictionary>(parsed)) {
        if (auto policy = config->objectForKey("report_policy")) {
            const int value = policy->intValue();
            defaults->setInteger(value, kTVReportPolicyKey);
            defaults->synchronize();
            setReportPolicy(value);
        }
        if (auto interval = config->objectForKey("report_interval")) {
            long long value = interval->integerValue();
            // A value outside 10 to 86400 falls back to 10 and is not clamped to the nearer end:
            // 90000 becomes 10, not 86400, while 600 stays as it is.
            if (value < 10 || value > 86400) value = 10;
            defaults->setInteger(value, kTVReportIntervalKey);
            defaults->synchronize();
            setLogSendInterval(static_cast<double>(value));
        }
        // The time and the parameters are replaced only when the reply says exactly "Yes"; the
        // comparison is case-sensitive, and the update check compares with "YES" instead.
        // Otherwise the stored time stays and is sent again with the next request.
        auto update = pf::as<pf::String>(config->objectForKey("config_update"));
        if (update && update->utf8() == "Yes") {
            // Values that are no property lists (a JSON null) are not stored.
            defaults->setObject(config->objectForKey("last_config_time"), kTVLastConfigTimeKey);
            // Parameters that are no dictionary are passed over, and those stored earlier stay in
            // force.
            if (auto params = pf::as<pf::Dictionary>(config->objectForKey("online_params")))
                defaults->setObject(params, kTVOnlineParamsKey);
        }
    }
    defaults->synchronize();
    return true;
}

std::shared_ptr<pf::Dictionary> TVStat::getConfigParams() {
    auto params = pf::UserDefaults::standard()->dictionaryForKey(kTVOnlineParamsKey);
    if (params) tvanLog("(online_params) %@", params);
    return params;
}

// Values are returned as their description, so a number arrives as text. No stored parameters and
// an unknown key both give an empty optional.
std::optional<std::string> TVStat::getConfigParams(const std::string& key) {
    auto params = pf::UserDefaults::standard()->dictionaryForKey(kTVOnlineParamsKey);
    if (!params) return std::nullopt;
    auto value = params->objectForKey(key);
    if (!value) return std::nullopt;
    return value->description();
}

// --- Update check

void TVStat::checkUpdate() {
    // The texts are copied under the lock and handed to the overload, which stores them again, so
    // a check without arguments reuses those of the last one.
    std::string title, cancel, other;
    {
        pf::LockGuard guard(lock());
        title = facade().updateTitle;
        cancel = facade().updateCancel;
        other = facade().updateOK;
    }
    checkUpdate(title, cancel, other);
}

// The texts are stored before the check is queued because the alert reads them only when the reply
// has come. If two checks overlap, the alerts use the texts set last.
void TVStat::checkUpdate(const std::string& title, const std::string& cancelButtonTitle,
                         const std::string& otherButtonTitle) {
    {
        pf::LockGuard guard(lock());
        facade().updateTitle = title;
        facade().updateCancel = cancelButtonTitle;
        facade().updateOK = otherButtonTitle;
    }
    sharedInternal().creatQueue->addOperationWithBlock([] { checkAppUpdateResult(); });
}

void TVStat::checkUpdateWithDelegate(const std::shared_ptr<TVStatDelegate>& delegate, const std::string& selectorName,
                                     UpdateSelector selector) {
    {
        pf::LockGuard guard(lock());
        auto& store = sharedInternal();
        // The store keeps only a weak reference, so the app must keep the delegate alive until the
        // reply comes. Whether it answers appUpdate is asked once here and remembered in slot 5.
        store.delegate = delegate;
        store.delegateHas[5] = delegate && delegate->respondsToAppUpdate();
        facade().updateSelector = std::move(selector);
    }
    // A selector of exactly one argument: its name splits at ":" into two pieces.
    if (std::count(selectorName.begin(), selectorName.end(), ':') != 1)
        std::fprintf(stderr, "[TVStat checkUpdate:selector] selector must have one parameter of NSDictionary * !\n");
    checkUpdate();
}

void TVStat::checkAppUpdateResult() {
    for (bool backup : {false, true})
        if (checkAppUpdate(serviceAddress(backup, kUpdatePath))) break;
}

// Returns true for any reply, even one that is no JSON object, so the backup host is asked only
// when the primary one did not answer.
bool TVStat::checkAppUpdate(const std::string& url) {
    auto request = requestDictionary("update", {{"current_version", pf::str(TVANUtil::appVersionString())}});

    SynchronousPostReply reply = postRequest(url, request, "checkAppUpdate");
    if (!reply.received) {
        if (!reply.error.empty()) tvanLog("(Error    checkAppUpdate) %@", reply.error);
        return false;
    }
    tvanLog("(Response checkAppUpdate) %@", reply.body);
    auto result = pf::as<pf::MutableDictionary>(TVANUtil::JSONValue(reply.body));
    if (!result) return true; // not a JSON object: nothing to show or hand on
    // The app's own version is put into the result, so receivers can compare it with the offered
    // one.
    result->setObject(pf::str(TVANUtil::appVersionString()), "current_version");
    auto update = pf::as<pf::String>(result->objectForKey("update"));
    const bool hasUpdate = update && update->utf8() == "YES";

    // Everything needed is copied under the lock and used after its release, so app code never
    // runs while this function holds it. The local shared pointer also keeps the delegate alive
    // during the call.
    std::shared_ptr<TVStatDelegate> delegate;
    bool answersAppUpdate;
    UpdateSelector selector;
    {
        pf::LockGuard guard(lock());
        delegate = sharedInternal().delegate.lock();
        answersAppUpdate = sharedInternal().delegateHas[5];
        selector = facade().updateSelector;
    }
    // One receiver at most is told: a delegate that answers appUpdate, else the selector while the
    // delegate still lives, else the alert. The first two hear of replies without an update as
    // well; only the alert needs "YES". The delegate is called on the current thread, the others
    // on the main queue.
    if (delegate && answersAppUpdate) {
        delegate->appUpdate(result);
    } else if (selector && delegate) {
        pf::DispatchQueue::main()->async([selector, result] { selector(result); });
    } else if (hasUpdate) {
        pf::DispatchQueue::main()->async([result] { appUpdateWithAlert(result); });
    }
    return true;
}

void TVStat::appUpdateWithAlert(const std::shared_ptr<pf::MutableDictionary>& reply) {
    TVStatUpdateAlertPresenter::Alert alert;
    {
        pf::LockGuard guard(lock());
        // A reply without a path clears the target, so a tap cannot open the address of an earlier
        // reply.
        auto path = reply->objectForKey("path");
        if (path)
            facade().updateTarget = path->description();
        else
            facade().updateTarget.reset();
        auto version = reply->objectForKey("version");
        auto log = reply->objectForKey("update_log");
        // The version is appended directly to the title: "New version " and "2.0" give "New
        // version 2.0". Without a version the title stands alone.
        alert.title = facade().updateTitle + (version ? version->description() : std::string());
        alert.message = log ? log->description() : std::string();
        alert.cancelButtonTitle = facade().updateCancel;
        alert.otherButtonTitle = facade().updateOK;
    }
    // The presenter is called after the lock is released. With none registered nothing is shown,
    // though the target stays stored.
    auto presenter = TVStatUpdateAlertPresenter::shared();
    if (!presenter) return;
    presenter->show(alert, [](int index) { sharedInstance().alertViewClickedButtonAtIndex(index); });
}

void TVStat::alertViewClickedButtonAtIndex(int buttonIndex) {
    // Index 1 is the button that accepts the update; every other index leaves without opening
    // anything.
    if (buttonIndex != 1) return;
    std::optional<std::string> target;
    {
        pf::LockGuard guard(lock());
        target = mState->updateTarget;
    }
    // Only web and store addresses are opened; anything else a plain-HTTP reply names is ignored.
    if (!target || !isOpenableAddress(*target)) return;
    pf::OtherApps::openURL(*target);
}

std::optional<std::string> TVStat::updateTargetAddress() {
    pf::LockGuard guard(lock());
    return facade().updateTarget;
}
