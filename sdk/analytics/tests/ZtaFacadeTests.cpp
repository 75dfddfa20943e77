/*
 * Drives the public ZTA4QC calls and checks which events end up in the database and which go out
 * through a recording transport. Events pass through queues, so the helpers settle that work
 * before they read the stored rows or decode the recorded requests. The tests set the virtual
 * clock, the reachability flags, the configuration and the application notifications to steer
 * sessions, timed events and report strategies. newProcess stands for a relaunch, after which the
 * tests set any strategy they need again.
 */
#include <gtest/gtest.h>

#include "codecs/json/JSONCodec.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Number.h"
#include "platform/testing/FakeClock.h"
#include "platform/ui/base/UINotifications.h"
#include "sdk/analytics/tests/ZtaTestSupport.h"
#include "sdk/analytics/zta/ZTA4QCCustomEvent.h"

namespace {

using namespace zta_test;

// Seconds from the start of 1970 to the start of 2001 in UTC. The driver's clock counts from 2001
// while the SDK's times count from 1970, so 1388534400 is 410227200 on the clock.
constexpr double kReference1970 = 978307200.0;

class ZtaFacade : public ZtaTest {
protected:
    std::string db() const { return home.documents() + "/zozirov_analysis_qc.db"; }

    // The stored events' JSON objects, in the order they were stored.
    std::vector<std::shared_ptr<pf::Dictionary>> stored() {
        settle();
        ZTA4QCSqlRows rows;
        ZTA4QCStore::ztaSqlQuery(ZTA4QCStore::getInstance()->getDB(), &rows,
                                 "select content from events order by event_id");
        std::vector<std::shared_ptr<pf::Dictionary>> events;
        for (const auto& row : rows)
            events.push_back(parse(row[0]));
        return events;
    }
    // The events of every request sent so far.
    std::vector<std::shared_ptr<pf::Dictionary>> sent() {
        settle();
        std::vector<std::shared_ptr<pf::Dictionary>> events;
        for (const auto& request : transport->requests()) {
            std::string body = request.body;
            bool gzip = false;
            for (const auto& [name, value] : request.headers)
                gzip |= name == "Content-Encoding" && value == "rc4,gzip";
            // RC4 is its own inverse, so the enciphering call also deciphers, here in place.
            ZTA4QCHelper::ChiperRC4(body);
            if (gzip) ZTA4QCHelper::GUnzip(body.substr(4), &body);
            auto decoder = JSONDecoder::decoder();
            auto batch = pf::as<pf::Array>(decoder->objectWithUTF8String(body.data(), body.size()));
            if (!batch) continue;
            for (std::size_t i = 0; i < batch->count(); ++i)
                events.push_back(pf::as<pf::Dictionary>(batch->objectAtIndex(i)));
        }
        return events;
    }
    static std::shared_ptr<pf::Dictionary> parse(const std::string& json) {
        auto decoder = JSONDecoder::decoder();
        return pf::as<pf::Dictionary>(decoder->objectWithUTF8String(json.data(), json.size()));
    }
    static std::vector<long long> types(const std::vector<std::shared_ptr<pf::Dictionary>>& events) {
        std::vector<long long> out;
        for (const auto& e : events)
            out.push_back(e ? e->integerForKey("et") : -1);
        return out;
    }
    static void post(const char* name) { pf::NotificationCenter::defaultCenter().postNotification(name); }
    void setNow(double seconds1970) { driver.clock().set(seconds1970 - kReference1970); }
    double now1970() const { return driver.now() + kReference1970; }
    std::shared_ptr<ZTA4QCCustomEvent> custom(const std::string& id) {
        auto e = std::make_shared<ZTA4QCCustomEvent>();
        e->setEventID(id);
        return e;
    }
};

TEST_F(ZtaFacade, StartingOpensASessionWithTheAdditionEvent) {
    // Neither an empty nor a missing key starts anything.
    ZTA4QC::startWithAppkey(std::string(""));
    ZTA4QC::startWithAppkey(std::nullopt);
    EXPECT_TRUE(stored().empty());

    std::vector<std::int64_t> seeds;
    // Fixing the generator makes the session id predictable and shows that it is seeded with the
    // current time in whole seconds since 1970.
    ztaSetSessionIdGenerator([&seeds](std::int64_t seed) {
        seeds.push_back(seed);
        return 4242;
    });
    ZTA4QCConfig::getInstance().setQq(std::string("10001"));
    ZTA4QC::startWithAppkey(std::string("qqz100"));
    // The generator refers to the local list of seeds, so it is removed as soon as the session
    // exists.
    ztaSetSessionIdGenerator(nullptr);
    EXPECT_EQ(seeds, (std::vector<std::int64_t>{1388534400}));
    auto events = stored();
    // Type 2 opens a session, 1001 carries the account set beforehand, and 1000 below is a custom
    // event.
    ASSERT_EQ(types(events), (std::vector<long long>{2, 1001}));
    const long long sid = events[0]->integerForKey("si");
    EXPECT_EQ(sid, 4242);
    EXPECT_EQ(events[1]->integerForKey("si"), sid);
    EXPECT_EQ(events[1]->textForKey("qq"), "10001");
    EXPECT_EQ(events[0]->textForKey("ky"), "qqz100");
    // Made before any configuration record arrived: the versions held are empty.
    EXPECT_EQ(JSONCodecSerializing::JSONString(*events[0]->dictionaryForKey("cfg"))->utf8(), "{\"1\":{},\"2\":{}}");

    // A tracked event in the same session; the addition event is not repeated.
    ZTA4QC::trackCustomEvent(std::string("requireApi"), pf::arr({pf::str("shareToQQ")}));
    events = stored();
    ASSERT_EQ(types(events), (std::vector<long long>{2, 1001, 1000}));
    EXPECT_EQ(events[2]->integerForKey("si"), sid);
    // Only events with a begin and an end carry a duration.
    EXPECT_FALSE(events[2]->objectForKey("du"));

    // reportQQ sends the account again.
    ZTA4QC::reportQQ(std::string("10002"));
    events = stored();
    ASSERT_EQ(types(events).back(), 1001);
    EXPECT_EQ(events.back()->textForKey("qq"), "10002");
}

TEST_F(ZtaFacade, DisabledCallsDoNothing) {
    ZTA4QCConfig::getInstance().setStatEnable(false);
    ZTA4QC::startWithAppkey(std::string("qqz100"));
    ZTA4QC::trackCustomEvent(std::string("a"), nullptr);
    ZTA4QC::trackCustomKeyValueEvent(std::string("a"), nullptr);
    ZTA4QC::reportQQ(std::string("1"));
    // A begin made while disabled is not remembered, so the end below finds no start even though
    // reporting is on again by then.
    ZTA4QC::trackCustomEventBegin(std::string("t"), nullptr);
    EXPECT_FALSE(ZTA4QCConfig::getInstance().appkey());
    ZTA4QCConfig::getInstance().setStatEnable(true);
    ZTA4QC::trackCustomEventEnd(std::string("t"), nullptr);
    EXPECT_EQ(types(stored()), (std::vector<long long>{}));
}

TEST_F(ZtaFacade, IdsThatAreMissingOrEmpty) {
    ZTA4QC::startWithAppkey(std::string("k"));
    // Starting stores events of its own, so the checks compare with this count instead of zero.
    const std::size_t base = stored().size();
    ZTA4QC::trackCustomEvent(std::nullopt, nullptr);
    ZTA4QC::trackCustomKeyValueEvent(std::string(""), nullptr);
    ZTA4QC::trackCustomKeyValueEventBegin(std::string(""), nullptr);
    ZTA4QC::trackCustomEventEnd(std::string("never begun"), nullptr);
    EXPECT_EQ(stored().size(), base);
    ZTA4QC::trackCustomEvent(std::string(""), nullptr); // an empty id is accepted here
    auto events = stored();
    ASSERT_EQ(events.size(), base + 1);
    EXPECT_EQ(events.back()->textForKey("ei"), "");
}

TEST_F(ZtaFacade, ComingBackAfterThirtySecondsStartsANewSession) {
    setNow(1388534400 + 12 * 3600); // noon, far from midnight
    ZTA4QC::startWithAppkey(std::string("k"));
    // Collects the session ids from the type 2 events, one for each session opened.
    auto sessions = [&] {
        std::vector<long long> ids;
        for (const auto& e : stored())
            if (e->integerForKey("et") == 2) ids.push_back(e->integerForKey("si"));
        return ids;
    };
    ASSERT_EQ(sessions().size(), 1u);

    post(pf::UIApplicationWillResignActiveNotification);
    post(pf::UIApplicationDidEnterBackgroundNotification);
    // One second short of the limit keeps the session; the next round waits exactly 30 seconds and
    // opens a new one.
    driver.advance(29);
    post(pf::UIApplicationWillEnterForegroundNotification);
    post(pf::UIApplicationDidBecomeActiveNotification);
    EXPECT_EQ(sessions().size(), 1u);

    // Resigning active is enough to record the time, without the background notification. Both
    // notifications on return run the check, yet only one session may result.
    post(pf::UIApplicationWillResignActiveNotification);
    driver.advance(30);
    post(pf::UIApplicationWillEnterForegroundNotification);
    post(pf::UIApplicationDidBecomeActiveNotification); // sees the time the first one wrote
    auto ids = sessions();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);

