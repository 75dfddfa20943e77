/*
 * Drives the base screen controller through two tiny subclasses and checks its page arithmetic,
 * view loading and unloading, visibility, page-view timing, alerts, image picker, waiting
 * indicator and user centre navigation. The fixture supplies a window, a navigation controller, a
 * clock moved by hand and a screen factory that records its requests, so a test acts, advances or
 * settles, then reads the result. Several things under test live outside any one screen: the
 * device profile, the global screen bounds, the shared indicator, the shared toast and the
 * registered factory. Tests that change them order their steps with care, and some put the old
 * state back before they end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/shell/ZRShellServices.h"
#include "app/shell/ZRViewController.h"
#include "app/testing/ShellScreenFixture.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRUser.h"
#include "core/services/ZRCoreServices.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Logger.h"
#include "platform/testing/LogCapture.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UIImagePickerController.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UITabBarController.h"
#include "platform/ui/kit/UIWindow.h"
#include "widgets/controls/KXToastView.h"
#include "widgets/controls/ZRActivityView.h"
#include "widgets/controls/ZRTitleView.h"

using apptest::ShellScreenFixture;

namespace {

// A screen with one label in its page, counting its hooks.
class CountingScreen : public ZRViewController {
public:
    // The base runs first so that mWrapperView is there to take the label. The count rises once
    // per load, which lets a test tell a reloaded view from one that was kept.
    void loadView() override {
        ZRViewController::loadView();
        ++loads;
        label = pf::UIView::create<pf::UILabel>(bounds());
        label->setText("Counting");
        mWrapperView->addSubview(label);
    }
    // The label is a strong reference held outside the view tree, so it has to be dropped here.
    // Otherwise it would outlive the views it belonged to, and the memory warning test would still
    // find it.
    void releaseUI() override {
        label.reset();
        ZRViewController::releaseUI();
    }
    // Uses the label unchecked, so a layout may run only while the views are loaded. bounds() is
    // the page rectangle with its offset inside the wrapper, for example (0, 20, 320, 400), and
    // not a rectangle starting at zero.
    void layoutSubviews() override {
        ++layouts;
        label->setFrame(bounds());
    }
    // In the four appearance hooks the base goes first, so the log holds the visibility as the
    // base left it. Logging before the base call would record the state of the previous step
    // instead.
    void viewWillAppear(bool animated) override {
        ZRViewController::viewWillAppear(animated);
        visibleLog.push_back(std::string("will appear ") + (isVisible() ? "visible" : "hidden"));
    }
    void viewDidAppear(bool animated) override {
        ZRViewController::viewDidAppear(animated);
        visibleLog.push_back(std::string("did appear ") + (isVisible() ? "visible" : "hidden"));
    }
    void viewWillDisappear(bool animated) override {
        ZRViewController::viewWillDisappear(animated);
        visibleLog.push_back(std::string("will disappear ") + (isVisible() ? "visible" : "hidden"));
    }
    void viewDidDisappear(bool animated) override {
        ZRViewController::viewDidDisappear(animated);
        visibleLog.push_back(std::string("did disappear ") + (isVisible() ? "visible" : "hidden"));
    }
    // A null parent means removal. The call is logged in the same list as the appearance hooks, so
    // a test can check the order between the two kinds of event.
    void willMoveToParentViewController(pf::UIViewController* parent) override {
        visibleLog.push_back(parent ? "will move to a parent" : "will move to none");
    }
    // Page views are recorded under this name, so it must differ from that of OtherScreen and be
    // the same for all instances of this class.
    const char* className() const override { return "CountingScreen"; }

    std::shared_ptr<pf::UILabel> label;
    int loads = 0;
    int layouts = 0;
    std::vector<std::string> visibleLog;
};

// A plain screen with a second class name, used where two screens must be told apart or where one
// has to act on something another one made.
class OtherScreen : public ZRViewController {
public:
    const char* className() const override { return "OtherScreen"; }
};

// GoogleTest constructs this object anew for each test, so a test starts with its own fx and not
// with the stack a former one left behind.
class ZRViewControllerTest : public ::testing::Test {
protected:
    ShellScreenFixture fx;
};

// ---- frames

TEST_F(ZRViewControllerTest, InitialisersSetThePageFrameTheWrapperAndTheFullScreenSettings) {
    // One row per system version and initialiser. In all rows offset plus height is 568 (64 + 504
    // or 0 + 568), which is why the wrapper height checked below needs no column of its own.
    struct Case {
        const char* systemVersion;
        bool fullScreen;
        pf::CGRect page;
        bool titleView;
        unsigned edges;
        bool adjustsInsets;
    } cases[] = {
        {"7.0", false, pf::CGRectMake(0, 64, 320, 504), true, pf::UIRectEdgeTop, false},
        {"7.0", true, pf::CGRectMake(0, 0, 320, 568), false, pf::UIRectEdgeTop, false},
        // Before 7.0 controllers do not answer the extended-layout settings: they keep their defaults.
        {"6.1", false, pf::CGRectMake(0, 64, 320, 504), true, pf::UIRectEdgeAll, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.systemVersion) + (c.fullScreen ? " full screen" : " init"));
        // Works on a copy of the current profile so that nothing but the version changes. It is
        // installed before the screen is created because the initialiser picks the layout settings
        // by version.
        auto profile = *pf::DeviceProfile::current();
        profile.systemVersion = c.systemVersion;
        pf::DeviceProfile::setCurrent(profile);
        auto screen = c.fullScreen ? ZRViewController::createForFullScreenLayout<CountingScreen>()
                                   : pf::UIViewController::create<CountingScreen>();
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->bounds(), c.page);
        EXPECT_EQ(screen->wrapperHeight(), 568u);
        // Holds for the ordinary initialiser too: the two kinds of screen differ in their page
        // frame and title view, not in this flag.
        EXPECT_TRUE(screen->wantsFullScreenLayout());
        EXPECT_EQ(screen->edgesForExtendedLayout(), c.edges);
        EXPECT_EQ(screen->automaticallyAdjustsScrollViewInsets(), c.adjustsInsets);
        EXPECT_EQ(screen->titleView() != nullptr, c.titleView);
        if (c.titleView) {
            EXPECT_EQ(screen->titleView()->frame(), pf::CGRectMake(0, 0, 320, 44));
            // The navigation item must hold the very same title view object, or a title set on the
            // screen would not be the one shown in the bar.
            EXPECT_EQ(screen->navigationItem().titleView().get(), screen->titleView());
        }
        // The title lives in the title view. A full screen page has none, so the set is dropped
        // without error and the title reads back as an empty string.
        screen->setTitle("Moments");
        EXPECT_EQ(screen->title(), c.titleView ? "Moments" : "");
        // The wrapper is the view: screen wide, as tall as the page bottom, the app's background, clipping.
        auto view = screen->view();
        EXPECT_EQ(view->frame(), pf::CGRectMake(0, 0, 320, 568));
        EXPECT_EQ(view->backgroundColor(), gColorBackground);
        EXPECT_TRUE(view->clipsToBounds());
        EXPECT_FALSE(view->autoresizesSubviews());
    }
}

TEST_F(ZRViewControllerTest, APageChangeResizesTheWrapperAndLaysOutOnce) {
    auto screen = pf::UIViewController::create<CountingScreen>();
    fx.show(screen);
    // Showing the screen may already have laid it out, so the count starts again from here.
    screen->layouts = 0;

    screen->setPageHeight(screen->pageHeight());
    screen->setPageOffsetY(screen->pageOffsetY());
    EXPECT_FALSE(screen->needsLayout()); // the values it has mark nothing
    screen->layoutIfNeeded();
    EXPECT_EQ(screen->layouts, 0);

    // Two changes before one layout pass must cost a single layout. The wrapper keeps its top at 0
    // and reaches down to the page bottom, 20 + 400 = 420, while the label takes the page itself,
    // starting at 20.
    screen->setPageOffsetY(20);
    screen->setPageHeight(400);
    EXPECT_TRUE(screen->needsLayout());
    screen->layoutIfNeeded();
    EXPECT_EQ(screen->layouts, 1);
    EXPECT_EQ(screen->wrapperHeight(), 420u);
    EXPECT_EQ(screen->view()->frame(), pf::CGRectMake(0, 0, 320, 420));
    EXPECT_EQ(screen->label->frame(), pf::CGRectMake(0, 20, 320, 400));
    screen->layoutIfNeeded();
    EXPECT_EQ(screen->layouts, 1);

    // Without a view the change is kept for the next load; no layout runs.
    auto unloaded = pf::UIViewController::create<CountingScreen>();
    // The offset stays at its initial 64, so the new bottom is 64 + 100 = 164. isViewLoaded() is
    // asked before view(), because view() loads the views and would make that check meaningless.
    unloaded->setPageHeight(100);
    unloaded->layoutIfNeeded();
    EXPECT_EQ(unloaded->layouts, 0);
    EXPECT_FALSE(unloaded->isViewLoaded());
    EXPECT_EQ(unloaded->wrapperHeight(), 164u);
    EXPECT_EQ(unloaded->view()->frame(), pf::CGRectMake(0, 0, 320, 164));
}

TEST_F(ZRViewControllerTest, TheWrapperHeightStaysWithinTwelveBitsForAnyPageBottom) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double offset;
        double height;
        unsigned wrapper;
    } cases[] = {
        {0, 568, 568},   {64, -64, 0},   {-100, 20, 0}, {0, 4095.9, 4095}, {0, 4096, 4095},
        {0, 1e30, 4095}, {0, inf, 4095}, {0, -inf, 0},  {0, NAN, 0},       {10.7, 0, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + " + " + std::to_string(c.height));
        auto screen = pf::UIViewController::create<CountingScreen>();
        screen->setPageOffsetY(pf::CGFloat(c.offset));
        screen->setPageHeight(pf::CGFloat(c.height));
        screen->layoutIfNeeded();
        EXPECT_EQ(screen->wrapperHeight(), c.wrapper);
    }
    // Zero screen bounds: the page lies above the top, the wrapper is empty.
    gScreenBounds = pf::CGRectZero;
    auto screen = pf::UIViewController::create<CountingScreen>();
    EXPECT_EQ(screen->bounds(), pf::CGRectMake(0, 64, 0, -64));
    EXPECT_EQ(screen->wrapperHeight(), 0u);
    EXPECT_EQ(screen->view()->frame(), pf::CGRectZero);
    // gScreenBounds is global and outlives this test, so it is set up again for those that follow.
    // The checks above are EXPECTs, which do not return on failure, so this line is still reached.
    ZRSetUpGlobals();
}

// ---- views and appearance

TEST_F(ZRViewControllerTest, AMemoryWarningDropsAHiddenScreensViewsUntilItShowsAgain) {
    auto below = pf::UIViewController::create<CountingScreen>();
    fx.show(below);
    auto top = pf::UIViewController::create<CountingScreen>();
    fx.navigation->pushViewController(top, false);
    fx.driver.drain();
    // Fatal on purpose: if the lower screen were still visible, the warning would leave its views
    // alone and the checks below would say nothing.
    ASSERT_FALSE(below->isVisible());

    pf::UIViewController::broadcastMemoryWarning();
    // Asks isViewLoaded() and not view(), which would load the views again and hide the release.
    EXPECT_FALSE(below->isViewLoaded());
    EXPECT_FALSE(below->label);
    EXPECT_TRUE(top->isViewLoaded()); // the visible one keeps its views
    EXPECT_EQ(top->loads, 1);

    // Coming back to the screen loads its views a second time. The new label must hang in the new
    // wrapper, and that wrapper must be back in the navigation controller's view, or the screen
    // would be loaded but not on show.
    fx.navigation->popViewControllerAnimated(false);
    fx.driver.drain();
    EXPECT_TRUE(below->isViewLoaded());
    EXPECT_EQ(below->loads, 2);
    ASSERT_TRUE(below->label);
    EXPECT_EQ(below->label->superview(), below->view().get());
    EXPECT_TRUE(fx.driver.findText("Counting"));
    EXPECT_EQ(below->view()->superview(), fx.navigation->view().get());
}

TEST_F(ZRViewControllerTest, AScreenIsVisibleFromWillAppearToWillDisappear) {
    auto first = pf::UIViewController::create<CountingScreen>();
    fx.show(first);
    auto second = pf::UIViewController::create<CountingScreen>();
    // The push is animated and not yet settled when the next two lines run. Visibility has already
    // passed from one screen to the other, since it changes with the "will" hooks and does not
    // wait for the "did" hooks.
    fx.navigation->pushViewController(second, true);
    EXPECT_FALSE(first->isVisible()); // during the push
    EXPECT_TRUE(second->isVisible());
    fx.settle();
    // The exact order matters: the parent is announced before the first appearance, and the screen
    // counts as hidden from its "will disappear" on.
    EXPECT_EQ(first->visibleLog,
              (std::vector<std::string>{"will move to a parent", "will appear visible", "did appear visible",
                                        "will disappear hidden", "did disappear hidden"}));
    EXPECT_EQ(second->visibleLog,
              (std::vector<std::string>{"will move to a parent", "will appear visible", "did appear visible"}));
}

TEST_F(ZRViewControllerTest, PageViewsAreNamedByTheClassSoTwoInstancesAreOnePage) {
    auto first = pf::UIViewController::create<CountingScreen>();
    fx.show(first);
    fx.driver.advance(3);
    auto other = pf::UIViewController::create<OtherScreen>();
    fx.navigation->pushViewController(other, false);
    fx.driver.advance(2);
    fx.navigation->popViewControllerAnimated(false);
    fx.driver.advance(4);
    // Replacing the stack ends the second CountingScreen page after 4 seconds. The new
    // OtherScreen's page has only begun, so it is not in the list: a page is recorded when it
    // ends.
    fx.navigation->setViewControllers({pf::UIViewController::create<OtherScreen>()}, false);
    fx.driver.drain();
    EXPECT_EQ(fx.pageViews(), (std::vector<std::pair<std::string, int>>{
                                  {"CountingScreen", 3}, {"OtherScreen", 2}, {"CountingScreen", 4}}));

    // Two screens of one class: the second's start replaces the first's, and the page ends once.
    auto a = pf::UIViewController::create<CountingScreen>();
    auto b = pf::UIViewController::create<CountingScreen>();
    // The hooks are called directly, so these two screens overlap in a way the navigation
    // controller would not produce. The second start comes 2 seconds after the first and restarts
    // the clock, so the page lasts 5 seconds and not 7. The first disappearance records it; the
    // second finds no open page of that name and adds nothing, so the list grows from 3 to 4.
    a->viewWillAppear(false);
    fx.driver.advance(2);
    b->viewWillAppear(false);
    fx.driver.advance(5);
    a->viewWillDisappear(false);
    b->viewWillDisappear(false);
    const auto views = fx.pageViews();
    ASSERT_EQ(views.size(), 4u);
    EXPECT_EQ(views.back(), (std::pair<std::string, int>{"CountingScreen", 5}));
}

TEST_F(ZRViewControllerTest, RemovalFromTheParentAnnouncesItselfAndTakesTheViewAway) {
    auto parent = pf::UIViewController::create<OtherScreen>();
    fx.show(parent);
    auto child = pf::UIViewController::create<CountingScreen>();
    parent->addChildViewController(child);
    parent->view()->addSubview(child->view());
    // Joining the parent has left entries of its own in the log; clearing it leaves just what the
    // removal writes.
    child->visibleLog.clear();
    // One call has to announce the null parent, take the view out of the parent's view and end the
    // parent-child link. UIKit's own method leaves the view where it is, so callers here rely on
    // more than the platform gives.
    child->removeFromParentViewController();
    EXPECT_EQ(child->visibleLog, std::vector<std::string>{"will move to none"});
    EXPECT_FALSE(child->view()->superview());
    EXPECT_FALSE(child->parentViewController());
    EXPECT_TRUE(parent->childViewControllers().empty());
}

// ---- alerts and the picker

TEST_F(ZRViewControllerTest, AlertsShowTheTitleTheMessageAndOneOKButton) {
    auto screen = pf::UIViewController::create<CountingScreen>();
    fx.show(screen);
    screen->alertWithTitle("Upload failed", std::string("Try again later"));
    auto alert = fx.driver.alert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert.alert->title(), "Upload failed");
    EXPECT_EQ(alert.alert->message(), "Try again later");
    EXPECT_EQ(alert.alert->numberOfButtons(), 1);
    EXPECT_EQ(alert.alert->buttonTitleAtIndex(alert.alert->cancelButtonIndex()), "OK");
    // The alert must be dismissed before the next one is raised, so that the front alert found
    // then is surely the new one.
    alert.tap("OK");
    EXPECT_FALSE(pf::UIAlertView::frontAlert());

    // The message is optional; left out, it reads back as an empty string and the alert is still
    // shown.
    screen->alertWithTitle("Saved");
    alert = fx.driver.alert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert.alert->title(), "Saved");
    EXPECT_EQ(alert.alert->message(), "");
    alert.tap("OK");
}

TEST_F(ZRViewControllerTest, TheImagePickerIsPresentedFromTheNavigationControllerWithEditing) {
    auto screen = pf::UIViewController::create<CountingScreen>();
    fx.show(screen);
    screen->showImagePickerWithType(pf::UIImagePickerControllerSourceTypeCamera);
    fx.settle();
    // The picker is looked up on the navigation controller, which is the one that presents it, and
    // not on the screen. The cast gives null both when nothing is presented and when it is some
    // other controller.
    auto* picker = dynamic_cast<pf::UIImagePickerController*>(fx.navigation->presentedViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->sourceType(), pf::UIImagePickerControllerSourceTypeCamera);
    EXPECT_TRUE(picker->allowsEditing());
    // The screen inherits the delegate interface beside its controller base, so its address is
    // converted to that base before comparing. The picker holds its delegate weakly, hence the
    // lock.
    EXPECT_EQ(picker->pickerDelegate().lock().get(), static_cast<pf::UIImagePickerControllerDelegate*>(screen.get()));
    EXPECT_TRUE(fx.driver.cancelPicker());
    fx.settle();
    EXPECT_FALSE(fx.navigation->presentedViewController());

    // Outside a navigation controller there is nothing to present from.
    auto alone = pf::UIViewController::create<CountingScreen>();
    alone->showImagePickerWithType(pf::UIImagePickerControllerSourceTypePhotoLibrary);
    EXPECT_FALSE(alone->presentedViewController());
}

} // namespace

namespace {

// ---- the shared waiting indicator

// The indicator's whole life: shown, then gone from the screen (its first second and the fade-out).
void letTheIndicatorGo(ShellScreenFixture& fx) {
    fx.driver.advance(1.5);
    fx.driver.drain();
}

TEST_F(ZRViewControllerTest, OneIndicatorServesEveryScreenAndItsMakerReleasesIt) {
    auto first = pf::UIViewController::create<CountingScreen>();
    auto second = pf::UIViewController::create<OtherScreen>();
    fx.show(first);
    // A stop with no indicator must not create one just to hide it.
    second->stopWaiting(); // nothing to stop
    EXPECT_FALSE(ZRViewController::sharedActivityView());

    first->startWaitingWithTitle(std::string("Loading"));
    // This reference keeps the object alive after the screens let go of it, so the last check can
    // still ask it for its superview.
    auto indicator = ZRViewController::sharedActivityView();
    ASSERT_TRUE(indicator);
    // The delegate is the screen that made the indicator. It is the one that lets the shared
    // reference go once the indicator has left the screen.
    EXPECT_EQ(indicator->delegate().get(), static_cast<ZRActivityViewDelegate*>(first.get()));
    ASSERT_TRUE(indicator->textLabel());
    EXPECT_EQ(indicator->textLabel()->text(), "Loading");
    second->startWaiting();
    EXPECT_EQ(ZRViewController::sharedActivityView(), indicator);
    // Starts are not counted: two starts, one by each screen, are ended by a single stop, and that
    // stop need not come from the maker. The release still happens because the maker is alive to
    // receive it.
    second->stopWaiting();
    letTheIndicatorGo(fx);
    EXPECT_FALSE(ZRViewController::sharedActivityView());
    EXPECT_FALSE(indicator->superview());
}

TEST_F(ZRViewControllerTest, AScreenTornDownWhileItsIndicatorShowsLeavesItForTheNext) {
    auto maker = pf::UIViewController::create<CountingScreen>();
    maker->startWaiting();
    std::weak_ptr<ZRViewController> gone = maker;
    auto indicator = ZRViewController::sharedActivityView();
    // Dropping the last reference must destroy the screen, which proves that the indicator does
    // not keep its maker alive. Its delegate then reads as null instead of dangling, while the
    // shared indicator itself remains.
    maker.reset();
    ASSERT_TRUE(gone.expired());
    EXPECT_FALSE(indicator->delegate());
    EXPECT_EQ(ZRViewController::sharedActivityView(), indicator);

    auto next = pf::UIViewController::create<OtherScreen>();
    next->stopWaiting();
    letTheIndicatorGo(fx); // nobody to release it: it stays, off the screen
    EXPECT_EQ(ZRViewController::sharedActivityView(), indicator);
    // The leftover indicator is used again, not replaced: same object, new text, and its overlay
    // window back on show.
    next->startWaitingWithTitle(std::string("Again"));
    EXPECT_EQ(indicator->textLabel()->text(), "Again");
    EXPECT_TRUE(indicator->overlayWindow() && !indicator->overlayWindow()->isHidden());
}

TEST_F(ZRViewControllerTest, HidingTheBackgroundLastsUntilTheIndicatorIsReleased) {
    auto first = pf::UIViewController::create<CountingScreen>();
    auto second = pf::UIViewController::create<OtherScreen>();
    first->startWaitingWithoutBackground();
    EXPECT_TRUE(ZRViewController::sharedActivityView()->hidesBackground());
    // The stop only begins the way out; the shared indicator lives on until the clock moves. A
    // start in that gap joins the old object and inherits its hidden background, as a plain start
    // does not reset the flag. After the release a new object is made and begins with its
    // background.
    first->stopWaiting();
    second->startWaiting(); // before the release: the same indicator, still without background
    EXPECT_TRUE(ZRViewController::sharedActivityView()->hidesBackground());
    second->stopWaiting();
    letTheIndicatorGo(fx);
    EXPECT_FALSE(ZRViewController::sharedActivityView());
    second->startWaiting();
    EXPECT_FALSE(ZRViewController::sharedActivityView()->hidesBackground());
    second->stopWaiting();
    letTheIndicatorGo(fx);
}

TEST_F(ZRViewControllerTest, ATitledStopWithoutAnIndicatorShowsItsMessage) {
    auto screen = pf::UIViewController::create<CountingScreen>();
    fx.show(screen);
    // With nothing showing, a titled stop makes an indicator just to carry the message. The
    // untitled stop in the same situation makes none.
    screen->stopWaitingWithTitle(std::string("Saved"));
    auto indicator = ZRViewController::sharedActivityView();
    ASSERT_TRUE(indicator);
    EXPECT_EQ(indicator->textLabel()->text(), "Saved");
    EXPECT_TRUE(fx.driver.findText("Saved"));
    // The message stays the toast's usual time, to be read.
    fx.driver.advance(KXToastView::kDefaultStay - 0.1);
    fx.driver.drain();
    EXPECT_TRUE(fx.driver.findText("Saved"));
    EXPECT_EQ(indicator->alpha(), 1);
    letTheIndicatorGo(fx);
    EXPECT_FALSE(ZRViewController::sharedActivityView());
}

// ---- user centres

class OwnTabs {
public:
    explicit OwnTabs(ShellScreenFixture& fx) {
        tabs = pf::UIViewController::create<pf::UITabBarController>();
        home = StandInNavigation("KMHomeViewController");
        mine = StandInNavigation("KMMineViewController");
        tabs->setViewControllers({home, mine});
        fx.window->setRootViewController(tabs);
        fx.driver.drain();
    }
    // The root carries the given class name, so stackOf prints it as if the real screen were
    // there.
    static std::shared_ptr<ZRNavigationController> StandInNavigation(const std::string& name) {
        return ZRNavigationController::createWithRootViewController(apptest::StandInScreen::make(name));
    }
    std::shared_ptr<pf::UITabBarController> tabs;
    std::shared_ptr<ZRNavigationController> home;
    std::shared_ptr<ZRNavigationController> mine;
};

// The class names of a navigation controller's stack, bottom first ("Centre:12" for a user centre).
std::string stackOf(const pf::UINavigationController& navigation) {
    std::string text;
    for (const auto& controller : navigation.viewControllers()) {
        // The text is empty only before the first controller, so the separator falls between names
        // and not in front.
        text += text.empty() ? "" : " / ";
        text += controller->className();
        if (auto* standIn = dynamic_cast<apptest::StandInScreen*>(controller.get()); standIn && standIn->user()) {
            const auto& user = *standIn->user();
            // An id of 0 means the user is known by name only, and the nick name is printed behind
            // an "@": id 12 gives ":12", the name Ann gives ":@Ann".
            text += ":" + (user.userId() ? std::to_string(user.userId()) : "@" + user.nickName().value_or(""));
        }
    }
    return text;
}

TEST_F(ZRViewControllerTest, UserCentreNavigation) {
    using apptest::StandInScreen;
    // Builds a centre with the same factory the controller uses, so the lookup in the stack meets
    // the kind of screen it would have pushed itself.
    auto centreOf = [&](std::shared_ptr<ZRUser> user) { return fx.screens->userCenter(std::move(user)); };
    // A row sets up the home stack, makes one tap there and names what must follow: the factory
    // requests joined by commas (empty for none), both stacks, and the selected tab, 0 for home or
    // 1 for mine. signedIn has a default, so the signed-out rows alone spell it out.
    struct Case {
        const char* name;
        // Builds the stack of the home tab and answers the controller the tap comes from.
        std::function<std::shared_ptr<ZRViewController>(ZRNavigationController&)> setUp;
        std::function<void(ZRViewController&)> tap;
        const char* requests;
        const char* homeStack;
        const char* mineStack;
        unsigned long selectedTab;
        bool signedIn = true;
    };
    // Puts the given screens above the existing root and returns the topmost one, the screen the
    // user would be tapping on. The list is taken by value because the root is inserted into it.
    auto top = [](ZRNavigationController& nav, std::vector<std::shared_ptr<pf::UIViewController>> more) {
        auto root = nav.viewControllers().front();
        more.insert(more.begin(), root);
        nav.setViewControllers(more, false);
        return std::dynamic_pointer_cast<ZRViewController>(nav.viewControllers().back());
    };
    auto screen = [](const char* name) { return StandInScreen::make(name); };
    // The rows follow one set of rules. An id of 0 or an empty name does nothing; a user whose
    // centre is already in the stack is returned to without a new request; another user's centre
    // is pushed on the home stack. The own id or name sends home back to its root, selects the
    // mine tab and opens the own centre there. Signed out, no centre opens, not even the own one.
    const std::vector<Case> cases = {
        {"id 0", [&](ZRNavigationController& nav) { return top(nav, {screen("Feed")}); },
         [](ZRViewController& c) { c.navigateToUserCenterWithUserId(0); }, "", "KMHomeViewController / Feed",
         "KMMineViewController", 0},
        {"the centre shown",
         [&](ZRNavigationController& nav) { return top(nav, {centreOf(ZRUser::initWithUserId(12))}); },
         [](ZRViewController& c) { c.navigateToUserCenterWithUserId(12); }, "",
         "KMHomeViewController / OtherUserCenterViewController:12", "KMMineViewController", 0},
        {"a centre two levels down",
         [&](ZRNavigationController& nav) {
             // The centre for 12 lies under Feed and Comments. Going back to it removes both, so
             // the stack ends as root and centre, and the factory is not asked.
             return top(nav, {centreOf(ZRUser::initWithUserId(12)), screen("Feed"), screen("Comments")});
         },
         [](ZRViewController& c) { c.navigateToUserCenterWithUserId(12); }, "",
         "KMHomeViewController / OtherUserCenterViewController:12", "KMMineViewController", 0},
        {"another user", [&](ZRNavigationController& nav) { return top(nav, {screen("Feed")}); },
         [](ZRViewController& c) { c.navigateToUserCenterWithUserId(12); }, "centre 12",
         "KMHomeViewController / Feed / OtherUserCenterViewController:12", "KMMineViewController", 0},
        {"the own id", [&](ZRNavigationController& nav) { return top(nav, {screen("Feed")}); },
         [](ZRViewController& c) { c.navigateToUserCenterWithUserId(ShellScreenFixture::kSignedInUserId); },
         "my centre", "KMHomeViewController", "KMMineViewController / MyUserCenterViewController:7", 1},
        {"an empty name", [&](ZRNavigationController& nav) { return top(nav, {screen("Feed")}); },
         [](ZRViewController& c) { c.navigateToUserCenterWithNickName(""); }, "", "KMHomeViewController / Feed",
         "KMMineViewController", 0},
        {"the name shown",
         [&](ZRNavigationController& nav) { return top(nav, {centreOf(ZRUser::initWithNickName("Ann"))}); },
         [](ZRViewController& c) { c.navigateToUserCenterWithNickName("Ann"); }, "",
         "KMHomeViewController / OtherUserCenterViewController:@Ann", "KMMineViewController", 0},
        {"a name two levels down",
         [&](ZRNavigationController& nav) {
             // The same return as by id, but matched on the nick name, since this user was made
             // without an id.
             return top(nav, {centreOf(ZRUser::initWithNickName("Ann")), screen("Feed"), screen("Comments")});
         },
         [](ZRViewController& c) { c.navigateToUserCenterWithNickName("Ann"); }, "",
         "KMHomeViewController / OtherUserCenterViewController:@Ann", "KMMineViewController", 0},
        {"another name", [&](ZRNavigationController& nav) { return top(nav, {screen("Feed")}); },
         [](ZRViewController& c) { c.navigateToUserCenterWithNickName("Ann"); }, "centre @Ann",
         "KMHomeViewController / Feed / OtherUserCenterViewController:@Ann", "KMMineViewController", 0},
        {"the own name", [&](ZRNavigationController& nav) { return top(nav, {screen("Feed")}); },
         [](ZRViewController& c) { c.navigateToUserCenterWithNickName(ShellScreenFixture::kSignedInNickName); },
         "my centre", "KMHomeViewController", "KMMineViewController / MyUserCenterViewController:7", 1},
        {"the own centre from the mine tab", [&](ZRNavigationController& nav) { return top(nav, {screen("Feed")}); },
         [](ZRViewController& c) { c.pushMyUserCenter(); }, "my centre", "KMHomeViewController",
         "KMMineViewController / MyUserCenterViewController:7", 1},
        {"signed out", [&](ZRNavigationController& nav) { return top(nav, {screen("Feed")}); },
         [](ZRViewController& c) { c.navigateToUserCenterWithUserId(12); }, "", "KMHomeViewController / Feed",
         "KMMineViewController", 0, false},
        {"signed out, the own id", [&](ZRNavigationController& nav) { return top(nav, {screen("Feed")}); },
         [](ZRViewController& c) { c.navigateToUserCenterWithUserId(ShellScreenFixture::kSignedInUserId); }, "",
         "KMHomeViewController / Feed", "KMMineViewController", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one fixture and the sign-out is not undone, so signed-out rows must stand
        // at the end of the table. A signed-in row after them ends the test at once, as FAIL
        // returns from it.
        if (c.signedIn != fx.signedIn()) {
            if (c.signedIn) {
                FAIL() << "signed-out cases come last";
            }
            fx.signOut();
        }
        OwnTabs tabs(fx);
        tabs.tabs->setSelectedIndex(0);
        // Holding the tapped screen here keeps it alive through the tap, even when the navigation
        // takes it off the stack, as with Comments above a centre.
        auto from = c.setUp(*tabs.home);
        fx.driver.drain();
        // The set-up may itself have gone through the factory to build a centre, so the record is
        // emptied to leave just what the tap asks for.
        fx.screens->requests.clear();
        c.tap(*from);
        fx.settle();
        std::string requests;
        for (const auto& r : fx.screens->requests) {
            requests += (requests.empty() ? "" : ", ") + r;
        }
        EXPECT_EQ(requests, c.requests);
        EXPECT_EQ(stackOf(*tabs.home), c.homeStack);
        EXPECT_EQ(stackOf(*tabs.mine), c.mineStack);
        EXPECT_EQ(tabs.tabs->selectedIndex(), c.selectedTab);
        // The window gets its usual root back before tabs goes out of scope at the end of this
        // pass, so the next row starts from the same place.
        fx.window->setRootViewController(fx.navigation);
        fx.driver.drain();
    }
}

// Signed in but not with the server (the connection lost, or not back yet): a tap on another user opens nothing and
// says that the app is not connected, rather than doing nothing; the own centre still opens.
TEST_F(ZRViewControllerTest, UserCentreNavigationWhileNotConnectedSaysSo) {
    using apptest::StandInScreen;
    auto me = ZRCoreServices::currentUser();
    // Takes away the authorisation but does not sign the user out, which is the state between
    // having an account and having a connection. It is set on the shared current user, so the last
    // line of the test restores it.
    me->setUnauthorized();
    // Three ways in: by id and by name through the lookup, and the direct push. The direct push
    // has to refuse as well, since it can be called without the other two.
    const std::vector<std::pair<const char*, std::function<void(ZRViewController&)>>> taps = {
        {"an id", [](ZRViewController& c) { c.navigateToUserCenterWithUserId(12); }},
        {"a name", [](ZRViewController& c) { c.navigateToUserCenterWithNickName("Ann"); }},
        {"a praiser", [](ZRViewController& c) { c.pushUserCenterWithUserId(12); }},
    };
    for (const auto& [name, tap] : taps) {
        SCOPED_TRACE(name);
        // The toast is shared. Without a fresh one, the text left by the previous tap would
        // satisfy the check for this one.
        KXToastView::resetSharedInstance();
        auto feed = StandInScreen::make("Feed");
        fx.show(feed);
        fx.screens->requests.clear();
        tap(*feed);
        fx.settle(0.5);
        EXPECT_TRUE(fx.screens->requests.empty());
        EXPECT_EQ(fx.navigation->viewControllers().size(), 1u);
        EXPECT_EQ(KXToastView::sharedInstance()->titleText(), pf::localizedString("NOT_CONNECTED"));
    }
    // Needed again because the taps above have shown the toast, and the check below is that the
    // new one was never shown at all.
    KXToastView::resetSharedInstance();
    auto feed = StandInScreen::make("Feed");
    fx.show(feed);
    feed->navigateToUserCenterWithUserId(ShellScreenFixture::kSignedInUserId);
    fx.settle(0.5);
    EXPECT_EQ(KXToastView::sharedInstance()->state(), KXToastView::kNeverShown);
    me->setAuthorized();
}

TEST_F(ZRViewControllerTest, UserCentreNavigationOutsideAStackOrWithoutScreensDoesNothing) {
    // Not in a navigation controller: nothing to look up or push on.
    auto alone = pf::UIViewController::create<CountingScreen>();
    // Even the own id asks for nothing here, though the fixture's user is signed in and connected:
    // without a navigation controller the tap has no stack to start from.
    alone->navigateToUserCenterWithUserId(12);
    alone->navigateToUserCenterWithNickName("Ann");
    alone->navigateToUserCenterWithUserId(ShellScreenFixture::kSignedInUserId);
    EXPECT_TRUE(fx.screens->requests.empty());

    // No screen factory registered: nothing opens, and the log says so.
    auto screen = pf::UIViewController::create<CountingScreen>();
    fx.show(screen);
    // From here on the factory is missing while the user is still signed in, so both calls get as
    // far as needing a screen and then have to give up without a crash.
    ZRShellServices::setScreenFactory(nullptr);
    // The capture has to exist and the log has to be enabled before the calls, or their lines
    // would be lost. The comparison covers the whole captured text, so one line per call, in call
    // order and with nothing else, is what passes.
    pf::LogCapture log;
    pf::Logger::setEnabled(ZRShellServices::kLogName, true);
    screen->navigateToUserCenterWithUserId(12);
    screen->pushMyUserCenter();
    fx.settle();
    EXPECT_EQ(fx.navigation->viewControllers().size(), 1u);
    EXPECT_EQ(log.all(), "ZRShell: no screen factory: user centre not shown\n"
                         "ZRShell: no screen factory: own centre not shown\n");
}

} // namespace
