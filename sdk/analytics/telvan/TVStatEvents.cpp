// Events, timed events, key-value events and page views of the facade.
#include <cstdio>

#include "platform/base/Lock.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Literals.h"
#include "sdk/analytics/telvan/TVANEkv.h"
#include "sdk/analytics/telvan/TVANEvent.h"
#include "sdk/analytics/telvan/TVANUtil.h"
#include "sdk/analytics/telvan/TVStat.h"
#include "sdk/analytics/telvan/TVStatInternal.h"
#include "sdk/analytics/telvan/TVStatState.h"

namespace {

std::recursive_mutex& lock() {
    return TVStatInternal::lock();
}

TVStat::State& facade() {
    return TVStat::sharedInstance().state();
}

// Tests for an empty id first, so that one is turned away without the warning validEventID prints.
bool usableId(const std::string& eventId) {
    return !eventId.empty() && TVStat::validEventID(eventId);
}

// Puts the current key-value list into the session map under the session id.
void keepCurrentEkvInSession(TVStatInternal& store) {
    // Both callers hold the lock and do this before adding their record. A repeat under the same
    // session id replaces the entry instead of adding a second one.
    store.ekvSession->setObject(store.currentEkvArray, TVStat::sessionID());
}

} // namespace

void TVStat::event(const std::string& eventId) {
    eventJob(eventId, eventId, 1, 0);
}

void TVStat::event(const std::string& eventId, const std::string& label) {
    eventJob(eventId, label, 1, 0);
}

// Leaves the label empty, whereas the form that takes an id alone repeats the id as the label.
void TVStat::eventAcc(const std::string& eventId, int acc) {
    eventJob(eventId, "", acc, 0);
}

void TVStat::event(const std::string& eventId, const std::string& label, int acc) {
    eventJob(eventId, label, acc, 0);
}

void TVStat::eventDurations(const std::string& eventId, int durationMs) {
    eventJob(eventId, eventId, 1, durationMs);
}

void TVStat::eventDurations(const std::string& eventId, const std::string& label, int durationMs) {
    eventJob(eventId, label, 1, durationMs);
}

// Only the id is checked here; acc and du are stored as given, zero and negative values included.
void TVStat::eventJob(const std::string& eventId, const std::string& label, int acc, int du) {
    if (!validEventID(eventId)) return;
    TVANEvent record;
    record.event_id = eventId;
    record.label = label;
    record.acc = acc;
    record.du = du;
    eventJob(record);
}

// The record is in the list before the running flag is read, so while a batch is under way it
// stays there for a later one.
void TVStat::eventJob(const TVANEvent& record) {
    sharedInternal().add(&TVANRecordLists::events, record.attributes());
    if (!hasTelvanJobRunning()) preparePerformJob(kPhaseEvent);
}

// The limit counts bytes, not characters: an "é" in UTF-8 uses two. An id exactly at the limit
// passes, and an empty one fails because nothing clears the blank flag.
bool TVStat::validEventID(const std::string& eventId) {
    bool blank = true;
    // The unsigned type matters: isspace is undefined for the negative values a plain char can
    // give for non-ASCII bytes.
    for (unsigned char c : eventId)
        if (!std::isspace(c)) blank = false;
    // Non-ASCII white space counts as text here; only the platform's ASCII white space makes an id blank.
    if (!blank && eventId.size() <= static_cast<std::size_t>(kMaxEventIdBytes)) return true;
    std::fprintf(stderr, "(Warning) Telvan event_id (%s) max bytes length > %d\n", eventId.c_str(), kMaxEventIdBytes);
    return false;
}

// With the id doubling as the label, "play" is kept under the key "playplay", which
// endEvent("play") builds in the same way.
void TVStat::beginEvent(const std::string& eventId) {
    beginEvent(eventId, eventId);
}

void TVStat::endEvent(const std::string& eventId) {
    endEvent(eventId, eventId);
}

void TVStat::beginEvent(const std::string& eventId, const std::string& label) {
    if (!usableId(eventId)) return;
    auto record = std::make_shared<TVANEvent>();
    record->event_id = eventId;
    // Only the record falls back to the id; the map key below uses the label as passed, so the
    // matching endEvent needs that same label.
    record->label = label.empty() ? eventId : label;
    record->acc = 0;
    record->session_id = sessionID();
    pf::LockGuard guard(lock());
    auto& list = sharedInternal().eventBeginTimes[eventId + label];
    // The newest start goes to the front, where endEvent takes it, so nested events with the same
    // key end innermost first.
    list.insert(list.begin(), record);
}

