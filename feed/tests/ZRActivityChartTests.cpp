// The chart screen: its three pages under the bar's segmented control, the chart's rows of ranked tiles, what a
// tap on a tile opens, when a page asks for its first page; and the list of rows of three.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/testing/ShellScreenFixture.h"
#include "app/testing/TestPosition.h"
#include "core/client/ZRClient.h"
#include "core/model/ZRActivityDetailModel.h"
#include "core/model/ZRFollowingActivityModel.h"
#include "core/model/ZRGlobalChartModel.h"
#include "core/model/ZRLocalChartModel.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRUser.h"
#include "core/packets/ZRCommand.h"
#include "feed/lists/activity/ZRActivityListView.h"
#include "feed/discovery/chart/ZRActivityChartGridCell.h"
#include "feed/discovery/chart/ZRActivityChartGridView.h"
#include "feed/discovery/chart/ZRActivityChartView.h"
#include "feed/discovery/chart/ZRActivityChartViewController.h"
#include "feed/discovery/chart/ZRActivityCollectionView.h"
#include "feed/pages/comments/CommentListViewController.h"
#include "feed/tests/MoreTestKit.h"
#include "media/playback/ZRPlayerView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "widgets/controls/ZRSnapshotView.h"
#include "widgets/controls/ZRTableView.h"

namespace {

using apptest::ShellScreenFixture;

// Builds the JSON of one video. The id is 700 + n and the title "Clip n", so n = 3 gives id 703
// and "Clip 3", and the tests can tell from an id or a title which entry of a list they have met.
std::string videoJson(int n) {
    return "{\"videoId\":" + std::to_string(700 + n) + ",\"url\":\"http://127.0.0.1:9/v/" + std::to_string(n) +
           ".mp4\",\"title\":\"Clip " + std::to_string(n) + "\"}";
}

// `count` videos, "Clip 1" (id 701) on.
std::string videosJson(int count) {
    std::string videos;
    for (int i = 1; i <= count; ++i) {
        // The comma goes in front of an entry, and not before the first, so a count of 0 gives an
        // empty string and the text can be placed between other entries of a list without a stray
        // comma.
        videos += std::string(i > 1 ? "," : "") + videoJson(i);
    }
    return videos;
}

// The list is pasted in unquoted as the value of videoList. Callers bring their own brackets,
// which also lets a case send an object where the chart expects an array.
std::string chartReply(const std::string& list) {
    return R"({"response_header":{"status":0,"errorInfo":""},"response":{"videoList":)" + list + "}}";
}

// Makes the records straight from videoJson, without a server, for tests that fill a cell or a
// list by hand. Index 0 holds "Clip 1", id 701.
std::vector<std::shared_ptr<ZRMovie>> movies(int count) {
    std::vector<std::shared_ptr<ZRMovie>> list;
    for (int i = 1; i <= count; ++i) {
        list.push_back(
            ZRMovie::initWithDictionary(pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(videoJson(i)))));
    }
    return list;
}

// Gives null both when the table has no cell for the row and when the cell is of another class. A
// row out of view must be scrolled to first.
ZRActivityChartGridCell* chartCell(pf::UITableView& table, long row) {
    return dynamic_cast<ZRActivityChartGridCell*>(table.cellForRowAtIndexPath(pf::NSIndexPath{0, row}));
}

// Every tile that shows in the table's visible rows has its picture.
bool tilesLoaded(pf::UITableView& table) {
    for (auto* cell : table.visibleCells()) {
        if (auto* row = dynamic_cast<ZRActivityChartGridCell*>(cell)) {
            for (const auto& grid : row->gridViews()) {
                // Hidden tiles hold no video and so get no picture. Counting them would keep a
                // chart whose last row is part filled from ever being reported as loaded.
                if (!grid->isHidden() && !grid->snapshotView()->image()) {
                    return false;
                }
            }
        }
    }
    // A table without visible rows also ends here and counts as loaded, so a caller should check
    // the number of rows before waiting on this.
    return true;
}

