// The row of the short menus: a round icon, a centred text and an opening arrow.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/shell/ZRViewController.h"
#include "app/testing/ShellScreenFixture.h"
#include "feed/lists/menu/ZRDiscoveringCell.h"
#include "feed/tests/FeedTestKit.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UITableView.h"
#include "platform/ui/testing/Golden.h"
#include "widgets/controls/ZRTableView.h"

namespace {

using apptest::ShellScreenFixture;

using feedtest::goldens;

// A square picture of one colour, as a menu's icon.
std::shared_ptr<const pf::UIImage> swatch(const pf::UIColor& colour) {
    // The context is opaque and has a scale of 2, so the picture measures 39 by 39 points and
    // holds 78 by 78 pixels. Contexts form a stack: the image has to be taken while this one is
    // still on top, before UIGraphicsEndImageContext removes it.
    pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(39, 39), true, 2);
    pf::CGContextRef context = pf::UIGraphicsGetCurrentContext();
    pf::CGContextSetFillColorWithColor(context, colour);
    pf::CGContextFillRect(context, pf::CGRectMake(0, 0, 39, 39));
    auto image = pf::UIGraphicsGetImageFromCurrentImageContext();
    pf::UIGraphicsEndImageContext();
    return image;
}

// A menu of three rows, 65 points high, as the app's short menus list them.
class MenuScreen : public ZRViewController, public pf::UITableViewDataSource, public pf::UITableViewDelegate {
public:
    void loadView() override {
        ZRViewController::loadView();
        mTable = ZRTableView::create(bounds(), pf::UITableViewStylePlain);
        mTable->setRowHeight(65);
        mTable->setBackgroundColor(gColorBackground);
        mTable->setSeparatorStyle(pf::UITableViewCellSeparatorStyleSingleLine);
        mTable->setSeparatorColor(gColorSeparator);
        // The table takes its data source and delegate as interfaces, so the shared pointer from
        // self() is first cast to this class, which implements both.
        auto me = std::dynamic_pointer_cast<MenuScreen>(self());
        mTable->setDataSource(me);
        mTable->setDelegate(me);
        // An empty footer is the usual UIKit way to keep a plain table from ruling separators for
        // blank rows below the last one.
        mTable->setTableFooterView(pf::UIView::create());
        view()->addSubview(mTable);
    }
    long tableViewNumberOfRowsInSection(pf::UITableView&, long) override { return 3; }
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override {
        auto cell = std::dynamic_pointer_cast<ZRDiscoveringCell>(table.dequeueReusableCellWithIdentifier("Cell"));
        // The cast also gives null for an empty queue, so a cell is built just when none can be
        // reused. Counting these builds in made lets the test tell a reused row from a new one.
        if (!cell) {
            cell = ZRDiscoveringCell::create("Cell");
            ++made;
        }
        static const char* const texts[] = {"Swap a video", "Popular videos", "Videos nearby"};
        // Unlike the texts, the colours are copied on each call, so they carry the globals'
        // current values. Both arrays have three entries to match the row count of 3; a longer
        // menu needs them extended too.
        const pf::UIColor colours[] = {gColorAccent, gColorLink, gColorPink};
        const auto row = static_cast<size_t>(indexPath.row);
        cell->imageView()->setImage(swatch(colours[row]));
        cell->textLabel()->setText(texts[row]);
        return cell;
    }
    ZRTableView* table() const { return mTable.get(); }
    int made = 0;

private:
    std::shared_ptr<ZRTableView> mTable;
};

// Checks every visible cell against fixed geometry. The vertical places follow from the 65-point
// row: the icon starts at (65 - 39) / 2 = 13 and the 25-point text at (65 - 25) / 2 = 20. The text
// begins at x 59, ten points after the icon's right edge at 10 + 39 = 49.
TEST(ZRDiscoveringCell, IsARoundIconACentredGreyTextAndAnArrow) {
    ShellScreenFixture fx;
    auto screen = pf::UIViewController::create<MenuScreen>();
    screen->setTitle("More");
    fx.show(screen);
    fx.settle();
    auto* table = screen->table();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->visibleCells().size(), 3u);
    EXPECT_EQ(screen->made, 3);
    for (auto* visible : table->visibleCells()) {
        auto* cell = dynamic_cast<ZRDiscoveringCell*>(visible);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->reuseIdentifier(), "Cell");
        EXPECT_EQ(cell->selectionStyle(), pf::UITableViewCellSelectionStyleGray);
        EXPECT_EQ(cell->tintColor(), gColorTint);
        EXPECT_EQ(cell->selectedTintColor(), gColorSelectedTint);
        EXPECT_EQ(cell->imageView()->frame(), pf::CGRectMake(10, 13, 39, 39));
        EXPECT_TRUE(cell->imageView()->layer()->masksToBounds());
        // Half of 39 is 19.5; the expected radius is one point less, so it cannot be worked out
        // from the frame.
        EXPECT_EQ(cell->imageView()->layer()->cornerRadius(), 18.5);
        auto* text = cell->textLabel();
        EXPECT_EQ(text->frame(), pf::CGRectMake(59, 20, 200, 25));
        EXPECT_EQ(text->textAlignment(), pf::UITextAlignmentCenter);
        EXPECT_EQ(text->font(), gFont16);
        EXPECT_EQ(text->textColor(), gColorTextLightGray);
        auto* arrow = dynamic_cast<pf::UIImageView*>(cell->accessoryView().get());
        ASSERT_NE(arrow, nullptr);
        ASSERT_NE(arrow->image(), nullptr);
        EXPECT_EQ(arrow->image(), pf::UIImage::imageNamed("discovering/find_icon_open_1.png"));
        // The arrow sits in the row's right end, centred on its height.
        const pf::CGRect a = arrow->convertRectToView(arrow->bounds(), cell);
        EXPECT_GT(a.origin.x, 280);
        EXPECT_LE(a.origin.x + a.size.width, 320);
        // The middle of a 65-point row is 32.5, and a tolerance of 1 around 32 accepts 31 to 33,
        // so rounding to whole points does not fail the check.
        EXPECT_NEAR(a.origin.y + a.size.height / 2, 32, 1);
    }
    KM_EXPECT_TEXT_GOLDEN(goldens(), "menu_rows", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "menu_rows@2", pf::Renderer::render(2));
    fx.driver.screenshot("menu_rows", 2);

    // A reused row keeps its look with the texts and pictures given again.
    table->reloadData();
    fx.settle();
    // The count still stands at 3 after the reload, so the rows were filled from reused cells and
    // none was built anew.
    EXPECT_EQ(screen->made, 3);
    EXPECT_EQ(table->visibleCells().size(), 3u);
    EXPECT_NE(fx.driver.findText("Popular videos"), nullptr);
}

} // namespace