    // A clock set backwards counts as a time-out.
    post(pf::UIApplicationDidEnterBackgroundNotification);
    driver.clock().set(driver.now() - 100);
    post(pf::UIApplicationDidBecomeActiveNotification);
    EXPECT_EQ(sessions().size(), 3u);

    // Within one stay in the foreground events never apply the idle rule.
    driver.advance(120);
    ZTA4QC::trackCustomEvent(std::string("e"), nullptr);
    EXPECT_EQ(sessions().size(), 3u);

    // stopSession, then a check with the idle rule.
    ZTA4QC::stopSession();
    ZTA4QC::startNewSession();
    EXPECT_EQ(sessions().size(), 4u);
}

TEST_F(ZtaFacade, TheFirstCheckAfterLocalMidnightStartsANewSession) {
    pf::TimeZone::setDefault("Asia/Shanghai");
    // 1388505600 is midnight on 1 January 2014 in Shanghai. The event nine seconds later falls at
    // 23:59:59 and stays in the session; one more second reaches 00:00:00 and opens another. Ten
    // seconds in all rule out the idle limit, and in UTC it is still afternoon, so only the local
    // date can cause the change.
    setNow(1388505600 + 86400 - 10); // 23:59:50 in Shanghai
    ZTA4QC::startWithAppkey(std::string("k"));
    driver.advance(9);
    ZTA4QC::trackCustomEvent(std::string("before"), nullptr);
    driver.advance(1);
    ZTA4QC::trackCustomEvent(std::string("after"), nullptr);
    EXPECT_EQ(types(stored()), (std::vector<long long>{2, 1000, 2, 1000}));
}

