/*
 * Checks a table view and its cells, which change the platform's colours, row rectangles and
 * selection look. A small data source feeds the table tests, while most cell tests create cells
 * directly. Cells come in two forms: a plain one paints its own background, selected-background
 * and content views, and the other leaves them to the platform. Which form a cell gets by default
 * depends on the system version given to the test screen, held in a flag shared by the whole
 * class. The selection test touches a row and reads rendered pixels, so it covers the path from
 * touch to colour.
 */
#include <gtest/gtest.h>

#include "platform/ui/kit/Renderer.h"
#include "widgets/controls/ZRTableView.h"
#include "widgets/controls/ZRTableViewCell.h"
#include "widgets/tests/ListWidgetsTestKit.h"

namespace {

using pf::CGRectMake;
using pf::NSIndexPath;

// Serves as both data source and delegate of a table, with the same count for any section and the
// same height for any row.
struct Rows : pf::UITableViewDataSource, pf::UITableViewDelegate {
    long count = 5;
    pf::CGFloat height = 44;
    long tableViewNumberOfRowsInSection(pf::UITableView&, long) override { return count; }
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const NSIndexPath&) override {
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        // A reused cell comes back as it was, since nothing is configured here. New ones use the
        // two-argument form and so follow the class-wide plain flag.
        return cell ? cell : ZRTableViewCell::create(pf::UITableViewCellStyleDefault, "row");
    }
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView&, const NSIndexPath&) override {
        return height;
    }
};

TEST(ZRTableViewTest, LightGreyBehindTheRowsAndNoSeparatorInsetUnderEitherSystem) {
    struct Case {
        const char* version;
        pf::UITableViewStyle style;
    } cases[] = {
        {"6.1", pf::UITableViewStylePlain}, {"7.0", pf::UITableViewStylePlain}, {"7.0", pf::UITableViewStyleGrouped}};
    for (const auto& c : cases) {
        // A new screen for each case, as the system version is chosen when it is built.
        WidgetScreen s(c.version);
        SCOPED_TRACE(std::string(c.version) + (c.style == pf::UITableViewStyleGrouped ? " grouped" : " plain"));
        auto table = ZRTableView::create(CGRectMake(10, 64, 200, 300), c.style);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->style(), c.style);
        EXPECT_EQ(table->backgroundColor(), gColorLightGray);
        EXPECT_EQ(table->separatorInset(), pf::UIEdgeInsetsZero);
        auto background = table->backgroundView();
        ASSERT_NE(background, nullptr);
        // In the table's own coordinates, so the table's origin (10, 64) does not appear.
        EXPECT_EQ(background->frame(), CGRectMake(0, 0, 200, 300));
        EXPECT_EQ(background->backgroundColor(), gColorLightGray);
        EXPECT_EQ(background->autoresizingMask(), 18u);

        // The colour must reach both the table and its background view; clearing it, below, must
        // pass through as well.
        table->setBackgroundColor(gColorAccent);
        EXPECT_EQ(table->backgroundColor(), gColorAccent);
        EXPECT_EQ(background->backgroundColor(), gColorAccent);
        table->setBackgroundColor(std::nullopt);
        EXPECT_EQ(background->backgroundColor(), std::nullopt);

        table->setFrame(CGRectMake(0, 0, 320, 400));
        EXPECT_EQ(background->frame(), CGRectMake(0, 0, 320, 400)) << "the background follows the table";
    }
}

TEST(ZRTableViewTest, RowsOfANarrowTableStillSpanTheScreen) {
    WidgetScreen s;
    auto rows = std::make_shared<Rows>();
    for (auto style : {pf::UITableViewStylePlain, pf::UITableViewStyleGrouped}) {
        auto table = ZRTableView::create(CGRectMake(60, 64, 200, 300), style);
        table->setDataSource(rows);
        table->setDelegate(rows);
        s.window->addSubview(table);
        s.driver.drain();
        const pf::CGFloat top = style == pf::UITableViewStyleGrouped ? 10 : 0; // the grouped section's header
        for (long row : {0L, 1L, 4L}) {
            // The qualified name bypasses the override, giving the platform's answer for the same
            // row to compare with.
            pf::CGRect platform = table->pf::UITableView::rectForRowAtIndexPath({0, row});
            EXPECT_EQ(platform.size.width, 200) << "the platform's own rectangle is the table's width";
            // Starts at x = 0 and is 320 wide although the table is 200. Row 4 of the plain table
            // begins at 4 * 44 = 176, of the grouped one at 186.
            EXPECT_EQ(table->rectForRowAtIndexPath({0, row}), CGRectMake(0, top + 44 * pf::CGFloat(row), 320, 44))
                << "row " << row;
        }
        // The source has five rows, so row 9 has no rectangle of its own; the override still
        // widens the empty result to 320.
        EXPECT_EQ(table->rectForRowAtIndexPath({0, 9}), CGRectMake(0, 0, 320, 0)) << "no such row";
        table->removeFromSuperview();
    }
}

