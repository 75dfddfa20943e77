/*
 * Checks the progress overlay and its round indicator: layout, choice of indicator, timing of show
 * and hide, background tasks, lookup on a view, rotation and drawn pixels. Tests share a fixture
 * that is itself the screen, and lay an overlay over a host view or the app's window. Layout and
 * label texts are read after driver.drain(), while timers and animations move with
 * driver.advance() and driver.settle(). Tests with tasks on other threads wait in
 * loop().runMainUntil(), which lets the main thread receive the end of the task. Three appearances
 * are also compared with golden images.
 */
#include "platform/base/DispatchQueue.h"
#include "platform/base/Thread.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/kit/UIActivityIndicatorView.h"
#include "platform/ui/kit/UILabel.h"
#include "sdk/social/core/VDSocialProgressHUD.h"
#include "sdk/social/core/VDSocialRoundProgressView.h"
#include "sdk/social/tests/SocialScreenSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace {

using pf::CGRectMake;
using pf::CGSizeMake;

// Counts hudWasHidden and records whether it came on the main thread.
class HiddenCounter : public VDSocialProgressHUDDelegate {
public:
    void hudWasHidden(VDSocialProgressHUD&) override {
        ++hidden;
        // Keeps the thread of the latest call, so it says something only once hidden is above 0.
        onMain = pf::Thread::isMainThread();
    }
    int hidden = 0;
    bool onMain = false;
};

// Inheriting the screen makes driver, appWindow and loop() members of the tests. GoogleTest builds
// a new object for each test, so views and overlays do not carry over.
class SocialProgressOverlayTest : public ::testing::Test, public socialtest::ScreenFixture {
protected:
    // A plain view of that size on the app's window, for overlays to lie over.
    std::shared_ptr<pf::UIView> host(pf::CGSize size) {
        // The size need not match the screen: short hosts are how the layout tests run an overlay
        // out of room.
        auto view = pf::UIView::create(CGRectMake(0, 0, size.width, size.height));
        appWindow->addSubview(view);
        return view;
    }
    static pf::CGSize textSize(const std::string& text, const pf::UIFont& font) {
        return pf::UIStringDrawing::sizeWithFont(text, font);
    }
};

