// The styled activity screen: grouping, the style switch, row heights that follow the videos, the inline player.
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
#include "feed/lists/activity/KMStyledActivitiesViewController.h"
#include "feed/lists/activity/ZRActivityCell.h"
#include "feed/lists/activity/ZRUserActivityGridCell.h"
#include "feed/tests/FeedListTestKit.h"
#include "media/playback/ZRPlayerView.h"
#include "platform/foundation/Array.h"
#include "platform/ui/kit/CAAnimation.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIImageView.h"
#include "widgets/controls/ZRSnapshotView.h"
#include "widgets/controls/ZRTableView.h"
#include "widgets/controls/ZRTableViewCell.h"

namespace {

using apptest::Position;
using apptest::ShellScreenFixture;
using feedtest::userJson;
using feedtest::usersJson;
using feedtest::usersReplyOf;

// A styled screen bound to a recommended feed the app server answers with the users given.
struct StyledSetup {
    // The default argument builds a plain styled screen, while a test with its own subclass passes
    // that in instead. In the initialiser list the names in brackets are the parameters, which
    // hide the members of the same name.
    explicit StyledSetup(ShellScreenFixture& fx, std::shared_ptr<KMStyledActivitiesViewController> screen =
                                                     pf::UIViewController::create<KMStyledActivitiesViewController>())
        : fx(fx), screen(std::move(screen)) {}
    // Call this after setting up everything the screen should have before it is shown, such as its
    // starting style. The ASSERT inside returns from this method only, so after a timed-out wait
    // the calling test runs on and fails at its own checks.
    void load(const std::string& users, pf::CGFloat pageHeight = 0) {
        // The reply must be in place first, because showing a screen whose model has no data makes
        // it ask for page 1.
        fx.appServer.setReply(ZRCommand::RecommendActivities, usersReplyOf(users));
        if (pageHeight > 0) {
            screen->setPageHeight(pageHeight);
        }
        screen->setRecordModel(model);
        fx.show(screen);
        // The wait looks at currentPage and not at hasData, so that load("") ends as well: an
        // empty user list is a loaded page without data.
        ASSERT_TRUE(fx.waitForServers([&] { return model->currentPage() > 0 && !model->isLoading(); }, 30));
        fx.settle(1);
    }
    // Returns the row number of the smallest visible path, or -1 when nothing matches. With the
    // default section of -1 no path is filtered out; with a section given, rows of other sections
    // are dropped before the smallest is taken.
    long firstVisibleRow(long section = -1) const {
        auto rows = screen->tableView()->indexPathsForVisibleRows();
        std::erase_if(rows, [&](const pf::NSIndexPath& path) { return section >= 0 && path.section != section; });
        return rows.empty() ? -1 : std::min_element(rows.begin(), rows.end())->row;
    }
    // The fixture is only referred to, so it has to outlive the setup. Each test declares it
    // first.
    ShellScreenFixture& fx;
    Position position;
    // Declared after the position and before the screen: members are destroyed in reverse, so the
    // screen goes before its model and the model before the position.
    std::shared_ptr<KMRecommendActivitiesModel> model = KMRecommendActivitiesModel::init();
    std::shared_ptr<KMStyledActivitiesViewController> screen;
};

// Gives -1 when the layer has no animation under that key, when it isn't a CATransition, or when
// its type isn't a fade. A comparison with 0.18 then fails instead of reading through a null
// pointer.
double fadeDuration(pf::UIView& view) {
    auto fade = std::dynamic_pointer_cast<pf::CATransition>(view.layer()->animationForKey(pf::kCATransition));
    return fade && fade->type() == pf::kCATransitionFade ? fade->duration() : -1;
}

// The records go straight into updateDataSource, so grouping is checked without a model, a server
// reply or a shown screen. The cases take in no records, a group left partly filled, and exact
// multiples of three: 7 records give 3, 3 and 1, while 9 leave no short group at the end.
TEST(KMStyledActivities, GroupsTheRecordsInRowsOfThree) {
    ShellScreenFixture fx;
    struct Case {
        int records;
        std::vector<std::size_t> groups;
    };
    const Case cases[] = {{0, {}}, {1, {1}}, {3, {3}}, {4, {3, 1}}, {7, {3, 3, 1}}, {9, {3, 3, 3}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.records) + " records");
        auto screen = pf::UIViewController::create<KMStyledActivitiesViewController>();
        const auto records = feedtest::userRecords(1, c.records);
        screen->updateDataSource(records);
        EXPECT_EQ(screen->listDataSource(), records);
        EXPECT_EQ(screen->dataSource(), records);
        std::vector<std::size_t> sizes;
        // Sizes alone would not notice a record that was swapped, lost or used twice, so the
        // groups are joined end to end again and must give the records in their first order.
        std::vector<pf::Id> regrouped;
        for (const auto& group : screen->gridDataSource()) {
            auto users = KMStyledActivitiesViewController::usersOfGroup(group);
            sizes.push_back(users.size());
            regrouped.insert(regrouped.end(), users.begin(), users.end());
        }
        EXPECT_EQ(sizes, c.groups);
        EXPECT_EQ(regrouped, records);
        // Until here dataSource() was the flat list, the starting style. Changing the style must
        // make it return the groups without another updateDataSource.
        screen->setSelectedStyle(KMStyledActivitiesViewController::kGridStyle);
        EXPECT_EQ(screen->dataSource(), screen->gridDataSource());
    }
}

