/*
 * Checks when animations complete, with which flag, and whether the view takes touches meanwhile,
 * all on the driver's simulated clock. The fixture puts a small view in a key window and hands out
 * completion blocks that write a name, YES or NO and the elapsed time into a trace. A test starts
 * an animation, moves the clock with advance and compares the trace. View properties take their
 * final value at commit; completions arrive on a later pass, so nothing is recorded until the
 * driver runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/String.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/UIDriver.h"

namespace pf {
namespace {

struct Fixture {
    UIDriver driver{UIDriver::Measurer::Fixed};
    std::shared_ptr<UIWindow> window = UIWindow::create<UIWindow>(UIScreen::mainScreen().bounds());
    std::shared_ptr<UIView> view = UIView::create(CGRectMake(0, 0, 10, 10));
    std::vector<std::string> trace;
    double start = driver.now();
    // The start is read again after the drain, so the times in the trace count from a settled
    // window and leave out whatever the first pass took.
    Fixture() {
        window->addSubview(view);
        window->makeKeyAndVisible();
        driver.drain();
        start = driver.now();
    }
    // Makes a completion that writes a line such as "fade YES at 0.50". It captures the fixture by
    // pointer, so the fixture must stay in place for as long as an animation may still complete.
    UIViewAnimation::Completion note(const std::string& name) {
        return [this, name](bool finished) {
            char at[32];
            snprintf(at, sizeof at, "%.2f", driver.now() - start);
            trace.push_back(name + (finished ? " YES at " : " NO at ") + at);
        };
    }
};

TEST(Animations, CompletionAtDelayPlusDurationWithModelValuesSetAtCommit) {
    Fixture f;
    UIView::animateWithDuration(
        0.3, 0.2, UIViewAnimationOptionCurveEaseOut, [&] { f.view->setAlpha(0); }, f.note("fade"));
    EXPECT_EQ(f.view->alpha(), 0) << "the model is set at commit";
    // The end is due at 0.2 + 0.3 = 0.50 s. At 0.49 nothing may have come, and the last 0.01
    // brings it.
    f.driver.advance(0.49);
    EXPECT_TRUE(f.trace.empty());
    f.driver.advance(0.01);
    EXPECT_EQ(f.trace, std::vector<std::string>{"fade YES at 0.50"});
}

TEST(Animations, SupersededRemovedEmptyZeroAndRepeating) {
    struct Case {
        const char* name;
        std::function<void(Fixture&)> run;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"superseded: NO on the next pass, the new one on time",
         [](Fixture& f) {
             UIView::animateWithDuration(
                 1, [&] { f.view->setAlpha(0.5f); }, f.note("first"));
             // Animates the same property of the same view, which ends the first animation. Its
             // completion reports NO at 0.00, long before its own second is over.
             UIView::animateWithDuration(
                 0.5, [&] { f.view->setAlpha(0.2f); }, f.note("second"));
         },
         {"first NO at 0.00", "second YES at 0.50"}},
        {"removed with the view",
         [](Fixture& f) {
             UIView::animateWithDuration(
                 1,
                 [&] {
                     f.view->setCenter({50, 50});
                 },
                 f.note("move"));
             f.view->removeFromSuperview();
         },
         {"move NO at 0.00"}},
        {"removeAllAnimations",
         [](Fixture& f) {
             UIView::animateWithDuration(
                 1, [&] { f.view->setTransform(CGAffineTransformMakeScale(2, 2)); }, f.note("scale"));
             f.view->layer()->removeAllAnimations();
         },
         {"scale NO at 0.00"}},
        {"empty",
         [](Fixture& f) {
             UIView::animateWithDuration(
                 1, [] {}, f.note("empty"));
         },
         {"empty YES at 0.00"}},
        {"unchanged value is empty",
         [](Fixture& f) {
             // The view's alpha is already 1, so the block changes nothing and completes like an
             // empty one instead of waiting a second.
             UIView::animateWithDuration(
                 1, [&] { f.view->setAlpha(1); }, f.note("same"));
         },
         {"same YES at 0.00"}},
        {"zero duration",
         [](Fixture& f) {
             UIView::animateWithDuration(
                 0, [&] { f.view->setAlpha(0); }, f.note("zero"));
         },
         {"zero YES at 0.00"}},
        {"repeating never completes",
         [](Fixture& f) {
             // The two seconds the loop below waits cover several rounds of 0.5 s, and still no
             // completion is expected.
             UIView::animateWithDuration(
                 0.5, 0, UIViewAnimationOptionRepeat, [&] { f.view->setAlpha(0); }, f.note("repeat"));
         },
         {}},
        {"one group: last member decides",
         [](Fixture& f) {
             // Two views share one completion. Removing this one stops its part at once, but the
             // other runs its full second, so the single call comes at 1.00 and says NO because
             // not every part finished.
             auto other = UIView::create(CGRectMake(0, 0, 5, 5));
             f.window->addSubview(other);
             UIView::animateWithDuration(
                 1,
                 [&] {
                     f.view->setAlpha(0);
                     other->setAlpha(0);
                 },
                 f.note("group"));
             other->removeFromSuperview();
         },
         {"group NO at 1.00"}},
    };
    for (const auto& c : cases) {
        Fixture f;
        c.run(f);
        // Checked before the driver runs: even an empty or zero-length animation must not call
        // back while the caller is still inside animateWithDuration.
        EXPECT_TRUE(f.trace.empty()) << c.name << ": never inside the call";
        // Delivers the completions that are due at once, which is why they read 0.00. The advance
        // of 2 s then outlasts the longest animation in the table.
        f.driver.drain();
        f.driver.advance(2);
        EXPECT_EQ(f.trace, c.expected) << c.name;
    }
}

// Gets the begin/commit selectors; the selectors are skipped once it has gone.
struct AnimationDelegate {
    std::vector<std::string> calls;
};

TEST(Animations, NamedBeginCommitWithDelegateSelectors) {
    Fixture f;
    auto delegate = std::make_shared<AnimationDelegate>();
    auto context = String::create("ctx");
    // The settings and changes from here to commitAnimations belong to this one animation; the
    // name and context are handed back to both selectors.
    UIView::beginAnimations("slide", context);
    UIViewAnimation::setAnimationDuration(0.4);
    UIViewAnimation::setAnimationDelay(0.1);
    UIViewAnimation::setAnimationDelegate(delegate);
    // The selectors hold the delegate weakly, since a strong capture would keep it alive. The
    // result of lock is used unchecked, which relies on the selectors being skipped once the
    // delegate has gone.
    std::weak_ptr<AnimationDelegate> weak = delegate;
    UIViewAnimation::setAnimationWillStartSelector([&f, weak](const std::string& id, const Id& ctx) {
        // Time in hundredths of a second, with 0.5 added so the cut to int rounds. The start comes
        // after the delay, 0.1 s or 10, and the stop at 0.1 + 0.4, or 50.
        weak.lock()->calls.push_back("willStart " + id + " " + stringValue(ctx) + " at " +
                                     std::to_string(int((f.driver.now() - f.start) * 100 + 0.5)));
    });
    UIViewAnimation::setAnimationDidStopSelector([&f, weak](const std::string& id, bool finished, const Id& ctx) {
        weak.lock()->calls.push_back("didStop " + id + (finished ? " YES " : " NO ") + stringValue(ctx) + " at " +
                                     std::to_string(int((f.driver.now() - f.start) * 100 + 0.5)));
    });
    f.view->setCenter({100, 100});
    UIView::commitAnimations();
    EXPECT_EQ(f.view->center(), CGPointMake(100, 100));
    f.driver.advance(1);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"willStart slide ctx at 10", "didStop slide YES ctx at 50"}));

    // Default duration 0.2 s; a delegate gone before the stop gets no call.
    auto gone = std::make_shared<AnimationDelegate>();
    bool called = false;
    UIView::beginAnimations("x");
    UIViewAnimation::setAnimationDelegate(gone);
    UIViewAnimation::setAnimationDidStopSelector([&](const std::string&, bool, const Id&) { called = true; });
    f.view->setAlpha(0.5f);
    UIView::commitAnimations();
    // Released after the commit but before the clock moves, so the delegate is lost while the
    // animation is running.
    gone.reset();
    f.driver.advance(0.2);
    EXPECT_FALSE(called);
    // The animation must still be cleared away when its selector is skipped.
    EXPECT_EQ(UIViewAnimation::pendingCount(), 0u);
}

TEST(Animations, ToastTimingFadeInStayFadeOut) {
    Fixture f;
    auto toast = UIView::create(CGRectMake(60, 400, 200, 40));
    toast->setAlpha(0);
    f.window->addSubview(toast);
    UIView::animateWithDuration(
        0.3, [&] { toast->setAlpha(1); },
        [&](bool) {
            f.note("in")(true);
            // Started from within the first completion, so its 5 s delay counts from 0.3: the end
            // is at 0.3 + 5 + 0.5 = 5.80.
            UIView::animateWithDuration(
                0.5, 5, 0, [&] { toast->setAlpha(0); },
                [&](bool finished) {
                    f.note("out")(finished);
                    toast->removeFromSuperview();
                });
        });
    // A single step covers the whole chain, yet each line carries its own time and not 10: the
    // clock stands at each completion's moment when it is called.
    f.driver.advance(10);
    EXPECT_EQ(f.trace, (std::vector<std::string>{"in YES at 0.30", "out YES at 5.80"}));
    EXPECT_EQ(toast->superview(), nullptr);
}

TEST(Animations, AnAnimatingViewIgnoresTouchesUnlessAllowed) {
    struct Case {
        const char* name;
        unsigned options;
        double delay;
        // The counts add up, so {1, 2} means both taps arrived and {0, 1} that only the later one
        // did.
        std::vector<int> tapsAt; // taps counted after touching at 0.5 s, then at 1.6 s
    };
    const Case cases[] = {
        {"without the option: ignored until the end", 0, 0, {0, 1}},
        {"during the delay too", 0, 1, {0, 0}},
        {"allowed", UIViewAnimationOptionAllowUserInteraction, 0, {1, 2}},
    };
    for (const auto& c : cases) {
        Fixture f;
        auto card = UIView::create(CGRectMake(0, 100, 320, 100));
        auto button = UIButton::buttonWithType(UIButtonTypeCustom);
        button->setFrame(CGRectMake(10, 10, 100, 40));
        card->addSubview(button);
        f.window->addSubview(card);
        int taps = 0;
        button->addAction([&](UIControl&, UIEvent*) { ++taps; }, UIControlEventTouchUpInside);
        // The card is animated, not the button inside it: ignoring touches must reach down to the
        // subviews.
        UIView::animateWithDuration(
            1, c.delay, c.options, [&] { card->setAlpha(0.5f); }, nullptr);
        std::vector<int> seen;
        f.driver.advance(0.5);
        // The button covers x 10 to 110 and y 110 to 150 in the window, so this point hits it.
        f.driver.tap({50, 130});
        seen.push_back(taps);
        // The clock is now at 1.6 s. Without a delay the animation ended at 1, so the tap counts;
        // with a delay of 1 it runs until 2 and the tap is still ignored.
        f.driver.advance(1.1);
        f.driver.tap({50, 130});
        seen.push_back(taps);
        EXPECT_EQ(seen, c.tapsAt) << c.name;
    }
}

} // namespace
} // namespace pf
