// The personal video pick list (command 67) and the user praise list (command 75), on the app server on loopback in
// virtual time.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/ZRNavigationController.h"
#include "app/shell/ZRViewController.h"
#include "app/testing/ShellScreenFixture.h"
#include "app/testing/TestPosition.h"
#include "core/client/ZRClient.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRPersonalActivityModel.h"
#include "core/model/ZRUser.h"
#include "core/packets/ZRCommand.h"
#include "feed/lists/activity/ZRPersonalActivityGridCell.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UITableView.h"
#include "social/pick/ZRMyPersonalVideoListViewController.h"
#include "social/pick/ZRUserPraiseListViewController.h"
#include "social/tests/UserCentreTestKit.h"
#include "social/usercenter/OtherUserCenterViewController.h"
#include "social/usercenter/ZRPersonalActivityView.h"
#include "social/usercenter/ZRUserCenterHeaderView.h"
#include "social/users/KMUserListCell.h"
#include "widgets/controls/ZRTableView.h"

namespace {

using apptest::Position;
using apptest::ShellScreenFixture;
using usercentretest::bodies;
using usercentretest::goldens;
using usercentretest::reply;

// The two command ids tie the pieces together: answers are queued under them, sent frames are
// counted by them, and the request bodies are looked up by them.
constexpr std::uint32_t kPersonalVideos = ZRCommand::RetrievePersonalVideos;
constexpr std::uint32_t kUserPraisers = ZRCommand::UserPraiseStatistics;

// `count` videos from id 900 on, their pictures at the given paths (cycled) when any.
std::string videosReply(int count, const std::vector<std::string>& pictures = {}) {
    // Ids and titles run in step, so a count of 5 gives ids 900 to 904 titled "Video 1" to "Video
    // 5". Tests work out the expected id from a tile's position.
    std::string videos;
    for (int i = 0; i < count; ++i) {
        std::string video = R"({"videoId":)" + std::to_string(900 + i) + R"(,"title":"Video )" + std::to_string(i + 1) +
                            R"(","praiseNum":3,"commentNum":1,"playNum":9,"dateTime":"2026-12-01 10:00:00")";
        // Without pictures the "videoPic" key is left out rather than sent empty. The check also
        // keeps the modulo below from dividing by zero.
        if (!pictures.empty()) {
            // With 4 pictures, video 904 (i = 4) wraps round to picture 0.
            video += R"(,"videoPic":")" + pictures[static_cast<std::size_t>(i) % pictures.size()] + "\"";
        }
        // The comma goes before each entry but the first, so a count of 0 still gives a valid
        // empty array.
        videos += (i ? "," : "") + video + "}";
    }
    return reply(0, R"("pageInfo":{"currentPage":1,"totalPage":1,"totalCount":)" + std::to_string(count) +
                        R"(},"videoList":[)" + videos + "]");
}

// Draws a 200 by 200 opaque square at scale 1 with a disc of the complementary colour in its
// middle: 60 + 80 / 2 = 100. For example 0.85, 0.35, 0.3 gets a disc of 0.15, 0.65, 0.7. The last
// call takes the image and ends the context begun on the first line, so the two must stay paired.
std::shared_ptr<const pf::UIImage> tile(double r, double g, double b) {
    pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(200, 200), true, 1);
    pf::CGContextSetRGBFillColor(pf::UIGraphicsGetCurrentContext(), r, g, b, 1);
    pf::CGContextFillRect(pf::UIGraphicsGetCurrentContext(), pf::CGRectMake(0, 0, 200, 200));
    pf::CGContextSetRGBFillColor(pf::UIGraphicsGetCurrentContext(), 1 - r, 1 - g, 1 - b, 1);
    pf::CGContextFillEllipseInRect(pf::UIGraphicsGetCurrentContext(), pf::CGRectMake(60, 60, 80, 80));
    return pf::UIGraphicsEndImageContextTakingImage();
}

