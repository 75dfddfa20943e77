// The home tab: the pager of the followed feed, the recommended feed, the campaigns and the more menu, its bar, the
// uploads above the followed feed, and the return to the first page once a video is published.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/recording/ZRRecordingScreenFactory.h"
#include "app/shell/KMNavigationBar.h"
#include "app/shell/KMTabBarController.h"
#include "app/shell/UITabBar+ZR.h"
#include "app/shell/ZRShellServices.h"
#include "app/testing/RecordingRoadScreens.h"
#include "app/testing/ShellScreenFixture.h"
#include "app/testing/TestPosition.h"
#include "core/client/ZRClient.h"
#include "core/model/KMRecordModel.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRUser.h"
#include "core/packets/ZRCommand.h"
#include "core/services/ZRAlertInterface.h"
#include "core/services/ZRCoreServices.h"
#include "feed/lists/activity/ZRActivityCell.h"
#include "feed/lists/share/ZRSocialShareMenu.h"
#include "feed/lists/transfer/VideoTransferCell.h"
#include "feed/pages/comments/CommentListViewController.h"
#include "feed/pages/home/KMFollowingViewController.h"
#include "feed/pages/home/KMHomeViewController.h"
#include "feed/pages/home/KMRecommendViewController.h"
#include "feed/pages/more/KMMoreViewController.h"
#include "feed/tests/FeedTestKit.h"
#include "media/playback/ZRPlayerView.h"
#include "media/transfer/ZRVideoTransferItem.h"
#include "media/transfer/ZRVideoTransferManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/String.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/LoopbackConnection.h"
#include "platform/foundation/InfoKey.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UITableView.h"
#include "social/usercenter/OtherUserCenterViewController.h"
#include "social/usercenter/ZRUserCenterHeaderView.h"
#include "widgets/controls/KXToastView.h"
#include "widgets/controls/ZRSnapshotView.h"
#include "widgets/controls/ZRTableView.h"

namespace {

using apptest::Position;
using apptest::ShellScreenFixture;
using apptest::StandInScreen;

constexpr const char* kBucket = "http://127.0.0.1:9/pub/";

// One activity: the user and one video.
std::string activity(int userId, const std::string& name, const std::string& title, bool withPicture = false) {
    return R"({"userId":)" + std::to_string(userId) + R"(,"petName":")" + name + R"(","sex":1,"relation":1)" +
           (withPicture ? R"(,"pic":"http://127.0.0.1:9/a/)" + std::to_string(userId) + R"(.jpg")" : "") +
           R"(,"distance":1.5,"videoList":[{"videoId":)" + std::to_string(500 + userId) +
           R"(,"url":"http://127.0.0.1:9/v/)" + std::to_string(userId) + R"(.mp4","title":")" + title + R"("}]})";
}

std::string feedReply(const std::vector<std::string>& activities) {
    std::string list;
    for (const auto& one : activities) {
        list += (list.empty() ? "" : ",") + one;
    }
    return R"({"response_header":{"status":0,"errorInfo":""},"response":{"pageInfo":{"currentPage":1},"userList":[)" +
           list + "]}}";
}

std::string followedFeed() {
    return feedReply({activity(21, "Ann", "Sea at dawn"), activity(22, "Bo", "Colour bars")});
}

std::string recommendedFeed() {
    std::vector<std::string> list;
    const char* names[] = {"Cy", "Dee", "Eve", "Fay", "Gus", "Hal", "Ivy"};
    for (int i = 0; i < 7; ++i) {
        list.push_back(activity(31 + i, names[i], std::string("Clip of ") + names[i]));
    }
    return feedReply(list);
}

std::shared_ptr<pf::Dictionary> bodyOf(const pf::FakeAppServer::Frame& frame) {
    return pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(frame.body));
}

long long numberIn(const pf::FakeAppServer::Frame& frame, const char* key) {
    auto body = bodyOf(frame);
    auto number = body ? body->numberForKey(key) : nullptr;
    return number ? number->longLongValue() : -12345;
}

// The home tab's setting: the shared transfer manager of the signed-in user, set up as sign-in does, and the
// recording road's first screens as stand-ins so that no camera starts.
class HomePagesTest : public ::testing::Test {
protected:
    explicit HomePagesTest(ShellScreenFixture::AppData data = ShellScreenFixture::AppData::Scripted) : fx(data) {
        ZRRecordingScreenFactory::setShared(std::make_shared<apptest::StandInRoadScreens>());
        // The client's feeds outlive their pages: each test starts from empty ones.
        fx.client()->followingActivitiesModel()->clearAllData();
        fx.client()->recommendActivitiesModel()->clearAllData();
        storage.setDefaultHandler(
            [](const pf::FakeHttpServer::Request&) { return pf::FakeHttpServer::Response::text(200, "{}"); });
        if (data == ShellScreenFixture::AppData::Scripted) {
            fx.appServer.setReply(ZRCommand::FollowedActivities, followedFeed());
            fx.appServer.setReply(ZRCommand::RecommendActivities, recommendedFeed());
        }
    }
    ~HomePagesTest() override {
        fx.window->setRootViewController(fx.navigation);
        fx.show(StandInScreen::make("Root"));
        tabs.reset();
        home.reset();
        ZRPlayerView::resetSharedForTesting();
        ZRVideoTransferManager::cleanup();
        ZRRecordingScreenFactory::setShared(nullptr);
    }

    void setUpUser() {
        ZRVideoTransferManager::createSharedManagerWithDirectory(fx.home.tmp() + "/transfers",
                                                                 ShellScreenFixture::kSignedInUserId);
        pf::NotificationCenter::defaultCenter().postNotification(KMTabBarController::kHostUserDidSetupNotification);
    }

    void showHome() {
        home = pf::UIViewController::create<KMHomeViewController>();
        ASSERT_NE(home, nullptr);
        fx.show(home);
        fx.settle();
    }
    KMFollowingViewController* following() const {
        return dynamic_cast<KMFollowingViewController*>(home->pages().at(0).get());
    }
    KMRecommendViewController* recommended() const {
        return dynamic_cast<KMRecommendViewController*>(home->pages().at(1).get());
    }
    pf::UIView* leftItem() const { return home->customizedNavigationBar()->leftItemView(); }

    // Turns the pager to the page and lets the change settle.
    void turnTo(unsigned page) {
        home->setSelectedIndex(page, false);
        fx.settle();
    }
    bool waitForRows(pf::UITableView* table, long section, long rows) {
        return fx.waitForServers([&] { return table && table->numberOfRowsInSection(section) == rows; }, 30);
    }

    // A queued upload of a small movie with its cover picture.
    std::shared_ptr<ZRVideoTransferItem> queueUpload(const std::string& title) {
        ++movies;
        return feedtest::queueSampleUpload(fx, movies, title, true, 0.25f * static_cast<float>(movies));
    }

