/*
 * Turns the app's activity notifications into analytics sessions and decides when their records
 * are uploaded. Starting stores the key and policy and registers the observers; becoming active
 * queues markAppLaunchedTime on creatQueue, while resigning active or terminating runs
 * markTerminatedTime directly. Both go on to preparePerformJob, which asks shouldCommitJob and
 * uses the jobRunning flag to let one batch run at a time. The setters take one recursive lock
 * before they change the shared state, and the policy kept there is an internal number, not the
 * public one the app passes.
 */
#include "sdk/analytics/telvan/TVStat.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/base/Lock.h"
#include "platform/base/OperationQueue.h"
#include "platform/base/RunLoop.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/base/UINotifications.h"
#include "sdk/analytics/telvan/TVANBaseEvent.h"
#include "sdk/analytics/telvan/TVANTerminate.h"
#include "sdk/analytics/telvan/TVANUtil.h"
#include "sdk/analytics/telvan/TVStatInternal.h"
#include "sdk/analytics/telvan/TVStatState.h"

namespace {

std::shared_ptr<TVStat> gShared;

// The lock has to be recursive: setReportPolicy, for example, holds it while facade() goes through
// sharedInstance, which takes it again.
std::recursive_mutex& lock() {
    return TVStatInternal::lock();
}

TVStat::State& facade() {
    return TVStat::sharedInstance().state();
}

// Maps the app's policy number to the one shouldCommitJob works with: 1 sends at session start, 2
// at session end, 3 at the first session start of a new day, and 6 whenever the send interval has
// passed. Unlisted public numbers fall back to 1.
int jobPolicyFor(int publicPolicy) {
    switch (publicPolicy) {
    case 4:
        return 3;
    case 6:
        return 6;
    case 7: {
        // strtod stops at the second dot, so "4.3.1" is compared as 4.3.
        const double version = std::strtod(TVANUtil::osVersionString().c_str(), nullptr);
        return version >= 4.0 ? 2 : 1;
    }
    default:
        return 1;
    }
}

} // namespace

void tvanLogText(const std::string& message) {
    pf::Logger::log(TVStat::kLoggerName, "Telvan: " + message);
}

TVStat::TVStat() : mState(std::make_unique<State>()) {
    mState->internal = std::make_shared<TVStatInternal>();
    // A lookup that returns the key itself is taken as a missing translation, and the built-in
    // text is used instead.
    mState->updateTitle = pf::localizedString("tvUpdateTitle");
    if (mState->updateTitle == "tvUpdateTitle") mState->updateTitle = "有可用的新版本";
    mState->updateCancel = pf::localizedString("tvUpdateCancel");
    if (mState->updateCancel == "tvUpdateCancel") mState->updateCancel = "忽略此版本";
    mState->updateOK = pf::localizedString("tvUpdateOK");
    if (mState->updateOK == "tvUpdateOK") mState->updateOK = "访问 Store";
}

TVStat::~TVStat() = default;

// Creation happens under the lock, so two threads cannot make two instances. The lock is released
// on return, so callers take it themselves when they touch the state.
TVStat& TVStat::sharedInstance() {
    pf::LockGuard guard(lock());
    if (!gShared) gShared = std::make_shared<TVStat>();
    return *gShared;
}

TVStatInternal& TVStat::sharedInternal() {
    return *sharedInstance().state().internal;
}

// Waits for the queued work without holding the lock, since that work needs the lock to finish;
// holding it here would deadlock. The local shared pointer keeps the instance and its queues alive
// meanwhile.
void TVStat::resetForTesting() {
    std::shared_ptr<TVStat> old;
    {
        pf::LockGuard guard(lock());
        old = gShared;
    }
    if (old) {
        old->state().internal->creatQueue->waitUntilAllOperationsAreFinished();
        old->state().internal->sendQueue->waitUntilAllOperationsAreFinished();
        TVStatInternal::waitForSaves();
        // Observers left registered would start and stop sessions on the next instance.
        for (auto token : old->state().observers)
            pf::NotificationCenter::defaultCenter().removeObserver(token);
    }
    pf::LockGuard guard(lock());
    gShared.reset();
    pf::Logger::setEnabled(kLoggerName, false);
}

