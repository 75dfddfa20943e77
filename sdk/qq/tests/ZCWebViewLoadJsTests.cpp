#include <gtest/gtest.h>

#include "QQMessagingFixture.h"
#include "platform/net/NameResolver.h"
#include "platform/net/URL.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/TableNameResolver.h"
#include "platform/web/WebLocalStorage.h"
#include "sdk/qq/Login/ZCWebViewLoadJs.h"

namespace {

// The QZone web domain served by a loopback server under a name of its own, so that the page's origin and
// document.domain are those of the domain setting.
class ZCWebViewLoadJsTest : public QQMessagingFixture {
public:
    pf::FakeHttpServer server;
    std::shared_ptr<pf::NameResolver> savedResolver = pf::NameResolver::shared();
    std::string domain = "qzone.test:" + std::to_string(server.port());
    std::string origin = "http://" + domain;

    void SetUp() override {
        QQMessagingFixture::SetUp();
        pf::NameResolver::setShared(std::make_shared<pf::TableNameResolver>(
            std::map<std::string, std::vector<std::string>>{{"qzone.test", {"127.0.0.1"}}}));
        setInfo({{kZCQZoneWebDomainInfoKey, domain}});
        // The root page loads a frame of the same domain, as the domain's real page does.
        server.route("/", pf::FakeHttpServer::Response::text(
                              200, "<html><body><script>var f = document.createElement('iframe');"
                                   "f.src = 'http://" +
                                       domain + "/proxy.html'; document.body.appendChild(f);</script></body></html>"));
    }
    void TearDown() override {
        ZCWebViewLoadJs::clear();
        pf::NameResolver::setShared(savedResolver);
        QQMessagingFixture::TearDown();
    }
    bool loaded() {
        auto view = ZCWebViewLoadJs::getInstance()->webView();
        return view && !view->isLoading() && view->request().url() &&
               view->request().url()->absoluteString() == origin + "/";
    }
};

TEST_F(ZCWebViewLoadJsTest, StoresTheEncodedValueUnderOpenIdAndAppIdInTheDomainsStorage) {
    const std::string value = "k'1\\2\n</script>x"; // none of it may run as script
    ZCWebViewLoadJs::getInstance()->loadJS(std::string("1101"), std::string("OPEN"), value);
    ASSERT_TRUE(driver.runMainUntil([&] { return loaded(); }));
    EXPECT_EQ(pf::WebLocalStorage::getItem(origin, "OPEN_1101"), "k'1%5C2%0A%3C%2Fscript%3Ex");
    EXPECT_EQ(pf::WebLocalStorage::keys(origin), std::vector<std::string>{"OPEN_1101"});
    EXPECT_EQ(server.requests().size(), 1u);                                   // the frame itself is never fetched
    EXPECT_EQ(ZCWebViewLoadJs::getInstance()->webView()->delegate(), nullptr); // let go once the page finished
}

TEST_F(ZCWebViewLoadJsTest, StoresNothingWithoutAllThreeValues) {
    struct Case {
        std::optional<std::string> appId, openId, value;
    };
    for (const Case& c :
         {Case{std::nullopt, "OPEN", "v"}, Case{"1101", std::nullopt, "v"}, Case{"1101", "OPEN", std::nullopt}}) {
        ZCWebViewLoadJs::getInstance()->loadJS(c.appId, c.openId, c.value);
        EXPECT_EQ(ZCWebViewLoadJs::getInstance()->webView(), nullptr);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ZCWebViewLoadJsTest, APageOfAnotherHostStoresNothing) {
    setInfo({{kZCQZoneWebDomainInfoKey, "elsewhere.test:" + std::to_string(server.port())}});
    pf::NameResolver::setShared(std::make_shared<pf::TableNameResolver>(std::map<std::string, std::vector<std::string>>{
        {"qzone.test", {"127.0.0.1"}}, {"elsewhere.test", {"127.0.0.1"}}}));
    // The root page's frame points at qzone.test, which is not the domain now.
    ZCWebViewLoadJs::getInstance()->loadJS(std::string("1101"), std::string("OPEN"), std::string("v"));
    ASSERT_TRUE(driver.runMainUntil([&] {
        auto view = ZCWebViewLoadJs::getInstance()->webView();
        return view && !view->isLoading() && view->request().url() && view->request().url()->host() == "elsewhere.test";
    }));
    EXPECT_TRUE(pf::WebLocalStorage::keys(origin).empty());
    EXPECT_TRUE(pf::WebLocalStorage::keys("http://elsewhere.test:" + std::to_string(server.port())).empty());
}

} // namespace