TEST_F(SocialProgressOverlayTest, TheBoxHoldsItsPartsWithMarginsAndGaps) {
    // Must be the font of the overlay's label, because the expected boxes are computed from texts
    // measured with it.
    const pf::UIFont labelFont = pf::UIFont::boldSystemFontOfSize(16);
    const pf::CGSize loading = textSize("加载中", labelFont);
    const pf::CGSize wait = textSize("请稍后", labelFont);
    std::string longDetails;
    // 720 characters, far more than fit in the 200 point overlay, so that the height limit takes
    // effect.
    for (int i = 0; i < 120; ++i) {
        longDetails += "words ";
    }
    struct Case {
        const char* what;
        pf::CGSize overlay;
        // Runs after the overlay is already shown, so the cases also check that a change on a
        // visible overlay leads to a new layout.
        std::function<void(VDSocialProgressHUD&)> setUp;
        pf::CGSize box;
        pf::CGRect label; // zero: not checked
    } cases[] = {
        {"text only: the label plus the margins",
         {320, 480},
         [](VDSocialProgressHUD& h) {
             // The 40 added to the box is a margin of 20 on each side. The label's expected origin
             // rounds the centred box's origin first and then adds the margin; rounding the sum of
             // other terms could differ by a point.
             h.setMode(VDSocialProgressHUD::ModeText);
             h.setLabelText(std::string("加载中"));
         },
         {loading.width + 40, loading.height + 40},
         CGRectMake(std::round((320 - loading.width) / 2), std::round((480 - loading.height - 40) / 2) + 20,
                    loading.width, loading.height)},
        {"spinner, 4 points, then the label, moved by the offsets",
         {320, 480},
         [](VDSocialProgressHUD& h) {
             // The box stacks the spinner's 37 points, a gap of 4, the label and 40 of margins,
             // and is as wide as the wider part. The offsets shift the finished box, so the label
             // moves by 10 and -30 without changing the box's size.
             h.setLabelText(std::string("请稍后"));
             h.setXOffset(10);
             h.setYOffset(-30);
         },
         {std::max<pf::CGFloat>(37, wait.width) + 40, 37 + 4 + wait.height + 40},
         CGRectMake(std::round((320 - wait.width) / 2) + 10,
                    std::round((480 - (37 + 4 + wait.height + 40)) / 2) + 20 - 30 + 37 + 4, wait.width, wait.height)},
        {"square when it fits",
         {320, 480},
         [](VDSocialProgressHUD& h) {
             h.setCustomView(pf::UIView::create(CGRectMake(0, 0, 80, 40)));
             h.setMode(VDSocialProgressHUD::ModeCustomView);
             // The 80 by 40 view gives a box of 120 by 80, and the shorter side grows to 120.
             h.setSquare(true);
         },
         {120, 120},
         pf::CGRectZero},
        {"not square on a short overlay",
         {320, 150},
         [](VDSocialProgressHUD& h) {
             h.setCustomView(pf::UIView::create(CGRectMake(0, 0, 80, 40)));
             h.setMode(VDSocialProgressHUD::ModeCustomView);
             // The same content as above, but a 120 square would leave just 30 of the overlay's
             // 150 points, so the box stays 120 by 80.
             h.setSquare(true);
         },
         {120, 80},
         pf::CGRectZero},
        {"at least the minimum size",
         {320, 480},
         [](VDSocialProgressHUD& h) {
             h.setMode(VDSocialProgressHUD::ModeText);
             h.setLabelText(std::string("加载中"));
             // The label with its margins is smaller than this in both directions, so the minimum
             // decides both sides.
             h.setMinSize(CGSizeMake(200, 180));
         },
         {200, 180},
         pf::CGRectZero},
        {"details limited to the height left",
         {320, 200},
         [&longDetails](VDSocialProgressHUD& h) {
             h.setMode(VDSocialProgressHUD::ModeText);
             // How the text wraps is not known in advance, so the box below is left at zero and
             // the loop checks limits instead of an exact size.
             h.setDetailsLabelText(longDetails);
         },
         {0, 0},
         pf::CGRectZero},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto view = host(c.overlay);
        auto hud = VDSocialProgressHUD::showHUDAddedTo(view, false);
        c.setUp(*hud);
        // Setters leave the layout pending, so the frames below are not valid before this.
        driver.drain();
        EXPECT_EQ(hud->frame(), CGRectMake(0, 0, c.overlay.width, c.overlay.height));
        if (c.box.height > 0) {
            EXPECT_EQ(hud->size(), c.box);
        } else {
            // 200 - 0 - 4 - 4 x 20 = 116 points at most for the details; the box adds the margins.
            EXPECT_LE(hud->detailsLabel()->frame().size.height, 116);
            // The lower bound shows that the text is cut by the limit and fills most of the 116
            // points, not that it merely happens to be short.
            EXPECT_GT(hud->detailsLabel()->frame().size.height, 90);
            EXPECT_EQ(hud->size().height, hud->detailsLabel()->frame().size.height + 40);
            EXPECT_LE(hud->detailsLabel()->frame().size.width, 320 - 80) << "4 margins narrower than the overlay";
            EXPECT_EQ(hud->size().width, hud->detailsLabel()->frame().size.width + 40);
        }
        if (c.label.size.width > 0) {
            EXPECT_EQ(hud->label()->frame(), c.label);
        }
        view->removeFromSuperview();
    }
}