// The tile's middle, in the window.
pf::CGPoint middleOf(const pf::UIView& view) {
    const pf::CGRect b = view.bounds();
    // The middle is worked out in the view's own coordinates and converted at the moment of the
    // call, so it takes in the table's scroll position at that time. Scrolling afterwards makes
    // the point stale.
    return view.convertPointToView(pf::CGPointMake(b.size.width / 2, b.size.height / 2), nullptr);
}

// The number of requests of this command that have reached the app server so far in the fixture's
// life. It is a running total, so tests compare it with what they expect since the start.
std::size_t sent(ShellScreenFixture& fx, std::uint32_t command) {
    return fx.appServer.frames(command).size();
}

// The chart screen as the navigation's root, shown once its first page has come.
std::shared_ptr<ZRActivityChartViewController> showChart(ShellScreenFixture& fx) {
    auto chart = pf::UIViewController::create<ZRActivityChartViewController>();
    fx.show(chart);
    // Waits for the end of loading and not for data, so a refused or empty first page ends the
    // wait too. EXPECT is used because a gtest ASSERT can't stand in a function that returns a
    // value.
    EXPECT_TRUE(fx.waitForServers([&] { return !chart->localModel()->isLoading(); }, 30));
    fx.settle(1);
    return chart;
}

TEST(ZRActivityChartViewController, ASegmentedControlOfThreePagesIsTheBarsTitle) {
    ShellScreenFixture fx;
    // The controller is created but not shown, which is what lets the last check of this test find
    // no current page.
    auto chart = pf::UIViewController::create<ZRActivityChartViewController>();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->pageHeight(), gScreenBounds.size.height - 113);
    auto* control = chart->segmentedControl();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(chart->navigationItem().titleView().get(), control);
    EXPECT_EQ(control->frame(), pf::CGRectMake(0, 0, 288, 30));
    // The cast picks out the delegate base of the controller. With several base classes its
    // address can differ from the controller's own, so the two pointers are compared as the same
    // type.
    EXPECT_EQ(control->delegate().get(), static_cast<ZRSegmentedControlDelegate*>(chart.get()));
    ASSERT_EQ(control->numberOfSegments(), 3u);
    const char* titles[] = {"LOCAL_CHART", "COUNTRYWIDE_CHART", "FRIENDS_ACTIVITIES"};
    for (unsigned i = 0; i < 3; ++i) {
        SCOPED_TRACE(titles[i]);
        EXPECT_EQ(control->titleLabel(i)->text(), pf::localizedString(titles[i]));
        // If the lookup gave back the key itself for a missing text, the line above could still
        // pass with the key on both sides. This check makes sure that a real text was found.
        EXPECT_NE(control->titleLabel(i)->text(), titles[i]);
    }
    EXPECT_STREQ(chart->globalModel()->className(), "ZRGlobalChartModel");
    EXPECT_STREQ(chart->localModel()->className(), "ZRLocalChartModel");
    EXPECT_STREQ(chart->followingModel()->className(), "ZRFollowingActivityModel");
    EXPECT_EQ(chart->selectedIndex(), 0u);
    EXPECT_EQ(chart->currentView(), nullptr) << "pages are made on first display";
}

