// The campaign list page, its cards, a theme's detail with its header and the join road: against the app server in
// virtual time, with the pictures served by the picture server.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/recording/ZRActivityInputViewController.h"
#include "app/recording/ZRRecordingScreenFactory.h"
#include "app/recording/ZRVideoPickerController.h"
#include "app/testing/RecordingRoadScreens.h"
#include "app/testing/ShellScreenFixture.h"
#include "app/testing/TestPosition.h"
#include "core/client/ZRClient.h"
#include "core/model/KMCampaign.h"
#include "core/model/KMRecordModel.h"
#include "core/packets/ZRCommand.h"
#include "feed/pages/campaign/KMCampaignCell.h"
#include "feed/pages/campaign/KMCampaignDetailViewController.h"
#include "feed/pages/campaign/KMCampaignHeaderView.h"
#include "feed/pages/campaign/KMCampaignViewController.h"
#include "feed/tests/FeedListTestKit.h"
#include "feed/tests/FeedTestKit.h"
#include "media/cache/MCWebCacheManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/String.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UINavigationBar.h"
#include "platform/testing/ServerGate.h"
#include "widgets/controls/ZRTableView.h"

namespace {

using apptest::ShellScreenFixture;

// A response that does not answer the usual way (stalls, resets).
pf::FakeHttpServer::Response withAction(pf::FakeHttpServer::Action action) {
    // Only the action is set; the other fields keep their defaults.
    pf::FakeHttpServer::Response response;
    response.action = action;
    return response;
}

using apptest::StandInRoadScreens;

// Must need more than two lines even at the header's width of 302 points, since a test compares
// the cut text with the whole one.
constexpr const char* kLongText =
    "Show us the city in summer: streets, rooftops, markets and canals, the people you meet and the places you "
    "love. The best clips of the month are shown on the home page.";

// The strings go in unescaped, so a quote or backslash in one of them would break the JSON.
std::string themeJson(int id, const std::string& name, const std::string& url, const std::string& description) {
    return "{\"themeId\":" + std::to_string(id) + ",\"themeName\":\"" + name + "\",\"url\":\"" + url +
           "\",\"description\":\"" + description + "\"}";
}

// Takes the theme objects already joined by commas, without brackets. An empty string makes a good
// reply with no themes.
std::string themesReply(const std::string& themes) {
    return R"({"response_header":{"status":0,"errorInfo":""},"response":{"themeList":[)" + themes + "]}}";
}

std::shared_ptr<pf::Dictionary> bodyOf(const pf::FakeAppServer::Frame& frame) {
    // Null when the body is not a JSON object; hasNoBody and intOf both allow for that.
    return pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(frame.body));
}

// The request carries nothing: no body, or an empty object.
bool hasNoBody(const pf::FakeAppServer::Frame& frame) {
    auto body = bodyOf(frame);
    // A body that is there but is no object, such as a number or broken JSON, counts as carrying
    // something.
    return frame.body.empty() || (body && body->count() == 0);
}

// Answers -1 for a missing body, a missing key or a value that is not a number, so these fail a
// comparison instead of crashing.
long long intOf(const std::shared_ptr<pf::Dictionary>& body, const char* key) {
    auto number = body ? pf::as<pf::Number>(body->objectForKey(key)) : nullptr;
    return number ? number->longLongValue() : -1;
}

class CampaignTest : public ::testing::Test {
protected:
    // The data set has to be known here because the fixture is built from it, before any SetUp
    // runs.
    explicit CampaignTest(ShellScreenFixture::AppData data = ShellScreenFixture::AppData::Scripted) : fx(data) {}

    void SetUp() override {
        // In place before a test can tap the join button; TearDown takes it out again once no road
        // is up.
        ZRRecordingScreenFactory::setShared(roadScreens);
        // The hub asks for the themes once signed in: the tests start from an empty list with that request gone.
        ASSERT_TRUE(fx.waitForServers([&] { return !fx.appServer.frames(ZRCommand::Campaign).empty(); }, 30));
        // The wait above ends as soon as the request is in. Settling lets its consequences finish
        // before the model and the frames are cleared; the other way round, a late reply could
        // refill the model.
        fx.settle();
        model()->clearAllData();
        fx.appServer.clearFrames();
    }
    void TearDown() override {
        // Comes first, because a picture handler may still be waiting at the gate and must be let
        // go before the fixture goes down.
        gate->open();
        if (fx.navigation->presentedViewController()) {
            fx.navigation->dismissViewControllerAnimated(false);
        }
        fx.settle();
        ZRRecordingScreenFactory::setShared(nullptr);
    }

