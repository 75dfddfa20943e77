/*
 * Runs the login page screens on a phone and a pad: layout, theme, animation, loading, cancelling,
 * a whole web login and image comparisons. LoginScreen starts a TLS server on loopback, points the
 * kit's authorization host at it and drops the sessions of earlier tests. Animations follow the
 * time that the screen driver advances, while page loads are real requests that the tests wait for
 * by running the main loop. A test that needs its own page or theme sets it before the page is
 * made or shown. What the login reports is gathered in an Outcome.
 */
#include "platform/foundation/Error.h"
#include "platform/net/HTTPReadStream.h"
#include "platform/net/URLErrors.h"
#include "platform/testing/CertificateAuthority.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/foundation/InfoKey.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "sdk/social/config/VDSocialLoginTheme.h"
#include "sdk/social/core/VDSocialDeployment.h"
#include "sdk/social/core/VDSocialProgressHUD.h"
#include "sdk/social/login/VDSocialAuthViewController.h"
#include "sdk/social/login/VDSocialAuthViewController_iPad.h"
#include "sdk/social/login/VDSocialLoginSDK_mbaas.h"
#include "sdk/social/store/VDSocialUserInfo.h"
#include "sdk/social/store/VDSocialUserVector.h"
#include "sdk/social/tests/SocialScreenSupport.h"
#include "sdk/social/tests/SocialTestSupport.h"

#include <gtest/gtest.h>

namespace {

using pf::CGRectMake;
using socialtest::Outcome;
using socialtest::ScreenFixture;

// The values stand in the fragment, after the '#', which a web view does not send to a server, so
// they have to be read from the address itself. The host is the one that LoginScreen sets as the
// result host.
constexpr const char* kSuccess = "http://results.example.test/social/oauth/2.0/login_success#access_token=web-token&"
                                 "expires_in=3600&session_key=web-key&session_secret=web-secret&name=Ann&"
                                 "social_uid=u-1&media_uid=m-1";

// The kit's authorization pages on a loopback server over TLS, issued by an authority the test trusts.
class AuthPages {
public:
    AuthPages() : mAuthority(pf::CertificateAuthority::create("Social Screens Root")), mServer(options()) {
        // The root has to be trusted before the first load, or the TLS connection to the loopback
        // server is refused.
        pf::HTTPReadStream::addTrustedRootCertificate(mAuthority->certificatePem());
        setPage("<html><head><title>Login</title><meta name=\"viewport\" content=\"width=device-width\"></head>"
                "<body><input name=\"user\"></body></html>");
        mServer.route("/social/oauth/2.0/next", pf::FakeHttpServer::Response::text(200, "<p>next</p>"));
    }
    // The server stops before the trust is taken back. The removal names no certificate, so it is
    // not limited to the one added here.
    ~AuthPages() {
        mServer.stop();
        pf::HTTPReadStream::removeTrustedRootCertificates();
    }
    // Also used by tests to replace the default page; call it before the page is shown, because
    // the load may begin at once.
    void setPage(const std::string& html) {
        mServer.route("/social/oauth/2.0/authorize", pf::FakeHttpServer::Response::text(200, html));
    }
    pf::FakeHttpServer& server() { return mServer; }
    std::string host() const { return "127.0.0.1:" + std::to_string(mServer.port()); }

private:
    // Runs while mServer is being constructed, so it may use only members declared before it. That
    // is why mAuthority has to stay first.
    pf::FakeHttpServer::Options options() {
        pf::FakeHttpServer::Options o;
        o.tls = true;
        // The certificate must cover the address that host() gives, or the check of the server's
        // name fails.
        auto identity = mAuthority->issue("127.0.0.1", {}, {"127.0.0.1"});
        o.certificatePem = identity.certificatePem;
        o.privateKeyPem = identity.privateKeyPem;
        return o;
    }
    std::unique_ptr<pf::CertificateAuthority> mAuthority;
    pf::FakeHttpServer mServer;
};

// A login page screen test: the page forms, the kit's login theme, and the pages on loopback.
class LoginScreen : public ScreenFixture {
public:
    // The two keys redirect the kit for the lifetime of the screen: authorization goes to the
    // loopback server, and results.example.test is taken as the place where results arrive.
    explicit LoginScreen(bool pad = false, const std::string& systemVersion = "7.0")
        : ScreenFixture(pad, systemVersion), oauth(VDSocialDeployment::kOAuthHostKey, pages.host()),
          results(VDSocialDeployment::kOAuthResultHostKey, "results.example.test") {
        VDSocialLoginTheme::buildDefaultTheme();
        // The user vector is shared by the process; without this, a session stored by an earlier
        // test would still be there.
        VDSocialUserVector::destroyUserVector();
    }
    // Lets running animations and loads end while the server and the keys still exist, since the
    // members go only after this body.
    ~LoginScreen() {
        driver.settle(5);
        VDSocialUserVector::destroyUserVector();
    }
    // `Page` chooses the phone or the pad form. Tests that do not look at the result leave the
    // callback empty.
    template <class Page> std::shared_ptr<Page> page(const std::string& platform, VDSocialResult result = nullptr) {
        return VDSocialAuthBaseViewController::initWithPlatformType<Page>(platform, std::nullopt, std::move(result));
    }
    // Null when the kit's private window is empty or shows something other than a login page.
    std::shared_ptr<VDSocialAuthBaseViewController> shownPage() {
        return std::dynamic_pointer_cast<VDSocialAuthBaseViewController>(privateWindow()->rootViewController());
    }
    // False when the load does not end within the loop's limit. Otherwise the comma expression
    // drains the work that the finished load has queued, drops that call's result and gives true.
    bool loaded(const std::shared_ptr<VDSocialAuthBaseViewController>& page) {
        return loop().runMainUntil([&] { return !page->webView()->isLoading(); }) && (driver.drain(), true);
    }
    // Counts on the server's side, so it shows whether a load really went out and not just what
    // the web view says. Requests for other paths are left out.
    std::size_t authorizeRequests() {
        std::size_t count = 0;
        for (const auto& request : pages.server().requests()) {
            count += request.path == "/social/oauth/2.0/authorize";
        }
        return count;
    }