// The pick list presented, as its opener does, as the root of a navigation controller over a plain screen.
struct PickScene {
    // Creating the list screen already sends the request for page 1 when signed in, so a test must
    // set or queue its answer before it builds this scene. The plain root is shown first because
    // the list is later presented over it.
    explicit PickScene(ShellScreenFixture& fx) : fx(fx) {
        root = ZRViewController::create<ZRViewController>();
        fx.show(root);
        screen = pf::UIViewController::create<ZRMyPersonalVideoListViewController>();
    }
    void present() {
        root->presentViewController(ZRNavigationController::createWithRootViewController(screen), false);
        fx.settle();
    }
    // A running total since the fixture started, failed requests and reloads included.
    std::size_t sent() const { return fx.appServer.frames(kPersonalVideos).size(); }
    // Here n is that running total, not a page number. The match is exact, so one request too many
    // makes the wait fail just as a missing one does. The loading check makes sure that the answer
    // has also been handled, not merely that the request went out.
    bool waitForPage(std::size_t n) {
        return fx.waitForServers([&] { return sent() == n && !screen->model()->isLoading(); }, 30);
    }
    // Needs the content view to exist: call it only after the screen has been shown, and not
    // between a memory warning and the return of the views.
    ZRTableView& table() const { return *screen->contentView()->tableView(); }
    // Gives null when the table has no cell for the row or the cell is of another type.
    ZRPersonalActivityGridCell* row(long index) const {
        return dynamic_cast<ZRPersonalActivityGridCell*>(
            table().cellForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(index, 0)));
    }
    // A real tap on a tile: row, then place in the row.
    void tapTile(long rowIndex, std::size_t place) {
        auto* cell = row(rowIndex);
        // A failed ASSERT leaves only this helper. The calling test goes on with no tap made, and
        // its later expectations fail as well.
        ASSERT_NE(cell, nullptr);
        auto* tile = cell->snapshotView(place);
        ASSERT_NE(tile, nullptr);
        const pf::CGRect bounds = tile->bounds();
        // By UIKit convention a null target view means window coordinates. Tapping through the
        // driver, not calling a handler, also checks that nothing lying over the tile swallows the
        // touch.
        fx.driver.tap(
            tile->convertPointToView(pf::CGPointMake(bounds.size.width / 2, bounds.size.height / 2), nullptr));
    }
    // Table coordinates, because the selection frame is a subview of the table and its frame is
    // compared with this one. The row must have a cell, since the result of the lookup is used
    // unchecked.
    pf::CGRect tileFrameInTable(long rowIndex, std::size_t place) const {
        auto* tile = row(rowIndex)->snapshotView(place);
        return tile->convertRectToView(tile->bounds(), &table());
    }

    // Only a reference, so the fixture has to be declared before the scene and outlive it.
    ShellScreenFixture& fx;
    std::shared_ptr<ZRViewController> root;
    std::shared_ptr<ZRMyPersonalVideoListViewController> screen;
};

TEST(ZRMyPersonalVideoListViewController, PageOneAtCreationOnAuthorizationAndOnAppearingWithoutData) {
    ShellScreenFixture fx;
    // The first answer is an error, so the model stays without data and the later triggers have a
    // reason to ask again.
    fx.appServer.queueReply(kPersonalVideos, reply(1, "", "busy"));
    PickScene s(fx);
    EXPECT_EQ(s.screen->title(), pf::localizedString("HISTORY_RECORD"));
    ASSERT_TRUE(s.waitForPage(1));
    auto first = bodies(fx, kPersonalVideos).front();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->longLongForKey("currentPage"), 1);
    // With three tiles to a row, 24 videos fill eight rows.
    EXPECT_EQ(first->longLongForKey("pageSize"), 24);

    // Without data "kHostUserAuthorized" asks again, and so does an appearance.
    fx.appServer.queueReply(kPersonalVideos, videosReply(0));
    // The answer waiting for this request is a success with zero videos. That still counts as
    // having no data, which is why the appearance below sends request 3.
    pf::NotificationCenter::defaultCenter().postNotification(ZRClient::kHostUserAuthorizedNotification);
    ASSERT_TRUE(s.waitForPage(2));
    fx.appServer.queueReply(kPersonalVideos, videosReply(5));
    s.present();
    ASSERT_TRUE(s.waitForPage(3));
    fx.settle();
    EXPECT_TRUE(s.screen->model()->hasData());
    EXPECT_EQ(s.table().numberOfRowsInSection(0), 2) << "rows of 3 and 2";

    // With data neither asks.
    pf::NotificationCenter::defaultCenter().postNotification(ZRClient::kHostUserAuthorizedNotification);
    // The appearance methods are called directly to repeat an appearance without leaving the
    // screen.
    s.screen->viewWillAppear(false);
    s.screen->viewDidAppear(false);
    fx.settle(1);
    // A request that must not happen can only be ruled out once it has had time to arrive, so the
    // count is read after settling and the fence.
    ASSERT_TRUE(fx.fence(0));
    EXPECT_EQ(s.sent(), 3u);
}