    // This is the client's own model, not one made for the page, so themes loaded earlier stay in
    // it until clearAllData.
    std::shared_ptr<KMRecordModel> model() const {
        return std::dynamic_pointer_cast<KMRecordModel>(fx.client()->campaignModel());
    }
    // The list page shown with the reply to its first page, once the reply is in.
    void showList(const std::optional<std::string>& reply) {
        // Without a reply the server's present answers stand: queued ones, or those of the demo
        // seed.
        if (reply) {
            fx.appServer.setReply(ZRCommand::Campaign, *reply);
        }
        page = pf::UIViewController::create<KMCampaignViewController>();
        fx.show(page);
        // Both halves are needed: the model is also idle before the request goes out, and the
        // frame alone does not mean that the reply was handled. The frames must be empty on entry,
        // or an old request meets the first half at once.
        ASSERT_TRUE(fx.waitForServers(
            [&] { return !fx.appServer.frames(ZRCommand::Campaign).empty() && !model()->isLoading(); }, 30));
        fx.settle(1);
    }
    std::shared_ptr<KMCampaign> campaignAt(long row) const {
        // Null for a row past the end or one that holds no campaign. The row must not be negative.
        const auto& rows = page->dataSource();
        return row < static_cast<long>(rows.size()) ? std::dynamic_pointer_cast<KMCampaign>(rows[row]) : nullptr;
    }
    KMCampaignCell* cellAt(long row) const {
        return dynamic_cast<KMCampaignCell*>(page->tableView()->cellForRowAtIndexPath(pf::NSIndexPath{0, row}));
    }
    pf::CGFloat rowHeight(long row) const {
        return page->tableView()->rectForRowAtIndexPath(pf::NSIndexPath{0, row}).size.height;
    }
    // The picture served at the path, held back until the gate opens.
    std::string serveGatedPicture(const std::string& path, const std::shared_ptr<const pf::UIImage>& picture) {
        const std::string url = fx.servePicture(path + ".direct", picture);
        auto png = pf::UIImagePNGRepresentation(picture);
        const std::string bytes(reinterpret_cast<const char*>(png->bytes()), png->length());
        // The handler keeps its own hold on the gate and a copy of the bytes. It does not touch
        // the test object, so it may run while that is being torn down.
        auto held = gate;
        fx.pictureServer.route("GET", path, [held, bytes](const pf::FakeHttpServer::Request&) {
            held->wait();
            return pf::FakeHttpServer::Response::text(200, bytes);
        });
        return fx.pictureServer.url(path);
    }
    // Opens the detail of the row by tapping its card; answers the detail once its first page is in.
    std::shared_ptr<KMCampaignDetailViewController> openDetail(long row) {
        // The card must be on the screen: its cell is used without a null check, and the tap needs
        // a place to land.
        fx.driver.tap(*cellAt(row));
        fx.settle();
        auto detail =
            std::dynamic_pointer_cast<KMCampaignDetailViewController>(fx.navigation->topViewController()->selfRef());
        if (!detail) {
            // The tap led to some other screen; the callers assert on the null.
            return nullptr;
        }
        // Pages count from 1, so a current page above 0 means that the first reply was taken in.
        fx.waitForServers([&] { return detail->recordModel() && detail->recordModel()->currentPage() > 0; }, 30.0);
        fx.settle(1);
        return detail;
    }

    // Declared first and so destroyed last: the page, the gate and the road screens are released
    // while the fixture still stands.
    ShellScreenFixture fx;
    apptest::Position position;
    std::shared_ptr<StandInRoadScreens> roadScreens = std::make_shared<StandInRoadScreens>();
    // Opened as the test ends at the latest, so a held reply never outlives it.
    std::shared_ptr<pf::ServerGate> gate = std::make_shared<pf::ServerGate>();
    // Null until showList has run; campaignAt, cellAt and rowHeight need it.
    std::shared_ptr<KMCampaignViewController> page;
};

