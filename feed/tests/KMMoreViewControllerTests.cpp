// The home pager's more menu: its rows and the screens they push, its table, the scroll events it passes on; and
// the user tile.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/shell/KMPagingViewController.h"
#include "app/testing/ShellScreenFixture.h"
#include "core/model/ZRUser.h"
#include "core/packets/ZRCommand.h"
#include "feed/pages/home/KMHomeViewController.h"
#include "feed/lists/menu/ZRDiscoveringCell.h"
#include "feed/pages/more/KMMoreViewController.h"
#include "feed/pages/more/UserGridView.h"
#include "feed/tests/FeedListTestKit.h"
#include "feed/tests/MoreTestKit.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "widgets/controls/ZRTableView.h"

namespace {

using apptest::ShellScreenFixture;

// The more page alone, without a home pager, as the navigation's root.
std::shared_ptr<KMMoreViewController> showMenu(ShellScreenFixture& fx) {
    // The null takes the place of the home pager, so the page has none to talk to. Settling lets
    // the show finish before a test reads the table.
    auto page = KMMoreViewController::create(nullptr);
    fx.show(page);
    fx.settle();
    return page;
}

TEST(KMMoreViewController, IsATableOfThreeMenuRowsUnderAHeaderLine) {
    ShellScreenFixture fx;
    auto page = showMenu(fx);
    EXPECT_EQ(page->title(), pf::localizedString("MORE"));
    // A plain number the page reports, not its laid-out height: on a screen 568 high it is 455,
    // while the bounds in the pager test below are 415 high.
    EXPECT_EQ(page->pageHeight(), gScreenBounds.size.height - 113);

    auto* table = page->tableView();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->frame(), page->bounds());
    EXPECT_EQ(table->style(), pf::UITableViewStylePlain);
    EXPECT_EQ(table->rowHeight(), 65);
    EXPECT_EQ(table->backgroundColor(), gColorBackground);
    EXPECT_EQ(table->separatorStyle(), pf::UITableViewCellSeparatorStyleSingleLine);
    EXPECT_EQ(table->separatorColor(), gColorSeparator);
    EXPECT_TRUE(table->allowsSelection());

    auto header = table->tableHeaderView();
    // The line is the header's lone subview and sits flush with its bottom edge: 39.5 + 0.5 = 40.
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->frame(), pf::CGRectMake(0, 0, 320, 40));
    EXPECT_EQ(header->backgroundColor(), gColorBackground);
    ASSERT_EQ(header->subviews().size(), 1u);
    EXPECT_EQ(header->subviews()[0]->frame(), pf::CGRectMake(0, 39.5, 320, 0.5));
    EXPECT_EQ(header->subviews()[0]->backgroundColor(), gColorSeparator);
    auto footer = table->tableFooterView();
    ASSERT_NE(footer, nullptr);
    // In UIKit a plain table with a footer view draws no separators for empty rows below its last
    // one, so even an empty footer has a job.
    EXPECT_TRUE(footer->subviews().empty());
    EXPECT_EQ(footer->backgroundColor(), gColorBackground);

    struct Row {
        const char* image;
        const char* text;
    };
    const Row rows[] = {{"discovering/find_icon_tag_b.png", "HAVE_AN_EXCHANGE"},
                        {"discovering/find_icon_tag_c.png", "POP_VIDEO"},
                        {"discovering/find_icon_tag_a.png", "NEARBY_VIDEO"}};
    ASSERT_EQ(table->numberOfSections(), 1);
    ASSERT_EQ(table->numberOfRowsInSection(0), 3);
    for (long i = 0; i < 3; ++i) {
        SCOPED_TRACE(rows[i].text);
        // The cast gives null both for a row without a cell and for a cell of another class, so
        // the assertion after it covers the two and guards the reads below.
        auto* cell = dynamic_cast<ZRDiscoveringCell*>(table->cellForRowAtIndexPath(pf::NSIndexPath{0, i}));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->reuseIdentifier(), "CellIdentifier");
        auto picture = pf::UIImage::imageNamed(rows[i].image);
        ASSERT_NE(picture, nullptr);
        // Two pointers are compared, not pixels, so this relies on imageNamed giving the same
        // object for the same name.
        EXPECT_EQ(cell->imageView()->image(), picture);
        EXPECT_EQ(cell->textLabel()->text(), pf::localizedString(rows[i].text));
        // If the lookup handed back the key for want of a translation, the line above would still
        // pass; this one would not.
        EXPECT_NE(cell->textLabel()->text(), rows[i].text);
    }
    moretest::expectScreen(fx, "more_menu");
}

