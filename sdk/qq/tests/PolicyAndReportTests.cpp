/*
 * Drives the policy download and the usage reports against a loopback HTTP server and a throwaway
 * home directory. A test sets the server's reply, calls the manager or the report functions, lets
 * the run loop handle the answer, and then looks at the requests received, the settings in memory,
 * the saved property list and the analytics SDK's state. The policy manager, the main bundle and
 * the analytics configuration are process-wide, so the fixture resets the first two around the
 * environment variables that name the hosts. Waiting matters as much as calling: a check made
 * before the replies are handled would see the old settings.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/base/Clock.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/String.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"
#include "sdk/analytics/tests/ZtaTestSupport.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ConfigManager.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZCDataReport.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZcApiTool.h"

namespace {

using pf::FakeHttpServer;

constexpr const char* kPolicy = "/qqconnectopen/openapi/policy_conf";

// On the analytics SDK's test base: its events go to a recording transport, its database to the test's home.
class PolicyTest : public zta_test::ZtaTest {
protected:
    // Built together with the fixture, so its port is known by the time SetUp needs it.
    FakeHttpServer server;

    void SetUp() override {
        zta_test::ZtaTest::SetUp();
        // Both hosts go into the environment before the bundle and the manager are reset, so that
        // what is built afterwards sees the loopback server and not values kept from an earlier
        // test.
        std::string host = "http://127.0.0.1:" + std::to_string(server.port());
        ::setenv("KM_INFO_ZCOpenCGIHost", host.c_str(), 1);
        ::setenv("KM_INFO_ZCReportHost", host.c_str(), 1);
        pf::Bundle::resetMain();
        ConfigManager::resetInstanceForTesting();
        // The default policy reply is accepted but carries no setting. A test that needs another
        // reply routes the same path again before it triggers the fetch.
        server.route(kPolicy, FakeHttpServer::Response::text(200, "{\"ret\":0}"));
        server.route("/report/report", FakeHttpServer::Response::text(200, "ok"));
    }
    void TearDown() override {
        ConfigManager::resetInstanceForTesting();
        ::unsetenv("KM_INFO_ZCOpenCGIHost");
        ::unsetenv("KM_INFO_ZCReportHost");
        zta_test::ZtaTest::TearDown();
    }
    // The custom events in the analytics SDK's store that name the interface.
    size_t storedApiEvents(const std::string& name) {
        // Event writes may still be queued when a test asks, so the count is taken once the work
        // has finished.
        driver.waitUntilIdle();
        ZTA4QCSqlRows rows;
        ZTA4QCStore::ztaSqlQuery(ZTA4QCStore::getInstance()->getDB(), &rows, "select content from events");
        size_t count = 0;
        // Each row adds 0 or 1, and both texts must occur in the same event. The match is by
        // substring, so a name that is part of a longer one would be counted as well.
        for (const auto& row : rows)
            count += row[0].find("requireApi") != std::string::npos && row[0].find(name) != std::string::npos;
        return count;
    }
    // Policy requests and action reports share one server, so requestCount() alone can't tell how
    // often the policy was fetched.
    size_t policyFetches() const {
        size_t count = 0;
        for (const auto& request : server.requests())
            count += request.path == kPolicy;
        return count;
    }
    // Runs the main run loop until the server has answered `count` requests in all and the replies are handled.
    void settle(size_t count) {
        // The count is a total since the server started, not an increment: the wait after a second
        // request passes 2. An answer sent is not yet an answer handled, which is why idling and
        // draining follow. A failed ASSERT leaves only this helper, and the test goes on.
        ASSERT_TRUE(driver.runMainUntil([&] { return server.answeredCount() >= count; }, 0));
        driver.waitUntilIdle();
        driver.drainMain();
    }
    // The clock counts from 2001 while the saved stamp counts from 1970, hence the added offset.
    double now1970() const { return pf::Clock::currentTime() + pf::kTimeIntervalSince1970; }
    // Gives null when no file has been saved, which the reply table uses to tell whether a reply
    // was written to disk.
    pf::Id saved() const {
        return pf::PropertyList::propertyListWithContentsOfFile(home.documents() + "/ZCSdkConfig.plist");
    }
};

TEST_F(PolicyTest, FirstLaunchFetchesAndAReplySwitchesReportingOff) {
    auto manager = ConfigManager::GetInstance();
    manager->setAppid("100");
    EXPECT_TRUE(manager->isDataReportEnable());
    EXPECT_EQ(manager->config()->doubleForKey("ConfigTimeFrequency"), 24);
    // Replaces the default reply before the update is triggered; the two expectations above hold
    // for the built-in defaults, with nothing fetched yet.
    server.route(kPolicy, FakeHttpServer::Response::text(200, "{\"ret\":0,\"Common_ta_enable\":0}"));
    manager->updateConfig();
    settle(1);
    auto request = server.requests().at(0);
    EXPECT_EQ(request.target, std::string(kPolicy) +
                                  "?client_id=100&sdkv=2.2&sdkp=i&status_os=7.0&status_version=7&status_machine=" +
                                  ZcApiTool::ZCOSDKdeviceMachine() + "&format=json&oauth_consumer_key=100");
    EXPECT_FALSE(manager->isDataReportEnable());
    EXPECT_FALSE(ZTA4QCConfig::getInstance().statEnable());
    auto file = pf::as<pf::Dictionary>(saved());
    ASSERT_TRUE(file);
    // Exact equality of doubles works here because the test clock moves only when the driver moves
    // it, so the stamp taken while handling the reply still equals the present time.
    EXPECT_EQ(file->doubleForKey("ConfigTimeStamp"), now1970());
    EXPECT_FALSE(file->boolForKey("DataReportEnable"));
}

TEST_F(PolicyTest, RepliesAsATable) {
    struct Case {
        const char* reply;
        bool saves;
        double frequency;
    };
    // A frequency given as the text "12" is ignored, and so is a reply with a non-zero "ret";
    // neither leaves a file. In the last row the number 12 is taken and saved, while the version
    // given as the number 5 is not, so the version stays "3.5.0".
    const Case cases[] = {{"{\"ret\":0,\"Common_frequency\":\"12\"}", false, 24},
                          {"{\"ret\":0}", false, 24},
                          {"{\"ret\":3,\"Common_frequency\":12}", false, 24},
                          {"{\"ret\":0,\"Common_frequency\":12,\"Common_SSO_QzoneVersion\":5}", true, 12}};
    for (const Case& c : cases) {
        // The manager is dropped and its file deleted before the next one is built; otherwise the
        // 12 of one row could be loaded as the starting value of another.
        ConfigManager::resetInstanceForTesting();
        std::remove((home.documents() + "/ZCSdkConfig.plist").c_str());
        // Starts from off, so that finding the switch on afterwards proves the reply turned it on.
        ZTA4QCConfig::getInstance().setStatEnable(false);
        server.route(kPolicy, FakeHttpServer::Response::text(200, c.reply));
        auto manager = ConfigManager::GetInstance();
        // Requests of earlier rows stay counted, so the wait is for one more than the present
        // total.
        size_t before = server.requestCount();
        EXPECT_TRUE(manager->requestConfig());
        settle(before + 1);
        EXPECT_EQ(saved() != nullptr, c.saves) << c.reply;
        EXPECT_EQ(manager->config()->doubleForKey("ConfigTimeFrequency"), c.frequency) << c.reply;
        EXPECT_EQ(manager->config()->textForKey("CommonSSoQZoneVersion"), "3.5.0");
        // The analytics switch follows the policy after every accepted reply.
        bool accepted = std::string(c.reply).find("\"ret\":3") == std::string::npos;
        EXPECT_EQ(ZTA4QCConfig::getInstance().statEnable(), accepted) << c.reply;
    }
}

TEST_F(PolicyTest, RefreshPeriod) {
    // The reply has to change a setting: as the table above shows, one without a usable setting
    // saves nothing.
    server.route(kPolicy, FakeHttpServer::Response::text(200, "{\"ret\":0,\"Common_SSO\":2}"));
    auto manager = ConfigManager::GetInstance();
    manager->updateConfig();
    settle(1);
    ASSERT_EQ(policyFetches(), 1u);
    double stamp = manager->config()->doubleForKey("ConfigTimeStamp");
    EXPECT_EQ(stamp, now1970());
    // At exactly 86400 seconds the policy still counts as fresh; one second more, 86401, brings
    // the second fetch.
    driver.advance(24 * 3600);
    manager->updateConfig();
    driver.waitUntilIdle();
    EXPECT_EQ(policyFetches(), 1u);
    driver.advance(1);
    manager->updateConfig();
    settle(2);
    EXPECT_EQ(policyFetches(), 2u);

    // The saved switches come back in the next process.
    ConfigManager::resetInstanceForTesting();
    EXPECT_EQ(ConfigManager::GetInstance()->config()->intForKey("CommonSSo"), 2);
}

TEST_F(PolicyTest, AnUnreadableSavedFileGivesTheDefaults) {
    std::ofstream(home.documents() + "/ZCSdkConfig.plist") << "not a property list";
    auto manager = ConfigManager::GetInstance();
    EXPECT_TRUE(manager->isDataReportEnable());
    EXPECT_EQ(manager->config()->doubleForKey("ConfigTimeFrequency"), 24);
    // The defaults are complete, eight entries, and not a partial set left by the failed read.
    EXPECT_EQ(manager->config()->count(), 8u);
}

TEST_F(PolicyTest, ActionReports) {
    // The elapsed time is cut to whole seconds, 2.9 giving elt=2, and an absent version is
    // replaced by the default "ios.SDK.1.8".
    EXPECT_TRUE(ZCDataReport::reportDataWithTime(0, pf::str("10655"), "100", 2.9, std::nullopt));
    settle(1);
    EXPECT_EQ(server.requests().at(0).target, "/report/report?strValue=100&nValue=10655&qver=ios.SDK.1.8&elt=2&tag=0");
    // An absent first value drops strValue from the query altogether, and a version that is given
    // replaces the default.
    EXPECT_TRUE(ZCDataReport::reportData(0, pf::str("10653"), std::nullopt, "v9"));
    settle(2);
    EXPECT_EQ(server.requests().at(1).target, "/report/report?nValue=10653&qver=v9&tag=0");

    // Kinds 1 and 2 return true yet send nothing, so the result alone does not show that a request
    // went out. The unchanged total of 2 at the end proves it.
    EXPECT_TRUE(ZCDataReport::reportData(1, pf::str("10653"), "100", std::nullopt));
    EXPECT_TRUE(ZCDataReport::reportDataWithTime(2, pf::str("10655"), "100", 1, std::nullopt));
    // The identifier must be a string object: a number with the same digits is refused, as is
    // null.
    EXPECT_FALSE(ZCDataReport::reportData(0, pf::num(10653), "100", std::nullopt));
    EXPECT_FALSE(ZCDataReport::reportBonuliData(nullptr, "100", std::nullopt));
    driver.waitUntilIdle();
    driver.drainMain();
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(PolicyTest, ReportingOffStopsAnalyticsButNotTheScript) {
    auto manager = ConfigManager::GetInstance();
    // Changes the live settings directly, so reporting is already off before anything has been
    // fetched.
    manager->config()->setObject(pf::boolean(false), "DataReportEnable");
    ZCDataReport::ztaStart("100");
    EXPECT_EQ(ZTA4QCConfig::getInstance().appkey(), std::nullopt);
    ZCDataReport::ztaReportApi("user/set_user_face");
    settle(1);
    EXPECT_EQ(policyFetches(), 1u) << "the policy is refreshed all the same";
    EXPECT_EQ(storedApiEvents("user/set_user_face"), 0u);

    // The default reply brings no switch of its own, so the false set by hand survives the refresh
    // and is copied to the analytics SDK.
    EXPECT_FALSE(ZTA4QCConfig::getInstance().statEnable()) << "the refreshed policy switched analytics off";

    // The script switches analytics on and starts it without consulting the policy.
    ZCDataReport::js_ztaSetEnable(true);
    ZCDataReport::js_ztaStart("100");
    EXPECT_EQ(ZTA4QCConfig::getInstance().appkey(), std::string(ZTA4QC::kAppkeyPrefix) + "100");
    EXPECT_EQ(ZTA4QCConfig::getInstance().channel(), "ROVevevir");
    EXPECT_EQ(ZTA4QCConfig::getInstance().sendPeriodMinutes(), 1440u);
    EXPECT_EQ(ZTA4QCConfig::getInstance().reportStrategy(), 5);
}

} // namespace

namespace {

TEST_F(PolicyTest, ApiUseEventsReachTheAnalyticsSDK) {
    server.route(kPolicy, FakeHttpServer::Response::text(200, "{\"ret\":0,\"Common_ta_enable\":1}"));
    ZCDataReport::ztaStart("100");
    EXPECT_EQ(ZTA4QCConfig::getInstance().appkey(), std::string(ZTA4QC::kAppkeyPrefix) + "100");
    ZCDataReport::ztaReportApi("story");
    // One policy fetch is expected from the start and report calls; its answer is handled before
    // the events are counted.
    settle(1);
    EXPECT_EQ(storedApiEvents("story"), 1u);
    ZCDataReport::js_ztaReportApi("requireApi", "user/set_user_face");
    EXPECT_EQ(storedApiEvents("user/set_user_face"), 1u);
}

} // namespace

namespace {

// The whole way out: the data report's event through the analytics SDK's own dispatcher and its HTTP transport
// to the ZTA service, which here is a server on loopback that deciphers what it receives.
TEST_F(PolicyTest, ApiUseEventsArePostedToTheZtaService) {
    FakeHttpServer zta;
    zta.route("/qqconnectutil/sdk", FakeHttpServer::Response::text(200, ""));
    ::setenv("KM_INFO_ZTA4QCServiceHost", ("127.0.0.1:" + std::to_string(zta.port())).c_str(), 1);
    // The service host is read through the bundle, so the bundle is reset after the variable is
    // set and before the data configuration is built anew.
    pf::Bundle::resetMain();
    ZTA4QCHttpTransport::setShared(nullptr); // the platform's HTTP stack, not the recording one
    ZTA4QCDataConfigHolder::initSingleton({});
    reachability->setFlags(zta_test::kWiFi); // on Wi-Fi, smart reporting sends at once

    server.route(kPolicy, FakeHttpServer::Response::text(200, "{\"ret\":0,\"Common_ta_enable\":1}"));
    ZCDataReport::ztaStart("100");
    // The session's start goes out first, on its own.
    ASSERT_TRUE(driver.runMainUntil([&] { return zta.requestCount() > 0; }, 0));
    driver.waitUntilIdle();
    // Taken after the session's own posts have settled, so the next wait can end only on a later
    // post, the one that carries the interface event.
    const size_t sessionPosts = zta.requestCount();
    ZCDataReport::ztaReportApi("user/set_user_face");
    ASSERT_TRUE(driver.runMainUntil([&] { return zta.requestCount() > sessionPosts; }, 0));
    driver.waitUntilIdle();
    // The recording transport stayed unused, so the posts really went through the HTTP stack.
    EXPECT_TRUE(transport->requests().empty());

    const auto requests = zta.requests();
    ASSERT_FALSE(requests.empty());
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/qqconnectutil/sdk");
    }
    // Only the last post is decoded, since the earlier ones belong to the session start and need
    // not hold the interface event.
    const std::string decoded = zta_test::decodeZtaRequests(home.tmp(), {requests.back()});
    EXPECT_NE(decoded.find("\"ei\":\"requireApi\""), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("user/set_user_face"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("\"ky\":\"" + std::string(ZTA4QC::kAppkeyPrefix) + "100\""), std::string::npos) << decoded;
}

} // namespace
