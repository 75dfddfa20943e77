// The campaign banner and the campaign page: the campaign request after sign-in, the banner picture and the growth,
// closing for good, the page as a web page and as a picture with its hot area.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/testing/ShellScreenFixture.h"
#include "core/client/ZRClient.h"
#include "core/model/ZRCampaign.h"
#include "core/packets/ZRCommand.h"
#include "feed/pages/campaign/CampaignViewController.h"
#include "feed/pages/campaign/ZRBannerView.h"
#include "feed/tests/FeedTestKit.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/URL.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/kit/UITabBarController.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/testing/ServerGate.h"

namespace {

using apptest::ShellScreenFixture;

// A response that does not answer the usual way (stalls, resets).
pf::FakeHttpServer::Response withAction(pf::FakeHttpServer::Action action) {
    // The other fields keep their defaults. The tests hand the result to the server's route call
    // that takes a ready response instead of a handler.
    pf::FakeHttpServer::Response response;
    response.action = action;
    return response;
}

// A screen that owns a banner at the top of its page and keeps its content right under it.
class BannerOwner : public ZRViewController, public ZRBannerViewDelegate {
public:
    // The banner starts with no height at the top edge of the page, so nothing shows until a
    // picture makes it grow. It is added after the content and so lies over it. The delegate is
    // taken from the owner's own shared reference, so the owner has to be made through create and
    // not as a plain object.
    void loadView() override {
        ZRViewController::loadView();
        const pf::CGRect page = bounds();
        content = pf::UIView::create<pf::UIView>(page);
        content->setBackgroundColor(gColorTint);
        auto label = pf::UIView::create<pf::UILabel>(pf::CGRectMake(20, 20, 280, 30));
        label->setText("Page content");
        label->setTextColor(gColorWhite);
        label->setBackgroundColor(gColorClear);
        content->addSubview(label);
        mWrapperView->addSubview(content);
        banner = ZRBannerView::create(pf::CGRectMake(0, page.origin.y, page.size.width, 0));
        banner->setDelegate(std::dynamic_pointer_cast<BannerOwner>(selfRef()));
        mWrapperView->addSubview(banner);
    }
    // Puts the content right under the banner and gives it the rest of the page. With the page
    // starting at 64, a banner of (0, 64, 320, 100) puts the top at 164. A closed banner reports a
    // zero frame, whose bottom is 0, and max then brings the top back to 64 instead of letting the
    // content slide above the page.
    void bannerViewWillChangeFrame(pf::CGRect frame) override {
        frames.push_back(frame);
        const pf::CGRect page = bounds();
        const pf::CGFloat top = std::max(page.origin.y, frame.origin.y + frame.size.height);
        content->setFrame(pf::CGRectMake(0, top, page.size.width, page.origin.y + page.size.height - top));
    }
    const char* className() const override { return "BannerOwner"; }

    std::shared_ptr<ZRBannerView> banner;
    std::shared_ptr<pf::UIView> content;
    // The frames the banner announced, oldest first. An empty list proves that the owner was never
    // told of a change.
    std::vector<pf::CGRect> frames;
};

// The texts are pasted into the JSON without escaping, so a quote or a backslash in pic, url or
// content would break the reply. In these tests type 1 leads to the picture page and type 2 to the
// web page.
std::string campaignReply(int id, int type, const std::string& pic, const std::string& url,
                          const std::string& content = "Summer video contest") {
    return R"({"response_header":{"status":0,"errorInfo":""},"response":{"activityInfo":{"id":)" + std::to_string(id) +
           ",\"type\":" + std::to_string(type) + ",\"pic\":\"" + pic + "\",\"url\":\"" + url + "\",\"content\":\"" +
           content + "\",\"update_time\":\"2013-12-20 10:00:00\"}}}";
}

// The flag belongs to the shared application object, not to a page, so it outlives a test unless
// it is reset.
bool indicatorShown() {
    return pf::UIApplication::sharedApplication().isNetworkActivityIndicatorVisible();
}

// Common ground for the tests. A campaign reply has to be set before showOwner, since the banner
// sends its request as soon as it shows with a signed-in user.
class BannerTest : public ::testing::Test {
protected:
    explicit BannerTest(ShellScreenFixture::AppData data = ShellScreenFixture::AppData::Scripted) : fx(data) {}

