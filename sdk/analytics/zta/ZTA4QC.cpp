/*
 * Turns tracking calls and the application's life-cycle notifications into analytics events and
 * decides for each event whether it is sent or stored. A tracking call checks that statistics are
 * on, puts the current session id into the event and passes it to the facade's serial queue, where
 * ztaApplyReportStrategy() chooses by strategy and network. ztaCheckSession() keeps the session:
 * it draws a new id after idle time or at local midnight and then dispatches a session event. The
 * session variables and the table of timed events have no lock, so calls that touch them must not
 * overlap.
 */
#include "sdk/analytics/zta/ZTA4QC.h"

#include <cstdlib>
#include <map>

#include "codecs/reachability/ZTA4QCReachability.h"
#include "platform/base/DispatchQueue.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/base/UINotifications.h"
#include "sdk/analytics/zta/ZTA4QCAdditionEvent.h"
#include "sdk/analytics/zta/ZTA4QCConfig.h"
#include "sdk/analytics/zta/ZTA4QCCustomEvent.h"
#include "sdk/analytics/zta/ZTA4QCDataConfigHolder.h"
#include "sdk/analytics/zta/ZTA4QCDispatcher.h"
#include "sdk/analytics/zta/ZTA4QCHelper.h"
#include "sdk/analytics/zta/ZTA4QCSessionEnv.h"
#include "sdk/analytics/zta/ZTA4QCSingleton.h"
#include "sdk/analytics/zta/ZTA4QCStore.h"
#include "sdk/analytics/zta/ZTA4QCTime.h"

namespace {

// Session state of the process; the class operations and the life-cycle handlers come from one thread at a time.
std::uint32_t ztaLastActivity = 0;
// Zero stands for no session and makes ztaCheckSession() draw an id.
std::int32_t ztaSessionId = 0;
// The next local midnight in seconds. The initial zero lies before every clock reading, so the
// first check starts a session.
std::uint32_t ztaSessionDayEnd = 0;
// Once set, holds back unforced addition events; a new session and reportQQ() force theirs past
// it.
bool ztaAdditionSent = false;
// The start second of each running timed event by its key; null until the first begin.
std::map<std::string, std::uint32_t>* ztaTimedEvents = nullptr;
std::function<std::int32_t(std::int64_t)>* ztaSessionIdGenerator = nullptr;

bool disabled() {
    return !ZTA4QCConfig::getInstance().statEnable();
}

void storeIgnoringResult(const std::shared_ptr<ZTA4QCEvent>& event) {
    ZTA4QCStore::getInstance()->storeEvent(event, [] {});
}

// A successful send also sets off the cached events; a failed one stores this event so that it can
// go out later. The callback holds its own pointer, which keeps the event alive until the result
// is known.
void sendNow(const std::shared_ptr<ZTA4QCEvent>& event) {
    ZTA4QCDispatcher::getInstance()->sendEvent(event, [event](bool ok) {
        if (ok)
            ZTA4QCStore::getInstance()->sendCachedEvents(-1);
        else
            storeIgnoringResult(event);
    });
}

// A second begin with the same key keeps the first start time. At the limit of parallel events a
// new key is ignored, and its end then finds nothing to report.
void beginTimedEvent(const std::string& key) {
    if (ztaTimedEvents == nullptr) ztaTimedEvents = new std::map<std::string, std::uint32_t>;
    if (ztaTimedEvents->count(key) != 0 ||
        ztaTimedEvents->size() >= ZTA4QCConfig::getInstance().maxParallelTimingEvents())
        return;
    (*ztaTimedEvents)[key] = zta::nowSeconds32();
}

// A custom event of the current session with the arguments or the properties.
std::shared_ptr<ZTA4QCCustomEvent> customEvent(const std::string& eventID, std::shared_ptr<pf::Array> args,
                                               std::shared_ptr<pf::Dictionary> props) {
    auto event = std::make_shared<ZTA4QCCustomEvent>();
    event->setEventID(eventID);
    event->setArgs(std::move(args));
    event->setKvs(std::move(props));
    // Tracking counts as activity and is not tested for idle time, so it prolongs the session;
    // past midnight it still starts a new one.
    event->setSid(static_cast<std::uint32_t>(ztaCheckSession(false)));
    return event;
}

// The addition event is dispatched first, so it precedes the custom event on the serial queue.
void trackCustom(const std::string& eventID, std::shared_ptr<pf::Array> args, std::shared_ptr<pf::Dictionary> props) {
    ztaReportAdditionEvent(false);
    ztaDispatchEvent(customEvent(eventID, std::move(args), std::move(props)));
}

// Dispatches the event of an ended timed event; nothing when the key never began.
void endTimedEvent(const std::string& key, const std::string& eventID, std::shared_ptr<pf::Array> args,
                   std::shared_ptr<pf::Dictionary> props) {
    if (ztaTimedEvents == nullptr) return;
    auto found = ztaTimedEvents->find(key);
    if (found == ztaTimedEvents->end()) return;
    auto event = customEvent(eventID, std::move(args), std::move(props));
    const std::uint32_t now = zta::nowSeconds32();
    // An event that ends in the second it began lasts 1, because ZTA4QCCustomEvent leaves a zero
    // duration out. Begun at 100, it gets 1 when ended at 100 and 7 when ended at 107.
    event->setDuration(now != found->second ? now - found->second : 1);
    // With the key gone, a repeated end reports nothing and a later begin starts afresh.
    ztaTimedEvents->erase(found);
    ztaDispatchEvent(event);
}

bool emptyId(const std::optional<std::string>& eventID) {
    return !eventID || eventID->empty();
}

} // namespace

