/*
 * Sends simulated touches to a detecting view and compares what its delegate hears with an
 * expected trace. A Recorder plays the delegate: it claims the operations a case asks for and
 * writes down each report. The perform function turns a Gesture into driver calls at fixed window
 * points, so tests using it must place the view at the frame those points assume. Further tests
 * let the delegate die before a touch, or remove the view during one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/kit/UIGestureRecognizer.h"
#include "widgets/views/ZRDetectingView.h"
#include "widgets/views/tests/ViewsFixture.h"

namespace {

using pf::CGPointMake;
using pf::CGRectMake;

// A delegate answering the operations it is told to, writing what it hears into a trace.
class Recorder : public ZRDetectingViewDelegate {
public:
    Recorder(bool down, bool inside, bool outside) : mDown(down), mInside(inside), mOutside(outside) {}
    void detectingViewDidTouchDown(ZRDetectingView& view) override { heard("down", view); }
    // Tells the view whether to send the matching report; the report methods record regardless, so
    // a report sent in spite of a false answer would show up in the trace.
    bool respondsToDetectingViewDidTouchDown() const override { return mDown; }
    void detectingViewDidTouchUpInside(ZRDetectingView& view) override { heard("inside", view); }
    bool respondsToDetectingViewDidTouchUpInside() const override { return mInside; }
    void detectingViewDidTouchUpOutside(ZRDetectingView& view) override { heard("outside", view); }
    bool respondsToDetectingViewDidTouchUpOutside() const override { return mOutside; }

    std::vector<std::string> trace;
    // Run on each report (a delegate that takes the view away, say).
    std::function<void(const std::string&, ZRDetectingView&)> onReport;

private:
    // The trace is written before the callback runs, so a report that removes the view is still
    // recorded. Nothing here uses the view after the callback, which may have destroyed it.
    void heard(const std::string& what, ZRDetectingView& view) {
        trace.push_back(what);
        if (onReport) {
            onReport(what, view);
        }
    }
    bool mDown, mInside, mOutside;
};

// The ways a touch can end: lifted inside, lifted outside, lifted inside after leaving, or taken
// over by a recognizer.
enum class Gesture { Tap, UpOutside, DragBackInside, Cancelled };

// The finger's road over a detecting view at (40, 100, 200, 150); a cancelled touch is taken by a pan recognizer
// of the window that cancels the touches of the views beneath.
void perform(ViewsFixture& f, Gesture gesture) {
    pf::UIDriver& d = f.driver;
    std::shared_ptr<pf::UIPanGestureRecognizer> pan;
    switch (gesture) {
    case Gesture::Tap:
        d.tap(CGPointMake(100, 150));
        break;
    case Gesture::UpOutside:
        d.touchDown(CGPointMake(100, 150));
        // The view ends at y = 100 + 150 = 250, so 300 is below it and the finger lifts outside.
        d.touchMove(CGPointMake(100, 300));
        d.touchUp(CGPointMake(100, 300));
        break;
    case Gesture::DragBackInside:
        d.touchDown(CGPointMake(100, 150));
        // The view ends at x = 40 + 200 = 240, so the finger leaves it sideways before coming
        // back.
        d.touchMove(CGPointMake(300, 150));
        // One point short of the right and bottom edges at 240 and 250, so the release still
        // counts as inside. What matters is where the finger lifts, not where it has been.
        d.touchUp(CGPointMake(239, 249));
        break;
    case Gesture::Cancelled:
        pan = pf::UIPanGestureRecognizer::create();
        f.window->addGestureRecognizer(pan);
        d.touchDown(CGPointMake(100, 150));
        // A move of 40 points starts the pan while the finger is still over the view, so the
        // missing up report comes from the cancelling and not from leaving the view.
        d.touchMove(CGPointMake(100, 190));
        d.touchUp(CGPointMake(100, 190));
        // The recognizer is taken off again, so a later gesture on the same window does not meet
        // it.
        f.window->removeGestureRecognizer(pan.get());
        break;
    }
}

TEST(ZRDetectingView, MadeClearInteractiveAndExclusive) {
    ViewsFixture f;
    auto view = pf::UIView::create<ZRDetectingView>(CGRectMake(0, 0, 320, 568));
    EXPECT_EQ(view->backgroundColor(), gColorClear);
    EXPECT_TRUE(view->isUserInteractionEnabled());
    EXPECT_TRUE(view->isExclusiveTouch());
    EXPECT_EQ(view->delegate(), nullptr);
}

// Each operation is optional on its own: a report is sent when its event happens and the delegate
// answers for it. A cancelled touch yields neither up report, even for a delegate that wants both.
TEST(ZRDetectingView, ReportsWhatTheDelegateAnswers) {
    struct Case {
        const char* name;
        bool down, inside, outside; // what the delegate answers
        Gesture gesture;
        std::vector<std::string> heard;
    } cases[] = {
        {"all, tap", true, true, true, Gesture::Tap, {"down", "inside"}},
        {"all, up outside", true, true, true, Gesture::UpOutside, {"down", "outside"}},
        {"all, dragged out and back", true, true, true, Gesture::DragBackInside, {"down", "inside"}},
        {"all, cancelled", true, true, true, Gesture::Cancelled, {"down"}},
        {"none, tap", false, false, false, Gesture::Tap, {}},
        {"none, up outside", false, false, false, Gesture::UpOutside, {}},
        {"down only, tap", true, false, false, Gesture::Tap, {"down"}},
        {"up inside only, up outside", false, true, false, Gesture::UpOutside, {}},
        {"up outside only, up outside", false, false, true, Gesture::UpOutside, {"outside"}},
        {"ups only, cancelled", false, true, true, Gesture::Cancelled, {}},
    };
    for (const auto& c : cases) {
        ViewsFixture f;
        auto view = pf::UIView::create<ZRDetectingView>(CGRectMake(40, 100, 200, 150));
        f.window->addSubview(view);
        // The local pointer keeps the delegate alive through the gesture; the view does not own
        // it.
        auto delegate = std::make_shared<Recorder>(c.down, c.inside, c.outside);
        view->setDelegate(delegate);
        perform(f, c.gesture);
        EXPECT_EQ(delegate->trace, c.heard) << c.name;
    }
}

// The first gesture runs with no delegate set, the second after the delegate has been destroyed.
// There is no trace left to compare, so the test is that both pass without failing.
TEST(ZRDetectingView, NoDelegateOrAGoneOneHearsNothing) {
    for (Gesture gesture : {Gesture::Tap, Gesture::UpOutside, Gesture::Cancelled}) {
        ViewsFixture f;
        auto view = pf::UIView::create<ZRDetectingView>(CGRectMake(40, 100, 200, 150));
        f.window->addSubview(view);
        perform(f, gesture);

        auto delegate = std::make_shared<Recorder>(true, true, true);
        view->setDelegate(delegate);
        std::weak_ptr<Recorder> gone = delegate;
        delegate.reset();
        // Expiry shows that the view holds no strong reference, which would otherwise keep the
        // delegate alive.
        EXPECT_TRUE(gone.expired());
        EXPECT_EQ(view->delegate(), nullptr);
        perform(f, gesture);
    }
}

// The delegate takes the view away while its touch is on it: the view goes without failing, and the rest of the
// touch is cancelled.
TEST(ZRDetectingView, RemovedInItsOwnTouch) {
    struct Case {
        const char* removeOn;
        Gesture gesture;
        std::vector<std::string> heard;
    } cases[] = {
        {"down", Gesture::Tap, {"down"}},
        {"down", Gesture::UpOutside, {"down"}},
        {"inside", Gesture::Tap, {"down", "inside"}},
        {"outside", Gesture::UpOutside, {"down", "outside"}},
    };
    for (const auto& c : cases) {
        ViewsFixture f;
        std::weak_ptr<ZRDetectingView> weak;
        auto delegate = std::make_shared<Recorder>(true, true, true);
        {
            // The inner scope drops the test's own pointer, leaving the view to its superview.
            // Removing it during the touch can then really destroy it; a pointer kept here would
            // hide that.
            auto view = pf::UIView::create<ZRDetectingView>(CGRectMake(40, 100, 200, 150));
            f.window->addSubview(view);
            view->setDelegate(delegate);
            weak = view;
        }
        const std::string removeOn = c.removeOn;
        // The name is captured by value, so the stored callback does not depend on the local
        // string.
        delegate->onReport = [removeOn](const std::string& what, ZRDetectingView& view) {
            if (what == removeOn) {
                view.removeFromSuperview();
            }
        };
        perform(f, c.gesture);
        // After removal on "down" the finger still lifts, but no up report may follow.
        EXPECT_EQ(delegate->trace, c.heard) << "removed on " << c.removeOn;
        // Nothing, the touch handling included, may hold on to the view once the gesture is over.
        EXPECT_TRUE(weak.expired()) << "removed on " << c.removeOn;
        EXPECT_TRUE(f.window->subviews().empty());
    }
}

} // namespace