// The row to land on is the old first row divided by the old row count, times the new count,
// rounded down. Twenty users fill 7 grid rows, so list row 10 gives 10 / 20 * 7 = 3.5, hence 3,
// and grid row 3 gives 3 / 7 * 20 = 8.57, hence 8. Going there and back therefore need not return
// to the same row.
TEST(KMStyledActivities, TheStyleSwitchKeepsTheScrollFraction) {
    struct Case {
        const char* name;
        int records;
        long fromStyle;
        long firstRow;
        long expectedRow;
    };
    const Case cases[] = {
        {"list row 10 of 20 to grid row 3 of 7", 20, 0, 10, 3},
        {"grid row 3 of 7 to list row 8 of 20", 20, 1, 3, 8},
        {"list row 0 to grid row 0", 5, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellScreenFixture fx;
        StyledSetup s(fx);
        // Set before loading, so that the table is first filled in the style the case starts from.
        s.screen->setSelectedStyle(c.fromStyle);
        // A page of only 150 points leaves room to scroll, so the row wanted can reach the top and
        // isn't held back by the end of the content.
        s.load(usersJson(c.records), 150);
        auto* table = s.screen->tableView();
        table->scrollToRowAtIndexPath(pf::NSIndexPath{0, c.firstRow}, pf::UITableViewScrollPositionTop, false);
        fx.settle(0.1);
        ASSERT_EQ(s.firstVisibleRow(), c.firstRow);
        // The styles are numbered 0 for the list and 1 for the grid, so subtracting from 1 picks
        // the other one.
        s.screen->setSelectedStyle(1 - c.fromStyle);
        // Read right after the switch, before settle moves time on and the transition can end and
        // leave the layer.
        EXPECT_DOUBLE_EQ(fadeDuration(*table), 0.18);
        fx.settle(0.1);
        EXPECT_EQ(s.firstVisibleRow(), c.expectedRow);
        // The row must sit exactly at the top; being the first one partly visible would satisfy
        // the check above but not this one.
        EXPECT_EQ(table->contentOffset().y, table->rectForRowAtIndexPath(pf::NSIndexPath{0, c.expectedRow}).origin.y);
        EXPECT_EQ(s.screen->selectedStyle(), 1 - c.fromStyle);
    }

    // An empty list reloads without scrolling.
    ShellScreenFixture fx;
    // With no rows there is no fraction to work out and no row to scroll to, so the fade is
    // expected while the offset stays put.
    StyledSetup s(fx);
    s.load("");
    const pf::CGPoint before = s.screen->tableView()->contentOffset();
    s.screen->setSelectedStyle(KMStyledActivitiesViewController::kGridStyle);
    EXPECT_DOUBLE_EQ(fadeDuration(*s.screen->tableView()), 0.18);
    EXPECT_EQ(s.screen->tableView()->contentOffset().y, before.y);
    EXPECT_EQ(s.screen->tableView()->numberOfRowsInSection(0), 0);
}

// Two rows of its own above the activities, in a section of their own (as uploads in progress are shown).
class SectionedScreen : public KMStyledActivitiesViewController {
public:
    static constexpr long kOwnRows = 2;
    long numberOfSectionsInTableView(pf::UITableView&) override { return 2; }
    // Section 0 keeps its two rows in both styles; only the count of section 1 changes with a
    // switch. That difference is what the next test relies on.
    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override {
        return section == 0 ? kOwnRows : KMStyledActivitiesViewController::tableViewNumberOfRowsInSection(table, 1);
    }
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override {
        if (indexPath.section == 0) {
            return ZRTableViewCell::create(pf::UITableViewCellStyleDefault, "Own");
        }
        return KMStyledActivitiesViewController::tableViewCellForRowAtIndexPath(table, indexPath);
    }
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) override {
        if (indexPath.section == 0) {
            // The test below scrolls to 54, the top of own row 1, so the two numbers have to
            // change together.
            return 54;
        }
        return KMStyledActivitiesViewController::tableViewHeightForRowAtIndexPath(table, indexPath);
    }
    const char* className() const override { return "SectionedScreen"; }
};

