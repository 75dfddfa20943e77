/*
 * Tests the base of the kit's screens: showing, closing, handing over to another screen, and
 * answering rotation and status bar questions. Recording screens write their hooks to a log shared
 * through the fixture, the UI driver moves virtual time, and the tests compare the log, the
 * completion counts and the state of the private and app windows. Ownership is tested too: the
 * private window keeps the shown screen alive as its root, so several tests drop their own pointer
 * and watch a weak one. One fixture runs on system 7.0, the other on 6.1, where window level and
 * hiding differ.
 */
#include "sdk/social/core/VDSocialBaseViewController.h"
#include "sdk/social/core/VDSocialError.h"
#include "sdk/social/share/VDSocialShareSDK_mbaas.h"
#include "sdk/social/tests/SocialLoginFakes.h"
#include "sdk/social/tests/SocialScreenSupport.h"
#include "sdk/social/tests/SocialShareFakes.h"

#include <gtest/gtest.h>

namespace {

using pf::CGRectMake;
using Log = std::vector<std::string>;

// A kit screen whose hooks move a box in from below and out again, writing each step (and whether its move joined
// an animation) to a shared log.
class RecordingScreen : public VDSocialBaseViewController {
public:
    // Has to be called before any hook runs, because note() writes through mLog without checking
    // it.
    void setUp(std::shared_ptr<Log> log, std::string name) {
        mLog = std::move(log);
        mName = std::move(name);
    }
    void loadView() override {
        VDSocialBaseViewController::loadView();
        view()->setBackgroundColor(pf::UIColor::clearColor());
        // At y 600 the box lies below the 568-point phone screen. On foreground it moves to y 200
        // and then covers x 60 to 260 and y 200 to 400, which includes the point (160, 300) that
        // tests sample.
        box = pf::UIView::create(CGRectMake(60, 600, 200, 200));
        box->setBackgroundColor(pf::UIColor::whiteColor());
        view()->addSubview(box);
    }
    // Sets the starting place outside the animation, so that the move to 200 in the next hook is
    // the part that animates.
    void viewControllerWillShow() override { move("willShow", 600); }
    void viewControllerWillOnForeground() override { move("willOnForeground", 200); }
    void viewControllerWillClose() override { note("willClose"); }
    void viewControllerWillOnBackground() override { move("willOnBackground", 600); }
    void viewControllerDidShow() override {
        VDSocialBaseViewController::viewControllerDidShow();
        note("didShow");
    }
    std::shared_ptr<pf::UIView> box;

private:
    void note(const std::string& step) { mLog->push_back(mName + " " + step); }
    void move(const std::string& step, pf::CGFloat y) {
        // Asking for the view makes loadView run if it has not yet; until then box is null.
        view();
        box->setFrame(CGRectMake(60, y, 200, 200));
        // Asked after the frame has changed, since that change is what joins a running animation.
        note(step + (pf::UIViewAnimation::isAnimating(*box) ? " (animated)" : ""));
    }
    std::shared_ptr<Log> mLog;
    std::string mName;
};

class SocialScreenBaseTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordingScreen> screen(const std::string& name) {
        auto made = pf::UIViewController::create<RecordingScreen>();
        made->setUp(log, name);
        return made;
    }
    // The callback refers to the caller's variable, so a completion has to run or be dropped
    // before that counter goes out of scope.
    std::function<void()> counting(int& count) {
        return [&count] { ++count; };
    }
    std::shared_ptr<Log> log = std::make_shared<Log>();
};

// Takes the ScreenFixture defaults, a phone with system 7.0.
class SocialScreenBaseOn7 : public SocialScreenBaseTest, public socialtest::ScreenFixture {};