    void SetUp() override {
        // The id of the closed campaign is kept in the standard defaults. Left over from a test
        // that closed campaign 41, it would keep that campaign from showing in the tests after it.
        pf::UserDefaults::standard()->removeObjectForKey(ZRBannerView::kDiscardedCampaignIDKey);
        pf::UIApplication::sharedApplication().setNetworkActivityIndicatorVisible(false);
        // The sizes are in points and the pictures have twice as many pixels: 320 x 100 here
        // stands for 640 x 200 pixels, and the 320 x 500 of the campaign page for 640 x 1000.
        bannerURL = fx.servePicture("/c/banner.png", feedtest::samplePicture(320, 100));
        mainURL = fx.servePicture("/c/campaign.png", feedtest::samplePicture(320, 500));
    }
    void TearDown() override {
        // The gate opens before settling, because a picture or page handler may still be blocked
        // in its wait when a test ends early.
        gate->open();
        fx.settle();
    }

    // The owner shown with its banner; waits for the campaign request to be answered.
    std::shared_ptr<BannerOwner> showOwner(bool expectRequest = true) {
        // A test may show several owners, so the wait below compares with the count before this
        // one. A fixed count of one would already be met by an earlier owner's request.
        const std::size_t before = fx.appServer.frames(ZRCommand::GetCampaign).size();
        auto owner = pf::UIViewController::create<BannerOwner>();
        owner->setTitle("Home");
        fx.show(owner);
        // Pass false when no request is due, as when signed out, or when its reply is held back.
        // The wait would otherwise run its full 30 seconds and fail.
        if (expectRequest) {
            EXPECT_TRUE(fx.waitForServers(
                [&] {
                    // Both halves are needed: the banner is also not requesting before its request
                    // has gone out, and a frame at the server does not yet mean that the banner
                    // has handled the answer.
                    return fx.appServer.frames(ZRCommand::GetCampaign).size() > before &&
                           !owner->banner->isRequesting();
                },
                30));
        }
        fx.settle(0.5);
        return owner;
    }
    // Counts the requests that reached the picture server for exactly this path. Tests take the
    // count before and after a step to prove that nothing was loaded again.
    std::size_t picturesAsked(const std::string& path) const {
        std::size_t count = 0;
        for (const auto& request : fx.pictureServer.requests()) {
            count += request.path == path ? 1 : 0;
        }
        return count;
    }
    // Waits for the banner to take its picture.
    bool waitForPicture(ZRBannerView& banner) {
        return fx.waitForServers([&] { return banner.image() != nullptr; }, 30);
    }