// Six users make two grid rows, and section 0 has two rows as well. A target row worked out from
// the activity count must still be held to the rows of the section it is applied to.
TEST(KMStyledActivities, TheSwitchNeverScrollsPastTheRowsOfTheFirstVisibleSection) {
    ShellScreenFixture fx;
    StyledSetup s(fx, pf::UIViewController::create<SectionedScreen>());
    s.screen->setSelectedStyle(KMStyledActivitiesViewController::kGridStyle);
    s.load(usersJson(6), 150);
    auto* table = s.screen->tableView();
    // Own row 1 of section 0 at the top: 1 / 2 of six list rows would be row 3 of a section of two rows.
    table->setContentOffset(pf::CGPointMake(0, 54));
    fx.settle(0.1);
    ASSERT_EQ(s.firstVisibleRow(0), 1);
    s.screen->setSelectedStyle(KMStyledActivitiesViewController::kListStyle);
    fx.settle(0.1);
    // The list was at the last row of section 0 and has to stay there, although section 1 has
    // grown from two rows to six.
    EXPECT_EQ(table->contentOffset().y, 54);
    EXPECT_EQ(s.firstVisibleRow(0), 1);
    EXPECT_EQ(table->numberOfRowsInSection(1), 6);
}

// The praise goes through the model and the server, not through the cell, so this checks that a
// change in a movie reaches the table and makes it measure the row again.
TEST(KMStyledActivities, AFirstPraiserMakesTheRow39PointsTaller) {
    ShellScreenFixture fx;
    fx.appServer.setReply(ZRCommand::GivePraise, R"({"response_header":{"status":0,"errorInfo":""},"response":{}})");
    StyledSetup s(fx);
    s.load(usersJson(2));
    auto* table = s.screen->tableView();
    const pf::CGFloat before = table->rectForRowAtIndexPath(pf::NSIndexPath{0, 0}).size.height;
    auto user = std::dynamic_pointer_cast<ZRUser>(s.screen->dataSource()[0]);
    ASSERT_TRUE(user && !user->aryVideos().empty());
    auto movie = user->aryVideos().front();
    // The extra 39 points come with the first praiser, so a movie that already had one would make
    // the comparison below meaningless.
    ASSERT_TRUE(movie->praisers().empty());
    movie->sendPraise();
    ASSERT_TRUE(fx.waitForServers([&] { return !movie->praisers().empty(); }, 10));
    fx.settle(0.5);
    EXPECT_EQ(table->rectForRowAtIndexPath(pf::NSIndexPath{0, 0}).size.height, before + 39);
    // Row 1 is compared with the old height of row 0, which works because both generated users
    // start with rows of equal height. It shows that the praise changed its own row alone.
    EXPECT_EQ(table->rectForRowAtIndexPath(pf::NSIndexPath{0, 1}).size.height, before);
}

TEST(KMStyledActivities, TheInlinePlayerStopsWhenItsCellLeavesInTheListStyle) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    StyledSetup s(fx);
    s.load(usersJson(6));
    auto* table = s.screen->tableView();
    // This is a plain pointer to a cell the table manages. It is not used again once the scrolling
    // below has started, since the cell may then leave the table.
    auto* cell = dynamic_cast<ZRActivityCell*>(table->cellForRowAtIndexPath(pf::NSIndexPath{0, 0}));
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->movie(), nullptr);
    ZRPlayerView::playMovie(cell->movie(), nullptr, cell->snapshotView());
    auto player = ZRPlayerView::existingSharedPlayer();
    ASSERT_NE(player, nullptr);
    // Any one of the three counts as busy, because the video may still be downloading and have no
    // player yet when the test looks.
    auto busy = [&] { return player->isDownloading() || player->isPlaying() || player->player() != nullptr; };
    ASSERT_TRUE(busy());
    table->setContentOffset(pf::CGPointMake(0, 200));
    EXPECT_TRUE(busy()) << "still partly in view";
    table->setContentOffset(pf::CGPointMake(0, 900));
    // Checked without settling in between: the scroll that takes the cell out of view must itself
    // stop the player.
    EXPECT_FALSE(busy());
    // The player is shared, so it is dropped here to keep a later test from finding it.
    ZRPlayerView::resetSharedForTesting();
}