TEST(ZRTableViewTest, DeselectIfNeededDeselectsOnlyASelectedRow) {
    WidgetScreen s;
    auto rows = std::make_shared<Rows>();
    auto table = ZRTableView::create(CGRectMake(0, 64, 320, 400), pf::UITableViewStylePlain);
    table->setDataSource(rows);
    table->setDelegate(rows);
    s.window->addSubview(table);
    s.driver.drain();

    // Nothing is selected yet, so this must pass without effect.
    table->deselectIfNeeded(true);
    EXPECT_FALSE(table->indexPathForSelectedRow());

    // Selects through a real tap, so the table's record and the cell's state are both set by the
    // platform; both must be cleared again below.
    s.driver.tap(*table->cellForRowAtIndexPath({0, 2}));
    ASSERT_EQ(table->indexPathForSelectedRow(), (NSIndexPath{0, 2}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 2})->isSelected());
    table->deselectIfNeeded(false);
    EXPECT_FALSE(table->indexPathForSelectedRow());
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 2})->isSelected());
    EXPECT_TRUE(s.driver.settle(1)) << s.driver.lastReport();
}

// Two-argument cells follow the class-wide flag: plain from 7.0 on; a three-argument cell takes the flag given.
TEST(ZRTableViewCellTest, PlainStyleByProfileAndByArgument) {
    struct Case {
        const char* version;
        int plainArgument; // -1: the two-argument initializer
        bool plain;
    } cases[] = {{"7.0", -1, true}, {"6.1", -1, false}, {"6.1", 1, true}, {"7.0", 0, false}};
    for (const auto& c : cases) {
        WidgetScreen s(c.version);
        // The flag is reset after the screen has its version and before the cell is made, so the
        // default is worked out for this case and not carried over from the last one.
        ZRTableViewCell::resetPlainStyleByDefault();
        SCOPED_TRACE(std::string(c.version) + " argument " + std::to_string(c.plainArgument));
        // A negative argument picks the two-argument form; otherwise 1 means plain and 0 not
        // plain, against the version's default in both such cases.
        auto cell = c.plainArgument < 0
                        ? ZRTableViewCell::create(pf::UITableViewCellStyleSubtitle, "cell")
                        : ZRTableViewCell::create(pf::UITableViewCellStyleSubtitle, "cell", c.plainArgument == 1);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(ZRTableViewCell::plainStyleByDefault(), std::string(c.version) == "7.0");
        EXPECT_EQ(cell->isPlainStyle(), c.plain);
        EXPECT_EQ(cell->reuseIdentifier(), "cell");
        EXPECT_EQ(cell->selectionStyle(), pf::UITableViewCellSelectionStyleGray);
        EXPECT_EQ(cell->backgroundColor(), gColorTint);
        EXPECT_EQ(cell->separatorInset(), pf::UIEdgeInsetsZero);
        if (c.plain) {
            ASSERT_NE(cell->backgroundView(), nullptr);
            ASSERT_NE(cell->selectedBackgroundView(), nullptr);
            EXPECT_EQ(cell->backgroundView()->backgroundColor(), gColorTint);
            EXPECT_TRUE(cell->backgroundView()->clipsToBounds());
            EXPECT_EQ(cell->selectedBackgroundView()->backgroundColor(), gColorSelectedTint);
            EXPECT_TRUE(cell->selectedBackgroundView()->clipsToBounds());
            EXPECT_EQ(cell->contentView()->backgroundColor(), gColorTint);
        } else {
            EXPECT_EQ(cell->backgroundView(), nullptr);
            EXPECT_EQ(cell->selectedBackgroundView(), nullptr);
            EXPECT_EQ(cell->contentView()->backgroundColor(), std::nullopt);
            // The colour is remembered even though there is no view to paint yet.
            cell->setSelectedTintColor(gColorAccent);
            EXPECT_EQ(cell->selectedTintColor(), gColorAccent);
            EXPECT_EQ(cell->selectedBackgroundView(), nullptr) << "nothing to colour";
            auto own = pf::UIView::create();
            // Once the cell is given such a view, the next tint change paints it, so the rule
            // depends on the view being there and not on the plain form.
            cell->setSelectedBackgroundView(own);
            cell->setSelectedTintColor(gColorPink);
            EXPECT_EQ(own->backgroundColor(), gColorPink) << "whatever selected-background view the cell has";
        }
    }
    // The flag outlives this test, so what the last case left in it must not reach the tests that
    // follow.
    ZRTableViewCell::resetPlainStyleByDefault();
}