    ShellScreenFixture fx;
    // Both addresses are filled in by SetUp, so they can be used in a test body but not in a
    // constructor of a derived fixture.
    std::string bannerURL;
    std::string mainURL;
    // Opened as the test ends at the latest, so a held reply never outlives it.
    std::shared_ptr<pf::ServerGate> gate = std::make_shared<pf::ServerGate>();
};

// ---- the request

TEST_F(BannerTest, TheBannerAsksForTheCampaignWhenSignedInAndOtherwiseAfterTheSignIn) {
    fx.appServer.setReply(ZRCommand::GetCampaign, campaignReply(41, 1, bannerURL, mainURL));
    auto owner = showOwner();
    auto requests = fx.appServer.frames(ZRCommand::GetCampaign);
    ASSERT_EQ(requests.size(), 1u);
    auto body = pf::PlatformJson::JSONObjectWithData(requests[0].body);
    auto dictionary = pf::as<pf::Dictionary>(body);
    // The request carries no parameters: either no body at all or an empty JSON object is
    // accepted.
    EXPECT_TRUE(requests[0].body.empty() || (dictionary && dictionary->count() == 0)) << requests[0].body;
    ASSERT_NE(owner->banner->campaignInfo(), nullptr);
    EXPECT_EQ(owner->banner->campaignInfo()->campaignId(), 41u);

    // Answered, the banner no longer listens to sign-ins.
    pf::NotificationCenter::defaultCenter().postNotification("kLoginOK");
    // Both kinds of sign-in are posted, since a banner that had stopped listening to just one of
    // them would still ask again on the other.
    pf::NotificationCenter::defaultCenter().postNotification("kThirdPartyLoginOK");
    fx.settle(1);
    ASSERT_TRUE(fx.fence(0));
    EXPECT_EQ(fx.appServer.frames(ZRCommand::GetCampaign).size(), 1u);

    // Signed out, a new banner waits for the sign-in.
    fx.signOut();
    // Dropping the frames seen so far makes the checks below count from zero.
    fx.appServer.clearFrames();
    auto waiting = showOwner(false);
    fx.settle(2);
    EXPECT_TRUE(fx.appServer.frames(ZRCommand::GetCampaign).empty());
    EXPECT_FALSE(waiting->banner->isRequesting());
    // A real sign-in through the client, not a posted notification, so the whole way from the
    // sign-in to the banner's request is covered.
    ASSERT_TRUE(fx.client()->signInWithAccount("13800000000", "E1DB6F0379E148A24BE84916D1457BD0"));
    ASSERT_TRUE(fx.waitForServers(
        [&] { return !fx.appServer.frames(ZRCommand::GetCampaign).empty() && !waiting->banner->isRequesting(); }, 30));
    // The first owner is still alive here. Had its banner gone on listening, the sign-in would
    // have brought two requests.
    EXPECT_EQ(fx.appServer.frames(ZRCommand::GetCampaign).size(), 1u);
    ASSERT_NE(waiting->banner->campaignInfo(), nullptr);
}

TEST_F(BannerTest, AFailedRequestLeavesTheBannerAsItWasAndIsNotRetried) {
    // A status other than 0 and no response object: the request is answered, but as a failure.
    fx.appServer.setReply(ZRCommand::GetCampaign, R"({"response_header":{"status":5,"errorInfo":"busy"}})");
    auto owner = showOwner();
    // Time for a retry to show itself; the count below would then be 2.
    fx.settle(5);
    ASSERT_TRUE(fx.fence(0));
    EXPECT_EQ(fx.appServer.frames(ZRCommand::GetCampaign).size(), 1u);
    EXPECT_EQ(owner->banner->campaignInfo(), nullptr);
    EXPECT_EQ(owner->banner->frame(), pf::CGRectMake(0, 64, 320, 0));
    EXPECT_TRUE(owner->frames.empty());
    EXPECT_FALSE(owner->banner->isRequesting());
}

// ---- the picture and the growth

TEST_F(BannerTest, A200PixelPictureGrowsTheBannerTo100PointsInAQuarterSecondTellingTheOwnerInside) {
    // The picture comes once the owner shows, not while it settles, so that the growth is seen from its start.
    auto held = gate;
    // The picture is encoded once and copied into a string, so the handler owns its bytes and does
    // not depend on the image or its data.
    const auto png = pf::UIImagePNGRepresentation(feedtest::samplePicture(320, 100));
    ASSERT_NE(png, nullptr);
    const std::string bytes(reinterpret_cast<const char*>(png->bytes()), png->length());
    // Takes the place of the route SetUp made for the same path. The handler blocks until the gate
    // opens and holds its own reference to the gate.
    fx.pictureServer.route("GET", "/c/banner.png", [held, bytes](const pf::FakeHttpServer::Request&) {
        held->wait();
        return pf::FakeHttpServer::Response::text(200, bytes);
    });
    fx.appServer.setReply(ZRCommand::GetCampaign, campaignReply(41, 1, bannerURL, mainURL));
    auto owner = showOwner();
    auto& banner = *owner->banner;
    // Shows that the gate really held the picture back; otherwise the growth could have passed
    // unseen while the owner settled.
    ASSERT_EQ(banner.image(), nullptr);
    gate->open();
    ASSERT_TRUE(fx.waitForServers([&] { return banner.image() != nullptr; }, 30));
    // Told inside the banner's animation: the owner's content moves along with it.
    EXPECT_TRUE(pf::UIViewAnimation::isAnimating(banner));
    EXPECT_TRUE(pf::UIViewAnimation::isAnimating(*owner->content));
    // The frame already reads as its final value while the animation runs, so the end size can be
    // checked at once: 200 pixels at half size make 100 points.
    EXPECT_EQ(banner.frame(), pf::CGRectMake(0, 64, 320, 100));
    // The close button is 44 points wide at the right edge, from x 276 to 320, and as high as the
    // grown banner.
    EXPECT_EQ(banner.closeButton()->frame(), pf::CGRectMake(320 - 44, 0, 44, 100));
    // The owner is told once, with the final frame, and not for each step of the animation.
    EXPECT_EQ(owner->frames, (std::vector<pf::CGRect>{pf::CGRectMake(0, 64, 320, 100)}));
    EXPECT_EQ(owner->content->frame().origin.y, 164);
    // The wait above may have run up to one of its 0.05 s steps past the picture's arrival.
    fx.driver.advance(0.15);
    // At most 0.05 + 0.15 = 0.20 s have passed since the growth began, which is still short of
    // 0.25 s.
    EXPECT_TRUE(pf::UIViewAnimation::isAnimating(banner)) << "still growing after 0.15 s";
    fx.driver.advance(0.15);
    // By now at least 0.30 s have passed, so the animation is over even if the wait stopped right
    // at the picture's arrival.
    EXPECT_FALSE(pf::UIViewAnimation::isAnimating(banner)) << "grown after 0.25 s";
    EXPECT_FALSE(pf::UIViewAnimation::isAnimating(*owner->content));
    // The large picture was asked for ahead.
    EXPECT_TRUE(fx.waitForServers([&] { return picturesAsked("/c/campaign.png") == 1; }, 10));
}

TEST_F(BannerTest, AClosedCampaignIsNeverShownAgainAlsoAfterARestartButANewOneIs) {
    fx.appServer.setReply(ZRCommand::GetCampaign, campaignReply(41, 1, bannerURL, mainURL));
    auto owner = showOwner();
    ASSERT_TRUE(waitForPicture(*owner->banner));
    // Lets the growth end, so that the tap meets the button at rest.
    fx.settle(1);
    fx.driver.tap(*owner->banner->closeButton());
    fx.settle(1);
    // The button lies on the banner, which itself opens the campaign page on a tap, so a tap on
    // the button must not count as one on the banner.
    EXPECT_EQ(fx.navigation->topViewController(), owner.get()) << "the close button opens nothing";
    // Closing sets the whole frame to zero, the origin included. That differs from a banner that
    // never grew, which stays at y 64 with no height.
    EXPECT_EQ(owner->banner->frame(), pf::CGRectZero);
    EXPECT_EQ(owner->banner->closeButton()->frame(), pf::CGRectZero);
    EXPECT_EQ(owner->frames.back(), pf::CGRectZero);
    EXPECT_EQ(pf::UserDefaults::standard()->integerForKey(ZRBannerView::kDiscardedCampaignIDKey), 41);

    // The app starts again: the defaults are read from the file.
    pf::UserDefaults::resetStandard();
    // The first owner has already loaded the picture, so the check below compares with this count
    // and not with zero.
    const std::size_t asked = picturesAsked("/c/banner.png");
    auto again = showOwner();
    fx.settle(2);
    // The campaign is dropped as soon as its id matches the closed one: it is not kept, no picture
    // is loaded and the owner hears nothing.
    EXPECT_EQ(again->banner->campaignInfo(), nullptr);
    EXPECT_EQ(again->banner->frame(), pf::CGRectMake(0, 64, 320, 0));
    EXPECT_TRUE(again->frames.empty());
    EXPECT_EQ(picturesAsked("/c/banner.png"), asked);

    // Apart from the id the reply is the same, pictures included, which shows that the id alone
    // decides whether a campaign counts as closed.
    fx.appServer.setReply(ZRCommand::GetCampaign, campaignReply(42, 1, bannerURL, mainURL));
    auto next = showOwner();
    ASSERT_TRUE(waitForPicture(*next->banner));
    EXPECT_EQ(next->banner->campaignInfo()->campaignId(), 42u);
    EXPECT_EQ(next->banner->frame().size.height, 100);
}

TEST_F(BannerTest, AnAnswerRepeatingTheCampaignShownLoadsNothing) {
    fx.appServer.setReply(ZRCommand::GetCampaign, campaignReply(41, 1, bannerURL, mainURL));
    auto owner = showOwner();
    ASSERT_TRUE(waitForPicture(*owner->banner));
    fx.settle(1);
    // Kept to compare the object itself later. A new campaign object with the same id would fail
    // that check.
    auto shown = owner->banner->campaignInfo();
    const std::size_t banners = picturesAsked("/c/banner.png");
    const std::size_t frames = owner->frames.size();

    // Same id, but another picture address and another text, so a banner that took over the answer
    // would give itself away by a load or by a changed campaign.
    fx.appServer.setReply(ZRCommand::GetCampaign, campaignReply(41, 1, bannerURL + "?again", mainURL, "Renamed"));
    // Called directly, because a banner that has had its answer no longer reacts to sign-in
    // notifications.
    owner->banner->startLoading();
    ASSERT_TRUE(fx.waitForServers(
        [&] { return fx.appServer.frames(ZRCommand::GetCampaign).size() == 2 && !owner->banner->isRequesting(); }, 30));
    fx.settle(2);
    EXPECT_EQ(owner->banner->campaignInfo(), shown);
    EXPECT_EQ(picturesAsked("/c/banner.png"), banners);
    EXPECT_EQ(owner->frames.size(), frames);
}

TEST_F(BannerTest, WhileARequestIsOutFurtherLoadsAreIgnored) {
    // Holding the replies keeps the first request open for as long as the test needs. It has to be
    // set before the owner shows.
    fx.appServer.setHoldReplies(true);
    fx.appServer.setReply(ZRCommand::GetCampaign, campaignReply(41, 1, bannerURL, mainURL));
    auto owner = showOwner(false);
    ASSERT_TRUE(fx.appServer.waitFor([&] { return fx.appServer.frames(ZRCommand::GetCampaign).size() == 1; }));
    EXPECT_TRUE(owner->banner->isRequesting());
    // A second load is tried in both ways, by a direct call and by the sign-in notification.
    // Neither may send a request or queue one for later.
    owner->banner->startLoading();
    pf::NotificationCenter::defaultCenter().postNotification("kLoginOK");
    fx.settle(1);
    fx.appServer.releaseHeldReplies();
    fx.appServer.setHoldReplies(false);
    ASSERT_TRUE(fx.waitForServers([&] { return !owner->banner->isRequesting(); }, 30));
    // Checked after the answer has come, so a load put off until then would be counted too.
    EXPECT_EQ(fx.appServer.frames(ZRCommand::GetCampaign).size(), 1u);
}

TEST_F(BannerTest, BadCampaignAnswersAndPicturesLeaveTheBannerUnchanged) {
    fx.pictureServer.route("/c/stall.png", withAction(pf::FakeHttpServer::Action::Stall));
    fx.pictureServer.route("/c/garbage.png", pf::FakeHttpServer::Response::text(200, "not a picture"));
    // The outer object is left open on purpose: each case below adds its own ending with the
    // closing brace.
    const std::string header = R"({"response_header":{"status":0,"errorInfo":""})";
    struct Case {
        const char* what;
        std::string reply;
        // Whether the banner should hold a campaign after the answer. A campaign with a readable
        // id is kept even when its picture can't be shown.
        bool keepsCampaign;
    };
    const std::vector<Case> cases = {
        {"no activityInfo", header + R"(,"response":{}})", false},
        {"no response", header + "}", false},
        {"activityInfo of the wrong type", header + R"(,"response":{"activityInfo":[1,2]}})", false},
        // Without a readable id the campaign is 0, the "none closed" value: never shown.
        {"fields of the wrong types", header + R"(,"response":{"activityInfo":{"id":"x","type":[],"pic":7,"url":{}}}})",
         false},
        {"pictures of the wrong types",
         header + R"(,"response":{"activityInfo":{"id":45,"type":"2","pic":7,"url":{}}}})", true},
        {"a banner picture that never loads", campaignReply(43, 1, fx.pictureServer.url("/c/stall.png"), mainURL),
         true},
        {"a banner that is no picture", campaignReply(44, 1, fx.pictureServer.url("/c/garbage.png"), mainURL), true},
    };
    // Each case gets a new owner and with it a new banner, so nothing is carried over from the
    // case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fx.appServer.setReply(ZRCommand::GetCampaign, c.reply);
        auto owner = showOwner();
        // Gives the picture loads time to go wrong, so that the checks below don't pass just
        // because nothing has arrived yet.
        fx.settle(3);
        EXPECT_EQ(owner->banner->campaignInfo() != nullptr, c.keepsCampaign);
        // The same outcome in each case, with or without a campaign: no picture, no growth and no
        // word to the owner. The banner grows for a decoded picture and not for an answer alone.
        EXPECT_EQ(owner->banner->image(), nullptr);
        EXPECT_EQ(owner->banner->frame(), pf::CGRectMake(0, 64, 320, 0));
        EXPECT_TRUE(owner->frames.empty());
        EXPECT_FALSE(owner->banner->isRequesting());
    }
}