// Walks one overlay through its modes. A change of mode takes the old indicator out of the
// overlay, except between the two round modes, where the same view stays.
TEST_F(SocialProgressOverlayTest, ModesChooseTheIndicator) {
    auto hud = VDSocialProgressHUD::showHUDAddedTo(host({320, 480}), false);
    auto spinner = std::dynamic_pointer_cast<pf::UIActivityIndicatorView>(hud->indicator());
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->activityIndicatorViewStyle(), pf::UIActivityIndicatorViewStyleWhiteLarge);
    EXPECT_TRUE(spinner->isAnimating());
    hud->setMode(VDSocialProgressHUD::ModeDeterminate);
    auto pie = std::dynamic_pointer_cast<VDSocialRoundProgressView>(hud->indicator());
    ASSERT_TRUE(pie);
    EXPECT_FALSE(pie->isAnnular());
    EXPECT_FALSE(spinner->superview());
    // Clears the layout that the change of mode asked for; otherwise needsLayout() could not show
    // what setProgress does by itself.
    driver.drain();
    hud->setProgress(0.4f);
    EXPECT_FLOAT_EQ(pie->progress(), 0.4f);
    EXPECT_FALSE(hud->needsLayout()) << "progress changes no layout";
    hud->setMode(VDSocialProgressHUD::ModeAnnularDeterminate);
    EXPECT_EQ(hud->indicator(), pie) << "a round indicator stays; it becomes a ring only when made";
    hud->setMode(VDSocialProgressHUD::ModeText);
    EXPECT_FALSE(hud->indicator());
    EXPECT_FALSE(pie->superview());
    driver.drain();
    // Text mode has no indicator to receive the progress, and the call has to cope with that.
    hud->setProgress(0.9f);
    EXPECT_FALSE(hud->needsLayout());
    auto custom = pf::UIView::create(CGRectMake(0, 0, 30, 30));
    hud->setCustomView(custom);
    hud->setMode(VDSocialProgressHUD::ModeCustomView);
    EXPECT_EQ(hud->indicator(), custom);
    EXPECT_EQ(custom->superview(), hud.get());
}

TEST_F(SocialProgressOverlayTest, AMinimumShowTimeHoldsTheHideBack) {
    auto hidden = std::make_shared<HiddenCounter>();
    auto hud = VDSocialProgressHUD::initWithView(host({320, 480}));
    hud->setDelegate(hidden);
    hud->setMinShowTime(1);
    hud->show(false);
    EXPECT_EQ(hud->alpha(), 1);
    driver.advance(0.2);
    hud->hide(false);
    EXPECT_EQ(hud->alpha(), 1);
    driver.advance(0.79);
    EXPECT_EQ(hidden->hidden, 0);
    driver.advance(0.01);
    EXPECT_EQ(hidden->hidden, 1) << "0.8 s after the hide";
    EXPECT_EQ(hud->alpha(), 0);
    EXPECT_TRUE(hud->isFinished());
    EXPECT_FALSE(hud->showStarted());
}

// With a grace time, show only starts a timer, and the overlay appears when it fires if a task is
// still running. The delegate is told of the end even when nothing was ever visible, so callers
// can clean up in one place.
TEST_F(SocialProgressOverlayTest, AGraceTimeHidesQuickTasks) {
    auto hidden = std::make_shared<HiddenCounter>();
    auto hud = VDSocialProgressHUD::initWithView(host({320, 480}));
    hud->setDelegate(hidden);
    hud->setGraceTime(0.5f);
    // Atomic because the task writes it on another thread while this one reads it.
    std::atomic<bool> ran{false};
    hud->showWhileExecuting([&ran] { ran = true; }, true);
    EXPECT_TRUE(hud->taskInProgress());
    ASSERT_TRUE(loop().runMainUntil([&] { return hidden->hidden > 0; }));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(hud->taskInProgress());
    // Reaches the grace timer after the task has ended; the count staying at 1 shows that the late
    // timer brings no second hide.
    driver.advance(0.5);
    EXPECT_EQ(hud->alpha(), 0) << "the grace timer finds no task: never shown";
    EXPECT_EQ(hidden->hidden, 1);
    // Without a task the grace time shows nothing either.
    auto idle = VDSocialProgressHUD::initWithView(host({320, 480}));
    idle->setGraceTime(0.5f);
    idle->show(true);
    // Goes well past the 0.5 seconds. A plain show marks no task as running, so the timer leaves
    // the overlay transparent.
    driver.advance(1);
    EXPECT_EQ(idle->alpha(), 0);
}