TEST(ZRActivityChartViewController, ChartRowsHoldOneTwoThenThreeRankedTiles) {
    struct Case {
        const char* what;
        std::string list;
        // The number of tiles that show in each row, not the number that the row's cell holds: the
        // last row of a chart may hold three tiles and show one.
        std::vector<std::size_t> rows;
    };
    // The first row takes one video, the second two and later rows up to three, so ten videos
    // split as 1 + 2 + 3 + 3 + 1 and four as 1 + 2 + 1. Entries that are no objects take no place,
    // and a list of the wrong type counts as empty.
    const Case cases[] = {
        {"none", "[]", {}},
        {"one", "[" + videosJson(1) + "]", {1}},
        {"four", "[" + videosJson(4) + "]", {1, 2, 1}},
        {"ten", "[" + videosJson(10) + "]", {1, 2, 3, 3, 1}},
        {"entries that are no objects are left out", "[1,\"x\",null," + videosJson(2) + ",[]]", {1, 1}},
        {"a list of the wrong type", "{\"videoId\":1}", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture for each case starts the request count at zero, so the check for exactly
        // one request holds in every pass.
        ShellScreenFixture fx;
        apptest::Position position;
        // The reply has to be set before the chart is shown, because showing it sends the request.
        fx.appServer.setReply(ZRCommand::LocalChart, chartReply(c.list));
        auto chart = showChart(fx);
        ASSERT_EQ(sent(fx, ZRCommand::LocalChart), 1u);
        auto* list = chart->localChartView();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(chart->currentView(), list);
        EXPECT_EQ(list->frame(), chart->bounds());
        EXPECT_EQ(list->backgroundColor(), gColorBackground);
        auto& table = *list->tableView();
        ASSERT_EQ(table.numberOfRowsInSection(0), static_cast<long>(c.rows.size()));

        // The rank runs on across the rows and goes up for shown tiles alone. With four videos,
        // row 0 has rank 1, row 1 has 2 and 3, and row 2 has 4.
        unsigned rank = 1;
        for (std::size_t r = 0; r < c.rows.size(); ++r) {
            SCOPED_TRACE("row " + std::to_string(r));
            const long row = static_cast<long>(r);
            // The tiles that the cell holds: one in row 0, two in row 1 and three from row 2 on,
            // however many videos are left to fill them.
            const unsigned tiles = r < 2 ? static_cast<unsigned>(r + 1) : 3;
            const pf::CGFloat height = r == 0 ? 192 : 106;
            EXPECT_EQ(table.rectForRowAtIndexPath({0, row}).size.height, height);
            // The row is brought into view before its cell is fetched, since a table keeps cells
            // for the rows on screen and the later rows of a long chart start below it.
            table.scrollToRowAtIndexPath({0, row}, pf::UITableViewScrollPositionTop, false);
            fx.settle(0.1);
            auto* cell = chartCell(table, row);
            ASSERT_NE(cell, nullptr);
            // The identifier carries the number of tiles, so a cell built with one tile is not
            // taken again for a row that needs three.
            EXPECT_EQ(cell->reuseIdentifier(), "CellIdentifier-" + std::to_string(tiles));
            EXPECT_EQ(cell->viewController(), chart.get());
            ASSERT_EQ(cell->gridViews().size(), tiles);
            // A row of n tiles has n + 1 gaps of 2 points across its 320 points. One tile is 316
            // wide, two are (320 - 6) / 2 = 157 and three are (320 - 8) / 3 = 104.
            const pf::CGFloat width = (320 - (2 * tiles + 2)) / static_cast<pf::CGFloat>(tiles);
            for (unsigned i = 0; i < tiles; ++i) {
                SCOPED_TRACE("tile " + std::to_string(i));
                const auto& grid = *cell->gridViews()[i];
                // With three tiles the left edges are at 2, 108 and 214, and the last tile ends at
                // 318. The row's 2 points of spare height all lie above the tile, so two rows are
                // parted by one gap and not by two.
                EXPECT_EQ(grid.frame(), pf::CGRectMake(2 + i * (width + 2), 2, width, height - 2));
                const bool shows = i < c.rows[r];
                EXPECT_EQ(grid.isHidden(), !shows);
                if (shows) {
                    ASSERT_NE(grid.movie(), nullptr);
                    EXPECT_EQ(grid.titleLabel()->text(), std::to_string(rank) + ". " + *grid.movie()->videoTitle());
                    ++rank;
                } else {
                    EXPECT_EQ(grid.movie(), nullptr);
                }
                // The band and the title along the tile's bottom.
                EXPECT_EQ(grid.bottomView()->frame(), pf::CGRectMake(0, height - 2 - 24, width, 24));
                // In a row of 106 the band covers 80 to 104 and the title 81 to 103, so the title
                // keeps one point free above and below and 5 points at either side.
                EXPECT_EQ(grid.titleLabel()->frame(), pf::CGRectMake(5, height - 2 - 23, width - 10, 22));
            }
        }
        // The loop compares a label with its own record's title, which would not notice a wrong
        // record. This check names the video outright. It is kept to charts of one or two rows, as
        // a longer one may have scrolled row 0 out of view.
        if (!c.rows.empty() && c.rows.size() < 3) {
            EXPECT_EQ(chartCell(table, 0)->gridViews()[0]->titleLabel()->text(), "1. Clip 1");
        }
    }
}

TEST(ZRActivityChartViewController, ATileTapOpensItsVideosCommentsAndAHiddenTileNothing) {
    ShellScreenFixture fx;
    apptest::Position position;
    fx.appServer.setReply(ZRCommand::LocalChart, chartReply("[" + videosJson(4) + "]"));
    auto chart = showChart(fx);
    auto& table = *chart->localChartView()->tableView();
    ASSERT_EQ(table.numberOfRowsInSection(0), 3);

    // The third row shows video 4 alone: its second and third tiles are hidden and take no taps.
    auto* last = chartCell(table, 2);
    ASSERT_NE(last, nullptr);
    for (std::size_t i : {1u, 2u}) {
        fx.driver.tap(middleOf(*last->gridViews()[i]));
        fx.settle();
        // One controller is the chart alone, the root of the navigation, so a count of 1 means
        // that the tap has pushed nothing.
        EXPECT_EQ(fx.navigation->viewControllers().size(), 1u) << "tile " << i;
    }

    struct Case {
        long row;
        std::size_t tile;
        std::uint32_t movieId;
    };
    // A tile's video is found by counting the tiles of the rows above. Row 1 has one video before
    // it, so its tile 1 is the third video, id 703; row 2 has three before it, so its tile 0 is
    // the fourth, id 704.
    for (const Case& c : {Case{0, 0, 701}, Case{1, 1, 703}, Case{2, 0, 704}}) {
        SCOPED_TRACE(c.movieId);
        // The cell is looked up anew in each pass, so no pointer to a cell is kept across the push
        // and pop of the comments screen.
        fx.driver.tap(middleOf(*chartCell(table, c.row)->gridViews()[c.tile]));
        fx.settle();
        ASSERT_EQ(fx.navigation->viewControllers().size(), 2u);
        auto* comments = dynamic_cast<CommentListViewController*>(fx.navigation->topViewController());
        ASSERT_NE(comments, nullptr);
        ASSERT_NE(comments->activityDetailModel(), nullptr);
        EXPECT_EQ(comments->activityDetailModel()->movieId(), c.movieId);
        // Back to the chart, so that the next pass again starts from one controller and finds the
        // table under its tap.
        fx.navigation->popViewControllerAnimated(false);
        fx.settle();
    }
}

TEST(ZRActivityChartViewController, PagesAskOnlyWhenShownWithoutData) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    apptest::Position position;
    auto chart = showChart(fx);
    auto* control = chart->segmentedControl();
    EXPECT_EQ(sent(fx, ZRCommand::LocalChart), 1u);
    EXPECT_TRUE(chart->localModel()->hasData());
    EXPECT_EQ(sent(fx, ZRCommand::GlobalChart), 0u);

    // The inline player stops when another page comes, and plays on when the shown page is chosen again.
    ZRPlayerView::playMovieWithURLString("http://127.0.0.1:9/v/clip.mp4", nullptr, chart->localChartView());
    // The delegate method is called directly with the index already shown, so the check does not
    // depend on whether the control reports a choice that changes nothing.
    chart->segmentedControlDidSelectIndex(*control, 0);
    EXPECT_NE(ZRPlayerView::existingSharedPlayer()->superview(), nullptr) << "stopped by the shown page";
    control->setSelectedIndex(1);
    // Checked before any wait for the reply: the player has to go with the switch itself, not when
    // the new page's data comes.
    EXPECT_EQ(ZRPlayerView::existingSharedPlayer()->superview(), nullptr) << "the player plays on";
    ASSERT_TRUE(fx.waitForServers([&] { return chart->globalModel()->hasData(); }, 30));
    EXPECT_EQ(chart->currentView(), chart->globalChartView());
    EXPECT_EQ(chart->currentModel(), chart->globalModel().get());
    // The page left behind is taken out of the view but still kept by the controller, ready for a
    // return to it.
    EXPECT_EQ(chart->localChartView()->superview(), nullptr);
    EXPECT_EQ(chart->globalChartView()->superview(), chart->view().get());
    EXPECT_EQ(sent(fx, ZRCommand::GlobalChart), 1u);

    control->setSelectedIndex(2);
    ASSERT_TRUE(fx.waitForServers([&] { return chart->followingModel()->hasData(); }, 30));
    EXPECT_EQ(chart->currentView(), chart->followingChartView());
    EXPECT_EQ(chart->selectedIndex(), 2u);
    EXPECT_EQ(sent(fx, ZRCommand::FollowedActivities), 1u);

    // Pages with data, and the page already shown, ask nothing.
    control->setSelectedIndex(0);
    chart->segmentedControlDidSelectIndex(*control, 0);
    control->setSelectedIndex(1);
    chart->segmentedControlDidSelectIndex(*control, 1);
    // Gives a request sent by mistake the time to reach the server before the counts are read.
    fx.settle(1);
    EXPECT_EQ(chart->currentView(), chart->globalChartView());
    EXPECT_EQ(sent(fx, ZRCommand::LocalChart), 1u);
    EXPECT_EQ(sent(fx, ZRCommand::GlobalChart), 1u);
    EXPECT_EQ(sent(fx, ZRCommand::FollowedActivities), 1u);
    // Pages are swapped and not stacked: after all the switching the controller's view still holds
    // a single one.
    EXPECT_EQ(chart->view()->subviews().size(), 1u);
}

