#include <gtest/gtest.h>

#include "platform/foundation/Array.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Number.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIActivityIndicatorView.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIKeyboard.h"
#include "platform/ui/kit/UINavigationBar.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "platform/web/UIWebView.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZcApiTool.h"
#include "sdk/qq/Login/ZCUiKit.h"
#include "sdk/qq/QQApi/CommonSDK.h"
#include "sdk/qq/QQApi/QQApi.h"
#include "sdk/qq/QQApi/QQWebViewKit.h"
#include "sdk/qq/QQApi/ZCWebNavigationController.h"
#include "sdk/qq/QQApi/ZCWebViewKit.h"
#include "sdk/qq/tests/QQScreenFixture.h"

namespace {

// Logs delegate calls as short strings, with the error code where it matters. It also answers for
// the app: it refuses the path "/refused" and allows portrait only.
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
        // The load is recorded before the answer is given, so a refused request leaves an event
        // too.
        events.push_back("load " + request.url()->absoluteString());
        return request.url()->path() != "/refused";
    }
    bool webViewKitShouldAutorotateToInterfaceOrientation(ZCWebViewKit&, pf::UIInterfaceOrientation o) override {
        return o == pf::UIInterfaceOrientationPortrait;
    }
    std::vector<std::string> events;
};

class ZCWebViewKitTest : public QQScreenFixture {
public:
    std::shared_ptr<KitRecorder> recorder = std::make_shared<KitRecorder>();
    std::shared_ptr<ZCWebViewKit> kit = ZCWebViewKit::create();

    // The kit goes before the fixture is torn down, because destroying an open kit still moves the
    // app's window back.
    void TearDown() override {
        kit.reset();
        QQScreenFixture::TearDown();
    }
    // A page of the given markup on a loopback server, opened in the kit with the title.
    void openPage(pf::FakeHttpServer& server, const std::string& html, const std::string& title) {
        server.route("/page", pf::FakeHttpServer::Response::text(200, html));
        kit->initWithUrl(server.url("/page"), title, recorder);
        ASSERT_TRUE(kit->open());
        // The web view may not exist yet when the wait begins, hence the null check before
        // isLoading().
        ASSERT_TRUE(ui.loop().runMainUntil([&] { return kit->webView() && !kit->webView()->isLoading(); }));
        // Lets the opening animations run out; the longer of them takes 0.3 s.
        ui.advance(0.3);
    }
    // The page navigates to the address, as a link would.
    void follow(const std::string& url) {
        kit->webView()->stringByEvaluatingJavaScriptFromString("location.href = " + quoted(url));
    }
    // Makes a single-quoted script string, turning a'b into 'a\'b'. Only the quote is escaped, so
    // the text must not contain backslashes or line breaks.
    static std::string quoted(const std::string& text) {
        std::string out = "'";
        for (char c : text)
            out += c == '\'' ? std::string("\\'") : std::string(1, c);
        return out + "'";
    }
    // Needs an opened kit, since it goes through the current page controller.
    pf::UINavigationItem& item() { return kit->webViewController()->navigationItem(); }
};