TEST(ZRTableViewCellTest, TintColourOverridesBackgroundRequestsUntilCleared) {
    WidgetScreen s;
    for (bool plain : {true, false}) {
        SCOPED_TRACE(plain ? "plain" : "not plain");
        auto cell = ZRTableViewCell::create(pf::UITableViewCellStyleDefault, "", plain);
        auto* content = cell->contentView();
        // Kept for the cell that is not plain, whose content view must still have this colour
        // after tinting.
        const auto contentBefore = content->backgroundColor();

        cell->setTintColor(gColorAccent);
        EXPECT_EQ(cell->tintColor(), gColorAccent);
        EXPECT_EQ(cell->backgroundColor(), gColorAccent);
        if (plain) {
            EXPECT_EQ(cell->backgroundView()->backgroundColor(), gColorAccent);
            EXPECT_EQ(content->backgroundColor(), gColorAccent);
        } else {
            EXPECT_EQ(content->backgroundColor(), contentBefore) << "a cell that is not plain keeps its content view";
        }
        cell->setBackgroundColor(gColorLink);
        EXPECT_EQ(cell->backgroundColor(), gColorAccent) << "ignored while tinted";

        // The same tint again touches nothing.
        content->setBackgroundColor(gColorWhite);
        cell->setTintColor(gColorAccent);
        EXPECT_EQ(content->backgroundColor(), gColorWhite);

        cell->setTintColor(std::nullopt);
        EXPECT_EQ(cell->tintColor(), std::nullopt);
        // Clearing the tint leaves no colour at all. The request made while tinted was dropped,
        // not saved for later.
        EXPECT_EQ(cell->backgroundColor(), std::nullopt);
        cell->setBackgroundColor(gColorLink);
        EXPECT_EQ(cell->backgroundColor(), gColorLink) << "honoured again once the tint is cleared";

        cell->setSelectedTintColor(gColorPink);
        cell->setSelectedTintColor(gColorPink);
        EXPECT_EQ(cell->selectedTintColor(), gColorPink);
        if (plain) {
            EXPECT_EQ(cell->selectedBackgroundView()->backgroundColor(), gColorPink);
            // The same marker trick for the selected tint: an equal colour must leave the white
            // alone, while a changed one, here none, is passed on to the view.
            cell->selectedBackgroundView()->setBackgroundColor(gColorWhite);
            cell->setSelectedTintColor(gColorPink);
            EXPECT_EQ(cell->selectedBackgroundView()->backgroundColor(), gColorWhite) << "unchanged: untouched";
            cell->setSelectedTintColor(std::nullopt);
            EXPECT_EQ(cell->selectedBackgroundView()->backgroundColor(), std::nullopt);
        }
    }
}

// The content view of a plain cell clears while the cell shows selected or highlighted, so the selected tint shows.
TEST(ZRTableViewCellTest, SelectionShowsThroughAPlainCell) {
    WidgetScreen s;
    auto rows = std::make_shared<Rows>();
    auto table = ZRTableView::create(CGRectMake(0, 64, 320, 400), pf::UITableViewStylePlain);
    table->setDataSource(rows);
    table->setDelegate(rows);
    s.window->addSubview(table);
    s.driver.drain();
    auto* cell = dynamic_cast<ZRTableViewCell*>(table->cellForRowAtIndexPath({0, 1}));
    ASSERT_NE(cell, nullptr);
    // The rest of the test needs the plain form, which these cells take from the class-wide
    // default.
    ASSERT_TRUE(cell->isPlainStyle());
    // Two different colours, so a single pixel tells whether the normal or the selected ground is
    // showing.
    cell->setTintColor(gColorLink);
    cell->setSelectedTintColor(gColorAccent);
    s.driver.drain();
    // The table starts at 64, row 1 lies 44 further down and 22 is its middle: point (300, 130),
    // or pixel (600, 260) at scale 2. The touches below use the same point.
    const int x = 2 * 300, y = 2 * (64 + 44 + 22); // the row's right part, clear of its text
    EXPECT_TRUE(pixelNear(pf::Renderer::render(2), x, y, opaquePixel(gColorLink)));

    s.driver.touchDown(pf::CGPointMake(300, 64 + 44 + 22));
    EXPECT_TRUE(cell->isHighlighted());
    // Without a colour the content view lets the selected background behind it through.
    EXPECT_EQ(cell->contentView()->backgroundColor(), std::nullopt);
    EXPECT_TRUE(pixelNear(pf::Renderer::render(2), x, y, opaquePixel(gColorAccent))) << "highlighted";
    s.driver.touchUp(pf::CGPointMake(300, 64 + 44 + 22));
    ASSERT_TRUE(cell->isSelected());
    EXPECT_TRUE(pixelNear(pf::Renderer::render(2), x, y, opaquePixel(gColorAccent))) << "selected";

    // Painting the content view now would cover the selected colour, so the new tint is kept back
    // until the row is deselected.
    cell->setTintColor(gColorPink);
    EXPECT_EQ(cell->contentView()->backgroundColor(), std::nullopt) << "a new tint waits for the deselection";
    table->deselectIfNeeded(false);
    EXPECT_EQ(cell->contentView()->backgroundColor(), gColorPink);
    EXPECT_TRUE(pixelNear(pf::Renderer::render(2), x, y, opaquePixel(gColorPink)));

    cell->setSelectionStyle(pf::UITableViewCellSelectionStyleNone);
    // With the selection style set to none, a selected cell keeps its content colour, as clearing
    // it would make the row change its look.
    cell->setSelected(true, false);
    EXPECT_EQ(cell->contentView()->backgroundColor(), gColorPink) << "no selection to show";
    cell->setSelected(false, false);
    EXPECT_TRUE(s.driver.settle(1)) << s.driver.lastReport();
}

} // namespace