// ---- the list page

TEST_F(CampaignTest, ThePageAsksForTheThemesAndShowsACardForEach) {
    showList(themesReply(themeJson(301, "Summer", "", "Streets and canals") + "," +
                         themeJson(302, "First clip", "", "Your first clip")));
    EXPECT_EQ(page->title(), pf::localizedString("CAMPAIGN"));
    EXPECT_EQ(page->pageHeight(), 568 - 69);
    const auto requests = fx.appServer.frames(ZRCommand::Campaign);
    ASSERT_EQ(requests.size(), 1u);
    // The list is asked for without a page number or a size, although the model has a page size.
    EXPECT_TRUE(hasNoBody(requests[0])) << requests[0].body;
    EXPECT_EQ(model()->pageSize(), 21u);

    ASSERT_EQ(page->dataSource().size(), 2u);
    EXPECT_TRUE(page->tableView()->allowsSelection());
    for (long row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        auto* cell = cellAt(row);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->reuseIdentifier(), KMCampaignViewController::kCellIdentifier);
        // Ties each cell to the theme of the same row, so swapped cells would fail even with the
        // right count.
        EXPECT_EQ(cell->campaign(), campaignAt(row));
        EXPECT_GE(campaignAt(row)->observerCount(), 1u) << "the page watches every theme it lists";
    }
    EXPECT_EQ(campaignAt(0)->themeName(), "Summer");
    EXPECT_NE(fx.driver.findText("Streets and canals"), nullptr);
}

TEST_F(CampaignTest, ACardStartsAtThePlaceholderHeightAndGrowsWhenItsPictureArrives) {
    // 640 x 300 pixels: 150 points high on a screen-wide card.
    const std::string url = serveGatedPicture("/c/theme301.png", feedtest::samplePicture(320, 150));
    showList(themesReply(themeJson(301, "Summer", url, "Streets")));
    auto campaign = campaignAt(0);
    ASSERT_NE(campaign, nullptr);
    const pf::CGFloat placeholder = KMCampaign::defaultPictureHeight();
    ASSERT_EQ(placeholder, 100) << "the placeholder is 640 x 200 pixels";

    // The text has 7 points above and 7 below it, which gives the card its 14; the row adds a gap
    // of 15 under the card, hence 29. With a text height of b the row is b + 129 before the
    // picture (100) and b + 179 after it (150). The arrow sits level with the middle of the text.
    auto expectCard = [&](pf::CGFloat snapshot) {
        const pf::CGFloat brief = campaign->briefHeight();
        EXPECT_EQ(campaign->snapshotHeight(), snapshot);
        EXPECT_EQ(rowHeight(0), brief + snapshot + 29);
        // Fetched anew on each call, as the table may have put another cell in the row when its
        // height changed.
        auto* cell = cellAt(0);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->layoutView()->frame(), pf::CGRectMake(0, 0, 320, snapshot + brief + 14));
        EXPECT_EQ(cell->snapshotView()->frame(), pf::CGRectMake(0, 0, 320, snapshot));
        EXPECT_EQ(cell->textLabelView()->frame(), pf::CGRectMake(9, snapshot + 7, 270, brief));
        EXPECT_EQ(cell->arrowView()->center(), pf::CGPointMake(290, snapshot + 7 + brief / 2));
    };
    {
        SCOPED_TRACE("before the picture");
        expectCard(placeholder);
        // The gate is still shut, so this state holds for as long as the checks take.
        EXPECT_EQ(cellAt(0)->snapshotView()->image(), pf::UIImage::imageNamed(KMCampaign::kDefaultPictureName));
    }
    gate->open();
    // 300 pixels scaled from 640 to the 320 points of the screen give 150. The model has the
    // height first; settling then lets the table and the cell follow.
    ASSERT_TRUE(fx.waitForServers([&] { return campaign->snapshotHeight() == 150; }, 30));
    fx.settle(1);
    {
        SCOPED_TRACE("after the picture");
        expectCard(150);
        auto image = cellAt(0)->snapshotView()->image();
        ASSERT_NE(image, nullptr);
        // The downloaded picture counts one point for each pixel, so it is 640 x 300 here although
        // it was drawn as 320 x 150 points at scale 2.
        EXPECT_EQ(image->size(), pf::CGSizeMake(640, 300));
    }
}