TEST(ZRActivityChartViewController, AnAppearanceAsksAgainOnlyWhileThePageHasNoData) {
    ShellScreenFixture fx;
    apptest::Position position;
    // The queued reply answers the first request and is then used up; the reply set on the next
    // line answers the ones after it. The chart so starts with a refused page, status 3.
    fx.appServer.queueReply(ZRCommand::LocalChart, R"({"response_header":{"status":3,"errorInfo":"busy"}})");
    fx.appServer.setReply(ZRCommand::LocalChart, chartReply("[" + videosJson(10) + "]"));
    auto chart = showChart(fx);
    ASSERT_EQ(sent(fx, ZRCommand::LocalChart), 1u);
    EXPECT_FALSE(chart->localModel()->hasData());

    // The first return finds no data and asks again, which makes two requests and brings the ten
    // videos. The second return finds them there, so the count stays at 2.
    for (std::size_t expected : {2u, 2u}) {
        fx.navigation->pushViewController(apptest::StandInScreen::make("Pushed"), false);
        fx.settle();
        fx.navigation->popViewControllerAnimated(false);
        // Waiting for the end of loading suits both passes: in the second one nothing is asked and
        // the condition holds at once.
        ASSERT_TRUE(fx.waitForServers([&] { return !chart->localModel()->isLoading(); }, 30));
        fx.settle();
        EXPECT_EQ(sent(fx, ZRCommand::LocalChart), expected);
        EXPECT_TRUE(chart->localModel()->hasData());
    }
}