TEST_F(SocialScreenBaseOn7, AnimatedShowFadesInThenCompletesOnce) {
    auto window = privateWindow();
    ASSERT_TRUE(window) << "made with the configuration";
    EXPECT_EQ(window->frame(), pf::UIScreen::mainScreen().bounds());
    EXPECT_TRUE(window->isHidden()) << "no screen up yet";
    int completions = 0;
    // The block below drops the test's own pointer, so if the weak one still locks afterwards,
    // something else holds the screen.
    std::weak_ptr<RecordingScreen> weak;
    {
        auto a = screen("a");
        weak = a;
        a->show(true, counting(completions));
    }
    EXPECT_EQ(*log, (Log{"a willShow", "a willOnForeground (animated)"}));
    EXPECT_TRUE(weak.lock()) << "the window owns the screen";
    EXPECT_EQ(window->rootViewController(), weak.lock());
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_FALSE(window->isHidden());
    EXPECT_EQ(window->windowLevel(), pf::UIWindowLevelNormal + 1);
    EXPECT_EQ(window->oldKeyWindow(), appWindow);
    EXPECT_TRUE(pf::UIViewAnimation::isAnimating(*window)) << "fading in";
    // The property has its final value from the start, as in UIKit, so alpha alone cannot show
    // that the fade is still running.
    EXPECT_EQ(window->alpha(), 1);
    // Brackets the length of the show: nothing has completed at 0.29 s, and the completion has run
    // at 0.30 s.
    driver.advance(0.29);
    EXPECT_EQ(completions, 0);
    driver.advance(0.01);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(log->back(), "a didShow");
    // More time must not bring a second call, and the screen must have let go of the completion,
    // along with whatever it captured.
    ASSERT_TRUE(driver.settle(2));
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(weak.lock()->holdsCompletion());
}

TEST_F(SocialScreenBaseOn7, NotAnimatedTheHooksRunAtOnce) {
    int completions = 0;
    auto a = screen("a");
    a->show(false, counting(completions));
    // The driver has not advanced time since show(), so the hooks and the completion ran inside
    // the call itself.
    EXPECT_EQ(*log, (Log{"a willShow", "a willOnForeground", "a didShow"}));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(privateWindow()->alpha(), 1);
    log->clear();
    a->close(false, counting(completions));
    EXPECT_EQ(*log, (Log{"a willClose", "a willOnBackground"}));
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(privateWindow()->alpha(), 0);
}

TEST_F(SocialScreenBaseOn7, CloseAllGivesTheKeyBackAndHidesTheWindow) {
    VDSocialBaseViewController::closeAll(); // nothing up: nothing happens
    std::weak_ptr<RecordingScreen> weak;
    {
        auto a = screen("a");
        weak = a;
        a->show(true, nullptr);
    }
    ASSERT_TRUE(driver.settle(1));
    // Cleared once the show has settled, so the log then holds the closing steps alone. Their lack
    // of "(animated)" shows that closeAll moves the box without animation.
    log->clear();
    VDSocialBaseViewController::closeAll();
    EXPECT_EQ(*log, (Log{"a willClose", "a willOnBackground"})) << "all at once";
    EXPECT_FALSE(weak.lock()) << "released with the window's root";
    EXPECT_FALSE(privateWindow()->rootViewController());
    EXPECT_TRUE(appWindow->isKeyWindow());
    EXPECT_TRUE(privateWindow()->isHidden());
    ASSERT_TRUE(driver.settle(1));
}

TEST_F(SocialScreenBaseOn7, ACloseDuringTheShowDropsTheShowsCompletion) {
    int shown = 0, closed = 0;
    auto a = screen("a");
    a->show(true, counting(shown));
    // 0.1 s falls inside the 0.3 s show, so the close arrives while the screen is still fading in.
    driver.advance(0.1);
    a->close(true, counting(closed));
    EXPECT_EQ(log->back(), "a willOnBackground (animated)");
    ASSERT_TRUE(driver.settle(1));
    // The interrupted show's completion is dropped for good, not delayed: it has still not run
    // after everything has settled.
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(std::count(log->begin(), log->end(), "a didShow"), 0) << "the interrupted show does not end";
    EXPECT_TRUE(appWindow->isKeyWindow());
}

TEST_F(SocialScreenBaseOn7, AHandOverKeepsTheShadeWhileOneLeavesAndTheOtherArrives) {
    std::weak_ptr<RecordingScreen> first;
    {
        auto a = screen("a");
        first = a;
        a->show(false, nullptr);
    }
    auto b = screen("b");
    // The temporary from lock() keeps the first screen alive during the call and is gone at the
    // end of the statement, which leaves the window as its owner.
    first.lock()->changeToViewController(b);
    EXPECT_EQ(log->back(), "a willOnBackground (animated)");
    EXPECT_FALSE(pf::UIViewAnimation::isAnimating(*privateWindow())) << "no fade";
    // The hand-over has two stages of 0.3 s each: the first screen moves out, then the second
    // takes the window and moves in, so "b didShow" comes at 0.6 s.
    driver.advance(0.3);
    EXPECT_FALSE(first.lock()) << "released when the next screen took the window";
    EXPECT_EQ(privateWindow()->rootViewController(), b);
    EXPECT_EQ(log->back(), "b willOnForeground (animated)");
    driver.advance(0.3);
    EXPECT_EQ(log->back(), "b didShow");
    EXPECT_EQ(privateWindow()->alpha(), 1);
    EXPECT_TRUE(privateWindow()->isKeyWindow());
    b->close(false, nullptr);
    // The app's window has to be remembered across the hand-over, since b was never shown from it
    // directly.
    EXPECT_TRUE(appWindow->isKeyWindow());
}