    // Must stay before `oauth`, whose value comes from pages.host().
    AuthPages pages;
    pf::InfoKey oauth;
    pf::InfoKey results;
};

pf::UIView* part(VDSocialAuthorizeView& view, long tag) {
    return view.viewWithTag(tag);
}

// On system 7 a visible status bar adds 20 points on the phone: the header grows from 44 to 64,
// the title moves from 12 to 32 and the button from 8 to 28, and the web view keeps 568 - 64 =
// 504. In landscape the header is 32 high, or 52 with the bar. The pad card and system 6.1 get no
// such addition.
TEST(SocialLoginPageTest, TheHeaderMakesRoomForTheStatusBarAndTurnsWithTheDevice) {
    struct Case {
        const char* what;
        bool pad;
        const char* system;
        bool statusBarHidden;
        bool landscape;
        // The title is centred, as in (320 - 170) / 2 = 75. The split line is 2 high and starts
        // one point above the header's lower edge, at 63 for a header of 64. The pad card is
        // centred too: (768 - 550) / 2 = 109 and (1024 - 640) / 2 = 192.
        pf::CGRect authView, header, title, goBack, splitLine, webView;
    } cases[] = {
        {"phone, portrait, system 7, status bar shown", false, "7.0", false, false, CGRectMake(0, 0, 320, 568),
         CGRectMake(0, 0, 320, 64), CGRectMake(75, 32, 170, 20), CGRectMake(0, 28, 50, 28), CGRectMake(0, 63, 320, 2),
         CGRectMake(0, 64, 320, 504)},
        {"phone, landscape, status bar hidden", false, "7.0", true, true, CGRectMake(0, 0, 568, 320),
         CGRectMake(0, 0, 568, 32), CGRectMake(199, 6, 170, 20), CGRectMake(0, 4, 50, 24), CGRectMake(0, 31, 568, 2),
         CGRectMake(0, 32, 568, 288)},
        {"phone, landscape, status bar shown", false, "7.0", false, true, CGRectMake(0, 0, 568, 320),
         CGRectMake(0, 0, 568, 52), CGRectMake(199, 26, 170, 20), CGRectMake(0, 24, 50, 24), CGRectMake(0, 51, 568, 2),
         CGRectMake(0, 52, 568, 268)},
        {"phone, portrait, system 6.1", false, "6.1", false, false, CGRectMake(0, 0, 320, 568),
         CGRectMake(0, 0, 320, 44), CGRectMake(75, 12, 170, 20), CGRectMake(0, 8, 50, 28), CGRectMake(0, 43, 320, 2),
         CGRectMake(0, 44, 320, 524)},
        {"pad, portrait: a card in the middle", true, "7.0", false, false, CGRectMake(109, 192, 550, 640),
         CGRectMake(0, 0, 550, 44), CGRectMake(190, 12, 170, 20), CGRectMake(0, 8, 50, 28), CGRectMake(0, 43, 550, 2),
         CGRectMake(0, 44, 550, 596)},
        {"pad, turned to landscape: the card turns too", true, "7.0", false, true, CGRectMake(192, 109, 640, 550),
         CGRectMake(0, 0, 640, 44), CGRectMake(235, 12, 170, 20), CGRectMake(0, 8, 50, 28), CGRectMake(0, 43, 640, 2),
         CGRectMake(0, 44, 640, 506)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new screen for each case, because the device form and the system version are fixed at
        // construction.
        LoginScreen screen(c.pad, c.system);
        // Set before the page is made, so that the first layout already takes it into account.
        screen.config()->isStatusBarHidden = c.statusBarHidden;
        std::shared_ptr<VDSocialAuthorizeView> auth;
        if (c.pad) {
            auto page = screen.page<VDSocialAuthViewController_iPad>("sinaweibo");
            page->show(false, nullptr);
            auth = page->authView();
        } else {
            auto page = screen.page<VDSocialAuthViewController>("sinaweibo");
            page->show(false, nullptr);
            auth = page->authView();
        }
        // Turned after the show, so the landscape cases check that a page already on screen is
        // laid out again.
        if (c.landscape) {
            screen.driver.rotate(pf::UIDeviceOrientationLandscapeLeft);
        }
        screen.driver.drain();
        EXPECT_EQ(auth->frame(), c.authView);
        EXPECT_EQ(part(*auth, VDSocialAuthorizeView::kTagHeader)->frame(), c.header);
        EXPECT_EQ(part(*auth, VDSocialAuthorizeView::kTagTitle)->frame(), c.title);
        EXPECT_EQ(part(*auth, VDSocialAuthorizeView::kTagGoBack)->frame(), c.goBack);
        EXPECT_EQ(part(*auth, VDSocialAuthorizeView::kTagSplitLine)->frame(), c.splitLine);
        EXPECT_EQ(part(*auth, VDSocialAuthorizeView::kTagWebView)->frame(), c.webView);
        screen.shownPage()->close(false, nullptr);
    }
}

// The phone form of the page is used on both devices, so the header's colour is seen to follow the
// device and not the page class.
TEST(SocialLoginPageTest, TheFrameTakesTheLoginTheme) {
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "pad" : "phone");
        LoginScreen screen(pad);
        auto page = screen.page<VDSocialAuthViewController>("sinaweibo");
        // Asking for the view builds it; the page need not be shown to check its look.
        page->view();
        auto& auth = *page->authView();
        auto header = part(auth, VDSocialAuthorizeView::kTagHeader);
        EXPECT_EQ(header->backgroundColor(), pad ? pf::UIColor::colorWithWhite(1, 0.97f)
                                                 : pf::UIColor::colorWithRed(0.9647f, 0.9647f, 0.9647f, 1));
        auto title = dynamic_cast<pf::UILabel*>(part(auth, VDSocialAuthorizeView::kTagTitle));
        EXPECT_EQ(title->text(), "登录帐号");
        EXPECT_EQ(title->textColor(), pf::UIColor::blackColor());
        EXPECT_EQ(title->font(), pf::UIFont::systemFontOfSize(16));
        auto goBack = dynamic_cast<pf::UIButton*>(part(auth, VDSocialAuthorizeView::kTagGoBack));
        EXPECT_EQ(goBack->imageForState(pf::UIControlStateNormal), screen.config()->theme.image(kVDSThemeGoBackImage));
        // Two missing images would also pass the comparison above, so the image itself has to be
        // there.
        EXPECT_TRUE(goBack->imageForState(pf::UIControlStateNormal));
        auto line = dynamic_cast<pf::UIImageView*>(part(auth, VDSocialAuthorizeView::kTagSplitLine));
        ASSERT_TRUE(line->image());
        // One point on the left and right is kept as it is, and the part between them stretches to
        // the width of the line.
        EXPECT_EQ(line->image()->capInsets(), pf::UIEdgeInsetsMake(0, 1, 0, 1));
        EXPECT_EQ(page->view()->backgroundColor(), pf::UIColor::whiteColor());
    }
    // Without its image the go-back button still takes taps.
    LoginScreen screen;
    // Removed before the page is built, since the button takes its image from the theme.
    screen.config()->theme.remove(kVDSThemeGoBackImage);
    auto outcome = std::make_shared<Outcome>();
    auto page = screen.page<VDSocialAuthViewController>("qqweibo", socialtest::recordInto(outcome));
    page->show(false, nullptr);
    screen.driver.tap(*part(*page->authView(), VDSocialAuthorizeView::kTagGoBack));
    EXPECT_EQ(outcome->status, VDSocialStatusCancel);
}

