/*
 * Tests the app's navigation shell: a collapsible bar built on its own, the navigation controller
 * with its status bar style and backdrop, and the helpers that go back or dismiss. The bar tests
 * mostly compare frames and transforms of plain views, with no screen shown. The back and
 * dismissal tests show LoggingScreens, whose viewDidDisappear appends to a log shared through the
 * fixture, and read order and animation from its entries. They settle and clear the log after
 * setup, so that only the action under test is left in it. The drawing and golden tests look at
 * rendered output instead.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/shell/KMNavigationBar.h"
#include "app/shell/UINavigationBar+BackgroundImage.h"
#include "app/shell/UIViewController+ZR.h"
#include "app/shell/ZRNavigationController.h"
#include "app/shell/ZRViewController.h"
#include "app/testing/ShellScreenFixture.h"
#include "platform/ui/graphics/CGImage.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/CAAnimation.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationBar.h"
#include "platform/ui/kit/UIWindow.h"

using apptest::ShellScreenFixture;

namespace {

// A screen that says when it leaves the screen.
class LoggingScreen : public ZRViewController {
public:
    // The log is borrowed, not owned, and has to outlive the screen. Screens must be made here,
    // since viewDidDisappear writes through mLog, which is null until this sets it.
    static std::shared_ptr<LoggingScreen> make(std::string name, std::vector<std::string>* log) {
        auto screen = pf::UIViewController::create<LoggingScreen>();
        // name is moved from here, so the title below is read from mName.
        screen->mName = std::move(name);
        screen->mLog = log;
        screen->setTitle(screen->mName);
        return screen;
    }
    // The suffix records how the screen left: "second left, animated" after an animated pop, "c
    // left" after a dismissal without animation.
    void viewDidDisappear(bool animated) override {
        ZRViewController::viewDidDisappear(animated);
        mLog->push_back(mName + (animated ? " left, animated" : " left"));
    }
    const char* className() const override { return "LoggingScreen"; }

private:
    std::string mName;
    std::vector<std::string>* mLog = nullptr;
};

class NavigationTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so fx and the screens it holds go first, while the
    // log still exists. Declaring log after fx would leave those screens with a dangling pointer
    // during teardown.
    std::vector<std::string> log; // outlives the screens
    ShellScreenFixture fx;
};

// ---- the collapsible bar

std::shared_ptr<pf::UIView> viewOfSize(pf::CGFloat width, pf::CGFloat height) {
    // The origin (7, 9) appears in no expected frame, so a bar that sized a view but kept its
    // origin would fail the checks.
    return pf::UIView::create(pf::CGRectMake(7, 9, width, height));
}

TEST_F(NavigationTest, TheBarStartsExpandedOnTheAccentColour) {
    auto bar = KMNavigationBar::create();
    EXPECT_EQ(bar->frame(), pf::CGRectMake(0, 0, 320, 64));
    EXPECT_TRUE(bar->isExpanded());
    EXPECT_TRUE(bar->clipsToBounds());
    EXPECT_FALSE(bar->autoresizesSubviews());
    EXPECT_EQ(bar->backgroundColor(), gColorAccent);
    EXPECT_EQ(bar->leftItemWidth(), 44);
    EXPECT_EQ(bar->rightItemWidth(), 44);
}

TEST_F(NavigationTest, ItemWidthsAreAtLeast44AndAnUnchangedWidthTouchesNothing) {
    // The stored width is the larger of 44 and the width asked for: 30, 0 and -10 become 44, while
    // 60 stays 60. The right view is placed from the bar's far edge, at x 320 - 60 = 260 for the
    // last row.
    const struct {
        pf::CGFloat width;
        pf::CGFloat stored;
    } cases[] = {{30, 44}, {0, 44}, {-10, 44}, {44, 44}, {60, 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        auto bar = KMNavigationBar::create();
        auto left = viewOfSize(10, 10);
        auto right = viewOfSize(10, 10);
        // The views go in before the widths are set. For the rows that end at 44, the default,
        // nothing changes and the frames come from setting the views; only 60 shows that a new
        // width lays out views already in place.
        bar->setLeftItemView(left, false);
        bar->setRightItemView(right, false);
        bar->setLeftItemWidth(c.width);
        bar->setRightItemWidth(c.width);
        EXPECT_EQ(bar->leftItemWidth(), c.stored);
        EXPECT_EQ(bar->rightItemWidth(), c.stored);
        EXPECT_EQ(left->frame(), pf::CGRectMake(0, 20, c.stored, 44));
        EXPECT_EQ(right->frame(), pf::CGRectMake(320 - c.stored, 20, c.stored, 44));
    }
    // The stored value again: the views keep the frames they were given since.
    auto bar = KMNavigationBar::create();
    auto right = viewOfSize(10, 10);
    bar->setRightItemView(right, false);
    // 30 is stored as 44, the width already there. A layout on the second call would put the view
    // back at (276, 20, 44, 44) and lose the frame given in between.
    bar->setRightItemWidth(30);
    right->setFrame(pf::CGRectMake(1, 2, 3, 4));
    bar->setRightItemWidth(44);
    EXPECT_EQ(right->frame(), pf::CGRectMake(1, 2, 3, 4));
}

TEST_F(NavigationTest, TitleViewsAreCentredInTheRowOrGivenTheDefaultFrame) {
    // A usable size is centred in the 44-point row below the status bar strip, its height capped
    // at 44: 200 x 60 becomes 200 x 44 at x (320 - 200) / 2 = 60, and 100 x 20 lands at y 20 + (44
    // - 20) / 2 = 32. Sizes of 0 x 0 and 4 x 30 fall back to the default 220 x 24. The rows do not
    // fix the size at which the fallback ends.
    const struct {
        const char* name;
        std::shared_ptr<pf::UIView> view;
        pf::CGRect frame;
    } cases[] = {
        {"0 x 0", viewOfSize(0, 0), pf::CGRectMake(50, 30, 220, 24)},
        {"4 x 30", viewOfSize(4, 30), pf::CGRectMake(50, 30, 220, 24)},
        {"200 x 60", viewOfSize(200, 60), pf::CGRectMake(60, 20, 200, 44)},
        {"100 x 20", viewOfSize(100, 20), pf::CGRectMake(110, 32, 100, 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bar = KMNavigationBar::create();
        // The view arrives with a shift of its own, which the bar has to clear: an expanded bar
        // holds its item views at identity, and collapsing swaps in collapsedTransform.
        c.view->setTransform(pf::CGAffineTransformMakeTranslation(5, 5));
        bar->setTitleView(c.view, false);
        EXPECT_EQ(c.view->transform(), pf::CGAffineTransformIdentity);
        EXPECT_EQ(c.view->frame(), c.frame);
        EXPECT_EQ(c.view->superview(), bar.get());
        EXPECT_EQ(bar->titleView(), c.view.get());
    }
    // No title view: the old one leaves, nothing takes its place.
    auto bar = KMNavigationBar::create();
    auto title = viewOfSize(100, 20);
    bar->setTitleView(title, false);
    bar->setTitleView(nullptr, false);
    EXPECT_FALSE(title->superview());
    EXPECT_FALSE(bar->titleView());
    EXPECT_TRUE(bar->subviews().empty());
}

TEST_F(NavigationTest, ItemsSetWhileCollapsedArriveShrunkAndGrowBack) {
    auto bar = KMNavigationBar::create();
    auto title = viewOfSize(100, 20);
    bar->setTitleView(title, false);
    bar->setExpanded(false);
    EXPECT_EQ(bar->frame(), pf::CGRectMake(0, 0, 320, 20));
    EXPECT_EQ(title->transform(), KMNavigationBar::collapsedTransform());
    // The scale is tiny but not zero, which keeps the matrix invertible; a title 100 points wide
    // shrinks to 0.001. The -22 moves it up by half of the 44-point row.
    EXPECT_EQ(KMNavigationBar::collapsedTransform(), pf::CGAffineTransformMake(0.00001, 0, 0, 0.00001, 0, -22));

    auto left = viewOfSize(10, 10);
    auto right = viewOfSize(10, 10);
    bar->setLeftItemView(left, false);
    bar->setRightItemView(right, false);
    EXPECT_EQ(left->transform(), KMNavigationBar::collapsedTransform());
    EXPECT_EQ(right->transform(), KMNavigationBar::collapsedTransform());
    bar->setExpanded(false); // no change
    EXPECT_EQ(bar->frame(), pf::CGRectMake(0, 0, 320, 20));

    bar->setExpanded(true);
    EXPECT_EQ(bar->frame(), pf::CGRectMake(0, 0, 320, 64));
    for (auto* view : {title.get(), left.get(), right.get()}) {
        EXPECT_EQ(view->transform(), pf::CGAffineTransformIdentity);
    }
    // The frame of a transformed view is not its laid-out rectangle, so these are compared only
    // after the transforms are back at identity.
    EXPECT_EQ(left->frame(), pf::CGRectMake(0, 20, 44, 44));
    EXPECT_EQ(right->frame(), pf::CGRectMake(276, 20, 44, 44));
}

TEST_F(NavigationTest, AnAnimatedReplacementFadesForAShortMoment) {
    auto screen = pf::UIViewController::create<ZRViewController>();
    fx.show(screen);
    auto bar = KMNavigationBar::create();
    screen->view()->addSubview(bar);
    auto first = viewOfSize(10, 10);
    bar->setLeftItemView(first, false);
    EXPECT_TRUE(bar->layer()->animationKeys().empty());

    auto second = viewOfSize(10, 10);
    bar->setLeftItemView(second, true);
    // The swap itself is immediate; the fade is a transition on the bar's layer, so the old view
    // is already gone while it runs.
    EXPECT_FALSE(first->superview());
    EXPECT_EQ(second->superview(), bar.get());
    auto fade = std::dynamic_pointer_cast<pf::CATransition>(bar->layer()->animationForKey(pf::kCATransition));
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->type(), pf::kCATransitionFade);
    EXPECT_DOUBLE_EQ(fade->duration(), KMNavigationBar::kFadeDuration);
    EXPECT_DOUBLE_EQ(KMNavigationBar::kFadeDuration, 0.18);
    // 0.17 is still short of the 0.18 fade; 0.02 more makes 0.19, past its end.
    fx.driver.advance(0.17);
    EXPECT_TRUE(bar->layer()->animationForKey(pf::kCATransition));
    fx.driver.advance(0.02);
    EXPECT_FALSE(bar->layer()->animationForKey(pf::kCATransition));

    bar->setLeftItemView(second, true); // the same view: nothing
    EXPECT_FALSE(bar->layer()->animationForKey(pf::kCATransition));
}

// ---- the navigation controller and the back helpers

TEST_F(NavigationTest, TheNavigationControllerIsPortraitOnlyWithTheAppsStatusBar) {
    auto& navigation = *fx.navigation;
    for (auto orientation : {pf::UIInterfaceOrientationPortraitUpsideDown, pf::UIInterfaceOrientationLandscapeLeft,
                             pf::UIInterfaceOrientationLandscapeRight}) {
        EXPECT_FALSE(navigation.shouldAutorotateToInterfaceOrientation(orientation)) << orientation;
    }
    EXPECT_TRUE(navigation.shouldAutorotateToInterfaceOrientation(pf::UIInterfaceOrientationPortrait));
    EXPECT_FALSE(navigation.shouldAutorotate());
    // A mask with the portrait bit alone: portrait has the value 1, and 1 << 1 is 2.
    EXPECT_EQ(navigation.supportedInterfaceOrientations(), 2u);
    EXPECT_EQ(navigation.preferredInterfaceOrientationForPresentation(), pf::UIInterfaceOrientationPortrait);
    EXPECT_EQ(navigation.preferredStatusBarStyle(), pf::UIStatusBarStyle(gStatusBarStyle));
    EXPECT_FALSE(navigation.prefersStatusBarHidden());
    EXPECT_TRUE(navigation.navigationBar()->isTranslucent());

    // Each appearance sets the app's style on the application.
    gStatusBarStyle = kZRStatusBarStyleBlackOpaque;
    auto presented =
        ZRNavigationController::createWithRootViewController(pf::UIViewController::create<ZRViewController>());
    // Set to the default first, so the style read at the end can only come from the presented
    // controller's appearance.
    pf::UIApplication::sharedApplication().setStatusBarStyle(pf::UIStatusBarStyleDefault);
    fx.navigation->presentViewController(presented, false);
    fx.settle();
    EXPECT_EQ(pf::UIApplication::sharedApplication().statusBarStyle(), pf::UIStatusBarStyle(2));
}

TEST_F(NavigationTest, BackDismissesAPresentedStackFromItsRootAndPopsElsewhere) {
    auto root = LoggingScreen::make("root", &log);
    fx.show(root);
    auto presentedRoot = LoggingScreen::make("presented root", &log);
    auto presented = ZRNavigationController::createWithRootViewController(presentedRoot);
    root->presentViewController(presented, false);
    auto second = LoggingScreen::make("second", &log);
    presented->pushViewController(second, false);
    fx.settle();
    log.clear();

    UIViewController_ZR::backToPreviousPage(*second);
    fx.settle();
    EXPECT_EQ(presented->viewControllers().size(), 1u);
    EXPECT_EQ(fx.navigation->presentedViewController(), presented.get());
    EXPECT_EQ(log, std::vector<std::string>{"second left, animated"});

    // second was popped because it had a screen beneath it in its stack. This one is the root of a
    // presented stack, where a pop has nothing to remove, so the whole stack is dismissed.
    UIViewController_ZR::backToPreviousPage(*presentedRoot);
    fx.settle();
    EXPECT_FALSE(fx.navigation->presentedViewController());
    EXPECT_EQ(presented->viewControllers().size(), 1u); // dismissed whole, not popped
    EXPECT_EQ(log, (std::vector<std::string>{"second left, animated", "presented root left, animated"}));

    // The root of the window's own stack: nothing to dismiss or pop.
    UIViewController_ZR::backToPreviousPage(*root);
    fx.settle();
    EXPECT_EQ(fx.navigation->viewControllers().size(), 1u);
    // Outside a navigation controller: nothing.
    UIViewController_ZR::backToPreviousPage(*LoggingScreen::make("alone", &log));
}

TEST_F(NavigationTest, TheBackButtonShowsTheBackPicturesAndGoesBack) {
    auto root = LoggingScreen::make("root", &log);
    fx.show(root);
    auto second = LoggingScreen::make("second", &log);
    UIViewController_ZR::loadBackBarButtonItem(*second);
    fx.navigation->pushViewController(second, false);
    fx.settle();
    log.clear();
    auto item = second->navigationItem().leftBarButtonItem();
    ASSERT_TRUE(item);
    // The button is the item's custom view, so its two pictures and its 13 x 44 frame are read
    // from it, and the tap goes to it rather than to the item.
    auto button = std::dynamic_pointer_cast<pf::UIButton>(item->customView());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->imageForState(pf::UIControlStateNormal), pf::UIImage::imageNamed("buttons/back.png"));
    EXPECT_EQ(button->imageForState(pf::UIControlStateHighlighted), pf::UIImage::imageNamed("buttons/back_h.png"));
    EXPECT_EQ(button->frame().size, pf::CGSizeMake(13, 44));
    fx.driver.tap(*button);
    fx.settle();
    EXPECT_EQ(fx.navigation->viewControllers().size(), 1u);
    EXPECT_EQ(log, std::vector<std::string>{"second left, animated"});
}

TEST_F(NavigationTest, RecursiveDismissalTakesTheInnermostFirst) {
    auto root = LoggingScreen::make("root", &log);
    fx.show(root);
    auto a = LoggingScreen::make("a", &log);
    auto b = LoggingScreen::make("b", &log);
    auto c = LoggingScreen::make("c", &log);
    root->presentViewController(a, false);
    a->presentViewController(b, false);
    b->presentViewController(c, false);
    fx.settle();
    log.clear();

    UIViewController_ZR::dismissPresentedViewControllerRecursively(*root);
    fx.settle();
    // Innermost first, so each screen is gone before its presenter is dismissed. The entries lack
    // "animated" because the dismissals run without animation, and root, which stays, logs
    // nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"c left", "b left", "a left"}));
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_FALSE(a->presentedViewController());
    EXPECT_FALSE(b->presentedViewController());
    UIViewController_ZR::dismissPresentedViewControllerRecursively(*root); // nothing presented: nothing
    EXPECT_EQ(log.size(), 3u);
}

// ---- the system bar's own drawing

TEST_F(NavigationTest, TheSystemBarPaintsNoBackgroundOfItsOwnItsBackdropHidesWhatLiesUnderIt) {
    auto screen = pf::UIViewController::create<ZRViewController>();
    fx.show(screen);
    // Colours as alpha, red, green and blue, a byte each: 0xFFFF0000 is opaque red.
    const std::uint32_t blue = 0xFF0000FFu, red = 0xFFFF0000u, page = 0xFF232323u; // page: gColorBackground
    screen->view()->setBackgroundColor(pf::UIColor::colorWithRed(0, 0, 1, 1));
    // Content moved up under the bar (a list over a keyboard): from above the screen into the page.
    auto under = pf::UIView::create(pf::CGRectMake(0, -100, 320, 200));
    under->setBackgroundColor(pf::UIColor::colorWithRed(1, 0, 0, 1));
    screen->view()->addSubview(under);
    fx.driver.drain();
    auto pixel = [](int x, int y) { return pf::Renderer::render(1)->CGImage()->pixel(x, y); };
    // Points of the bar away from its title and buttons, in the status bar's strip and in the bar's own 44 points:
    // the backdrop in the page colour; below the bar the content.
    const int x = 300;
    for (int y : {0, 10, 19, 20, 40, 63}) {
        EXPECT_EQ(pixel(x, y), page) << y;
    }
    // The red view ends at y 100 of the screen's view, so 64, the first row below the bar, is red
    // and 120 shows the blue behind it.
    EXPECT_EQ(pixel(x, 64), red);
    EXPECT_EQ(pixel(x, 120), blue);
    auto* backdrop = fx.navigation->barBackdrop();
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(backdrop->superview(), fx.navigation->navigationBar());
    EXPECT_EQ(fx.navigation->navigationBar()->subviews().front().get(), backdrop) << "beneath the bar's items";
    EXPECT_FALSE(backdrop->isUserInteractionEnabled());

    // The bar itself paints nothing: without the backdrop the content shows through.
    backdrop->setHidden(true);
    fx.driver.drain();
    EXPECT_EQ(pixel(x, 40), red);
    // The hook is set on the class, not on this bar, so install() has to put it back, or later
    // tests in the process would get the platform's background. The check in between is an EXPECT,
    // which does not leave the test when it fails.
    pf::UINavigationBar::setDrawHook({});
    fx.navigation->navigationBar()->setNeedsDisplay();
    fx.driver.drain();
    EXPECT_NE(pixel(x, 40), red); // the platform's own background
    UINavigationBar_BackgroundImage::install();
    backdrop->setHidden(false);

    // A hidden bar takes its backdrop along: the screen's own views show at the top.
    fx.navigation->setNavigationBarHidden(true);
    fx.driver.drain();
    EXPECT_EQ(pixel(x, 10), red);
    EXPECT_EQ(pixel(x, 40), red);
    fx.navigation->setNavigationBarHidden(false);
    fx.driver.drain();
    EXPECT_EQ(pixel(x, 10), page);
    // In the bar's own coordinates: the bar starts at y 20 in the window, so -20 is the window's
    // top, and a height of 64 reaches the bar's lower edge.
    EXPECT_EQ(backdrop->frame(), pf::CGRectMake(0, -20, 320, 64));
}

// ---- goldens

TEST_F(NavigationTest, GoldenBaseScreensInTheNavigationController) {
    auto root = LoggingScreen::make("Moments", &log);
    fx.show(root);
    auto second = LoggingScreen::make("Following", &log);
    UIViewController_ZR::loadBackBarButtonItem(*second);
    fx.navigation->pushViewController(second, false);
    fx.settle();
    auto note = pf::UIView::create<pf::UILabel>(pf::CGRectMake(20, second->pageOffsetY() + 20, 280, 24));
    note->setText("The page starts below the bar");
    note->setTextColor(pf::UIColor::whiteColor());
    note->setBackgroundColor(pf::UIColor::clearColor());
    second->view()->addSubview(note);
    fx.expectGoldens("BaseScreenPushed");
}

TEST_F(NavigationTest, GoldenCollapsibleBarExpandedAndCollapsed) {
    auto screen = ZRViewController::createForFullScreenLayout<ZRViewController>();
    fx.show(screen);
    fx.navigation->setNavigationBarHidden(true);
    auto bar = KMNavigationBar::create();
    screen->view()->addSubview(bar);
    // The bar centres this at x (320 - 120) / 2 = 100 and y 20 + (44 - 30) / 2 = 27, replacing the
    // origin given here.
    auto title = pf::UIView::create<pf::UILabel>(pf::CGRectMake(0, 0, 120, 30));
    title->setText("Popular");
    title->setTextColor(pf::UIColor::whiteColor());
    title->setTextAlignment(pf::UITextAlignmentCenter);
    title->setBackgroundColor(pf::UIColor::clearColor());
    bar->setTitleView(title, false);
    auto left = pf::UIView::create<pf::UILabel>();
    left->setText("Back");
    left->setTextColor(pf::UIColor::whiteColor());
    left->setTextAlignment(pf::UITextAlignmentCenter);
    left->setBackgroundColor(pf::UIColor::clearColor());
    // The label is created without a frame; the bar gives it (0, 20, 60, 44), using the width set
    // here first.
    bar->setLeftItemWidth(60);
    bar->setLeftItemView(left, false);
    fx.expectGoldens("CollapsibleBarExpanded");
    bar->setExpanded(false);
    fx.expectGoldens("CollapsibleBarCollapsed");
}

} // namespace
