/*
 * Exercises remote configuration and the update check against a fake primary and backup host. A
 * test routes a reply, calls TVStat, lets the work settle, and then looks at the getters, the
 * stored defaults, the recorded requests, the alert or the delegate. The fixture installs its
 * alert recorder and URL handlers before it starts TVStat, and removes these process-wide hooks
 * afterwards.
 */
#include "platform/base/Thread.h"
#include "platform/device/OtherApps.h"
#include "platform/foundation/Literals.h"
#include "platform/testing/NotificationRecorder.h"
#include "sdk/analytics/telvan/TVStatUpdateAlert.h"
#include "sdk/analytics/tests/TelvanTestSupport.h"

using namespace telvan_test;
using Response = pf::FakeHttpServer::Response;

namespace {

constexpr const char* kConfig = "/check_config_update";
constexpr const char* kUpdate = "/api/check_app_update";

// The request dictionary of a configuration or update request, read by the platform's JSON reader.
std::shared_ptr<pf::Dictionary> requestOf(const pf::FakeHttpServer::Request& request) {
    // The JSON travels percent-encoded in a form field. "content=" is 8 characters long, so
    // decoding begins at offset 8; a body without that prefix gives null, which callers must check
    // before reading keys.
    if (request.body.rfind("content=", 0) != 0) return nullptr;
    return pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(percentDecode(request.body.substr(8))));
}

// Stands in for the real alert. It keeps the callback of the latest alert, so a test can press a
// button by calling tapped with its index; a newer alert replaces that callback.
struct AlertRecorder : TVStatUpdateAlertPresenter {
    std::vector<Alert> shown;
    Tapped tapped;
    void show(const Alert& alert, Tapped t) override {
        shown.push_back(alert);
        tapped = std::move(t);
    }
};

class TelvanOnlineConfig : public TelvanTest {
protected:
    std::shared_ptr<AlertRecorder> alerts = std::make_shared<AlertRecorder>();
    std::vector<std::string> opened;

    void SetUp() override {
        TelvanTest::SetUp();
        TVStatUpdateAlertPresenter::setShared(alerts);
        // "file" and "javascript" are registered as well, so an empty opened list means the
        // address was turned down, not that no app was there to take it. The handlers capture
        // this, which is why TearDown has to remove them before the fixture is destroyed.
        for (const char* scheme : {"itms-apps", "https", "file", "javascript"})
            pf::OtherApps::registerApp(scheme, [this](const std::string& url) { opened.push_back(url); });
        start(0);
    }
    void TearDown() override {
        TVStatUpdateAlertPresenter::setShared(nullptr);
        pf::OtherApps::removeAll();
        TelvanTest::TearDown();
    }
    // Answers one configuration request from the primary host and waits until the reply has been
    // handled. The route stays in place, so a later updateOnlineConfig would get the same reply
    // unless the test routes another.
    void configure(const std::string& reply) {
        primary.route(kConfig, Response::text(200, reply));
        TVStat::updateOnlineConfig();
        settle();
    }
};