TEST_F(ZtaFacade, TimedEventDurations) {
    ZTA4QC::startWithAppkey(std::string("k"));
    auto args = pf::arr({pf::str("a"), pf::num(1)});
    ZTA4QC::trackCustomEventBegin(std::string("t"), args);
    driver.advance(0.5);
    // A separate array with equal contents ends the event, because the key is built from the
    // values rather than from the object. Half a second is reported as 1.
    ZTA4QC::trackCustomEventEnd(std::string("t"), pf::arr({pf::str("a"), pf::num(1)}));

    ZTA4QC::trackCustomEventBegin(std::string("t"), args);
    driver.advance(1);
    // Had this restarted the timer, the duration would be 1; the expected 2 counts from the first
    // begin.
    ZTA4QC::trackCustomEventBegin(std::string("t"), args); // keeps the first start
    driver.advance(1);
    ZTA4QC::trackCustomEventEnd(std::string("t"), args);
    ZTA4QC::trackCustomEventEnd(std::string("t"), args); // already ended

    auto props = pf::dict({{"k", pf::str("v")}});
    ZTA4QC::trackCustomKeyValueEventBegin(std::string("kv"), props);
    driver.advance(3);
    // Different properties make a different key, so nothing is stored and the timer runs on until
    // the matching end, 3 seconds after the begin.
    ZTA4QC::trackCustomKeyValueEventEnd(std::string("kv"), pf::dict({{"k", pf::str("other")}})); // another key
    ZTA4QC::trackCustomKeyValueEventEnd(std::string("kv"), props);

    std::vector<long long> durations;
    for (const auto& e : stored())
        if (e->integerForKey("et") == 1000) durations.push_back(e->integerForKey("du"));
    EXPECT_EQ(durations, (std::vector<long long>{1, 2, 3}));
    EXPECT_EQ(stored().back()->dictionaryForKey("kv")->textForKey("k"), "v");

    // The key is the id, a bracket that tells arguments from properties, and then the contents run
    // together.
    EXPECT_EQ(ztaTimedEventKeyWithArgs("id", args.get()), "id[a1");
    EXPECT_EQ(ztaTimedEventKeyWithProps("id", props.get()), "id{kv");

    // A full table of running timed events takes no more.
    ZTA4QCConfig::getInstance().setMaxParallelTimingEvents(1);
    ZTA4QC::trackCustomEventBegin(std::string("one"), nullptr);
    ZTA4QC::trackCustomEventBegin(std::string("two"), nullptr);
    ZTA4QC::trackCustomEventEnd(std::string("two"), nullptr);
    ZTA4QC::trackCustomEventEnd(std::string("one"), nullptr);
    EXPECT_EQ(stored().back()->textForKey("ei"), "one");
}