// The theme decides only the radius, 6 or 0; the card clips its content either way. The clear
// background lets the app be seen around the card.
TEST(SocialLoginPageTest, ThePadCardRoundsItsCornersByTheTheme) {
    for (bool round : {true, false}) {
        LoginScreen screen(true);
        // Has to come before the page's view is built, and after the LoginScreen constructor,
        // which builds the default theme.
        VDSocialLoginTheme::setLayerRoundCorner(round);
        auto page = screen.page<VDSocialAuthViewController_iPad>("sinaweibo");
        page->view();
        EXPECT_EQ(page->authView()->layer()->cornerRadius(), round ? 6 : 0);
        EXPECT_TRUE(page->authView()->clipsToBounds());
        EXPECT_EQ(page->view()->backgroundColor(), pf::UIColor::clearColor());
    }
}

// The pad and the phone differ in where the page comes to rest; both start the load only after the
// show and sink by the same rule.
TEST(SocialLoginPageTest, ThePageSlidesInFromBelowAndOutAgain) {
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "pad" : "phone");
        LoginScreen screen(pad);
        std::shared_ptr<VDSocialAuthBaseViewController> page;
        std::shared_ptr<VDSocialAuthorizeView> auth;
        if (pad) {
            auto made = screen.page<VDSocialAuthViewController_iPad>("sinaweibo");
            page = made;
            page->show(true, nullptr);
            auth = made->authView();
        } else {
            auto made = screen.page<VDSocialAuthViewController>("sinaweibo");
            page = made;
            page->show(true, nullptr);
            auth = made->authView();
        }
        const pf::CGSize screenSize = pf::UIScreen::mainScreen().bounds().size;
        const pf::CGFloat A = auth->bounds().size.height;
        EXPECT_TRUE(pf::UIViewAnimation::isAnimating(*auth)) << "rising";
        // The centre already has its final value while the animation runs. The pad card rests in
        // the middle of the screen; the phone page rests on the lower edge, for example at 568 -
        // 568 / 2 = 284.
        EXPECT_EQ(auth->center(),
                  pf::CGPointMake(screenSize.width / 2, pad ? screenSize.height / 2 : screenSize.height - A / 2));
        EXPECT_EQ(screen.authorizeRequests(), 0u) << "the page loads once the show has ended";
        // The show takes 0.3 seconds, the default animation time of the configuration.
        screen.driver.advance(0.3);
        ASSERT_TRUE(screen.loaded(page));
        EXPECT_EQ(screen.authorizeRequests(), 1u);
        page->close(true, nullptr);
        EXPECT_TRUE(pf::UIViewAnimation::isAnimating(*auth)) << "sinking";
        // Half the page's height below the screen, so its upper edge just meets the lower edge of
        // the screen: 568 + 284 = 852 on the phone.
        EXPECT_EQ(auth->center(), pf::CGPointMake(screenSize.width / 2, screenSize.height + A / 2));
        ASSERT_TRUE(screen.driver.settle(1)) << screen.driver.lastReport();
        // The window gives up the page only when the sinking has ended, hence the settling before
        // this check.
        EXPECT_FALSE(screen.privateWindow()->rootViewController());
    }
}