TEST_F(TelvanOnlineConfig, ReplyChangesPolicyIntervalAndParameters) {
    configure(R"({"report_policy": 6, "report_interval": 30, "config_update": "Yes", "last_config_time": "t1",
                  "online_params": {"greeting": "hi"}})");
    EXPECT_EQ(TVStat::reportPolicy(), 6);
    EXPECT_EQ(TVStat::logSendInterval(), 30.0);
    EXPECT_EQ(TVStat::getConfigParams("greeting").value_or(""), "hi");
    EXPECT_FALSE(TVStat::getConfigParams("missing"));
    // Requests are picked by position: index 0 here and index 1 below are the two configuration
    // requests, so nothing else may reach the primary host before them.
    auto request = requestOf(primary.requests()[0]);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->textForKey("type"), "online_config");
    EXPECT_EQ(request->textForKey("sdk_version"), "2.2.1.SlotUDID");
    // Nothing had been stored when this request was built, so it has no policy to report; the
    // second one below carries the 6.
    EXPECT_FALSE(request->objectForKey("report_policy"));
    EXPECT_EQ(primary.requests()[0].headers.get("Content-Type"), "application/x-www-form-urlencoded");

    // The stored policy wins over the app's at the next start, and the next request carries what was stored.
    TVStat::startWithAppkey(kAppKey, 0, "");
    // Setting policy 0 normally reads back as 1, so a 6 here can only come from the stored reply.
    EXPECT_EQ(TVStat::reportPolicy(), 6);
    configure(R"({"config_update": "No"})");
    auto second = requestOf(primary.requests()[1]);
    EXPECT_EQ(second->intForKey("report_policy"), 6);
    EXPECT_EQ(second->textForKey("last_config_time"), "t1");
    EXPECT_EQ(backup.requestCount(), 0u);
}

TEST_F(TelvanOnlineConfig, IntervalsOutOfRangeAndUpperCaseYes) {
    // 5 is too short and 100000 too long. Neither is clamped to the nearest bound: both end up
    // stored as 10.
    for (int interval : {5, 100000}) {
        configure(R"({"report_interval": )" + std::to_string(interval) + "}");
        EXPECT_EQ(pf::UserDefaults::standard()->integerForKey("telvan_report_interval"), 10);
    }
    // The flag is compared with its case: "Yes" makes the time and parameters stick in the other
    // tests, while "YES" leaves both unset. The update check, by contrast, is answered with "YES".
    configure(R"({"config_update": "YES", "last_config_time": "t2", "online_params": {"a": "b"}})");
    EXPECT_FALSE(pf::UserDefaults::standard()->objectForKey("last_config_time"));
    EXPECT_FALSE(TVStat::getConfigParams());
}

TEST_F(TelvanOnlineConfig, BadRepliesNeverCrashAndLoseNothing) {
    configure(R"({"config_update": "Yes", "last_config_time": "t1", "online_params": {"kept": "yes"}})");
    // The replies go from text that is not JSON, through JSON that is not a dictionary, to
    // dictionaries with values of the wrong type. The last one even has the accepted "Yes", yet
    // its list must not replace the stored parameters.
    for (const char* reply : {"<html>not json</html>", "[1, 2]", "\"text\"",
                              R"({"report_policy": "abc", "report_interval": [1], "config_update": 5})",
                              R"({"config_update": "Yes", "last_config_time": null, "online_params": [1]})"}) {
        configure(reply);
        EXPECT_EQ(TVStat::getConfigParams("kept").value_or(""), "yes") << reply;
    }
    EXPECT_EQ(backup.requestCount(), 0u); // a reply that is not JSON still counts as a reply
}

TEST_F(TelvanOnlineConfig, BothHostsDownStillNotifyOnTheMainThread) {
    // Parameters are stored first, while the primary host still answers, so the notification after
    // the failure has something to carry.
    configure(R"({"config_update": "Yes", "last_config_time": "t1", "online_params": {"kept": "yes"}})");
    // The two hosts fail in different ways, and the backup is asked once after the primary has
    // failed.
    primary.route(kConfig, actionReply(pf::FakeHttpServer::Action::Reset));
    backup.route(kConfig, actionReply(pf::FakeHttpServer::Action::Close));
    // The recorder has to exist before the update starts, or it could miss the notification.
    pf::NotificationRecorder recorder({TVStat::kOnlineConfigDidFinishedNotification});
    TVStat::updateOnlineConfig();
    settle();
    EXPECT_EQ(backup.requestCount(), 1u);
    auto last = recorder.last(TVStat::kOnlineConfigDidFinishedNotification);
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->onMainThread);
    ASSERT_TRUE(last->userInfo);
    EXPECT_EQ(last->userInfo->textForKey("kept"), "yes");
}