    ShellScreenFixture fx;
    Position position;
    pf::FakeHttpServer storage;
    pf::InfoKey uploadURL{"ZRCloudUploadURL", storage.url("/")};
    pf::InfoKey bucket{ZRChatServices::kPublicBucketBaseKey, kBucket};
    std::shared_ptr<KMHomeViewController> home;
    std::shared_ptr<KMTabBarController> tabs;
    int movies = 0;
};

TEST_F(HomePagesTest, FourPagesTheirHeightsTheBarAndTheirFeeds) {
    setUpUser();
    // The feeds' answers come only once both pages have been turned away from, as on a slow network.
    fx.appServer.setHoldReplies(true);
    // On their own, the feed pages are as high as a tab's root.
    EXPECT_EQ(pf::UIViewController::create<KMFollowingViewController>()->pageHeight(), 568 - 69);
    EXPECT_EQ(pf::UIViewController::create<KMRecommendViewController>()->pageHeight(), 568 - 69);

    showHome();
    EXPECT_EQ(home->pageHeight(), 568 - 69);
    struct Page {
        const char* className;
        const char* title;
        bool styleButton;
    };
    const Page pages[] = {{"KMFollowingViewController", "HOME_PAGE", true},
                          {"KMRecommendViewController", "RECOMMEND", true},
                          {"KMCampaignViewController", "CAMPAIGN", false},
                          {"KMMoreViewController", "MORE", false}};
    ASSERT_EQ(home->pages().size(), 4u);
    auto* bar = home->customizedNavigationBar();
    auto* logo = dynamic_cast<pf::UIImageView*>(bar->titleView());
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->image(), pf::UIImage::imageNamed("nav_icon_logo_1.png"));
    ASSERT_NE(logo->image(), nullptr);

    for (unsigned i = 0; i < 4; ++i) {
        SCOPED_TRACE(pages[i].className);
        // The inline player plays over the shown page; each change of page stops it.
        ZRPlayerView::playMovieWithURLString("http://127.0.0.1:9/v/clip.mp4", nullptr,
                                             home->selectedViewController()->view().get());
        ASSERT_NE(ZRPlayerView::existingSharedPlayer()->superview(), nullptr);
        turnTo(i);
        EXPECT_EQ(ZRPlayerView::existingSharedPlayer()->superview(), nullptr) << "the player plays on";

        const auto& page = home->pages()[i];
        EXPECT_STREQ(page->className(), pages[i].className);
        EXPECT_EQ(page->title(), pf::localizedString(pages[i].title));
        // Placed by the pager under its bar and strip, above the tab bar.
        EXPECT_EQ(page->pageOffsetY(), 64 + 40);
        EXPECT_EQ(page->pageHeight(), 568 - 64 - 40 - 49);
        EXPECT_EQ(bar->rightItemView(), home->searchButton());
        EXPECT_EQ(leftItem(), pages[i].styleButton ? home->gridButton() : nullptr);
    }

    // Each feed page asked for its first page once: the followed feed (all genders) and the recommended feed,
    // both at the device's position.
    for (auto command : {ZRCommand::FollowedActivities, ZRCommand::RecommendActivities}) {
        SCOPED_TRACE(static_cast<int>(command));
        ASSERT_TRUE(fx.waitForServers([&] { return !fx.appServer.frames(command).empty(); }, 30));
        const auto frames = fx.appServer.frames(command);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(numberIn(frames[0], "currentPage"), 1);
        auto body = bodyOf(frames[0]);
        ASSERT_NE(body, nullptr);
        EXPECT_NE(body->numberForKey("latitude"), nullptr);
        EXPECT_NE(body->numberForKey("longitude"), nullptr);
    }
    EXPECT_EQ(numberIn(fx.appServer.frames(ZRCommand::FollowedActivities)[0], "sex"), 0);
    // The answers reach the feeds while the more menu shows; each page lists its feed when turned back to.
    fx.appServer.releaseHeldReplies();
    const auto held = [](const std::shared_ptr<ZRListModelInterface>& feed) {
        auto model = std::dynamic_pointer_cast<KMRecordModel>(feed);
        return model ? model->records().size() : 0u;
    };
    ASSERT_TRUE(fx.waitForServers([&] {
        return held(fx.client()->followingActivitiesModel()) == 2 && held(fx.client()->recommendActivitiesModel()) == 7;
    }, 30));
    turnTo(0);
    EXPECT_TRUE(waitForRows(following()->tableView(), KMFollowingViewController::kFeedSection, 2));
    EXPECT_TRUE(following()->hidesFollowButton());
    turnTo(1);
    EXPECT_TRUE(waitForRows(recommended()->tableView(), 0, 7));
    EXPECT_FALSE(recommended()->hidesFollowButton());
}

TEST_F(HomePagesTest, TheGridStyleCarriesFromTheFollowedToTheRecommendedFeed) {
    setUpUser();
    showHome();
    ASSERT_TRUE(waitForRows(following()->tableView(), KMFollowingViewController::kFeedSection, 2));

    fx.driver.tap(*home->gridButton());
    fx.settle();
    EXPECT_EQ(home->selectedStyle(), 1);
    EXPECT_EQ(following()->selectedStyle(), 1);
    EXPECT_EQ(leftItem(), home->listButton()) << "the button offers the list style";
    EXPECT_EQ(following()->tableView()->numberOfRowsInSection(KMFollowingViewController::kFeedSection), 1);
    EXPECT_EQ(recommended()->selectedStyle(), 0) << "the other page takes the style when shown";

    turnTo(1);
    ASSERT_TRUE(waitForRows(recommended()->tableView(), 0, 3));
    EXPECT_EQ(recommended()->selectedStyle(), 1);
    EXPECT_EQ(leftItem(), home->listButton());
    fx.settle();
    KM_EXPECT_TEXT_GOLDEN(feedtest::goldens(), "home_recommended_grid", fx.driver.describe());
    KM_EXPECT_GOLDEN(feedtest::goldens(), "home_recommended_grid@2", pf::Renderer::render(2));
    fx.driver.screenshot("home_recommended_grid", 2);

    turnTo(2);
    EXPECT_EQ(leftItem(), nullptr) << "no style button on the campaigns";
    turnTo(1);
    fx.driver.tap(*home->listButton());
    fx.settle();
    EXPECT_EQ(recommended()->selectedStyle(), 0);
    EXPECT_EQ(recommended()->tableView()->numberOfRowsInSection(0), 7);
    EXPECT_EQ(following()->selectedStyle(), 1) << "until it shows again";
    turnTo(0);
    EXPECT_EQ(following()->selectedStyle(), 0);
    EXPECT_EQ(leftItem(), home->gridButton());
}

// The pointer's wheel over "For you" folds the bar as a drag up the list does, and a turn toward the top of the list
// unfolds it, also at the top, where the list gives a little and springs back as under a finger: whether the wheel
// turns notch by notch, or quickly down and back, its notches arriving while the bar still folds.
TEST_F(HomePagesTest, TheWheelFoldsTheBarAndUnfoldsItAtTheTopOfForYou) {
    setUpUser();
    showHome();
    turnTo(1);
    auto* table = recommended()->tableView();
    ASSERT_TRUE(waitForRows(table, 0, 7));
    const pf::CGPoint over = pf::CGPointMake(160, 300);
    for (const double pause : {0.5, 0.01}) {
        SCOPED_TRACE("notches " + std::to_string(pause) + " s apart");
        ASSERT_TRUE(home->isExpanded());
        for (int notch = 0; notch < 3; ++notch) {
            EXPECT_EQ(fx.driver.wheel(over, -1), table);
            fx.driver.advance(pause);
        }
        EXPECT_FALSE(home->isExpanded()) << "the bar stays unfolded";
        EXPECT_EQ(table->contentOffset().y, 120);
        for (int notch = 0; notch < 5; ++notch) {
            EXPECT_EQ(fx.driver.wheel(over, 1), table);
            fx.driver.advance(pause);
        }
        fx.settle();
        EXPECT_EQ(table->contentOffset().y, 0);
        // Turned quickly, the notches toward the top came while the bar folded: the bar let them pass. One notch
        // more at the top.
        EXPECT_EQ(home->isExpanded(), pause > 0.2);
        fx.driver.wheel(over, 1);
        fx.settle();
        EXPECT_EQ(table->contentOffset().y, 0);
        EXPECT_TRUE(home->isExpanded()) << "the bar stays folded at the top of the list";
        EXPECT_TRUE(home->customizedNavigationBar()->isExpanded());
    }
}

