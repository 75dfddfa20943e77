/*
 * Checks when uploads leave under the report policies, and how TVStat bounds or replaces the
 * values it is given. The policy tests play short scripts on virtual time and compare the primary
 * host's request count after each step. The facade tests call TVStat directly and read the outcome
 * from its getters, from sent uploads or from the saved job file.
 */
#include <sstream>

#include "sdk/analytics/tests/TelvanTestSupport.h"

using namespace telvan_test;

namespace {

// A script of steps, each followed by the number of uploads the primary host has seen by then:
// "active", "resign" and "event" post the life-cycle notification or record an event; "+N" moves virtual time
// N seconds on.
struct PolicyCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    int publicPolicy;
    const char* osVersion;
    bool network;
    bool storedPolicy6;
    const char* script;
};

// Counts are running totals. In policy6_by_interval the first activation sends one upload and the
// event right after it adds none. Moving on 11 seconds passes the 10 second interval but sends
// nothing by itself; the next event does, making 2. The resign comes too soon, and after another
// 11 seconds the activation makes 3.
const PolicyCase kPolicyCases[] = {
    {"policy0_sends_at_session_start_only", 0, "7.0", true, false, "active=1 event=1 resign=1 active=2"},
    {"first_launch_one_second_after_start", 0, "7.0", true, false, "+0.5=0 +0.6=1 active=2"},
    {"policy4_once_per_calendar_day", 4, "7.0", true, false, "active=1 resign=1 active=1 resign=1 +86400=1 active=2"},
    {"policy6_by_interval", 6, "7.0", true, false, "active=1 event=1 +11=1 event=2 resign=2 +11=2 active=3"},
    {"policy7_sends_at_session_end", 7, "7.0", true, false, "active=0 event=0 resign=1"},
    {"policy7_below_os_4_is_policy1", 7, "3.1", true, false, "active=1 resign=1"},
    {"no_network_no_upload", 0, "7.0", false, false, "active=0 event=0 resign=0"},
    {"no_launch_record_yet", 7, "7.0", true, false, "resign=0 active=0 resign=1"},
    {"stored_report_policy_overrides", 0, "7.0", true, true, "active=1 event=1 +11=1 event=2"},
};

class TelvanPolicy : public TelvanTest, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(TelvanPolicy, SendsByPolicyAndPhase) {
    const PolicyCase& c = GetParam();
    // The profile is copied, changed and set again. It, the network and the stored policy must be
    // in place before start, so that the run begins under the row's conditions.
    pf::DeviceProfile profile = *pf::DeviceProfile::current();
    profile.systemVersion = c.osVersion;
    pf::DeviceProfile::setCurrent(profile);
    if (!c.network) setInterfaces({});
    if (c.storedPolicy6) pf::UserDefaults::standard()->setInteger(6, "report_policy");
    start(c.publicPolicy);

    std::istringstream script(c.script);
    std::string step;
    while (script >> step) {
        // "+0.6=1" splits into the action "+0.6" and the expected count 1, so a step needs its '='
        // and no spaces inside.
        const auto eq = step.find('=');
        const std::string action = step.substr(0, eq);
        const std::size_t expected = std::stoul(step.substr(eq + 1));
        if (action == "active")
            becomeActive();
        else if (action == "resign")
            resignActive();
        else if (action == "event") {
            TVStat::event("tap");
            settle();
        } else {
            // Anything that is not a known word is taken as a time step: the first character is
            // dropped and the rest is read as seconds. A mistyped word ends up here too, and stod
            // throws when it finds no number.
            driver.advance(std::stod(action.substr(1)));
            settle();
        }
        EXPECT_EQ(primary.requestCount(), expected) << "after " << step;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TelvanPolicy, ::testing::ValuesIn(kPolicyCases),
                         [](const auto& info) { return std::string(info.param.name); });

class TelvanFacade : public TelvanTest {};

TEST_F(TelvanFacade, PublicPoliciesMapOntoJobPolicies) {
    // Only 4, 6 and 7 have a job policy of their own (3, 6 and 2); the rest, including the
    // out-of-range 8 and -1, become 1.
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 3},
                                         {5, 1}, {6, 6}, {7, 2}, {8, 1}, {-1, 1}};
    for (auto [publicPolicy, jobPolicy] : cases) {
        TVStat::setReportPolicy(publicPolicy);
        EXPECT_EQ(TVStat::reportPolicy(), jobPolicy) << publicPolicy;
    }
}