TEST_F(SocialProgressOverlayTest, TasksRunOffTheMainThreadAndEndOnIt) {
    // On a thread of its own.
    auto hidden = std::make_shared<HiddenCounter>();
    auto hud = VDSocialProgressHUD::showHUDAddedTo(host({320, 480}), false);
    hud->setDelegate(hidden);
    // Starts as the wrong answer, so a task that never ran would fail the check as well.
    std::atomic<bool> taskOnMain{true};
    hud->showWhileExecuting([&] { taskOnMain = pf::Thread::isMainThread(); }, false);
    ASSERT_TRUE(loop().runMainUntil([&] { return hidden->hidden > 0; }));
    EXPECT_FALSE(taskOnMain);
    EXPECT_TRUE(hidden->onMain);

    // On a queue, with a completion.
    auto other = VDSocialProgressHUD::showHUDAddedTo(host({320, 480}), false);
    std::atomic<bool> blockOnMain{true};
    // Plain variables are enough here, as the completion runs on the main thread, which the check
    // below confirms.
    int completions = 0;
    bool completionOnMain = false;
    other->showAnimated(
        false, [&] { blockOnMain = pf::Thread::isMainThread(); }, pf::DispatchQueue::createSerial("hud-test"),
        [&] {
            ++completions;
            completionOnMain = pf::Thread::isMainThread();
        });
    ASSERT_TRUE(loop().runMainUntil([&] { return completions > 0; }));
    EXPECT_FALSE(blockOnMain);
    EXPECT_TRUE(completionOnMain);
    EXPECT_FALSE(other->completionBlock()) << "cleared once run";
    // Gives leftover timers a chance to run the completion a second time.
    driver.advance(1);
    EXPECT_EQ(completions, 1);
}

TEST_F(SocialProgressOverlayTest, TextsSetOnAWorkerReachTheLabelsOnTheMainThread) {
    auto hud = VDSocialProgressHUD::showHUDAddedTo(host({320, 480}), false);
    // Chosen first so that there is a round indicator to take the progress set on the worker.
    hud->setMode(VDSocialProgressHUD::ModeDeterminate);
    auto worker = pf::Thread::create([&] {
        hud->setLabelText(std::string("上传中"));
        hud->setDetailsLabelText(std::string("2 / 5"));
        hud->setProgress(0.5f);
    });
    worker->start();
    // Joining blocks the main thread, so the updates sent to it cannot have run yet. That makes
    // the empty label below a certain result and not a race.
    worker->join();
    EXPECT_EQ(hud->labelText(), "上传中") << "the property at once";
    EXPECT_EQ(hud->label()->text(), "") << "the label on the main thread's next pass";
    driver.drain();
    EXPECT_EQ(hud->label()->text(), "上传中");
    EXPECT_EQ(hud->detailsLabel()->text(), "2 / 5");
    EXPECT_FLOAT_EQ(std::static_pointer_cast<VDSocialRoundProgressView>(hud->indicator())->progress(), 0.5f);
}

TEST_F(SocialProgressOverlayTest, FoundRemovedAndToldOnce) {
    auto view = host({320, 480});
    EXPECT_FALSE(VDSocialProgressHUD::hideHUDForView(view, true)) << "none there";
    auto first = VDSocialProgressHUD::showHUDAddedTo(view, false);
    // A plain view between the two overlays: the search has to pass over it, and the list of
    // overlays must leave it out.
    view->addSubview(pf::UIView::create(CGRectMake(0, 0, 10, 10)));
    auto second = VDSocialProgressHUD::showHUDAddedTo(view, false);
    // With several overlays the one added last is found, while the full list runs in the order
    // they were added.
    EXPECT_EQ(VDSocialProgressHUD::HUDForView(view), second);
    EXPECT_EQ(VDSocialProgressHUD::allHUDsForView(view),
              (std::vector<std::shared_ptr<VDSocialProgressHUD>>{first, second}));

    auto hidden = std::make_shared<HiddenCounter>();
    int completions = 0;
    second->setDelegate(hidden);
    second->setCompletionBlock([&] { ++completions; });
    second->hide(true);
    second->hide(true); // overtakes the first hide
    // The third hide of the same overlay, still on the view because the earlier ones have not
    // finished. Overtaken animations must not report an end of their own, so delegate and
    // completion each count 1 after all three.
    EXPECT_TRUE(VDSocialProgressHUD::hideHUDForView(view, true));
    ASSERT_TRUE(driver.settle(1));
    EXPECT_EQ(hidden->hidden, 1);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(second->superview()) << "hideHUDForView removes it";
    EXPECT_EQ(VDSocialProgressHUD::HUDForView(view), first);

    auto third = VDSocialProgressHUD::showHUDAddedTo(view, false);
    // Returns how many overlays it hid, here first and third. Without animation they are gone from
    // the view on return, so the next call finds 0; a null view counts as having none.
    EXPECT_EQ(VDSocialProgressHUD::hideAllHUDsForView(view, false), 2);
    EXPECT_FALSE(first->superview());
    EXPECT_FALSE(third->superview());
    EXPECT_EQ(VDSocialProgressHUD::hideAllHUDsForView(view, false), 0);
    EXPECT_EQ(VDSocialProgressHUD::hideAllHUDsForView(nullptr, false), 0);
    EXPECT_FALSE(VDSocialProgressHUD::HUDForView(nullptr));
}

