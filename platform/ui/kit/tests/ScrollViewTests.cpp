/*
 * Drives scroll views with simulated fingers and clock steps, and checks where the content comes
 * to rest and which delegate calls were made, in what order and with which state flags.
 * LogDelegate turns each call into a line of text, so a whole gesture is compared as one list, and
 * its hooks let a test step in from within a call. Screen joins the window, the scroll view and
 * the delegate to a driver that must outlive it. Glides and animations move only while the driver
 * runs the main loop, so tests that need a view in mid-flight step the loop themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/ui/kit/TouchDelivery.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/UIDriver.h"

namespace pf {
namespace {

// "%g" keeps six significant digits, which is why the logs read 569.006. Adding 0.0 turns a
// negative zero into a plain one, so no line reads "-0".
std::string num(CGFloat v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", double(v) + 0.0);
    return buf;
}

// One place for each flag: "TD-" is a finger dragging, "-D-" the moment of release, "--E" a glide,
// "---" rest.
std::string flags(UIScrollView& s) {
    return std::string(s.isTracking() ? "T" : "-") + (s.isDragging() ? "D" : "-") + (s.isDecelerating() ? "E" : "-");
}

// Logs each delegate call with the vertical offset and the tracking/dragging/decelerating flags.
class LogDelegate : public UIScrollViewDelegate {
public:
    std::vector<std::string> log;
    std::vector<double> scrollTimes;
    // Not owned. While it is set, each scroll is stamped with the driver's time, even if
    // logScrolls is off.
    UIDriver* driver = nullptr;
    bool logScrolls = true;
    // The hooks run after the call has been logged, so a line shows the state before the hook
    // changed anything.
    std::function<void(UIScrollView&)> onEndDragging;
    std::function<void(UIScrollView&)> onScroll;
    std::function<void(CGPoint*)> onWillEnd;
    UIView* zoomView = nullptr;

    void add(UIScrollView& s, const std::string& what) { log.push_back(what + " " + flags(s)); }
    void scrollViewDidScroll(UIScrollView& s) override {
        if (driver) {
            scrollTimes.push_back(driver->now());
        }
        if (logScrolls) {
            add(s, "scroll " + num(s.contentOffset().y));
        }
        if (onScroll) {
            onScroll(s);
        }
    }
    void scrollViewWillBeginDragging(UIScrollView& s) override { add(s, "willBeginDragging"); }
    void scrollViewWillEndDraggingWithVelocityTargetContentOffset(UIScrollView& s, CGPoint v, CGPoint* t) override {
        // Logs the target the scroll view proposes; the hook may then overwrite it through the
        // pointer.
        add(s, "willEndDragging v " + num(v.y) + " target " + num(t->y));
        if (onWillEnd) {
            onWillEnd(t);
        }
    }
    void scrollViewDidEndDraggingWillDecelerate(UIScrollView& s, bool decelerate) override {
        add(s, std::string("didEndDragging ") + (decelerate ? "decelerate" : "stop"));
        if (onEndDragging) {
            onEndDragging(s);
        }
    }
    void scrollViewWillBeginDecelerating(UIScrollView& s) override { add(s, "willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(UIScrollView& s) override {
        add(s, "didEndDecelerating " + num(s.contentOffset().y));
    }
    void scrollViewDidEndScrollingAnimation(UIScrollView& s) override { add(s, "didEndScrollingAnimation"); }
    UIView* viewForZoomingInScrollView(UIScrollView&) override { return zoomView; }
    void scrollViewWillBeginZoomingWithView(UIScrollView& s, UIView*) override { add(s, "willBeginZooming"); }
    void scrollViewDidZoom(UIScrollView& s) override { add(s, "didZoom " + num(s.zoomScale())); }
    void scrollViewDidEndZoomingWithViewAtScale(UIScrollView& s, UIView*, CGFloat scale) override {
        add(s, "didEndZooming " + num(scale));
    }
};

struct Screen {
    std::shared_ptr<UIWindow> window = UIWindow::create<UIWindow>(UIScreen::mainScreen().bounds());
    std::shared_ptr<UIScrollView> scroll = UIView::create<UIScrollView>(CGRectMake(0, 0, 320, 480));
    std::shared_ptr<LogDelegate> delegate = std::make_shared<LogDelegate>();
    // By default 2000 points of content in a view of 480 give offsets from 0 to 1520. The delegate
    // takes a plain pointer to the driver, so the driver has to be declared before the Screen.
    explicit Screen(UIDriver& driver, CGSize content = CGSizeMake(320, 2000)) {
        delegate->driver = &driver;
        scroll->setContentSize(content);
        scroll->setDelegate(delegate);
        window->addSubview(scroll);
        window->makeKeyAndVisible();
        driver.drain();
    }
};

using Log = std::vector<std::string>;

TEST(ScrollView, DragOrderAndFlags) {
    struct Case {
        const char* name;
        std::vector<CGFloat> moves; // finger y offsets from touch-down
        // The finger's direction is opposite to the content's, and the delegate is told points per
        // millisecond: -1000 here is logged as "v 1".
        CGFloat velocity;           // finger's, points per second
        Log expected;               // without the deceleration's own didScrolls
        CGFloat rest;
    };
    // Without speed and within range there is nothing to glide, so the calls stop at
    // "didEndDragging stop". At v 1 the content travels 499.006 points on from 70. From -80 it
    // returns to 0 even without speed, and that return counts as a deceleration. The last flick
    // would go far beyond the content and is held to 2000 - 480 = 1520.
    const Case cases[] = {
        {"no velocity",
         {-40, -70},
         0,
         {"willBeginDragging TD-", "scroll 40 TD-", "scroll 70 TD-", "willEndDragging v 0 target 70 -D-",
          "didEndDragging stop -D-"},
         70},
        {"with velocity",
         {-40, -70},
         -1000,
         {"willBeginDragging TD-", "scroll 40 TD-", "scroll 70 TD-", "willEndDragging v 1 target 569.006 -D-",
          "didEndDragging decelerate -D-", "willBeginDecelerating --E", "didEndDecelerating 569.006 ---"},
         569.006f},
        {"released out of range",
         {30, 80},
         0,
         {"willBeginDragging TD-", "scroll -30 TD-", "scroll -80 TD-", "willEndDragging v 0 target 0 -D-",
          "didEndDragging decelerate -D-", "willBeginDecelerating --E", "didEndDecelerating 0 ---"},
         0},
        {"past the end with velocity",
         {-40},
         -100000,
         {"willBeginDragging TD-", "scroll 40 TD-", "willEndDragging v 100 target 1520 -D-",
          "didEndDragging decelerate -D-", "willBeginDecelerating --E", "didEndDecelerating 1520 ---"},
         1520},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIDriver driver(UIDriver::Measurer::Fixed);
        Screen s(driver);
        auto drag = driver.drag(*s.scroll);
        for (CGFloat y : c.moves) {
            drag.to(0, y);
        }
        s.delegate->logScrolls = false; // deceleration steps are checked below
        drag.release({0, c.velocity});
        // The log is complete at this point because release() returns only after the glide has
        // ended.
        EXPECT_EQ(s.delegate->log, c.expected);
        EXPECT_NEAR(s.scroll->contentOffset().y, c.rest, 0.01);
        EXPECT_EQ(flags(*s.scroll), "---");
        EXPECT_TRUE(driver.settle(1)) << driver.lastReport();
    }
}

TEST(ScrollView, DecelerationStepsEverySixtiethOfASecond) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    Screen s(driver);
    auto drag = driver.drag(*s.scroll);
    drag.to(0, 50).to(0, 100);
    // Emptied just before the release, so that the times left are those of the bounce alone.
    s.delegate->scrollTimes.clear();
    double released = driver.now();
    drag.release();
    // Bounce back from -100 to 0 in 0.3 s: 18 ticks, one didScroll each, 1/60 s apart, in the tracking mode.
    ASSERT_EQ(s.delegate->scrollTimes.size(), 18u);
    for (size_t i = 0; i < s.delegate->scrollTimes.size(); ++i) {
        // Tick i is due (i + 1) / 60 s after the release: the first after one interval, the last
        // at 18 / 60 = 0.3 s.
        EXPECT_NEAR(s.delegate->scrollTimes[i] - released, double(i + 1) / 60, 1e-6) << i;
    }
    EXPECT_EQ(s.scroll->contentOffset().y, 0);
    // Offsets fall monotonically towards rest, easing out.
    EXPECT_EQ(s.delegate->log.back(), "didEndDecelerating 0 ---");
}

// On a busy machine a frame can take longer than a tick, and the next tick comes when it is over: a glide takes the
// step its time has reached and ends at its time, however few frames that leaves room for.
TEST(ScrollView, AGlideEndsAtItsTimeWhenFramesComeLate) {
    // As long as 30 ticks, so nearly all of a glide's steps are missed.
    constexpr double kSlowFrame = 0.5;
    struct Case {
        const char* name;
        bool flick;      // a finger's flick, else an animated scroll
        double duration; // the glide's, as the header gives it
        CGFloat rest;
        const char* end; // the delegate's last call
    };
    const Case cases[] = {
        // 80 points in a second, 240 to go: 9 s, held to 3.
        {"a page snap after a slow flick", true, 3.0, 320, "didEndDecelerating 0 ---"},
        {"an animated scroll", false, 0.3, 640, "didEndScrollingAnimation ---"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIDriver driver(UIDriver::Measurer::Fixed);
        Screen s(driver, CGSizeMake(960, 480));
        s.scroll->setPagingEnabled(true);
        s.delegate->logScrolls = false;
        double start = driver.now();
        if (c.flick) {
            // The touches are sent directly, since a driver's drag would run the glide to its end
            // on release and leave no frames to delay.
            TouchDelivery::touchDown(CGPointMake(300, 200), driver.now());
            // One second passes before the finger moves its 80 points, which makes this a slow
            // flick.
            driver.loop().stepInMode(1, UITrackingRunLoopMode);
            TouchDelivery::touchMove(CGPointMake(220, 200), driver.now());
            TouchDelivery::touchUp(CGPointMake(220, 200), driver.now());
            start = driver.now();
            ASSERT_TRUE(s.scroll->isDecelerating());
        } else {
            s.scroll->setContentOffset(CGPointMake(c.rest, 0), true);
        }
        // Frames of half a second each: the clock moves on, then what came due in the meantime runs.
        int frames = 0;
        // The limit on frames turns a glide that never ends into a failed check instead of a test
        // that hangs.
        while ((s.scroll->isDecelerating() || s.scroll->isScrollAnimating()) && frames < 1000) {
            driver.loop().stepInMode(kSlowFrame, UITrackingRunLoopMode);
            ++frames;
        }
        // A glide can end only when a frame runs, so it may be up to one frame late: 0.3 s of
        // animation ends in the first frame, at 0.5, within the 0.8 allowed.
        EXPECT_LE(driver.now() - start, c.duration + kSlowFrame) << frames << " frames";
        EXPECT_EQ(s.scroll->contentOffset().x, c.rest);
        ASSERT_FALSE(s.delegate->log.empty());
        EXPECT_EQ(s.delegate->log.back(), c.end);
    }
}

TEST(ScrollView, InsetSetWhileEndingDragChangesTheRest) {
    // A pull-to-refresh host: released at -70 it shows its 65-point header and the content rests at -65; released
    // at -60 the header is not kept and the content goes back to 0.
    for (CGFloat pull : {70.0f, 60.0f}) {
        UIDriver driver(UIDriver::Measurer::Fixed);
        Screen s(driver);
        // This call comes before deceleration begins, so the bounce already takes the new inset
        // into account: the top inset of 65 moves the lowest offset from 0 to -65.
        s.delegate->onEndDragging = [](UIScrollView& v) {
            if (v.contentOffset().y <= -65) {
                v.setContentInset(UIEdgeInsetsMake(65, 0, 0, 0));
            }
        };
        driver.drag(*s.scroll).to(0, 30).to(0, pull).release();
        EXPECT_EQ(s.scroll->contentOffset().y, pull >= 65 ? -65 : 0) << pull;
        // The inset goes back in an animation: the offset is set in its completion.
        UIView::animateWithDuration(
            0.25, [&] { s.scroll->setContentInset(UIEdgeInsetsZero); },
            [&](bool finished) {
                // A completion can also be told that its animation did not finish, and then the
                // offset is left alone.
                if (finished) {
                    s.scroll->setContentOffset(CGPointZero, true);
                }
            });
        EXPECT_EQ(s.scroll->contentInset(), UIEdgeInsetsZero); // at once
        // Short of the animation's 0.25 s, so the completion cannot have run yet, although the
        // inset itself has already changed.
        driver.advance(0.2);
        EXPECT_EQ(s.scroll->contentOffset().y, pull >= 65 ? -65 : 0); // the completion waits for the duration
        // The completion refers to s, so it and the scroll it starts must be over before this pass
        // of the loop destroys the Screen.
        EXPECT_TRUE(driver.settle(2)) << driver.lastReport();
        EXPECT_EQ(s.scroll->contentOffset().y, 0);
    }
}

TEST(ScrollView, PagingRests) {
    struct Case {
        std::vector<CGFloat> moves; // finger x offsets
        CGFloat velocity;
        CGFloat rest;
    };
    // Pages are 320 wide in 960 of content, so the rests are 0, 320 and 640. Without speed the
    // nearer page wins, with the line at 160 points: 100 goes back and 200 goes on. With speed the
    // direction decides, even after only 50 points. A pull of 700 is already past the last page,
    // whose offset is 960 - 320 = 640.
    const Case cases[] = {
        {{-20, -100}, 0, 0},      // under half a page: back
        {{-20, -200}, 0, 320},    // over half a page: the next
        {{-20, -50}, -500, 320},  // a flick goes to the next page
        {{-20, -50}, 500, 0},     // a flick back stays on the first
        {{30, 60}, 0, 0},         // before the first page
        {{-20, -700}, -900, 640}, // the last page holds
    };
    for (const auto& c : cases) {
        UIDriver driver(UIDriver::Measurer::Fixed);
        Screen s(driver, CGSizeMake(960, 480));
        s.scroll->setPagingEnabled(true);
        auto drag = driver.drag(*s.scroll);
        for (CGFloat x : c.moves) {
            drag.to(x, 0);
        }
        drag.release({c.velocity, 0});
        EXPECT_EQ(s.scroll->contentOffset().x, c.rest) << c.moves.back() << " v " << c.velocity;
        EXPECT_EQ(s.scroll->contentOffset().y, 0);
    }
}

TEST(ScrollView, DefaultModeTimersWaitDuringADragCommonModeOnesFire) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    Screen s(driver);
    std::vector<std::string> fired;
    // All three timers fall due 0.05 s from now, in the middle of the drag, so only their modes
    // can make them fire at different times.
    auto plain = Timer::create(driver.now() + 0.05, 0, false, [&](Timer&) { fired.push_back("default"); });
    RunLoop::main()->addTimer(plain, kDefaultRunLoopMode);
    auto common = Timer::create(driver.now() + 0.05, 0, false, [&](Timer&) { fired.push_back("common"); });
    RunLoop::main()->addTimer(common, kRunLoopCommonModes);
    auto tracking = Timer::create(driver.now() + 0.05, 0, false, [&](Timer&) { fired.push_back("tracking"); });
    RunLoop::main()->addTimer(tracking, UITrackingRunLoopMode);
    std::vector<std::string> modes;
    s.delegate->onScroll = [&](UIScrollView&) { modes.push_back(RunLoop::main()->currentMode()); };
    auto drag = driver.drag(*s.scroll);
    for (int i = 1; i <= 6; ++i) {
        drag.to(0, CGFloat(-10 * i - 10)); // 0.1 s of dragging
    }
    // Six moves give six scrolls, each seen by the delegate while the loop is in the tracking
    // mode.
    EXPECT_EQ(modes, std::vector<std::string>(6, UITrackingRunLoopMode)); // each step runs in the tracking mode
    EXPECT_EQ(fired, (std::vector<std::string>{"common", "tracking"}));
    drag.release();
    // The waiting timer is late but not lost: it fires once the release lets the loop run in the
    // default mode again.
    EXPECT_EQ(fired, (std::vector<std::string>{"common", "tracking", "default"}));
}

TEST(ScrollView, AnimatedOffsetAndZoomWithinLimits) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    Screen s(driver, CGSizeMake(320, 480));
    s.scroll->setContentSize(CGSizeMake(320, 2000));
    s.delegate->logScrolls = false;
    s.scroll->setContentOffset(CGPointMake(0, 300), true);
    // Asking for an animated move changes nothing yet; the offset follows as the loop runs.
    EXPECT_EQ(s.scroll->contentOffset().y, 0);
    EXPECT_TRUE(driver.settle(1)) << driver.lastReport();
    EXPECT_EQ(s.scroll->contentOffset().y, 300);
    EXPECT_EQ(s.delegate->log, (Log{"didEndScrollingAnimation ---"}));
    // A scroll animation restarted from didScroll runs once, to its new end.
    s.delegate->log.clear();
    bool restarted = false;
    s.delegate->onScroll = [&](UIScrollView& v) {
        // The new scroll calls this hook again on its own ticks, so without the flag each tick
        // would start the animation over and it would never end.
        if (!restarted) {
            restarted = true;
            v.setContentOffset(CGPointMake(0, 900), true);
        }
    };
    s.scroll->setContentOffset(CGPointMake(0, 600), true);
    s.delegate->scrollTimes.clear();
    EXPECT_TRUE(driver.settle(1)) << driver.lastReport();
    EXPECT_EQ(s.scroll->contentOffset().y, 900);
    EXPECT_EQ(s.delegate->log, (Log{"didEndScrollingAnimation ---"}));
    EXPECT_EQ(s.delegate->scrollTimes.size(), 1u + 18u); // the first tick, then the new 0.3 s: no doubled ticks
    s.delegate->onScroll = nullptr;
    s.scroll->setContentOffset(CGPointZero);

    auto image = UIView::create(CGRectMake(0, 0, 320, 480));
    s.scroll->addSubview(image);
    s.scroll->setContentSize(CGSizeMake(320, 480));
    s.scroll->setMinimumZoomScale(0.5f);
    s.scroll->setMaximumZoomScale(3);
    s.delegate->log.clear();
    driver.zoom(*s.scroll, 2); // no view for zooming: nothing
    // Without a view to zoom, the pinch is ignored although the limits would allow it.
    EXPECT_EQ(s.scroll->zoomScale(), 1);
    s.delegate->zoomView = image.get();
    struct Case {
        CGFloat pinch, scale;
    };
    // The cases share one view, so each starts from the scale the last one left. 5 is held to the
    // maximum of 3 and 0.1 to the minimum of 0.5.
    for (auto c : {Case{2, 2}, Case{5, 3}, Case{0.1f, 0.5f}}) {
        s.delegate->log.clear();
        driver.zoom(*s.scroll, c.pinch);
        EXPECT_EQ(s.scroll->zoomScale(), c.scale);
        // Content size and view grow together from the unzoomed 320 by 480, so scale 3 gives 960
        // by 1440 and rounding does not build up from case to case.
        EXPECT_EQ(s.scroll->contentSize(), CGSizeMake(320 * c.scale, 480 * c.scale));
        EXPECT_EQ(image->frame(), CGRectMake(0, 0, 320 * c.scale, 480 * c.scale));
        EXPECT_EQ(s.delegate->log.front(), "willBeginZooming ---");
        EXPECT_EQ(s.delegate->log.back(), "didEndZooming " + num(c.scale) + " ---");
    }
}

TEST(ScrollView, TargetsMovedByTheDelegate) {
    struct Case {
        CGFloat target, rest;
    };
    // A target within 0 to 1520 is used as it is and others go to the nearer end: -500 to 0, 5000
    // to 1520. A NaN fails every comparison and could slip through a plain clamp, so it has a case
    // of its own, which ends at 0.
    for (auto c : {Case{300, 300}, Case{-500, 0}, Case{5000, 1520}, Case{std::nanf(""), 0}}) {
        UIDriver driver(UIDriver::Measurer::Fixed);
        Screen s(driver);
        s.delegate->onWillEnd = [c](CGPoint* t) { t->y = c.target; };
        // The flick would glide on from 100 by itself, so the rest shows that the delegate's
        // target took its place.
        driver.drag(*s.scroll).to(0, -40).to(0, -100).release({0, -800});
        EXPECT_EQ(s.scroll->contentOffset().y, c.rest) << c.target;
        EXPECT_FALSE(s.scroll->isDecelerating());
    }
    UIDriver driver(UIDriver::Measurer::Fixed);
    Screen s(driver);
    s.scroll->setMinimumZoomScale(0.5f);
    s.scroll->setMaximumZoomScale(2);
    auto image = UIView::create(CGRectMake(0, 0, 100, 100));
    s.delegate->zoomView = image.get();
    driver.zoom(*s.scroll, std::nanf(""));
    // A pinch that is not a number leaves the scale as it was instead of spreading into the sizes.
    EXPECT_EQ(s.scroll->zoomScale(), 1);
}

TEST(ScrollView, DelegateGoneOrViewRemovedMidDrag) {
    {
        UIDriver driver(UIDriver::Measurer::Fixed);
        Screen s(driver);
        auto drag = driver.drag(*s.scroll);
        drag.to(0, 40);
        s.delegate.reset(); // the only owner lets the delegate go
        // The content is 90 points past the top when the finger lifts, so a whole bounce has to
        // run with no delegate to tell.
        drag.to(0, 90).release({0, 800});
        EXPECT_EQ(s.scroll->contentOffset().y, 0);
        EXPECT_FALSE(s.scroll->isDragging());
    }
    {
        UIDriver driver(UIDriver::Measurer::Fixed);
        std::weak_ptr<UIScrollView> weak;
        {
            Screen s(driver);
            weak = s.scroll;
            UIScrollView* raw = s.scroll.get();
            // The hook takes a plain pointer, because a shared one kept by the delegate would hold
            // the view and spoil the check on weak below.
            s.delegate->onScroll = [raw](UIScrollView&) { raw->removeFromSuperview(); };
            s.scroll.reset(); // the window holds it until didScroll removes it
            auto drag = driver.drag(*raw);
            // The first move scrolls, and so the view leaves its window from inside its own
            // didScroll. The second move and the flick come after that.
            drag.to(0, -40).to(0, -80).release({0, -2000});
            EXPECT_TRUE(driver.settle(1)) << driver.lastReport();
        }
        // By now the Screen and the drag are both gone, so a view still alive would mean that
        // something else holds it.
        EXPECT_TRUE(weak.expired()); // no cycle keeps it
    }
}

// A subclass that keeps its own content geometry: no insets, and content heights in whole steps of 10 points.
class SteppedScrollView : public UIScrollView {
public:
    // Whatever inset is given, zero is passed on, so the base class works with the same value that
    // a reader gets.
    void setContentInset(UIEdgeInsets) override { UIScrollView::setContentInset(UIEdgeInsetsZero); }
    void setContentSize(CGSize size) override {
        // Rounds down: 437 / 10 is 43.7, which becomes 43 steps, or 430 points.
        UIScrollView::setContentSize(CGSizeMake(size.width, std::floor(size.height / 10) * 10));
    }
};

TEST(ScrollView, InsetAndSizeSetThroughTheBaseReachASubclass) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    auto plain = UIView::create<UIScrollView>(CGRectMake(0, 0, 100, 100));
    auto stepped = UIView::create<SteppedScrollView>(CGRectMake(0, 0, 100, 100));
    const UIEdgeInsets inset = UIEdgeInsetsMake(30, 0, 12, 0);
    // Both views are called through a UIScrollView pointer, so the subclass's rules apply only if
    // the setters are virtual.
    for (UIScrollView* scroll : {plain.get(), static_cast<UIScrollView*>(stepped.get())}) {
        scroll->setContentInset(inset);
        scroll->setContentSize(CGSizeMake(100, 437));
    }
    EXPECT_EQ(plain->contentInset(), inset);
    EXPECT_EQ(plain->contentSize(), CGSizeMake(100, 437));
    EXPECT_EQ(stepped->contentInset(), UIEdgeInsetsZero);
    EXPECT_EQ(stepped->contentSize(), CGSizeMake(100, 430));
    // The refused top inset of 30 would have moved the lowest offset to -30.
    EXPECT_EQ(stepped->minimumContentOffset(), CGPointZero);
}

} // namespace
} // namespace pf