TEST(ZRMyPersonalVideoListViewController, SignedOutItWaitsForTheAuthorization) {
    ShellScreenFixture fx;
    // Signing out has to come before the screen is created, as creation itself would otherwise
    // start a load. For the same reason the test builds the screen by hand and not through
    // PickScene.
    fx.signOut();
    auto screen = pf::UIViewController::create<ZRMyPersonalVideoListViewController>();
    EXPECT_FALSE(screen->model()->isLoading());
    fx.show(screen);
    fx.settle(1);
    EXPECT_FALSE(screen->model()->isLoading()) << "an appearance asks only when signed in";
    // The notification alone starts the load; the test does not sign in again first.
    pf::NotificationCenter::defaultCenter().postNotification(ZRClient::kHostUserAuthorizedNotification);
    EXPECT_TRUE(screen->model()->isLoading());
}

TEST(ZRMyPersonalVideoListViewController, ATapChoosesMovesAndClearsTheFrameAndDoneFollowsTheChoice) {
    ShellScreenFixture fx;
    // Set rather than queued, because the same answer has to serve both the first load and the
    // reload at the end of the test.
    fx.appServer.setReply(kPersonalVideos, videosReply(5));
    PickScene s(fx);
    s.present();
    ASSERT_TRUE(s.waitForPage(1));
    fx.settle();
    auto* done = s.screen->doneItem();
    ASSERT_NE(done, nullptr);
    EXPECT_FALSE(done->isEnabled());
    EXPECT_EQ(s.screen->navigationItem().rightBarButtonItem().get(), done);
    // The frame view exists before anything is chosen. "No choice" shows as its having no
    // superview, not as its being null.
    EXPECT_EQ(s.screen->selectedView()->superview(), nullptr);

    // The second tile of the first row: framed, the check icon in its middle.
    s.tapTile(0, 1);
    ASSERT_NE(s.screen->selectedMovie(), nullptr);
    // Row 0, place 1 is index 0 * 3 + 1 = 1, hence id 900 + 1.
    EXPECT_EQ(s.screen->selectedMovie()->movieId(), 901u);
    EXPECT_TRUE(done->isEnabled());
    const pf::CGRect chosen = s.tileFrameInTable(0, 1);
    EXPECT_EQ(s.screen->selectedFrame(), chosen);
    EXPECT_EQ(s.screen->selectedView()->frame(), chosen);
    // As a child of the table the frame scrolls along with the tile it marks.
    EXPECT_EQ(s.screen->selectedView()->superview(), &s.table());
    EXPECT_EQ(s.screen->selectedView()->layer()->borderWidth(), 2);
    EXPECT_FALSE(s.screen->selectedView()->isUserInteractionEnabled()) << "a tap on the framed tile reaches it";
    const pf::CGFloat w = chosen.size.width;
    // The 17-point icon is centred using the width for both axes: a tile 100 wide would put it at
    // 41.5, 41.5.
    EXPECT_EQ(s.screen->selectedIconView()->frame(), pf::CGRectMake((w - 17) / 2, (w - 17) / 2, 17, 17));

    // Another tile: the frame moves.
    s.tapTile(1, 0);
    // Row 1, place 0 is index 1 * 3 + 0 = 3, hence id 903.
    EXPECT_EQ(s.screen->selectedMovie()->movieId(), 903u);
    EXPECT_EQ(s.screen->selectedView()->frame(), s.tileFrameInTable(1, 0));
    EXPECT_TRUE(done->isEnabled());

    // The same tile again: no choice, no frame, DONE off.
    s.tapTile(1, 0);
    EXPECT_EQ(s.screen->selectedMovie(), nullptr);
    EXPECT_EQ(s.screen->selectedFrame(), pf::CGRectZero);
    EXPECT_EQ(s.screen->selectedView()->superview(), nullptr);
    EXPECT_FALSE(done->isEnabled());
    // An empty place of the last row chooses nothing.
    s.tapTile(1, 2);
    // That place would be index 5, one past the last video at index 4. The tile view is there to
    // be tapped but has no video behind it.
    EXPECT_EQ(s.screen->selectedMovie(), nullptr);

    // A choice outlives a reload of the list, even one bringing new records of the same videos.
    s.tapTile(0, 2);
    s.screen->model()->loadFirstPage();
    ASSERT_TRUE(s.waitForPage(2));
    fx.settle();
    EXPECT_EQ(s.screen->selectedView()->superview(), &s.table());
    EXPECT_EQ(s.screen->selectedView()->frame(), s.tileFrameInTable(0, 2));
    EXPECT_TRUE(done->isEnabled());
    s.tapTile(0, 2);
    EXPECT_EQ(s.screen->selectedMovie(), nullptr) << "the same video, as a new record, clears the choice";
}