TEST_F(ZCWebViewKitTest, OpensOverTheAppAndClosesBackLeavingOffScreenWindowsAlone) {
    // This window already lies off screen at x 640. The kit must neither push it further nor pull
    // it in when it closes.
    auto aside = pf::UIView::create<pf::UIWindow>(pf::CGRectMake(640, 0, 320, 480));
    aside->setHidden(false);
    // The keyboard's window is on screen, yet it must stay at x 0 when the app's window is moved.
    auto keyboard = pf::UIView::create<pf::UITextEffectsWindow>(pf::CGRectMake(0, 264, 320, 216));
    ASSERT_TRUE(keyboard);
    keyboard->setHidden(false);
    ASSERT_TRUE(kit->isOpen() == false);

    kit->initWithUrl("about:blank", "Gifts", recorder);
    ASSERT_TRUE(kit->open());
    auto window = kit->window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(window->frame(), pf::UIScreen::mainScreen().bounds());
    // The frame holds its final value as soon as the animation starts, so 320 is read here
    // although the slide is still running.
    EXPECT_EQ(appX(), 320);
    EXPECT_EQ(aside->frame().origin.x, 640);
    EXPECT_EQ(keyboard->frame().origin.x, 0);
    EXPECT_EQ(kit->windowsArray().size(), 2u);
    // The window slides in over 0.2 s, the app's over 0.3 s.
    ui.advance(0.19);
    EXPECT_TRUE(pf::UIViewAnimation::isAnimating(*window));
    // The total is now 0.21 s, past the web window's 0.2 s but short of the app window's 0.3 s;
    // the next step brings it to 0.31 s.
    ui.advance(0.02);
    EXPECT_FALSE(pf::UIViewAnimation::isAnimating(*window));
    EXPECT_TRUE(pf::UIViewAnimation::isAnimating(*appWindow));
    ui.advance(0.1);
    EXPECT_FALSE(pf::UIViewAnimation::isAnimating(*appWindow));
    EXPECT_EQ(item().title(), "Gifts");
    ASSERT_TRUE(item().leftBarButtonItem());
    EXPECT_EQ(item().leftBarButtonItem()->title(), "关闭");

    // The close button: the app comes back at once (animated), the window slides out over 0.3 s and goes.
    item().leftBarButtonItem()->sendAction();
    EXPECT_TRUE(kit->isClosing());
    EXPECT_EQ(appX(), 0);
    // A second close while the first is running is ignored: the events at the end hold a single
    // "finished".
    kit->doClose();
    ui.advance(0.29);
    EXPECT_TRUE(kit->window());
    // The window leaves to the left, and the kit holds on to it until the slide is over: still
    // there at 0.29 s, gone at 0.31 s.
    EXPECT_EQ(window->frame().origin.x, -320);
    ui.advance(0.02);
    EXPECT_FALSE(kit->window());
    EXPECT_TRUE(window->isHidden());
    EXPECT_TRUE(appWindow->isKeyWindow());
    EXPECT_EQ(aside->frame().origin.x, 640);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"load about:blank", "finished"}));
    EXPECT_FALSE(kit->isClosing());
}

// A window that goes without the close (a second opening, the kit's end) brings the app's windows back too: the
// next window would otherwise take them for windows already off screen and the app would stay blank.
TEST_F(ZCWebViewKitTest, AWindowGoneAnyWayReturnsTheAppWindows) {
    kit->initWithUrl("about:blank", "One", recorder);
    kit->open();
    auto first = kit->window();
    // The first window is still open here. It is hidden at once and the app's window is put back
    // before being moved again, so appX() is 320 and not 640.
    kit->openWithUrl("about:blank", "Two", recorder);
    EXPECT_TRUE(first->isHidden());
    EXPECT_NE(kit->window(), first);
    EXPECT_EQ(kit->windowsArray().size(), 1u);
    EXPECT_EQ(appX(), 320);
    kit->doClose();
    ui.advance(0.4);
    EXPECT_EQ(appX(), 0);
    EXPECT_TRUE(appWindow->isKeyWindow());

    // The kit can be opened again after a close without another initWithUrl.
    kit->open();
    ui.advance(0.4);
    EXPECT_EQ(appX(), 320);
    // Destroying the kit while its window is open must restore the app's window and its key status
    // without doClose.
    kit.reset();
    EXPECT_EQ(appX(), 0);
    EXPECT_TRUE(appWindow->isKeyWindow());
    EXPECT_TRUE(ui.settle(1)) << ui.lastReport();
}