TEST_F(HomePagesTest, TheFollowedFeedIsTheTransferManagersDelegateAtOnceAndOnceAUserIsSetUp) {
    // Before a user is set up there is no manager and no upload row.
    auto early = pf::UIViewController::create<KMFollowingViewController>();
    EXPECT_EQ(early->transferManager(), nullptr);
    EXPECT_EQ(early->transferItemCount(), 0);
    setUpUser();
    auto manager = ZRVideoTransferManager::sharedManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->delegate().get(), static_cast<ZRVideoTransferManagerDelegate*>(early.get()))
        << "on the set-up notification";
    EXPECT_EQ(early->transferManager(), manager);

    // A page made once a manager exists takes it at once.
    auto later = pf::UIViewController::create<KMFollowingViewController>();
    EXPECT_EQ(manager->delegate().get(), static_cast<ZRVideoTransferManagerDelegate*>(later.get()));
    // The queue is read live.
    queueUpload("One");
    EXPECT_EQ(later->transferItemCount(), 1);
    EXPECT_EQ(early->transferItemCount(), 1);
    // A page that goes lets go of the manager it still serves.
    later.reset();
    EXPECT_EQ(manager->delegate(), nullptr);
}

TEST_F(HomePagesTest, PublishingFromAnotherTabReturnsToTheFollowedFeedWithTheUploadsOnTop) {
    fx.appServer.setReply(ZRCommand::FollowedActivities, feedReply({}));
    fx.appServer.setReply(ZRCommand::UploadVideo,
                          R"({"response_header":{"status":0,"errorInfo":""},"response":{"videoId":4321}})");
    setUpUser();
    // The tab bar's home is the real pager.
    class HomeFactory : public apptest::RecordingScreenFactory {
    public:
        std::shared_ptr<pf::UIViewController> makeHomeScreen() override {
            return pf::UIViewController::create<KMHomeViewController>();
        }
    };
    ZRShellServices::setScreenFactory(std::make_shared<HomeFactory>());
    UITabBar_ZR::install();
    tabs = KMTabBarController::create();
    fx.window->setRootViewController(tabs);
    fx.settle();
    auto* navigation = dynamic_cast<pf::UINavigationController*>(tabs->viewControllers().at(0).get());
    ASSERT_NE(navigation, nullptr);
    home = std::dynamic_pointer_cast<KMHomeViewController>(navigation->viewControllers().at(0));
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(fx.waitForServers([&] { return !fx.appServer.frames(ZRCommand::FollowedActivities).empty(); }));
    fx.settle();
    turnTo(2);
    tabs->setSelectedIndex(1);
    fx.settle();

    queueUpload("Morning sea");
    queueUpload("Evening tide");
    pf::NotificationCenter::defaultCenter().postNotification(KMHomeViewController::kDidPublishNotification);
    fx.settle();
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    EXPECT_EQ(home->selectedIndex(), 0u);
    auto* table = following()->tableView();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->numberOfRowsInSection(KMFollowingViewController::kTransferSection), 2);
    EXPECT_EQ(table->numberOfRowsInSection(KMFollowingViewController::kFeedSection), 0);
    for (long row = 0; row < 2; ++row) {
        const pf::NSIndexPath path{KMFollowingViewController::kTransferSection, row};
        EXPECT_EQ(table->rectForRowAtIndexPath(path).size.height, 54);
        auto* cell = dynamic_cast<VideoTransferCell*>(table->cellForRowAtIndexPath(path));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->transferItem(), ZRVideoTransferManager::sharedManager()->transferItems()[row]);
    }
    EXPECT_EQ(table->tableFooterView(), following()->placeholderView()) << "the uploads over the empty feed";
    fx.settle();
    KM_EXPECT_TEXT_GOLDEN(feedtest::goldens(), "home_following_uploads", fx.driver.describe());
    KM_EXPECT_GOLDEN(feedtest::goldens(), "home_following_uploads@2", pf::Renderer::render(2));
    fx.driver.screenshot("home_following_uploads", 2);

    // The first upload is recorded: page 1 of the followed feed is asked for again.
    const auto asked = fx.appServer.frames(ZRCommand::FollowedActivities).size();
    auto first = ZRVideoTransferManager::sharedManager()->transferItems()[0];
    first->uploadSucceededHash(first->fileName(), "{}");
    first->uploadSucceededHash(first->snapshotName(), "{}");
    ASSERT_TRUE(fx.waitForServers([&] { return fx.appServer.frames(ZRCommand::FollowedActivities).size() > asked; }));
    EXPECT_TRUE(first->isFinished());
    EXPECT_EQ(numberIn(fx.appServer.frames(ZRCommand::FollowedActivities).back(), "currentPage"), 1);
    // Closed, the finished row goes.
    first->close();
    fx.settle();
    EXPECT_EQ(table->numberOfRowsInSection(KMFollowingViewController::kTransferSection), 1);
}

