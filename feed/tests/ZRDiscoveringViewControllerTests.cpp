// The discovering menu: its table, its two sections of rows and the screen each row pushes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/globals/ZRGlobals.h"
#include "app/testing/ShellScreenFixture.h"
#include "feed/discovery/discover/ZRDiscoveringViewController.h"
#include "feed/lists/menu/ZRDiscoveringCell.h"
#include "feed/tests/MoreTestKit.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "widgets/controls/ZRTableView.h"

namespace {

using apptest::ShellScreenFixture;

// The caller has to keep the returned pointer, since the raw table pointers the tests take belong
// to this screen. Settling first lets the table lay out its rows before a cell is asked for.
std::shared_ptr<ZRDiscoveringViewController> showMenu(ShellScreenFixture& fx) {
    auto menu = pf::UIViewController::create<ZRDiscoveringViewController>();
    fx.show(menu);
    fx.settle();
    return menu;
}

// The member text is a localisation key rather than the shown text, and screen is the class name
// that className() must return for the pushed controller.
struct MenuRow {
    pf::NSIndexPath indexPath;
    const char* image;
    const char* text;
    const char* screen;
};

const MenuRow kRows[] = {
    {{0, 0}, "discovering/find_icon_tag_c.png", "POP_VIDEO", "ZRPopViewController"},
    {{1, 0}, "discovering/find_icon_tag_b.png", "HAVE_AN_EXCHANGE", "ZREncounterListViewController"},
    {{1, 1}, "discovering/find_icon_tag_a.png", "HAVE_A_LOOK", "ZRVideoCardViewController"},
};

TEST(ZRDiscoveringViewController, IsATableOfTwoSectionsUnderALightHeader) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    auto menu = showMenu(fx);
    EXPECT_EQ(menu->title(), pf::localizedString("DISCOVERING"));
    // Had the lookup handed back the key itself, the line above would still pass; this one makes
    // sure a real text was found.
    EXPECT_NE(menu->title(), "DISCOVERING");
    EXPECT_EQ(menu->pageHeight(), gScreenBounds.size.height - 113);

    auto* table = menu->tableView();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->superview(), menu->view().get());
    EXPECT_EQ(table->frame(), menu->bounds());
    EXPECT_EQ(table->style(), pf::UITableViewStylePlain);
    EXPECT_EQ(table->rowHeight(), 65);
    EXPECT_EQ(table->sectionFooterHeight(), 30);
    EXPECT_EQ(table->backgroundColor(), gColorBackground);
    EXPECT_EQ(table->separatorStyle(), pf::UITableViewCellSeparatorStyleSingleLine);
    EXPECT_EQ(table->separatorColor(), gColorSeparator);
    EXPECT_TRUE(table->allowsSelection());
    EXPECT_EQ(table->autoresizingMask(), pf::UIViewAutoresizingNone);

    auto header = table->tableHeaderView();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->frame(), pf::CGRectMake(0, 0, 320, 45));
    EXPECT_EQ(header->backgroundColor(), gColorLightGray);
    ASSERT_EQ(header->subviews().size(), 1u);
    // A one-point line at y 44 ends at 45, flush with the header's bottom edge.
    EXPECT_EQ(header->subviews()[0]->frame(), pf::CGRectMake(0, 44, 320, 1));
    EXPECT_EQ(header->subviews()[0]->backgroundColor(), gColorTint);
    auto footer = table->tableFooterView();
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->frame().size.height, 0);
    EXPECT_TRUE(footer->subviews().empty());
    EXPECT_EQ(footer->backgroundColor(), gColorLightGray);

    ASSERT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    EXPECT_EQ(table->numberOfRowsInSection(1), 2);
    // The table has sections 0 and 1, so section 2 is asked of the data source directly to see
    // that it answers with no rows.
    EXPECT_EQ(menu->tableViewNumberOfRowsInSection(*table, 2), 0);
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.text);
        auto* cell = dynamic_cast<ZRDiscoveringCell*>(table->cellForRowAtIndexPath(row.indexPath));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->reuseIdentifier(), "CellIdentifier");
        auto picture = pf::UIImage::imageNamed(row.image);
        // Without this check a missing picture would compare equal to a cell that has no image,
        // null against null.
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(cell->imageView()->image(), picture);
        EXPECT_EQ(cell->textLabel()->text(), pf::localizedString(row.text));
        EXPECT_NE(cell->textLabel()->text(), row.text);
    }
    // A place outside the menu gets a bare row, even from a queue of filled ones.
    auto stray = std::dynamic_pointer_cast<ZRDiscoveringCell>(menu->tableViewCellForRowAtIndexPath(*table, {2, 0}));
    ASSERT_NE(stray, nullptr);
    EXPECT_EQ(stray->imageView()->image(), nullptr);
    EXPECT_EQ(stray->textLabel()->text(), "");
    moretest::expectScreen(fx, "discovering_menu");
}

TEST(ZRDiscoveringViewController, EachRowPushesItsScreenAndShowsDeselectedOnTheWayBack) {
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.screen);
        // Each row gets a fixture of its own, so the navigation stack starts with the menu alone
        // and a size of 2 means exactly one push.
        ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
        auto menu = showMenu(fx);
        auto* table = menu->tableView();
        fx.driver.tap(*table->cellForRowAtIndexPath(row.indexPath));
        fx.settle();
        ASSERT_EQ(fx.navigation->viewControllers().size(), 2u);
        EXPECT_STREQ(fx.navigation->topViewController()->className(), row.screen);

        fx.navigation->popViewControllerAnimated(true);
        fx.settle();
        EXPECT_EQ(fx.navigation->topViewController(), menu.get());
        // The tap went through the table's selection; once the menu is back the table must report
        // no selected row.
        EXPECT_FALSE(table->indexPathForSelectedRow().has_value());
    }
}

TEST(ZRDiscoveringViewController, APlaceOutsideTheMenuPushesNothing) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    auto menu = showMenu(fx);
    // The four places are one row past section 0, one row past section 1, a section past the last
    // and a negative section. The table shows no row there to tap, so the delegate method is
    // called directly.
    for (const pf::NSIndexPath indexPath :
         {pf::NSIndexPath{0, 1}, pf::NSIndexPath{1, 2}, pf::NSIndexPath{2, 0}, pf::NSIndexPath{-1, 0}}) {
        menu->tableViewDidSelectRowAtIndexPath(*menu->tableView(), indexPath);
    }
    // Settling before the count gives an unwanted push the time to land on the stack.
    fx.settle();
    EXPECT_EQ(fx.navigation->viewControllers().size(), 1u);
}

} // namespace