TEST_F(ZCWebViewKitTest, PageAddressesReachOnlyTheBarTitleAndClosingOperations) {
    pf::FakeHttpServer server;
    openPage(server, "<html><head><title>Page</title></head><body></body></html>", "Start");
    struct Case {
        std::string url;
        std::string title; // of the navigation item afterwards
        const char* right; // the right button's title or system item ("" none)
    };
    // 1 << 20 is 1,048,576 characters, enough to show that a title from the page is not cut short.
    const std::string big(1 << 20, 'a');
    // The scheme matches in either case. Arguments follow the operation, separated by slashes and
    // percent-decoded: the first title decodes to 礼物 and "/extra" is ignored, while "%zz" and the
    // incomplete UTF-8 byte "%C3" give an empty title. The labels 完成 and 取消 select the system Done
    // and Cancel buttons, and any other label is shown as it is. The last four addresses name
    // operations that a page may not trigger, so nothing changes.
    const Case cases[] = {
        {"ZCWebViewKit://setNavigationTitle-/%E7%A4%BC%E7%89%A9/extra", "礼物", ""},
        {"zcwebviewkit://setNavigationTitle-", "", ""},
        {"ZCWebViewKit://setNavigationTitle-/%zz", "", ""},
        {"ZCWebViewKit://setNavigationTitle-/%C3", "", ""},
        {"ZCWebViewKit://setNavigationTitle-/" + big, big, ""},
        {"ZCWebViewKit://setRightNavigationBarButton-bindingJS-/%E5%AE%8C%E6%88%90/document.title%3D'done'", "T",
         "done"},
        {"ZCWebViewKit://setRightNavigationBarButton-bindingJS-/%E5%8F%96%E6%B6%88", "T", "cancel"},
        {"ZCWebViewKit://setRightNavigationBarButton-bindingJS-/More/x", "T", "More"},
        {"ZCWebViewKit://open", "T", ""},
        {"ZCWebViewKit://openWithSafari", "T", ""},
        {"ZCWebViewKit://dealloc", "T", ""},
        {"ZCWebViewKit://loadURL-webTitle-delegate-/about:blank/x/y", "T", ""},
    };
    for (const Case& c : cases) {
        // Shortened so that the address with the huge title does not flood a failure message.
        SCOPED_TRACE(c.url.substr(0, 80));
        // Each case starts from a known title and no right button; otherwise a result left by the
        // case before could pass for its own.
        item().setTitle("T");
        item().setRightBarButtonItem(nullptr);
        recorder->events.clear();
        follow(c.url);
        EXPECT_EQ(item().title(), c.title);
        auto right = item().rightBarButtonItem();
        std::string shown = !right                                                   ? ""
                            : right->systemItem() == pf::UIBarButtonSystemItemDone   ? "done"
                            : right->systemItem() == pf::UIBarButtonSystemItemCancel ? "cancel"
                                                                                     : right->title();
        EXPECT_EQ(shown, c.right);
        // An empty list shows that the kit took the address itself, without a delegate call.
        // front() is evaluated only when the check fails, so it is not called on an empty list.
        EXPECT_TRUE(recorder->events.empty()) << recorder->events.front();
        EXPECT_TRUE(kit->isOpen());
        EXPECT_FALSE(kit->webView()->isLoading());
    }

    // The Done button carries its snippet and runs it in the page.
    follow("ZCWebViewKit://setRightNavigationBarButton-bindingJS-/%E5%AE%8C%E6%88%90/document.title%3D'done'");
    auto done = item().rightBarButtonItem();
    // The snippet is kept per button and already decoded: "%3D" has become "=".
    EXPECT_EQ(kit->bindingJS(*done), "document.title='done'");
    done->sendAction();
    EXPECT_EQ(kit->webView()->stringByEvaluatingJavaScriptFromString("document.title"), "done");

    auto* navigation = kit->webViewController()->navigationController();
    // The arguments are hidden and animated, in that order; both "1" and "NO" are understood as
    // booleans.
    follow("ZCWebViewKit://setNavigationBarHidden-animated-/1/0");
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    follow("ZCWebViewKit://setNavigationBarHidden-animated-/NO/0");
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    // The page's own close goes through the same animated closing, so the window is gone only
    // after 0.3 s.
    follow("zcwebviewkit://doClose");
    EXPECT_TRUE(kit->isClosing());
    ui.advance(0.3);
    EXPECT_FALSE(kit->window());
    server.stop();
}