TEST_F(CampaignTest, APictureThatNeverLoadsKeepsThePlaceholderAndItsHeight) {
    // Three ways to fail: no answer at all, an error status, and a success whose bytes are no
    // picture.
    fx.pictureServer.route("/c/stall.png", withAction(pf::FakeHttpServer::Action::Stall));
    fx.pictureServer.route("/c/missing.png", pf::FakeHttpServer::Response::text(404, "gone"));
    fx.pictureServer.route("/c/garbage.png", pf::FakeHttpServer::Response::text(200, "not a picture"));
    showList(themesReply(themeJson(1, "Stalled", fx.pictureServer.url("/c/stall.png"), "a") + "," +
                         themeJson(2, "Missing", fx.pictureServer.url("/c/missing.png"), "b") + "," +
                         themeJson(3, "Garbage", fx.pictureServer.url("/c/garbage.png"), "c")));
    ASSERT_EQ(page->dataSource().size(), 3u);
    // The missing and the garbage picture have been answered; only the stalled one is still out.
    const auto images = fx.imageCache->imageManager();
    ASSERT_TRUE(fx.waitForServers(
        [&] { return images->waitingLoads() == 1 && images->runningDownloads() == 1; }, 60));
    // Three requests show that the other two pictures were really asked for and failed, rather
    // than never having been started.
    EXPECT_GE(fx.pictureServer.requestCount(), 3u);
    // Time for a late change of height to show itself before the rows are checked.
    fx.settle(5);
    for (long row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(campaignAt(row)->snapshotHeight(), 100);
        EXPECT_EQ(rowHeight(row), campaignAt(row)->briefHeight() + 100 + 29);
        EXPECT_EQ(cellAt(row)->snapshotView()->image(), pf::UIImage::imageNamed(KMCampaign::kDefaultPictureName));
    }
}

TEST_F(CampaignTest, ALongDescriptionIsCutToTwoLinesOnTheCardAndShownWholeInTheHeader) {
    // Has to be set before openDetail, as the detail sends its request as soon as it opens.
    fx.appServer.setReply(ZRCommand::CampaignActivities, feedtest::usersReply(1, 2));
    showList(themesReply(themeJson(301, "Summer", "", kLongText) + "," + themeJson(302, "Short", "", "One line")));
    auto longOne = campaignAt(0);
    auto shortOne = campaignAt(1);
    ASSERT_TRUE(longOne && shortOne);
    // "One line" fits on one line, so its height serves as the unit for the long text.
    const pf::CGFloat line = shortOne->briefHeight();
    EXPECT_EQ(longOne->briefHeight(), 2 * line) << "two lines on the card";
    EXPECT_GT(longOne->detailHeight(), 2 * line) << "more than two lines in full";
    EXPECT_EQ(cellAt(0)->textLabelView()->frame().size.height, 2 * line);

    auto detail = openDetail(0);
    ASSERT_NE(detail, nullptr);
    auto* header = detail->headerView();
    ASSERT_NE(header, nullptr);
    const pf::CGFloat snapshot = longOne->snapshotHeight();
    const pf::CGFloat whole = longOne->detailHeight();
    EXPECT_EQ(detail->tableView()->tableHeaderView().get(), header);
    // The 76 points add up as 7 above the text, 12 from the text to the button, 42 for the button
    // and 15 below it.
    EXPECT_EQ(header->frame(), pf::CGRectMake(0, 0, 320, snapshot + whole + 76));
    EXPECT_EQ(header->snapshotView()->frame(), pf::CGRectMake(0, 0, 320, snapshot));
    // The header's text is 302 wide, with 9 points on either side. The card stops at 270 to leave
    // room for the arrow centred at 290.
    EXPECT_EQ(header->textLabelView()->frame(), pf::CGRectMake(9, snapshot + 7, 302, whole));
    EXPECT_EQ(header->joinButton()->frame(), pf::CGRectMake(62, snapshot + whole + 19, 195, 42));
    EXPECT_EQ(header->joinButton()->titleForState(pf::UIControlStateNormal),
              " " + pf::localizedString("JOIN_CAMPAIGN"));
}

