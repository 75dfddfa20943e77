/*
 * Checks the waiting overlay on a clock that the tests move themselves: its layout, its window,
 * how long it stays, which touches it takes and when its delegate is told. A test builds an
 * OverlayScreen, shows the overlay, moves to a moment with at(), dismisses it, and then either
 * follows the fade step by step with expectFade() or lets the driver settle. The overlay does not
 * keep its delegate alive, so the screen holds the recorder, whose count tells whether a dismissal
 * was reported once, late or not at all.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "platform/base/Clock.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/kit/UIActivityIndicatorView.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/controls/KXToastView.h"
#include "widgets/controls/ZRActivityView.h"
#include "widgets/tests/ListWidgetsTestKit.h"

namespace {

using pf::CGPointMake;
using pf::CGRectMake;

// Counts the reports. `owned` stays empty except in the test where the delegate holds the
// overlay's last reference; the reset then happens inside the overlay's own call to its delegate.
struct Recorder : ZRActivityViewDelegate {
    int dismissed = 0;
    std::shared_ptr<ZRActivityView> owned; // let go of when told, as the screens do
    void activityViewDidDismiss(ZRActivityView&) override {
        ++dismissed;
        owned.reset();
    }
};

struct OverlayScreen : WidgetScreen {
    std::shared_ptr<ZRActivityView> overlay = ZRActivityView::create();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    double elapsed = 0;
    OverlayScreen() { overlay->setDelegate(recorder); }
    // Takes a moment counted from the screen's making, not a step, and advances by the difference;
    // t must not lie before `elapsed`, or the step would be negative.
    void at(double t) {
        driver.advance(t - elapsed);
        elapsed = t;
    }
    // The overlay's window outlives a dismissal, so being on screen is judged by the overlay
    // having a superview.
    bool shown() const { return overlay->superview() != nullptr; }
    // Dismissed at `from`: the overlay stays in full until `start`, then fades for 0.25 s and leaves the screen.
    void expectFade(double from, double start) {
        // With a shorter wait, start - 0.05 could lie before the present moment. A dismissal at
        // 0.3 that fades from 1.0 is looked at at 0.95; one at 1.5 that fades at once skips this
        // step.
        if (start - from > 0.1) {
            at(start - 0.05);
            EXPECT_EQ(overlay->alpha(), 1) << "not fading yet";
            EXPECT_TRUE(shown());
        }
        at(start + 0.05);
        // alpha() gives the value the animation is heading for, so it reads 0 as soon as the fade
        // has begun, not a value in between.
        EXPECT_EQ(overlay->alpha(), 0) << "fading";
        // 0.2 s is still inside the 0.25 s fade, so the overlay must be in its window and the
        // delegate not yet told; 0.3 s is past it.
        at(start + 0.2);
        EXPECT_TRUE(shown());
        EXPECT_EQ(recorder->dismissed, 0);
        at(start + 0.3);
        EXPECT_FALSE(shown());
        EXPECT_EQ(recorder->dismissed, 1);
    }
};

TEST(ZRActivityViewTest, MadeHiddenWithItsBoxSpinnerAndLabel) {
    OverlayScreen s;
    auto& o = *s.overlay;
    EXPECT_EQ(o.frame(), pf::CGRectZero);
    EXPECT_EQ(o.backgroundColor(), pf::UIColor::clearColor());
    EXPECT_FALSE(o.isExclusiveTouch());
    EXPECT_EQ(o.overlayWindow(), nullptr) << "made on first show";
    // An assertion that stops the test, since the lines below index the three subviews.
    ASSERT_EQ(o.subviews().size(), 3u);
    EXPECT_EQ(o.subviews()[0].get(), o.contentView());
    EXPECT_EQ(o.subviews()[1].get(), o.activityIndicatorView());
    EXPECT_EQ(o.subviews()[2].get(), o.textLabel());
    auto* box = o.contentView()->layer();
    EXPECT_EQ(o.contentView()->backgroundColor(), pf::UIColor::colorWithWhite(0, 0.65f));
    EXPECT_FALSE(o.contentView()->clipsToBounds());
    EXPECT_EQ(box->cornerRadius(), 5);
    EXPECT_EQ(box->borderWidth(), 0.5f);
    EXPECT_EQ(box->borderColor(), pf::UIColor::whiteColor());
    EXPECT_EQ(box->shadowColor(), pf::UIColor::blackColor());
    EXPECT_EQ(box->shadowOpacity(), 1);
    EXPECT_EQ(box->shadowOffset(), pf::CGSizeZero);
    EXPECT_EQ(o.activityIndicatorView()->activityIndicatorViewStyle(), pf::UIActivityIndicatorViewStyleWhiteLarge);
    EXPECT_TRUE(o.activityIndicatorView()->isHidden()) << "hidden while stopped";
    // Where the parts stand before the first show lays them out: the label's middle is 60 + 200 /
    // 2 = 160, the same as the spinner's.
    EXPECT_EQ(o.activityIndicatorView()->center(), CGPointMake(160, 220));
    EXPECT_EQ(o.textLabel()->frame(), CGRectMake(60, 240, 200, 20));
    EXPECT_EQ(o.textLabel()->font(), gBoldFont16);
    EXPECT_EQ(o.textLabel()->textColor(), pf::UIColor::whiteColor());
    EXPECT_EQ(o.textLabel()->textAlignment(), pf::UITextAlignmentCenter);
    EXPECT_EQ(o.textLabel()->numberOfLines(), 0);
}

// The box for no title, a short one and one that wraps at 240 points, under the spinner; then a last message.
TEST(ZRActivityViewTest, BoxSpinnerAndTitleLayout) {
    OverlayScreen s;
    const pf::CGFloat W = 320, H = 568;
    const std::string wrapping = "Uploading your video to the cloud, this may take a little while";
    struct Case {
        std::optional<std::string> title;
        bool wraps;
    } cases[] = {{std::nullopt, false}, {"", false}, {"Loading", false}, {wrapping, true}};
    // One overlay goes through the four titles without a dismissal between them, so each show has
    // to replace the layout and text left by the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.value_or("(null)"));
        s.overlay->showWithTitle(c.title);
        s.at(s.elapsed + 0.3);
        auto* spinner = s.overlay->activityIndicatorView();
        EXPECT_TRUE(spinner->isAnimating());
        EXPECT_EQ(s.overlay->frame(), gScreenBounds);
        EXPECT_EQ(s.overlay->textLabel()->text(), c.title.value_or(""));
        const pf::CGRect box = s.overlay->contentView()->frame();
        if (!c.title || c.title->empty()) {
            // The smallest box, 80 x 60, centred on the screen: (320 - 80) / 2 = 120 and (568 -
            // 60) / 2 = 254, which puts its middle at y = 284.
            EXPECT_EQ(box, CGRectMake(120, 254, 80, 60));
            EXPECT_EQ(spinner->center(), CGPointMake(160, 284)) << "in the box's middle";
            continue;
        }
        pf::CGSize text = pf::UIStringDrawing::sizeWithFont(*c.title, gBoldFont16);
        // Makes sure the fonts in use still put each title on the side of the 240 point limit that
        // its case is meant to test.
        EXPECT_EQ(text.width > 240, c.wraps);
        if (c.wraps) {
            text = pf::UIStringDrawing::sizeWithFont(*c.title, gBoldFont16, pf::CGSizeMake(240, FLT_MAX),
                                                     pf::UILineBreakModeWordWrap);
            // The wrapped title must take at least two lines; the 1 point taken off allows for
            // rounding in the line heights.
            EXPECT_GT(text.height, 2 * pf::UIStringDrawing::sizeWithFont("A", gBoldFont16).height - 1);
        }
        // The text has 20 points free on either side and 67 in height for the spinner and gaps. A
        // title of 60 x 20 gives a box of 100 x 87 at (110, 240.5), the spinner's centre at y =
        // 268.5 and the label from 299 to 319.
        const pf::CGFloat w = std::max<pf::CGFloat>(80, text.width + 40), h = text.height + 67;
        EXPECT_EQ(box, CGRectMake((W - w) / 2, (H - h) / 2, w, h));
        EXPECT_EQ(spinner->center(), CGPointMake(160, (H - h) / 2 + 28));
        // One line stands 15 points below the middle; more lines rise to stay 4 points inside the box.
        const pf::CGRect label = s.overlay->textLabel()->frame();
        // For a wrapped text 60 points high the box is 127 high and ends at 347.5, so the label
        // starts at 347.5 - 60 - 4 = 283.5.
        EXPECT_EQ(label, CGRectMake((W - text.width) / 2, c.wraps ? (H + h) / 2 - text.height - 4 : H / 2 + 15,
                                    text.width, text.height));
        EXPECT_LE(CGRectGetMaxY(label), CGRectGetMaxY(box) - 4);
        EXPECT_GT(label.origin.y, spinner->center().y + 18) << "below the spinner";
        EXPECT_EQ(s.overlay->textLabel()->numberOfLines(), c.wraps ? 0 : 1) << "a wrapped title shows every line";
    }

    // A last message: the spinner stops and the title is centred in a box th + 40 high.
    s.overlay->dismissWithTitle("Saved");
    const pf::CGSize text = pf::UIStringDrawing::sizeWithFont("Saved", gBoldFont16);
    EXPECT_FALSE(s.overlay->activityIndicatorView()->isAnimating());
    EXPECT_EQ(s.overlay->textLabel()->frame(),
              CGRectMake((W - text.width) / 2, (H - text.height) / 2, text.width, text.height));
    // Without a spinner the height needs just 20 points above and below the text: 60 x 20 gives a
    // box of 100 x 60.
    const pf::CGFloat w = std::max<pf::CGFloat>(80, text.width + 40), h = text.height + 40;
    EXPECT_EQ(s.overlay->contentView()->frame(), CGRectMake((W - w) / 2, (H - h) / 2, w, h));
    EXPECT_TRUE(s.driver.settle(3)) << s.driver.lastReport();
    // Four shows and one dismissal make a single report.
    EXPECT_EQ(s.recorder->dismissed, 1);
}

// An empty title and a missing one are treated alike. The second dismissal comes while the first
// is still waiting, with no time passed, and must not disturb the look either.
TEST(ZRActivityViewTest, AnEmptyLastMessageKeepsTheLook) {
    OverlayScreen s;
    s.overlay->showWithTitle("Loading");
    s.at(0.3);
    const pf::CGRect box = s.overlay->contentView()->frame(), label = s.overlay->textLabel()->frame();
    for (const auto& title : {std::optional<std::string>(""), std::optional<std::string>()}) {
        s.overlay->dismissWithTitle(title);
        EXPECT_TRUE(s.overlay->activityIndicatorView()->isAnimating());
        EXPECT_EQ(s.overlay->textLabel()->text(), "Loading");
        EXPECT_EQ(s.overlay->contentView()->frame(), box);
        EXPECT_EQ(s.overlay->textLabel()->frame(), label);
    }
    EXPECT_TRUE(s.driver.settle(3)) << s.driver.lastReport();
}

// Were the overlay's window to become key, the screen's own window would lose that role; so the
// key window is checked both while the overlay shows and after it has left.
TEST(ZRActivityViewTest, OwnWindowAboveTheStatusBarNeverKey) {
    OverlayScreen s;
    s.overlay->showWithTitle("Loading");
    s.driver.drain();
    auto* window = s.overlay->overlayWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(s.overlay->superview(), window);
    EXPECT_EQ(window->frame(), gScreenBounds);
    EXPECT_EQ(window->windowLevel(), pf::UIWindowLevelStatusBar);
    EXPECT_EQ(window->backgroundColor(), pf::UIColor::clearColor());
    EXPECT_FALSE(window->isHidden());
    EXPECT_FALSE(window->isKeyWindow());
    EXPECT_EQ(pf::UIApplication::sharedApplication().keyWindow(), s.window);
    EXPECT_EQ(pf::UIApplication::sharedApplication().windows().back().get(), window) << "in front";
    s.overlay->dismiss();
    EXPECT_TRUE(s.driver.settle(3)) << s.driver.lastReport();
    // The plain pointer may still be used here because the overlay keeps its window after leaving
    // it.
    EXPECT_TRUE(window->isHidden()) << "hidden once the overlay has left it";
    EXPECT_EQ(pf::UIApplication::sharedApplication().keyWindow(), s.window);
    // Held weakly from here: a window made again could take the old one's address.
    std::weak_ptr<pf::Object> shown = window->self();
    s.overlay->showWithTitle(std::nullopt);
    // Had the window been released, lock() would give null and the comparison would fail, whatever
    // address a new window got.
    EXPECT_EQ(s.overlay->overlayWindow(), shown.lock().get()) << "the same window again";
    s.overlay->dismiss();
    EXPECT_TRUE(s.driver.settle(3)) << s.driver.lastReport();
}

// At least one second on screen from the last showWithTitle(), then a 0.25 s fade.
TEST(ZRActivityViewTest, StaysAtLeastASecondFromItsLastShow) {
    struct Case {
        double showAgainAt; // < 0: shown once, at 0
        double dismissAt;
        double fadeStarts;
    } cases[] = {{-1, 0.3, 1.0}, {-1, 1.5, 1.5}, {0.8, 1.2, 1.8}, {-1, 0, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("dismissed at " + std::to_string(c.dismissAt));
        OverlayScreen s;
        s.overlay->showWithTitle("Wait");
        // The clock counts from the reference date and the timestamp from 1970; the constant is
        // the distance between the two.
        EXPECT_NEAR(s.overlay->appearedTimestamp(),
                    pf::Clock::currentTime() + pf::kTimeIntervalBetween1970AndReferenceDate, 1e-6);
        if (c.showAgainAt >= 0) {
            s.at(c.showAgainAt);
            s.overlay->showWithTitle("Still waiting");
        }
        s.at(c.dismissAt);
        const double shownAt = std::max(c.showAgainAt, 0.0);
        // What is left of the second: for a show at 0.8 and a dismissal at 1.2 it is 1 - 0.4 =
        // 0.6.
        EXPECT_NEAR(s.overlay->delayTimeInterval(), std::max(0.0, 1 - (c.dismissAt - shownAt)), 1e-6);
        s.overlay->dismiss();
        s.expectFade(c.dismissAt, c.fadeStarts);
        EXPECT_FALSE(s.overlay->activityIndicatorView()->isAnimating());
        // Running on to the end would bring out a second report from a timer left behind.
        EXPECT_TRUE(s.driver.settle(3)) << s.driver.lastReport();
        EXPECT_EQ(s.recorder->dismissed, 1) << "told once";
    }
}

// A last message (a refusal that names what is allowed, a result) is read: it stays the toast's usual time from when
// it shows, however soon after the overlay's show it comes; without a title the first second is all.
TEST(ZRActivityViewTest, ALastMessageStaysTheToastsUsualTime) {
    // Read from the toast itself, so the expected times follow if its usual stay changes.
    const double stay = KXToastView::kDefaultStay;
    struct Case {
        std::optional<std::string> title;
        double dismissAt;
        double fadeStarts;
    } cases[] = {{"A nick name has only Latin letters, digits and underscores", 0, stay},
                 {"Saved", 0.3, 0.3 + stay},
                 {"Saved", 1.5, 1.5 + stay},
                 {"", 0.3, 1.0},
                 {std::nullopt, 0.3, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.value_or("(null)") + " at " + std::to_string(c.dismissAt));
        OverlayScreen s;
        s.overlay->showWithTitle("Saving");
        s.at(c.dismissAt);
        s.overlay->dismissWithTitle(c.title);
        // Leaves the clock at fadeStarts + 0.3, just after the overlay has gone; the second show
        // below starts from that moment.
        s.expectFade(c.dismissAt, c.fadeStarts);
        // Shown again, the overlay waits its second only.
        s.overlay->showWithTitle("Saving");
        s.overlay->dismiss();
        // The second round fades from 1.0 to 1.25 s after its show. With fadeStarts = 1.0 it is
        // shown at 1.3, gone at 2.55 and looked at at 2.6; a stay carried over from the last
        // message would show here if it were longer.
        s.at(c.fadeStarts + 0.3 + 1.3);
        EXPECT_FALSE(s.shown());
        EXPECT_EQ(s.recorder->dismissed, 2);
    }
}

TEST(ZRActivityViewTest, DelayIsZeroOutsideTheFirstSecond) {
    OverlayScreen s;
    s.overlay->showWithTitle(std::nullopt);
    s.at(0.999);
    EXPECT_NEAR(s.overlay->delayTimeInterval(), 0.001, 1e-6);
    s.at(1.0);
    // Exactly 0, not merely near it: past the second the difference would be negative (1 - 40 =
    // -39), and the result is held at 0.
    EXPECT_EQ(s.overlay->delayTimeInterval(), 0);
    s.at(40);
    EXPECT_EQ(s.overlay->delayTimeInterval(), 0);
    s.overlay->dismiss();
    EXPECT_TRUE(s.driver.settle(3)) << s.driver.lastReport();
}

// While it shows, the overlay takes every touch; after dismissWithTitle() they reach the screen beneath.
TEST(ZRActivityViewTest, SwallowsTouchesUntilDismissedWithATitle) {
    OverlayScreen s;
    int taps = 0;
    auto button = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    button->setFrame(CGRectMake(100, 400, 120, 44));
    button->setTitle("Post", pf::UIControlStateNormal);
    button->addAction([&](pf::UIControl&, pf::UIEvent*) { ++taps; }, pf::UIControlEventTouchUpInside);
    s.window->addSubview(button);
    s.driver.drain();
    // Proves that the button can be reached, so that a count that stays the same later is the
    // overlay's doing.
    s.driver.tap(CGPointMake(160, 422));
    ASSERT_EQ(taps, 1) << "the button answers before the overlay shows";

    s.overlay->showWithTitle("Posting");
    s.at(0.3);
    // On the button beneath, in the middle of the box, and in a corner far from the box, where
    // nothing is drawn.
    for (auto point : {CGPointMake(160, 422), CGPointMake(160, 284), CGPointMake(5, 5)}) {
        pf::UIView* hit = s.driver.tap(point);
        ASSERT_NE(hit, nullptr);
        EXPECT_TRUE(hit->isDescendantOfView(s.overlay.get())) << point.x << ", " << point.y;
    }
    EXPECT_EQ(taps, 1);

    s.overlay->dismiss();
    // Still inside the first second, so the dismissal made at 0.3 is waiting and its fade has not
    // begun.
    s.at(0.6);
    EXPECT_TRUE(s.driver.tap(CGPointMake(160, 422))->isDescendantOfView(s.overlay.get()))
        << "a plain dismiss keeps the touches while the overlay still shows";
    // Showing again calls off that waiting dismissal, whose fade would otherwise start at 1.0, and
    // the new last message counts its stay from 0.6.
    s.overlay->showWithTitle("Posting");
    s.overlay->dismissWithTitle("Posted");
    s.driver.drain();
    s.driver.tap(CGPointMake(160, 422));
    EXPECT_EQ(taps, 2) << "passing during the wait";
    // 0.1 s into the 0.25 s fade, late enough to have begun and early enough for the overlay to be
    // there still.
    s.at(0.6 + KXToastView::kDefaultStay + 0.1);
    ASSERT_LT(s.overlay->alpha(), 1) << "fading";
    s.driver.tap(CGPointMake(160, 422));
    EXPECT_EQ(taps, 3) << "and during the fade";
    EXPECT_TRUE(s.driver.settle(3)) << s.driver.lastReport();
    EXPECT_EQ(s.recorder->dismissed, 1);
}

TEST(ZRActivityViewTest, DelegatesDetachedGoneOrLettingGo) {
    // Detached: only the object itself clears it.
    {
        OverlayScreen s;
        auto other = std::make_shared<Recorder>();
        // Neither another delegate nor null matches the one that is set, so both calls must leave
        // it in place.
        s.overlay->detachDelegate(other.get());
        s.overlay->detachDelegate(nullptr);
        EXPECT_EQ(s.overlay->delegate(), s.recorder);
        s.overlay->detachDelegate(s.recorder.get());
        EXPECT_EQ(s.overlay->delegate(), nullptr);
        s.overlay->showWithTitle("Wait");
        s.overlay->dismiss();
        EXPECT_TRUE(s.driver.settle(3)) << s.driver.lastReport();
        EXPECT_EQ(s.recorder->dismissed, 0);
    }
    // Gone before the fade ends, or never set.
    for (bool never : {false, true}) {
        OverlayScreen s;
        if (never) {
            s.overlay->setDelegate(nullptr);
        }
        s.overlay->showWithTitle("Wait");
        // Past the first second, so the dismissal below fades at once, from 1.2 to 1.45, and 1.3
        // falls in the middle of it.
        s.at(1.2);
        s.overlay->dismiss();
        s.at(1.3);
        // This was the recorder's last strong reference, so the delegate is destroyed while the
        // fade runs; the overlay must still leave the screen.
        s.recorder.reset();
        EXPECT_TRUE(s.driver.settle(3)) << s.driver.lastReport();
        EXPECT_FALSE(s.shown());
        EXPECT_EQ(s.overlay->delegate(), nullptr);
    }
    // The delegate holds the overlay's last reference and lets go of it when told.
    {
        OverlayScreen s;
        std::weak_ptr<ZRActivityView> weak = s.overlay;
        // The move leaves s.overlay null, so shown() and expectFade() cannot be used from here on;
        // the overlay is reached through the weak pointer.
        s.recorder->owned = std::move(s.overlay);
        weak.lock()->showWithTitle("Wait");
        weak.lock()->dismissWithTitle("Done");
        EXPECT_TRUE(s.driver.settle(3)) << s.driver.lastReport();
        EXPECT_EQ(s.recorder->dismissed, 1);
        EXPECT_TRUE(weak.expired()) << "released with its window";
    }
}

// A new wait that starts while the last one fades keeps the overlay up.
TEST(ZRActivityViewTest, ShowAgainDuringTheWaitOrFadeKeepsItUp) {
    // The first dismissal fades from 1.0 to 1.25, so 0.5 falls in its wait and 1.1 in its fade.
    for (double again : {0.5, 1.1}) {
        SCOPED_TRACE(again);
        OverlayScreen s;
        s.overlay->showWithTitle("First");
        s.at(0.2);
        s.overlay->dismiss(); // fades from 1.0 to 1.25
        s.at(again);
        s.overlay->showWithTitle("Second");
        // Well past 1.25: if the first dismissal were still in force, the overlay would have gone
        // and the delegate been told by now.
        s.at(3);
        EXPECT_TRUE(s.shown());
        EXPECT_EQ(s.overlay->alpha(), 1);
        EXPECT_TRUE(s.overlay->activityIndicatorView()->isAnimating());
        EXPECT_EQ(s.recorder->dismissed, 0);
        s.overlay->dismiss();
        EXPECT_TRUE(s.driver.settle(3)) << s.driver.lastReport();
        EXPECT_EQ(s.recorder->dismissed, 1);
    }
}

TEST(ZRActivityViewTest, HidingTheBackgroundLeavesSpinnerAndTitle) {
    OverlayScreen s;
    s.overlay->setHidesBackground(true);
    EXPECT_TRUE(s.overlay->hidesBackground());
    s.overlay->showWithTitle("Loading");
    s.at(0.3);
    EXPECT_TRUE(s.overlay->contentView()->isHidden());
    EXPECT_FALSE(s.overlay->activityIndicatorView()->isHidden());
    // Turned back while the overlay shows, the setting acts at once, without another show.
    s.overlay->setHidesBackground(false);
    EXPECT_FALSE(s.overlay->contentView()->isHidden());
    s.overlay->dismiss();
    EXPECT_TRUE(s.driver.settle(3)) << s.driver.lastReport();
}

} // namespace