TEST(ZRActivityChartViewController, AMemoryWarningOutOfSightDropsThePagesAndTheirDataStays) {
    ShellScreenFixture fx;
    apptest::Position position;
    fx.appServer.setReply(ZRCommand::LocalChart, chartReply("[" + videosJson(4) + "]"));
    auto chart = showChart(fx);
    ASSERT_TRUE(chart->localModel()->hasData());
    // The pages are dropped while another screen covers the chart, so the covering screen has to
    // be in place before the warning is given.
    fx.navigation->pushViewController(apptest::StandInScreen::make("Pushed"), false);
    fx.settle();
    chart->didReceiveMemoryWarning();
    EXPECT_EQ(chart->localChartView(), nullptr);
    EXPECT_EQ(chart->currentView(), nullptr);

    fx.navigation->popViewControllerAnimated(false);
    fx.settle();
    ASSERT_NE(chart->localChartView(), nullptr);
    EXPECT_EQ(chart->currentView(), chart->localChartView());
    // The page is a new one but its rows come from the kept model: four videos make three rows,
    // and the request count below stays at 1.
    EXPECT_EQ(chart->localChartView()->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_EQ(sent(fx, ZRCommand::LocalChart), 1u);
}

TEST(ZRActivityChartViewController, SignedOutItWaitsForTheAuthorization) {
    ShellScreenFixture fx;
    apptest::Position position;
    fx.signOut();
    auto chart = pf::UIViewController::create<ZRActivityChartViewController>();
    fx.show(chart);
    fx.settle(1);
    EXPECT_EQ(chart->currentModel(), chart->localModel().get());
    // The page's model is already chosen but has not begun to ask, even after the settle above
    // gave it the time to.
    EXPECT_FALSE(chart->localModel()->isLoading());
    pf::NotificationCenter::defaultCenter().postNotification(ZRClient::kHostUserAuthorizedNotification);
    // Read straight after the post, without a wait, so the request has to start while the
    // notification is being delivered. The page not on show, checked next, stays idle.
    EXPECT_TRUE(chart->localModel()->isLoading());
    EXPECT_FALSE(chart->globalModel()->isLoading());
}

TEST(ZRActivityChartViewController, TenVideosOfTheLocalChart) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    apptest::Position position;
    auto chart = showChart(fx);
    auto& table = *chart->localChartView()->tableView();
    // Ten videos make five rows. The check must come before the wait for pictures, which a table
    // without rows would pass at once.
    ASSERT_EQ(table.numberOfRowsInSection(0), 5);
    ASSERT_TRUE(fx.waitForServers([&] { return tilesLoaded(table); }, 30));
    fx.settle(1);
    moretest::expectScreen(fx, "chart_ten_videos");
}