TEST_F(CampaignTest, ASelectionLeavesTheGapUnderTheCardDark) {
    showList(themesReply(themeJson(301, "Summer", "", "Streets")));
    auto* cell = cellAt(0);
    ASSERT_NE(cell, nullptr);
    // Selected by a call rather than a tap, since a tap would open the detail. The background gets
    // its frame during layout, which is therefore forced.
    cell->setSelected(true, false);
    cell->layoutIfNeeded();
    auto selected = cell->selectedBackgroundView();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->frame().size.width, cell->bounds().size.width);
    // The 15 points are the gap between the card and the end of its row.
    EXPECT_EQ(selected->frame().size.height, cell->bounds().size.height - 15);
}

TEST_F(CampaignTest, AMentionInACardOrTheHeaderOpensThatUsersCentre) {
    fx.appServer.setReply(ZRCommand::CampaignActivities, feedtest::usersReply(1, 1));
    showList(themesReply(themeJson(301, "Summer", "", "Ask @Fay")));
    auto* cell = cellAt(0);
    // The label's callback is called directly, with the link's text as its only input. It must
    // start with @ and have at least one character after it.
    cell->richTextLabelDidClickLink(*cell->textLabelView(), "@");
    cell->richTextLabelDidClickLink(*cell->textLabelView(), "Fay");
    EXPECT_TRUE(fx.screens->requests.empty()) << "a lone @ or a link without one opens nothing";
    cell->richTextLabelDidClickLink(*cell->textLabelView(), "@Fay");
    fx.settle();
    // The centre just opened covers the list, and openDetail needs the card under its tap.
    fx.navigation->popToRootViewControllerAnimated(false);
    fx.settle();
    auto detail = openDetail(0);
    ASSERT_NE(detail, nullptr);
    // "Gus" is not in the theme's description: the text of the link alone decides whose centre
    // opens.
    detail->headerView()->richTextLabelDidClickLink(*detail->headerView()->textLabelView(), "@Gus");
    // The log covers both taps, so it also shows that the card opened its centre just once.
    EXPECT_EQ(fx.screens->requests, (std::vector<std::string>{"centre @Fay", "centre @Gus"}));
}

// ---- the detail

TEST_F(CampaignTest, TheDetailAsksForTheThemesVideosAndSwitchesStylesWithItsBarButton) {
    fx.appServer.setReply(ZRCommand::CampaignActivities, feedtest::usersReply(1, 5));
    showList(themesReply(themeJson(301, "Summer", "", "Streets")));
    auto detail = openDetail(0);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->title(), "Summer");
    EXPECT_TRUE(detail->hidesBottomBarWhenPushed());
    EXPECT_NE(detail->navigationItem().leftBarButtonItem(), nullptr) << "the back button";
    const auto requests = fx.appServer.frames(ZRCommand::CampaignActivities);
    // One request only: opening the detail must not load the first page twice.
    ASSERT_EQ(requests.size(), 1u);
    auto body = bodyOf(requests[0]);
    EXPECT_EQ(intOf(body, "themeId"), 301);
    EXPECT_EQ(intOf(body, "currentPage"), 1);
    EXPECT_EQ(intOf(body, "pageSize"), 21);
    EXPECT_NE(body->objectForKey("latitude"), nullptr) << "the videos are asked for with the position";

    EXPECT_EQ(detail->selectedStyle(), KMStyledActivitiesViewController::kGridStyle);
    // Grid rows hold up to three videos, so five make 3 + 2; the list style below has a row for
    // each video.
    EXPECT_EQ(detail->dataSource().size(), 2u) << "five videos in rows of three";
    // The bar offers the style that is not showing, so the grid style comes with the list item.
    EXPECT_EQ(detail->navigationItem().rightBarButtonItem(), detail->listItem());
    // Asks the navigation item for its button on each call, because every switch puts the other
    // item there.
    auto tapRightItem = [&] {
        auto button = detail->navigationItem().rightBarButtonItem()->customView();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->frame().size, pf::CGSizeMake(44, 44));
        fx.driver.tap(*button);
        fx.settle();
    };
    tapRightItem();
    EXPECT_EQ(detail->selectedStyle(), KMStyledActivitiesViewController::kListStyle);
    EXPECT_EQ(detail->dataSource().size(), 5u);
    EXPECT_EQ(detail->navigationItem().rightBarButtonItem(), detail->gridItem());
    tapRightItem();
    EXPECT_EQ(detail->selectedStyle(), KMStyledActivitiesViewController::kGridStyle);
    EXPECT_EQ(detail->navigationItem().rightBarButtonItem(), detail->listItem());
}