void TVStat::endEvent(const std::string& eventId, const std::string& label) {
    if (!usableId(eventId)) return;
    std::shared_ptr<TVANEvent> record;
    {
        pf::LockGuard guard(lock());
        auto& map = sharedInternal().eventBeginTimes;
        auto it = map.find(eventId + label);
        if (it == map.end() || it->second.empty()) return;
        record = it->second.front();
        it->second.erase(it->second.begin());
    }
    // The record has left the map by now, so the duration is worked out and the event added
    // without holding the lock across both steps.
    record->updateDu();
    // A duration equal to the limit is dropped too, and its start is already gone from the map.
    if (record->du < kLongestTimedEventMs) eventJob(*record);
}

void TVStat::event(const std::string& eventId, const std::shared_ptr<pf::Dictionary>& attributes, int durationMs) {
    if (!usableId(eventId) || !attributes || attributes->count() == 0) return;
    TVANEkv record(eventId, std::nullopt, attributes);
    // Zero or a negative duration leaves du as the constructor set it.
    if (durationMs > 0) record.du = durationMs;
    {
        pf::LockGuard guard(lock());
        auto& store = sharedInternal();
        keepCurrentEkvInSession(store);
        store.currentEkvArray->addObject(record.attributes());
    }
    ekvPerformJob();
}

void TVStat::beginEvent(const std::string& eventId, const std::string& primaryKey,
                        const std::shared_ptr<pf::Dictionary>& attributes) {
    if (!usableId(eventId) || primaryKey.empty() || !attributes || attributes->count() == 0) return;
    auto record = std::make_shared<TVANEkv>(eventId, primaryKey, attributes);
    pf::LockGuard guard(lock());
    auto& list = sharedInternal().ekvBeginTimes[eventId + primaryKey];
    list.insert(list.begin(), record);
}

// Ends the newest start for this id and key. Without a matching start it returns before a batch is
// prepared.
void TVStat::endEventPrimarykey(const std::string& eventId, const std::string& primaryKey) {
    if (!usableId(eventId) || primaryKey.empty()) return;
    {
        pf::LockGuard guard(lock());
        auto& store = sharedInternal();
        auto it = store.ekvBeginTimes.find(eventId + primaryKey);
        if (it == store.ekvBeginTimes.end() || it->second.empty()) return;
        auto record = it->second.front();
        record->updateDu();
        keepCurrentEkvInSession(store);
        // An overlong record is not added, but its start is still erased below.
        if (record->du < kLongestTimedEventMs) store.currentEkvArray->addObject(record->attributes());
        it->second.erase(it->second.begin());
    }
    ekvPerformJob();
}

void TVStat::ekvPerformJob() {
    if (!hasTelvanJobRunning()) preparePerformJob(kPhaseEvent);
}

void TVStat::beginLogPageView(const std::string& pageName) {
    if (pageName.empty()) return;
    pf::LockGuard guard(lock());
    if (!facade().pageViewStarts) facade().pageViewStarts = pf::MutableDictionary::create();
    // Starting the same page again before it ends replaces the earlier start time.
    facade().pageViewStarts->setObject(pf::num(TVANUtil::now1970()), pageName);
}

void TVStat::endLogPageView(const std::string& pageName) {
    int seconds;
    {
        pf::LockGuard guard(lock());
        auto& starts = facade().pageViewStarts;
        if (!starts || starts->count() == 0) return;
        auto start = starts->objectForKey(pageName);
        if (!start) return;
        // Both times lose their fraction before the subtraction: 10.9 to 12.1 gives 12 - 10 = 2,
        // and 10.1 to 10.9 gives 0, which logPageView then drops. The same happens to a negative
        // result after the clock is set back.
        seconds = static_cast<int>(static_cast<long long>(TVANUtil::now1970()) -
                                   static_cast<long long>(start->doubleValue()));
        starts->removeObjectForKey(pageName);
    }
    logPageView(pageName, seconds);
}

void TVStat::logPageView(const std::string& pageName, int seconds) {
    tvanLog("(logPageView) %@ %d seconds", pageName, seconds);
    if (pageName.empty() || seconds <= 0) return;
    pf::LockGuard guard(lock());
    if (!facade().pageViews) facade().pageViews = pf::MutableArray::create();
    facade().pageViews->addObject(pf::arr({pf::str(pageName), pf::num(seconds)}));
}

// Hands out the live array, not a copy, and null if no page view has been stored yet.
std::shared_ptr<pf::MutableArray> TVStat::telvanPageViews() {
    pf::LockGuard guard(lock());
    return facade().pageViews;
}