// A new video plays inline under a finished upload row; closing that row moves the feed's rows up by the
// row's height and the player with its row. A reload that leaves the video with no row stops the player.
TEST_F(HomePagesTest, ThePlayingInlinePlayerMovesWithItsRowWhenTheUploadRowAboveCloses) {
    // The videos download from a server that never answers: the player stays on its row, downloading.
    pf::FakeHttpServer videos;
    videos.setDefaultHandler([](const pf::FakeHttpServer::Request&) {
        pf::FakeHttpServer::Response stall;
        stall.action = pf::FakeHttpServer::Action::Stall;
        return stall;
    });
    auto onVideoServer = [&](std::string one) {
        const std::string from = "http://127.0.0.1:9/v/";
        one.replace(one.find(from), from.size(), videos.url("/v/"));
        return one;
    };
    fx.appServer.setReply(ZRCommand::FollowedActivities,
                          feedReply({onVideoServer(activity(23, "Cy", "New video")),
                                     onVideoServer(activity(21, "Ann", "Sea at dawn"))}));
    fx.appServer.setReply(ZRCommand::UploadVideo,
                          R"({"response_header":{"status":0,"errorInfo":""},"response":{"videoId":4321}})");
    setUpUser();
    showHome();
    auto* table = following()->tableView();
    ASSERT_TRUE(waitForRows(table, KMFollowingViewController::kFeedSection, 2));
    auto upload = queueUpload("New video");
    upload->uploadSucceededHash(upload->fileName(), "{}");
    upload->uploadSucceededHash(upload->snapshotName(), "{}");
    ASSERT_TRUE(fx.waitForServers([&] { return upload->isFinished(); }));
    fx.settle();
    ASSERT_EQ(table->numberOfRowsInSection(KMFollowingViewController::kTransferSection), 1);

    const pf::NSIndexPath mine{KMFollowingViewController::kFeedSection, 0};
    auto* cell = dynamic_cast<ZRActivityCell*>(table->cellForRowAtIndexPath(mine));
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->movie(), nullptr);
    auto movie = cell->movie();
    cell->snapshotView()->playButton()->sendActionsForControlEvents(pf::UIControlEventTouchUpInside);
    auto player = ZRPlayerView::existingSharedPlayer();
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->superview(), table);
    ASSERT_TRUE(player->isDownloading());
    // Where the row's picture lies in the list.
    auto pictureOf = [&](const pf::NSIndexPath& path) {
        auto* shown = dynamic_cast<ZRActivityCell*>(table->cellForRowAtIndexPath(path));
        return shown ? shown->snapshotView()->convertRectToView(shown->snapshotView()->bounds(), table)
                     : pf::CGRectZero;
    };
    const pf::CGRect before = player->frame();
    EXPECT_EQ(before, pictureOf(mine));

    // The row's x.
    upload->close();
    fx.settle();
    ASSERT_EQ(table->numberOfRowsInSection(KMFollowingViewController::kTransferSection), 0);
    auto* moved = dynamic_cast<ZRActivityCell*>(table->cellForRowAtIndexPath(mine));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->movie(), movie);
    EXPECT_EQ(player->superview(), table) << "the player plays on";
    EXPECT_TRUE(player->isDownloading());
    EXPECT_FALSE(player->isHidden());
    EXPECT_EQ(player->frame(), pictureOf(mine));
    EXPECT_EQ(player->frame().origin.y, before.origin.y - KMFollowingViewController::kTransferRowHeight);
    // Nothing of the player lies over the next row.
    EXPECT_LE(pf::CGRectGetMaxY(player->frame()),
              table->rectForRowAtIndexPath(pf::NSIndexPath{KMFollowingViewController::kFeedSection, 1}).origin.y);

    // The feed comes again without the video: no row shows it, and the player stops rather than stay where its row
    // was.
    fx.appServer.setReply(ZRCommand::FollowedActivities, feedReply({onVideoServer(activity(21, "Ann", "Sea at dawn"))}));
    fx.client()->followingActivitiesModel()->loadFirstPage();
    ASSERT_TRUE(waitForRows(table, KMFollowingViewController::kFeedSection, 1));
    fx.settle();
    EXPECT_EQ(player->superview(), nullptr);
    EXPECT_FALSE(player->isDownloading());
}

// The followed list scrolled up folds the bar; a page that shows brings it back, turned to by its title on the strip
// or by a swipe: the More page, with nothing to scroll, shows under the whole bar, and a touch on its first row opens
// that row rather than landing on the strip's titles.
TEST_F(HomePagesTest, APageThatShowsBringsBackTheBarTheFollowedListFolded) {
    fx.appServer.setReply(ZRCommand::FollowedActivities, recommendedFeed());
    fx.appServer.setReply(ZRCommand::EncounterActivities, feedReply({}));
    setUpUser();
    showHome();
    auto* table = following()->tableView();
    ASSERT_TRUE(waitForRows(table, KMFollowingViewController::kFeedSection, 7));
    struct Case {
        const char* how;
        std::function<void()> turnToMore;
    };
    const Case cases[] = {
        {"the strip's title",
         [&] { fx.driver.tap(*fx.driver.findText(pf::localizedString("MORE"), home->pagePickerView())); }},
        {"a swipe back from the first page",
         [&] {
             ASSERT_TRUE(fx.driver.swipePage(*home->pageViewController(),
                                             pf::UIPageViewControllerNavigationDirectionReverse, true));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        turnTo(0);
        for (int notch = 0; notch < 3; ++notch) {
            EXPECT_EQ(fx.driver.wheel(pf::CGPointMake(160, 300), -1), table);
            fx.driver.advance(0.5);
        }
        ASSERT_FALSE(home->isExpanded());
        c.turnToMore();
        fx.settle();
        ASSERT_EQ(home->selectedIndex(), 3u);
        auto* more = dynamic_cast<KMMoreViewController*>(home->selectedViewController().get());
        ASSERT_NE(more, nullptr);
        EXPECT_TRUE(home->isExpanded());
        EXPECT_TRUE(home->customizedNavigationBar()->isExpanded());
        EXPECT_EQ(more->pageOffsetY(), 64 + 40);
        if (c.how == cases[0].how) {
            KM_EXPECT_TEXT_GOLDEN(feedtest::goldens(), "home_more_after_scroll", fx.driver.describe());
            KM_EXPECT_GOLDEN(feedtest::goldens(), "home_more_after_scroll@2", pf::Renderer::render(2));
            fx.driver.screenshot("home_more_after_scroll", 2);
        }
        // Where the first row shows, a touch opens it.
        auto* row = more->tableView()->cellForRowAtIndexPath({0, 0});
        ASSERT_NE(row, nullptr);
        const pf::CGRect shown = row->convertRectToView(row->bounds(), nullptr);
        fx.driver.tap(pf::CGPointMake(pf::CGRectGetMidX(shown), pf::CGRectGetMidY(shown)));
        fx.settle();
        EXPECT_EQ(home->selectedIndex(), 3u) << "the touch turned the pager";
        ASSERT_EQ(fx.navigation->viewControllers().size(), 2u);
        EXPECT_STREQ(fx.navigation->topViewController()->className(), "ZREncounterListViewController");
        fx.navigation->popViewControllerAnimated(false);
        fx.settle();
    }
}

// A publish that fails at once while the followed list was left scrolled down, its bar folded (as it stays while
// another tab shows): the home shows the first page with its bar, the list scrolled to the new upload's row (its failure on it), and the toast that says why
// stays as long as the app's other toasts (faded in, then its stay) before it fades.
TEST_F(HomePagesTest, AFailedPublishIsSeenOnItsRowUnderTheBarWithItsToastForTheUsualTime) {
    fx.appServer.setReply(ZRCommand::FollowedActivities, recommendedFeed());
    setUpUser();
    showHome();
    auto* table = following()->tableView();
    ASSERT_TRUE(waitForRows(table, KMFollowingViewController::kFeedSection, 7));
    std::optional<pf::InfoKey> endpoint;
    endpoint.emplace("ZRCloudUploadURL", pf::unusedLoopbackURL());
    // An earlier upload that failed stays above the new one.
    auto earlier = queueUpload("Evening tide");
    earlier->startUploadingFile();
    ASSERT_TRUE(fx.waitForServers([&] { return earlier->isFailed(); }));
    fx.settle(4);
    for (int notch = 0; notch < 6; ++notch) {
        fx.driver.wheel(pf::CGPointMake(160, 300), -1);
        fx.driver.advance(0.5);
    }
    fx.settle();
    ASSERT_FALSE(home->isExpanded());
    ASSERT_GT(table->contentOffset().y, 2 * KMFollowingViewController::kTransferRowHeight);

    // Publishing, as the publish screen does: the movie queued, its upload started, the news posted.
    KXToastView::resetSharedInstance();
    auto item = queueUpload("Morning sea");
    item->startUploadingFile();
    pf::NotificationCenter::defaultCenter().postNotification(KMHomeViewController::kDidPublishNotification);
    ASSERT_TRUE(fx.waitForServers([&] { return item->isFailed(); }));
    const double told = fx.driver.now();
    auto toast = KXToastView::sharedInstance();
    const std::string why = pf::stringWithFormat(pf::localizedString("TRANSFER_FAILED_BECAUSE").c_str(),
                                                 pf::localizedString("NOT_CONNECTED"));
    ASSERT_EQ(toast->titleText(), why);
    fx.driver.advance(0.5);
    EXPECT_EQ(home->selectedIndex(), 0u);
    EXPECT_TRUE(home->isExpanded());
    const pf::NSIndexPath newest{KMFollowingViewController::kTransferSection, 1};
    ASSERT_EQ(table->numberOfRowsInSection(KMFollowingViewController::kTransferSection), 2);
    const pf::CGRect rowRect = table->rectForRowAtIndexPath(newest);
    EXPECT_GE(rowRect.origin.y, table->contentOffset().y);
    EXPECT_LE(pf::CGRectGetMaxY(rowRect), table->contentOffset().y + table->bounds().size.height);
    auto* row = dynamic_cast<VideoTransferCell*>(table->cellForRowAtIndexPath(newest));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->transferItem(), item);
    EXPECT_EQ(row->textLabel()->text(), pf::localizedString("TRANSFERING_FAILED"));
    KM_EXPECT_TEXT_GOLDEN(feedtest::goldens(), "home_following_publish_failed", fx.driver.describe());
    KM_EXPECT_GOLDEN(feedtest::goldens(), "home_following_publish_failed@2", pf::Renderer::render(2));
    fx.driver.screenshot("home_following_publish_failed", 2);

    // Faded in (0.3 s), the toast stays its time, as the app's other toasts do, then fades out (0.5 s).
    const double stayEnds = told + 0.3 + KXToastView::kDefaultStay;
    fx.driver.advance(stayEnds - 0.1 - fx.driver.now());
    EXPECT_NE(toast->superview(), nullptr);
    EXPECT_EQ(toast->alpha(), 1);
    EXPECT_NE(fx.driver.findText(why), nullptr);
    fx.driver.advance(0.1 + 0.5 + 0.1);
    EXPECT_EQ(toast->superview(), nullptr);
}

TEST_F(HomePagesTest, AnEmptyFollowedFeedShowsOnePlaceholderThatLeadsToTheSearch) {
    fx.appServer.setReply(ZRCommand::FollowedActivities, feedReply({}));
    setUpUser();
    showHome();
    auto* page = following();
    ASSERT_TRUE(fx.waitForServers([&] {
        return page->recordModel() && !page->recordModel()->isLoading() &&
               page->tableView()->tableFooterView() == page->placeholderView();
    }));
    auto placeholder = page->placeholderView();
    ASSERT_NE(placeholder, nullptr);
    fx.settle();
    EXPECT_NE(fx.driver.findText(pf::localizedString("NO_FOLLOWING")), nullptr);
    KM_EXPECT_TEXT_GOLDEN(feedtest::goldens(), "home_following_empty", fx.driver.describe());
    KM_EXPECT_GOLDEN(feedtest::goldens(), "home_following_empty@2", pf::Renderer::render(2));
    fx.driver.screenshot("home_following_empty", 2);

    // Empty again: the same placeholder.
    const auto asked = fx.appServer.frames(ZRCommand::FollowedActivities).size();
    page->recordModel()->loadFirstPage();
    ASSERT_TRUE(fx.waitForServers([&] {
        return fx.appServer.frames(ZRCommand::FollowedActivities).size() > asked && !page->recordModel()->isLoading();
    }));
    fx.settle();
    EXPECT_EQ(page->placeholderView(), placeholder);

    // "View more" and the bar's search button both push the user search.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        if (i == 0) {
            fx.driver.tap(*fx.driver.findText(pf::localizedString("VIEW_MORE")));
        } else {
            fx.driver.tap(*home->searchButton());
        }
        fx.settle();
        ASSERT_EQ(fx.navigation->viewControllers().size(), 2u);
        EXPECT_STREQ(fx.navigation->topViewController()->className(), "KMSearchViewController");
        EXPECT_TRUE(fx.navigation->topViewController()->hidesBottomBarWhenPushed());
        fx.navigation->popViewControllerAnimated(false);
        fx.settle();
    }
}