TEST(ZRMyPersonalVideoListViewController, DoneAnnouncesTheChosenVideoAndBackAnnouncesNothing) {
    for (const bool viaDone : {true, false}) {
        SCOPED_TRACE(viaDone);
        ShellScreenFixture fx;
        fx.appServer.setReply(kPersonalVideos, videosReply(3));
        PickScene s(fx);
        s.present();
        ASSERT_TRUE(s.waitForPage(1));
        fx.settle();
        std::vector<pf::Id> announced;
        // The observer writes into a vector local to this round of the loop, while the default
        // notification center outlives it. It must therefore be removed before the round ends, or
        // the second round would call into a dead vector.
        auto token = pf::NotificationCenter::defaultCenter().addObserverForName(
            kMyPersonalVideoDidSelect, nullptr, nullptr,
            [&](const pf::Notification& note) { announced.push_back(note.object()); });
        s.tapTile(0, 0);
        // Kept from before the screen is dismissed, so that the announced object can be compared
        // with it afterwards.
        auto chosen = s.screen->selectedMovie();
        ASSERT_NE(chosen, nullptr);
        if (viaDone) {
            s.screen->onDone();
        } else {
            auto* back = s.screen->navigationItem().leftBarButtonItem().get();
            ASSERT_NE(back, nullptr);
            ASSERT_NE(back->customView(), nullptr);
            fx.driver.tap(*back->customView());
        }
        fx.settle();
        pf::NotificationCenter::defaultCenter().removeObserver(token);
        EXPECT_EQ(s.root->presentedViewController(), nullptr) << "dismissed";
        if (viaDone) {
            ASSERT_EQ(announced.size(), 1u);
            // The notification carries the chosen movie itself as its object.
            EXPECT_EQ(announced[0], chosen);
        } else {
            EXPECT_TRUE(announced.empty());
        }
    }
}