// --- Session and events

std::int32_t ztaCheckSession(bool checkIdle) {
    // Returns the id of the session that is valid now, starting one if needed, and records the
    // call as activity. Callers pass checkIdle when the application comes back or a new session is
    // asked for.
    const std::uint32_t now = zta::nowSeconds32();
    bool start = false;
    // With a timeout of 30 and the last activity at 1000, a check at 1029 keeps the session and
    // one at 1030 starts a new one.
    if (checkIdle && now - ztaLastActivity >= ZTA4QCConfig::getInstance().sessionTimeoutSecs()) start = true;
    if (now >= ztaSessionDayEnd) start = true;
    if (start) {
        // The id must be set before ztaStartSession(), which copies it into the session event.
        ztaSessionId = ztaNewSessionId();
        ztaStartSession();
    }
    ztaLastActivity = now;
    // Reached with zero only if the id just drawn was zero, which cannot name a session; one more
    // is drawn.
    if (ztaSessionId == 0) {
        ztaSessionId = ztaNewSessionId();
        ztaStartSession();
    }
    return ztaSessionId;
}

// Also moves the end of the session day to the next local midnight; without this every later check
// would start another session.
std::int32_t ztaNewSessionId() {
    const std::int64_t t = zta::nowSeconds();
    ztaSessionDayEnd = static_cast<std::uint32_t>(zta::nextLocalMidnight(t));
    if (ztaSessionIdGenerator != nullptr) return (*ztaSessionIdGenerator)(t);
    srandom(static_cast<unsigned>(t));
    // random() yields 0 to 2^31 - 1, so the cast never makes the id negative.
    return static_cast<std::int32_t>(random());
}

void ztaSetSessionIdGenerator(std::function<std::int32_t(std::int64_t seed)> generator) {
    delete ztaSessionIdGenerator;
    // An empty function is kept as null, since calling an empty std::function would throw.
    ztaSessionIdGenerator = generator ? new std::function<std::int32_t(std::int64_t)>(std::move(generator)) : nullptr;
}

// The session event goes out before the addition event, and the serial queue keeps that order.
void ztaStartSession() {
    auto event = std::make_shared<ZTA4QCSessionEnv>();
    event->setSid(static_cast<std::uint32_t>(ztaSessionId));
    ztaDispatchEvent(event);
    ztaReportAdditionEvent(true);
}