TEST_F(SocialProgressOverlayTest, ZoomAnimationsScaleInAndOut) {
    auto hud = VDSocialProgressHUD::initWithView(host({320, 480}));
    hud->setAnimationType(VDSocialProgressHUD::AnimationZoomOut);
    hud->show(true);
    // Zooming starts at 1.5 and the property already holds the end value, so isAnimating is what
    // shows that movement is under way.
    EXPECT_EQ(hud->transform(), pf::CGAffineTransformIdentity) << "back to the rotation, from 1.5";
    EXPECT_TRUE(pf::UIViewAnimation::isAnimating(*hud));
    ASSERT_TRUE(driver.settle(1));
    hud->hide(true);
    EXPECT_EQ(hud->transform(), pf::CGAffineTransformMakeScale(0.5f, 0.5f));
    // The animation runs to 0.02 and not to 0; the overlay becomes fully transparent only when it
    // ends, as checked below.
    EXPECT_NEAR(hud->alpha(), 0.02f, 1e-6);
    ASSERT_TRUE(driver.settle(1));
    EXPECT_EQ(hud->alpha(), 0);
    EXPECT_TRUE(hud->isFinished());
}

TEST_F(SocialProgressOverlayTest, OnAWindowItTurnsWithTheStatusBar) {
    // Set before the overlay is made, so the first transform already comes from the status bar and
    // needs no notification.
    pf::UIApplication::sharedApplication().setStatusBarOrientation(pf::UIInterfaceOrientationLandscapeLeft);
    auto hud = VDSocialProgressHUD::initWithWindow(appWindow);
    appWindow->addSubview(hud);
    EXPECT_EQ(hud->transform(), pf::CGAffineTransformMakeRotation(float(-M_PI_2)));
    EXPECT_EQ(hud->bounds(), CGRectMake(0, 0, 568, 320));
    // The bounds are landscape, 568 by 320, and the quarter turn makes the frame 320 by 568 in the
    // window. The tolerance is for the rounding in a rotation matrix built from a float angle.
    EXPECT_NEAR(hud->frame().size.width, 320, 1e-3);
    EXPECT_NEAR(hud->frame().size.height, 568, 1e-3);

    pf::UIApplication::sharedApplication().setStatusBarOrientation(pf::UIInterfaceOrientationLandscapeRight);
    // Changing the status bar alone is not what the overlay reacts to here; this notification
    // makes it read the orientation again.
    pf::NotificationCenter::defaultCenter().postNotification(pf::UIDeviceOrientationDidChangeNotification);
    EXPECT_EQ(hud->transform(), pf::CGAffineTransformMakeRotation(float(M_PI_2)));
    EXPECT_TRUE(pf::UIViewAnimation::isAnimating(*hud)) << "on a window it turns animated";

    pf::UIApplication::sharedApplication().setStatusBarOrientation(pf::UIInterfaceOrientationPortraitUpsideDown);
    pf::NotificationCenter::defaultCenter().postNotification(pf::UIDeviceOrientationDidChangeNotification);
    EXPECT_EQ(hud->transform(), pf::CGAffineTransformMakeRotation(float(M_PI)));
    // A half turn keeps the sides as they are, so the bounds go back to portrait.
    EXPECT_EQ(hud->bounds(), CGRectMake(0, 0, 320, 568));

    // On a plain view it only takes the view's bounds.
    auto view = host({200, 300});
    auto onView = VDSocialProgressHUD::showHUDAddedTo(view, false);
    // The view is resized before the notification, which is when the overlay copies its bounds.
    // The status bar is still upside down, yet the overlay is not rotated.
    view->setBounds(CGRectMake(0, 0, 300, 200));
    pf::NotificationCenter::defaultCenter().postNotification(pf::UIDeviceOrientationDidChangeNotification);
    EXPECT_EQ(onView->bounds(), CGRectMake(0, 0, 300, 200));
    EXPECT_EQ(onView->transform(), pf::CGAffineTransformIdentity);
    ASSERT_TRUE(driver.settle(1));
}