TEST(ZRMyPersonalVideoListViewController, BadRepliesShowTheEmptyListAndViewsComeBackWithTheChoice) {
    ShellScreenFixture fx;
    // Written out by hand because reply() is not used for broken shapes: a string in place of the
    // list, a list of wrong types with an object whose id is not a number, and a header and body
    // that are both of the wrong type.
    const char* replies[] = {
        R"({"response_header":{"status":0,"errorInfo":""},"response":{"videoList":"none"}})",
        R"({"response_header":{"status":0,"errorInfo":""},"response":{"videoList":[1,"x",null,{"videoId":"y"}]}})",
        R"({"response_header":[],"response":7})",
    };
    // Queued before the screen asks, at its creation.
    fx.appServer.queueReply(kPersonalVideos, replies[0]);
    PickScene s(fx);
    s.present();
    ASSERT_TRUE(s.waitForPage(1));
    // Starts at 1 because the request made at creation used up the first reply. Reply i is thus
    // the answer to request i + 1.
    for (std::size_t i = 1; i < std::size(replies); ++i) {
        fx.appServer.queueReply(kPersonalVideos, replies[i]);
        s.screen->model()->loadFirstPage();
        ASSERT_TRUE(s.waitForPage(i + 1));
    }
    fx.settle();
    // The one object in the second reply, with its unusable id, may be kept or dropped, so up to
    // one row is accepted. The other entries must not make rows.
    EXPECT_LE(s.table().numberOfRowsInSection(0), 1);
    EXPECT_EQ(s.screen->selectedMovie(), nullptr);

    // With videos and a choice, the views released while covered come back with the frame on the new table.
    fx.appServer.queueReply(kPersonalVideos, videosReply(4));
    s.screen->model()->loadFirstPage();
    // Three broken replies and this good one make four requests.
    ASSERT_TRUE(s.waitForPage(std::size(replies) + 1));
    fx.settle();
    s.tapTile(1, 0);
    ASSERT_NE(s.screen->selectedMovie(), nullptr);
    // Saved now, since the table it was measured in is about to be released.
    const pf::CGRect frame = s.screen->selectedFrame();
    auto* navigation = s.screen->navigationController();
    // Pushing another screen takes the list off display, the state in which the memory warning
    // below releases its views.
    navigation->pushViewController(ZRViewController::create<ZRViewController>(), false);
    fx.settle();
    s.screen->didReceiveMemoryWarning();
    // From here until the pop, table() must not be called, as it would dereference this null.
    EXPECT_EQ(s.screen->contentView(), nullptr);
    navigation->popViewControllerAnimated(false);
    fx.settle();
    ASSERT_NE(s.screen->contentView(), nullptr);
    EXPECT_EQ(s.screen->selectedView()->superview(), &s.table());
    // No tap has happened since the views went, so the choice and its frame are kept by the screen
    // and not by its views.
    EXPECT_EQ(s.screen->selectedView()->frame(), frame);
    EXPECT_TRUE(s.screen->doneItem()->isEnabled());
}

TEST(ZRMyPersonalVideoListViewController, GoldenWithAChoice) {
    ShellScreenFixture fx;
    std::vector<std::string> pictures;
    const double colours[][3] = {{0.85, 0.35, 0.3}, {0.3, 0.6, 0.85}, {0.35, 0.7, 0.4}, {0.8, 0.65, 0.25}};
    // Four pictures for seven videos: the fifth to seventh videos reuse the first three.
    for (std::size_t i = 0; i < std::size(colours); ++i) {
        pictures.push_back(
            fx.servePicture("/v/tile" + std::to_string(i) + ".png", tile(colours[i][0], colours[i][1], colours[i][2])));
    }
    fx.appServer.setReply(kPersonalVideos, videosReply(7, pictures));
    PickScene s(fx);
    s.present();
    ASSERT_TRUE(s.waitForPage(1));
    // The pictures are fetched separately from the list, so waiting for the page is not enough for
    // a stable image.
    ASSERT_TRUE(fx.waitForPictures());
    // Row 1, place 1 is index 4, which shows picture 0 again.
    s.tapTile(1, 1);
    fx.settle(3);
    // The text golden catches changes in structure and the rendered one, at scale 2, changes in
    // pixels. Both need the screen at rest, hence the longer settling before them.
    KM_EXPECT_TEXT_GOLDEN(goldens(), "pick_list", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "pick_list@2", pf::Renderer::render(2));
    fx.driver.screenshot("pick_list", 2);
}

// ---- the praise list

std::string praiserJson(int userId, const std::string& name) {
    // Sex and age are worked out from the id, so rows differ yet stay the same from run to run:
    // user 21 gets sex 2 and age 21, user 22 gets sex 1 and age 22. The name goes in unescaped and
    // must not contain a quote or a backslash.
    return R"({"userId":)" + std::to_string(userId) + R"(,"petName":")" + name + R"(","sex":)" +
           std::to_string(1 + userId % 2) + R"(,"age":)" + std::to_string(20 + userId % 10) +
           R"(,"distance":1.5,"loginDate":"2013-12-31 23:40:00"})";
}

// `count` praisers from id `first` on.
std::string praisersReply(int first, int count) {
    std::string list;
    for (int i = 0; i < count; ++i) {
        list += (i ? "," : "") + praiserJson(first + i, "Fan " + std::to_string(first + i));
    }
    // The "currentPage" sent here is 1 even when the reply answers page 2. The screen is still
    // expected to reach page 2 then, so it cannot be taking its page from this field.
    return reply(0, R"("pageInfo":{"currentPage":1},"praiseList":[)" + list + "]");
}