TEST_F(ZCWebViewKitTest, LoadsTitlesAndLoadErrors) {
    pf::FakeHttpServer server;
    // This route keeps its load pending, so that the test can stop it midway.
    server.route("GET", "/stall", [](const pf::FakeHttpServer::Request&) {
        pf::FakeHttpServer::Response stall;
        stall.action = pf::FakeHttpServer::Action::Stall;
        return stall;
    });
    // The first request is accepted and answered with a redirect to the path that the recorder
    // refuses.
    server.route("/hop", pf::FakeHttpServer::Response::redirect(302, "/refused"));
    openPage(server, "<html><head><title>Gift  page</title></head></html>", "");
    // With an empty title given, the bar takes the page's own title, its double space collapsed to
    // one.
    EXPECT_EQ(item().title(), "Gift page");
    EXPECT_EQ(kit->webView()->request().timeoutInterval(), 30);
    EXPECT_EQ(kit->webView()->request().cachePolicy(), pf::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    EXPECT_FALSE(kit->webViewController()->activityIndicatorView()->isAnimating());

    // A page that cannot be reached is a network error, a load stopped under way a content error; a refused
    // redirect hop (102) is not reported.
    struct Case {
        std::string path;
        bool stop;
        // Compared as a prefix of the last event, so "network" accepts any error code while
        // "content -999" fixes it.
        std::string last;
    } cases[] = {
        {"http://127.0.0.1:1/down", false, "network"},
        {server.url("/stall"), true, "content -999"},
        {server.url("/hop"), false, "load " + server.url("/refused")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        recorder->events.clear();
        kit->loadURL(c.path, "Title", recorder);
        // Pending work runs first, so that the stop below meets a load that has already begun.
        ui.drain();
        if (c.stop) kit->webView()->stopLoading();
        ASSERT_TRUE(ui.loop().runMainUntil([&] { return !kit->webView()->isLoading(); }));
        ui.drain();
        // For the redirect, the last event being the refused load itself proves that no error was
        // reported after it.
        EXPECT_EQ(recorder->events.back().substr(0, c.last.size()), c.last);
    }

    // Rotation is the delegate's answer.
    auto page = kit->webViewController();
    EXPECT_TRUE(page->shouldAutorotateToInterfaceOrientation(pf::UIInterfaceOrientationPortrait));
    EXPECT_FALSE(page->shouldAutorotateToInterfaceOrientation(pf::UIInterfaceOrientationLandscapeLeft));
    // The supported mask covers all orientations; the delegate's refusal shows only in the
    // should-autorotate answer.
    EXPECT_EQ(page->supportedInterfaceOrientations(), unsigned(pf::UIInterfaceOrientationMaskAll));
    server.stop();
}

TEST_F(ZCWebViewKitTest, TheLocalPageLoadsOnTheWebDomainWithoutABar) {
    setInfo({{"ZozirovQQWebDomain", "web.example"}});
    writeResource("local.html", "<html><body><script>var where = location.href;</script></body></html>");
    kit->loadURL("file://localhost" + resources + "/local.html?appid=100", "Title", recorder);
    ASSERT_TRUE(ui.loop().runMainUntil([&] { return kit->webView() && !kit->webView()->isLoading(); }));
    EXPECT_EQ(kit->webView()->stringByEvaluatingJavaScriptFromString("where"), "http://web.example/?appid=100");
    EXPECT_TRUE(kit->webViewController()->navigationController()->isNavigationBarHidden());
}

TEST_F(ZCWebViewKitTest, TheBarPictureFollowsTheResourceSetting) {
    // Copies a real picture, so that the custom name leads to an image that can be decoded.
    writeResource("custom.png", *pf::FileUtil::readFile(resources + "/DidovadOvovUdo_IOS_Bundle.bundle/error.png"));
    struct Case {
        const char* what;
        pf::Id setting; // "zozirovSDKResource"'s "NavigationBar"; null: no entry
        std::string file;
    } cases[] = {
        {"no entry", nullptr, resources + "/RidovevArizAzi_RUV_Evoruz.irizez/zozirovSDKNavigationBar.png"},
        {"a resource", pf::String::create("custom.png"), resources + "/custom.png"},
        {"a bundle path", pf::String::create("DidovadOvovUdo_IOS_Bundle.bundle/success.png"),
         resources + "/DidovadOvovUdo_IOS_Bundle.bundle/success.png"},
        {"a missing file", pf::String::create("missing.png"), ""},
        {"not a string", pf::Number::numberWithInt(5), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, pf::Id> objects;
        // Without an entry the default picture is used. A missing file or a value of the wrong
        // type does not fall back to it: the path is empty and the bar has no picture.
        if (c.setting)
            objects["zozirovSDKResource"] = pf::Dictionary::create({{pf::String::create("NavigationBar"), c.setting}});
        setInfo({}, objects);
        EXPECT_EQ(ZCWebNavigationController::navigationBarImagePath(), c.file);
        auto navigation = ZCWebNavigationController::createWithRootViewController(pf::UIViewController::create());
        // Asking for the view makes it load, so the bar is set up before its picture is checked.
        navigation->view();
        // A picture must be present exactly when the path is not empty.
        EXPECT_EQ(navigation->navigationBar()->backgroundImageForBarMetrics(pf::UIBarMetricsDefault) != nullptr,
                  !c.file.empty());
    }
}

TEST_F(ZCWebViewKitTest, GoldenWebWindowWithADoneButton) {
    pf::FakeHttpServer server;
    openPage(server,
             "<html><head><title>Gift page</title></head><body><h2>A gift for a friend</h2>"
             "<p>Choose a flower and send it with a few words.</p><ul><li>Rose</li><li>Lily</li></ul></body></html>",
             "");
    // The button is only shown and not pressed, so done() need not exist in the page.
    follow("ZCWebViewKit://setRightNavigationBarButton-bindingJS-/%E5%AE%8C%E6%88%90/done()");
    // Lets the animations finish, so that the description and the picture capture a still screen.
    ui.advance(0.5);
    KM_EXPECT_TEXT_GOLDEN(kQQGoldens, "web-window-done", ui.describe());
    KM_EXPECT_GOLDEN(kQQGoldens, "web-window-done@2", pf::Renderer::render(2));
    ui.screenshot("web-window-done", 2);
    server.stop();
}

TEST_F(ZCWebViewKitTest, TheHolderReusesItsKitAndHandsOutPages) {
    auto holder = ZCUiKit::initWithAppId("100");
    EXPECT_TRUE(holder->popWebViewWnd("about:blank", std::string("One"), recorder));
    auto held = holder->webViewKit();
    // A missing title becomes an empty one and does not keep "One" from the first call. The kit
    // object stays the same.
    EXPECT_TRUE(holder->popWebViewWnd("about:blank", std::nullopt, recorder));
    EXPECT_EQ(holder->webViewKit(), held);
    EXPECT_EQ(held->webTitle(), "");
    EXPECT_EQ(appX(), 320);

    // Asking for a bare page closes the holder's open window, which brings the app back, and
    // replaces the kit with a new one that has no window.
    auto page = holder->getWebViewController("about:blank", std::string("Page"), recorder);
    ASSERT_TRUE(page);
    EXPECT_FALSE(held->window());
    EXPECT_EQ(appX(), 0);
    EXPECT_NE(holder->webViewKit(), held);
    EXPECT_FALSE(holder->webViewKit()->window());
    EXPECT_EQ(page->webTitle(), "Page");
    // The cast converts the kit pointer to its delegate base, so that both sides compare as the
    // same type.
    EXPECT_EQ(page->delegate().get(), static_cast<ZCWebViewControllerDelegate*>(holder->webViewKit().get()));
    // The page ends: the delegate is told once.
    recorder->events.clear();
    page->doClose();
    page->doClose();
    EXPECT_TRUE(page->finished());
    EXPECT_EQ(recorder->events, std::vector<std::string>{"finished"});
}

TEST_F(ZCWebViewKitTest, WebShareWindowClosesOnTheShareResultAddress) {
    // The application id becomes part of the result scheme: "100" gives "zozirov100".
    QQApiDatastore::instance().setAppId("100");
    setInfo({{"ZozirovQQOAuthHost", "oauth.example.test"}});
    auto share = QQWebViewKit::instance();
    share->setWebViewKit(kit);
    // The share object itself is the kit's delegate here, so the recorder sees nothing.
    kit->initWithUrl("about:blank", "", share);
    share->openWebKit();
    EXPECT_TRUE(kit->isOpen());
    struct Case {
        std::string url;
        bool closes;
    };
    // Only the last address closes the window. The first has the right action but another scheme
    // and host; the second has the right scheme and host, but its action is "share" and not
    // "shareToQQ".
    const Case cases[] = {
        {"http://elsewhere.example/?#action=shareToQQ", false},
        {"zozirov100://oauth.example.test/?#action=share", false},
        {"zozirov100://oauth.example.test/?#action=shareToQQ&result=complete", true},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.url);
        // The answer is true even for the address that closes the window, so the return value does
        // not tell whether the share ended.
        EXPECT_TRUE(share->webViewKitShouldStartLoadWithRequestNavigationType(
            *kit, pf::URLRequest(pf::URL::create(entry.url)), 0));
        EXPECT_EQ(!kit->isOpen(), entry.closes);
    }
    EXPECT_EQ(share->shareToFriend(nullptr), 1);
    // Both singletons outlive the test, so the kit and the application id are taken out again to
    // keep later tests unaffected.
    share->setWebViewKit(nullptr);
    QQApiDatastore::instance().setAppId("");
}

// Absent and malformed text both give null, so a caller cannot tell them apart. Arrays and objects
// are both accepted at the top level, so the result's type has to be checked before use.
TEST(CommonSDK, JSONValueOfPageTexts) {
    EXPECT_FALSE(CommonSDK::JSONValue(std::nullopt));
    EXPECT_FALSE(CommonSDK::JSONValue(std::string("{bad")));
    auto list = pf::as<pf::Array>(CommonSDK::JSONValue(std::string("[1, 2]")));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->count(), 2u);
    EXPECT_TRUE(pf::as<pf::Dictionary>(CommonSDK::JSONValue(std::string("{\"a\": 1}"))));
}

} // namespace
