/*
 * Drives UITableView with scripted touches, passing time and data source answers, then checks the
 * layout, the calls it makes and the state it ends in. Rows plays data source and delegate and
 * appends its callbacks to one log, which its LogCell cells also write to, so a single list shows
 * the order across both. Screen puts a table fed by Rows into a window and drains the driver, so a
 * test starts from a laid-out table; the driver has to exist first. Tests then change Rows or the
 * table, reload or lay out where needed, and compare exact frames, offsets and logs. OneCell
 * replaces Rows where one prepared cell is the subject.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Logger.h"
#include "platform/ui/graphics/CGImage.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UITableView.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/UIDriver.h"

namespace pf {
namespace {

using Log = std::vector<std::string>;

// Gives the "section-row" form used in the logs and cell texts: section 1, row 10 becomes "1-10".
std::string path(const NSIndexPath& ip) {
    return std::to_string(ip.section) + "-" + std::to_string(ip.row);
}

// A cell that logs its edit-state transitions and reuse.
class LogCell : public UITableViewCell {
public:
    // Points into the log of the Rows that handed the cell out. It is not owned, so it is valid
    // only while that Rows lives; while it is null, transitions go unrecorded.
    Log* log = nullptr;
    // Counts the trips through the reuse queue, which tells a recycled cell from a newly created
    // one at the same row.
    int reuses = 0;
    void prepareForReuse() override {
        UITableViewCell::prepareForReuse();
        ++reuses;
    }
    void willTransitionToState(unsigned state) override {
        if (log) {
            log->push_back("willTransition " + std::to_string(state));
        }
    }
    void didTransitionToState(unsigned state) override {
        if (log) {
            log->push_back("didTransition " + std::to_string(state));
        }
    }
};

// Data source and delegate in one, logging what the table asks and tells.
class Rows : public UITableViewDataSource, public UITableViewDelegate {
public:
    // The braces make a list with one element: one section of 20 rows, not 20 sections. A change
    // here reaches the table only when it loads its data again.
    std::vector<long> counts{20};
    std::function<CGFloat(const NSIndexPath&)> height; // unset: the table's row height
    std::map<long, std::string> headerTitles, footerTitles;
    // Returned as the answer to whether committing an edit is supported, which decides whether a
    // sideways swipe offers deletion.
    bool deletes = false;
    std::optional<std::string> deleteTitle;
    // Withholds the cell of row 1 in each section, to show how the table copes with a missing
    // answer.
    bool nilCells = false;
    bool removeOnCommit = false; // the committed row leaves the list and the table reloads
    // Unset, a row is accepted as asked. Set, it can return nullopt to refuse the selection or
    // another index path to redirect it.
    std::function<std::optional<NSIndexPath>(const NSIndexPath&)> willSelect;
    std::function<void(UIScrollView&)> onScroll;
    // Shared with the cells through LogCell::log, so delegate calls and cell transitions stand in
    // the order in which they happened.
    Log log;
    long heightCalls = 0;
    long cellCalls = 0;
    std::vector<std::string> dequeuedTexts; // the text a reused cell still had when handed out

    long numberOfSectionsInTableView(UITableView&) override { return long(counts.size()); }
    // Unchecked indexing: the section has to be below the number of sections answered above. The
    // count goes out as it is, even when negative, which the test of bad answers relies on.
    long tableViewNumberOfRowsInSection(UITableView&, long section) override { return counts[size_t(section)]; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table,
                                                                    const NSIndexPath& ip) override {
        ++cellCalls;
        if (nilCells && ip.row == 1) {
            return nullptr;
        }
        // The static cast holds because the cells queued under this identifier are created below
        // as LogCell. Registering another class under "Cell" would break it.
        auto cell = std::static_pointer_cast<LogCell>(table.dequeueReusableCellWithIdentifier("Cell"));
        if (cell) {
            // Read before the new text is set below; one line later the evidence of what the
            // reused cell still carried would be gone.
            dequeuedTexts.push_back(cell->textLabel()->text());
        } else {
            cell = UITableViewCell::create<LogCell>(UITableViewCellStyleDefault, "Cell");
        }
        // Set for new and reused cells alike, so a cell taken from the queue reports to the Rows
        // now serving it.
        cell->log = &log;
        cell->textLabel()->setText("row " + path(ip));
        return cell;
    }
    std::optional<std::string> tableViewTitleForHeaderInSection(UITableView&, long s) override {
        auto it = headerTitles.find(s);
        // No entry gives nullopt, an untitled section, which the table lays out differently from a
        // titled one.
        return it == headerTitles.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    std::optional<std::string> tableViewTitleForFooterInSection(UITableView&, long s) override {
        auto it = footerTitles.find(s);
        return it == footerTitles.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    bool respondsToCommitEditingStyle() const override { return deletes; }
    void tableViewCommitEditingStyleForRowAtIndexPath(UITableView& table, UITableViewCellEditingStyle style,
                                                      const NSIndexPath& ip) override {
        log.push_back("commit " + std::to_string(style) + " " + path(ip));
        if (removeOnCommit) {
            // The count drops before the reload because reloading asks for it again; in the other
            // order the table would still show the removed row.
            --counts[size_t(ip.section)];
            table.reloadData();
        }
    }

    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView&, const NSIndexPath& ip) override {
        // Counted before the check for a height function, so questions answered with nullopt count
        // as well.
        ++heightCalls;
        if (!height) {
            return std::nullopt;
        }
        return height(ip);
    }
    void scrollViewDidScroll(UIScrollView& v) override {
        if (onScroll) {
            onScroll(v);
        }
    }
    std::optional<NSIndexPath> tableViewWillSelectRowAtIndexPath(UITableView&, const NSIndexPath& ip) override {
        // Logs the row that was asked about, before any redirection; the row finally chosen
        // appears in the didSelect entry.
        log.push_back("willSelect " + path(ip));
        return willSelect ? willSelect(ip) : ip;
    }
    void tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath& ip) override {
        log.push_back("didSelect " + path(ip));
    }
    std::optional<NSIndexPath> tableViewWillDeselectRowAtIndexPath(UITableView&, const NSIndexPath& ip) override {
        log.push_back("willDeselect " + path(ip));
        return ip;
    }
    void tableViewDidDeselectRowAtIndexPath(UITableView&, const NSIndexPath& ip) override {
        log.push_back("didDeselect " + path(ip));
    }
    std::optional<std::string> tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(UITableView&,
                                                                                          const NSIndexPath&) override {
        return deleteTitle;
    }
    void tableViewWillBeginEditingRowAtIndexPath(UITableView&, const NSIndexPath& ip) override {
        log.push_back("willBeginEditing " + path(ip));
    }
    void tableViewDidEndEditingRowAtIndexPath(UITableView&, const NSIndexPath& ip) override {
        log.push_back("didEndEditing " + path(ip));
    }
};

// Takes the view's position at the moment of the call, so a view that is still sliding has to
// settle first or a tap at this point can miss it.
CGPoint centreOnScreen(UIView& view) {
    CGRect r = view.convertRectToView(view.bounds(), nullptr);
    return CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r));
}

// Shows one given cell.
class OneCell : public UITableViewDataSource {
public:
    // Has to be set before the table asks for its rows. The same object is handed out on each
    // request, so a test can keep its own pointer and inspect the very cell on show.
    std::shared_ptr<UITableViewCell> cell;
    long tableViewNumberOfRowsInSection(UITableView&, long) override { return 1; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const NSIndexPath&) override {
        return cell;
    }
};

// Holds the window, table and Rows together for the length of a test. The table does not keep its
// data source or delegate alive, so the rows member is what keeps them there; resetting it makes
// both vanish.
struct Screen {
    std::shared_ptr<UIWindow> window = UIWindow::create<UIWindow>(UIScreen::mainScreen().bounds());
    std::shared_ptr<UITableView> table;
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    Screen(UIDriver& driver, UITableViewStyle style = UITableViewStylePlain,
           CGRect frame = CGRectMake(0, 0, 320, 480)) {
        table = UITableView::create(frame, style);
        table->setDataSource(rows);
        table->setDelegate(rows);
        window->addSubview(table);
        window->makeKeyAndVisible();
        // Lets the first load and layout finish, so cells can be looked up at once. It also means
        // that the default 20 rows have already been asked for before a test changes anything.
        driver.drain();
    }
    // The centre of a row on the screen.
    CGPoint centreOf(const NSIndexPath& ip) {
        // Works from the row's rectangle rather than its cell, so it also serves a row that has no
        // cell. For a row scrolled out of view the point lies outside the table's visible part.
        CGRect r = table->convertRectToView(table->rectForRowAtIndexPath(ip), nullptr);
        return CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r));
    }
};

TEST(TableView, HeightsOncePerReloadAndFewCellsThroughTenThousandRows) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    Screen s(driver);
    s.rows->counts = {10000};
    s.rows->height = [](const NSIndexPath& ip) { return CGFloat(40 + ip.row % 3 * 5); };
    // Clears the calls made for the default rows while Screen was set up, so that the count below
    // belongs to this reload alone.
    s.rows->heightCalls = 0;
    s.table->reloadData();
    driver.drain();
    EXPECT_EQ(s.rows->heightCalls, 10000);
    const size_t visible = s.table->visibleCells().size();
    // Heights repeat 40, 45, 50, which is 135 for three rows. Nine rows end at 405, the tenth at
    // 445 and the eleventh at 490, the first to pass 480.
    EXPECT_EQ(visible, 11u); // 480 points of 40-50 point rows
    // Scroll to the end, 97 points a step (the benchmark takes 5-point steps), then drag and fling back.
    CGFloat end = s.table->contentSize().height - 480;
    // The rows add up to 449995 points, so the last step stops at 449498, 17 short of the end.
    // Each step is longer than two rows, so rows keep leaving and entering. At most 12 can show:
    // 13 would need 11 whole rows, at least 490 points, between the two partial ones.
    for (CGFloat y = 0; y <= end; y += 97) {
        s.table->setContentOffset(CGPointMake(0, y));
        s.table->layoutIfNeeded();
        ASSERT_LE(s.table->visibleCells().size(), visible + 2);
    }
    driver.drag(*s.table).to(0, 100).to(0, 300).release({0, 3000});
    EXPECT_EQ(s.rows->heightCalls, 10000); // never while scrolling
    // Thousands of rows have passed by now, so staying within this bound is possible only if cells
    // are recycled and not added for each new row.
    EXPECT_LE(s.table->cellsAdded(), visible + 2);
    // Every visible row has its cell, placed at its rectangle.
    for (auto* cell : s.table->visibleCells()) {
        auto ip = s.table->indexPathForCell(*cell);
        ASSERT_TRUE(ip);
        EXPECT_EQ(cell->frame(), s.table->rectForRowAtIndexPath(*ip));
        EXPECT_EQ(cell->textLabel()->text(), "row " + path(*ip));
    }
    // A reload asks every height again, once, keeps the offset and forgets the selection.
    CGPoint offset = s.table->contentOffset();
    s.table->selectRowAtIndexPath(s.table->indexPathsForVisibleRows().front(), false, UITableViewScrollPositionNone);
    s.table->reloadData();
    // Checked before the drain: the selection has to be gone as soon as reloadData returns, not
    // just after the next layout.
    EXPECT_EQ(s.table->indexPathForSelectedRow(), std::nullopt);
    driver.drain();
    // Exactly 10000 more than before, so neither the selection nor the layout after the reload
    // asked for a height a second time.
    EXPECT_EQ(s.rows->heightCalls, 20000);
    EXPECT_EQ(s.table->contentOffset(), offset);
    EXPECT_LE(s.table->cellsAdded(), visible + 2);
}

TEST(TableView, DequeuedCellKeepsItsStateAfterPrepareForReuse) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    Screen s(driver);
    s.table->selectRowAtIndexPath(NSIndexPath{0, 0}, false, UITableViewScrollPositionNone);
    auto* first = static_cast<LogCell*>(s.table->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isSelected());
    // Rows are 44 high, so at offset 0 the 480 points show rows 0 to 10, the last ending at 484.
    // At offset 44 they show rows 1 to 11. Exactly one cell is freed and one needed, which makes
    // it certain which cell is reused.
    s.table->setContentOffset(CGPointMake(0, 44)); // row 0 leaves, row 11 comes in
    s.table->layoutIfNeeded();
    ASSERT_FALSE(s.rows->dequeuedTexts.empty());
    EXPECT_EQ(s.rows->dequeuedTexts.front(), "row 0-0"); // the old text, until the data source sets its own
    auto* reused = static_cast<LogCell*>(s.table->cellForRowAtIndexPath({0, 11}));
    ASSERT_TRUE(reused);
    // Comparing pointers proves that the same object came back, where equal contents would not.
    EXPECT_EQ(reused, first);
    EXPECT_EQ(reused->reuses, 1);
    EXPECT_FALSE(reused->isSelected()); // selection does not travel with the cell
    EXPECT_EQ(reused->textLabel()->text(), "row 0-11");
    // The table remembers the selection by index path, so it outlives the cell that displayed it.
    EXPECT_EQ(s.table->indexPathForSelectedRow(), (NSIndexPath{0, 0}));
}

TEST(TableView, RowRectanglesAndScrollPositions) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    Screen s(driver);
    s.rows->counts = {10, 30};
    s.rows->height = [](const NSIndexPath& ip) { return CGFloat(ip.section == 0 ? 50 : 40); };
    s.rows->headerTitles = {{1, "Second"}};
    // The width of 10 is deliberately wrong: the table has to stretch the view to its own 320 and
    // keep the height of 100, which pushes all rows down.
    s.table->setTableHeaderView(UIView::create(CGRectMake(0, 0, 10, 100)));
    s.table->reloadData();
    driver.drain();
    struct RectCase {
        NSIndexPath ip;
        CGRect rect;
    };
    // The header view takes 0 to 100 and ten rows of 50 reach 600. The section header then ends at
    // 622, and 30 rows of 40 reach 1822. Row 9 of section 0 thus starts at 100 + 450 = 550, and
    // row 29 of section 1 at 622 + 1160 = 1782. A row or section out of range gives the zero
    // rectangle.
    for (auto c : {RectCase{{0, 0}, CGRectMake(0, 100, 320, 50)}, RectCase{{0, 9}, CGRectMake(0, 550, 320, 50)},
                   RectCase{{1, 0}, CGRectMake(0, 622, 320, 40)}, // past the 22-point titled header
                   RectCase{{1, 29}, CGRectMake(0, 1782, 320, 40)}, RectCase{{1, 30}, CGRectZero},
                   RectCase{{2, 0}, CGRectZero}, RectCase{{-1, 0}, CGRectZero}}) {
        EXPECT_EQ(s.table->rectForRowAtIndexPath(c.ip), c.rect) << path(c.ip);
    }
    EXPECT_EQ(s.table->contentSize(), CGSizeMake(320, 1822));
    EXPECT_EQ(s.table->tableHeaderView()->frame(), CGRectMake(0, 0, 320, 100));
    // 640 lies in the first row of section 1, which spans 622 to 662.
    EXPECT_EQ(s.table->indexPathForRowAtPoint(CGPointMake(5, 640)), (NSIndexPath{1, 0}));
    EXPECT_EQ(s.table->indexPathForRowAtPoint(CGPointMake(5, 610)), std::nullopt); // on the header

    struct ScrollCase {
        NSIndexPath ip;
        UITableViewScrollPosition position;
        CGFloat inset;
        CGFloat from, offset;
    };
    // Row 10 of section 1 spans 1022 to 1062. Middle puts its centre, 1042, at half the height of
    // 480, giving 802; bottom gives 582. Top for the last row would be 1782 but is held to 1822 -
    // 480 = 1342, and bottom for the first row would be 150 - 480 = -330 but is held to 0.
    const ScrollCase cases[] = {
        {{1, 10}, UITableViewScrollPositionTop, 0, 0, 1022},
        {{1, 10}, UITableViewScrollPositionMiddle, 0, 0, 1022 + 20 - 240},
        {{1, 10}, UITableViewScrollPositionBottom, 0, 0, 1062 - 480},
        {{1, 10}, UITableViewScrollPositionTop, 64, 0, 1022 - 64},  // under a top inset
        {{1, 10}, UITableViewScrollPositionNone, 0, 0, 1062 - 480}, // below: to the bottom
        {{1, 10}, UITableViewScrollPositionNone, 0, 1200, 1022},    // above: to the top
        {{1, 10}, UITableViewScrollPositionNone, 0, 800, 800},      // in view: stays
        {{1, 29}, UITableViewScrollPositionTop, 0, 0, 1822 - 480},  // never past the end
        {{0, 0}, UITableViewScrollPositionBottom, 0, 500, 0},       // nor before the start
    };
    for (const auto& c : cases) {
        s.table->setContentInset(UIEdgeInsetsMake(c.inset, 0, 0, 0));
        // Set after the inset, so the scroll begins at this offset whatever the change of inset
        // did. The None cases depend on it, since their result follows from where the row lies
        // relative to the view.
        s.table->setContentOffset(CGPointMake(0, c.from));
        s.table->scrollToRowAtIndexPath(c.ip, c.position, false);
        EXPECT_EQ(s.table->contentOffset().y, c.offset) << path(c.ip) << " position " << c.position;
    }
    // Animated: there after the animation.
    s.table->setContentInset(UIEdgeInsetsZero);
    s.table->setContentOffset(CGPointZero);
    s.table->scrollToRowAtIndexPath({1, 10}, UITableViewScrollPositionTop, true);
    // Still at the start right after the call: an animated scroll moves only as the driver lets
    // time pass.
    EXPECT_EQ(s.table->contentOffset().y, 0);
    EXPECT_TRUE(driver.settle(1)) << driver.lastReport();
    EXPECT_EQ(s.table->contentOffset().y, 1022);
    EXPECT_TRUE(s.table->cellForRowAtIndexPath({1, 10}));
}

TEST(TableView, SelectionOrder) {
    struct Case {
        const char* name;
        std::function<void(Screen&, UIDriver&)> act;
        Log expected;
        std::optional<NSIndexPath> selected;
    };
    // The inner lambda copies the row, because it is run long after this call has returned. The
    // point is worked out at the time of the tap, from the layout of that moment.
    auto tapRow = [](long row) { return [row](Screen& s, UIDriver& d) { d.tap(s.centreOf({0, row})); }; };
    const Case cases[] = {
        {"first tap", tapRow(1), {"willSelect 0-1", "didSelect 0-1"}, NSIndexPath{0, 1}},
        {"another row",
         [](Screen& s, UIDriver& d) {
             d.tap(s.centreOf({0, 1}));
             // Drops the entries of the first tap, so that the expected log holds only what the
             // change of selection causes: the new row is asked about before the old one is let
             // go, and reported last.
             s.rows->log.clear();
             d.tap(s.centreOf({0, 3}));
         },
         {"willSelect 0-3", "willDeselect 0-1", "didDeselect 0-1", "didSelect 0-3"},
         NSIndexPath{0, 3}},
        {"refused",
         [](Screen& s, UIDriver& d) {
             // Refusing ends the sequence after the question, so no didSelect follows and no row
             // is selected.
             s.rows->willSelect = [](const NSIndexPath&) { return std::nullopt; };
             d.tap(s.centreOf({0, 2}));
         },
         {"willSelect 0-2"},
         std::nullopt},
        {"redirected",
         [](Screen& s, UIDriver& d) {
             // The question names the tapped row 2 while the selection and its report name row 5,
             // so code acting on a selection has to go by the reported row.
             s.rows->willSelect = [](const NSIndexPath&) { return NSIndexPath{0, 5}; };
             d.tap(s.centreOf({0, 2}));
         },
         {"willSelect 0-2", "didSelect 0-5"},
         NSIndexPath{0, 5}},
        {"not allowed",
         [](Screen& s, UIDriver& d) {
             // With selection off the delegate is not even asked, which is why the expected log is
             // empty and lacks a willSelect.
             s.table->setAllowsSelection(false);
             d.tap(s.centreOf({0, 2}));
         },
         {},
         std::nullopt},
        {"a drag selects nothing",
         [](Screen& s, UIDriver& d) {
             auto drag = d.drag(*s.table->cellForRowAtIndexPath({0, 2}));
             drag.to(0, -30).release();
         },
         {},
         std::nullopt},
        {"a tap on a flicking list stops it",
         [](Screen& s, UIDriver& d) {
             // 200 rows of 44 points make 8800 points of content, so the flick has room to run and
             // does not end by reaching the bottom.
             s.rows->counts = {200};
             s.table->reloadData();
             auto drag = d.drag(*s.table);
             drag.to(0, -30).to(0, -60);
             // The velocity is set by hand and the finger lifted directly, instead of through
             // release, so the test can step the motion itself and catch the list while it is
             // still moving.
             s.table->panGestureRecognizer()->setReleaseVelocity({0, -3000});
             // The table's centre (160, 240) moved up by the 60 points of the drag.
             d.touchUp(CGPointMake(160, 180)); // released: decelerating
             d.trackingStep();
             d.trackingStep();
             // A failed ASSERT leaves only this lambda; the checks in the loop below still run for
             // the case.
             ASSERT_TRUE(s.table->isDecelerating());
             CGFloat y = s.table->contentOffset().y;
             d.tap(CGPointMake(160, 100));
             EXPECT_FALSE(s.table->isDecelerating());
             // Letting time pass afterwards shows that the motion has ended for good; a flick that
             // was merely paused would move the offset on.
             d.advance(1);
             EXPECT_EQ(s.table->contentOffset().y, y);
         },
         {},
         std::nullopt},
        {"programmatic, silent",
         [](Screen& s, UIDriver&) {
             s.table->selectRowAtIndexPath(NSIndexPath{0, 4}, false, UITableViewScrollPositionNone);
             s.table->deselectRowAtIndexPath({0, 4}, false);
             s.table->selectRowAtIndexPath(NSIndexPath{0, 6}, false, UITableViewScrollPositionNone);
         },
         {},
         NSIndexPath{0, 6}},
    };
    for (const auto& c : cases) {
        // A fresh driver and table for each case, so neither a selection nor a replaced willSelect
        // carries over to the next.
        UIDriver driver(UIDriver::Measurer::Fixed);
        Screen s(driver);
        c.act(s, driver);
        EXPECT_EQ(s.rows->log, c.expected) << c.name;
        EXPECT_EQ(s.table->indexPathForSelectedRow(), c.selected) << c.name;
        for (auto* cell : s.table->visibleCells()) {
            // A visible cell has an index path, so when no row is expected to be selected the
            // comparison is false for each cell. This catches a cell that still looks selected
            // after the table has dropped its selection.
            EXPECT_EQ(cell->isSelected(), s.table->indexPathForCell(*cell) == c.selected) << c.name;
            EXPECT_FALSE(cell->isHighlighted()) << c.name;
        }
    }
}

TEST(TableView, HighlightWhileTheFingerIsDown) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    Screen s(driver);
    driver.touchDown(s.centreOf({0, 2}));
    auto* cell = s.table->cellForRowAtIndexPath({0, 2});
    EXPECT_TRUE(cell->isHighlighted());
    EXPECT_TRUE(cell->textLabel()->isHighlighted());
    // Index 0 is the rearmost subview: the selected background has to lie behind the content, or
    // it would cover the text.
    EXPECT_EQ(cell->subviews()[0].get()->backgroundColor(), UIColor::colorWithWhite(0.85f, 1)); // selected background
    driver.touchUp(s.centreOf({0, 2}));
    EXPECT_FALSE(cell->isHighlighted());
    EXPECT_TRUE(cell->isSelected());
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    // The cell is still selected here, so this shows that style None keeps even a selected row
    // from highlighting its label.
    EXPECT_FALSE(cell->textLabel()->isHighlighted());
}

TEST(TableView, SwipeToDeleteCancelledOrCommitted) {
    struct Case {
        const char* name;
        bool commit;
        std::optional<std::string> title;
        Log expected;
    };
    // State 2 is the one with the delete button showing and 0 the plain one. Each change is
    // announced before its animation and confirmed after it, and didEndEditing falls between the
    // two for the closing one. The commit comes before the closing begins, though the row is
    // removed and the table reloaded within that callback.
    const Case cases[] = {
        {"commit with the delegate's title",
         true,
         "RELIEVE",
         {"willBeginEditing 0-2", "willTransition 2", "didTransition 2", "commit 1 0-2", "willTransition 0",
          "didEndEditing 0-2", "didTransition 0"}},
        {"cancelled by a tap elsewhere",
         false,
         std::nullopt,
         {"willBeginEditing 0-2", "willTransition 2", "didTransition 2", "willTransition 0", "didEndEditing 0-2",
          "didTransition 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIDriver driver(UIDriver::Measurer::Fixed);
        Screen s(driver);
        s.rows->deletes = true;
        // Makes the delegate reload the table from inside the commit callback, so the closing
        // steps have to get through a reload that happens in their midst.
        s.rows->removeOnCommit = true;
        s.rows->deleteTitle = c.title;
        // Kept through the whole case: after the commit the checks still read this same cell,
        // although its row has left the list by then.
        auto* cell = s.table->cellForRowAtIndexPath({0, 2});
        driver.drag(*cell).to(-30, 0).to(-80, 0).release();
        EXPECT_EQ(s.table->contentOffset(), CGPointZero); // a swipe does not scroll
        EXPECT_EQ(s.table->swipedRow(), (NSIndexPath{0, 2}));
        ASSERT_TRUE(cell->deleteConfirmationButton());
        EXPECT_EQ(cell->deleteConfirmationButton()->currentTitle(), c.title.value_or("Delete"));
        // No didTransition yet, because the button is still sliding in; it joins the log once the
        // animation has settled.
        EXPECT_EQ(s.rows->log, (Log{"willBeginEditing 0-2", "willTransition 2"}));
        EXPECT_TRUE(driver.settle(1)) << driver.lastReport();
        EXPECT_LT(cell->contentView()->frame().origin.x, 0); // the content slid aside
        if (c.commit) {
            // The button's place is taken only now, after the slide has settled, so the tap lands
            // where the button has come to rest.
            driver.tap(centreOnScreen(*cell->deleteConfirmationButton()));
        } else {
            driver.tap(s.centreOf({0, 5}));
        }
        EXPECT_TRUE(driver.settle(1)) << driver.lastReport();
        EXPECT_EQ(s.rows->log, c.expected);
        EXPECT_FALSE(cell->showingDeleteConfirmation());
        EXPECT_EQ(cell->contentView()->frame().origin.x, 0);
        EXPECT_EQ(s.table->indexPathForSelectedRow(), std::nullopt); // the cancelling tap selects nothing
        // The commit lowered the count from 20 to 19, while cancelling leaves the data alone.
        EXPECT_EQ(s.table->numberOfRowsInSection(0), c.commit ? 19 : 20);
        EXPECT_EQ(s.table->swipedRow(), std::nullopt);
    }
    // Without commitEditingStyle a sideways swipe offers nothing.
    UIDriver driver(UIDriver::Measurer::Fixed);
    // Rows starts with deletes false, so this table differs from the ones above in that its data
    // source does not support the commit.
    Screen s(driver);
    auto* cell = s.table->cellForRowAtIndexPath({0, 2});
    driver.drag(*cell).to(-30, 0).to(-80, 0).release();
    EXPECT_FALSE(cell->showingDeleteConfirmation());
    EXPECT_EQ(s.rows->log, Log{});
}

TEST(TableView, CellStyleLabelFrames) {
    struct Case {
        UITableViewCellStyle style;
        UITableViewCellAccessoryType accessory;
        // Sides keep 15 points: text is 320 - 30 = 290 wide, and the detail of Value1 starts at
        // 320 - 15 - 34 = 271, or at 281 - 49 = 232 beside a checkmark. Heights are centred and
        // rounded down: (43.5 - 21) / 2 = 11.25 gives 11. For Subtitle the two lines make 37, so
        // the text starts at 3 and the detail at 24.
        CGRect text, detail, content;
        // The 80 by 40 view ends 15 points from the right edge, so it starts at 320 - 15 - 80 =
        // 225, and at (43.5 - 40) / 2 = 1.75, rounded down to 1. The content stops 10 points
        // before it, at 215, which leaves 215 - 30 = 185 for the text.
        CGRect accessoryView = CGRectZero; // an accessory view of this size (at its expected place), if any
    };
    // Fixed measurer: 17 pt text is 21 high and 8.5 per character ("Cache" 43 wide), 12 pt is 16 high; "0 KB" 34.
    const Case cases[] = {
        {UITableViewCellStyleDefault, UITableViewCellAccessoryNone, CGRectMake(15, 0, 290, 43.5f), CGRectZero,
         CGRectMake(0, 0, 320, 43.5f)},
        {UITableViewCellStyleDefault, UITableViewCellAccessoryDisclosureIndicator, CGRectMake(15, 0, 257, 43.5f),
         CGRectZero, CGRectMake(0, 0, 287, 43.5f)},
        {UITableViewCellStyleSubtitle, UITableViewCellAccessoryNone, CGRectMake(15, 3, 290, 21),
         CGRectMake(15, 24, 290, 16), CGRectMake(0, 0, 320, 43.5f)},
        {UITableViewCellStyleValue1, UITableViewCellAccessoryNone, CGRectMake(15, 11, 43, 21),
         CGRectMake(271, 11, 34, 21), CGRectMake(0, 0, 320, 43.5f)},
        {UITableViewCellStyleValue1, UITableViewCellAccessoryCheckmark, CGRectMake(15, 11, 43, 21),
         CGRectMake(232, 11, 34, 21), CGRectMake(0, 0, 281, 43.5f)},
        {UITableViewCellStyleValue2, UITableViewCellAccessoryNone, CGRectMake(15, 13, 67, 16),
         CGRectMake(88, 12, 217, 19), CGRectMake(0, 0, 320, 43.5f)},
        // A switch as accessory view, over the type's own.
        {UITableViewCellStyleDefault, UITableViewCellAccessoryDisclosureIndicator, CGRectMake(15, 0, 185, 43.5f),
         CGRectZero, CGRectMake(0, 0, 215, 43.5f), CGRectMake(225, 1, 80, 40)},
    };
    for (const auto& c : cases) {
        UIDriver driver(UIDriver::Measurer::Fixed);
        Screen s(driver);
        auto one = std::make_shared<OneCell>();
        auto cell = UITableViewCell::create(c.style, "");
        one->cell = cell;
        cell->textLabel()->setText("Cache");
        // The default style has no detail label and gives null here, so the label has to be
        // checked before use.
        if (cell->detailTextLabel()) {
            cell->detailTextLabel()->setText("0 KB");
        }
        cell->setAccessoryType(c.accessory);
        std::shared_ptr<UIView> accessory;
        if (!CGRectIsEmpty(c.accessoryView)) {
            // Only the size is passed on, with the origin at zero, so the place checked later has
            // to come from the cell's own layout.
            accessory = UIView::create(CGRectMake(0, 0, c.accessoryView.size.width, c.accessoryView.size.height));
            cell->setAccessoryView(accessory);
        }
        // Shown by a table: the separator takes 1/scale (0.5) off the content.
        s.table->setDataSource(one);
        // Changing the data source is enough to make the table load again; no reloadData is called
        // here.
        driver.drain();
        ASSERT_EQ(s.table->cellForRowAtIndexPath({0, 0}), cell.get());
        SCOPED_TRACE(std::to_string(c.style) + " accessory " + std::to_string(c.accessory));
        EXPECT_EQ(cell->contentView()->frame(), c.content);
        EXPECT_EQ(cell->textLabel()->frame(), c.text);
        if (accessory) {
            EXPECT_EQ(accessory->frame(), c.accessoryView);
            EXPECT_EQ(accessory->superview(), cell.get());
        }
        if (cell->detailTextLabel()) {
            EXPECT_EQ(cell->detailTextLabel()->frame(), c.detail);
        } else {
            // A null detail label is accepted for the default style alone, so a style that loses
            // its label fails here and does not just skip the check above.
            EXPECT_EQ(c.style, UITableViewCellStyleDefault);
        }
    }
}

// The checkmark shows as a blue tick and the disclosure indicator as a grey chevron, each within its accessory box on
// the right of the row; other rows draw nothing there.
TEST(TableView, AccessoryTypesDrawTheirGlyphs) {
    struct Case {
        UITableViewCellAccessoryType accessory;
        bool blue, grey; // whether the accessory's box holds blue tick or grey chevron pixels
    };
    const Case cases[] = {
        {UITableViewCellAccessoryNone, false, false},
        {UITableViewCellAccessoryCheckmark, true, false},
        {UITableViewCellAccessoryDisclosureIndicator, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accessory);
        UIDriver driver(UIDriver::Measurer::Fixed);
        Screen s(driver);
        auto one = std::make_shared<OneCell>();
        auto cell = UITableViewCell::create(UITableViewCellStyleDefault, "");
        one->cell = cell;
        cell->textLabel()->setText("Cache");
        cell->setAccessoryType(c.accessory);
        s.table->setDataSource(one);
        driver.drain();
        // At scale 2 the row is 640 pixels wide, so the coordinates below are points doubled.
        auto shot = Renderer::render(*cell, 2);
        ASSERT_TRUE(shot);
        int blue = 0, grey = 0;
        // The right-hand 40 points of the row, where the accessory sits (x 291..305), above the separator.
        for (int y = 4; y < 80; ++y) {
            // Pixels 560 to 639 are points 280 to 320, and the glyph's 291 to 305 are pixels 582
            // to 610. The rows 4 to 79 end at point 40, clear of the separator at 43.5.
            for (int x = 560; x < 640; ++x) {
                uint32_t p = shot->CGImage()->pixel(x, y);
                int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
                blue += (b > 200 && r < 100 && g > 60 && g < 180) ? 1 : 0;
                // Accepts a mid grey with a slight blue cast: red and green nearly equal and blue
                // 1 to 14 above red. For instance 200, 200, 205 counts, while the white background
                // fails because its red is not below 215.
                grey += (r > 150 && r < 215 && std::abs(r - g) < 8 && b > r && b < r + 15) ? 1 : 0;
            }
        }
        // More than 20 matching pixels are needed, so a few blended edge pixels cannot pass for a
        // glyph.
        EXPECT_EQ(blue > 20, c.blue) << blue;
        EXPECT_EQ(grey > 20, c.grey) << grey;
    }
}

TEST(TableView, ACellsOwnContentIsAllItsContentViewHolds) {
    // A form row finds its field again as the first subview of the content view of the row's cell.
    UIDriver driver(UIDriver::Measurer::Fixed);
    Screen s(driver, UITableViewStyleGrouped);
    auto one = std::make_shared<OneCell>();
    one->cell = UITableViewCell::create(UITableViewCellStyleDefault, "");
    one->cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    // Inset by 10 on each side, so with the flexible width and height it should keep those margins
    // when the cell resizes its content view.
    auto field = UIView::create(CGRectInset(one->cell->bounds(), 10, 10));
    field->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    one->cell->contentView()->addSubview(field);
    s.table->setDataSource(one);
    driver.drain();
    auto* cell = s.table->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(cell);
    // Holds only as long as nothing above calls textLabel(): the cell makes its label on first
    // request, and an early one would add a subview of its own.
    ASSERT_EQ(cell->contentView()->subviews().size(), 1u);
    EXPECT_EQ(cell->contentView()->subviews().front(), field);
    EXPECT_EQ(field->frame(), CGRectMake(10, 10, 300, 23.5f)); // follows the content view's 43.5 points
    cell->textLabel()->setText("now asked for");
    // The request for the label has now created it, next to the field that was there before.
    EXPECT_EQ(cell->contentView()->subviews().size(), 2u);
}

TEST(TableView, BackgroundAndSelectedBackgroundViews) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    Screen s(driver);
    auto one = std::make_shared<OneCell>();
    auto cell = UITableViewCell::create(UITableViewCellStyleDefault, "");
    one->cell = cell;
    // Both views start without a size, so the frames checked below can come only from the cell's
    // layout.
    auto background = UIView::create(CGRectZero);
    auto selected = UIView::create(CGRectZero);
    cell->setBackgroundView(background);
    cell->setSelectedBackgroundView(selected);
    s.table->setDataSource(one);
    driver.drain();
    // Lists the subviews from back to front as words, so a wrong order or a leftover view shows up
    // in the message. A view that is none of the four appears as "other" and fails the comparison.
    auto order = [&] {
        std::string out;
        for (auto& v : cell->subviews()) {
            out += v == background                    ? "background "
                   : v == selected                    ? "selected "
                   : v.get() == cell->contentView()   ? "content "
                   : v.get() == cell->separatorView() ? "separator "
                                                      : "other ";
        }
        return out;
    };
    struct Case {
        UITableViewCellSelectionStyle style;
        bool selectedState, highlighted;
        std::string subviews;
    };
    // The cases run on one cell in this order, so a case also checks that the one before was
    // undone: the selected background put in by the second and third has to be gone in the fourth.
    // Being highlighted is enough to show it without being selected, and style None hides it even
    // when both are set.
    for (auto c : {Case{UITableViewCellSelectionStyleGray, false, false, "background content separator "},
                   Case{UITableViewCellSelectionStyleGray, true, false, "background selected content separator "},
                   Case{UITableViewCellSelectionStyleDefault, false, true, "background selected content separator "},
                   Case{UITableViewCellSelectionStyleNone, true, true, "background content separator "}}) {
        cell->setSelectionStyle(c.style);
        cell->setSelected(c.selectedState);
        cell->setHighlighted(c.highlighted);
        cell->layoutIfNeeded();
        EXPECT_EQ(order(), c.subviews) << c.style << c.selectedState << c.highlighted;
        // Backgrounds fill all 44 points, unlike the content view, which gives up a strip to the
        // separator.
        EXPECT_EQ(background->frame(), CGRectMake(0, 0, 320, 44));
        if (selected->superview()) {
            EXPECT_EQ(selected->frame(), CGRectMake(0, 0, 320, 44));
        }
    }
}

TEST(TableView, GroupedLayoutAndPinnedPlainHeaders) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    Screen s(driver, UITableViewStyleGrouped);
    s.rows->counts = {2, 1};
    s.rows->headerTitles = {{0, "Account"}};
    s.rows->footerTitles = {{1, "Password will be sent in the clear."}};
    s.table->reloadData();
    driver.drain();
    // Titled grouped headers and footers are 38 high, untitled ones 10.
    EXPECT_EQ(s.table->rectForHeaderInSection(0), CGRectMake(0, 0, 320, 38));
    // Section 0 runs header to 38, rows to 82 and 126, and footer to 136. Section 1 adds an
    // untitled header to 146, one row to 190 and a titled footer to 228, which makes it 10 + 44 +
    // 38 = 92 high.
    EXPECT_EQ(s.table->rectForRowAtIndexPath({0, 0}), CGRectMake(0, 38, 320, 44));
    EXPECT_EQ(s.table->rectForRowAtIndexPath({0, 1}), CGRectMake(0, 82, 320, 44));
    EXPECT_EQ(s.table->rectForFooterInSection(0), CGRectMake(0, 126, 320, 10));
    EXPECT_EQ(s.table->rectForSection(1), CGRectMake(0, 136, 320, 92));
    EXPECT_EQ(s.table->rectForRowAtIndexPath({1, 0}), CGRectMake(0, 146, 320, 44));
    EXPECT_EQ(s.table->rectForFooterInSection(1), CGRectMake(0, 190, 320, 38));
    EXPECT_EQ(s.table->contentSize(), CGSizeMake(320, 228));
    auto* header = s.table->headerViewForSection(0);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->frame(), CGRectMake(0, 0, 320, 38));
    // The label has to be the first subview of the header view; the cast is unchecked and relies
    // on that.
    EXPECT_EQ(static_cast<UILabel*>(header->subviews().front().get())->text(), "Account");
    auto* footer = s.table->footerViewForSection(1);
    ASSERT_TRUE(footer);
    EXPECT_EQ(static_cast<UILabel*>(footer->subviews().front().get())->text(), "Password will be sent in the clear.");
    EXPECT_EQ(s.table->headerViewForSection(1), nullptr); // untitled: space only

    // Plain: 22-point titled headers; the header of the section under the top edge stays there.
    UIDriver plainDriver(UIDriver::Measurer::Fixed);
    Screen p(plainDriver);
    p.rows->counts = {10, 10};
    p.rows->headerTitles = {{0, "A"}, {1, "B"}};
    p.table->reloadData();
    struct Case {
        // Expected tops in content coordinates; -1 means that the header view is not there. At 450
        // section 0 has 12 points left above its end at 462, so its 22-point header is pushed up
        // to 440. At 600 it is gone and the second header sticks at 600. At offset 0 the second
        // one, at 462, already shows within the 480 points.
        CGFloat offset, header0, header1;
    };
    // Section 0: header 0..22, rows 22..462; section 1 from 462.
    for (auto c : {Case{0, 0, 462}, Case{100, 100, 462}, Case{450, 440, 462}, Case{600, -1, 600}}) {
        p.table->setContentOffset(CGPointMake(0, c.offset));
        p.table->layoutIfNeeded();
        auto* h0 = p.table->headerViewForSection(0);
        if (c.header0 < 0) {
            EXPECT_EQ(h0, nullptr) << c.offset;
        } else {
            ASSERT_TRUE(h0) << c.offset;
            EXPECT_EQ(h0->frame().origin.y, c.header0) << c.offset;
        }
        auto* h1 = p.table->headerViewForSection(1);
        ASSERT_TRUE(h1) << c.offset;
        EXPECT_EQ(h1->frame().origin.y, c.header1) << c.offset;
    }
}

TEST(TableView, HeaderViewsAskedForOnceWhileTheyShow) {
    class HeaderRows : public Rows {
    public:
        // Counts the questions, including those answered with null, so it also shows whether the
        // table remembers that a section has no header view.
        int asked = 0;
        std::optional<CGFloat> tableViewHeightForHeaderInSection(UITableView&, long) override { return 30; }
        std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, long section) override {
            ++asked;
            return section == 1 ? UIView::create(CGRectMake(0, 0, 320, 30)) : nullptr; // none for section 0
        }
    };
    UIDriver driver(UIDriver::Measurer::Fixed);
    Screen s(driver);
    // Held here for the whole test, since the table does not keep its data source or delegate
    // alive.
    auto rows = std::make_shared<HeaderRows>();
    rows->counts = {5, 40};
    s.table->setDataSource(rows);
    s.table->setDelegate(rows);
    driver.drain();
    // Section 0 takes a header of 30 and five rows of 44, which is 250 points, so the header of
    // section 1 lies at 250 to 280, inside the first 480.
    EXPECT_EQ(rows->asked, 2); // both sections show
    // Thirty small scrolls with a layout after each. Past 250 section 0 leaves the view and the
    // other header becomes pinned, and none of this may ask for a header again.
    for (int y = 10; y <= 300; y += 10) {
        s.table->setContentOffset(CGPointMake(0, CGFloat(y)));
        driver.drain();
    }
    EXPECT_EQ(rows->asked, 2);
    ASSERT_TRUE(s.table->headerViewForSection(1));
    EXPECT_EQ(s.table->headerViewForSection(1)->frame().origin.y, 300); // pinned under the top edge
    // Section 1 reaches down to 280 + 40 * 44 = 2040, so at 1000 its header is still pinned and
    // its view stays in use.
    s.table->setContentOffset(CGPointMake(0, 1000));
    driver.drain();
    s.table->setContentOffset(CGPointMake(0, 0));
    driver.drain();
    EXPECT_EQ(rows->asked, 3); // section 0 came back into view (section 1's header stayed pinned in view)
}

TEST(TableView, SeparatorsAreOnePixelHigh) {
    struct Case {
        double scale;
        UITableViewCellSeparatorStyle style;
        // One pixel is 1/scale points: at scale 2 the line is 0.5 high and starts at 43.5, at
        // scale 1 it is 1 high and starts at 43. An inset of 15 leaves 320 - 15 = 305 for the
        // width.
        CGRect separator; // zero: none
        // The row height of 44 less the separator, or the full 44 when there is none.
        CGFloat content;  // content view height
        const char* version = "7.0";
    };
    const Case cases[] = {
        {2, UITableViewCellSeparatorStyleSingleLine, CGRectMake(15, 43.5f, 305, 0.5f), 43.5f},
        {1, UITableViewCellSeparatorStyleSingleLine, CGRectMake(15, 43, 305, 1), 43},
        {2, UITableViewCellSeparatorStyleNone, CGRectZero, 44},
        // Before 7.0 there is no separator inset: the line spans the row.
        {2, UITableViewCellSeparatorStyleSingleLine, CGRectMake(0, 43.5f, 320, 0.5f), 43.5f, "6.1"},
    };
    for (const auto& c : cases) {
        UIDriver driver(UIDriver::Measurer::Fixed);
        DeviceProfile profile;
        profile.screenScale = c.scale;
        profile.systemVersion = c.version;
        // Has to come before the Screen is made, so that the window, the table and the first
        // layout already see this scale and system version.
        DeviceProfile::setCurrent(profile);
        Screen s(driver);
        s.table->setSeparatorStyle(c.style);
        s.table->setSeparatorColor(UIColor::colorWithRed(26 / 255.0f, 26 / 255.0f, 26 / 255.0f, 1));
        driver.drain();
        auto* cell = s.table->cellForRowAtIndexPath({0, 3});
        ASSERT_TRUE(cell);
        cell->layoutIfNeeded();
        SCOPED_TRACE(std::to_string(c.scale) + " style " + std::to_string(c.style) + " system " + c.version);
        EXPECT_EQ(UITableView::respondsToSetSeparatorInset(), std::string(c.version) == "7.0");
        EXPECT_EQ(cell->contentView()->frame().size.height, c.content);
        if (CGRectIsEmpty(c.separator)) {
            // Without a separator the view still exists and is only hidden, so separatorView() can
            // be used in either case.
            EXPECT_TRUE(cell->separatorView()->isHidden());
        } else {
            EXPECT_FALSE(cell->separatorView()->isHidden());
            EXPECT_EQ(cell->separatorView()->frame(), c.separator);
            EXPECT_EQ(cell->separatorView()->backgroundColor(),
                      UIColor::colorWithRed(26 / 255.0f, 26 / 255.0f, 26 / 255.0f, 1));
        }
        // A zero separator inset (as the app's tables set it) spans the whole row.
        s.table->setSeparatorInset(UIEdgeInsetsZero);
        // The new inset reaches a cell that is already on show with its next layout; no reload is
        // needed.
        cell->layoutIfNeeded();
        if (!CGRectIsEmpty(c.separator)) {
            EXPECT_EQ(cell->separatorView()->frame().origin.x, 0);
            EXPECT_EQ(cell->separatorView()->frame().size.width, 320);
        }
    }
}

// Collects the lines logged under "ui".
struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        Logger::setEnabled("ui", true);
        // The sink is shared by the whole process and holds this object's address, so the object
        // must stay in place and the sink must be removed before it goes.
        Logger::setSink([this](const std::string&, const std::string& line) { lines.push_back(line); });
    }
    ~LogCapture() {
        // Removed first, so that nothing logged later is written into lines that no longer exist;
        // the reset then undoes the enabling of "ui" for the tests that follow.
        Logger::setSink({});
        Logger::reset();
    }
};

TEST(TableView, BadDataSourceAnswersAreLoggedAndLeaveRowsEmpty) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    // Declared before the Screen, so it is destroyed after it and the sink is still valid while
    // the table is torn down.
    LogCapture logs;
    Screen s(driver);
    s.rows->counts = {-3, 4};
    s.rows->nilCells = true;
    // Only the last row of section 1 gets the NaN, so a sum that took it in would spoil the
    // content height, while the rows before it keep their places.
    s.rows->height = [](const NSIndexPath& ip) {
        return ip.row == 3 ? std::numeric_limits<CGFloat>::quiet_NaN() : 44.0f;
    };
    s.table->reloadData();
    driver.drain();
    EXPECT_EQ(s.table->numberOfRowsInSection(0), 0);
    EXPECT_EQ(s.table->numberOfRowsInSection(1), 4);
    EXPECT_TRUE(s.table->cellForRowAtIndexPath({1, 0}));
    EXPECT_EQ(s.table->cellForRowAtIndexPath({1, 1}), nullptr); // the row stays empty
    EXPECT_TRUE(s.table->cellForRowAtIndexPath({1, 2}));
    EXPECT_EQ(s.table->rectForRowAtIndexPath({1, 2}), CGRectMake(0, 88, 320, 44)); // its space kept
    EXPECT_EQ(s.table->rectForRowAtIndexPath({1, 3}), CGRectMake(0, 132, 320, 0)); // a height of NaN: none
    // Three rows of 44, counting the one without a cell; the NaN row adds nothing.
    EXPECT_EQ(s.table->contentSize().height, 132);
    // The whole list is compared, so the valid first load may log nothing and each bad answer may
    // be reported once only. The order follows the loading: row counts, then heights, then cells.
    EXPECT_EQ(logs.lines, (std::vector<std::string>{
                              "UITableView: the data source answered -3 rows in section 0; read as 0",
                              "UITableView: 1 heights were negative or not finite; read as 0",
                              "UITableView: the data source answered no cell for row {1, 1}; the row stays empty"}));
    // The row has space but no cell, so the point comes from its rectangle, 44 to 88.
    driver.tap(s.centreOf({1, 1})); // a tap on the empty row selects nothing
    EXPECT_EQ(s.table->indexPathForSelectedRow(), std::nullopt);
    s.table->scrollToRowAtIndexPath({0, 2}, UITableViewScrollPositionTop, false); // no such row
    EXPECT_EQ(s.table->contentOffset(), CGPointZero);
}

TEST(TableView, DelegateGoneOrTableRemovedMidDrag) {
    {
        UIDriver driver(UIDriver::Measurer::Fixed);
        Screen s(driver);
        auto drag = driver.drag(*s.table);
        drag.to(0, -40);
        // Screen held the last reference once set up, so both roles end here while the finger is
        // still down, and the rest of the drag runs without them.
        s.rows.reset(); // data source and delegate go away mid-drag
        drag.to(0, -200).release({0, -900});
        EXPECT_FALSE(s.table->isDecelerating());
        EXPECT_EQ(s.table->numberOfRowsInSection(0), 20); // rows loaded before stay until a reload
        s.table->reloadData();
        // A reload with no data source leaves no sections at all, in place of the old rows.
        EXPECT_EQ(s.table->numberOfSections(), 0);
        EXPECT_TRUE(s.table->visibleCells().empty());
    }
    {
        UIDriver driver(UIDriver::Measurer::Fixed);
        // Weak references watch the table and a cell without keeping them alive, and are read
        // after the Screen is gone.
        std::weak_ptr<UITableView> weakTable;
        std::weak_ptr<UITableViewCell> weakCell;
        {
            Screen s(driver);
            weakTable = s.table;
            weakCell = std::static_pointer_cast<UITableViewCell>(s.table->visibleCells().front()->shared_from_this());
            // A plain pointer, so neither the test nor the callback below owns the table. A shared
            // pointer captured there would keep it alive and defeat the check at the end.
            UITableView* raw = s.table.get();
            s.rows->onScroll = [raw](UIScrollView&) { raw->removeFromSuperview(); };
            // From here the window's view hierarchy keeps the table alive, until the first scroll
            // callback takes it out in the middle of the drag. The raw pointer is therefore used
            // only to start that drag.
            s.table.reset();
            driver.drag(*raw->visibleCells().front()).to(0, -40).to(0, -90).release({0, -2000});
            EXPECT_TRUE(driver.settle(1)) << driver.lastReport();
        }
        // The driver still exists at this point, so this also shows that the interrupted drag and
        // fling left nothing behind in it that holds the table or its cell.
        EXPECT_TRUE(weakTable.expired());
        EXPECT_TRUE(weakCell.expired());
    }
}

} // namespace
} // namespace pf