TEST_F(HomePagesTest, RepliesOfWrongShapesBreakNothingAndLoseNoUpload) {
    setUpUser();
    showHome();
    auto* page = following();
    ASSERT_TRUE(waitForRows(page->tableView(), KMFollowingViewController::kFeedSection, 2));
    queueUpload("Kept");
    const char* replies[] = {
        R"({"response_header":{"status":0,"errorInfo":""},"response":{"userList":"none"}})",
        R"({"response_header":{"status":0,"errorInfo":""},"response":{"pageInfo":{"currentPage":1}}})",
        R"({"response_header":{"status":0,"errorInfo":""},"response":{"userList":[1,"two",null,{"userId":"x","videoList":"y"}]}})",
        R"({"response_header":{"status":0,"errorInfo":""},"response":[]})",
        R"({"response_header":"ok"})",
        R"([1,2,3])",
    };
    for (const char* reply : replies) {
        SCOPED_TRACE(reply);
        fx.appServer.setReply(ZRCommand::FollowedActivities, reply);
        const auto asked = fx.appServer.frames(ZRCommand::FollowedActivities).size();
        page->recordModel()->loadFirstPage();
        ASSERT_TRUE(fx.waitForServers([&] {
            return fx.appServer.frames(ZRCommand::FollowedActivities).size() > asked &&
                   !page->recordModel()->isLoading();
        }));
        fx.settle();
        const long rows = page->tableView()->numberOfRowsInSection(KMFollowingViewController::kFeedSection);
        EXPECT_EQ(rows, static_cast<long>(page->recordModel()->records().size()));
        EXPECT_EQ(page->tableView()->numberOfRowsInSection(KMFollowingViewController::kTransferSection), 1);
    }
}