TEST_F(ZtaFacade, ReportStrategies) {
    // Dropped means that the event is neither sent nor stored, so both counts below must be zero.
    enum Outcome { Sent, Stored, Dropped };
    struct Network {
        const char* name;
        pf::ReachabilityFlags flags;
    } networks[] = {{"offline", kOffline}, {"cellular", kCellular}, {"wifi", kWiFi}};
    // Per network and smart reporting (off, on): the outcome of strategies 1 to 6 and 7 (invalid).
    const Outcome table[3][2][7] = {
        {{Stored, Stored, Stored, Stored, Stored, Stored, Stored},
         {Stored, Stored, Stored, Stored, Stored, Stored, Stored}},
        {{Sent, Stored, Stored, Stored, Stored, Stored, Dropped},
         {Sent, Stored, Stored, Stored, Stored, Stored, Dropped}},
        {{Sent, Stored, Stored, Sent, Stored, Stored, Dropped}, {Sent, Sent, Sent, Sent, Sent, Sent, Sent}},
    };
    for (int n = 0; n < 3; ++n)
        for (int smart = 0; smart < 2; ++smart)
            for (int strategy = 1; strategy <= 7; ++strategy) {
                SCOPED_TRACE(std::string(networks[n].name) + (smart ? " smart" : "") + " strategy " +
                             std::to_string(strategy));
                // Each of the 42 combinations starts with no stored events and no last-sent time,
                // otherwise an earlier one could trigger or delay a send.
                newProcess();
                ::unlink(db().c_str());
                pf::UserDefaults::standard()->removeObjectForKey(ZTA4QC::kDataSentTsKey);
                transport->clear();
                reachability->setFlags(networks[n].flags);
                auto& config = ZTA4QCConfig::getInstance();
                config.setReportStrategy(strategy);
                config.setSmartReporting(smart == 1);
                ZTA4QC::getInstance();
                settle();
                // Discards whatever the launch itself sent, so that only the event below is
                // counted.
                transport->clear();
                ztaDispatchEvent(custom("e"));
                settle();
                const Outcome expected = table[n][smart][strategy - 1];
                EXPECT_EQ(sent().size(), expected == Sent ? 1u : 0u);
                EXPECT_EQ(stored().size(), expected == Stored ? 1u : 0u);
            }
}

TEST_F(ZtaFacade, AFailedImmediateSendStoresTheEventAndASuccessSendsTheStoredOnes) {
    reachability->setFlags(kWiFi);
    ZTA4QCConfig::getInstance().setReportStrategy(1);
    ZTA4QC::getInstance();
    settle();
    // The network is up but the server refuses, so both events must fall back to the database.
    transport->setDefault(RecordingTransport::status(500));
    ztaDispatchEvent(custom("a"));
    ztaDispatchEvent(custom("b"));
    settle();
    EXPECT_EQ(stored().size(), 2u);
    transport->setDefault(RecordingTransport::status(200));
    transport->clear();
    ztaDispatchEvent(custom("c"));
    settle();
    // The success of c is what releases the two stored events; no separate call asks for them.
    EXPECT_EQ(sent().size(), 3u); // c, then a and b
    EXPECT_TRUE(stored().empty());
}