TEST_F(CampaignTest, JoiningPresentsTheRoadAndHandsThePublishScreenTheVideoAndTheTheme) {
    fx.appServer.setReply(ZRCommand::CampaignActivities, feedtest::usersReply(1, 2));
    showList(themesReply(themeJson(301, "Summer", "", "Streets")));
    auto detail = openDetail(0);
    ASSERT_NE(detail, nullptr);
    const std::size_t videos = detail->dataSource().size();

    fx.driver.tap(*detail->headerView()->joinButton());
    // Presented without animation: up at once, before any time passes.
    auto* presented = detail->presentedViewController();
    // The road may hang on the detail or on the navigation controller; either is accepted.
    if (!presented) {
        presented = fx.navigation->presentedViewController();
    }
    auto* road = dynamic_cast<ZRVideoPickerController*>(presented);
    ASSERT_NE(road, nullptr);
    // Checked before any settling, so an animated presentation would still be under way here and
    // fail.
    EXPECT_FALSE(road->isBeingPresented());
    EXPECT_EQ(road->finishText(), pf::localizedString("NEXT_STEP"));
    // The delegate is one base of the detail, and its address may differ from the detail's own.
    // The cast makes both sides pointers to that base.
    EXPECT_EQ(road->videoPickerDelegate().lock().get(), static_cast<ZRVideoPickerControllerDelegate*>(detail.get()));
    fx.settle();

    // Cancelled, the road changes nothing on the detail.
    detail->videoPickerControllerDidCancel(*road);
    EXPECT_EQ(detail->dataSource().size(), videos);
    EXPECT_EQ(fx.navigation->topViewController(), detail.get());

    auto info = pf::Dictionary::create(
        {{"url", pf::String::create("/tmp/movie.mp4")}, {"frame", pf::Number::numberWithInt(3)}});
    // The callback is optional for a delegate, so the detail must first say that it has it.
    ASSERT_TRUE(road->videoPickerDelegate().lock()->respondsToDidFinishPickingVideoWithInfo());
    road->videoPickerDelegate().lock()->videoPickerControllerDidFinishPickingVideoWithInfo(*road, info);
    fx.settle();
    // Looked up on the road, which is a navigation controller itself, and not on the fixture's
    // controller, where the detail stays on top.
    auto* publish = dynamic_cast<ZRActivityInputViewController*>(road->topViewController());
    ASSERT_NE(publish, nullptr) << "the publish screen is pushed inside the road";
    EXPECT_EQ(road->viewControllers().size(), 2u);
    // Compares the pointers: the publish screen must hold this very dictionary, not an equal one.
    EXPECT_EQ(publish->videoInfo(), info) << "the road's info, unchanged";
    EXPECT_EQ(publish->campaignTitle(), "Summer");
    road->dismissViewControllerAnimated(false);
    fx.settle();
}

// ---- bad input