void ztaReportAdditionEvent(bool force) {
    if (disabled()) return;
    if (!force && ztaAdditionSent) return;
    if (ZTA4QCConfig::getInstance().qq()) {
        auto event = std::make_shared<ZTA4QCAdditionEvent>();
        event->setSid(static_cast<std::uint32_t>(ztaSessionId));
        ztaDispatchEvent(event);
    }
    // Set even when no account is known. An account put into the settings later is therefore
    // reported by the next forced call, not by the next tracked event.
    ztaAdditionSent = true;
}

void ztaDispatchEvent(std::shared_ptr<ZTA4QCEvent> event) {
    if (!event) return;
    // getInstance() makes the facade if there is none, so an event can be dispatched before
    // startWithAppkey().
    ZTA4QC::getInstance()->getTaskQueue()->async([event = std::move(event)] { ztaApplyReportStrategy(event); });
}

void ztaApplyReportStrategy(const std::shared_ptr<ZTA4QCEvent>& event) {
    auto& config = ZTA4QCConfig::getInstance();
    // Tested again on the queue, because a configuration record may have switched statistics off
    // after the event was dispatched.
    if (!config.statEnable()) return;
    std::int32_t strategy = config.reportStrategy();
    auto reachability = ZTA4QCReachability::reachabilityForInternetConnection();
    // Without a network the event is stored whatever the strategy is, and no sending is tried.
    if (!reachability || !reachability->isReachable()) {
        storeIgnoringResult(event);
        return;
    }
    const bool wifi = reachability->isReachableViaWiFi();
    // Smart reporting on WiFi replaces any configured strategy with immediate sending.
    if (config.smartReporting() && wifi) strategy = 1;
    switch (strategy) {
    case 1:
        sendNow(event);
        break;
    // Sends at once on WiFi and stores on any other connection.
    case 4:
        if (wifi)
            sendNow(event);
        else
            storeIgnoringResult(event);
        break;
    case 2:
        // The batch check is passed as the store's callback so that it can count this event too.
        ZTA4QCStore::getInstance()->storeEvent(event, ztaSendBatchIfFull);
        break;
    case 3:
    // Stored without a sending of their own here; for strategy 3 ztaSendStoredAtLaunch() sends at
    // the next launch.
    case 6:
        storeIgnoringResult(event);
        break;
    case 5: {
        storeIgnoringResult(event);
        auto defaults = pf::UserDefaults::standard();
        const auto sent = static_cast<std::uint32_t>(defaults->integerForKey(ZTA4QC::kDataSentTsKey));
        const std::uint32_t now = zta::nowSeconds32();
        // The event is already stored, so returning early loses nothing. With 1440 minutes the
        // cached events wait until 86400 seconds have passed since the recorded time.
        if (sent != 0 && now - sent < config.sendPeriodMinutes() * 60) return;
        // With no recorded time yet, this first event only starts the period and nothing is sent.
        if (sent != 0) ZTA4QCStore::getInstance()->sendCachedEvents(-1);
        defaults->setInteger(now, ZTA4QC::kDataSentTsKey);
        defaults->synchronize();
        break;
    }
    // A strategy number without a case drops the event: it is neither sent nor stored.
    default:
        break;
    }
}

// Begin and end find each other through this text, so both need the same id and arguments. Id
// "buy" with "a" and "b" gives "buy[ab"; null arguments give "buy[", just as an empty array does.
std::string ztaTimedEventKeyWithArgs(const std::string& eventID, const pf::Array* args) {
    std::string key = eventID + "[";
    if (args != nullptr)
        for (std::size_t i = 0; i < args->count(); ++i)
            key += pf::stringValue(args->objectAtIndex(i));
    return key;
}

// The brace keeps these keys apart from those made with arguments: "buy" with x = 1 gives
// "buy{x1".
std::string ztaTimedEventKeyWithProps(const std::string& eventID, const pf::Dictionary* props) {
    std::string key = eventID + "{";
    if (props != nullptr)
        for (const auto& [k, v] : props->keyObjectPairs())
            key += (k ? k->description() : "") + (v ? v->description() : "");
    return key;
}