TEST_F(SocialScreenBaseOn7, ShowingAnotherScreenReplacesTheFirstWithoutItsEnds) {
    int firstShown = 0;
    std::weak_ptr<RecordingScreen> first;
    {
        auto a = screen("a");
        first = a;
        a->show(true, counting(firstShown));
    }
    auto b = screen("b");
    // No time has passed since the first show began, so that screen is replaced in mid-animation.
    // It gets neither its completion nor a closing hook.
    b->show(false, nullptr);
    EXPECT_FALSE(first.lock());
    ASSERT_TRUE(driver.settle(1));
    EXPECT_EQ(firstShown, 0);
    EXPECT_EQ(std::count(log->begin(), log->end(), "a willClose"), 0);
    b->close(false, nullptr);
    EXPECT_TRUE(appWindow->isKeyWindow()) << "the key goes back to the app, not to the private window itself";
}

TEST_F(SocialScreenBaseOn7, TheShadeDarkensWhatLiesBelow) {
    // The expected grey is 230 x (1 - alpha): 0.26 gives 170.2 and 0.5 gives 115. A value of 3
    // acts as 1 and gives black, while a missing, "nan" or "dark" value acts as 0 and leaves 230.
    // The tolerance of 2 absorbs rounding.
    struct Case {
        std::optional<std::string> alpha;
        int grey; // the app's light grey (230) under the shade
    } cases[] = {{"0.26", 170}, {std::nullopt, 230}, {"0.5", 115}, {"nan", 230}, {"dark", 230}, {"3", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alpha.value_or("none"));
        if (c.alpha) {
            config()->theme.setText(kVDSThemeShadeLayerAlpha, *c.alpha);
        } else {
            // Needed because the configuration lives through the whole loop and would otherwise
            // keep the alpha of the previous case.
            config()->theme.remove(kVDSThemeShadeLayerAlpha);
        }
        auto a = screen("a");
        a->show(false, nullptr);
        driver.drain();
        // The point (20, 20) lies outside the box, so it shows the app's window through the shade.
        EXPECT_NEAR(socialtest::red(pixel(20, 20)), c.grey, 2);
        EXPECT_EQ(socialtest::red(pixel(160, 300)), 255) << "the screen's own box";
        a->close(false, nullptr);
    }
}

TEST_F(SocialScreenBaseOn7, AnswersRotationAndStatusBarFromTheConfiguration) {
    auto a = screen("a");
    // The mask has one bit per orientation, 1 shifted left by its value: 2 for portrait, 4 for
    // upside down, 8 and 16 for the two landscapes. So 26 is 2 + 8 + 16, everything but upside
    // down, and 30 adds the 4.
    struct Case {
        int mask;
        bool portrait, upsideDown, landscapeRight, landscapeLeft;
    } cases[] = {{26, true, false, true, true},
                 {2, true, false, false, false},
                 {30, true, true, true, true},
                 {0, false, false, false, false}};
    for (const auto& c : cases) {
        config()->supportedInterfaceOrientations = c.mask;
        EXPECT_EQ(a->shouldAutorotateToInterfaceOrientation(pf::UIInterfaceOrientationPortrait), c.portrait);
        EXPECT_EQ(a->shouldAutorotateToInterfaceOrientation(pf::UIInterfaceOrientationPortraitUpsideDown),
                  c.upsideDown);
        EXPECT_EQ(a->shouldAutorotateToInterfaceOrientation(pf::UIInterfaceOrientationLandscapeRight),
                  c.landscapeRight);
        EXPECT_EQ(a->shouldAutorotateToInterfaceOrientation(pf::UIInterfaceOrientationLandscapeLeft), c.landscapeLeft);
        // Orientation 0 names no direction and is accepted under each mask, even 0.
        EXPECT_TRUE(a->shouldAutorotateToInterfaceOrientation(pf::UIInterfaceOrientation(0)));
        EXPECT_EQ(a->supportedInterfaceOrientations(), unsigned(c.mask));
    }
    EXPECT_TRUE(a->shouldAutorotate());
    EXPECT_FALSE(a->prefersStatusBarHidden());
    config()->isStatusBarHidden = true;
    EXPECT_TRUE(a->prefersStatusBarHidden());
    EXPECT_EQ(a->preferredStatusBarUpdateAnimation(), pf::UIStatusBarAnimationFade);
    // The style's integer value; mistyped values read as 0.
    struct Style {
        std::function<void()> set;
        int style;
    } styles[] = {
        {[] { config()->theme.setNumber(kVDSThemeStatusBarStyle, 1); }, 1},
        {[] { config()->theme.setText(kVDSThemeStatusBarStyle, "2"); }, 2},
        {[] { config()->theme.setText(kVDSThemeStatusBarStyle, "light"); }, 0},
        {[] { config()->theme.setText(kVDSThemeStatusBarStyle, "1e999"); }, 0},
        {[] { config()->theme.setColor(kVDSThemeStatusBarStyle, pf::UIColor::redColor()); }, 0},
        {[] { config()->theme.remove(kVDSThemeStatusBarStyle); }, 0},
    };
    for (const auto& s : styles) {
        s.set();
        EXPECT_EQ(a->preferredStatusBarStyle(), s.style);
    }
}

