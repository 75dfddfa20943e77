#include "platform/foundation/Literals.h"
#include "sdk/analytics/telvan/TVANBaseEvent.h"
#include "sdk/analytics/telvan/TVANEkv.h"
#include "sdk/analytics/telvan/TVANEvent.h"
#include "sdk/analytics/telvan/TVANJob.h"
#include "sdk/analytics/telvan/TVANTerminate.h"
#include "sdk/analytics/tests/TelvanTestSupport.h"

using namespace telvan_test;

namespace {

std::vector<std::string> keysOf(const std::shared_ptr<pf::Dictionary>& d) {
    std::vector<std::string> out;
    for (const auto& key : d->allKeys())
        out.push_back(key->description());
    std::sort(out.begin(), out.end());
    return out;
}

class TelvanRecords : public TelvanTest {
protected:
    std::vector<std::shared_ptr<pf::Dictionary>> events() {
        std::lock_guard<std::recursive_mutex> guard(TVStatInternal::lock());
        std::vector<std::shared_ptr<pf::Dictionary>> out;
        for (auto& e : TVStat::sharedInternal().lists.events)
            out.push_back(pf::as<pf::Dictionary>(e));
        return out;
    }
};

TEST_F(TelvanRecords, AttributesOfLaunchTerminateAndBatch) {
    TVANLaunch launch;
    launch.session_id = "s";
    EXPECT_EQ(keysOf(launch.attributes()), (std::vector<std::string>{"date", "session_id", "time"}));
    TVANTerminate terminate;
    terminate.session_id = "s";
    EXPECT_EQ(keysOf(terminate.attributes()), (std::vector<std::string>{"date", "duration", "session_id", "time"}));
    terminate.latitude = 30;
    EXPECT_FALSE(terminate.attributes()->objectForKey("lat"));
    TVANJob job;
    EXPECT_FALSE(job.hasTask());
    job.launches.push_back(launch.attributes());
    EXPECT_EQ(keysOf(job.toDictionary(false)->dictionaryForKey("body")), (std::vector<std::string>{"launch"}));
}

TEST_F(TelvanRecords, LabelsAreCutTo256BytesBetweenCharacters) {
    std::string threeByte;
    for (int i = 0; i < 100; i++)
        threeByte += "\xE4\xB8\xAD";
    const struct {
        std::string label;
        std::size_t bytes;
    } cases[] = {{std::string(300, 'a'), 256}, {std::string(256, 'a'), 256}, {threeByte, 255}, {"short", 5}};
    for (const auto& c : cases) {
        TVANEvent event;
        event.event_id = "x";
        event.label = c.label;
        auto label = event.attributes()->textForKey("label");
        EXPECT_EQ(label.size(), c.bytes);
        EXPECT_EQ(c.label.rfind(label, 0), 0u);
    }
}

TEST_F(TelvanRecords, KeyValueEntriesAreLimitedAndCut) {
    std::vector<std::pair<pf::Id, pf::Id>> pairs;
    for (int i = 0; i < 12; i++)
        pairs.emplace_back(pf::str("k" + std::to_string(i)), pf::str("v"));
    TVANEkv twelve("e", std::nullopt, pf::Dictionary::create(pairs));
    EXPECT_EQ(twelve.attributes()->count(), 12u); // id, ts and 10 entries
    TVANEkv mixed("e", std::nullopt,
                  pf::dict({{std::string(200, 'k'), pf::str(std::string(300, 'v'))}, {"n", pf::num(5)}}));
    auto attributes = mixed.attributes();
    EXPECT_EQ(attributes->textForKey(std::string(128, 'k')), std::string(256, 'v'));
    EXPECT_EQ(attributes->intForKey("n"), 5);
    TVANEkv shadow("e", std::nullopt, pf::dict({{"id", pf::str("replaced")}}));
    EXPECT_EQ(shadow.attributes()->textForKey("id"), "replaced");
}

TEST_F(TelvanRecords, EventIdsAndCountedEvents) {
    start(0);
    const std::pair<std::string, bool> ids[] = {
        {std::string(128, 'a'), true}, {std::string(129, 'a'), false}, {"   ", false}, {"", false}};
    for (const auto& [id, accepted] : ids) {
        const auto before = events().size();
        TVStat::event(id);
        EXPECT_EQ(events().size(), before + (accepted ? 1 : 0)) << id.size();
    }
    TVStat::event("x");
    auto x = events().back();
    EXPECT_EQ(x->textForKey("tag"), "x");
    EXPECT_EQ(x->textForKey("label"), "x");
    EXPECT_EQ(x->intForKey("acc"), 1);
    TVStat::eventAcc("y", 3);
    auto y = events().back();
    EXPECT_FALSE(y->objectForKey("label"));
    EXPECT_EQ(y->intForKey("acc"), 3);
    EXPECT_FALSE(y->objectForKey("du"));
    TVStat::eventDurations("z", "l", 250);
    EXPECT_EQ(events().back()->intForKey("du"), 250);
}

TEST_F(TelvanRecords, TimedEventsEndTheLaterBegunAndDropSixHours) {
    start(0);
    const struct {
        double seconds;
        bool recorded;
    } cases[] = {{21599.999, true}, {21600.0, false}};
    for (const auto& c : cases) {
        const auto before = events().size();
        TVStat::beginEvent("long");
        driver.clock().advance(c.seconds);
        TVStat::endEvent("long");
        EXPECT_EQ(events().size(), before + (c.recorded ? 1 : 0)) << c.seconds;
        if (c.recorded) {
            EXPECT_NEAR(events().back()->intForKey("du"), 21599999, 1);
        }
        std::lock_guard<std::recursive_mutex> guard(TVStatInternal::lock());
        EXPECT_TRUE(TVStat::sharedInternal().eventBeginTimes["longlong"].empty());
    }
    TVStat::beginEvent("twice");
    driver.clock().advance(2);
    TVStat::beginEvent("twice");
    driver.clock().advance(1);
    TVStat::endEvent("twice");
    EXPECT_NEAR(events().back()->intForKey("du"), 1000, 1);
    TVStat::endEvent("twice");
    EXPECT_NEAR(events().back()->intForKey("du"), 3000, 1);
    const auto count = events().size();
    TVStat::endEvent("twice");
    TVStat::endEvent("never");
    EXPECT_EQ(events().size(), count);
}

TEST_F(TelvanRecords, PageViewsCountWholeSeconds) {
    start(0);
    const struct {
        double beginAt, endAt;
        int seconds; // 0: nothing recorded
    } cases[] = {{0.1, 0.9, 0}, {0.9, 1.1, 1}, {0.0, 5.5, 5}};
    const double base = driver.now();
    for (const auto& c : cases) {
        driver.clock().set(base + c.beginAt);
        TVStat::beginLogPageView("Page");
        driver.clock().set(base + c.endAt);
        const auto before = TVStat::telvanPageViews() ? TVStat::telvanPageViews()->count() : 0;
        TVStat::endLogPageView("Page");
        const auto after = TVStat::telvanPageViews() ? TVStat::telvanPageViews()->count() : 0;
        EXPECT_EQ(after, before + (c.seconds ? 1 : 0)) << c.endAt;
        if (c.seconds) {
            auto pair = pf::as<pf::Array>(TVStat::telvanPageViews()->lastObject());
            EXPECT_EQ(pair->objectAtIndex(1)->intValue(), c.seconds);
        }
    }
    TVStat::endLogPageView("Never");
    TVStat::beginLogPageView("Twice");
    driver.clock().advance(3);
    TVStat::beginLogPageView("Twice");
    driver.clock().advance(1);
    TVStat::endLogPageView("Twice");
    auto pair = pf::as<pf::Array>(TVStat::telvanPageViews()->lastObject());
    EXPECT_EQ(pair->objectAtIndex(1)->intValue(), 1);
}

TEST_F(TelvanRecords, KeyValueEventsGoIntoTheSessionMap) {
    start(0);
    becomeActive();
    TVStat::event("kv", pf::Dictionary::create());
    TVStat::event("kv", pf::dict({{"a", pf::str("1")}}));
    TVStat::beginEvent("kvt", "pk", pf::dict({{"b", pf::str("2")}}));
    driver.clock().advance(2);
    TVStat::endEventPrimarykey("kvt", "pk");
    resignActive();
    becomeActive();
    auto sent = uploads(primary);
    ASSERT_EQ(sent.size(), 2u);
    auto ekv = sent[1]->dictionaryForKey("body")->arrayForKey("ekv");
    ASSERT_TRUE(ekv);
    std::size_t records = 0;
    for (const auto& map : *ekv)
        for (const auto& list : pf::as<pf::Dictionary>(map)->allValues())
            records += pf::as<pf::Array>(list)->count();
    EXPECT_EQ(records, 2u);
}

} // namespace