// --- Instance answers

std::string TVStat::appKey() const {
    pf::LockGuard guard(lock());
    // An explicitly set key wins over the delegate's. With neither, the answer is empty, and
    // sessionId then hashes the time alone.
    if (mState->appKey) return *mState->appKey;
    auto delegate = mState->internal->delegate.lock();
    if (delegate && mState->internal->delegateHas[0])
        if (auto answer = delegate->appKey()) return answer->description();
    return "";
}

// Tries the configured channel, then the delegate, then the default; an empty text at either step
// moves on to the next.
std::string TVStat::channelId() const {
    pf::LockGuard guard(lock());
    if (mState->channel && !mState->channel->empty()) return *mState->channel;
    auto delegate = mState->internal->delegate.lock();
    if (delegate && mState->internal->delegateHas[1]) {
        auto answer = delegate->channelId();
        if (answer && !answer->description().empty()) return answer->description();
    }
    return "App Store";
}

// Answers outside 0 to 2 become 0, the same value as having no delegate answer.
int TVStat::gender() const {
    auto delegate = mState->internal->delegate.lock();
    if (!delegate || !mState->internal->delegateHas[2]) return 0;
    const int value = delegate->gender();
    return value >= 0 && value <= 2 ? value : 0;
}

// Accepts 1 to 200; 0, 201 or a missing answer all give 0.
int TVStat::age() const {
    auto delegate = mState->internal->delegate.lock();
    if (!delegate || !mState->internal->delegateHas[4]) return 0;
    const int value = delegate->age();
    return value >= 1 && value <= 200 ? value : 0;
}

std::string TVStat::user_id() const {
    auto delegate = mState->internal->delegate.lock();
    if (!delegate || !mState->internal->delegateHas[3]) return "";
    return pf::description(delegate->user_id());
}

std::optional<std::string> TVStat::wrapperType() const {
    pf::LockGuard guard(lock());
    return mState->wrapperType;
}

std::optional<std::string> TVStat::wrapperVersion() const {
    pf::LockGuard guard(lock());
    return mState->wrapperVersion;
}

// --- Start and configuration

void TVStat::startWithAppkey(const std::string& appKey) {
    startWithAppkey(appKey, 1, "");
}

// An empty key or channel leaves the earlier setting in place, which lets the short overload pass
// an empty channel.
void TVStat::startWithAppkey(const std::string& appKey, int reportPolicy, const std::string& channelId) {
    tvanLog("analytics agent version %@ and app version %@", getAgentVersion(), TVANUtil::appVersionString());
    {
        pf::LockGuard guard(lock());
        if (!appKey.empty()) {
            facade().appKey = appKey;
            // Must follow the key assignment, because the session id is hashed from the key.
            facade().sessionId = TVANUtil::sessionId();
        }
        if (!channelId.empty()) facade().channel = channelId;
    }
    auto defaults = pf::UserDefaults::standard();
    // A policy stored in the user defaults overrides the argument. It is a public number too, as
    // it goes through the same conversion.
    if (defaults->objectForKey(kTVReportPolicyKey))
        reportPolicy = static_cast<int>(defaults->integerForKey(kTVReportPolicyKey));
    setReportPolicy(reportPolicy);
    addObserverForSession();
    // Covers a start made after the app has already become active, when that notification would be
    // missed; ensureFirstLaunch does nothing if a session has begun by then.
    pf::RunLoop::current()->performAfterDelay([] { ensureFirstLaunch(); }, 1.0);
}