void ztaSendBatchIfFull() {
    auto store = ZTA4QCStore::getInstance();
    const std::uint32_t batch = ZTA4QCConfig::getInstance().minBatchReportCount();
    // With a batch of 30, 29 stored events wait and the thirtieth sets off a sending of 30.
    if (store->storedEventCount() >= batch) store->sendCachedEvents(static_cast<int>(batch));
}

// Run by the constructor of ZTA4QCDataConfigHolder as its block, on the facade queue.
void ztaSendStoredAtLaunch() {
    if (ZTA4QCConfig::getInstance().reportStrategy() == 3) ZTA4QCStore::getInstance()->sendCachedEvents(-1);
}

// --- The facade

std::shared_ptr<ZTA4QC> ZTA4QC::getInstance() {
    bool made = false;
    auto facade = ZTA4QCSingleton<ZTA4QC>::slot().getOrMake([&made] {
        made = true;
        return std::shared_ptr<ZTA4QC>(new ZTA4QC);
    });
    // Registration needs weak_from_this(), which is empty until a shared_ptr owns the facade, so
    // it cannot happen in the constructor. Only the call that made the facade registers, which
    // keeps each handler from being added twice.
    if (made) facade->observeLifeCycle();
    return facade;
}

void ZTA4QC::resetForTesting() {
    // The empty synchronous task waits for everything queued before it, so old events are finished
    // before the session state is cleared. An installed session id generator stays in place.
    if (auto facade = ZTA4QCSingleton<ZTA4QC>::slot().take()) facade->task_queue->sync([] {});
    ztaLastActivity = 0;
    ztaSessionId = 0;
    ztaSessionDayEnd = 0;
    ztaAdditionSent = false;
    delete ztaTimedEvents;
    ztaTimedEvents = nullptr;
}

ZTA4QC::ZTA4QC() : task_queue(pf::DispatchQueue::createSerial(kQueueLabel)) {
    ZTA4QCStore::getInstance();
    ZTA4QCHelper::getInstance();
    // This is the queue's first task, so the configuration holder is constructed before the
    // strategy runs for any event.
    task_queue->async([] { ZTA4QCDataConfigHolder::initSingleton(ztaSendStoredAtLaunch); });
}

ZTA4QC::~ZTA4QC() {
    for (const auto& token : mObservers)
        pf::NotificationCenter::defaultCenter().removeObserver(token);
}

void ZTA4QC::observeLifeCycle() {
    struct Entry {
        const char* name;
        void (ZTA4QC::*handler)();
    };
    static const Entry entries[] = {
        {pf::UIApplicationWillResignActiveNotification, &ZTA4QC::onWillApplicationResignActive},
        {pf::UIApplicationDidEnterBackgroundNotification, &ZTA4QC::onWillApplicationEnterBackground},
        {pf::UIApplicationDidBecomeActiveNotification, &ZTA4QC::onDidApplicationBecomeActive},
        {pf::UIApplicationWillEnterForegroundNotification, &ZTA4QC::onWillApplicationEnterForeground},
        {pf::UIApplicationWillTerminateNotification, &ZTA4QC::onWillApplicationWillTerminate},
    };
    // The observers hold the facade weakly; a strong pointer would keep it alive and its
    // destructor, which removes them, would not run.
    std::weak_ptr<ZTA4QC> weak = weak_from_this();
    for (const auto& entry : entries) {
        auto handler = entry.handler;
        mObservers.push_back(pf::NotificationCenter::defaultCenter().addObserverForName(
            entry.name, nullptr, nullptr, [weak, handler](const pf::Notification&) {
                if (auto self = weak.lock()) ((*self).*handler)();
            }));
    }
}

std::optional<std::string> ZTA4QC::currentPage() const {
    std::lock_guard<std::mutex> guard(mPageLock);
    return mCurrentPage;
}

void ZTA4QC::setCurrentPage(std::optional<std::string> page) {
    std::lock_guard<std::mutex> guard(mPageLock);
    mCurrentPage = std::move(page);
}

// Leaving the foreground records the time, from which the idle time is measured when the
// application returns.
void ZTA4QC::onWillApplicationResignActive() {
    if (!disabled()) ztaCheckSession(false);
}

void ZTA4QC::onWillApplicationEnterBackground() {
    if (!disabled()) ztaCheckSession(false);
}