// Checks that a cancel during a load is reported just once and that nothing keeps the page alive
// afterwards.
TEST(SocialLoginPageTest, GoingBackCancelsAndCloses) {
    LoginScreen screen;
    auto outcome = std::make_shared<Outcome>();
    std::weak_ptr<VDSocialAuthViewController> weak;
    {
        // The only strong reference of the test ends with this block, so from here on the page
        // lives only as long as the kit holds it.
        auto page = screen.page<VDSocialAuthViewController>("sinaweibo", socialtest::recordInto(outcome));
        weak = page;
        page->show(false, nullptr);
    }
    ASSERT_TRUE(weak.lock()->webView()->isLoading()) << "the page loads at once after a show without animation";
    // Going back while the page loads: the cancelled load reports nothing more.
    screen.driver.tap(*part(*weak.lock()->authView(), VDSocialAuthorizeView::kTagGoBack));
    ASSERT_TRUE(screen.driver.settle(1)) << screen.driver.lastReport();
    // A second call would mean that the broken-off load had been reported as a failure after the
    // cancel.
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_EQ(outcome->status, VDSocialStatusCancel);
    EXPECT_EQ(outcome->platform, "sinaweibo");
    EXPECT_FALSE(outcome->response);
    EXPECT_FALSE(outcome->error);
    EXPECT_FALSE(weak.lock()) << "closed and let go";
    EXPECT_TRUE(screen.appWindow->isKeyWindow());
}

