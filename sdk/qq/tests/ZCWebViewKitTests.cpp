#include <gtest/gtest.h>

#include "platform/foundation/Error.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/web/UIWebView.h"
#include "sdk/qq/QQApi/QQWebViewKit.h"
#include "sdk/qq/QQApi/ZCWebViewKit.h"
#include "sdk/qq/tests/QQMessagingFixture.h"

namespace {

class KitRecorder : public ZCWebViewKitDelegate {
public:
    void webViewKitDidFinishedWithError(ZCWebViewKit&, const std::shared_ptr<pf::Error>&) override {
        events.push_back("finished");
    }
    void webViewKitDidLoadWithContentError(ZCWebViewKit&, const std::shared_ptr<pf::Error>& error) override {
        events.push_back("content " + std::to_string(error->code()));
    }
    void webViewKitDidLoadWithNetworkError(ZCWebViewKit&, const std::shared_ptr<pf::Error>& error) override {
        events.push_back("network " + std::to_string(error->code()));
    }
    bool webViewKitShouldStartLoadWithRequestNavigationType(ZCWebViewKit&, const pf::URLRequest& request,
                                                            int) override {
        events.push_back("load " + request.url()->absoluteString());
        return true;
    }
    std::vector<std::string> events;
};

class ShownWindow : public ZCWebViewKitWindow {
public:
    void show(ZCWebViewKit&) override { ++shown; }
    void close(ZCWebViewKit&) override { ++closed; }
    int shown = 0;
    int closed = 0;
};

class ZCWebViewKitTest : public QQMessagingFixture {
public:
    std::shared_ptr<ShownWindow> window = std::make_shared<ShownWindow>();
    void SetUp() override {
        QQMessagingFixture::SetUp();
        ZCWebViewKit::setWindow(window);
    }
    void TearDown() override {
        ZCWebViewKit::setWindow(nullptr);
        QQMessagingFixture::TearDown();
    }
};

TEST_F(ZCWebViewKitTest, LocalPageLoadsWithTheWebDomainAsBaseAndErrorsReachTheDelegate) {
    setInfo({{"ZozirovQQWebDomain", "openmobile.qq.com"}});
    writeResource("local.html", "<html><body><script>var where = location.href;</script></body></html>");
    auto recorder = std::make_shared<KitRecorder>();
    auto kit = ZCWebViewKit::create();
    kit->loadURL("file://localhost" + resources + "/local.html?appid=100", "Title", recorder);
    driver.drainMain();
    ASSERT_TRUE(kit->webView());
    EXPECT_EQ(window->shown, 1);
    EXPECT_EQ(kit->webView()->stringByEvaluatingJavaScriptFromString("where"), "http://openmobile.qq.com/?appid=100");

    // A page that cannot be reached is a network error; a load stopped under way is a content error.
    pf::FakeHttpServer server;
    server.route("GET", "/stall", [](const pf::FakeHttpServer::Request&) {
        pf::FakeHttpServer::Response stall;
        stall.action = pf::FakeHttpServer::Action::Stall;
        return stall;
    });
    recorder->events.clear();
    kit->loadURL("http://127.0.0.1:1/refused", "Title", recorder);
    ASSERT_TRUE(driver.runMainUntil([&] { return recorder->events.size() >= 2; }));
    EXPECT_EQ(recorder->events[1].rfind("network ", 0), 0u) << recorder->events[1];
    EXPECT_EQ(kit->webView()->request().timeoutInterval(), 30);
    EXPECT_EQ(kit->webView()->request().cachePolicy(), pf::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);

    recorder->events.clear();
    kit->loadURL(server.url("/stall"), "Title", recorder);
    driver.drainMain();
    kit->webView()->stopLoading();
    driver.drainMain();
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"load " + server.url("/stall"), "content -999"}));

    kit->doClose();
    kit->doClose();
    EXPECT_EQ(recorder->events.back(), "finished");
    EXPECT_EQ(window->closed, 1);
    server.stop();
}

TEST_F(ZCWebViewKitTest, WebShareWindowClosesOnTheShareResultAddress) {
    QQApiDatastore::instance().setAppId("100");
    setInfo({{"ZozirovQQOAuthHost", "openmobile.qq.com"}});
    auto share = QQWebViewKit::instance();
    auto kit = ZCWebViewKit::create();
    share->setWebViewKit(kit);
    kit->initWithUrl("about:blank", "", share);
    share->openWebKit();
    EXPECT_TRUE(kit->isOpen());
    struct Case {
        std::string url;
        bool closes;
    };
    const Case cases[] = {
        {"http://elsewhere.example/?#action=shareToQQ", false},
        {"zozirov100://openmobile.qq.com/?#action=share", false},
        {"zozirov100://openmobile.qq.com/?#action=shareToQQ&result=complete", true},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.url);
        EXPECT_TRUE(share->webViewKitShouldStartLoadWithRequestNavigationType(
            *kit, pf::URLRequest(pf::URL::create(entry.url)), 0));
        EXPECT_EQ(!kit->isOpen(), entry.closes);
    }
    EXPECT_EQ(share->shareToFriend(nullptr), 1);
    share->setWebViewKit(nullptr);
}

} // namespace