// The storage service cannot be reached (nothing listens on its port): a publish says why at once, in a toast,
// and its row keeps the reason beside "Upload failed", through a relaunch; each retry that fails says it again.
// Connected again, a retry publishes the video under the title it was given.
TEST_F(HomePagesTest, AnUploadWithoutAConnectionSaysWhyAtOnceOnItsRowAndAtEachRetry) {
    fx.appServer.setReply(ZRCommand::FollowedActivities, feedReply({}));
    fx.appServer.setReply(ZRCommand::UploadVideo,
                          R"({"response_header":{"status":0,"errorInfo":""},"response":{"videoId":4321}})");
    setUpUser();
    showHome();
    // The empty feed has come (the list's time of update is that of the start).
    ASSERT_TRUE(fx.waitForServers([&] {
        return !fx.appServer.frames(ZRCommand::FollowedActivities).empty() && !following()->recordModel()->isLoading();
    }));
    fx.settle();
    // The upload endpoint set anew (a dropped Info key would leave none): a port nothing listens on.
    std::optional<pf::InfoKey> endpoint;
    endpoint.emplace("ZRCloudUploadURL", pf::unusedLoopbackURL());
    const std::string notConnected = pf::localizedString("NOT_CONNECTED");
    const std::string told =
        pf::stringWithFormat(pf::localizedString("TRANSFER_FAILED_BECAUSE").c_str(), notConnected);
    auto row = [&] {
        auto* table = following()->tableView();
        return table ? dynamic_cast<VideoTransferCell*>(
                           table->cellForRowAtIndexPath({KMFollowingViewController::kTransferSection, 0}))
                     : nullptr;
    };
    // Retry on the row, with a fresh toast: true once the toast says why.
    auto retryIsToldWhy = [&] {
        KXToastView::resetSharedInstance();
        fx.driver.tap(*row()->retryButton());
        return fx.waitForServers([&] { return KXToastView::sharedInstance()->titleText() == told; });
    };

    // Publishing: the item is queued and its uploads start, as the publish screen has the manager do.
    KXToastView::resetSharedInstance();
    auto item = queueUpload("Morning sea");
    item->startUploadingFile();
    ASSERT_TRUE(fx.waitForServers([&] { return item->isFailed(); }));
    EXPECT_EQ(KXToastView::sharedInstance()->titleText(), told);
    fx.settle(3);
    ASSERT_NE(row(), nullptr);
    EXPECT_EQ(row()->textLabel()->text(), pf::localizedString("TRANSFERING_FAILED"));
    EXPECT_FALSE(row()->reasonLabel()->isHidden());
    EXPECT_EQ(row()->reasonLabel()->text(), notConnected);
    EXPECT_EQ(item->failureText(), notConnected);
    KM_EXPECT_TEXT_GOLDEN(feedtest::goldens(), "home_following_upload_failed", fx.driver.describe());
    KM_EXPECT_GOLDEN(feedtest::goldens(), "home_following_upload_failed@2", pf::Renderer::render(2));
    fx.driver.screenshot("home_following_upload_failed", 2);

    // A retry that fails says so again.
    ASSERT_TRUE(retryIsToldWhy());
    fx.settle(3);
    EXPECT_EQ(row()->reasonLabel()->text(), notConnected);

    // A relaunch: the queue is read back, the row with its reason.
    ZRVideoTransferManager::cleanup();
    setUpUser();
    fx.settle();
    auto restored = ZRVideoTransferManager::sharedManager()->transferItems();
    ASSERT_EQ(restored.size(), 1u);
    ASSERT_NE(row(), nullptr);
    EXPECT_EQ(row()->transferItem(), restored[0]);
    EXPECT_EQ(row()->reasonLabel()->text(), notConnected);
    EXPECT_FALSE(row()->reasonLabel()->isHidden());
    ASSERT_TRUE(retryIsToldWhy());

    // Connected again.
    endpoint.emplace("ZRCloudUploadURL", storage.url("/"));
    fx.settle(3);
    fx.driver.tap(*row()->retryButton());
    ASSERT_TRUE(fx.waitForServers([&] { return restored[0]->isFinished(); }));
    ASSERT_EQ(fx.appServer.frames(ZRCommand::UploadVideo).size(), 1u);
    auto body = bodyOf(fx.appServer.frames(ZRCommand::UploadVideo)[0]);
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body->stringForKey("title"), nullptr);
    EXPECT_EQ(body->stringForKey("title")->utf8(), "Morning sea");
    fx.settle();
    EXPECT_TRUE(row()->reasonLabel()->isHidden());
    EXPECT_EQ(row()->accessoryView().get(), row()->finishActionView());
}

// The storage service refuses an upload: the toast and the row say why in the person's words, the service's own
// "error" text (the demo's when it cannot keep an upload) or, without one, what its status means; the generic words
// are for a refusal that gives no reason. The rows keep their reasons through a relaunch.
TEST_F(HomePagesTest, ARefusedUploadSaysWhyOnItsToastAndItsRow) {
    fx.appServer.setReply(ZRCommand::FollowedActivities, feedReply({}));
    setUpUser();
    showHome();
    ASSERT_TRUE(fx.waitForServers([&] {
        return !fx.appServer.frames(ZRCommand::FollowedActivities).empty() && !following()->recordModel()->isLoading();
    }));
    fx.settle();
    struct Case {
        int status;
        std::string body;
        std::string why;
    };
    const Case cases[] = {
        {507, R"({"error":"The server cannot keep the upload now. Try again later."})",
         "The server cannot keep the upload now. Try again later."},
        {503, "", pf::localizedString("UPLOAD_NOT_KEPT")},
        {413, "{}", pf::localizedString("UPLOAD_TOO_LARGE")},
        {500, "<html>Internal Server Error</html>", pf::localizedString("REQUEST_FAILED")},
    };
    // The rows' words ("status: reason") the uploads are to leave, sorted.
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        storage.setDefaultHandler(
            [&c](const pf::FakeHttpServer::Request&) { return pf::FakeHttpServer::Response::text(c.status, c.body); });
        KXToastView::resetSharedInstance();
        auto item = queueUpload("Morning sea");
        item->startUploadingFile();
        ASSERT_TRUE(fx.waitForServers([&] { return item->isFailed(); }));
        EXPECT_EQ(KXToastView::sharedInstance()->titleText(),
                  pf::stringWithFormat(pf::localizedString("TRANSFER_FAILED_BECAUSE").c_str(), c.why));
        EXPECT_EQ(item->failureText(), c.why);
        expected.push_back(pf::localizedString("TRANSFERING_FAILED") + ": " + c.why);
    }
    std::sort(expected.begin(), expected.end());
    // The rows' words, sorted, once they are the expected ones (a safety limit only a fault reaches: the list takes
    // in the queue's rows as the manager tells it).
    auto rowReasons = [&] {
        std::vector<std::string> shown;
        fx.waitForServers([&] {
            shown.clear();
            auto* table = following()->tableView();
            const long rows = table ? table->numberOfRowsInSection(KMFollowingViewController::kTransferSection) : 0;
            for (long i = 0; i < rows; ++i) {
                auto* row = dynamic_cast<VideoTransferCell*>(
                    table->cellForRowAtIndexPath({KMFollowingViewController::kTransferSection, i}));
                shown.push_back(!row ? "(no row)"
                                     : row->textLabel()->text() + ": " +
                                           (row->reasonLabel()->isHidden() ? "(hidden)" : row->reasonLabel()->text()));
            }
            std::sort(shown.begin(), shown.end());
            return shown == expected;
        }, 30);
        return shown;
    };
    EXPECT_EQ(rowReasons(), expected);
    fx.driver.screenshot("home_following_upload_refused", 2);

    // A relaunch: the queue is read back, each row with its reason.
    ZRVideoTransferManager::cleanup();
    setUpUser();
    EXPECT_EQ(rowReasons(), expected);
}

// The server refusing the record: its own words show in an alert that stays until OK, and the row keeps them, with
// no toast saying them a second time; a refusal without words is told by the toast.
TEST_F(HomePagesTest, ARefusalInTheServersWordsIsItsAlertAloneAndASilentOneGetsTheToast) {
    class Alerts : public ZRAlertInterface {
    public:
        void showAlert(const std::string& title, const std::string&, const std::string& button) override {
            shown.push_back(title + " [" + button + "]");
        }
        std::vector<std::string> shown;
    };
    auto alerts = std::make_shared<Alerts>();
    ZRCoreServices::setAlertPresenter(alerts);
    fx.appServer.setReply(ZRCommand::FollowedActivities, feedReply({}));
    fx.appServer.setReply(ZRCommand::MovieState, R"({"response_header":{"status":0,"errorInfo":""},"response":{}})");
    setUpUser();
    showHome();
    struct Case {
        const char* info;
        std::vector<std::string> alerted;
        std::optional<std::string> toast;
        std::string reason;
    };
    const Case cases[] = {
        {"Title taken", {"Title taken [" + pf::localizedString("OK") + "]"}, std::nullopt, "Title taken"},
        {"", {},
         pf::stringWithFormat(pf::localizedString("TRANSFER_FAILED_BECAUSE").c_str(),
                              pf::localizedString("REQUEST_FAILED")),
         pf::localizedString("REQUEST_FAILED")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.info);
        alerts->shown.clear();
        KXToastView::resetSharedInstance();
        fx.appServer.setReply(ZRCommand::UploadVideo, R"({"response_header":{"status":3,"errorInfo":")" +
                                                          std::string(c.info) + R"("},"response":{}})");
        auto item = queueUpload("Morning sea");
        item->startUploadingFile();
        ASSERT_TRUE(fx.waitForServers([&] { return item->isFailed(); }));
        EXPECT_EQ(item->state(), ZRVideoTransferItem::kStateRecordFailed);
        EXPECT_EQ(alerts->shown, c.alerted);
        EXPECT_EQ(KXToastView::sharedInstance()->titleText(), c.toast);
        EXPECT_EQ(item->failureText(), c.reason);
        item->close();
        fx.settle();
    }
    ZRCoreServices::setAlertPresenter(nullptr);
}