// The page's script creates a field and gives it the focus, so there is something to take away
// when the user goes back.
TEST(SocialLoginPageTest, GoingBackTakesTheFocusOutOfThePage) {
    LoginScreen screen;
    screen.pages.setPage("<html><body><script>var field = document.createElement('input');"
                         "document.body.appendChild(field); field.focus();</script></body></html>");
    auto page = screen.page<VDSocialAuthViewController>("sinaweibo");
    page->show(false, nullptr);
    ASSERT_TRUE(screen.loaded(page));
    // Taken before the tap, so that the document can still be asked after the page has begun to
    // close.
    auto web = page->webView();
    ASSERT_EQ(web->stringByEvaluatingJavaScriptFromString("document.activeElement === field"), "true");
    screen.driver.tap(*part(*page->authView(), VDSocialAuthorizeView::kTagGoBack));
    // Checked before the settling below: the focus has to leave the field with the tap itself, not
    // when the page is torn down.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.activeElement === document.body"), "true");
    ASSERT_TRUE(screen.driver.settle(1)) << screen.driver.lastReport();
    EXPECT_FALSE(screen.privateWindow()->rootViewController());
}

// The two Weibo platforms get a viewport as wide as the web view, 320 on the phone and 550 in the
// pad card, printed with six decimals. The renren page keeps the viewport that the server sent.
TEST(SocialLoginPageTest, WeiboPagesGetAViewportOfTheWebViewsWidth) {
    struct Case {
        const char* platform;
        bool pad;
        const char* viewport;
    } cases[] = {
        {"sinaweibo", false,
         "width=320.000000, initial-scale=1.0, minimum-scale=1.0, maximum-scale=1.0, user-scalable=no"},
        {"qqweibo", true,
         "width=550.000000, initial-scale=1.0, minimum-scale=1.0, maximum-scale=1.0, user-scalable=no"},
        {"renren", false, "width=device-width"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        LoginScreen screen(c.pad);
        std::shared_ptr<VDSocialAuthBaseViewController> page;
        if (c.pad) {
            page = screen.page<VDSocialAuthViewController_iPad>(c.platform);
        } else {
            page = screen.page<VDSocialAuthViewController>(c.platform);
        }
        page->show(false, nullptr);
        ASSERT_TRUE(screen.loaded(page));
        // The first viewport element is read, the one that the default page of AuthPages brings
        // along, so the new content must have been written into that element.
        EXPECT_EQ(page->webView()->stringByEvaluatingJavaScriptFromString(
                      "document.getElementsByName('viewport')[0].content"),
                  c.viewport);
        // The rest of the head has to survive the change of the viewport.
        EXPECT_EQ(page->webView()->stringByEvaluatingJavaScriptFromString("document.title"), "Login");
        page->close(false, nullptr);
    }
}

// The load is due when the show ends, after 0.3 seconds; the cancel at 0.1 must call it off. The
// server's count proves that no request went out.
TEST(SocialLoginPageTest, ACloseDuringTheShowLoadsNothing) {
    LoginScreen screen;
    auto outcome = std::make_shared<Outcome>();
    auto page = screen.page<VDSocialAuthViewController>("sinaweibo", socialtest::recordInto(outcome));
    page->show(true, nullptr);
    screen.driver.advance(0.1);
    // Calls the cancel directly instead of tapping the button, which is still moving at this
    // moment.
    page->userDidCancel();
    ASSERT_TRUE(screen.driver.settle(1)) << screen.driver.lastReport();
    EXPECT_FALSE(page->webView()->isLoading());
    EXPECT_EQ(screen.authorizeRequests(), 0u);
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_EQ(outcome->status, VDSocialStatusCancel);
}

// Follows one overlay through two navigations: it is shown for the first and taken away after it,
// and the second makes no new one.
TEST(SocialLoginPageTest, TheLoadingOverlayComesAtTheFirstNavigationOnly) {
    LoginScreen screen;
    auto page = screen.page<VDSocialAuthViewController>("renren");
    page->show(false, nullptr);
    // A show without animation starts the load at once, so the overlay is there without any time
    // passing.
    auto overlay = page->progressView();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->superview(), page->view().get());
    EXPECT_FALSE(overlay->isUserInteractionEnabled()) << "touches reach the page";
    EXPECT_EQ(overlay->labelText(), "加载中");
    ASSERT_TRUE(screen.loaded(page));
    EXPECT_FALSE(overlay->superview()) << "taken away when the page has loaded";
    // The page itself moves on, as a user following a link would cause, instead of a new load
    // being asked for from outside.
    page->webView()->stringByEvaluatingJavaScriptFromString("location.href = '" +
                                                            screen.pages.server().url("/social/oauth/2.0/next") + "'");
    ASSERT_TRUE(screen.loaded(page));
    // The pointers are compared, so an overlay that was made again and already removed would be
    // noticed too.
    EXPECT_EQ(page->progressView(), overlay) << "no second overlay";
    EXPECT_FALSE(overlay->superview());
    page->close(false, nullptr);
}