// Each optional method is queried once here and the answers kept by index: 0 app key, 1 channel, 2
// gender, 3 user id, 4 age, 5 update. A delegate that changes its answers later has to be set
// again. The store does not keep the delegate alive, so readers lock it and check for null. A null
// delegate turns all the flags off.
void TVStat::setDelegate(const std::shared_ptr<TVStatDelegate>& delegate, int reportPolicy) {
    {
        pf::LockGuard guard(lock());
        auto& store = sharedInternal();
        store.delegate = delegate;
        store.delegateHas[0] = delegate && delegate->respondsToAppKey();
        store.delegateHas[1] = delegate && delegate->respondsToChannelId();
        store.delegateHas[2] = delegate && delegate->respondsToGender();
        store.delegateHas[3] = delegate && delegate->respondsToUser_id();
        store.delegateHas[4] = delegate && delegate->respondsToAge();
        store.delegateHas[5] = delegate && delegate->respondsToAppUpdate();
    }
    setReportPolicy(reportPolicy);
    addObserverForSession();
}

void TVStat::setReportPolicy(int publicPolicy) {
    const int policy = jobPolicyFor(publicPolicy);
    pf::LockGuard guard(lock());
    facade().jobPolicy = policy;
}

int TVStat::reportPolicy() {
    pf::LockGuard guard(lock());
    return facade().jobPolicy;
}

void TVStat::setLogSendInterval(double seconds) {
    pf::LockGuard guard(lock());
    // Values outside 10 to 86400 seconds become 10, at both ends: 5 and 100000 each give 10.
    facade().sendInterval = seconds >= 10 && seconds <= 86400 ? seconds : 10;
}

double TVStat::logSendInterval() {
    pf::LockGuard guard(lock());
    return facade().sendInterval;
}

void TVStat::setLogEnabled(bool enabled) {
    pf::Logger::setEnabled(kLoggerName, enabled);
}

bool TVStat::telvanLogEnabled() {
    return pf::Logger::isEnabled(kLoggerName);
}

void TVStat::setAppVersion(const std::string& version) {
    // Empty text is ignored, so a version once set can be replaced but not cleared.
    if (version.empty()) return;
    pf::LockGuard guard(lock());
    facade().appVersion = version;
}

std::optional<std::string> TVStat::appVersion() {
    pf::LockGuard guard(lock());
    return facade().appVersion;
}

void TVStat::setWrapperType(const std::string& type) {
    if (type.empty()) return;
    pf::LockGuard guard(lock());
    facade().wrapperType = type;
}

void TVStat::setWrapperVersion(const std::string& version) {
    if (version.empty()) return;
    pf::LockGuard guard(lock());
    facade().wrapperVersion = version;
}

void TVStat::setWrapperTypeWrapperVersion(const std::string& type, const std::string& version) {
    setWrapperType(type);
    setWrapperVersion(version);
}

void TVStat::setLatitude(double latitude, double longitude) {
    // Zero marks "no location" in the state, so a pair with a zero in it is refused;
    // markTerminatedTime relies on the same test.
    if (latitude == 0 || longitude == 0) {
        tvanLog("Latitude or longitude may be wrong.");
        return;
    }
    pf::LockGuard guard(lock());
    facade().latitude = latitude;
    facade().longitude = longitude;
    facade().locationTime = static_cast<int64_t>(TVANUtil::now1970() * 1000);
}

// --- Sessions and jobs

std::string TVStat::sessionID() {
    pf::LockGuard guard(lock());
    // Creates an id on demand, so records made between sessions still get one, and the next
    // startSession then keeps it.
    if (!facade().sessionId) facade().sessionId = TVANUtil::sessionId();
    return *facade().sessionId;
}

bool TVStat::hasTelvanJobRunning() {
    pf::LockGuard guard(lock());
    return facade().jobRunning;
}

void TVStat::setTelvanJobRunning(bool running) {
    pf::LockGuard guard(lock());
    facade().jobRunning = running;
}

void TVStat::setAppCrashed(bool crashed) {
    pf::LockGuard guard(lock());
    facade().crashed = crashed;
}

bool TVStat::appCrashed() {
    pf::LockGuard guard(lock());
    return facade().crashed;
}