// The bar of a published upload goes with its video: deleted from the video's own row (More, Delete, OK), the
// video leaves the feed and the bar the list.
TEST_F(HomePagesTest, ThePublishedUploadsBarGoesWhenItsVideoIsDeleted) {
    const int me = static_cast<int>(ShellScreenFixture::kSignedInUserId);
    const std::string videoId = std::to_string(500 + me);
    fx.appServer.setReply(ZRCommand::FollowedActivities,
                          feedReply({activity(me, "Nick", "Morning sea"), activity(21, "Ann", "Sea at dawn")}));
    fx.appServer.setReply(ZRCommand::UploadVideo,
                          R"({"response_header":{"status":0,"errorInfo":""},"response":{"videoId":)" + videoId + "}}");
    fx.appServer.setReply(ZRCommand::DeleteVideo,
                          R"({"response_header":{"status":0,"errorInfo":""},"response":{"videoId":)" + videoId + "}}");
    setUpUser();
    showHome();
    auto* table = following()->tableView();
    ASSERT_TRUE(waitForRows(table, KMFollowingViewController::kFeedSection, 2));
    // Another upload still on its way stays.
    auto other = queueUpload("Evening tide");
    auto published = queueUpload("Morning sea");
    published->uploadSucceededHash(published->fileName(), "{}");
    published->uploadSucceededHash(published->snapshotName(), "{}");
    ASSERT_TRUE(fx.waitForServers([&] { return published->isFinished(); }));
    ASSERT_EQ(published->movieId(), static_cast<std::uint32_t>(500 + me));
    fx.settle();
    ASSERT_EQ(table->numberOfRowsInSection(KMFollowingViewController::kTransferSection), 2);

    // The video's own row, scrolled up until its foot (with the More button) shows.
    table->scrollToRowAtIndexPath({KMFollowingViewController::kFeedSection, 0}, pf::UITableViewScrollPositionBottom,
                                 false);
    table->layoutIfNeeded();
    auto* own = dynamic_cast<ZRActivityCell*>(table->cellForRowAtIndexPath({KMFollowingViewController::kFeedSection, 0}));
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(own->movie()->movieId(), published->movieId());
    fx.driver.tap(*own->otherButton());
    fx.settle(1);
    auto menu = ZRSocialShareMenu::currentMenu();
    ASSERT_NE(menu, nullptr);
    fx.driver.tap(*menu->accessoryButton());
    auto alert = fx.driver.alert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert.alert->title(), pf::localizedString("DELETE_MOVIE_PROMPT"));
    alert.tap(pf::localizedString("OK"));
    ASSERT_TRUE(waitForRows(table, KMFollowingViewController::kFeedSection, 1));
    fx.settle();
    EXPECT_EQ(table->numberOfRowsInSection(KMFollowingViewController::kTransferSection), 1);
    EXPECT_EQ(ZRVideoTransferManager::sharedManager()->transferItems(),
              std::vector<std::shared_ptr<ZRVideoTransferItem>>{other});
    ZRViewController::resetSharedActivityViewForTesting();
}

class SeededHomePagesTest : public HomePagesTest {
protected:
    SeededHomePagesTest() : HomePagesTest(ShellScreenFixture::AppData::DemoSeed) {}
};

// The avatars of the list cells showing a loaded picture (not the placeholder).
size_t loadedAvatars(pf::UITableView& table) {
    size_t loaded = 0;
    for (auto* cell : table.visibleCells()) {
        auto* activity = dynamic_cast<ZRActivityCell*>(cell);
        if (activity && activity->avatarView()->image() && activity->avatarView()->image() != gDefaultAvatarImage) {
            ++loaded;
        }
    }
    return loaded;
}

TEST_F(SeededHomePagesTest, TheSeededFeedsListTheirUsersWithTheirPictures) {
    setUpUser();
    showHome();
    auto* table = following()->tableView();
    ASSERT_TRUE(waitForRows(table, KMFollowingViewController::kFeedSection, 4))
        << fx.appServer.frames(ZRCommand::FollowedActivities).size() << " requests";
    const size_t rows = table->visibleCells().size();
    ASSERT_GE(rows, 1u);
    ASSERT_TRUE(fx.waitForServers([&] { return loadedAvatars(*table) == rows; }, 30))
        << loadedAvatars(*table) << " of " << rows << " pictures";
    fx.settle();
    EXPECT_NE(fx.driver.findText("Ann"), nullptr);
    bool asked = false;
    for (const auto& request : fx.pictureServer.requests()) {
        asked = asked || request.path == "/a/avatar21.jpg";
    }
    EXPECT_TRUE(asked) << "Ann's picture";

    // Reloaded with users without pictures, the reused rows show none, nor an earlier user's.
    fx.appServer.setReply(ZRCommand::FollowedActivities,
                          feedReply({activity(41, "Jo", "Plain one"), activity(42, "Kim", "Plain two")}));
    following()->recordModel()->loadFirstPage();
    ASSERT_TRUE(waitForRows(table, KMFollowingViewController::kFeedSection, 2));
    fx.settle();
    EXPECT_EQ(loadedAvatars(*table), 0u);
    EXPECT_NE(fx.driver.findText("Jo"), nullptr);

    // The recommended feed of the seed.
    turnTo(1);
    ASSERT_TRUE(waitForRows(recommended()->tableView(), 0, 9))
        << fx.appServer.frames(ZRCommand::RecommendActivities).size() << " requests, page " << home->selectedIndex()
        << ", loaded " << recommended()->isViewLoaded() << ", loading " << recommended()->recordModel()->isLoading()
        << ", records " << recommended()->recordModel()->records().size();
    EXPECT_TRUE(fx.appServer.unseededFrames().empty());
}

// ---- one state of a user and of a video on every screen

// A reply envelope with status 0 around the response's members.
std::string okReply(const std::string& members) {
    return R"({"response_header":{"status":0,"errorInfo":""},"response":{)" + members + "}}";
}

// The activity row of the list at the row, scrolled into view.
ZRActivityCell* rowAt(pf::UITableView& table, long row) {
    table.scrollToRowAtIndexPath({0, row}, pf::UITableViewScrollPositionTop, false);
    table.layoutIfNeeded();
    return dynamic_cast<ZRActivityCell*>(table.cellForRowAtIndexPath({0, row}));
}

