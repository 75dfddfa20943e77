/*
 * Puts the shared popup menu through placement, layout, drawing, row taps, dismissal and release.
 * A test typically fills the menu from sharedPopupMenu with addMenuItem, presents it from a
 * rectangle in some view and then reads the bubble, the ZRPopupMenuView that holds a button for
 * each item. MenuScreen records row actions and the will-hide notification in one events list, so
 * their order can be compared. The menu is state of the whole process: it stays current until its
 * fade-out ends or purge is called, so tests let time pass or purge before they ask for a new one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "WidgetsTestSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/CGPath.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/testing/Golden.h"
#include "widgets/controls/ZRPopupMenu.h"
#include "widgets/tests/ListWidgetsTestKit.h"

namespace {

using pf::CGRectMake;

// A screen with the shared menu released at the end, whatever the test left.
struct MenuScreen : WidgetScreen {
    std::vector<std::string> events;
    // Items hold their target weakly, so the screen has to own it for as long as rows may be
    // tapped. The number in it is not read.
    std::shared_ptr<int> target = std::make_shared<int>(0);
    pf::ObserverToken token;

    MenuScreen() {
        token = pf::NotificationCenter::defaultCenter().addObserverForName(
            ZRPopupMenuWillHideNotification, nullptr, nullptr, [this](const pf::Notification& note) {
                EXPECT_EQ(note.object(), nullptr);
                events.push_back("will hide");
            });
    }
    ~MenuScreen() {
        // Unregistered first, so that nothing posted from here on reaches the callback, which
        // writes to events through this. The purge then drops the shared menu even if a failed
        // assertion left it on screen or fading.
        pf::NotificationCenter::defaultCenter().removeObserver(token);
        ZRPopupMenu::purge();
    }

    // The returned closure captures the screen, so a row made with it may be tapped only while the
    // screen lives. It also checks that a tap passes a null argument.
    ZRPopupMenuItem::Action action(const std::string& name) {
        return [this, name](const pf::Id& argument) {
            EXPECT_EQ(argument, nullptr);
            events.push_back(name);
        };
    }
    // A menu of `rows` rows, each a 25-point picture without title.
    std::shared_ptr<ZRPopupMenu> pictureMenu(int rows) {
        // Rows are added to whatever the shared menu already holds, so the count is right only for
        // a fresh menu. A row comes out 44 points tall although its picture has 25.
        auto menu = ZRPopupMenu::sharedPopupMenu();
        for (int i = 0; i < rows; ++i) {
            menu->addMenuItem(widgets_test::discImage(25, gColorAccent), std::nullopt, target,
                              action("row " + std::to_string(i)));
        }
        return menu;
    }
};

TEST(ZRPopupMenuTest, SharedMenuIsAClearWindowAboveTheStatusBar) {
    MenuScreen s;
    // currentPopupMenu just looks and gives null before the first use; sharedPopupMenu makes the
    // menu and then returns the same one.
    EXPECT_EQ(ZRPopupMenu::currentPopupMenu(), nullptr);
    auto menu = ZRPopupMenu::sharedPopupMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(ZRPopupMenu::sharedPopupMenu(), menu);
    EXPECT_EQ(menu->frame(), gScreenBounds);
    EXPECT_EQ(menu->backgroundColor(), gColorClear);
    EXPECT_EQ(menu->windowLevel(), pf::UIWindowLevelStatusBar + 1);
    EXPECT_TRUE(menu->isHidden());
    EXPECT_TRUE(menu->menuItems().empty());
    EXPECT_EQ(menu->selectedIndex(), 0u);
    EXPECT_EQ(menu->popupMenuView(), nullptr) << "made at the first presentation";

    auto picture = widgets_test::discImage(25, gColorAccent);
    auto lit = widgets_test::discImage(25, gColorLink);
    menu->addMenuItem(picture, lit, "All", s.target, s.action("all"));
    menu->addMenuItem(picture, "Boys", s.target, s.action("boys"));
    menu->addMenuItem("Girls", s.target, s.action("girls"));
    // An item with neither picture nor title is accepted and keeps its place in the list.
    menu->addMenuItem(nullptr, std::nullopt, s.target, s.action("blank"));
    ASSERT_EQ(menu->menuItems().size(), 4u);
    const auto& items = menu->menuItems();
    EXPECT_EQ(items[0]->image(), picture);
    EXPECT_EQ(items[0]->highlightedImage(), lit);
    EXPECT_EQ(items[0]->title(), "All");
    // Without a highlighted picture the item keeps null there rather than a copy of the normal
    // one.
    EXPECT_EQ(items[1]->highlightedImage(), nullptr);
    EXPECT_EQ(items[2]->image(), nullptr);
    EXPECT_EQ(items[2]->title(), "Girls");
    EXPECT_FALSE(items[3]->title().has_value());
    EXPECT_EQ(items[3]->target().lock(), s.target);
}

// Where the bubble goes: 3 rows of 25-point pictures make a 75 x 144 menu, 10 rows a 75 x 452 one, on a 320 x 568
// screen with 5-point margins.
TEST(ZRPopupMenuTest, PlacementOverAnchorsAroundTheScreen) {
    // The direction tells where the menu goes from its anchor: 1 right, 2 left, 3 below, 4 above,
    // with the arrow on the side that faces the anchor. The frame is the menu grown by one point
    // on all sides. The arrow value counts from the menu's own edge, not the frame's, along the
    // side that carries the arrow.
    struct Case {
        const char* where;
        int rows;
        pf::CGRect anchor;
        int32_t direction;
        pf::CGRect frame;
        pf::CGFloat arrow;
    } cases[] = {
        {"top left, pushed right to the margin", 3, CGRectMake(20, 80, 40, 30), 3, CGRectMake(4, 109, 77, 146), 35},
        {"top right, pushed left", 3, CGRectMake(260, 80, 40, 30), 3, CGRectMake(239, 109, 77, 146), 40},
        {"bottom left, above", 3, CGRectMake(20, 450, 40, 30), 4, CGRectMake(4, 305, 77, 146), 35},
        {"bottom right, above", 3, CGRectMake(260, 450, 40, 30), 4, CGRectMake(239, 305, 77, 146), 40},
        {"just below the middle, above", 3, CGRectMake(140, 270, 40, 20), 4, CGRectMake(121.5f, 125, 77, 146), 37.5f},
        {"just above the middle, below", 3, CGRectMake(140, 268, 40, 20), 3, CGRectMake(121.5f, 287, 77, 146), 37.5f},
        {"tall menu, left half: right of it", 10, CGRectMake(20, 150, 40, 30), 1, CGRectMake(59, 4, 77, 454), 160},
        {"tall menu, right half: left of it", 10, CGRectMake(260, 150, 40, 30), 2, CGRectMake(184, 4, 77, 454), 160},
        {"tall menu, left half without room right of it: left, pushed right", 10, CGRectMake(20, 150, 260, 30), 2,
         CGRectMake(4, 4, 77, 454), 160},
        {"at the left edge: the arrow at the corner", 3, CGRectMake(0, 200, 10, 10), 3, CGRectMake(4, 209, 77, 146), 0},
        {"along the bottom edge", 3, CGRectMake(0, 548, 320, 20), 4, CGRectMake(121.5f, 403, 77, 146), 37.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        // A new screen for each case: its destructor purges the menu, so the rows of one case do
        // not pile up in the next.
        MenuScreen s;
        auto menu = s.pictureMenu(c.rows);
        // Traced for the first case: the anchor's middle is x 40, so a centred 75-point menu would
        // start at 2.5, and the margin moves it to 5. It hangs from the anchor's bottom, y 110.
        // With the extra point the frame is (4, 109, 77, 146). The arrow still aims at 40, which
        // is 40 - 5 = 35 along the menu.
        menu->presentMenuFromRect(c.anchor, s.window.get());
        s.driver.drain();
        auto* bubble = menu->popupMenuView();
        ASSERT_NE(bubble, nullptr);
        // A 452-point menu fits neither above nor below an anchor from y 150 to 180, so it goes
        // beside it. From x 60 there is room for 75 points on the right. With the 260-point
        // anchor, 280 + 75 runs past the margin at 315, so the menu goes left, and 20 - 75 is
        // pushed back to 5, over the anchor.
        EXPECT_EQ(bubble->arrowDirection(), c.direction);
        EXPECT_EQ(bubble->frame(), c.frame);
        // On a side arrow the value counts downwards: the anchor's middle at 165 less the menu's
        // top at 5 gives 160. An anchor whose middle is x 5, right at the margin, gives 0.
        EXPECT_EQ(bubble->arrowPosition(), c.arrow);
    }
}

TEST(ZRPopupMenuTest, AnchorInAnotherViewIsTakenToTheWindow) {
    MenuScreen s;
    auto bar = pf::UIView::create(CGRectMake(0, 20, 320, 44));
    s.window->addSubview(bar);
    auto menu = s.pictureMenu(2);
    // The rectangle is in the bar's coordinates, so its y 7 is 27 in the window; left unconverted,
    // the menu would hang from 37. The anchor's middle is x 290, and with the menu held at 240 the
    // arrow is 50 points along.
    menu->presentMenuFromRect(CGRectMake(270, 7, 40, 30), bar.get());
    s.driver.drain();
    EXPECT_EQ(menu->popupMenuView()->arrowDirection(), 3);
    EXPECT_EQ(menu->popupMenuView()->frame(), CGRectMake(239, 56, 77, 102)) << "below y 57, pushed left to 240";
    EXPECT_EQ(menu->popupMenuView()->arrowPosition(), 50);
}

TEST(ZRPopupMenuTest, BubbleLayoutPerArrowSide) {
    // A 77 x 146 bubble with three rows and the arrow 30 points along its side.
    struct Case {
        // The content box is the bubble less a one-point rim, less 12 points on the arrow's side.
        // That makes 146 - 2 - 12 = 132 high for directions 3 and 4, and 77 - 2 - 12 = 63 wide for
        // 1 and 2.
        int32_t direction;
        pf::CGRect content;
        pf::CGPoint tip, insideTip;
    } cases[] = {
        {3, CGRectMake(1, 13, 75, 132), {30, 0}, {30, 6}},
        {4, CGRectMake(1, 1, 75, 132), {30, 144}, {30, 138}},
        {1, CGRectMake(13, 1, 63, 144), {0, 30}, {6, 30}},
        {2, CGRectMake(1, 1, 63, 144), {75, 30}, {69, 30}},
    };
    MenuScreen s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        // Built without a menu, so the arrow side and position can be set freely instead of
        // following from an anchor.
        auto bubble = pf::UIView::create<ZRPopupMenuView>(CGRectMake(10, 100, 77, 146));
        std::vector<std::shared_ptr<pf::UIButton>> buttons;
        for (int i = 0; i < 3; ++i) {
            buttons.push_back(pf::UIButton::buttonWithType(pf::UIButtonTypeCustom));
        }
        bubble->setButtons(buttons);
        bubble->setArrowDirection(c.direction);
        bubble->setArrowPosition(30);
        s.window->addSubview(bubble);
        s.driver.drain();
        EXPECT_EQ(bubble->contentRect(), c.content);
        // Rows share the box in whole points: 132 / 3 is a step of 44 and 144 / 3 a step of 48. A
        // button is one point shorter than its step, which leaves a gap below it.
        const pf::CGFloat step = std::trunc(c.content.size.height / 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(buttons[size_t(i)]->frame(),
                      CGRectMake(c.content.origin.x, c.content.origin.y + i * step, c.content.size.width, step - 1));
            EXPECT_EQ(buttons[size_t(i)]->superview(), bubble.get());
        }
        auto path = bubble->drawPath();
        ASSERT_NE(path, nullptr);
        // The point lies 6 points from the tip and outside the content box, so nothing but the
        // arrow can cover it.
        EXPECT_TRUE(pf::CGPathContainsPoint(path, nullptr, c.insideTip, false)) << "the arrow";
        EXPECT_TRUE(pf::CGPathContainsPoint(path, nullptr, pf::CGPointMake(38, 73), false)) << "the box";
        // Points 0.3 in from two opposite corners are inside the plain rectangle, so they are left
        // out only if the corners are cut round.
        for (pf::CGPoint corner :
             {pf::CGPointMake(c.content.origin.x + 0.3f, c.content.origin.y + 0.3f),
              pf::CGPointMake(pf::CGRectGetMaxX(c.content) - 0.3f, pf::CGRectGetMaxY(c.content) - 0.3f)}) {
            EXPECT_FALSE(pf::CGPathContainsPoint(path, nullptr, corner, false)) << "round corners";
        }
        // The outline should reach the tip on the arrow's side and the content box on the other
        // three, and go no further. min and max pick whichever of the two sticks out.
        const pf::CGRect box = pf::CGPathGetBoundingBox(path);
        EXPECT_NEAR(box.origin.x, std::min(c.tip.x, c.content.origin.x), 0.01);
        EXPECT_NEAR(box.origin.y, std::min(c.tip.y, c.content.origin.y), 0.01);
        EXPECT_NEAR(pf::CGRectGetMaxX(box), std::max(c.tip.x, pf::CGRectGetMaxX(c.content)), 0.01);
        EXPECT_NEAR(pf::CGRectGetMaxY(box), std::max(c.tip.y, pf::CGRectGetMaxY(c.content)), 0.01);

        // Another list replaces the buttons in the bubble.
        auto other = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
        bubble->setButtons({other});
        s.driver.drain();
        EXPECT_EQ(buttons[0]->superview(), nullptr);
        EXPECT_EQ(other->frame(),
                  CGRectMake(c.content.origin.x, c.content.origin.y, c.content.size.width, c.content.size.height - 1))
            << "one row fills the box less a point";
        // All cases share one screen, so the bubble has to leave the window before the next one is
        // added.
        bubble->removeFromSuperview();
    }
}

TEST(ZRPopupMenuTest, RowsWithAndWithoutPictures) {
    MenuScreen s;
    auto star = widgets_test::discImage(25, gColorAccent);
    auto starOn = widgets_test::discImage(25, gColorLink);
    const pf::UIColor selectedTitle = pf::UIColor::colorWithRed(62 / 255.0f, 169 / 255.0f, 231 / 255.0f, 1);
    // Measured with the rows' font rather than written down, so the expected widths follow the
    // font's real metrics.
    const pf::CGSize all = pf::UIStringDrawing::sizeWithFont("All", gFont16);
    const pf::CGSize women = pf::UIStringDrawing::sizeWithFont("Women only", gFont16);
    {
        auto menu = ZRPopupMenu::sharedPopupMenu();
        menu->addMenuItem(star, starOn, "All", s.target, s.action("all"));
        menu->addMenuItem(star, starOn, "Women only", s.target, s.action("women"));
        menu->presentMenuFromRect(CGRectMake(140, 20, 40, 44), s.window.get());
        s.driver.drain();
        auto* bubble = menu->popupMenuView();
        // The width is 50 points of space, the 25-point picture, the widest title and the rim; the
        // height is 12 for the arrow, two rows of 44 and the rim, 102 in all.
        EXPECT_EQ(bubble->frame().size, pf::CGSizeMake(50 + 25 + women.width + 2, 12 + 2 * 44 + 2));
        ASSERT_EQ(bubble->buttons().size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            auto& button = *bubble->buttons()[i];
            EXPECT_EQ(button.tag(), long(i));
            EXPECT_EQ(button.titleEdgeInsets(), pf::UIEdgeInsetsMake(0, 25, 0, 10));
            // The right inset uses the widest title in both rows, so the short "All" gets the same
            // value as "Women only" and not one from its own width.
            EXPECT_EQ(button.imageEdgeInsets(), pf::UIEdgeInsetsMake(0, 15, 0, women.width + 25));
            EXPECT_EQ(button.imageForState(pf::UIControlStateNormal), star);
            EXPECT_EQ(button.imageForState(pf::UIControlStateSelected), starOn);
            EXPECT_EQ(button.contentHorizontalAlignment(), pf::UIControlContentHorizontalAlignmentLeft);
            EXPECT_EQ(button.titleLabel()->font(), pf::UIFont::systemFontOfSize(16));
            EXPECT_EQ(button.titleColorForState(pf::UIControlStateNormal), gColorTextGray);
            EXPECT_EQ(button.titleColorForState(pf::UIControlStateSelected), selectedTitle);
            EXPECT_EQ(button.isSelected(), i == 0) << "the first row unless told otherwise";
        }
        EXPECT_EQ(bubble->buttons()[0]->titleForState(pf::UIControlStateNormal), "All");
        // Drops the menu at once instead of waiting for a fade, so that the next block gets an
        // empty one from sharedPopupMenu.
        ZRPopupMenu::purge();
    }
    {
        // Titles only: as wide as the widest title and 50 more, no insets, centred; a tall font makes tall rows.
        auto menu = ZRPopupMenu::sharedPopupMenu();
        menu->addMenuItem("All", s.target, s.action("all"));
        menu->addMenuItem("Women only", s.target, s.action("women"));
        menu->addMenuItem(std::nullopt, s.target, s.action("none"));
        // Set on the menu before there is a bubble; the buttons show it once the menu is
        // presented.
        menu->setSelectedIndex(1);
        menu->presentMenuFromRect(CGRectMake(140, 20, 40, 44), s.window.get());
        s.driver.drain();
        auto* bubble = menu->popupMenuView();
        EXPECT_EQ(bubble->frame().size.width, 50 + women.width + 2);
        EXPECT_GE(women.width, all.width);
        ASSERT_EQ(bubble->buttons().size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            auto& button = *bubble->buttons()[i];
            EXPECT_EQ(button.titleEdgeInsets(), pf::UIEdgeInsets{});
            EXPECT_EQ(button.imageEdgeInsets(), pf::UIEdgeInsets{});
            EXPECT_EQ(button.currentImage(), nullptr);
            EXPECT_EQ(button.contentHorizontalAlignment(), pf::UIControlContentHorizontalAlignmentCenter);
            EXPECT_EQ(button.isSelected(), i == 1);
        }
        // An item without a title still gets a row, and its button has no title at all rather than
        // an empty one.
        EXPECT_FALSE(bubble->buttons()[2]->titleForState(pf::UIControlStateNormal).has_value());
        // The bubble's own setter moves the mark while the menu is up: the old row must lose it as
        // the new one gains it.
        bubble->setSelectedIndex(2);
        EXPECT_FALSE(bubble->buttons()[1]->isSelected());
        EXPECT_TRUE(bubble->buttons()[2]->isSelected());
        ZRPopupMenu::purge();
    }
    {
        // An index of the count or more selects no row; a big picture makes tall rows.
        auto menu = ZRPopupMenu::sharedPopupMenu();
        menu->addMenuItem(widgets_test::discImage(60, gColorAccent), "Big", s.target, s.action("big"));
        menu->addMenuItem("Small", s.target, s.action("small"));
        // Two rows have the indexes 0 and 1, so 2 is the first index that matches none.
        menu->setSelectedIndex(2);
        menu->presentMenuFromRect(CGRectMake(140, 20, 40, 44), s.window.get());
        s.driver.drain();
        auto* bubble = menu->popupMenuView();
        // The tallest row sets the height for both: the 60-point picture and one point more make
        // 61, above the usual 44. The frame is therefore 12 + 122 + 2 = 136 high, although the
        // second row is text only.
        EXPECT_EQ(bubble->frame().size.height, 12 + 2 * 61 + 2);
        for (const auto& button : bubble->buttons()) {
            EXPECT_FALSE(button->isSelected());
        }
        // The left inset is still 25 beside a 60-point picture, so it does not follow the
        // picture's width.
        EXPECT_EQ(bubble->buttons()[1]->titleEdgeInsets(), pf::UIEdgeInsetsMake(0, 25, 0, 10))
            << "another row's picture indents every title";
        EXPECT_EQ(bubble->buttons()[1]->imageEdgeInsets(), pf::UIEdgeInsets{});
    }
}

TEST(ZRPopupMenuTest, RowTapSendsItsActionBeforeTheNotificationAndTheFade) {
    MenuScreen s;
    auto menu = ZRPopupMenu::sharedPopupMenu();
    // Written out instead of made with action(), so that it can look at the bubble at the moment
    // it runs. An alpha of 1 there shows that the action comes before the fade-out starts.
    menu->addMenuItem("All", s.target, [&](const pf::Id& argument) {
        EXPECT_EQ(argument, nullptr);
        EXPECT_EQ(menu->popupMenuView()->alpha(), 1) << "not fading yet";
        s.events.push_back("all");
    });
    menu->addMenuItem("Boys", s.target, s.action("boys"));
    menu->addMenuItem("Girls", s.target, s.action("girls"));
    menu->presentMenuFromRect(CGRectMake(260, 20, 60, 44), s.window.get());
    EXPECT_FALSE(menu->isHidden());
    // alpha gives the value the animation ends at, so it reads 1 as soon as the fade-in begins and
    // 0 as soon as the fade-out does. To tell whether the fade-out is over, look at isHidden or
    // currentPopupMenu.
    EXPECT_EQ(menu->popupMenuView()->alpha(), 1) << "fading in";
    EXPECT_EQ(menu->popupMenuView()->superview(), menu.get());
    s.driver.advance(0.3);

    s.driver.tap(*menu->popupMenuView()->buttons()[0]);
    EXPECT_EQ(s.events, (std::vector<std::string>{"all", "will hide"}));
    EXPECT_EQ(menu->popupMenuView()->alpha(), 0) << "fading out";
    EXPECT_FALSE(menu->isHidden());
    EXPECT_EQ(ZRPopupMenu::currentPopupMenu(), menu);
    s.driver.advance(0.3);
    EXPECT_TRUE(menu->isHidden());
    EXPECT_EQ(ZRPopupMenu::currentPopupMenu(), nullptr) << "released after the fade";

    // The next use starts with a fresh, empty menu.
    auto next = ZRPopupMenu::sharedPopupMenu();
    // The test still holds the old menu, so the new one cannot have taken its address.
    EXPECT_NE(next, menu);
    EXPECT_TRUE(next->menuItems().empty());
    EXPECT_EQ(next->selectedIndex(), 0u);

    // A tap on the second row of the new menu sends only that row's action.
    next->addMenuItem("All", s.target, s.action("all"));
    next->addMenuItem("Boys", s.target, s.action("boys"));
    next->presentMenuFromRect(CGRectMake(260, 20, 60, 44), s.window.get());
    s.driver.advance(0.3);
    // Clears the entries of the first menu's tap, so the comparison below sees this tap alone.
    s.events.clear();
    s.driver.tap(*next->popupMenuView()->buttons()[1]);
    EXPECT_EQ(s.events, (std::vector<std::string>{"boys", "will hide"}));
    // Runs the second fade-out to its end, so that no animation is left when the screen is torn
    // down.
    EXPECT_TRUE(s.driver.settle(1)) << s.driver.lastReport();
}

TEST(ZRPopupMenuTest, TouchesOutsideTheRowsDismissWithoutAction) {
    MenuScreen s;
    auto below = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    // Covers the first of the two points below, so a touch that passed through the menu's window
    // would be counted.
    below->setFrame(CGRectMake(0, 400, 320, 100));
    int belowTaps = 0;
    below->addAction([&](pf::UIControl&, pf::UIEvent*) { ++belowTaps; }, pf::UIControlEventTouchUpInside);
    s.window->addSubview(below);
    // The anchor ends at y 64, so the bubble's frame starts at 63 and its rows at 76. The point
    // (280, 67) is thus in the arrow: part of the bubble, but of no row, and it dismisses like a
    // touch elsewhere.
    for (pf::CGPoint outside : {pf::CGPointMake(100, 450), pf::CGPointMake(280, 67)}) { // elsewhere; the arrow
        SCOPED_TRACE(outside.y);
        s.events.clear();
        auto menu = ZRPopupMenu::sharedPopupMenu();
        menu->addMenuItem("All", s.target, s.action("all"));
        menu->presentMenuFromRect(CGRectMake(260, 20, 40, 44), s.window.get());
        s.driver.advance(0.3);
        // Takes the arrow back to window coordinates; the 1 is the rim between the frame and the
        // menu's edge. The sum must be the anchor's middle, 260 + 20, however far the margin has
        // pushed the menu.
        EXPECT_EQ(menu->popupMenuView()->arrowPosition() + menu->popupMenuView()->frame().origin.x + 1, 280);
        s.driver.tap(outside);
        EXPECT_EQ(s.events, std::vector<std::string>{"will hide"});
        s.driver.advance(0.3);
        EXPECT_TRUE(menu->isHidden());
        EXPECT_EQ(ZRPopupMenu::currentPopupMenu(), nullptr);
    }
    EXPECT_EQ(belowTaps, 0) << "the menu's window takes every touch while it is up";
}

TEST(ZRPopupMenuTest, AnEmptyMenuShowsAnEmptyBubble) {
    MenuScreen s;
    auto menu = ZRPopupMenu::sharedPopupMenu();
    menu->presentMenuFromRect(CGRectMake(140, 100, 40, 30), s.window.get());
    s.driver.advance(0.3);
    auto* bubble = menu->popupMenuView();
    ASSERT_NE(bubble, nullptr);
    // Without rows the fixed parts remain: 50 wide, 12 high for the arrow, and the rim. Centred on
    // x 160 the menu starts at 135 and its frame at 134. The content box is left with a height of
    // 14 - 2 - 12 = 0.
    EXPECT_EQ(bubble->frame(), CGRectMake(134, 129, 52, 14));
    EXPECT_TRUE(bubble->buttons().empty());
    EXPECT_EQ(bubble->contentRect(), CGRectMake(1, 13, 50, 0));
    // Drawing has to cope with no rows to share the box and no height in it; the picture itself is
    // not compared.
    EXPECT_NE(pf::Renderer::render(2), nullptr);
    s.driver.tap(pf::CGPointMake(20, 300));
    EXPECT_EQ(s.events, std::vector<std::string>{"will hide"});
    EXPECT_TRUE(s.driver.settle(1)) << s.driver.lastReport();
    EXPECT_EQ(ZRPopupMenu::currentPopupMenu(), nullptr);
}

TEST(ZRPopupMenuTest, ARowWhoseTargetHasGoneOnlyCloses) {
    MenuScreen s;
    auto gone = std::make_shared<int>(1);
    auto menu = ZRPopupMenu::sharedPopupMenu();
    // Three ways to have nothing to call: a target that dies later, a target that was not there
    // from the start, and a live target with a null action.
    menu->addMenuItem("Gone", gone, s.action("gone"));
    menu->addMenuItem("Never had one", std::weak_ptr<const void>(), s.action("none"));
    menu->addMenuItem("No action", s.target, nullptr);
    menu->presentMenuFromRect(CGRectMake(140, 100, 40, 30), s.window.get());
    s.driver.advance(0.3);
    // gone is the only owner, so the target ends here while its row is on screen. The item finds
    // out through its weak pointer, and sendAction then returns false without calling the action.
    gone.reset();
    EXPECT_FALSE(menu->menuItems()[0]->sendAction());
    EXPECT_FALSE(menu->menuItems()[1]->sendAction());
    EXPECT_FALSE(menu->menuItems()[2]->sendAction());
    // Closing does not depend on whether an action ran, so the tap still posts the notification
    // and fades the menu out.
    s.driver.tap(*menu->popupMenuView()->buttons()[0]);
    EXPECT_EQ(s.events, std::vector<std::string>{"will hide"});
    EXPECT_TRUE(s.driver.settle(1)) << s.driver.lastReport();
    EXPECT_EQ(ZRPopupMenu::currentPopupMenu(), nullptr);
}

// Presented again while up, the one bubble shows only the new rows; a single row has no separator.
TEST(ZRPopupMenuTest, PresentedAgainShowsOnlyTheNewRows) {
    MenuScreen s;
    s.window->setBackgroundColor(gColorWhite);
    auto menu = ZRPopupMenu::sharedPopupMenu();
    menu->addMenuItem("All", s.target, s.action("all"));
    menu->presentMenuFromRect(CGRectMake(140, 60, 40, 30), s.window.get());
    s.driver.advance(0.3);
    auto* bubble = menu->popupMenuView();
    const pf::CGRect k = bubble->contentRect();
    EXPECT_EQ(bubble->buttons()[0]->frame().size.height, k.size.height - 1);
    auto shot = pf::Renderer::render(2);
    // Half the height is where a menu of two rows would have its separator, and 10 points in is
    // past the line's start. The null view stands for window coordinates, which are doubled below
    // for the shot at scale 2.
    const pf::CGPoint middle =
        bubble->convertPointToView(pf::CGPointMake(k.origin.x + 10, k.origin.y + k.size.height / 2 + 0.5f), nullptr);
    EXPECT_TRUE(pixelNear(shot, int(2 * middle.x), int(2 * middle.y), opaquePixel(gColorBackground))) << "no separator";

    // Kept so that its superview can be read after the bubble has dropped it.
    auto first = bubble->buttons()[0];
    // Held weakly: a bubble made again could take the old one's address.
    std::weak_ptr<pf::Object> shownBubble = bubble->self();
    // The menu is still up and keeps its first item, so presenting it again shows two rows, with
    // new buttons for both.
    menu->addMenuItem("Boys", s.target, s.action("boys"));
    menu->presentMenuFromRect(CGRectMake(140, 60, 40, 30), s.window.get());
    s.driver.advance(0.3);
    // Fatal on purpose: the raw pointer bubble is used below and is valid only if the same bubble
    // is still alive.
    ASSERT_EQ(menu->popupMenuView(), shownBubble.lock().get());
    EXPECT_EQ(first->superview(), nullptr);
    ASSERT_EQ(bubble->buttons().size(), 2u);
    // Counted beside the buttons, so that an old button left behind in the view would show up.
    EXPECT_EQ(bubble->subviews().size(), 2u);
    s.driver.tap(*bubble->buttons()[1]);
    EXPECT_EQ(s.events, (std::vector<std::string>{"boys", "will hide"}));
    EXPECT_TRUE(s.driver.settle(1)) << s.driver.lastReport();
}

// A second dismissal during the fade-out releases only its own menu, never one made after it.
TEST(ZRPopupMenuTest, ALateFadeLeavesTheNextMenuAlone) {
    MenuScreen s;
    auto first = ZRPopupMenu::sharedPopupMenu();
    first->addMenuItem("All", s.target, s.action("all"));
    first->presentMenuFromRect(CGRectMake(140, 100, 40, 30), s.window.get());
    s.driver.advance(0.3);
    first->dismiss();
    s.driver.advance(0.1);
    // 0.1 s after dismiss the first fade is still running and the window still takes touches. The
    // tap therefore dismisses the same menu again, with a second notification and a second fade.
    s.driver.tap(pf::CGPointMake(20, 400)); // outside, while fading
    EXPECT_EQ(s.events, (std::vector<std::string>{"will hide", "will hide"}));
    // The first fade, replaced by the second, reports its end here and releases the menu. The
    // second fade has not run its time yet.
    s.driver.drain();
    EXPECT_EQ(ZRPopupMenu::currentPopupMenu(), nullptr) << "the superseded fade has ended";

    auto second = ZRPopupMenu::sharedPopupMenu();
    EXPECT_NE(second, first);
    second->addMenuItem("Boys", s.target, s.action("boys"));
    second->presentMenuFromRect(CGRectMake(140, 100, 40, 30), s.window.get());
    // The first menu's second fade ends within this time, when another menu is already current. If
    // its end released whatever is current instead of its own menu, second would be gone in the
    // checks below.
    s.driver.advance(0.3);
    EXPECT_TRUE(first->isHidden());
    EXPECT_EQ(ZRPopupMenu::currentPopupMenu(), second);
    EXPECT_FALSE(second->isHidden());
    s.driver.tap(*second->popupMenuView()->buttons()[0]);
    // Read from the back, since the two entries of the first menu are still at the front.
    EXPECT_EQ(s.events.back(), "will hide");
    EXPECT_EQ(s.events[s.events.size() - 2], "boys");
    EXPECT_TRUE(s.driver.settle(1)) << s.driver.lastReport();
    EXPECT_EQ(ZRPopupMenu::currentPopupMenu(), nullptr);
}

// Pixels of a three-row bubble: fill, outline, separators between rows only.
TEST(ZRPopupMenuTest, BubblePixels) {
    MenuScreen s;
    s.window->setBackgroundColor(gColorWhite);
    auto menu = s.pictureMenu(3);
    menu->presentMenuFromRect(CGRectMake(140, 60, 40, 30), s.window.get());
    s.driver.advance(0.3);
    auto* bubble = menu->popupMenuView();
    // Fatal because px has this origin written into it; with the bubble elsewhere the samples
    // would hit the wrong pixels.
    ASSERT_EQ(bubble->frame(), CGRectMake(121.5f, 89, 77, 146));
    const pf::CGRect k = bubble->contentRect(); // (1, 13, 75, 132) in the bubble
    auto shot = pf::Renderer::render(2);
    auto px = [&](pf::CGFloat x, pf::CGFloat y) { // a point of the bubble, as a pixel of the shot
        return std::make_pair(int(2 * (121.5f + x)), int(2 * (89 + y)));
    };
    const uint32_t fill = opaquePixel(gColorBackground), border = opaquePixel(gColorAccent),
                   separator = opaquePixel(gColorSeparator), white = 0xFFFFFFFF;
    // A third of the way down is 13 + 44 + 0.5 = 57.5 in the bubble, which is 146.5 on the screen
    // and pixel row 293. Across, 1 + 10 = 11 in the bubble is 132.5 on the screen and pixel 265.
    auto [sx, sy] = px(k.origin.x + 10, k.origin.y + k.size.height / 3 + 0.5f);
    EXPECT_TRUE(pixelNear(shot, sx, sy, separator)) << "between the first two rows";
    auto [sx2, sy2] = px(k.origin.x + 10, k.origin.y + 2 * k.size.height / 3 + 0.5f);
    EXPECT_TRUE(pixelNear(shot, sx2, sy2, separator));
    auto [fx, fy] = px(k.origin.x + 10, k.origin.y + 10);
    EXPECT_TRUE(pixelNear(shot, fx, fy, fill));
    // At the height of the first separator, but 5 points in instead of 10, so the line has not
    // begun and the fill shows.
    auto [ex, ey] = px(k.origin.x + 5, k.origin.y + k.size.height / 3 + 0.5f);
    EXPECT_TRUE(pixelNear(shot, ex, ey, fill)) << "separators start 8 points in";
    auto [lx, ly] = px(1, 70);
    EXPECT_TRUE(pixelNear(shot, lx, ly, border)) << "the outline";
    // The box begins at y 13, so at y 8 the fill can come only from the arrow.
    auto [ax, ay] = px(bubble->arrowPosition(), 8);
    EXPECT_TRUE(pixelNear(shot, ax, ay, fill)) << "inside the arrow";
    // The exact corner of the box lies outside the rounded outline, so the white set on the window
    // above shows there.
    auto [cx, cy] = px(k.origin.x, k.origin.y);
    EXPECT_TRUE(pixelNear(shot, cx, cy, white)) << "a round corner";
}

// The gender filter of a list screen, opened downwards from the filter button of its bar.
TEST(PopupMenuScreens, GenderFilterOpenedDownwards) {
    MenuScreen s;
    s.window->setBackgroundColor(gColorBackground);
    auto bar = pf::UIView::create(CGRectMake(0, 0, 320, 64));
    bar->setBackgroundColor(gColorTint);
    auto title = pf::UIView::create<pf::UILabel>(CGRectMake(60, 27, 200, 24));
    title->setText("Nearby");
    title->setFont(gBoldFont19);
    title->setTextColor(gColorWhite);
    title->setTextAlignment(pf::UITextAlignmentCenter);
    title->setBackgroundColor(gColorClear);
    bar->addSubview(title);
    auto filter = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    filter->setFrame(CGRectMake(262, 20, 58, 44));
    filter->setTitle("Filter", pf::UIControlStateNormal);
    filter->setTitleColor(gColorWhite, pf::UIControlStateNormal);
    filter->titleLabel()->setFont(gFont16);
    bar->addSubview(filter);
    s.window->addSubview(bar);
    // The list under the menu.
    const char* people[] = {"Lina", "Marco", "Aiko", "Tom", "Sofia", "Ravi", "Emma", "Noah", "Mia"};
    // Nine rows of 56 points from y 64 end at 568, the bottom of the screen.
    pf::CGFloat y = 64;
    for (const char* name : people) {
        auto row = pf::UIView::create(CGRectMake(0, y, 320, 56));
        row->setBackgroundColor(gColorBackground);
        auto avatar = pf::UIView::create(CGRectMake(12, 8, 40, 40));
        avatar->setBackgroundColor(gColorSelectedTint);
        avatar->layer()->setCornerRadius(20);
        row->addSubview(avatar);
        auto text = pf::UIView::create<pf::UILabel>(CGRectMake(64, 8, 180, 22));
        text->setText(name);
        text->setFont(gFont16);
        text->setTextColor(gColorWhite);
        text->setBackgroundColor(gColorClear);
        row->addSubview(text);
        auto detail = pf::UIView::create<pf::UILabel>(CGRectMake(64, 30, 180, 18));
        // Whole-number division gives each row its own distance: y 64 makes 1, y 120 makes 2, and
        // the last row, at y 512, makes 9.
        detail->setText(std::to_string(int(y / 56)) + ".2 km away");
        detail->setFont(gFont13);
        detail->setTextColor(gColorTextGray);
        detail->setBackgroundColor(gColorClear);
        row->addSubview(detail);
        auto line = pf::UIView::create(CGRectMake(64, 55, 256, 1));
        line->setBackgroundColor(gColorSeparator);
        row->addSubview(line);
        // Rows go in below the bar, which stays on top although it was added first.
        s.window->insertSubviewBelowSubview(row, bar.get());
        y += 56;
    }

    auto everyone = widgets_test::discImage(13, gColorTextLightGray);
    auto everyoneOn = widgets_test::discImage(13, gColorWhite);
    auto menu = ZRPopupMenu::sharedPopupMenu();
    menu->addMenuItem(everyone, everyoneOn, "Everyone", s.target, s.action("all"));
    // This row and the next use one picture for both states, so being selected shows in the
    // title's colour and not in the picture.
    menu->addMenuItem(gMaleIconImage, gMaleIconImage, "Boys only", s.target, s.action("boys"));
    menu->addMenuItem(gFemaleIconImage, gFemaleIconImage, "Girls only", s.target, s.action("girls"));
    menu->setSelectedIndex(1);
    // bounds is in the button's own coordinates, so the button goes along as the view. The anchor
    // becomes (262, 20, 58, 44) in the window, and the menu hangs from y 64, the lower edge of the
    // bar.
    menu->presentMenuFromRect(filter->bounds(), filter.get());
    // The fade-in has to be over, or the goldens would catch a half-faded menu.
    s.driver.advance(0.3);
    EXPECT_EQ(menu->popupMenuView()->arrowDirection(), 3);
    KM_EXPECT_TEXT_GOLDEN(widgetGoldens(), "popup-menu-down", s.driver.describe());
    KM_EXPECT_GOLDEN(widgetGoldens(), "popup-menu-down@2", pf::Renderer::render(2));
    EXPECT_NE(s.driver.screenshot("popup-menu-down", 2), nullptr);
}

// The three other directions, as text.
TEST(PopupMenuScreens, OpenedUpLeftAndRight) {
    struct Case {
        const char* name;
        // Ten rows fit neither above nor below an anchor from y 100 to 140, so the menu goes to
        // the side with room: right of x 60 or left of x 260. Three rows fit above y 500.
        pf::CGRect anchor;
        int rows;
        int32_t direction;
    } cases[] = {{"popup-menu-up", CGRectMake(20, 500, 60, 44), 3, 4},
                 {"popup-menu-right", CGRectMake(10, 100, 50, 40), 10, 1},
                 {"popup-menu-left", CGRectMake(260, 100, 50, 40), 10, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The menu is still up when a case ends; this screen's destructor purges it, so the next
        // case starts with an empty one.
        MenuScreen s;
        auto menu = ZRPopupMenu::sharedPopupMenu();
        for (int i = 0; i < c.rows; ++i) {
            menu->addMenuItem("Type " + std::to_string(i + 1), s.target, s.action("type"));
        }
        menu->presentMenuFromRect(c.anchor, s.window.get());
        s.driver.advance(0.3);
        EXPECT_EQ(menu->popupMenuView()->arrowDirection(), c.direction);
        KM_EXPECT_TEXT_GOLDEN(widgetGoldens(), c.name, s.driver.describe());
        // The text is what gets compared; the screenshot is only checked to have been made.
        EXPECT_NE(s.driver.screenshot(c.name, 2), nullptr);
    }
}

} // namespace