// Goes the whole way from the facade's call to the stored session, on both device forms.
TEST(SocialLoginPageTest, AWebLoginThroughTheFacadeStoresTheSession) {
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "pad" : "phone");
        LoginScreen screen(pad);
        // The page jumps to the success address as soon as its script runs, in place of a user who
        // fills in the form.
        screen.pages.setPage(std::string("<html><body><script>location.href = '") + kSuccess +
                             "';</script></body></html>");
        auto outcome = std::make_shared<Outcome>();
        VDSocialLoginSDK_mbaas::authorizeWithPlatformType(std::string("sinaweibo"), std::nullopt, 26, false,
                                                          socialtest::recordInto(outcome));
        // The facade does not hand its page back, so the test takes it from the private window.
        auto page = screen.shownPage();
        ASSERT_TRUE(page);
        EXPECT_EQ(std::string(page->className()),
                  pad ? "VDSocialAuthViewController_iPad" : "VDSocialAuthViewController");
        // Lets the show end, since the load starts only then; the wait below runs until the login
        // has reported.
        screen.driver.advance(0.3);
        ASSERT_TRUE(screen.loop().runMainUntil([&] { return outcome->calls > 0; }));
        // The test's own reference must go, or it would keep the page alive past its closing.
        page.reset();
        EXPECT_EQ(outcome->status, VDSocialStatusSuccess);
        EXPECT_EQ(outcome->platform, "sinaweibo");
        auto response = pf::as<pf::Dictionary>(outcome->response);
        ASSERT_TRUE(response);
        EXPECT_EQ(pf::stringValue(response->objectForKey("access_token")), "web-token");
        auto session = VDSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType("sinaweibo");
        ASSERT_TRUE(session);
        EXPECT_EQ(session->access_token, "web-token");
        // kSuccess grants 3600 seconds, so the new token is still valid here.
        EXPECT_TRUE(session->isTokenInfoValid());
        ASSERT_TRUE(screen.driver.settle(1)) << screen.driver.lastReport();
        EXPECT_FALSE(screen.privateWindow()->rootViewController()) << "the page closed itself";
        EXPECT_TRUE(screen.appWindow->isKeyWindow());
        // Checked again after everything has settled, because the closing of the page must not
        // report a second time.
        EXPECT_EQ(outcome->calls, 1);
    }
}