TEST_F(SocialScreenBaseOn7, OneStartUpFunctionRegistersTheScreensAndTestsMayReplaceThem) {
    for (const char* name : {VDSocialAuthPageClass::kPhoneClassName, VDSocialAuthPageClass::kPadClassName,
                             VDSocialShareMenuClass::kListClassName, VDSocialShareMenuClass::kMatrixClassName,
                             VDSocialShareMenuClass::kPadDirectClassName, VDSocialShareMenuClass::kPadLayerClassName,
                             VDSocialProgressHUDClass::kClassName, VDSocialBaseViewControllerClass::kClassName}) {
        EXPECT_TRUE(pf::ClassRegistry::classNamed(name)) << name;
    }
    // The share facade's closing reaches the screen base through its class.
    auto a = screen("a");
    a->show(false, nullptr);
    VDSocialShareSDK_mbaas::closeShareViewController();
    EXPECT_FALSE(privateWindow()->rootViewController());
    // The kit's alerts are alert views.
    VDSocialUtility::showErrorAlertWithError(VDSocialError::errorWithErrorCode(1000, "组件还没有进行初始化"));
    // The alert is dismissed by its button further down, so it is no longer in front for the steps
    // that follow.
    auto alert = pf::UIAlertView::frontAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "发生错误");
    driver.alert().tap("确定");
    // A fake registered afterwards takes the name over.
    socialtest::Registered registered;
    auto fake = std::make_shared<socialtest::FakeBaseViewControllerClass>();
    registered.add(VDSocialBaseViewControllerClass::kClassName, fake);
    VDSocialShareSDK_mbaas::closeShareViewController();
    // The same facade call reached the real class earlier in this test, so the class is looked up
    // by name at each call and not kept from the first.
    EXPECT_EQ(fake->closed, 1);
}

class SocialScreenBaseOn6 : public SocialScreenBaseTest, public socialtest::ScreenFixture {
protected:
    // The device is the first member of ScreenFixture, so version 6.1 is already set when the
    // configuration and the windows are made.
    SocialScreenBaseOn6() : ScreenFixture(false, "6.1") {}
};

TEST_F(SocialScreenBaseOn6, BeforeSystem7TheWindowStaysAtTheNormalLevelAndIsNeverHidden) {
    int completions = 0;
    auto a = screen("a");
    a->show(true, counting(completions));
    EXPECT_EQ(privateWindow()->windowLevel(), pf::UIWindowLevelNormal);
    EXPECT_FALSE(privateWindow()->isHidden()) << "shown as any key window is";
    ASSERT_TRUE(driver.settle(1));
    a->close(true, counting(completions));
    ASSERT_TRUE(driver.settle(1));
    // The show and the close share one counter, so 2 means that each completed once.
    EXPECT_EQ(completions, 2);
    EXPECT_FALSE(privateWindow()->isHidden()) << "left visible, transparent";
    EXPECT_EQ(privateWindow()->alpha(), 0);
    EXPECT_TRUE(appWindow->isKeyWindow());
    // The point is where the box was on foreground. UIKit's hit testing skips views that are
    // almost fully transparent, so the tap reaches the app's window although the private one is
    // not hidden.
    EXPECT_EQ(driver.tap(pf::CGPointMake(160, 300)), appWindow.get()) << "a transparent window takes no touches";
}

} // namespace