TEST_F(SocialProgressOverlayTest, PieAndRingFillClockwiseFromTwelve) {
    auto at = [this](VDSocialRoundProgressView& view, double degrees, pf::CGFloat radius) {
        // Degrees clockwise from twelve o'clock, on a view of 100 points centred at (50, 50).
        appWindow->addSubview(std::static_pointer_cast<pf::UIView>(view.self()));
        driver.drain();
        double a = degrees * M_PI / 180;
        // Sine gives x and cosine is subtracted for y, since y grows downwards; the factor 2 is
        // the render scale. For 45 degrees at radius 30 the point is (71.2, 28.8) and the pixel
        // (142, 58).
        int x = int(std::lround((50 + radius * std::sin(a)) * 2));
        int y = int(std::lround((50 - radius * std::cos(a)) * 2));
        return pf::Renderer::render(view, 2)->CGImage()->pixel(x, y);
    };
    for (bool annular : {false, true}) {
        SCOPED_TRACE(annular ? "ring" : "pie");
        auto view = pf::UIView::create<VDSocialRoundProgressView>(CGRectMake(0, 0, 100, 100));
        view->setAnnular(annular);
        view->setProgressTintColor(pf::UIColor::redColor());
        view->setBackgroundTintColor(pf::UIColor::blueColor());
        view->setProgress(0.25f);
        // A radius that meets the drawn part: inside the disc for the pie, on the band near the
        // rim for the ring.
        const pf::CGFloat r = annular ? 47.5f : 30;
        // A progress of 0.25 covers 0 to 90 degrees. 45 is inside it and 135 past its end, while
        // 345 would be filled if drawing started too early or ran anticlockwise.
        uint32_t filled = at(*view, 45, r);
        uint32_t empty = at(*view, 135, r);
        uint32_t before = at(*view, 345, r);
        // The pie fills in white over the blue disc; the ring strokes red over a blue one.
        EXPECT_EQ(socialtest::red(filled), 255);
        EXPECT_EQ(socialtest::green(filled), annular ? 0 : 255);
        EXPECT_EQ(socialtest::blue(empty), 255);
        EXPECT_EQ(socialtest::red(empty), 0);
        EXPECT_EQ(socialtest::red(before), 0) << "nothing filled before twelve o'clock";
        // At radius 0 the angle does not matter. The ring leaves its middle open, and the pie's
        // disc covers it.
        EXPECT_EQ(socialtest::alpha(at(*view, 0, 0)), annular ? 0 : 255) << "the centre";
        view->removeFromSuperview();
    }
}

class SocialProgressOverlayGolden : public SocialProgressOverlayTest,
                                    public ::testing::WithParamInterface<const char*> {};

TEST_P(SocialProgressOverlayGolden, ThreeModes) {
    const std::string mode = GetParam();
    auto hud = VDSocialProgressHUD::initWithWindow(appWindow);
    appWindow->addSubview(hud);
    if (mode == "indeterminate") {
        hud->setLabelText(std::string("加载中"));
    } else if (mode == "annular") {
        // Coming straight from the spinner, this makes a new round view and therefore a ring.
        // Passing through ModeDeterminate first would keep that mode's pie.
        hud->setMode(VDSocialProgressHUD::ModeAnnularDeterminate);
        // Follows the mode, so the ring is already there to receive the progress.
        hud->setProgress(0.6f);
        hud->setLabelText(std::string("上传中"));
        hud->setDetailsLabelText(std::string("3 of 5 videos sent, the last two wait for Wi-Fi"));
    } else {
        hud->setMode(VDSocialProgressHUD::ModeText);
        hud->setLabelText(std::string("请稍后"));
        hud->setDimBackground(true);
    }
    // Shown without animation, so the picture is of the final state.
    hud->show(false);
    expectGoldens("overlay-" + mode);
}

// The names select the branch in the test and are part of the golden's name. One that the test
// does not know falls into the last branch and is drawn as text, so a new mode needs a branch as
// well as a name here.
INSTANTIATE_TEST_SUITE_P(Modes, SocialProgressOverlayGolden, ::testing::Values("indeterminate", "annular", "text"));

} // namespace