TEST(SocialLoginPageTest, APageThatCannotLoadEndsTheLogin) {
    LoginScreen screen;
    // The host key still names the old port, so the connection is refused. ~AuthPages calls stop()
    // once more, which stop() has to accept.
    screen.pages.server().stop(); // nothing listens there any more
    auto outcome = std::make_shared<Outcome>();
    auto page = screen.page<VDSocialAuthViewController>("qqweibo", socialtest::recordInto(outcome));
    page->show(false, nullptr);
    ASSERT_TRUE(screen.loop().runMainUntil([&] { return outcome->calls > 0; }));
    EXPECT_EQ(outcome->status, VDSocialStatusFailure);
    ASSERT_TRUE(outcome->error);
    // The network's own error is passed on to the caller, not replaced by one of the kit.
    EXPECT_EQ(outcome->error->domain(), pf::kURLErrorDomain);
    ASSERT_TRUE(screen.driver.settle(1)) << screen.driver.lastReport();
    // The failure closes the page without any tap from the user.
    EXPECT_FALSE(screen.privateWindow()->rootViewController());
    EXPECT_EQ(outcome->calls, 1);
}

// The parameter does two jobs: it names the reference pictures and selects the device and the
// orientation in the body.
class SocialLoginPageGolden : public ::testing::TestWithParam<const char*> {};

TEST_P(SocialLoginPageGolden, Pages) {
    const std::string name = GetParam();
    const bool pad = name == "login-page-pad";
    LoginScreen screen(pad);
    std::shared_ptr<VDSocialAuthBaseViewController> page;
    if (pad) {
        page = screen.page<VDSocialAuthViewController_iPad>("sinaweibo");
    } else {
        page = screen.page<VDSocialAuthViewController>("sinaweibo");
    }
    page->show(true, nullptr);
    // The device turns while the page is still rising, so this picture also covers a turn in the
    // middle of the show.
    if (name == "login-page-landscape") {
        screen.driver.rotate(pf::UIDeviceOrientationLandscapeLeft);
    }
    // A little longer than the 0.3 seconds of the show, so the load has been started when the wait
    // begins.
    screen.driver.advance(0.4);
    ASSERT_TRUE(screen.loaded(page));
    // The pictures may be taken only when nothing moves any more; a running animation would make
    // them differ between runs.
    ASSERT_TRUE(screen.driver.settle(2)) << screen.driver.lastReport();
    screen.expectGoldens(name);
    page->close(false, nullptr);
}

// A new name runs as an upright phone unless the body above handles it, and it needs reference
// pictures of its own.
INSTANTIATE_TEST_SUITE_P(Forms, SocialLoginPageGolden,
                         ::testing::Values("login-page-portrait", "login-page-landscape", "login-page-pad"));

} // namespace