TEST_F(TelvanFacade, SendIntervalAndLocationBounds) {
    // A value outside the range reads back as 10 rather than as the nearest bound.
    for (double bad : {5.0, 90000.0}) {
        TVStat::setLogSendInterval(bad);
        EXPECT_EQ(TVStat::logSendInterval(), 10.0);
    }
    TVStat::setLogSendInterval(30);
    EXPECT_EQ(TVStat::logSendInterval(), 30.0);

    start(0);
    becomeActive();
    TVStat::setLatitude(0, 30);
    TVStat::setLatitude(30, 120);
    resignActive();
    becomeActive();
    resignActive();
    becomeActive();
    // Policy 0 uploads on activation, so three activations give three uploads. The record of a
    // session's end waits for the next one: sent[1] carries the end of the first session, sent[2]
    // that of the second.
    auto sent = uploads(primary);
    ASSERT_EQ(sent.size(), 3u);
    auto terminates = sent[1]->dictionaryForKey("body")->arrayForKey("terminate");
    ASSERT_EQ(terminates->count(), 1u);
    auto first = pf::as<pf::Dictionary>(terminates->objectAtIndex(0));
    EXPECT_EQ(first->doubleForKey("lat"), 30);
    EXPECT_EQ(first->doubleForKey("lng"), 120);
    EXPECT_GT(first->integerForKey("gps_time"), 0);
    auto second = pf::as<pf::Dictionary>(sent[2]->dictionaryForKey("body")->arrayForKey("terminate")->objectAtIndex(0));
    // The location went out with the first session's end and is not repeated, since no new one was
    // set during the second session.
    EXPECT_FALSE(second->objectForKey("lat"));
}

TEST_F(TelvanFacade, SessionDurationCapsAbove7200Seconds) {
    // Above 7200 whole seconds the length is recorded as 60, not as 7200. The fraction is dropped
    // before the comparison: 7200.9 becomes 7200 and is kept, while 7201 becomes 60.
    const std::pair<double, double> cases[] = {{7200, 7200}, {7201, 60}, {7200.9, 7200}};
    for (auto [length, recorded] : cases) {
        // Clears what the previous length left behind, so the last terminate record belongs to
        // this case.
        TVStat::resetForTesting();
        start(0);
        becomeActive();
        driver.clock().advance(length);
        resignActive();
        auto dictionary = TVStat::sharedInternal().loadJobDataFromFile();
        auto terminates = dictionary->dictionaryForKey("body")->arrayForKey("terminate");
        ASSERT_TRUE(terminates) << length;
        EXPECT_EQ(pf::as<pf::Dictionary>(terminates->lastObject())->doubleForKey("duration"), recorded) << length;
    }
}

TEST_F(TelvanFacade, SecondSessionEndWritesATerminateWithoutSessionId) {
    start(0);
    becomeActive();
    driver.clock().advance(5);
    resignActive();
    // The session already ended with the resign, so this ends it a second time. The session id is
    // gone by then, but the duration of 5 seconds is still written.
    post(pf::UIApplicationWillTerminateNotification);
    auto body = TVStat::sharedInternal().loadJobDataFromFile()->dictionaryForKey("body");
    ASSERT_TRUE(body);
    // The second save replaced the file: the records of the first one left memory with it and are in neither.
    auto terminates = body->arrayForKey("terminate");
    ASSERT_TRUE(terminates);
    auto last = pf::as<pf::Dictionary>(terminates->lastObject());
    EXPECT_FALSE(last->objectForKey("session_id"));
    EXPECT_EQ(last->doubleForKey("duration"), 5);
}

TEST_F(TelvanFacade, DelegateAnswersKeyAndChannel) {
    struct Delegate : TVStatDelegate {
        bool respondsToAppKey() const override { return true; }
        pf::Id appKey() override { return pf::String::create("fromdelegate"); }
        bool respondsToChannelId() const override { return true; }
        // An empty channel from the delegate counts as none, so "App Store" is used.
        pf::Id channelId() override { return pf::String::create(""); }
    };
    auto delegate = std::make_shared<Delegate>();
    TVStat::setDelegate(delegate, 0);
    EXPECT_EQ(TVStat::sharedInstance().appKey(), "fromdelegate");
    EXPECT_EQ(TVStat::sharedInstance().channelId(), "App Store");
    TVStat::startWithAppkey(kAppKey, 0, "market");
    EXPECT_EQ(TVStat::sharedInstance().appKey(), kAppKey);
    EXPECT_EQ(TVStat::sharedInstance().channelId(), "market");
    // An empty key leaves the earlier one in force; it does not bring back the delegate's.
    TVStat::startWithAppkey("", 0, "");
    EXPECT_EQ(TVStat::sharedInstance().appKey(), kAppKey);
}

} // namespace