TEST(ZRActivityChartGridCell, AReusedCellsHiddenTilesForgetTheirVideos) {
    ShellScreenFixture fx;
    auto host = apptest::StandInScreen::make("Host");
    fx.show(host);
    auto cell = ZRActivityChartGridCell::create("CellIdentifier-3", 3, host);
    ASSERT_NE(cell, nullptr);
    // The cell is in no table that would size it. Its tiles need their frames before the points
    // below can be matched to them.
    cell->setFrame(pf::CGRectMake(0, 0, 320, 106));
    cell->layoutIfNeeded();
    const auto videos = movies(3);
    cell->setMovies(videos, 2);
    // Row 2 starts after 1 + 2 = 3 videos, so its third tile has rank 6. The rank comes from the
    // row number, while "Clip 3" comes from the record.
    EXPECT_EQ(cell->gridViews()[2]->titleLabel()->text(), "6. Clip 3");

    // Taken again for the chart's last row, of one video.
    cell->setMovies({videos[0]}, 4);
    // Row 4 starts after 1 + 2 + 3 + 3 = 9 videos, so its first tile has rank 10.
    EXPECT_EQ(cell->gridViews()[0]->titleLabel()->text(), "10. Clip 1");
    for (std::size_t i : {1u, 2u}) {
        const auto& grid = *cell->gridViews()[i];
        EXPECT_TRUE(grid.isHidden());
        EXPECT_EQ(grid.movie(), nullptr);
        EXPECT_EQ(grid.titleLabel()->text(), "");
        // The point lies inside the hidden tile, and the call goes past the touch handling, so it
        // is the cell itself that has to open nothing for a tile without a video.
        cell->openMovieAtPoint(pf::CGPointMake(grid.frame().origin.x + 10, 50));
    }
    fx.settle();
    EXPECT_EQ(fx.navigation->viewControllers().size(), 1u);
    // The gap left of the first tile.
    cell->openMovieAtPoint(pf::CGPointMake(1, 1));
    fx.settle();
    EXPECT_EQ(fx.navigation->viewControllers().size(), 1u);
    // The first tile spans 2 to 106 in both directions, so this point lies inside it, where (1, 1)
    // above did not. It opens the video of the second filling, id 701.
    cell->openMovieAtPoint(pf::CGPointMake(50, 50));
    fx.settle();
    ASSERT_EQ(fx.navigation->viewControllers().size(), 2u);
    auto* comments = dynamic_cast<CommentListViewController*>(fx.navigation->topViewController());
    ASSERT_NE(comments, nullptr);
    EXPECT_EQ(comments->activityDetailModel()->movieId(), 701u);
}