// Taps go through the driver, as a user's would, and the class name of the new top screen tells
// which one was pushed.
TEST(KMMoreViewController, EachRowPushesItsScreenAndShowsDeselectedOnTheWayBack) {
    struct Case {
        long row;
        const char* screen;
        bool hidesBottomBar;
    };
    const Case cases[] = {{0, "ZREncounterListViewController", true},
                          {1, "KMPopViewController", true},
                          {2, "KMNearbyActivitiesViewController", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        // A fresh fixture for every row starts the stack again with the menu alone, so two
        // controllers mean exactly one push.
        ShellScreenFixture fx;
        // The lists' first requests stay unanswered: the test looks at the pushes only.
        auto page = showMenu(fx);
        auto* table = page->tableView();
        fx.driver.tap(*table->cellForRowAtIndexPath(pf::NSIndexPath{0, c.row}));
        fx.settle();
        ASSERT_EQ(fx.navigation->viewControllers().size(), 2u);
        auto* top = fx.navigation->topViewController();
        EXPECT_STREQ(top->className(), c.screen);
        EXPECT_EQ(top->hidesBottomBarWhenPushed(), c.hidesBottomBar);

        // The pop is animated, so the top controller and the selection are read only after
        // settling.
        fx.navigation->popViewControllerAnimated(true);
        fx.settle();
        EXPECT_EQ(fx.navigation->topViewController(), page.get());
        // Looked at after the return only, so the test does not fix at which moment the row loses
        // its selection.
        EXPECT_FALSE(table->indexPathForSelectedRow().has_value());
    }
}

// Writes down the scroll events as text, in the order they arrive, so that a test can look at both
// their presence and their order.
struct RecordingScrollDelegate : pf::UIScrollViewDelegate {
    void scrollViewWillBeginDragging(pf::UIScrollView&) override { calls.push_back("will begin dragging"); }
    void scrollViewDidScroll(pf::UIScrollView&) override { calls.push_back("did scroll"); }
    void scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView&, bool decelerate) override {
        // The suffix keeps the two endings apart while leaving them a common prefix, which the
        // drag test searches for.
        calls.push_back(std::string("did end dragging") + (decelerate ? ", decelerating" : ""));
    }
    void scrollViewDidEndDecelerating(pf::UIScrollView&) override { calls.push_back("did end decelerating"); }
    std::vector<std::string> calls;
};

TEST(KMMoreViewController, APagerThatAddsItHearsItsTableScroll) {
    ShellScreenFixture fx;
    auto pager = pf::UIViewController::create<KMPagingViewController>();
    auto page = KMMoreViewController::create(nullptr);
    pager->addPageWithViewController(page);
    // Adding the page is enough to make the pager its scroll delegate; nobody sets it by hand. The
    // cast brings the pager to the delegate type, so that like pointers are compared.
    EXPECT_EQ(page->scrollViewDelegate(), std::static_pointer_cast<pf::UIScrollViewDelegate>(pager));
    // The pager places the page under its bar and strip, above the tab bar.
    EXPECT_EQ(page->bounds(), pf::CGRectMake(0, 104, 320, 568 - 104 - 49));

    // The events a drag of the table gives, passed on as they come.
    auto recorder = std::make_shared<RecordingScrollDelegate>();
    // Takes the pager's place as the delegate. It is set before the page is shown, so a scroll
    // event caused by the showing itself would be recorded too and would break the check that the
    // drag's start comes first.
    page->setScrollViewDelegate(recorder);
    fx.show(page);
    fx.settle();
    auto* table = page->tableView();
    fx.driver.drag(*table).to(0, 60).release(pf::CGPointMake(0, 300));
    fx.settle();
    ASSERT_FALSE(recorder->calls.empty());
    EXPECT_EQ(recorder->calls.front(), "will begin dragging");
    EXPECT_NE(std::find(recorder->calls.begin(), recorder->calls.end(), "did scroll"), recorder->calls.end());
    // Matches the prefix, so the drag may end with or without deceleration.
    EXPECT_NE(std::find_if(recorder->calls.begin(), recorder->calls.end(),
                           [](const std::string& call) { return call.starts_with("did end dragging"); }),
              recorder->calls.end());

    // Without a delegate the events go nowhere.
    page->setScrollViewDelegate(nullptr);
    // Cleared after the recorder is taken off, so whatever is found later can only have come from
    // the two direct calls below. Those calls must also get by with a null delegate.
    recorder->calls.clear();
    page->scrollViewDidScroll(*table);
    page->scrollViewDidEndDecelerating(*table);
    EXPECT_TRUE(recorder->calls.empty());
}