TEST_F(CampaignTest, BadThemeRepliesLeaveAnEmptyOrPartialListWithoutACrash) {
    struct Case {
        const char* what;
        std::string reply;
        std::size_t rows;
    };
    // Stops right after "response":, so each case adds the value and the brace that closes the
    // whole reply. The cases without a response or with a failed status are written out in full.
    const std::string header = R"({"response_header":{"status":0,"errorInfo":""},"response":)";
    // In the mixed list only the first entry is an object. It still makes a row although all its
    // fields have wrong types; the number, the text and the null are dropped.
    const std::vector<Case> cases = {
        {"no list", header + "{}}", 0},
        {"a list that is a string", header + R"({"themeList":"none"}})", 0},
        {"a list that is an object", header + R"({"themeList":{"themeId":1}}})", 0},
        {"no response", R"({"response_header":{"status":0,"errorInfo":""}})", 0},
        {"entries of wrong types",
         header + R"({"themeList":[{"themeId":"x","themeName":5,"url":[],"description":{}},7,"text",null]}})", 1},
        {"a failed status", R"({"response_header":{"status":3,"errorInfo":"no"},"response":{"themeList":[]}})", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both have to be cleared for each case: old themes would be counted as rows, and an old
        // request would end the wait in showList too early.
        model()->clearAllData();
        fx.appServer.clearFrames();
        showList(c.reply);
        EXPECT_EQ(page->dataSource().size(), c.rows);
        EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), static_cast<long>(c.rows));
        for (long row = 0; row < static_cast<long>(c.rows); ++row) {
            // The usual sum of heights must also hold for a theme whose fields could not be read.
            EXPECT_EQ(rowHeight(row), campaignAt(row)->briefHeight() + campaignAt(row)->snapshotHeight() + 29);
        }
        // Takes the page off the screen before the next case shows its own; the reset then drops
        // the test's hold on it.
        fx.show(apptest::StandInScreen::make("KMHomeViewController"));
        page.reset();
    }
}

TEST_F(CampaignTest, ABadNextPageLosesNoThemeAlreadyListed) {
    std::string themes;
    // 21 themes fill exactly one page of the model's size.
    for (int i = 1; i <= 21; ++i) {
        themes += std::string(i > 1 ? "," : "") + themeJson(i, "Theme " + std::to_string(i), "", "Text");
    }
    // The queued reply is used up by the first request; the standing one set next, whose response
    // is a bare number, then answers the second.
    fx.appServer.queueReply(ZRCommand::Campaign, themesReply(themes));
    fx.appServer.setReply(ZRCommand::Campaign, R"({"response_header":{"status":0,"errorInfo":""},"response":7})");
    // Passing a reply here would replace the bad standing one.
    showList(std::nullopt);
    ASSERT_EQ(page->dataSource().size(), 21u);
    page->loadNextPage();
    // The first page's request is still recorded, so the second one brings the count to 2.
    ASSERT_TRUE(fx.waitForServers(
        [&] { return fx.appServer.frames(ZRCommand::Campaign).size() == 2 && !model()->isLoading(); }, 30));
    fx.settle(1);
    EXPECT_TRUE(hasNoBody(fx.appServer.frames(ZRCommand::Campaign)[1]));
    // The bad page must neither add rows nor clear those already there.
    EXPECT_EQ(page->dataSource().size(), 21u);
}

// ---- as a person sees them, on the demo seed

class CampaignSeedTest : public CampaignTest {
protected:
    // The base SetUp still runs, so these tests too start from an emptied model and fetch the
    // seed's themes anew.
    CampaignSeedTest() : CampaignTest(ShellScreenFixture::AppData::DemoSeed) {}
    void expectScreen(const std::string& name) {
        // The screen is compared twice, as a text description and as pixels at scale 2, so a
        // change of content can be told from a change of drawing.
        KM_EXPECT_TEXT_GOLDEN(feedtest::goldens(), name, fx.driver.describe());
        KM_EXPECT_GOLDEN(feedtest::goldens(), name + "@2", pf::Renderer::render(2));
        fx.driver.screenshot(name, 2);
    }
    // A picture counts as in once its theme is 150 points high, which suits only pictures of that
    // shape. Rows that are no campaigns are skipped, and an empty list answers true, so the caller
    // checks the number of rows first.
    bool picturesIn(const std::vector<pf::Id>& rows) {
        for (const auto& row : rows) {
            auto campaign = std::dynamic_pointer_cast<KMCampaign>(row);
            if (campaign && campaign->snapshotHeight() != 150) {
                return false;
            }
        }
        return true;
    }
};

TEST_F(CampaignSeedTest, TheCampaignListAndADetail) {
    showList(std::nullopt);
    ASSERT_EQ(page->dataSource().size(), 2u);
    // A golden taken before both pictures are in would show placeholders and lower rows.
    ASSERT_TRUE(fx.waitForServers([&] { return picturesIn(page->dataSource()); }, 30));
    fx.settle(1);
    expectScreen("campaign_list");

    auto detail = openDetail(0);
    ASSERT_NE(detail, nullptr);
    fx.settle(3);
    expectScreen("campaign_detail");
}

} // namespace