// Both return handlers test for idle time. The first to run renews the activity, so the second
// normally finds the session fresh.
void ZTA4QC::onDidApplicationBecomeActive() {
    if (!disabled()) ztaCheckSession(true);
}

void ZTA4QC::onWillApplicationEnterForeground() {
    if (!disabled()) ztaCheckSession(true);
}

// Closes the store even when statistics are off.
void ZTA4QC::onWillApplicationWillTerminate() {
    ZTA4QCStore::getInstance()->close();
}

// --- Class operations

void ZTA4QC::startWithAppkey(const std::optional<std::string>& appkey) {
    if (disabled() || emptyId(appkey)) return;
    // Set before the session check, which may already dispatch the first events.
    ZTA4QCConfig::getInstance().setAppkey(appkey);
    getInstance();
    ztaCheckSession(false);
}

void ZTA4QC::start4ROVevevir(const std::string& appId) {
    auto& config = ZTA4QCConfig::getInstance();
    // One day in minutes. The settings are made before the start so that they are in place for the
    // first events; a configuration record with "rs" can still replace the strategy.
    config.setSendPeriodMinutes(1440);
    config.setReportStrategy(5);
    config.setChannel(std::string("ROVevevir"));
    // An application id of "123" becomes the key "qqz123".
    startWithAppkey(std::string(kAppkeyPrefix) + appId);
}

void ZTA4QC::trackCustomEvent(const std::optional<std::string>& eventID, std::shared_ptr<pf::Array> args) {
    // Only a missing id is refused; an empty one is accepted here.
    if (disabled() || !eventID) return;
    trackCustom(*eventID, std::move(args), nullptr);
}

void ZTA4QC::trackCustomKeyValueEvent(const std::optional<std::string>& eventID,
                                      std::shared_ptr<pf::Dictionary> props) {
    if (disabled() || emptyId(eventID)) return;
    trackCustom(*eventID, nullptr, std::move(props));
}

void ZTA4QC::trackCustomEventBegin(const std::optional<std::string>& eventID, std::shared_ptr<pf::Array> args) {
    if (disabled() || emptyId(eventID)) return;
    ztaReportAdditionEvent(false);
    beginTimedEvent(ztaTimedEventKeyWithArgs(*eventID, args.get()));
}

void ZTA4QC::trackCustomEventEnd(const std::optional<std::string>& eventID, std::shared_ptr<pf::Array> args) {
    if (disabled() || emptyId(eventID)) return;
    // The key is made while args still holds the array, as the next call moves it away.
    const std::string key = ztaTimedEventKeyWithArgs(*eventID, args.get());
    endTimedEvent(key, *eventID, std::move(args), nullptr);
}

void ZTA4QC::trackCustomKeyValueEventBegin(const std::optional<std::string>& eventID,
                                           std::shared_ptr<pf::Dictionary> props) {
    if (disabled() || emptyId(eventID)) return;
    ztaReportAdditionEvent(false);
    beginTimedEvent(ztaTimedEventKeyWithProps(*eventID, props.get()));
}

void ZTA4QC::trackCustomKeyValueEventEnd(const std::optional<std::string>& eventID,
                                         std::shared_ptr<pf::Dictionary> props) {
    if (disabled() || emptyId(eventID)) return;
    const std::string key = ztaTimedEventKeyWithProps(*eventID, props.get());
    endTimedEvent(key, *eventID, nullptr, std::move(props));
}

void ZTA4QC::reportQQ(const std::optional<std::string>& qq) {
    if (disabled()) return;
    // Set before the session check, so that a session started there already reports the new
    // account; the forced report follows in either case.
    ZTA4QCConfig::getInstance().setQq(qq);
    ztaCheckSession(false);
    ztaReportAdditionEvent(true);
}

void ZTA4QC::startNewSession() {
    if (!disabled()) ztaCheckSession(true);
}

void ZTA4QC::stopSession() {
    // Makes the next idle test find the timeout exceeded, unless a check without that test renews
    // the time first. No event is sent here.
    ztaLastActivity = 0;
}
