/*
 * Checks the layout of bars, the turning of windows, and modal presentation, by building small
 * view trees and reading back frames, logs and callbacks. A UIDriver stands in for the user and
 * the clock: it rotates the device, taps, and runs pending passes and animations, so results that
 * come later are checked only after drain or settle. Frames are worked out for a screen of 320 by
 * 568 points, except where a test installs a pad profile. Callbacks write into logs owned by the
 * test, which makes the order of events comparable as one list. Hooks, appearance values and the
 * current profile belong to a class or to the process, not to one object.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/device/DeviceProfile.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/String.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/SKStoreProductViewController.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImagePickerController.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UITabBarController.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/UIDriver.h"

namespace pf {
namespace {

using Lines = std::vector<std::string>;

// Rects are compared as text, so a failed check shows both of them as readable numbers.
std::string rectText(CGRect r) {
    return NSStringFromCGRect(r);
}

// A view controller that logs its two rotation callbacks and can be told which orientations it
// accepts. It has to be given a log before anything turns, since the callbacks write to it without
// a test for null.
class Turner : public UIViewController {
public:
    std::string name;
    Lines* log = nullptr;
    unsigned mask = 0; // 0: the default
    unsigned supportedInterfaceOrientations() const override {
        // Because 0 stands for the default, a controller that accepts no orientation at all cannot
        // be expressed here.
        return mask ? mask : UIViewController::supportedInterfaceOrientations();
    }
    void willRotateToInterfaceOrientation(UIInterfaceOrientation o, double duration) override {
        // std::to_string prints six decimals, such as "0.400000"; the first three characters give
        // "0.4".
        log->push_back(name + " willRotate " + std::to_string(o) + " " + std::to_string(duration).substr(0, 3));
    }
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation from) override {
        // Logs both the orientation left and the current one, which shows that the controller has
        // its new orientation by the time this is called: "from 1 now 4".
        log->push_back(name + " didRotate from " + std::to_string(from) + " now " +
                       std::to_string(interfaceOrientation()));
    }
};

// Makes a Turner ready for use. It keeps a pointer to the log, so the log must live as long as the
// controller can be rotated.
std::shared_ptr<Turner> turner(const std::string& name, Lines& log, unsigned mask = 0) {
    auto t = UIViewController::create<Turner>();
    t->name = name;
    t->log = &log;
    t->mask = mask;
    return t;
}

// Two windows are on screen and only the key one may decide on a turn and carry it out.
// Notifications and controller callbacks share one log, so the list also fixes that the status bar
// changes before the controllers hear of it.
TEST(Rotation, LandscapeReachesTheAgreeingKeyWindowOnly) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    Lines log;
    std::vector<ObserverToken> tokens;
    auto& center = NotificationCenter::defaultCenter();
    for (const char* name :
         {UIDeviceOrientationDidChangeNotification, UIApplicationWillChangeStatusBarOrientationNotification,
          UIApplicationDidChangeStatusBarOrientationNotification}) {
        tokens.push_back(center.addObserverForName(name, nullptr, nullptr,
                                                   [&log](const Notification& n) { log.push_back(n.name()); }));
    }
    // The device announces its orientation only while it has been asked to; without this the first
    // line of each expected log would be missing.
    UIDevice::currentDevice().beginGeneratingDeviceOrientationNotifications();

    // Below: a portrait-only root. Above, key: a navigation controller forwarding to its top.
    auto below = UIView::create<UIWindow>(UIScreen::mainScreen().bounds());
    auto portrait = turner("Portrait", log, UIInterfaceOrientationMaskPortrait);
    below->setRootViewController(portrait);
    below->makeKeyAndVisible();
    auto above = UIView::create<UIWindow>(UIScreen::mainScreen().bounds());
    auto top = turner("Top", log);
    auto nav = UINavigationController::createWithRootViewController(top);
    above->setRootViewController(nav);
    // Takes key from the window below, which stays visible and so could turn by mistake.
    above->makeKeyAndVisible();
    driver.drain();

    // Interface and device turn opposite ways: a device at landscape right gives an interface at
    // landscape left, logged as 4.
    driver.rotate(UIDeviceOrientationLandscapeRight);
    EXPECT_EQ(log,
              (Lines{UIDeviceOrientationDidChangeNotification, UIApplicationWillChangeStatusBarOrientationNotification,
                     UIApplicationDidChangeStatusBarOrientationNotification, "Top willRotate 4 0.4",
                     "Top didRotate from 1 now 4"}));
    EXPECT_EQ(UIApplication::sharedApplication().statusBarOrientation(), UIInterfaceOrientationLandscapeLeft);
    // The view turns by its transform: its bounds become 568 by 320, while its frame, measured in
    // the window's coordinates, stays 320 by 568. The top controller's view lies inside the turned
    // one, so its frame is the wide one.
    EXPECT_EQ(rectText(nav->view()->bounds()), rectText(CGRectMake(0, 0, 568, 320)));
    EXPECT_EQ(rectText(nav->view()->frame()), rectText(CGRectMake(0, 0, 320, 568)));
    EXPECT_EQ(rectText(top->view()->frame()), rectText(CGRectMake(0, 0, 568, 320))); // laid out again
    // The other window keeps its size and orientation, though the status bar has turned.
    EXPECT_EQ(rectText(portrait->view()->bounds()), rectText(CGRectMake(0, 0, 320, 568)));
    EXPECT_EQ(portrait->interfaceOrientation(), UIInterfaceOrientationPortrait);
    EXPECT_EQ(nav->interfaceOrientation(), UIInterfaceOrientationLandscapeLeft);

    // A new root of a turned window takes its orientation over.
    auto next = turner("Next", log);
    above->setRootViewController(next);
    EXPECT_EQ(rectText(next->view()->bounds()), rectText(CGRectMake(0, 0, 568, 320)));
    EXPECT_EQ(next->interfaceOrientation(), UIInterfaceOrientationLandscapeLeft);

    // Upside down is not among a phone's defaults: nothing turns, the status bar stays.
    log.clear();
    driver.rotate(UIDeviceOrientationPortraitUpsideDown);
    EXPECT_EQ(log, (Lines{UIDeviceOrientationDidChangeNotification}));
    EXPECT_EQ(UIApplication::sharedApplication().statusBarOrientation(), UIInterfaceOrientationLandscapeLeft);

    // When the key window refuses, no window turns.
    log.clear();
    // The portrait-only window is key now and refuses landscape. The window above would accept it,
    // but its controller logs nothing, because it is not asked.
    below->makeKeyWindow();
    driver.rotate(UIDeviceOrientationLandscapeLeft);
    EXPECT_EQ(log, (Lines{UIDeviceOrientationDidChangeNotification}));
    // The observers hold a reference to the local log, so they must not outlive it.
    for (auto t : tokens) {
        center.removeObserver(t);
    }
}

// Uses a navigation bar with no navigation controller, so the bar alone has to place its items,
// make its labels and back button, and pop. Labels and item views are made or moved by layout,
// which is why layoutIfNeeded comes before the checks that read them.
TEST(Bars, StandaloneBarWithPromptAndItems) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    auto bar = UIView::create<UINavigationBar>(CGRectMake(0, 0, 320, 44));
    auto item = UINavigationItem::create("Login");
    auto cancel = UIBarButtonItem::createWithSystemItem(UIBarButtonSystemItemCancel);
    auto done = UIBarButtonItem::createWithSystemItem(UIBarButtonSystemItemDone);
    item->setLeftBarButtonItem(cancel);
    item->setRightBarButtonItem(done);
    bar->pushNavigationItem(item, false);
    bar->sizeToFit();
    EXPECT_EQ(bar->bounds().size.height, 44);
    EXPECT_EQ(cancel->title(), "Cancel");
    EXPECT_EQ(done->style(), UIBarButtonItemStyleDone);
    EXPECT_EQ(done->view(), nullptr); // made once placed

    item->setPrompt("Login to this secure server.");
    bar->sizeToFit();
    // The prompt adds a row of 30 points above the usual 44.
    EXPECT_EQ(bar->bounds().size.height, 74);
    bar->layoutIfNeeded();
    ASSERT_NE(bar->promptLabel(), nullptr);
    EXPECT_EQ(bar->promptLabel()->text(), "Login to this secure server.");
    EXPECT_EQ(rectText(bar->promptLabel()->frame()), rectText(CGRectMake(0, 0, 320, 30)));
    // Items sit in the 44-point row under the prompt; their views lie on the bar.
    ASSERT_NE(done->view(), nullptr);
    EXPECT_EQ(done->view()->superview(), bar.get());
    EXPECT_GE(cancel->view()->frame().origin.y, 30);
    // Items keep 8 points from the edge of the bar: 320 - 8 = 312.
    EXPECT_EQ(CGRectGetMaxX(done->view()->frame()), 312);
    EXPECT_EQ(bar->titleLabel()->text(), "Login");
    EXPECT_NEAR(CGRectGetMidX(bar->titleLabel()->frame()), 160, 0.5); // centred on whole points

    // Without a prompt, back to 44; a second item gets a back button titled by the first.
    item->setPrompt("");
    // Clears the first item's own left button, so that after the push below the left side belongs
    // to the back button alone.
    item->setLeftBarButtonItem(nullptr);
    bar->pushNavigationItem(UINavigationItem::create("Detail"), false);
    bar->sizeToFit();
    bar->layoutIfNeeded();
    EXPECT_EQ(bar->bounds().size.height, 44);
    ASSERT_NE(bar->backButton(), nullptr);
    EXPECT_EQ(bar->backButton()->titleForState(UIControlStateNormal).value_or(""), "Login");
    // The label is kept but taken off the bar, so its superview is null while the label itself can
    // still be asked.
    EXPECT_EQ(bar->promptLabel()->superview(), nullptr);
    // The level below's back item names the button; a title view replaces the title; a hidden back button goes.
    item->setBackBarButtonItem(UIBarButtonItem::createWithTitle("Up", UIBarButtonItemStylePlain));
    auto titleView = UIView::create(CGRectMake(0, 0, 200, 60));
    bar->topItem()->setTitleView(titleView);
    bar->layoutIfNeeded();
    EXPECT_EQ(bar->backButton()->titleForState(UIControlStateNormal).value_or(""), "Up");
    // The view keeps its width of 200 and is centred, (320 - 200) / 2 = 60, while its height of 60
    // is cut to the bar's 44.
    EXPECT_EQ(rectText(titleView->frame()), rectText(CGRectMake(60, 0, 200, 44)));
    EXPECT_EQ(bar->titleLabel()->superview(), nullptr);
    // Hiding takes the button off the bar but does not destroy it; clearing the flag and laying
    // out again makes it ready for the tap below.
    bar->topItem()->setHidesBackButton(true);
    bar->layoutIfNeeded();
    EXPECT_EQ(bar->backButton()->superview(), nullptr);
    bar->topItem()->setHidesBackButton(false);
    bar->layoutIfNeeded();
    // Its tap pops the item.
    bar->backButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    // The first item is on top again; with no controller involved the bar has changed its own
    // stack.
    EXPECT_EQ(bar->topItem(), item.get());
    bar->layoutIfNeeded();
    // The popped item's title view must leave the bar as well, or it would lie over the title of
    // the item below.
    EXPECT_EQ(titleView->superview(), nullptr);
}

// A title view as wide as the bar keeps clear of the items: narrowed to the room between them, so a tap on an item
// reaches the item.
TEST(Bars, AWideTitleViewLeavesTheItemsUncovered) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    // Items sit 8 points in, so a left item of 40 ends at 48 and leaves 320 - 48 = 272; one on
    // each side leaves 224. A title that fits is centred: (320 - 100) / 2 = 110. If centring would
    // overlap an item, it moves before it shrinks: 150 wide would start at 85, so it starts at
    // 108, where the left item ends. With 150 on both sides the room runs from 158 to 162, 4
    // points.
    const struct {
        const char* name;
        CGFloat leftWidth;  // 0: no left item
        CGFloat rightWidth; // 0: no right item
        CGFloat titleWidth;
        CGRect frame;
    } cases[] = {
        {"no items", 0, 0, 320, CGRectMake(0, 0, 320, 44)},
        {"a narrow title between items", 40, 40, 100, CGRectMake(110, 0, 100, 44)},
        {"left item", 40, 0, 320, CGRectMake(48, 0, 272, 44)},
        {"right item", 0, 40, 320, CGRectMake(0, 0, 272, 44)},
        {"both items", 40, 40, 320, CGRectMake(48, 0, 224, 44)},
        {"off centre", 100, 0, 150, CGRectMake(108, 0, 150, 44)},
        {"no room", 150, 150, 320, CGRectMake(158, 0, 4, 44)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bar = UIView::create<UINavigationBar>(CGRectMake(0, 0, 320, 44));
        auto item = UINavigationItem::create("Title");
        auto titleView = UIView::create(CGRectMake(0, 0, c.titleWidth, 44));
        item->setTitleView(titleView);
        // Kept outside the branch because the hit test at the end of the loop needs it; it stays
        // null in the rows without a left item.
        std::shared_ptr<UIView> leftView;
        if (c.leftWidth > 0) {
            leftView = UIView::create(CGRectMake(0, 0, c.leftWidth, 44));
            item->setLeftBarButtonItem(UIBarButtonItem::createWithCustomView(leftView));
        }
        if (c.rightWidth > 0) {
            item->setRightBarButtonItem(
                UIBarButtonItem::createWithCustomView(UIView::create(CGRectMake(0, 0, c.rightWidth, 44))));
        }
        bar->setItems({item});
        bar->layoutIfNeeded();
        EXPECT_EQ(rectText(titleView->frame()), rectText(c.frame));
        if (leftView) {
            // The point at x 10 lies inside the left view, which begins at 8. A title view left at
            // full width would cover it and take the touch.
            EXPECT_EQ(bar->hitTest(CGPointMake(10, 22), nullptr), leftView.get());
        }
    }
}

// A narrow button reaches beyond its own frame to catch a finger beside it, while a button of full
// width does not. The table probes the reach with hit tests, and the tap at the end sends a touch
// through the window.
TEST(Bars, ASlimItemAnswersAFingerBesideIt) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    auto window = UIWindow::create<UIWindow>(UIScreen::mainScreen().bounds());
    window->makeKeyAndVisible();
    auto bar = UIView::create<UINavigationBar>(CGRectMake(0, 20, 320, 44));
    window->addSubview(bar);
    auto item = UINavigationItem::create("Title");
    // A 13-point arrow on the left (at x 8 to 21) and a 44-point button on the right (at x 268 to 312).
    auto slim = UIButton::buttonWithType(UIButtonTypeCustom);
    slim->setFrame(CGRectMake(0, 0, 13, 44));
    auto wide = UIButton::buttonWithType(UIButtonTypeCustom);
    wide->setFrame(CGRectMake(0, 0, 44, 44));
    int slimTaps = 0;
    slim->addAction([&](UIControl&, UIEvent*) { ++slimTaps; }, UIControlEventTouchUpInside);
    item->setLeftBarButtonItem(UIBarButtonItem::createWithCustomView(slim));
    item->setRightBarButtonItem(UIBarButtonItem::createWithCustomView(wide));
    bar->setItems({item});
    bar->layoutIfNeeded();
    // The x values in the table below are counted from this place, so the test stops here if the
    // arrow is elsewhere.
    ASSERT_EQ(rectText(slim->frame()), rectText(CGRectMake(8, 0, 13, 44)));
    // The arrow ends at 21 and reaches 15 points further: 36 still hits it, 37 does not. On its
    // left the reach covers the gap to the edge. The wide button starts at 268 and gets no reach,
    // so 265 misses it.
    const struct {
        const char* name;
        CGFloat x;
        UIView* expected; // nullptr: neither button
    } cases[] = {
        {"on the arrow", 14, slim.get()},
        {"between the edge and the arrow", 1, slim.get()},
        {"15 points right of the arrow", 36, slim.get()},
        {"16 points right of the arrow", 37, nullptr},
        {"on the wide button", 300, wide.get()},
        {"just left of the wide button", 265, nullptr},
        {"on the title", 160, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIView* hit = bar->hitTest(CGPointMake(c.x, 22), nullptr);
        if (c.expected) {
            EXPECT_EQ(hit, c.expected);
        } else {
            // Where neither button is expected, the bar or another view in it may answer, so only
            // the two buttons are ruled out.
            EXPECT_NE(hit, slim.get());
            EXPECT_NE(hit, wide.get());
        }
    }
    // A whole tap beside the arrow is a tap of the arrow.
    driver.tap(CGPointMake(34, 40));
    EXPECT_EQ(slimTaps, 1);
}

// Fixes the toolbar's arithmetic: a margin at each end, a gap between neighbours, set widths as
// given, and flexible spaces sharing what is left.
TEST(Bars, ToolbarFlexibleSpaceAndFixedWidths) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    auto toolbar = UIView::create<UIToolbar>(CGRectMake(0, 513, 320, 55));
    std::vector<std::string> taps;
    // Serves as the target of both actions. The value does not matter, only whether the object is
    // still alive.
    auto owner = std::make_shared<int>(0);
    auto cancel = UIBarButtonItem::createWithTitle("取消", UIBarButtonItemStyleDone, owner,
                                                   [&](UIBarButtonItem&) { taps.push_back("cancel"); });
    cancel->setWidth(60);
    auto select = UIBarButtonItem::createWithTitle("选取", UIBarButtonItemStyleDone, owner,
                                                   [&](UIBarButtonItem&) { taps.push_back("select"); });
    select->setWidth(60);
    // Between two items of fixed width it takes up all the spare room, which pushes the last one
    // against the right margin.
    auto flexible = UIBarButtonItem::createWithSystemItem(UIBarButtonSystemItemFlexibleSpace);
    toolbar->setItems({cancel, flexible, select});
    toolbar->layoutIfNeeded();
    EXPECT_EQ(cancel->view()->frame().origin.x, UIToolbar::kEdgeMargin);
    EXPECT_EQ(cancel->view()->frame().size.width, 60);
    EXPECT_EQ(CGRectGetMaxX(select->view()->frame()), 320 - UIToolbar::kEdgeMargin);
    // The middle of a toolbar 55 points high is 27.5; half a point is allowed for rounding to
    // whole points.
    EXPECT_NEAR(CGRectGetMidY(select->view()->frame()), 27.5f, 0.5f);
    EXPECT_EQ(cancel->view()->superview(), toolbar.get());

    // A fixed space in front pushes the first item; two flexible spaces share the room (centring the middle).
    auto fixed = UIBarButtonItem::createWithSystemItem(UIBarButtonSystemItemFixedSpace);
    fixed->setWidth(20);
    auto custom = UIView::create(CGRectMake(0, 0, 40, 20));
    auto middle = UIBarButtonItem::createWithCustomView(custom);
    toolbar->setItems({fixed, cancel, UIBarButtonItem::createWithSystemItem(UIBarButtonSystemItemFlexibleSpace), middle,
                       UIBarButtonItem::createWithSystemItem(UIBarButtonSystemItemFlexibleSpace)});
    toolbar->layoutIfNeeded();
    // The fixed space is an item like the others, so a gap follows its 20 points before the first
    // button starts.
    EXPECT_EQ(cancel->view()->frame().origin.x, UIToolbar::kEdgeMargin + 20 + UIToolbar::kItemGap);
    EXPECT_EQ(middle->view(), custom);
    EXPECT_EQ(select->view()->superview(), nullptr); // no longer an item
    // What the two flexible spaces share: the width less both margins, the set widths 20, 60 and
    // 40, and the four gaps between five items.
    CGFloat room = 320 - 2 * UIToolbar::kEdgeMargin - (20 + 60 + 40 + 4 * UIToolbar::kItemGap);
    // Before the middle view come the margin, the fixed space, the button and one flexible space,
    // each of the three items followed by a gap, so three gaps in all. The division can leave a
    // fraction, hence the tolerant comparison.
    EXPECT_FLOAT_EQ(custom->frame().origin.x,
                    UIToolbar::kEdgeMargin + 20 + 60 + 2 * UIToolbar::kItemGap + room / 2 + UIToolbar::kItemGap);

    // The action goes to a living target only.
    cancel->sendAction();
    // The item does not keep its target alive: once the owner is gone the second call does
    // nothing, and the log holds a single "cancel".
    owner.reset();
    cancel->sendAction();
    EXPECT_EQ(taps, (Lines{"cancel"}));
}

// Covers settings that act on a whole class: appearance values that a bar takes when it has none
// of its own, and hooks that run for each bar. They are set before the bars they should affect are
// used.
TEST(Bars, AppearanceProxyAndClassWideHooks) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    auto tint = UIColor::colorWithRed(1, 0, 0, 1);
    UINavigationBar::appearance().barTintColor = tint;
    UINavigationBar::appearance().titleTextAttributes =
        Dictionary::create({{"UITextAttributeTextColor", String::create("white")}});
    auto bar = UIView::create<UINavigationBar>(CGRectMake(0, 0, 320, 44));
    EXPECT_EQ(bar->barTintColor(), tint);
    EXPECT_NE(bar->titleTextAttributes(), nullptr);
    auto blue = UIColor::colorWithRed(0, 0, 1, 1);
    bar->setBarTintColor(blue); // the bar's own value wins
    EXPECT_EQ(bar->barTintColor(), blue);

    // The drawing hook replaces every bar's own drawing.
    int drawn = 0;
    // Counts drawings through a reference to a local, so no navigation bar may draw through this
    // hook once that local is gone.
    UINavigationBar::setDrawHook([&](UINavigationBar&, CGRect) { ++drawn; });
    auto window = UIView::create<UIWindow>(UIScreen::mainScreen().bounds());
    window->addSubview(bar);
    window->makeKeyAndVisible();
    driver.drain();
    // One bar on screen and one pass of drawing give exactly one call.
    EXPECT_EQ(drawn, 1);

    // The tab bar hook sees every subview added to any tab bar, item buttons included.
    std::vector<std::string> added;
    UITabBar::setDidAddSubviewHook([&](UITabBar& tabBar, UIView* subview) {
        added.push_back(subview->className());
        // Looking up a tag also considers the view that is asked, so the bar itself has to be
        // ruled out before the result is moved to the front of its subviews.
        if (auto* front = tabBar.viewWithTag(61166); front && front != &tabBar) {
            tabBar.bringSubviewToFront(front);
        }
    });
    auto tabs = UIViewController::create<UITabBarController>();
    auto one = UIViewController::create();
    one->setTitle("Home");
    auto two = UIViewController::create();
    two->setTitle("Me");
    tabs->setViewControllers({one, two});
    auto custom = UIView::create(CGRectMake(0, 0, 320, 49));
    custom->setTag(61166);
    tabs->tabBar()->addSubview(custom);
    // Setting the same items still makes new buttons, which is where the last two lines of the log
    // come from. Without the hook they would end up above the custom view.
    tabs->tabBar()->setItems(tabs->tabBar()->items()); // buttons made again go below, the hook lifts the tag
    EXPECT_EQ(added, (Lines{"UITabBarButton", "UITabBarButton", "UIView", "UITabBarButton", "UITabBarButton"}));
    EXPECT_EQ(tabs->tabBar()->subviews().back(), custom);
    tabs->tabBar()->layoutIfNeeded();
    ASSERT_NE(tabs->tabBar()->buttonForItem(two->tabBarItem().get()), nullptr);
    EXPECT_EQ(tabs->tabBar()->buttonForItem(two->tabBarItem().get())->titleLabel()->text(), "Me");
    // Two tabs share the 320 points equally, so the second button starts at 160 and is 160 wide.
    EXPECT_EQ(rectText(tabs->tabBar()->buttonForItem(two->tabBarItem().get())->frame()),
              rectText(CGRectMake(160, 0, 160, 49)));
}

// The navigation layout: bar under the status bar, the content under the bar or extended under it, the tab bar
// hidden for a controller pushed with hidesBottomBarWhenPushed.
TEST(Bars, NavigationAndTabLayout) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    auto window = UIView::create<UIWindow>(UIScreen::mainScreen().bounds());
    auto root = UIViewController::create();
    root->setTitle("Root");
    auto nav = UINavigationController::createWithRootViewController(root);
    auto tabs = UIViewController::create<UITabBarController>();
    // The navigation controller sits inside the first tab, so the layout below depends on both
    // containers at once.
    tabs->setViewControllers({nav, UIViewController::create()});
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    driver.drain();
    // The bar starts below the 20 points of the status bar.
    EXPECT_EQ(rectText(nav->navigationBar()->frame()), rectText(CGRectMake(0, 20, 320, 44)));
    // Under the translucent navigation bar; a navigation controller stops at the tab bar (its toolbar sits on it).
    EXPECT_EQ(rectText(root->view()->frame()), rectText(CGRectMake(0, 0, 320, 519)));
    EXPECT_FALSE(tabs->tabBar()->isHidden());
    // The tab bar's 49 points end at the bottom of the screen: 568 - 49 = 519, which is also where
    // the root's view stops.
    EXPECT_EQ(rectText(tabs->tabBar()->frame()), rectText(CGRectMake(0, 519, 320, 49)));

    auto pushed = UIViewController::create();
    // With no edge extended, the content starts below the bars at 20 + 44 = 64. As the tab bar is
    // hidden as well, it runs to the bottom: 568 - 64 = 504.
    pushed->setEdgesForExtendedLayout(UIRectEdgeNone);
    pushed->setHidesBottomBarWhenPushed(true);
    // Set on the navigation item directly, whereas the root's title was set on the controller; the
    // bar shows either.
    pushed->navigationItem().setTitle("Pushed");
    nav->pushViewController(pushed, false);
    driver.drain();
    EXPECT_EQ(rectText(pushed->view()->frame()), rectText(CGRectMake(0, 64, 320, 504)));
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    EXPECT_EQ(nav->navigationBar()->topItem()->title(), "Pushed");
    EXPECT_EQ(nav->navigationBar()->backButton()->titleForState(UIControlStateNormal).value_or(""), "Root");
    EXPECT_EQ(pushed->navigationController(), nav.get());
    // The pushed controller is not a tab itself; it finds the tab bar controller through the
    // navigation controller around it.
    EXPECT_EQ(pushed->tabBarController(), tabs.get());

    // The bar's back button pops; the tab bar comes back.
    nav->navigationBar()->backButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    // The tap starts a pop that may take time, so the driver runs on for a while before the top
    // controller and the tab bar are checked.
    driver.settle(1);
    EXPECT_EQ(nav->topViewController(), root.get());
    EXPECT_FALSE(tabs->tabBar()->isHidden());

    // The window draws with the bars (a smoke test of their drawing).
    EXPECT_NE(driver.screenshot("tabs", 1), nullptr);

    // A hidden bar gives the room back; the toolbar shows the top's items.
    nav->setNavigationBarHidden(true);
    EXPECT_TRUE(nav->navigationBar()->isHidden());
    // The items belong to the controller, not to the toolbar; the toolbar picks them up from
    // whichever controller is on top.
    root->setToolbarItems({UIBarButtonItem::createWithTitle("Edit", UIBarButtonItemStylePlain)});
    nav->setToolbarHidden(false);
    EXPECT_EQ(nav->toolbar()->items().size(), 1u);
    // The toolbar stands on the tab bar: 519 - 44 = 475.
    EXPECT_EQ(rectText(nav->toolbar()->frame()), rectText(CGRectMake(0, 475, 320, 44)));

    // Layout settings as the profile's system answers them.
    EXPECT_TRUE(UIViewController::instancesRespondToSelector("setEdgesForExtendedLayout:"));
    EXPECT_TRUE(UIViewController::instancesRespondToSelector("setWantsFullScreenLayout:"));
    DeviceProfile old;
    old.systemVersion = "6.1";
    // Under 6.1 the two layout setters of version 7 are no longer answered, while the older
    // full-screen one still is. Code that asks before calling therefore takes its older path.
    DeviceProfile::setCurrent(old);
    EXPECT_FALSE(UIViewController::instancesRespondToSelector("setEdgesForExtendedLayout:"));
    EXPECT_FALSE(UIViewController::instancesRespondToSelector("setAutomaticallyAdjustsScrollViewInsets:"));
    EXPECT_TRUE(UIViewController::instancesRespondToSelector("setWantsFullScreenLayout:"));
}

// A form sheet covers only part of a pad's screen, so the presenter stays in the window, still
// counts as appeared, and goes on deciding about rotation.
TEST(Presentation, FormSheetOnThePadKeepsThePresenterShown) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    DeviceProfile pad;
    pad.idiom = UserInterfaceIdiom::Pad;
    pad.model = "iPad";
    pad.screenWidth = 768;
    pad.screenHeight = 1024;
    // The profile has to be in place before the window is made, since the window takes its size
    // from the main screen.
    DeviceProfile::setCurrent(pad);
    Lines log;
    auto window = UIView::create<UIWindow>(UIScreen::mainScreen().bounds());
    auto root = turner("Root", log);
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    // The controller was made without a mask, so this is the default, which on a pad takes in
    // every orientation, upside down included.
    EXPECT_EQ(root->supportedInterfaceOrientations(), unsigned(UIInterfaceOrientationMaskAll));
    auto sheet = UINavigationController::createWithRootViewController(UIViewController::create());
    sheet->setModalPresentationStyle(UIModalPresentationFormSheet);
    root->presentViewController(sheet, true);
    driver.settle(1);
    // A sheet of 540 by 620 centred on the screen: (768 - 540) / 2 = 114 and (1024 - 620) / 2 =
    // 202.
    EXPECT_EQ(rectText(sheet->view()->frame()), rectText(CGRectMake(114, 202, 540, 620)));
    EXPECT_EQ(root->view()->superview(), window.get()); // still shown below
    EXPECT_TRUE(root->isAppeared());
    EXPECT_EQ(sheet->navigationBar()->frame().origin.y, 0); // no status bar inside a sheet
    EXPECT_EQ(sheet->presentingViewController(), root.get());
    EXPECT_EQ(root->presentedViewController(), sheet.get());
    // The sheet's own controllers see the chain too.
    EXPECT_EQ(sheet->topViewController()->presentingViewController(), root.get());

    // Upside down turns on a pad; the sheet does not decide (it is not full screen).
    driver.rotate(UIDeviceOrientationPortraitUpsideDown);
    EXPECT_EQ(UIApplication::sharedApplication().statusBarOrientation(), UIInterfaceOrientationPortraitUpsideDown);
    EXPECT_EQ(log, (Lines{"Root willRotate 2 0.4", "Root didRotate from 1 now 2"}));
    // Without animation the dismissal is complete when the call returns, so no settle is needed
    // before the checks.
    sheet->dismissViewControllerAnimated(false);
    EXPECT_EQ(sheet->view()->superview(), nullptr);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// One delegate for both the image picker and the store page. Each callback logs a word and then
// dismisses the controller that called, since closing it is the delegate's part.
class PickerLog : public UIImagePickerControllerDelegate, public SKStoreProductViewControllerDelegate {
public:
    Lines log;
    std::shared_ptr<Dictionary> info;
    void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                            const std::shared_ptr<Dictionary>& i) override {
        // Kept so that the test can look into the dictionary after the picker has gone.
        info = i;
        log.push_back("picked");
        picker.dismissViewControllerAnimated(true);
    }
    void imagePickerControllerDidCancel(UIImagePickerController& picker) override {
        log.push_back("cancelled");
        // Not animated, unlike the other two, so the test can check for the dismissal right after
        // the cancel.
        picker.dismissViewControllerAnimated(false);
    }
    void productViewControllerDidFinish(SKStoreProductViewController& store) override {
        log.push_back("store finished");
        store.dismissViewControllerAnimated(true);
    }
};

// Plays the user's side of two system screens through the driver: choosing or cancelling in the
// picker, and finishing the store page. The driver's calls answer false when there is no such
// screen to act on.
TEST(Presentation, ImagePickerAndStoreFakes) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    auto window = UIView::create<UIWindow>(UIScreen::mainScreen().bounds());
    auto root = UIViewController::create();
    auto nav = UINavigationController::createWithRootViewController(root);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    auto delegate = std::make_shared<PickerLog>();
    EXPECT_FALSE(driver.pickImage(nullptr)); // none shown

    EXPECT_TRUE(UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceTypeCamera));
    UIImagePickerController::setSourceTypeAvailable(UIImagePickerControllerSourceTypeCamera, false);
    EXPECT_FALSE(UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceTypeCamera));
    // A number outside the known source types counts as unavailable.
    EXPECT_FALSE(UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType(7)));

    // Draws nothing: an empty 4 by 4 image is enough, as the test only follows its identity.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(4, 4), true, 1);
    auto photo = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    // The picker with editing comes first, so an edited image left in the dictionary from that
    // round would show up in the second.
    for (bool editing : {true, false}) {
        auto picker = UIViewController::create<UIImagePickerController>();
        picker->setDelegate(delegate);
        picker->setSourceType(UIImagePickerControllerSourceTypePhotoLibrary);
        picker->setAllowsEditing(editing);
        nav->presentViewController(picker, true);
        driver.settle(1);
        // The picker is a navigation controller itself, and its first page is already there once
        // it is presented.
        EXPECT_EQ(picker->topViewController()->title(), "Photos");
        // If no picker took the image, the checks below would read old or missing info, so the
        // test stops here.
        ASSERT_TRUE(driver.pickImage(photo));
        driver.settle(1);
        ASSERT_NE(delegate->info, nullptr);
        EXPECT_EQ(stringValue(delegate->info->objectForKey(UIImagePickerControllerMediaType)), "public.image");
        // The very same image object comes back, not a copy; the edited one is there only if
        // editing was allowed.
        EXPECT_EQ(delegate->info->objectForKey(UIImagePickerControllerOriginalImage).get(), photo.get());
        EXPECT_EQ(delegate->info->objectForKey(UIImagePickerControllerEditedImage) != nullptr, editing);
        EXPECT_EQ(nav->presentedViewController(), nullptr);
    }
    // Cancel; then a picker whose delegate has gone dismisses itself.
    auto picker = UIViewController::create<UIImagePickerController>();
    picker->setDelegate(delegate);
    nav->presentViewController(picker, false);
    EXPECT_TRUE(driver.cancelPicker());
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    auto orphan = UIViewController::create<UIImagePickerController>();
    {
        // The picker does not own its delegate, so this one dies at the end of the block and the
        // picker is left without any.
        auto gone = std::make_shared<PickerLog>();
        orphan->setDelegate(gone);
    }
    nav->presentViewController(orphan, false);
    EXPECT_TRUE(driver.cancelPicker());
    driver.settle(1);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    // The orphan's cancel adds no line, as there was no delegate to tell: two picks and one cancel
    // are all.
    EXPECT_EQ(delegate->log, (Lines{"picked", "picked", "cancelled"}));

    // The store's page: load (good and bad parameters), present, finish.
    auto store = UIViewController::create<SKStoreProductViewController>();
    store->setDelegate(delegate);
    Lines loads;
    store->loadProductWithParameters(
        Dictionary::create({{SKStoreProductParameterITunesItemIdentifier, String::create("12345")}}),
        [&](bool ok, const std::shared_ptr<Error>& e) {
            loads.push_back(std::string(ok ? "ok" : "failed") + (e ? " error" : ""));
        });
    // Without an item identifier the load fails and the callback receives an error object as well.
    store->loadProductWithParameters(Dictionary::create(), [&](bool ok, const std::shared_ptr<Error>& e) {
        loads.push_back(std::string(ok ? "ok" : "failed") + (e ? " error" : ""));
    });
    EXPECT_TRUE(loads.empty()); // answers come on a later pass
    driver.drain();
    EXPECT_EQ(loads, (Lines{"ok", "failed error"}));
    // The failed load came second and has not replaced the identifier of the good one.
    EXPECT_EQ(store->productIdentifier(), "12345");
    root->presentViewController(store, true);
    driver.settle(1);
    EXPECT_TRUE(driver.finishStoreView());
    driver.settle(1);
    EXPECT_EQ(delegate->log.back(), "store finished");
    // The page was presented from the root, but the question goes to the navigation controller
    // around it, as with the pickers.
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    // The page is gone by now, so there is nothing left to finish.
    EXPECT_FALSE(driver.finishStoreView());
}

} // namespace
} // namespace pf
