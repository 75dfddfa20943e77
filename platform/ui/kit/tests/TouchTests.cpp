/*
 * Plays scripted touches into a window holding one 200 by 200 view and compares the exact order in
 * which views, gesture recognizers and controls report them. Each test creates the driver first,
 * then a Screen, attaches recognizers or controls, and sends downs, moves, lifts and clock steps
 * through the driver. View callbacks and recognizer actions append to one shared trace, so an
 * expected list proves the order between them as well as the calls themselves. Traces are cleared
 * between gestures, so that each comparison covers a single one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UITouch.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/UIDriver.h"

namespace pf {
namespace {

// Writes the plain touches it gets into a trace.
class TouchView : public UIView {
public:
    // Has to be set before the first touch arrives, because the handlers use it without a null
    // check.
    std::vector<std::string>* trace = nullptr;
    void touchesBegan(UITouch&, UIEvent*) override { trace->push_back("view began"); }
    void touchesMoved(UITouch&, UIEvent*) override { trace->push_back("view moved"); }
    void touchesEnded(UITouch&, UIEvent*) override { trace->push_back("view ended"); }
    void touchesCancelled(UITouch&, UIEvent*) override { trace->push_back("view cancelled"); }
};

// The view and the recognizer actions keep pointers into this object, so it must stay at one
// address while touches are sent.
struct Screen {
    std::shared_ptr<UIWindow> window = UIWindow::create<UIWindow>(UIScreen::mainScreen().bounds());
    std::shared_ptr<TouchView> view = UIView::create<TouchView>(CGRectMake(0, 0, 200, 200));
    std::vector<std::string> trace;
    Screen() {
        view->trace = &trace;
        window->addSubview(view);
        window->makeKeyAndVisible();
    }
    // Attaches to the view unless another one is given. Each firing adds the name and the numeric
    // state, so "tap 3" is a tap that ended, while 1 is began and 2 is changed.
    template <class R> std::shared_ptr<R> add(std::shared_ptr<R> r, const std::string& name, UIView* on = nullptr) {
        r->addAction([this, name](UIGestureRecognizer& g) { trace.push_back(name + " " + std::to_string(g.state())); });
        (on ? on : view.get())->addGestureRecognizer(r);
        return r;
    }
};

TEST(Touches, TapThresholdAndCancelsTouchesInViewBothWays) {
    // With cancelling on, the view loses its touch before the tap's action runs. With it off, the
    // action runs first and the view then gets its normal end.
    for (bool cancels : {true, false}) {
        UIDriver driver(UIDriver::Measurer::Fixed);
        Screen s;
        auto tap = s.add(UITapGestureRecognizer::create(), "tap");
        tap->setCancelsTouchesInView(cancels);
        s.trace.clear();
        driver.tap({50, 50});
        std::vector<std::string> expected = cancels ? std::vector<std::string>{"view began", "view cancelled", "tap 3"}
                                                    : std::vector<std::string>{"view began", "tap 3", "view ended"};
        EXPECT_EQ(s.trace, expected) << "cancels " << cancels;
        // Moving more than 10 points fails the tap.
        s.trace.clear();
        driver.touchDown({50, 50});
        // This point is exactly 10 points from the start and the next one is 11. Once the tap has
        // failed nothing cancels the view's touch, so the expected trace is the same for both
        // settings.
        driver.touchMove({50, 60});
        driver.touchMove({50, 61});
        driver.touchUp({50, 61});
        EXPECT_EQ(s.trace, (std::vector<std::string>{"view began", "view moved", "view moved", "view ended"}));
    }
}

TEST(Touches, LongPressAfterItsDurationAndPanFromTenPoints) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    Screen s;
    auto press = s.add(UILongPressGestureRecognizer::create(), "press");
    // Keeps the view's touch alive, so that its normal end shows up after the press.
    press->setCancelsTouchesInView(false);
    s.trace.clear();
    driver.touchDown({50, 50});
    // 0.49 and then 0.01 add up to the half second the press needs. It begins from the clock
    // alone, with no touch event in between.
    driver.advance(0.49);
    EXPECT_EQ(s.trace, std::vector<std::string>{"view began"});
    driver.advance(0.01);
    EXPECT_EQ(s.trace, (std::vector<std::string>{"view began", "press 1"}));
    // Lifting two points away from the start still ends the press normally.
    driver.touchUp({52, 50});
    EXPECT_EQ(s.trace, (std::vector<std::string>{"view began", "press 1", "press 3", "view ended"}));
    // Leaves the pan below as the only recognizer on the view.
    s.view->removeGestureRecognizer(press.get());

    auto pan = s.add(UIPanGestureRecognizer::create(), "pan");
    std::vector<CGPoint> translations;
    // This is a second action beside the one that writes the trace. The cast holds because the
    // action is attached only to the pan.
    pan->addAction([&](UIGestureRecognizer& g) {
        translations.push_back(static_cast<UIPanGestureRecognizer&>(g).translationInView(s.view.get()));
    });
    s.trace.clear();
    driver.touchDown({50, 50});
    driver.touchMove({50, 59});
    EXPECT_TRUE(translations.empty()) << "under 10 points";
    // Ten points from the start begins the pan, where the nine before did not.
    driver.touchMove({50, 60});
    driver.touchMove({45, 80});
    driver.touchUp({45, 80});
    // Translations count from the touch down, not from where the pan began: (45, 80) less (50, 50)
    // is (-5, 30). The lift at the same point reports that value again.
    EXPECT_EQ(translations, (std::vector<CGPoint>{{0, 10}, {-5, 30}, {-5, 30}}));
    // The view sees only the nine-point move. The pan's beginning cancels its touch, and later
    // moves go to the pan alone.
    EXPECT_EQ(s.trace,
              (std::vector<std::string>{"view began", "view moved", "view cancelled", "pan 1", "pan 2", "pan 3"}));
}

TEST(Touches, FirstRecognizerWinsUnlessSimultaneousAndControlsBeatAncestorTaps) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    Screen s;
    // The outer tap is attached first, so the inner one cannot be winning by order of attachment.
    auto outer = s.add(UITapGestureRecognizer::create(), "outer", s.window.get());
    auto inner = s.add(UITapGestureRecognizer::create(), "inner");
    s.trace.clear();
    driver.tap({50, 50});
    EXPECT_EQ(s.trace, (std::vector<std::string>{"view began", "view cancelled", "inner 3"}))
        << "innermost first; the outer fails";

    // A button inside a view with a tap recognizer gets the tap.
    auto button = UIView::create<UIControl>(CGRectMake(100, 100, 50, 50));
    s.view->addSubview(button);
    int upInside = 0;
    button->addAction([&](UIControl&, UIEvent*) { ++upInside; }, UIControlEventTouchUpInside);
    s.trace.clear();
    driver.tap({120, 120});
    EXPECT_EQ(upInside, 1);
    // The touch belongs to the button, so the view's handlers stay silent and neither tap fires.
    EXPECT_TRUE(s.trace.empty());
}

// Lets both recognizers run, or filters touches out, as its answers say.
struct Arbiter : UIGestureRecognizerDelegate {
    // Both answers are read at every call, so a test can flip them between gestures without
    // setting the delegate again.
    bool simultaneous = false;
    bool receive = true;
    bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer&, UITouch&) override { return receive; }
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(UIGestureRecognizer&,
                                                                             UIGestureRecognizer&) override {
        return simultaneous;
    }
};

TEST(Touches, DelegatesFilterAndShareAndRequireToFailHolds) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    Screen s;
    auto arbiter = std::make_shared<Arbiter>();
    auto press = s.add(UILongPressGestureRecognizer::create(), "press");
    auto tap = s.add(UITapGestureRecognizer::create(), "tap", s.window.get());
    tap->setDelegate(arbiter);

    // Filtered out: the tap never sees the touch.
    arbiter->receive = false;
    s.trace.clear();
    driver.tap({50, 50});
    EXPECT_EQ(s.trace, (std::vector<std::string>{"view began", "view ended"}));

    // A long press and a tap on one view: the press wins after its duration, the tap fails.
    arbiter->receive = true;
    s.trace.clear();
    driver.touchDown({50, 50});
    // 0.6 seconds is past the press duration. The finger never moves, yet the lift gives no tap
    // entry because the press already has the touch.
    driver.advance(0.6);
    driver.touchUp({50, 50});
    EXPECT_EQ(s.trace, (std::vector<std::string>{"view began", "view cancelled", "press 1", "press 3"}));

    // Simultaneous: a pan and a tap-free pan beside it both run.
    s.view->removeGestureRecognizer(press.get());
    auto pan1 = s.add(UIPanGestureRecognizer::create(), "pan1");
    auto pan2 = s.add(UIPanGestureRecognizer::create(), "pan2", s.window.get());
    // Only pan2 has the delegate, so a yes from one side is enough for both pans to run.
    pan2->setDelegate(arbiter);
    arbiter->simultaneous = true;
    s.trace.clear();
    driver.touchDown({50, 50});
    // A single 20-point move starts both pans. The view is cancelled once, and no state 2 appears
    // because the lift follows directly.
    driver.touchMove({50, 70});
    driver.touchUp({50, 70});
    EXPECT_EQ(s.trace,
              (std::vector<std::string>{"view began", "view cancelled", "pan1 1", "pan2 1", "pan1 3", "pan2 3"}));
    arbiter->simultaneous = false;
    s.trace.clear();
    driver.touchDown({50, 50});
    driver.touchMove({50, 70});
    driver.touchUp({50, 70});
    EXPECT_EQ(s.trace, (std::vector<std::string>{"view began", "view cancelled", "pan1 1", "pan1 3"}));

    // A tap that requires the inner pan to fail recognizes once the pan has failed.
    s.window->removeGestureRecognizer(pan2.get());
    // A tap never moves far enough for the pan to begin, so the pan fails when the finger lifts
    // and the waiting tap then recognizes.
    tap->requireGestureRecognizerToFail(pan1);
    s.trace.clear();
    driver.tap({50, 50});
    EXPECT_EQ(s.trace, (std::vector<std::string>{"view began", "view cancelled", "tap 3"}));
}

TEST(Touches, UpInsideWithinBoundsPlusSeventyPoints) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    Screen s;
    auto control = UIView::create<UIControl>(CGRectMake(100, 100, 50, 50));
    s.window->addSubview(control);
    std::vector<std::string> events;
    // Serves only as a lifetime token: the action never reads it, but is called only while it
    // exists.
    auto target = std::make_shared<int>(0);
    // Writes "down" only if the control is already highlighted when its action runs.
    control->addTarget(
        target, [&](UIControl& c, UIEvent*) { events.push_back(c.isHighlighted() ? "down" : "?"); },
        UIControlEventTouchDown);
    control->addAction([&](UIControl&, UIEvent*) { events.push_back("in"); }, UIControlEventTouchUpInside);
    control->addAction([&](UIControl&, UIEvent*) { events.push_back("out"); }, UIControlEventTouchUpOutside);
    struct Case {
        CGPoint up;
        const char* expected;
    };
    // The control spans 100 to 150 on both axes. Seventy more points on every side gives 30 up to
    // 220, with 30 inside and 220 outside.
    const Case cases[] = {{{125, 125}, "in"}, {{219, 125}, "in"}, {{220, 125}, "out"}, {{125, 29}, "out"},
                          {{125, 30}, "in"},  {{30, 30}, "in"},   {{29, 125}, "out"}};
    for (const auto& c : cases) {
        events.clear();
        driver.touchDown({125, 125});
        driver.touchMove(c.up);
        driver.touchUp(c.up);
        // Stops the test here on a wrong count, since the next lines index both entries.
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0], "down");
        EXPECT_EQ(events[1], c.expected) << c.up.x << "," << c.up.y;
        EXPECT_FALSE(control->isHighlighted());
    }
    // A target gone before its call is skipped.
    target.reset();
    events.clear();
    driver.tap({125, 125});
    EXPECT_EQ(events, std::vector<std::string>{"in"});
}

TEST(Touches, RemovedWhileTrackingAndViewsLeavingTheirWindow) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    Screen s;
    auto tap = s.add(UITapGestureRecognizer::create(), "tap");
    s.trace.clear();
    driver.touchDown({50, 50});
    // The recognizer goes away in the middle of its touch. The view's own touch carries on to a
    // normal end.
    s.view->removeGestureRecognizer(tap.get());
    tap.reset();
    driver.touchUp({50, 50});
    EXPECT_EQ(s.trace, (std::vector<std::string>{"view began", "view ended"}));

    s.trace.clear();
    driver.touchDown({50, 50});
    // Leaving the window cancels the touch at once, so the move and the lift after it reach no
    // handler of the view.
    s.view->removeFromSuperview();
    driver.touchMove({50, 55});
    driver.touchUp({50, 55});
    EXPECT_EQ(s.trace, (std::vector<std::string>{"view began", "view cancelled"}));
    // The driver returns the view it hit: the window now that the view is gone, and null for a
    // point off the screen.
    EXPECT_EQ(driver.tap({50, 50}), s.window.get());
    EXPECT_EQ(driver.tap({-5, -5}), nullptr);
}

} // namespace
} // namespace pf