struct PraiseScene {
    // As with the pick list, creating the screen sends page 1, so the answer must be queued first.
    // The praise count of 56 is there for the title.
    explicit PraiseScene(ShellScreenFixture& fx) : fx(fx) {
        user = ZRUser::initWithUserId(9);
        user->setPraiseCount(56);
        screen = ZRUserPraiseListViewController::createWithUser(user);
        fx.show(screen);
    }
    std::size_t sent() const { return fx.appServer.frames(kUserPraisers).size(); }
    bool waitForReply(std::size_t n) {
        // Also waits for the request to end, so it cannot succeed while replies are held; tests
        // that hold them wait on sent() alone.
        return fx.waitForServers([&] { return sent() == n && !screen->isRequesting(); }, 30);
    }
    // The button outlives its place in the table: taking the footer away detaches it, and
    // loadMoreButton() stays usable.
    bool hasLoadMoreFooter() const { return screen->tableView()->tableFooterView().get() == screen->loadMoreButton(); }
    ShellScreenFixture& fx;
    std::shared_ptr<ZRUser> user;
    std::shared_ptr<ZRUserPraiseListViewController> screen;
};

TEST(ZRUserPraiseListViewController, PageOneAtCreationAndTheFooterOnlyAfterAFullPage) {
    // Both sides of the page size: 20 rows fill a page, so more may follow, while 19 mean that the
    // list has ended.
    for (const int count : {20, 19}) {
        SCOPED_TRACE(count);
        ShellScreenFixture fx;
        Position position;
        fx.appServer.queueReply(kUserPraisers, praisersReply(100, count));
        PraiseScene s(fx);
        EXPECT_EQ(s.screen->title(), pf::localizedString("PRAISE") + " (56)");
        EXPECT_TRUE(s.screen->hidesBottomBarWhenPushed());
        ASSERT_TRUE(s.waitForReply(1));
        auto body = bodies(fx, kUserPraisers).front();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->longLongForKey("userId"), 9);
        EXPECT_EQ(body->longLongForKey("currentPage"), 1);
        EXPECT_EQ(body->longLongForKey("pageSize"), 20);
        fx.settle();
        EXPECT_EQ(s.screen->users().size(), static_cast<std::size_t>(count));
        EXPECT_EQ(s.screen->currentPage(), 1);
        EXPECT_EQ(s.hasLoadMoreFooter(), count == 20);
        auto* cell = dynamic_cast<KMUserListCell*>(
            s.screen->tableView()->cellForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(0, 0)));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->displayMode(), KMUserListCell::kDisplayModeAgeAndPlace);
        EXPECT_EQ(s.screen->tableView()->rowHeight(), 64);
        EXPECT_FALSE(s.screen->tableView()->allowsSelection());
    }
}