// Says whether a batch may go out now. Without a network address or a recorded launch the answer
// is no for every policy. Policy 6 looks at elapsed time and ignores the phase; the others answer
// by phase, so kPhaseEvent sends nothing under them.
bool TVStat::shouldCommitJob(int phase) {
    if (TVANUtil::accessString().empty()) return false;
    int policy;
    double interval;
    {
        pf::LockGuard guard(lock());
        if (!facade().launchRecorded) return false;
        policy = facade().jobPolicy;
    }
    auto defaults = pf::UserDefaults::standard();
    // A stored interval replaces the one given to setLogSendInterval and remains in the state for
    // later calls.
    if (defaults->objectForKey(kTVReportIntervalKey)) {
        pf::LockGuard guard(lock());
        facade().sendInterval = static_cast<double>(defaults->integerForKey(kTVReportIntervalKey));
    }
    interval = logSendInterval();
    if (policy == 6) {
        // With no earlier post on record the batch goes at once. Otherwise more than the interval
        // must have passed: at 10 seconds, a post exactly 10 seconds old still waits.
        if (!defaults->objectForKey(kTVLastPostIntervalKey)) return true;
        return TVANUtil::now1970() - defaults->doubleForKey(kTVLastPostIntervalKey) > interval;
    }
    switch (phase) {
    case kPhaseSessionStart:
        if (policy == 1) return true;
        if (policy == 3) {
            auto last = defaults->stringForKey(kTVLastPostDateKey);
            // Compares local calendar dates as text, so a post just before midnight does not hold
            // back one just after it.
            return !last || last->utf8() != TVANUtil::dateString();
        }
        return false;
    case kPhaseSessionEnd:
        return policy == 2;
    default:
        return false;
    }
}

void TVStat::preparePerformJob(int phase) {
    {
        pf::LockGuard guard(lock());
        // Early exit that spares the network and defaults checks while a batch is under way.
        if (facade().jobRunning) return;
    }
    if (!shouldCommitJob(phase)) return;
    {
        // Only one batch at a time: whoever turns the flag on fills it.
        pf::LockGuard guard(lock());
        // Tested again because the lock was free during shouldCommitJob and another thread may
        // have turned the flag on. TVANWorker::postData turns it off when the upload ends.
        if (facade().jobRunning) return;
        facade().jobRunning = true;
    }
    sharedInternal().beginPerformJob();
}

void TVStat::addObserverForSession() {
    bool enabled;
    {
        pf::LockGuard guard(lock());
        // Both startWithAppkey and setDelegate come here; registering twice would start and end
        // each session twice.
        if (facade().observersAdded) return;
        facade().observersAdded = true;
        auto& center = pf::NotificationCenter::defaultCenter();
        facade().observers.push_back(center.addObserverForName(pf::UIApplicationDidBecomeActiveNotification, nullptr,
                                                               nullptr,
                                                               [](const pf::Notification&) { startSession(); }));
        for (const char* name :
             {pf::UIApplicationWillResignActiveNotification, pf::UIApplicationWillTerminateNotification})
            facade().observers.push_back(
                center.addObserverForName(name, nullptr, nullptr, [](const pf::Notification&) { stopSession(); }));
        enabled = facade().crashReports;
    }
    // Called after the lock is released, with the value read under it.
    setCrashReportEnabled(enabled);
}

void TVStat::ensureFirstLaunch() {
    bool started;
    {
        pf::LockGuard guard(lock());
        started = facade().sessionStarted;
    }
    if (!started) startSession();
}

void TVStat::startSession() {
    {
        pf::LockGuard guard(lock());
        // Keeps an id that already exists, such as the one startWithAppkey made, so records logged
        // before the app became active share this session.
        if (!facade().sessionId) facade().sessionId = TVANUtil::sessionId();
        facade().sessionStarted = true;
    }
    launchJob();
}

// Runs on the creation queue because loading the saved job reads files, which would hold up the
// thread that delivers the notification.
void TVStat::launchJob() {
    sharedInternal().creatQueue->addOperationWithBlock([] { markAppLaunchedTime(); });
}