TEST(ZRActivityCollectionView, RowsOfThreeNumberedOnInTheListsOrder) {
    ShellScreenFixture fx;
    auto host = pf::UIViewController::create<ZRViewController>();
    auto list = KMWaterfallView::create<ZRActivityCollectionView>(pf::CGRectMake(0, 64, 320, 455), host);
    ASSERT_NE(list, nullptr);
    std::vector<pf::Id> records;
    for (const auto& movie : movies(7)) {
        records.push_back(movie);
    }
    // The user lands between "Clip 2" and "Clip 3". It has to be left out before the rows and
    // numbers are made, or "Clip 3" would not be the third entry.
    records.insert(records.begin() + 2, ZRUser::initWithNickName("not a video"));
    list->updateDataSource(records);
    // The list takes flat records and keeps them as rows: seven videos in threes make 3 + 3 + 1.
    ASSERT_EQ(list->dataSource().size(), 3u);

    const std::vector<std::vector<std::string>> labels = {
        {"1. Clip 1", "2. Clip 2", "3. Clip 3"}, {"4. Clip 4", "5. Clip 5", "6. Clip 6"}, {"7. Clip 7", "", ""}};
    auto& table = *list->tableView();
    for (long row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(list->tableViewHeightForRowAtIndexPath(table, {0, row}), 106);
        // The list is asked for its cells directly, as the table would ask it, so no row has to be
        // on screen.
        auto cell =
            std::dynamic_pointer_cast<ZRActivityChartGridCell>(list->tableViewCellForRowAtIndexPath(table, {0, row}));
        ASSERT_NE(cell, nullptr);
        // Here the rows all have three tiles, so one identifier without a tile count is enough,
        // unlike in the chart.
        EXPECT_EQ(cell->reuseIdentifier(), "CellIdentifier");
        EXPECT_EQ(cell->gridCount(), 3u);
        EXPECT_EQ(cell->row(), static_cast<std::uint32_t>(row));
        for (std::size_t i = 0; i < 3; ++i) {
            const auto& grid = *cell->gridViews()[i];
            EXPECT_EQ(grid.titleLabel()->text(), labels[static_cast<std::size_t>(row)][i]);
            // An empty label in the table above stands for a hidden tile. In this list the number
            // is row * 3 + tile + 1, so row 2 starts at 7, where the chart's row 2 starts at 4.
            EXPECT_EQ(grid.isHidden(), labels[static_cast<std::size_t>(row)][i].empty());
        }
    }
}

} // namespace