TEST(ZRUserPraiseListViewController, OneRequestAtATimeAndAFailedNextPageTakesTheFooterKeepingTheRows) {
    ShellScreenFixture fx;
    Position position;
    fx.appServer.queueReply(kUserPraisers, praisersReply(100, 20));
    PraiseScene s(fx);
    ASSERT_TRUE(s.waitForReply(1));
    fx.settle();
    ASSERT_TRUE(s.hasLoadMoreFooter());

    // Pulled 16 points past the end, the list asks for page 2; while it is out nothing else goes.
    fx.appServer.queueReply(kUserPraisers, reply(3, "", "busy"));
    // Holding the answer keeps the request open, so the other ways of asking can be tried while it
    // is out.
    fx.appServer.setHoldReplies(true);
    auto* table = s.screen->tableView();
    // One point short of the limit. With a content height of 1400 and a page height of 400 the
    // limit is 1400 + 16 - 400 = 1016: an offset of 1015 asks for nothing, 1016 does.
    table->setContentOffset(pf::CGPointMake(0, table->contentSize().height + 16 - s.screen->pageHeight() - 1));
    EXPECT_FALSE(s.screen->isRequesting());
    table->setContentOffset(pf::CGPointMake(0, table->contentSize().height + 16 - s.screen->pageHeight()));
    EXPECT_TRUE(s.screen->isRequesting());
    EXPECT_EQ(s.screen->loadMoreButton()->isEnabled(), false) << "the spinner runs";
    // Pull to refresh, the button and a direct call for a page are tried in turn, and all three
    // must be dropped, not queued for later.
    s.screen->refreshControlDidBeginRefresh(*s.screen->refreshControl());
    s.screen->clickForMoreButtonPressed();
    s.screen->sendRequestForPage(7);
    ASSERT_TRUE(fx.waitForServers([&] { return s.sent() == 2; }));
    fx.settle(0.5);
    ASSERT_TRUE(fx.fence(0));
    EXPECT_EQ(s.sent(), 2u);
    // Bodies are in the order sent, counted from 0, so index 1 is the second request.
    EXPECT_EQ(bodies(fx, kUserPraisers)[1]->longLongForKey("currentPage"), 2);
    fx.appServer.setHoldReplies(false);
    fx.appServer.releaseHeldReplies();
    ASSERT_TRUE(s.waitForReply(2));
    EXPECT_EQ(s.screen->users().size(), 20u);
    // The page number moves on only with a successful answer, so the failed page 2 leaves it at 1.
    EXPECT_EQ(s.screen->currentPage(), 1);
    EXPECT_FALSE(s.hasLoadMoreFooter());
    EXPECT_TRUE(s.screen->loadMoreButton()->isEnabled()) << "the spinner stopped";

    // A pull asks for page 1 again; its answer replaces the rows.
    fx.appServer.queueReply(kUserPraisers, praisersReply(300, 2));
    fx.settle(4); // past the refresh header's 3-second guard
    s.screen->refreshControlDidBeginRefresh(*s.screen->refreshControl());
    ASSERT_TRUE(s.waitForReply(3));
    EXPECT_EQ(bodies(fx, kUserPraisers)[2]->longLongForKey("currentPage"), 1);
    ASSERT_EQ(s.screen->users().size(), 2u);
    // User 300 in first place shows that the old rows, which began at 100, were replaced and not
    // added to.
    EXPECT_EQ(s.screen->users()[0]->userId(), 300u);
    fx.settle();
    EXPECT_EQ(s.screen->refreshControl()->state(), 0);
}

TEST(ZRUserPraiseListViewController, ANextPageIsAppendedAndWronglyTypedRepliesChangeNoRows) {
    ShellScreenFixture fx;
    Position position;
    fx.appServer.queueReply(kUserPraisers, praisersReply(100, 20));
    PraiseScene s(fx);
    ASSERT_TRUE(s.waitForReply(1));
    fx.settle();
    fx.appServer.queueReply(kUserPraisers, praisersReply(120, 20));
    s.screen->clickForMoreButtonPressed();
    ASSERT_TRUE(s.waitForReply(2));
    EXPECT_EQ(bodies(fx, kUserPraisers)[1]->longLongForKey("currentPage"), 2);
    ASSERT_EQ(s.screen->users().size(), 40u);
    // Index 20 is the first row after the 20 of page 1, and page 2 begins at id 120.
    EXPECT_EQ(s.screen->users()[20]->userId(), 120u);
    EXPECT_EQ(s.screen->currentPage(), 2);
    EXPECT_TRUE(s.hasLoadMoreFooter());

    // The first three have wrong types in the list, in its entries, or in the header and body. The
    // last is well formed but empty, and is expected to be treated alike: no new rows, no page
    // step, no footer.
    const char* replies[] = {
        R"({"response_header":{"status":0,"errorInfo":""},"response":{"praiseList":"Ann"}})",
        R"({"response_header":{"status":0,"errorInfo":""},"response":{"praiseList":[1,"x",null]}})",
        R"({"response_header":"ok","response":7})",
        R"({"response_header":{"status":0,"errorInfo":""},"response":{"praiseList":[]}})",
    };
    // Two requests have been answered so far; each round adds one and waits for the new total.
    std::size_t n = 2;
    for (const char* bad : replies) {
        SCOPED_TRACE(bad);
        fx.appServer.queueReply(kUserPraisers, bad);
        // The handler is called directly because the first of these replies already removes the
        // footer, leaving no button in the table to tap.
        s.screen->clickForMoreButtonPressed();
        ASSERT_TRUE(s.waitForReply(++n));
        EXPECT_EQ(s.screen->users().size(), 40u);
        EXPECT_EQ(s.screen->currentPage(), 2);
        EXPECT_FALSE(s.hasLoadMoreFooter());
    }
}