// ---- tapping and the page

TEST_F(BannerTest, ATapOnTheBannerPushesTheCampaignPage) {
    fx.appServer.setReply(ZRCommand::GetCampaign, campaignReply(41, 1, bannerURL, mainURL));
    auto owner = showOwner();
    ASSERT_TRUE(waitForPicture(*owner->banner));
    fx.settle(1);
    // The grown banner covers y 64 to 164, so this is its middle. At x 100 the tap stays well
    // clear of the close button, which starts at 276.
    fx.driver.tap(pf::CGPointMake(100, 64 + 50));
    fx.settle(1);
    auto* page = dynamic_cast<CampaignViewController*>(fx.navigation->topViewController());
    ASSERT_NE(page, nullptr);
    // The page gets the banner's own campaign object, and its title comes from the campaign's
    // content text.
    EXPECT_EQ(page->campaignInfo(), owner->banner->campaignInfo());
    EXPECT_EQ(page->title(), "Summer video contest");
    EXPECT_TRUE(page->hidesBottomBarWhenPushed());
    EXPECT_NE(page->navigationItem().leftBarButtonItem(), nullptr) << "the back button";
}

TEST_F(BannerTest, TheWebPageLoadsWithItsTimeOutAndTheIndicatorCountsItsLoads) {
    pf::FakeHttpServer web;
    auto held = gate;
    // The page is held at the gate, so the load stays under way while the indicator and the
    // covering of the page are checked.
    web.route("GET", "/page.html", [held](const pf::FakeHttpServer::Request&) {
        held->wait();
        return pf::FakeHttpServer::Response::text(200,
                                                  "<html><head><title>Contest</title></head><body>Hi</body></html>");
    });
    web.route("/broken.html", withAction(pf::FakeHttpServer::Action::Reset));
    // Type 2 makes the controller build a web view and no scroll view. The address goes into the
    // JSON unescaped.
    auto makePage = [&](const std::string& url) {
        auto info = ZRCampaign::initWithDictionary(pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(
            R"({"id":41,"type":2,"pic":"","url":")" + url + R"(","content":"Contest"})")));
        return CampaignViewController::create(info);
    };
    fx.show(apptest::StandInScreen::make("KMHomeViewController"));
    auto page = makePage(web.url("/page.html"));
    ASSERT_NE(page, nullptr);
    fx.navigation->pushViewController(page, false);
    fx.settle(0.5);
    auto* webView = page->webView();
    ASSERT_NE(webView, nullptr);
    EXPECT_EQ(page->scrollView(), nullptr);
    EXPECT_EQ(webView->frame(), page->bounds());
    EXPECT_TRUE(webView->scalesPageToFit());
    EXPECT_EQ(webView->backgroundColor(), gColorBackground);
    EXPECT_EQ(webView->request().timeoutInterval(), 30);
    EXPECT_EQ(webView->request().cachePolicy(), pf::URLRequestCachePolicy::UseProtocolCachePolicy);
    EXPECT_EQ(webView->request().url()->absoluteString(), web.url("/page.html"));
    ASSERT_TRUE(fx.waitForServers([&] { return page->loadingCount() == 1; }, 10));
    EXPECT_TRUE(indicatorShown());
    // Covered while loading, the page hides the indicator; shown again, it shows it again.
    fx.navigation->pushViewController(apptest::StandInScreen::make("OtherScreen"), false);
    fx.settle(0.5);
    EXPECT_FALSE(indicatorShown());
    fx.navigation->popViewControllerAnimated(false);
    fx.settle(0.5);
    EXPECT_TRUE(indicatorShown());
    // Covering the page turned off the indicator but left the count alone, and that is how the
    // page knows on its return that a load is still running.
    EXPECT_EQ(page->loadingCount(), 1);

    gate->open();
    ASSERT_TRUE(fx.waitForServers([&] { return page->loadingCount() == 0; }, 30));
    EXPECT_FALSE(indicatorShown());
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("document.title"), "Contest");

    // A page that fails only stops the indicator; leaving hides it whatever is under way.
    auto broken = makePage(web.url("/broken.html"));
    fx.navigation->pushViewController(broken, false);
    ASSERT_TRUE(fx.waitForServers([&] { return broken->loadingCount() == 0 && !broken->webView()->isLoading(); }, 30));
    EXPECT_FALSE(indicatorShown());
    EXPECT_EQ(fx.navigation->topViewController(), broken.get());

    // Reports a start by hand, with no real load behind it. No finish will follow, so only leaving
    // the page can turn off the indicator.
    broken->webViewDidStartLoad(*broken->webView());
    EXPECT_TRUE(indicatorShown());
    fx.navigation->popViewControllerAnimated(false);
    fx.settle(0.5);
    EXPECT_FALSE(indicatorShown()) << "hidden on leaving";
    // A finish never started leaves the count where it was.
    page->webViewDidFinishLoad(*page->webView());
    // This page's count went back to 0 when its load finished, so without a lower bound these two
    // calls would take it to -2.
    page->webViewDidFinishLoad(*page->webView());
    EXPECT_EQ(page->loadingCount(), 0);
}