// Row 0 has no video, row 1 a blank title, row 2 a title of two unbroken 600-letter words and row
// 3 plain values. The same four records then go through the list, the grid and an emptied list, so
// each part depends on the state the one before it left.
TEST(KMStyledActivities, RecordsWithoutVideosAndOddTitlesKeepTheLayoutRules) {
    ShellScreenFixture fx;
    StyledSetup s(fx);
    const std::string longTitle(600, 'w');
    s.load(userJson(1, "No video", false) + "," + userJson(2, "Empty", true, 0, " ") + "," +
           userJson(3, "Long", true, 0, longTitle + " " + longTitle) + "," + userJson(4, "Plain"));
    auto* table = s.screen->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 4);
    for (long row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        auto user = std::dynamic_pointer_cast<ZRUser>(s.screen->dataSource()[row]);
        ASSERT_NE(user, nullptr);
        // The table's row height and the height the user model reports must agree, whatever the
        // title or the lack of a video.
        EXPECT_EQ(table->rectForRowAtIndexPath(pf::NSIndexPath{0, row}).size.height, user->height());
        // The table has cells only for rows in view, so each row is brought to the top before its
        // cell is asked for.
        table->scrollToRowAtIndexPath(pf::NSIndexPath{0, row}, pf::UITableViewScrollPositionTop, false);
        fx.settle(0.1);
        auto* cell = dynamic_cast<ZRActivityCell*>(table->cellForRowAtIndexPath(pf::NSIndexPath{0, row}));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->user(), user);
        EXPECT_EQ(cell->movie(), user->aryVideos().empty() ? nullptr : user->aryVideos().front());
    }
    EXPECT_EQ(table->rectForRowAtIndexPath(pf::NSIndexPath{0, 0}).size.height, 390);
    EXPECT_GT(table->rectForRowAtIndexPath(pf::NSIndexPath{0, 2}).size.height,
              table->rectForRowAtIndexPath(pf::NSIndexPath{0, 3}).size.height);

    // In the grid the user without a video leaves its tile hidden.
    table->setContentOffset(pf::CGPointMake(0, 0));
    s.screen->setSelectedStyle(KMStyledActivitiesViewController::kGridStyle);
    fx.settle(0.5);
    auto* grid = dynamic_cast<ZRUserActivityGridCell*>(table->cellForRowAtIndexPath(pf::NSIndexPath{0, 0}));
    ASSERT_NE(grid, nullptr);
    // Grid row 0 holds the first three users, so tile 0 belongs to the one without a video. A
    // blank or very long title does not hide tiles 1 and 2.
    EXPECT_TRUE(grid->snapshotView(0)->isHidden());
    EXPECT_FALSE(grid->snapshotView(1)->isHidden());
    EXPECT_FALSE(grid->snapshotView(2)->isHidden());

    // Emptied while scrolled down: no rows, the placeholder, nothing out of range.
    s.screen->setSelectedStyle(KMStyledActivitiesViewController::kListStyle);
    // An offset of 800 lies far beyond the end of the list once it is emptied, which makes the
    // reload deal with an offset that no longer fits.
    table->setContentOffset(pf::CGPointMake(0, 800));
    fx.appServer.setReply(
        ZRCommand::RecommendActivities,
        R"({"response_header":{"status":0,"errorInfo":""},"response":{"pageInfo":{"currentPage":1},"userList":[]}})");
    s.model->loadFirstPage();
    ASSERT_TRUE(fx.waitForServers([&] { return !s.model->hasData() && !s.model->isLoading(); }, 10));
    fx.settle(1);
    EXPECT_EQ(table->numberOfRowsInSection(0), 0);
    EXPECT_TRUE(s.screen->listDataSource().empty());
    EXPECT_TRUE(s.screen->gridDataSource().empty());
    s.screen->setSelectedStyle(KMStyledActivitiesViewController::kGridStyle);
    fx.settle(0.5);
    // With content shorter than the page the maximum offset can be negative, so the limit is taken
    // as at least 0.
    EXPECT_LE(table->contentOffset().y, std::max<pf::CGFloat>(0, table->maximumContentOffset().y));
}

} // namespace