TEST(ZRUserPraiseListViewController, AppearingWhileTheFirstPageIsOutShowsTheRefreshingState) {
    ShellScreenFixture fx;
    Position position;
    // Set before the scene is built, because the request to be held goes out during the screen's
    // creation.
    fx.appServer.setHoldReplies(true);
    fx.appServer.queueReply(kUserPraisers, praisersReply(100, 2));
    PraiseScene s(fx);
    ASSERT_TRUE(fx.waitForServers([&] { return s.sent() == 1; }));
    fx.settle(1);
    EXPECT_TRUE(s.screen->isRequesting());
    // The refresh control reports 2 while refreshing and goes back to 0 once the answer is in.
    EXPECT_EQ(s.screen->refreshControl()->state(), 2);
    fx.appServer.setHoldReplies(false);
    fx.appServer.releaseHeldReplies();
    ASSERT_TRUE(s.waitForReply(1));
    fx.settle();
    EXPECT_EQ(s.screen->refreshControl()->state(), 0);
    EXPECT_EQ(s.screen->users().size(), 2u);
    // Going away with a request out leaves nothing behind to answer.
    fx.appServer.setHoldReplies(true);
    fx.appServer.queueReply(kUserPraisers, praisersReply(100, 2));
    s.screen->clickForMoreButtonPressed();
    ASSERT_TRUE(fx.waitForServers([&] { return s.sent() == 2; }));
    // The weak pointer shows whether the screen is really destroyed. That takes both steps below:
    // showing another screen in its place and dropping the scene's own reference.
    std::weak_ptr<ZRUserPraiseListViewController> gone = s.screen;
    fx.show(ZRViewController::create<ZRViewController>());
    s.screen.reset();
    fx.settle();
    // A request still out must not keep the screen alive.
    EXPECT_TRUE(gone.expired());
    fx.appServer.setHoldReplies(false);
    // The answer arrives after its screen is gone, and handling it must not touch the destroyed
    // object.
    fx.appServer.releaseHeldReplies();
    ASSERT_TRUE(fx.waitForAnswers());
}

TEST(ZRUserPraiseListViewController, TheCentreHeadersPraiseCountOpensItForItsUser) {
    ShellScreenFixture fx;
    auto user = ZRUser::initWithUserId(31);
    user->setNickName(std::string("Ann"));
    user->setPraiseCount(8);
    auto centre = OtherUserCenterViewController::create(user);
    ASSERT_NE(centre, nullptr);
    usercentretest::pushOverRoot(fx, centre);
    ASSERT_NE(centre->headerView(), nullptr);
    // Calls the header's handler directly; the screen it opens is then looked for on top of the
    // navigation stack.
    centre->headerView()->onLikesTap();
    fx.settle();
    auto* list = dynamic_cast<ZRUserPraiseListViewController*>(fx.navigation->topViewController());
    ASSERT_NE(list, nullptr);
    // The list gets the centre's own user object, so the title's 8 and the requested id 31 both
    // come from it.
    EXPECT_EQ(list->user(), centre->user());
    EXPECT_EQ(list->title(), pf::localizedString("PRAISE") + " (8)");
    ASSERT_TRUE(fx.waitForServers([&] { return fx.appServer.frames(kUserPraisers).size() == 1; }));
    EXPECT_EQ(bodies(fx, kUserPraisers).front()->longLongForKey("userId"), 31);
}

TEST(ZRUserPraiseListViewController, Golden) {
    ShellScreenFixture fx;
    Position position;
    // This reply has no "pageInfo" at all, and the rows must still appear. The long name shows how
    // a cell lays out text that may not fit.
    fx.appServer.queueReply(kUserPraisers,
                            reply(0, R"("praiseList":[)" + praiserJson(21, "Ann") + "," + praiserJson(22, "Bo") + "," +
                                         praiserJson(23, "Cy with a rather long nick name") + "]"));
    PraiseScene s(fx);
    ASSERT_TRUE(s.waitForReply(1));
    fx.settle(3);
    KM_EXPECT_TEXT_GOLDEN(goldens(), "praise_list", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "praise_list@2", pf::Renderer::render(2));
    fx.driver.screenshot("praise_list", 2);
}

} // namespace
