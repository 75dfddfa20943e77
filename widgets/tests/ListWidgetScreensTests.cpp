/*
 * Builds whole screens from the list widgets and compares them with stored goldens, once as a text
 * description and once as a picture at scale 2. ListScreen supplies a filled upload list, and the
 * toast and the waiting overlay are shown on top of it; the empty tip and the badges get plainer
 * screens of their own. Virtual time is moved to a moment when the widget is at rest before
 * anything is compared, as a golden taken during a fade would depend on the exact step. The last
 * test compares no golden: it feeds the widgets empty and extreme input and checks that they still
 * draw and settle.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/testing/Golden.h"
#include "widgets/controls/CustomBadge.h"
#include "widgets/controls/KMEmptyTipView.h"
#include "widgets/controls/KMProgressBar.h"
#include "widgets/controls/KXToastView.h"
#include "widgets/controls/ZRActivityView.h"
#include "widgets/controls/ZRTableView.h"
#include "widgets/controls/ZRTableViewCell.h"
#include "widgets/tests/ListWidgetsTestKit.h"

namespace {

using pf::CGRectMake;

// The clear background lets the bar or the window show through behind the text.
std::shared_ptr<pf::UILabel> label(pf::CGRect frame, const std::string& text, const pf::UIFont& font,
                                   const pf::UIColor& color) {
    auto l = pf::UIView::create<pf::UILabel>(frame);
    l->setText(text);
    l->setFont(font);
    l->setTextColor(color);
    l->setBackgroundColor(pf::UIColor::clearColor());
    return l;
}

// A bar across the top with the screen's title, as the app's screens have.
void addBar(pf::UIWindow& window, const std::string& title) {
    // The bar is 64 points high, and the tables below start at y 64, so the two meet without a
    // gap.
    auto bar = pf::UIView::create(CGRectMake(0, 0, 320, 64));
    bar->setBackgroundColor(gColorBackground);
    auto text = label(CGRectMake(60, 27, 200, 24), title, gBoldFont19, gColorWhite);
    text->setTextAlignment(pf::UITextAlignmentCenter);
    bar->addSubview(text);
    window.addSubview(bar);
}

// Upload rows: plain cells, and tinted ones in the accent colours, each with a title, a detail and a progress bar.
struct Uploads : pf::UITableViewDataSource, pf::UITableViewDelegate {
    // Progress runs from 0 to 1. A row without a tint becomes a plain cell.
    struct Row {
        const char* title;
        const char* detail;
        float progress;
        std::optional<pf::UIColor> tint;
    };
    // Eight rows of 60 points take 480 of the table's 504, so the whole list is in the picture
    // without scrolling.
    std::vector<Row> rows = {
        {"Evening dance", "Uploaded", 1, std::nullopt},
        {"Birthday surprise", "Uploading 40%", 0.4f, std::nullopt},
        {"Park run", "Waiting", 0, gColorAccentDark},
        {"Street food tour", "Uploaded", 1, std::nullopt},
        {"Rainy window", "Uploading 75%", 0.75f, gColorLink},
        {"Cat and the box", "Failed, tap to retry", 0.2f, gColorPink},
        {"Sunday market", "Uploaded", 1, std::nullopt},
        {"First snow", "Waiting", 0, std::nullopt},
    };
    // The count comes from the same vector the cells are read from, which keeps path.row a valid
    // index below.
    long tableViewNumberOfRowsInSection(pf::UITableView&, long) override { return long(rows.size()); }
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView&,
                                                                        const pf::NSIndexPath& path) override {
        const Row& row = rows[size_t(path.row)];
        // A new cell is made for each request instead of reusing an old one, so a cell gets its
        // progress bar once and bars cannot pile up.
        auto cell = ZRTableViewCell::create(pf::UITableViewCellStyleSubtitle, "upload");
        cell->textLabel()->setText(row.title);
        cell->textLabel()->setTextColor(gColorWhite);
        cell->detailTextLabel()->setText(row.detail);
        cell->detailTextLabel()->setTextColor(gColorTextLightGray);
        // Plain rows skip both setters and keep the cell's own look; passing them a colour would
        // leave no untinted cell in the golden.
        if (row.tint) {
            cell->setTintColor(row.tint);
            cell->setSelectedTintColor(gColorTextGray);
        }
        // Ends 20 points from the right edge of a 320-point row, and with its top at 26 and a
        // height of 8 it is centred on 30, the middle of the 60-point row. A new row height needs
        // a new top here.
        auto bar = KMProgressBar::create(CGRectMake(200, 26, 100, 8));
        bar->setProgress(row.progress);
        cell->contentView()->addSubview(bar);
        return cell;
    }
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView&, const pf::NSIndexPath&) override {
        return 60;
    }
};

struct ListScreen : WidgetScreen {
    // One object answers as both data source and delegate. It is declared before the table, so it
    // is destroyed after it and outlives the table's use of it.
    std::shared_ptr<Uploads> uploads = std::make_shared<Uploads>();
    std::shared_ptr<ZRTableView> table;
    ListScreen() {
        addBar(*window, "Uploads");
        table = ZRTableView::create(CGRectMake(0, 64, 320, 504), pf::UITableViewStylePlain);
        table->setSeparatorColor(gColorSeparator);
        table->setDataSource(uploads);
        table->setDelegate(uploads);
        window->addSubview(table);
        // Row 4 is "Rainy window", one of the tinted rows, so the goldens also show a selected
        // tint. The data source must be set by now, since the row comes from it.
        table->selectRowAtIndexPath(pf::NSIndexPath{0, 4}, false, pf::UITableViewScrollPositionNone);
        driver.drain();
    }
    // Takes the screen as it is now, so the caller moves time first. The name picks the golden
    // files and must differ for each screen: "waiting-overlay" is the text, "waiting-overlay@2"
    // the picture.
    void expectScreen(const std::string& name) {
        KM_EXPECT_TEXT_GOLDEN(widgetGoldens(), name, driver.describe());
        KM_EXPECT_GOLDEN(widgetGoldens(), name + "@2", pf::Renderer::render(2));
        EXPECT_NE(driver.screenshot(name, 2), nullptr);
    }
};

TEST(ListWidgetScreens, ListOfPlainAndTintedCellsWithTheToast) {
    // The toast is shared by the whole process, so it is dropped before the screen is built and
    // again after the inner block has destroyed that screen.
    KXToastView::resetSharedInstance();
    {
        ListScreen s;
        ASSERT_TRUE(s.table->cellForRowAtIndexPath({0, 4})->isSelected());
        KXToastView::sharedInstance()->showTitle("Saved to your drafts");
        // Just past the toast's 0.3 s fade-in; the state check below stops the test before a
        // half-faded toast is compared.
        s.driver.advance(0.35);
        ASSERT_EQ(KXToastView::sharedInstance()->state(), KXToastView::kSteady);
        s.expectScreen("list-with-toast");
        // About 2.45 s of the showing remain, the rest of the 2 s stay and the 0.5 s fade-out, so
        // 5 s leave room for it to end.
        EXPECT_TRUE(s.driver.settle(5)) << s.driver.lastReport();
    }
    KXToastView::resetSharedInstance();
}

TEST(ListWidgetScreens, WaitingOverlayOverTheList) {
    struct Case {
        const char* name;
        const char* title;
    } cases[] = {{"waiting-overlay", "Publishing"},
                 {"waiting-overlay-wrapped", "Uploading your video to the cloud, this takes a moment"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new screen for each title, so that nothing of the first overlay can get into the
        // second picture.
        ListScreen s;
        auto overlay = ZRActivityView::create();
        overlay->showWithTitle(c.title);
        s.driver.advance(0.3);
        s.expectScreen(c.name);
        overlay->dismiss();
        EXPECT_TRUE(s.driver.settle(3)) << s.driver.lastReport();
    }
}

// The overlay's last message (the version check's "You have the latest version"): the text well inside its box.
TEST(ListWidgetScreens, TheWaitingOverlaysLastMessage) {
    ListScreen s;
    auto overlay = ZRActivityView::create();
    // Shown without a title, so the only text is the one given at dismissal and the box has to be
    // laid out for it then.
    overlay->showWithTitle(std::nullopt);
    s.driver.advance(0.3);
    overlay->dismissWithTitle("You have the latest version");
    // The overlay does not vanish with the dismissal: it stays up for a while with the message,
    // and it is measured and drawn in that time.
    s.driver.advance(0.3);
    const pf::CGRect box = overlay->contentView()->frame();
    const pf::CGRect label = overlay->textLabel()->frame();
    // Each margin is taken from the box's edge inwards, so a label reaching over an edge gives a
    // negative number and fails, as does one closer than 16 points.
    EXPECT_GE(pf::CGRectGetMinX(label) - pf::CGRectGetMinX(box), 16);
    EXPECT_GE(pf::CGRectGetMaxX(box) - pf::CGRectGetMaxX(label), 16);
    EXPECT_GE(pf::CGRectGetMinY(label) - pf::CGRectGetMinY(box), 16);
    EXPECT_GE(pf::CGRectGetMaxY(box) - pf::CGRectGetMaxY(label), 16);
    s.expectScreen("waiting-overlay-last-message");
    EXPECT_TRUE(s.driver.settle(3)) << s.driver.lastReport();
}

TEST(ListWidgetScreens, EmptyTipInAnEmptyList) {
    // The plain WidgetScreen and a table without a data source are used here, so there are no rows
    // to lie under the tip.
    WidgetScreen s;
    addBar(*s.window, "Drafts");
    auto table = ZRTableView::create(CGRectMake(0, 64, 320, 504), pf::UITableViewStylePlain);
    table->setSeparatorStyle(pf::UITableViewCellSeparatorStyleNone);
    s.window->addSubview(table);
    auto tip = KMEmptyTipView::create();
    // In the table's coordinates: with the table at y 64, the tip starts 124 points down the
    // screen.
    tip->setFrame(CGRectMake(0, 60, 320, 180));
    tip->setText("No drafts yet. Keep a recording as a draft and it waits here for you.");
    table->addSubview(tip);
    s.driver.drain();
    KM_EXPECT_TEXT_GOLDEN(widgetGoldens(), "empty-tip", s.driver.describe());
    KM_EXPECT_GOLDEN(widgetGoldens(), "empty-tip@2", pf::Renderer::render(2));
    EXPECT_NE(s.driver.screenshot("empty-tip", 2), nullptr);
}

TEST(ListWidgetScreens, GalleryOfBadges) {
    WidgetScreen s;
    addBar(*s.window, "Badges");
    // Replaces the light grey the screen starts with, on which the white captions would be hard to
    // read.
    s.window->setBackgroundColor(gColorBackground);
    struct Item {
        const char* caption;
        std::shared_ptr<CustomBadge> badge;
    };
    const pf::UIColor softRed = pf::UIColor::colorWithRed(1.0f, 0.4118f, 0.4f, 1);
    // The badges are made in three ways: from the text alone, from the text and a frame, and with
    // the colours, outline, scale and last switch spelled out. The text golden lists them too, so
    // a changed order or caption changes both goldens.
    std::vector<Item> items = {
        {"empty", CustomBadge::customBadgeWithString("")},
        {"one digit", CustomBadge::customBadgeWithString("7")},
        {"two digits", CustomBadge::customBadgeWithString("42")},
        {"above 99", CustomBadge::customBadgeWithString("99+")},
        {"scale 1.5",
         CustomBadge::customBadgeWithString("5", gColorWhite, pf::UIColor::redColor(), true, gColorWhite, 1.5f, true)},
        {"soft red", CustomBadge::customBadgeWithString("12", CGRectMake(0, 0, 0, 0))},
        {"no outline",
         CustomBadge::customBadgeWithString("new", gColorWhite, gColorAccent, false, gColorWhite, 1, false)},
        {"own colours",
         CustomBadge::customBadgeWithString("3", gColorBlack, gColorLightGray, true, gColorLink, 1, true)},
        {"wide text", CustomBadge::customBadgeWithString("1,024", gColorWhite, softRed, true, gColorWhite, 1, true)},
    };
    // Starts 20 points below the bar. Nine rows at steps of 44 put the last at 436, ending at 466,
    // well inside the 568-point screen.
    pf::CGFloat y = 84;
    for (auto& item : items) {
        s.window->addSubview(label(CGRectMake(20, y, 150, 30), item.caption, gFont16, gColorWhite));
        // Only the origin is changed, because the size the badge came with is part of what the
        // gallery shows. It is centred on the 30-point caption: a badge 20 high would sit 5 points
        // below the caption's top.
        pf::CGRect frame = item.badge->frame();
        frame.origin = pf::CGPointMake(190, y + (30 - frame.size.height) / 2);
        item.badge->setFrame(frame);
        s.window->addSubview(item.badge);
        y += 44;
    }
    s.driver.drain();
    KM_EXPECT_TEXT_GOLDEN(widgetGoldens(), "badges", s.driver.describe());
    KM_EXPECT_GOLDEN(widgetGoldens(), "badges@2", pf::Renderer::render(2));
    EXPECT_NE(s.driver.screenshot("badges", 2), nullptr);
}

} // namespace

namespace {

// Zero sizes and null or empty texts everywhere: laid out, drawn and torn down without harm.
TEST(ListWidgetScreens, ZeroSizesAndEmptyTextsDrawWithoutHarm) {
    WidgetScreen s;
    auto table = ZRTableView::create(pf::CGRectZero, pf::UITableViewStyleGrouped);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->backgroundView()->frame(), pf::CGRectZero);
    s.window->addSubview(table);
    auto cell = ZRTableViewCell::create(pf::UITableViewCellStyleValue1, "");
    // The cell goes straight into the window, so no table gives it a size and it is drawn with the
    // empty one.
    cell->setFrame(pf::CGRectZero);
    cell->setTintColor(std::nullopt);
    cell->setSelectedTintColor(std::nullopt);
    s.window->addSubview(cell);
    auto badge = CustomBadge::customBadgeWithString("", pf::CGRectZero);
    badge->autoBadgeSizeWithString("");
    s.window->addSubview(badge);
    auto bar = KMProgressBar::create(pf::CGRectZero);
    // Minus infinity lies below any range and is not undone by adding or scaling, so it would
    // spread into the bar's frame if it were not limited.
    bar->setProgress(-std::numeric_limits<float>::infinity());
    s.window->addSubview(bar);
    auto tip = KMEmptyTipView::create();
    tip->setText("");
    s.window->addSubview(tip);
    auto overlay = ZRActivityView::create();
    overlay->calculateLayoutForBounds(pf::CGRectZero, "");
    // The layout is called directly with no room at all, first for no text and then for 2000
    // letters without a space to break at. No result is checked; the calls only have to return.
    overlay->calculateLayoutForBounds(pf::CGRectZero, std::string(2000, 'x'));
    // The bytes FF and FE occur nowhere in valid UTF-8. The space after them also ends the hex
    // escape, which would otherwise take in a following hex digit.
    overlay->showWithTitle(std::string("\xFF\xFE broken UTF-8"));
    overlay->dismissWithTitle(std::nullopt);
    KXToastView::resetSharedInstance();
    auto toast = KXToastView::sharedInstance();
    toast->showTitleImage(std::nullopt, nullptr);
    // Follows the call above with no drain between them, so the toast gets two shows in a row, the
    // second with an empty text and a negative stay.
    toast->showTitleWithTimeLen("", -5);
    s.driver.drain();
    EXPECT_NE(pf::Renderer::render(2), nullptr);
    EXPECT_TRUE(s.driver.settle(10)) << s.driver.lastReport();
    // Even with a stay of -5 the toast has to leave the window by itself; nothing here calls
    // hide().
    EXPECT_EQ(toast->superview(), nullptr);
    KXToastView::resetSharedInstance();
}

} // namespace