TEST_F(TelvanOnlineConfig, UpdateAlertButtonsOpenOnlyTheOtherButtonsAddress) {
    // The scheme decides whether a tap opens the address: the store and https links go through,
    // the other two do not.
    const struct {
        const char* path;
        bool opens;
    } cases[] = {{"itms-apps://itunes.example/app/1", true},
                 {"https://example.invalid/app", true},
                 {"file:///etc/passwd", false},
                 {"javascript:alert(1)", false}};
    for (const auto& c : cases) {
        primary.route(
            kUpdate,
            Response::text(200, std::string(R"({"update": "YES", "version": "2.0", "update_log": "news", "path": ")") +
                                    c.path + "\"}"));
        // Both lists are emptied for each case, because the checks below count what this case
        // alone produced.
        alerts->shown.clear();
        opened.clear();
        TVStat::checkUpdate();
        settle();
        ASSERT_EQ(alerts->shown.size(), 1u);
        EXPECT_EQ(alerts->shown[0].title, "有可用的新版本2.0");
        EXPECT_EQ(alerts->shown[0].message, "news");
        EXPECT_EQ(alerts->shown[0].cancelButtonTitle, "忽略此版本");
        EXPECT_EQ(alerts->shown[0].otherButtonTitle, "访问 Store");
        // Button 0 is the cancel button and must open nothing; button 1 is then pressed on the
        // same alert. Draining the main queue after each tap makes sure an opening posted there is
        // seen before the check.
        alerts->tapped(0);
        driver.drainMain();
        EXPECT_TRUE(opened.empty());
        alerts->tapped(1);
        driver.drainMain();
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.path;
        if (c.opens) {
            EXPECT_EQ(opened[0], c.path);
        }
    }
    auto request = requestOf(primary.requests().back());
    EXPECT_EQ(request->textForKey("type"), "update");
    EXPECT_EQ(request->textForKey("current_version"), "1.0");
    // The address is forgotten at session end.
    resignActive();
    EXPECT_FALSE(TVStat::updateTargetAddress());
}

TEST_F(TelvanOnlineConfig, UpdateReplyGoesToTheDelegateOrNowhere) {
    // With "NO" no alert appears even though a version is given, but a delegate still receives the
    // reply.
    primary.route(kUpdate, Response::text(200, R"({"update": "NO", "version": "2.0"})"));
    TVStat::checkUpdate();
    settle();
    EXPECT_TRUE(alerts->shown.empty());

    struct Delegate : TVStatDelegate {
        std::shared_ptr<pf::MutableDictionary> received;
        bool respondsToAppUpdate() const override { return true; }
        void appUpdate(const std::shared_ptr<pf::MutableDictionary>& reply) override { received = reply; }
    };
    auto delegate = std::make_shared<Delegate>();
    TVStat::checkUpdateWithDelegate(delegate, "appUpdate:", nullptr);
    settle();
    ASSERT_TRUE(delegate->received);
    // The reply has no current_version, so this value was added to the dictionary before the
    // delegate got it, next to the server's own fields.
    EXPECT_EQ(delegate->received->textForKey("current_version"), "1.0");
    EXPECT_EQ(delegate->received->textForKey("update"), "NO");
    EXPECT_TRUE(alerts->shown.empty());

    // This delegate overrides nothing, so the reply arrives through the callback passed along with
    // the selector name. The callback writes to local variables by reference, so settle must
    // finish before they go out of scope.
    auto plain = std::make_shared<TVStatDelegate>();
    std::shared_ptr<pf::MutableDictionary> bySelector;
    bool onMain = false;
    TVStat::checkUpdateWithDelegate(plain, "updateWith:", [&](const std::shared_ptr<pf::MutableDictionary>& reply) {
        bySelector = reply;
        onMain = pf::Thread::isMainThread();
    });
    settle();
    ASSERT_TRUE(bySelector);
    EXPECT_TRUE(onMain);
}

} // namespace