TEST_F(BannerTest, ThePicturePageShowsTheCampaignPictureAtHalfSizeWithAHotAreaBackToTheHomeTab) {
    auto info = ZRCampaign::initWithDictionary(pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(
        R"({"id":41,"type":1,"pic":")" + bannerURL + R"(","url":")" + mainURL + R"(","content":"Contest"})")));
    // Two tabs: the home tab, and a tab whose stack ends with the page.
    auto home = pf::UIViewController::create<pf::UINavigationController>();
    // The page's action leads to the first tab, so the home screen has to be at index 0.
    home->setViewControllers({apptest::StandInScreen::make("KMHomeViewController")});
    auto root = apptest::StandInScreen::make("KMMineViewController");
    auto other = pf::UIViewController::create<pf::UINavigationController>();
    other->setViewControllers({root});
    auto tabs = pf::UIViewController::create<pf::UITabBarController>();
    tabs->setViewControllers({home, other});
    // Starting on the second tab makes the later change to index 0 visible.
    tabs->setSelectedIndex(1);
    fx.window->setRootViewController(tabs);
    fx.settle();
    auto page = CampaignViewController::create(info);
    other->pushViewController(page, false);
    fx.settle();
    ASSERT_NE(page->scrollView(), nullptr);
    EXPECT_EQ(page->webView(), nullptr);
    // The image view is made when the picture has arrived, so its existence marks the end of the
    // load.
    ASSERT_TRUE(fx.waitForServers([&] { return page->imageView() != nullptr; }, 30));
    auto* scroll = page->scrollView();
    EXPECT_EQ(scroll->frame(), page->bounds());
    EXPECT_FALSE(scroll->showsVerticalScrollIndicator());
    EXPECT_TRUE(scroll->isDirectionalLockEnabled());
    EXPECT_EQ(page->imageView()->frame(), pf::CGRectMake(0, 0, 320, 500)) << "640 x 1000 pixels at half size";
    EXPECT_EQ(scroll->contentSize(), pf::CGSizeMake(320, 500));
    auto* hot = page->actionButton();
    ASSERT_NE(hot, nullptr);
    EXPECT_EQ(hot->superview(), scroll);
    EXPECT_EQ(scroll->subviews().back().get(), hot) << "on top of the picture";
    // Centred across the page, since (320 - 160) / 2 = 80, and placed in the picture's own
    // coordinates, from y 280 to 340.
    EXPECT_EQ(hot->frame(), pf::CGRectMake(80, 280, 160, 60));
    EXPECT_TRUE(hot->showsTouchWhenHighlighted());

    // Scrolled, the hot area moves with the picture and still answers.
    scroll->setContentOffset(pf::CGPointMake(0, 100));
    fx.settle(0.5);
    fx.driver.tap(*hot);
    fx.settle(1);
    // Both effects are checked: the page is popped off its own stack, leaving the root, and the
    // tab changes.
    EXPECT_EQ(other->viewControllers().size(), 1u) << "back to the root";
    EXPECT_EQ(tabs->selectedIndex(), 0u) << "and to the home tab";
    // Puts the fixture's navigation controller back into the window, in place of the local tabs,
    // before TearDown settles the screen.
    fx.window->setRootViewController(fx.navigation);
    fx.settle();
}