// Opens the session in the store: earlier records are loaded first, then a left-over crash file,
// then this launch is added and an upload considered.
void TVStat::markAppLaunchedTime() {
    auto& store = sharedInternal();
    {
        pf::LockGuard guard(lock());
        // Policy 2 starts from empty lists. This has to come before the loading and the launch
        // record below, which would otherwise be wiped with the rest.
        if (facade().jobPolicy == 2) {
            store.lists.clear();
            store.ekvSession->removeAllObjects();
            store.currentEkvArray->removeAllObjects();
            store.eventBeginTimes.clear();
        }
    }
    TVStatInternal::loadJobFromFileAndInstance();
    TVStat::loadCrashFile();
    TVANLaunch launch;
    launch.session_id = sessionID();
    {
        pf::LockGuard guard(lock());
        // markTerminatedTime measures the session's duration from this moment.
        store.lastLaunchTime = TVANUtil::now1970();
        store.lists.launches.push_back(launch.attributes());
        // Must be set before preparePerformJob, as shouldCommitJob refuses to send without it.
        facade().launchRecorded = true;
    }
    preparePerformJob(kPhaseSessionStart);
}

// Closes the session: builds the end record under the lock, then saves and perhaps uploads after
// releasing it. A crashed app saves but starts no upload.
void TVStat::markTerminatedTime() {
    auto& store = sharedInternal();
    TVANTerminate terminate;
    int policy;
    bool crashed;
    bool synchronous;
    {
        pf::LockGuard guard(lock());
        facade().updateTarget.reset();
        if (facade().pageViews && facade().pageViews->count() > 0) {
            // The views are copied into the record and then removed from the state, so the next
            // session does not report them again.
            terminate.pageViews->addObjectsFromArray(*facade().pageViews);
            facade().pageViews->removeAllObjects();
        }
        const double elapsed = TVANUtil::now1970() - store.lastLaunchTime;
        long long seconds = static_cast<long long>(elapsed);
        // Fractions of a second are dropped, and anything above two hours is recorded as one
        // minute: 95.8 gives 95, 7200 stays, 7201 becomes 60.
        if (seconds > 7200) seconds = 60;
        terminate.duration = static_cast<double>(seconds);
        terminate.session_id = facade().sessionId;
        if (facade().latitude != 0 && facade().longitude != 0) {
            terminate.latitude = facade().latitude;
            terminate.longitude = facade().longitude;
            terminate.gps_time = facade().locationTime;
            // A location is reported with one session end; later sessions need a new setLatitude
            // call.
            facade().latitude = facade().longitude = 0;
            facade().locationTime = 0;
        }
        store.lists.terminates.push_back(terminate.attributes());
        if (store.currentEkvArray->count() > 0) {
            const std::string session = sessionID();
            // The session's collected events are filed under its id, so this must happen before
            // the id is reset at the end.
            store.ekvSession->setObject(store.currentEkvArray, session);
            store.lists.ekv.push_back(store.ekvSession);
        }
        // Copied while locked, so the steps below work from one consistent set of values without
        // holding the lock through saving and sleeping.
        policy = facade().jobPolicy;
        crashed = facade().crashed;
        synchronous = facade().saveSynchronously;
    }
    auto save = [&](bool clean) {
        if (synchronous)
            store.internalSaveJobToFileAndClean(clean);
        else
            TVStatInternal::saveJobAndClean(clean);
    };
    if (policy == 2) {
        // Policy 2 asks for the save first, so the records do not depend on the upload finishing
        // before the app goes.
        save(false);
        if (!crashed) preparePerformJob(kPhaseSessionEnd);
        // Give the upload a moment before the app goes; real time, since nothing could move a virtual clock now.
        if (!synchronous) std::this_thread::sleep_for(std::chrono::seconds(1));
    } else {
        // The other policies prepare any upload before the save, and pass true for clean.
        if (!crashed) preparePerformJob(kPhaseSessionEnd);
        save(true);
    }
    pf::LockGuard guard(lock());
    // Cleared last, so the next startSession makes a new id.
    facade().sessionId.reset();
}

void TVStat::stopSession() {
    markTerminatedTime();
}