TEST_F(ZtaFacade, StrategyFiveSendsEveryPeriod) {
    // On WiFi, smart reporting would send at once and hide the period, so the test uses cellular.
    reachability->setFlags(kCellular);
    ZTA4QCConfig::getInstance().setSendPeriodMinutes(1440);
    ZTA4QCConfig::getInstance().setReportStrategy(5);
    ZTA4QC::getInstance();
    settle();
    ztaDispatchEvent(custom("first"));
    settle();
    // With no last-sent time yet, the first event starts the period: the time is written although
    // nothing is sent.
    EXPECT_EQ(pf::UserDefaults::standard()->integerForKey(ZTA4QC::kDataSentTsKey), static_cast<long long>(now1970()));
    EXPECT_TRUE(sent().empty());
    const double first = now1970();
    // 1439 of the 1440 minutes have passed, so the second event waits and the recorded time must
    // not move. One more minute completes the period, and the third event takes the other two
    // along.
    driver.advance(1439 * 60);
    ztaDispatchEvent(custom("second"));
    settle();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(pf::UserDefaults::standard()->integerForKey(ZTA4QC::kDataSentTsKey), static_cast<long long>(first));
    driver.advance(60);
    ztaDispatchEvent(custom("third"));
    settle();
    EXPECT_EQ(sent().size(), 3u);
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(pf::UserDefaults::standard()->integerForKey(ZTA4QC::kDataSentTsKey), static_cast<long long>(now1970()));
}

TEST_F(ZtaFacade, StrategyThreeSendsAtTheNextLaunchAndStrategyTwoInBatches) {
    reachability->setFlags(kCellular);
    // No strategy is set here, so this part relies on the default being 3.
    ZTA4QC::getInstance();
    settle();
    for (int i = 0; i < 5; ++i)
        ztaDispatchEvent(custom("e"));
    settle();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(stored().size(), 5u);
    newProcess();
    ZTA4QC::getInstance(); // the next launch
    // sent() settles the queues first, so the launch has finished its work before the count.
    EXPECT_EQ(sent().size(), 5u);
    EXPECT_TRUE(stored().empty());

    transport->clear();
    ZTA4QCConfig::getInstance().setReportStrategy(2);
    // The store is empty at this point, so the count starts at zero: 29 events wait and the 30th
    // sends the whole batch.
    for (int i = 0; i < 29; ++i)
        ztaDispatchEvent(custom("e"));
    settle();
    EXPECT_TRUE(sent().empty());
    ztaDispatchEvent(custom("e"));
    settle();
    EXPECT_EQ(sent().size(), 30u);

    // Strategy 6 waits for a later immediate send, not for the launch.
    transport->clear();
    ZTA4QCConfig::getInstance().setReportStrategy(6);
    ztaDispatchEvent(custom("e"));
    settle(); // stored before the process ends
    newProcess();
    ZTA4QCConfig::getInstance().setReportStrategy(6);
    ZTA4QC::getInstance();
    EXPECT_TRUE(sent().empty());
    // By the table in ReportStrategies, strategy 6 sends at once only on WiFi with smart
    // reporting. That send also brings out the event stored before the relaunch, which makes two.
    reachability->setFlags(kWiFi);
    ztaDispatchEvent(custom("e"));
    EXPECT_EQ(sent().size(), 2u);
}

TEST_F(ZtaFacade, TerminationClosesTheDatabaseAndHibernationStopsTheQueuedWork) {
    ZTA4QC::startWithAppkey(std::string("k"));
    settle();
    post(pf::UIApplicationWillTerminateNotification);
    ZTA4QC::trackCustomEvent(std::string("after"), nullptr); // the database opens again
    EXPECT_EQ(types(stored()).back(), 1000);

    ZTA4QCConfig::getInstance().setStatEnable(false);
    // With WiFi up, the lack of requests can only come from reporting being disabled.
    reachability->setFlags(kWiFi);
    ztaDispatchEvent(custom("x"));
    ZTA4QCStore::getInstance()->sendCachedEvents(-1);
    // This call settles the queues while reporting is still off; enabling it earlier would let the
    // queued work run.
    EXPECT_TRUE(sent().empty());
    ZTA4QCConfig::getInstance().setStatEnable(true);
    EXPECT_FALSE(stored().empty()); // stored events stay
}

} // namespace