TEST_F(BannerTest, APicturePageWhosePictureNeverLoadsStaysEmpty) {
    fx.pictureServer.route("/c/stall.png", withAction(pf::FakeHttpServer::Action::Stall));
    // Three ways to get no picture: a server that never finishes its answer, a path with no route,
    // and a text that is no address.
    for (const std::string& url :
         {fx.pictureServer.url("/c/stall.png"), fx.pictureServer.url("/c/none.png"), std::string("not a url")}) {
        SCOPED_TRACE(url);
        auto info = ZRCampaign::initWithDictionary(pf::as<pf::Dictionary>(
            pf::PlatformJson::JSONObjectWithData(R"({"id":41,"type":1,"url":")" + url + R"("})")));
        auto page = CampaignViewController::create(info);
        fx.show(page);
        fx.settle(3);
        // The scroll view is there from the start, while the image view and the hot area come with
        // the picture. An empty page therefore has nothing to tap.
        ASSERT_NE(page->scrollView(), nullptr);
        EXPECT_EQ(page->imageView(), nullptr);
        EXPECT_EQ(page->actionButton(), nullptr);
    }
}

// ---- as a person sees them, on the demo seed

class BannerSeedTest : public BannerTest {
protected:
    BannerSeedTest() : BannerTest(ShellScreenFixture::AppData::DemoSeed) {}
    // Compares the screen twice, as a text description and as a rendering at scale 2, and writes a
    // screenshot under the same name. The screen has to be at rest, or the results would depend on
    // the moment.
    void expectScreen(const std::string& name) {
        KM_EXPECT_TEXT_GOLDEN(feedtest::goldens(), name, fx.driver.describe());
        KM_EXPECT_GOLDEN(feedtest::goldens(), name + "@2", pf::Renderer::render(2));
        fx.driver.screenshot(name, 2);
    }
};

TEST_F(BannerSeedTest, TheBannerOverAPageAndTheCampaignPicturePage) {
    // No reply is set here: the campaign and its pictures come from the demo seed.
    auto owner = showOwner();
    ASSERT_TRUE(waitForPicture(*owner->banner));
    // The growth has to be over before the comparison, since a half-grown banner would not match.
    fx.settle(1);
    EXPECT_EQ(owner->banner->frame(), pf::CGRectMake(0, 64, 320, 100));
    expectScreen("campaign_banner");

    fx.driver.tap(pf::CGPointMake(100, 64 + 50));
    fx.settle(1);
    auto* page = dynamic_cast<CampaignViewController*>(fx.navigation->topViewController());
    ASSERT_NE(page, nullptr);
    // The page shows without its picture at first, so the comparison waits for the image view.
    ASSERT_TRUE(fx.waitForServers([&] { return page->imageView() != nullptr; }, 30));
    fx.settle(1);
    expectScreen("campaign_page");
}

} // namespace