TEST(KMMoreViewController, IsTheHomePagersLastPageAndLeavesItsBarAloneForThePopularVideos) {
    ShellScreenFixture fx;
    auto home = pf::UIViewController::create<KMHomeViewController>();
    ASSERT_EQ(home->pages().size(), 4u);
    auto page = std::dynamic_pointer_cast<KMMoreViewController>(home->pages()[3]);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->homeViewController(), home);
    EXPECT_EQ(page->scrollViewDelegate(), std::static_pointer_cast<pf::UIScrollViewDelegate>(home));

    // Only the popular videos, which keep the system bar hidden under their own, ask the home pager to leave the
    // bar as it is when it goes (here nothing is pushed: the pager is in no navigation controller).
    auto table = ZRTableView::create(pf::CGRectMake(0, 0, 320, 400), pf::UITableViewStylePlain);
    // Row 1 goes last because the loop does not put the flag back between rows: a true left by it
    // could spoil the check of a row that came after.
    for (long row : {0L, 2L, 1L}) {
        SCOPED_TRACE(row);
        // Calls the handler directly with a spare table, as the page is not on screen yet and has
        // no cell to tap.
        page->tableViewDidSelectRowAtIndexPath(*table, pf::NSIndexPath{0, row});
        EXPECT_EQ(home->ignoreNavigationBarStateOnce(), row == 1);
    }

    // Shown as the home tab's last page.
    home->setIgnoreNavigationBarStateOnce(false);
    // The flag that row 1 left set has been cleared above, so the pager is shown with its usual
    // handling of the bar.
    fx.show(home);
    home->setSelectedIndex(3, false);
    fx.settle();
    EXPECT_EQ(home->selectedViewController(), page);
    moretest::expectScreen(fx, "more_menu_in_home");

    fx.driver.tap(*page->tableView()->cellForRowAtIndexPath(pf::NSIndexPath{0, 1}));
    fx.settle();
    EXPECT_STREQ(fx.navigation->topViewController()->className(), "KMPopViewController");
    // This time the push is real: leaving the home pager must not bring the system bar back over
    // the popular videos, which have their own.
    EXPECT_TRUE(fx.navigation->isNavigationBarHidden());
}

// ---- the user tile

struct RecordingTileDelegate : UserAvatarViewDelegate {
    // The tag is all the delegate is told, so it is what identifies the tile pressed.
    void userAvatarViewDidPress(long tag) override { tags.push_back(tag); }
    std::vector<long> tags;
};

// One tile goes through all the cases in turn, as a reused tile would, so each case also checks
// that nothing of the one before it is left.
TEST(UserGridView, ShowsAUsersAvatarDistanceAndGenderOrHidesWithoutOne) {
    ShellScreenFixture fx;
    auto host = pf::UIViewController::create<ZRViewController>();
    fx.show(host);
    auto tile = pf::UIView::create<UserGridView>(pf::CGRectMake(10, 100, 100, 100));
    tile->setTag(7);
    auto delegate = std::make_shared<RecordingTileDelegate>();
    tile->setDelegate(delegate);
    host->view()->addSubview(tile);

    // The strip along the bottom, the sign at its right end, the label filling the rest.
    auto* strip = tile->genderView()->superview();
    // The strip is reached through the sign it holds. The frames of the sign and the label below
    // are in the strip's coordinates, not the tile's.
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->superview(), tile.get());
    EXPECT_EQ(strip->frame(), pf::CGRectMake(0, 80, 100, 20));
    const pf::CGRect sign = tile->genderView()->frame();
    // The right edge is checked rather than the origin, so the sign's width may vary: it ends 4
    // short of the strip's 100.
    EXPECT_EQ(sign.origin.x + sign.size.width, 96);
    // Vertical centring without a division: a sign 12 high would have to start at 4, as 4 * 2 + 12
    // = 20.
    EXPECT_EQ(sign.origin.y * 2 + sign.size.height, 20);
    // The label starts at the left edge and stops where the sign begins, so the two cannot
    // overlap. Its height is centred as well: 4 + 12 + 4 = 20.
    EXPECT_EQ(tile->distanceLabel()->frame(), pf::CGRectMake(0, 4, sign.origin.x, 12));
    EXPECT_EQ(tile->distanceLabel()->textAlignment(), pf::UITextAlignmentCenter);
    EXPECT_TRUE(tile->isUserInteractionEnabled());

    struct Case {
        const char* what;
        const char* json; // null: no user
        bool hidden;
        const char* distance;
        // Null for the case without a user, where the loop goes on before comparing it.
        std::shared_ptr<const pf::UIImage> sign;
    };
    // The case without a user stands between two with one, so the tile has to hide and then show
    // itself again. A user with no gender gets the male sign, the same as sex 1.
    const Case cases[] = {
        {"a woman", R"({"userId":3,"petName":"Ann","sex":2,"distance":0.3})", false, nullptr, gFemaleIconImage},
        {"no user", nullptr, true, nullptr, nullptr},
        {"a man", R"({"userId":4,"petName":"Bo","sex":1,"distance":4.2})", false, nullptr, gMaleIconImage},
        {"no gender given", R"({"userId":5,"petName":"Cy"})", false, nullptr, gMaleIconImage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto user = c.json ? feedtest::userRecord(c.json) : nullptr;
        tile->setWithUserInfo(user);
        EXPECT_EQ(tile->isHidden(), c.hidden);
        if (!user) {
            continue;
        }
        // The expected text comes from the user itself, so this checks that the label shows it,
        // not how a distance is written.
        EXPECT_EQ(tile->distanceLabel()->text(), user->distanceForDisplay());
        EXPECT_EQ(tile->genderView()->image(), c.sign);
        // Without an avatar address the default avatar shows.
        EXPECT_EQ(tile->image(), gDefaultAvatarImage);
    }

    // Works because the last case left the tile visible; in UIKit a hidden view gets no touches.
    fx.driver.tap(*tile);
    EXPECT_EQ(delegate->tags, std::vector<long>{7});
}

} // namespace
