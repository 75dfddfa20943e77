// The activity list views: cells and heights per style, grouping, the style switch, popular badges, the reload
// notification, the personal grid row's pick and odd records.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/testing/ShellScreenFixture.h"
#include "app/testing/TestPosition.h"
#include "core/model/KMRecommendActivitiesModel.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRUser.h"
#include "core/packets/ZRCommand.h"
#include "feed/lists/activity/ZRActivityCell.h"
#include "feed/lists/activity/ZRActivityListView.h"
#include "feed/lists/activity/ZRPersonalActivityGridCell.h"
#include "feed/lists/activity/ZRPopActivityCell.h"
#include "feed/lists/activity/ZRPopActivityGridCell.h"
#include "feed/lists/activity/ZRPopActivityListView.h"
#include "feed/lists/activity/ZRStyledActivityListView.h"
#include "feed/lists/activity/ZRUserActivityGridCell.h"
#include "feed/tests/FeedListTestKit.h"
#include "media/playback/ZRPlayerView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/CAAnimation.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIImageView.h"
#include "widgets/controls/ZRSnapshotView.h"
#include "widgets/controls/ZRTableView.h"

namespace {

using apptest::Position;
using apptest::ShellScreenFixture;
using feedtest::userJson;
using feedtest::usersJson;
using feedtest::usersReplyOf;

// A list view of the class T in a shown host screen, bound to a recommended feed the app server answers.
template <class T> struct ListSetup {
    // Shows the host first and then adds the list to it, so the list is in a window before data
    // comes. The fixture is kept by reference and has to outlive the setup.
    explicit ListSetup(ShellScreenFixture& fx, pf::CGRect frame = pf::CGRectMake(0, 64, 320, 504)) : fx(fx) {
        host = pf::UIViewController::create<ZRViewController>();
        fx.show(host);
        view = KMWaterfallView::create<T>(frame, host);
        host->view()->addSubview(view);
    }
    // The reply is set and the model bound before the first page is asked for, so the view hears
    // of the load from its start. A failed ASSERT in here leaves this method alone; the calling
    // test runs on.
    void load(const std::string& users) {
        fx.appServer.setReply(ZRCommand::RecommendActivities, usersReplyOf(users));
        view->setRecordModel(model);
        model->loadFirstPage();
        // The page number is checked along with the loading state, since a model that has not yet
        // loaded anything is not loading either.
        ASSERT_TRUE(fx.waitForServers([&] { return model->currentPage() > 0 && !model->isLoading(); }, 30));
        fx.settle(1);
    }
    ZRTableView& table() const { return *view->tableView(); }
    long firstVisibleRow() const {
        auto rows = view->tableView()->indexPathsForVisibleRows();
        // Takes the smallest path, so the order in which the table lists its rows does not matter.
        // With no visible row the result is -1, which is no valid row.
        return rows.empty() ? -1 : std::min_element(rows.begin(), rows.end())->row;
    }
    pf::UITableViewCell* cellAt(long row) {
        // Scrolls the row into view before asking for its cell, so the call moves the table. A row
        // near the end may stop short of the top but is still on screen.
        table().scrollToRowAtIndexPath(pf::NSIndexPath{0, row}, pf::UITableViewScrollPositionTop, false);
        fx.settle(0.05);
        return table().cellForRowAtIndexPath(pf::NSIndexPath{0, row});
    }
    ShellScreenFixture& fx;
    Position position;
    std::shared_ptr<ZRViewController> host;
    std::shared_ptr<T> view;
    std::shared_ptr<KMRecommendActivitiesModel> model = KMRecommendActivitiesModel::init();
};

double fadeDuration(pf::UIView& view) {
    auto fade = std::dynamic_pointer_cast<pf::CATransition>(view.layer()->animationForKey(pf::kCATransition));
    // Gives -1 when the layer has no transition under the key, or one that is not a fade, so that
    // a comparison with a real duration fails.
    return fade && fade->type() == pf::kCATransitionFade ? fade->duration() : -1;
}

template <class T> void expectCells(std::uint32_t style, const char* identifier, const char* cellClass, bool grid) {
    SCOPED_TRACE(std::string(cellClass) + " style " + std::to_string(style));
    ShellScreenFixture fx;
    ListSetup<T> s(fx);
    // The plain list has no styles and no such method, so the call must not be compiled for it.
    // For that class the style passed in serves the trace text alone.
    if constexpr (std::is_base_of_v<ZRStyledActivityListView, T>) {
        s.view->setSelectedStyleIndex(style);
    }
    s.load(usersJson(7));
    // Seven users make seven list rows, or grid rows of 3 + 3 + 1.
    ASSERT_EQ(s.table().numberOfRowsInSection(0), grid ? 3 : 7);
    auto* cell = s.cellAt(grid ? 2 : 0);
    ASSERT_NE(cell, nullptr);
    // The class name tells a popular cell from its base class. The casts below would accept either
    // one.
    EXPECT_STREQ(cell->className(), cellClass);
    EXPECT_EQ(cell->reuseIdentifier(), identifier);
    if (grid) {
        auto* row = dynamic_cast<ZRUserActivityGridCell*>(cell);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(s.table().rectForRowAtIndexPath(pf::NSIndexPath{0, 2}).size.height, 107);
        // The last grid row is the one picked above, as it is part filled: the seventh user in the
        // first tile and the other two hidden.
        EXPECT_EQ(row->users().size(), 1u);
        EXPECT_FALSE(row->snapshotView(0)->isHidden());
        EXPECT_TRUE(row->snapshotView(1)->isHidden());
        EXPECT_TRUE(row->snapshotView(2)->isHidden());
    } else {
        auto* row = dynamic_cast<ZRActivityCell*>(cell);
        ASSERT_NE(row, nullptr);
        auto user = std::dynamic_pointer_cast<ZRUser>(s.view->dataSource()[0]);
        EXPECT_EQ(row->user(), user);
        EXPECT_EQ(row->movie(), user->aryVideos().front());
        // Grid rows have one fixed height, but a list row takes its height from its user's record.
        EXPECT_EQ(s.table().rectForRowAtIndexPath(pf::NSIndexPath{0, 0}).size.height, user->height());
    }
}

TEST(ZRActivityListView, CellsAndHeightsPerViewAndStyle) {
    // The popular list uses the styled list's identifiers with cell classes of its own, so the
    // class has to be checked along with the identifier.
    expectCells<ZRActivityListView>(0, "CellIdentifier", "ZRActivityCell", false);
    expectCells<ZRStyledActivityListView>(0, "ListCellIdentifier", "ZRActivityCell", false);
    expectCells<ZRStyledActivityListView>(1, "GridCellIdentifier", "ZRUserActivityGridCell", true);
    expectCells<ZRPopActivityListView>(0, "ListCellIdentifier", "ZRPopActivityCell", false);
    expectCells<ZRPopActivityListView>(1, "GridCellIdentifier", "ZRPopActivityGridCell", true);
}

TEST(ZRActivityListView, TheStyleSwitchCarriesTheScrollFraction) {
    ShellScreenFixture fx;
    // The low frame leaves room to scroll. Ten users make four grid rows of 107, 428 points in
    // all, which would fit whole into the usual height of 504.
    ListSetup<ZRStyledActivityListView> s(fx, pf::CGRectMake(0, 64, 320, 100));
    s.load(usersJson(10));
    // The grid's rows are there while the list style still shows: ten users make 3 + 3 + 3 + 1.
    EXPECT_EQ(s.view->gridDataSource().size(), 4u);
    s.table().scrollToRowAtIndexPath(pf::NSIndexPath{0, 6}, pf::UITableViewScrollPositionTop, false);
    fx.settle(0.1);
    ASSERT_EQ(s.firstVisibleRow(), 6);
    s.view->setSelectedStyleIndex(ZRStyledActivityListView::kGridStyle);
    // Read right after the switch, since a finished animation may be gone from the layer once time
    // has passed.
    EXPECT_DOUBLE_EQ(fadeDuration(s.table()), 0.15);
    fx.settle(0.1);
    // The place is carried over as a fraction of the rows: row 6 of 10 becomes 0.6 * 4 = 2.4, cut
    // to row 2, whose top is at 2 * 107 = 214.
    EXPECT_EQ(s.firstVisibleRow(), 2);
    EXPECT_EQ(s.table().contentOffset().y, 2 * 107);
    s.view->setSelectedStyleIndex(ZRStyledActivityListView::kGridStyle);
    EXPECT_EQ(s.firstVisibleRow(), 2) << "the same style again does nothing";

    // A table that shows no row (moved far past its rows): the new style starts at row 0.
    auto fresh = KMWaterfallView::create<ZRStyledActivityListView>(pf::CGRectMake(0, 0, 320, 100), s.host);
    fresh->setRecordModel(s.model);
    fresh->tableView()->setContentOffset(pf::CGPointMake(0, 100000));
    // The case rests on this: rows exist but none is visible, so there is no first row to take a
    // fraction from.
    ASSERT_TRUE(fresh->tableView()->indexPathsForVisibleRows().empty());
    fresh->setSelectedStyleIndex(ZRStyledActivityListView::kGridStyle);
    EXPECT_EQ(fresh->tableView()->contentOffset().y, 0);

    // With no rows at all nothing scrolls.
    auto empty = KMWaterfallView::create<ZRStyledActivityListView>(pf::CGRectMake(0, 0, 320, 100), s.host);
    // This list never gets a model. The offset of 40 serves as a mark that any scrolling by the
    // switch would change.
    empty->tableView()->setContentOffset(pf::CGPointMake(0, 40));
    empty->setSelectedStyleIndex(ZRStyledActivityListView::kGridStyle);
    EXPECT_EQ(empty->tableView()->contentOffset().y, 40);
}

TEST(ZRActivityListView, ThePopularListBadgesTheFirstTenEntriesInBothStyles) {
    ShellScreenFixture fx;
    ListSetup<ZRPopActivityListView> s(fx);
    s.load(usersJson(12));
    for (long row = 0; row < 12; ++row) {
        auto* cell = dynamic_cast<ZRPopActivityCell*>(s.cellAt(row));
        ASSERT_NE(cell, nullptr) << row;
        // Rows count from 0, so rows 0 to 9 are the first ten entries and rows 10 and 11 go
        // without a badge.
        EXPECT_EQ(cell->badgeView()->isHidden(), row > 9) << "list row " << row;
        fx.settle(0.05);
        const pf::CGRect badge = cell->badgeView()->frame();
        EXPECT_GT(badge.size.width, 0);
        // The badge's right edge meets the picture's right edge and its top is at 0, so it sits in
        // the upper right corner whatever its width.
        EXPECT_EQ(badge.origin.x + badge.size.width, cell->snapshotView()->bounds().size.width);
        EXPECT_EQ(badge.origin.y, 0);
    }
    s.view->setSelectedStyleIndex(ZRStyledActivityListView::kGridStyle);
    fx.settle(0.5);
    // Ten badges over rows of three fill three rows and one tile more. The last row holds entries
    // 10, 11 and 12, of which the first alone has a badge.
    const std::vector<std::vector<bool>> shown = {
        {true, true, true}, {true, true, true}, {true, true, true}, {true, false, false}};
    for (long row = 0; row < 4; ++row) {
        auto* cell = dynamic_cast<ZRPopActivityGridCell*>(s.cellAt(row));
        ASSERT_NE(cell, nullptr) << row;
        for (std::size_t tile = 0; tile < 3; ++tile) {
            EXPECT_EQ(!cell->badgeView(tile)->isHidden(), shown[row][tile]) << "grid row " << row << " tile " << tile;
            EXPECT_EQ(cell->badgeView(tile)->superview(), cell->snapshotView(tile));
        }
    }
}

TEST(ZRActivityListView, AGridRowOfFewerTilesKeepsTheBadgesItDoesNotFill) {
    ShellScreenFixture fx;
    auto host = pf::UIViewController::create<ZRViewController>();
    auto cell = ZRUserActivityGridCell::create<ZRPopActivityGridCell>("GridCellIdentifier", host);
    const auto records = feedtest::userRecords(1, 3);
    std::vector<std::shared_ptr<ZRUser>> users;
    for (const auto& record : records) {
        users.push_back(std::dynamic_pointer_cast<ZRUser>(record));
    }
    cell->setUsers(users);
    // Row 0 holds entries 1 to 3, so the three tiles now show their badges. The next steps depend
    // on that state.
    cell->updateBadgeStateForRow(0);
    cell->setUsers({users[0]});
    // Row 5 starts at entry 5 * 3 + 1 = 16, past the first ten, so the one filled tile loses its
    // badge. The update goes by the users in the row and leaves the other two tiles as row 0 set
    // them.
    cell->updateBadgeStateForRow(5);
    EXPECT_TRUE(cell->badgeView(0)->isHidden());
    EXPECT_FALSE(cell->badgeView(1)->isHidden());
    EXPECT_FALSE(cell->badgeView(2)->isHidden());
    cell->setUsers({});
    // Row 0 would give the first tile its badge back, so a badge that stays hidden shows that a
    // row without users is passed over.
    cell->updateBadgeStateForRow(0);
    EXPECT_TRUE(cell->badgeView(0)->isHidden()) << "no items: nothing changes";
}

TEST(ZRActivityListView, TheReloadNotificationReloadsEveryLiveList) {
    ShellScreenFixture fx;
    ListSetup<ZRActivityListView> plain(fx);
    plain.load(usersJson(3));
    auto popular = KMWaterfallView::create<ZRPopActivityListView>(pf::CGRectMake(0, 64, 320, 504), plain.host);
    plain.host->view()->addSubview(popular);
    // Both lists are bound to one model that has loaded already, so the second one gets its three
    // rows without a request.
    popular->setRecordModel(plain.model);
    ASSERT_EQ(popular->tableView()->numberOfRowsInSection(0), 3);

    // Out of the window the lists take the new rows without reloading their tables.
    plain.view->removeFromSuperview();
    popular->removeFromSuperview();
    fx.appServer.setReply(ZRCommand::RecommendActivities, usersReplyOf(usersJson(5)));
    plain.model->loadFirstPage();
    ASSERT_TRUE(fx.waitForServers([&] { return plain.model->records().size() == 5; }, 10));
    // The state the notification is needed for: the list holds five records while its table still
    // counts three rows.
    ASSERT_EQ(plain.view->dataSource().size(), 5u);
    ASSERT_EQ(plain.table().numberOfRowsInSection(0), 3);
    ASSERT_EQ(popular->tableView()->numberOfRowsInSection(0), 3);

    pf::NotificationCenter::defaultCenter().postNotification(kTableViewReloadDataNotification);
    // Pins the text of the name, so that a change to the constant's value is noticed here.
    EXPECT_STREQ(kTableViewReloadDataNotification, "kTableViewReloadData");
    EXPECT_EQ(plain.table().numberOfRowsInSection(0), 5);
    EXPECT_EQ(popular->tableView()->numberOfRowsInSection(0), 5);

    // A list that has gone is no longer observed.
    const std::size_t observers = pf::NotificationCenter::defaultCenter().observerCount();
    // This drops the last reference. The list was taken out of its parent view above; had it
    // stayed there, the parent would still keep it alive and observing.
    popular.reset();
    EXPECT_EQ(pf::NotificationCenter::defaultCenter().observerCount(), observers - 1);
    // Posted once more with the list gone, to run the delivery over the observers that remain.
    pf::NotificationCenter::defaultCenter().postNotification(kTableViewReloadDataNotification);
}

// The personal pick list's screen: notes each pick.
class PickHost : public ZRViewController, public ZRPersonalActivityGridCellHost {
public:
    // Keeps the picks in the order they come. The view is noted by its bare address, to be
    // compared with the cell's own tiles while the cell lives, and the video is shared.
    void didSelectViewMovie(pf::UIView& view, const std::shared_ptr<ZRMovie>& movie) override {
        picks.emplace_back(&view, movie);
    }
    std::vector<std::pair<pf::UIView*, std::shared_ptr<ZRMovie>>> picks;
};

TEST(ZRActivityListView, ThePersonalGridRowReportsThePickedTileAndVideoToItsHost) {
    ShellScreenFixture fx;
    auto host = pf::UIViewController::create<PickHost>();
    fx.show(host);
    auto cell = ZRUserActivityGridCell::create<ZRPersonalActivityGridCell>("Personal", host);
    ASSERT_NE(cell, nullptr);
    std::vector<std::shared_ptr<ZRMovie>> movies;
    for (const auto& record : feedtest::userRecords(1, 2)) {
        movies.push_back(std::dynamic_pointer_cast<ZRUser>(record)->aryVideos().front());
    }
    // Two videos for three tiles, which leaves the third one empty for the check on index 2.
    cell->setMovies(movies);
    cell->setFrame(pf::CGRectMake(0, 100, 320, 107));
    // The cell must be in the shown window, or the driver's tap would not reach it.
    host->view()->addSubview(cell);
    fx.settle(0.1);

    // A real tap on the second tile, then the row's own calls: the empty third tile and a stray index do nothing.
    fx.driver.tap(cell->snapshotView(1)->convertPointToView(pf::CGPointMake(53, 40), nullptr));
    cell->onContentTapAtIndex(0);
    cell->onContentTapAtIndex(2);
    cell->onContentTapAtIndex(7);
    // Of the four attempts two count: the tap on the second tile comes first, then the call for
    // the first tile. Indexes 2 and 7 add nothing.
    ASSERT_EQ(host->picks.size(), 2u);
    EXPECT_EQ(host->picks[0].first, cell->snapshotView(1));
    EXPECT_EQ(host->picks[0].second, movies[1]);
    EXPECT_EQ(host->picks[1].first, cell->snapshotView(0));
    EXPECT_EQ(host->picks[1].second, movies[0]);
    // A pick is handed to the host and no more: no screen has been asked for.
    EXPECT_TRUE(fx.screens->requests.empty());

    // A host that takes no picks is told nothing.
    auto plainHost = pf::UIViewController::create<ZRViewController>();
    auto orphan = ZRUserActivityGridCell::create<ZRPersonalActivityGridCell>("Personal", plainHost);
    orphan->setMovies(movies);
    orphan->onContentTapAtIndex(0);
    EXPECT_EQ(host->picks.size(), 2u);
}

TEST(ZRActivityListView, TheInlinePlayerStopsWhenItsCellLeavesInBothStyles) {
    for (std::uint32_t style : {ZRStyledActivityListView::kListStyle, ZRStyledActivityListView::kGridStyle}) {
        SCOPED_TRACE(style);
        ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
        ListSetup<ZRPopActivityListView> s(fx);
        s.view->setSelectedStyleIndex(style);
        // Thirty users make ten grid rows of 107, or 1070 points, enough to scroll row 0 well out
        // of sight in the grid style too.
        s.load(usersJson(30));
        pf::UIView* place = nullptr;
        std::shared_ptr<ZRMovie> movie;
        // The class of the first cell tells which style is on, and with it where the picture and
        // the video are found.
        if (auto* cell = dynamic_cast<ZRActivityCell*>(s.table().cellForRowAtIndexPath(pf::NSIndexPath{0, 0}))) {
            place = cell->snapshotView();
            movie = cell->movie();
        } else if (auto* row =
                       dynamic_cast<ZRUserActivityGridCell*>(s.table().cellForRowAtIndexPath(pf::NSIndexPath{0, 0}))) {
            place = row->snapshotView(0);
            movie = row->users().front()->aryVideos().front();
        }
        ASSERT_NE(place, nullptr);
        ZRPlayerView::playMovie(movie, nullptr, place);
        auto player = ZRPlayerView::existingSharedPlayer();
        // Any one of the three signs counts, since how far the player has got by now depends on
        // the download. Stopped means that none of them is left.
        auto busy = [&] { return player->isDownloading() || player->isPlaying() || player->player() != nullptr; };
        ASSERT_TRUE(busy());
        s.table().setContentOffset(pf::CGPointMake(0, 1000));
        // Checked without a wait: the player must stop while the table lets go of the cell during
        // the scroll, not some time later.
        EXPECT_FALSE(busy());
        // The player is shared by the whole process and would outlast this pass's fixture, so it
        // is put back before the next style starts.
        ZRPlayerView::resetSharedForTesting();
    }
}

TEST(ZRActivityListView, RecordsWithoutVideosAndAModelEmptiedWhileScrolled) {
    ShellScreenFixture fx;
    ListSetup<ZRStyledActivityListView> s(fx);
    // Nine users: one with a video, one without, one with an empty title, and six more to give the
    // list length to scroll.
    s.load(userJson(1, "First") + "," + userJson(2, "No video", false) + "," + userJson(3, "Third", true, 0, "") + "," +
           usersJson(6, 10));
    auto* row = dynamic_cast<ZRActivityCell*>(s.cellAt(1));
    ASSERT_NE(row, nullptr);
    // A user without a video keeps a row in the list, with a null movie and the height of 390
    // checked next.
    EXPECT_EQ(row->movie(), nullptr);
    EXPECT_EQ(s.table().rectForRowAtIndexPath(pf::NSIndexPath{0, 1}).size.height, 390);
    s.view->setSelectedStyleIndex(ZRStyledActivityListView::kGridStyle);
    fx.settle(0.5);
    auto* grid = dynamic_cast<ZRUserActivityGridCell*>(s.cellAt(0));
    ASSERT_NE(grid, nullptr);
    EXPECT_FALSE(grid->snapshotView(0)->isHidden());
    // The user without a video keeps the middle place as a hidden tile. The third user does not
    // move up, so a tile's index still matches the user's place in the row.
    EXPECT_TRUE(grid->snapshotView(1)->isHidden());
    EXPECT_FALSE(grid->snapshotView(2)->isHidden());

    s.view->setSelectedStyleIndex(ZRStyledActivityListView::kListStyle);
    // Scrolled down before the rows vanish, so the table is left at an offset that its new, empty
    // content no longer reaches.
    s.table().setContentOffset(pf::CGPointMake(0, 2000));
    fx.appServer.setReply(ZRCommand::RecommendActivities, usersReplyOf(""));
    s.model->loadFirstPage();
    // Data from the first load is still there when this wait starts, so its absence is the sign
    // that the empty reply has been taken in.
    ASSERT_TRUE(fx.waitForServers([&] { return !s.model->hasData() && !s.model->isLoading(); }, 10));
    fx.settle(1);
    EXPECT_EQ(s.table().numberOfRowsInSection(0), 0);
    EXPECT_TRUE(s.view->gridDataSource().empty());
    // Switching and scrolling with no rows must find nothing to work out a place from and nothing
    // to draw, and leave the table at zero rows.
    s.view->setSelectedStyleIndex(ZRStyledActivityListView::kGridStyle);
    s.table().setContentOffset(pf::CGPointMake(0, 10));
    fx.settle(0.5);
    EXPECT_EQ(s.table().numberOfRowsInSection(0), 0);
}

} // namespace