// What the row says of following its user: "follow" (the button), "followed" (the label) or "none".
std::string followShown(const ZRActivityCell& cell) {
    if (cell.followButton() && cell.followButton()->superview()) {
        return "follow";
    }
    if (cell.followedLabel() && cell.followedLabel()->superview()) {
        return "followed";
    }
    return "none";
}

TEST_F(SeededHomePagesTest, AFollowInAUsersCentreShowsOnTheUsersRowWhenTheFeedAppearsAgain) {
    constexpr std::uint32_t kIvy = 29;
    setUpUser();
    showHome();
    turnTo(1);
    auto* table = recommended()->tableView();
    ASSERT_TRUE(waitForRows(table, 0, 9));
    const auto& records = recommended()->recordModel()->records();
    long ivyRow = -1;
    for (std::size_t i = 0; i < records.size(); ++i) {
        auto user = std::dynamic_pointer_cast<ZRUser>(records[i]);
        if (user && user->userId() == kIvy) {
            ivyRow = static_cast<long>(i);
        }
    }
    ASSERT_GE(ivyRow, 0);
    auto* row = rowAt(*table, ivyRow);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(followShown(*row), "follow");

    // Her centre: the profile's counts, then a follow that moves her fans by one.
    fx.appServer.setReply(ZRCommand::UserActivities,
                          okReply(R"("userInfo":{"userId":29,"petName":"Ivy","sex":2,"age":24,"attentions":8,)"
                                  R"("fans":17,"flowers":41},"pageInfo":{"currentPage":1,"totalPage":1,)"
                                  R"("totalCount":0},"videoList":[])"));
    fx.appServer.setReply(ZRCommand::AddFollowing, okReply(R"("friendId":29,"relation":1)"));
    fx.appServer.setReply(ZRCommand::CancelFollow, okReply(R"("friendId":29,"relation":0)"));
    auto openCentre = [&] {
        auto centre = OtherUserCenterViewController::create(ZRUser::initWithUserId(kIvy));
        fx.navigation->pushViewController(centre, true);
        EXPECT_TRUE(fx.waitForServers([&] { return centre->user()->isValid() && centre->headerView(); }));
        fx.settle();
        return centre;
    };
    auto counts = [](OtherUserCenterViewController& centre) {
        auto* header = centre.headerView();
        return header->followingsLabel()->text() + "|" + header->followersLabel()->text() + "|" +
               header->likesLabel()->text();
    };
    auto countsText = [](unsigned follows, unsigned fans, unsigned likes) {
        return pf::localizedString("CONCERN") + "\n" + std::to_string(follows) + "|" + pf::localizedString("FANS") +
               "\n" + std::to_string(fans) + "|" + pf::localizedString("PRAISE") + "\n" + std::to_string(likes);
    };
    auto centre = openCentre();
    EXPECT_EQ(counts(*centre), countsText(8, 17, 41));
    EXPECT_EQ(centre->headerView()->ageLabel()->text(), "24");
    centre->onFollow();
    ASSERT_TRUE(fx.waitForServers([&] { return centre->user()->fansCount() == 18; }));
    fx.settle();
    EXPECT_EQ(counts(*centre), countsText(8, 18, 41));
    fx.driver.screenshot("shared_state_centre_followed", 2);
    fx.navigation->popViewControllerAnimated(true);
    fx.settle();
    row = rowAt(*table, ivyRow);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(followShown(*row), "followed");
    fx.driver.screenshot("shared_state_row_followed", 2);

    // And the reverse, the server now counting the follow.
    fx.appServer.setReply(ZRCommand::UserActivities,
                          okReply(R"("userInfo":{"userId":29,"petName":"Ivy","sex":2,"age":24,"attentions":8,)"
                                  R"("fans":18,"flowers":41},"pageInfo":{"currentPage":1,"totalPage":1,)"
                                  R"("totalCount":0},"videoList":[])"));
    centre = openCentre();
    EXPECT_EQ(counts(*centre), countsText(8, 18, 41));
    EXPECT_EQ(centre->user()->relation(), 1u);
    centre->onFollow();
    ASSERT_TRUE(fx.waitForServers([&] { return centre->user()->fansCount() == 17; }));
    fx.settle();
    EXPECT_EQ(counts(*centre), countsText(8, 17, 41));
    fx.navigation->popViewControllerAnimated(true);
    fx.settle();
    row = rowAt(*table, ivyRow);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(followShown(*row), "follow");
}

TEST_F(SeededHomePagesTest, ALikeAndACommentOnAVideoPageShowOnTheVideosRowWithTheServersCounts) {
    setUpUser();
    showHome();
    turnTo(1);
    auto* table = recommended()->tableView();
    ASSERT_TRUE(waitForRows(table, 0, 9));
    auto* row = rowAt(*table, 0);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->movie(), nullptr);
    const std::uint32_t videoId = row->movie()->movieId();
    fx.appServer.setReply(ZRCommand::GivePraise, okReply(R"("videoId":)" + std::to_string(videoId)));
    fx.appServer.setReply(ZRCommand::SubmitComment, okReply(R"("videoId":)" + std::to_string(videoId)));

    // The video's page: its detail carries the server's counts, which the row takes.
    auto page = CommentListViewController::createWithUserMovie(row->user(), row->movie());
    fx.navigation->pushViewController(page, true);
    ASSERT_TRUE(fx.waitForServers([&] {
        auto* cell = dynamic_cast<ZRActivityCell*>(page->tableView()->cellForRowAtIndexPath({0, 0}));
        return cell && cell->movie() && cell->movie()->commentCount() > 0 &&
               page->tableView()->numberOfRowsInSection(1) > 0;
    }));
    fx.settle();
    auto pageCell = [&] { return dynamic_cast<ZRActivityCell*>(page->tableView()->cellForRowAtIndexPath({0, 0})); };
    const std::uint32_t comments = pageCell()->movie()->commentCount();
    const std::uint32_t likes = pageCell()->movie()->praiseCount();
    ASSERT_GT(likes, 0u);
    auto likesText = [](std::uint32_t n) { return std::to_string(n) + " " + pf::localizedString("PRAISE"); };
    EXPECT_EQ(pageCell()->replyButton()->currentTitle(), std::to_string(comments));

    pageCell()->onSendPraise();
    ASSERT_TRUE(fx.waitForServers([&] { return pageCell()->movie()->praiseCount() == likes + 1; }));
    fx.settle();
    EXPECT_EQ(pageCell()->showPraisesButton()->currentTitle(), likesText(likes + 1));

    page->inputBoxDidFinishText("One more for the road");
    ASSERT_TRUE(fx.waitForServers([&] { return pageCell()->movie()->commentCount() == comments + 1; }));
    fx.settle();
    EXPECT_EQ(pageCell()->replyButton()->currentTitle(), std::to_string(comments + 1));
    fx.driver.screenshot("shared_state_video_page", 2);

    fx.navigation->popViewControllerAnimated(true);
    fx.settle();
    row = rowAt(*table, 0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->showPraisesButton()->currentTitle(), likesText(likes + 1));
    EXPECT_EQ(row->replyButton()->currentTitle(), std::to_string(comments + 1));
    EXPECT_EQ(row->praiseButton()->currentTitle(), " " + pf::localizedString("PRAISED"));
    fx.driver.screenshot("shared_state_row_after_page", 2);
}

} // namespace
