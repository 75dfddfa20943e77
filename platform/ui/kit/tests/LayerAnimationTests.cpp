/*
 * Checks when layer animations start, stop and report to their delegates, how transactions time
 * implicit animations and completions, and how standalone layers are drawn. A Fixture puts a view
 * in a window and marks the driver's virtual time as zero; Recorder delegates and completion
 * blocks then write timed lines into its trace. A test adds or removes animations, advances the
 * driver and compares the whole trace, so both the order and the times of callbacks matter.
 * Callbacks arrive while the driver runs, not inside the call that adds or removes an animation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/Thread.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/CAAnimation.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/UIDriver.h"

namespace pf {
namespace {

// Declared ahead because Recorder holds a reference to a Fixture while Fixture stores Recorders.
// The Recorder methods that call note are therefore defined after Fixture is complete.
struct Fixture;

// Writes every start and stop it hears with the virtual time since the fixture began.
class Recorder : public CAAnimationDelegate {
public:
    Recorder(Fixture& f, std::string name) : mFixture(f), mName(std::move(name)) {}
    void animationDidStart(CAAnimation*) override;
    void animationDidStop(CAAnimation*, bool finished) override;

private:
    Fixture& mFixture;
    std::string mName;
};

struct Fixture {
    UIDriver driver{UIDriver::Measurer::Fixed};
    std::shared_ptr<UIWindow> window = UIWindow::create<UIWindow>(UIScreen::mainScreen().bounds());
    std::shared_ptr<UIView> view = UIView::create(CGRectMake(0, 0, 40, 40));
    std::vector<std::string> trace;
    double start = 0;
    Fixture() {
        window->addSubview(view);
        window->makeKeyAndVisible();
        // Work left over from showing the window is run first, so that zero is taken afterwards
        // and the traced times count only what the test does.
        driver.drain();
        start = driver.now();
    }
    // Times are relative to start and rounded to two decimals, so expected lines can be compared
    // as plain text, for example "restoration stop YES at 0.30".
    void note(const std::string& what) {
        char at[32];
        std::snprintf(at, sizeof at, " at %.2f", driver.now() - start);
        trace.push_back(what + at);
    }
    // Owns the delegates, since an animation does not keep its delegate alive: without this list a
    // recorder would be gone before it heard anything. Being declared last, it is destroyed before
    // the trace, view, window and driver that a late callback could touch.
    std::vector<std::shared_ptr<Recorder>> recorders;
    std::shared_ptr<Recorder> recorder(const std::string& name) {
        recorders.push_back(std::make_shared<Recorder>(*this, name));
        return recorders.back();
    }
};

void Recorder::animationDidStart(CAAnimation*) {
    mFixture.note(mName + " start");
}

void Recorder::animationDidStop(CAAnimation*, bool finished) {
    mFixture.note(mName + (finished ? " stop YES" : " stop NO"));
}

// Sets only key path and duration; from and to values, delegate and repeats stay at their defaults
// unless the caller sets them.
std::shared_ptr<CABasicAnimation> basic(const std::string& keyPath, double duration) {
    auto a = CABasicAnimation::animationWithKeyPath(keyPath);
    a->setDuration(duration);
    return a;
}

TEST(LayerAnimations, PulseOfTwoHalvesTellsTheDelegateOnceAtTheEnd) {
    Fixture f;
    auto cell = f.recorder("restoration");
    CALayer* layer = f.view->layer();
    auto zoomOut = basic("transform", 0.15);
    zoomOut->setFromValue(CATransform3DIdentity);
    zoomOut->setToValue(CATransform3DMakeScale(1.6f, 1.6f, 1));
    auto restoration = basic("transform", 0.15);
    restoration->setFromValue(CATransform3DMakeScale(1.6f, 1.6f, 1));
    restoration->setToValue(CATransform3DIdentity);
    // The begin time is absolute media time, so the second half waits 0.15 s and starts as the
    // first one ends. It then runs from 0.15 to 0.30, which are the two times expected in the
    // trace. The first half has no delegate and leaves no line there.
    restoration->setBeginTime(CACurrentMediaTime() + 0.15);
    restoration->setDelegate(cell);
    layer->addAnimation(zoomOut, "zoomOut");
    layer->addAnimation(restoration, "restoration");

    EXPECT_EQ(layer->animationKeys(), (std::vector<std::string>{"zoomOut", "restoration"}));
    // The copy is a different object with the same values and the same delegate, so changing the
    // original after adding it is not a way to alter the running animation.
    EXPECT_NE(layer->animationForKey("restoration"), restoration) << "the layer keeps a copy";
    auto copy = as<CABasicAnimation>(layer->animationForKey("restoration"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::get<CATransform3D>(copy->toValue()), CATransform3DIdentity);
    EXPECT_EQ(copy->delegate(), cell);
    // After 0.1 s the first half is still running and the second still waiting for its begin time.
    // Both count as unfinished work, hence the 2 in the report.
    EXPECT_FALSE(f.driver.settle(0.1));
    EXPECT_NE(f.driver.lastReport().find("layer animations: 2"), std::string::npos) << f.driver.lastReport();
    EXPECT_TRUE(f.driver.settle(1));
    EXPECT_EQ(CALayer::runningAnimationCount(), 0u);
    EXPECT_EQ(f.trace, (std::vector<std::string>{"restoration start at 0.15", "restoration stop YES at 0.30"}));
    EXPECT_TRUE(layer->animationKeys().empty()) << "removed on completion";
    EXPECT_EQ(f.view->transform(), CGAffineTransformIdentity) << "explicit animations leave the model";
}

// Runs each row in a fresh Fixture, so no animation, trace line or clock time carries over from
// one row to the next.
TEST(LayerAnimations, RemovalReplacementAndTiming) {
    struct Case {
        const char* name;
        // The Fixture comes in as a parameter, not as a capture, because it is created only when
        // the row runs. The lambda may advance the clock itself; the loop advances it further
        // afterwards.
        std::function<void(Fixture&, CALayer&)> run;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"replaced under its key: NO on the next pass, the new one on time",
         [](Fixture& f, CALayer& l) {
             auto a = basic("opacity", 1);
             a->setDelegate(f.recorder("first"));
             l.addAnimation(a, "fade");
             auto b = basic("opacity", 0.5);
             b->setDelegate(f.recorder("second"));
             // The same key replaces the first animation before any pass has run. The first one
             // therefore reports a stop without ever having reported a start, and does so ahead of
             // the start of the second.
             l.addAnimation(b, "fade");
         },
         {"first stop NO at 0.00", "second start at 0.00", "second stop YES at 0.50"}},
        {"removed by key",
         [](Fixture& f, CALayer& l) {
             auto a = basic("position", 1);
             a->setDelegate(f.recorder("move"));
             l.addAnimation(a, "move");
             // Removed before the first pass, so again there is a stop with no start before it.
             l.removeAnimationForKey("move");
         },
         {"move stop NO at 0.00"}},
        {"removeAllAnimations stops one repeating for ever",
         [](Fixture& f, CALayer& l) {
             auto a = basic("transform.rotation.z", 1);
             a->setToValue(2 * M_PI);
             a->setCumulative(true);
             // At 1 s a turn this count will not run out within the test, so only removal can end
             // the animation. Advancing 1.5 s stops it in the middle of the second turn, with NO.
             a->setRepeatCount(2147483648.0f);
             a->setDelegate(f.recorder("spin"));
             l.addAnimation(a, "rotationAnimation");
             f.driver.advance(1.5);
             l.removeAllAnimations();
         },
         {"spin start at 0.00", "spin stop NO at 1.50"}},
        {"removed with the view",
         [](Fixture& f, CALayer& l) {
             auto a = basic("opacity", 1);
             a->setDelegate(f.recorder("fade"));
             l.addAnimation(a, "fade");
             // Taking the view out of its window is enough to end the animation on its layer;
             // nothing is removed by key here.
             f.view->removeFromSuperview();
         },
         {"fade stop NO at 0.00"}},
        {"zero duration takes the transaction's 0.25 s; repeats and autoreverse multiply it",
         [](Fixture& f, CALayer& l) {
             auto a = basic("opacity", 0);
             a->setDelegate(f.recorder("default"));
             l.addAnimation(a, "a");
             // Each repeat runs forwards and back, 0.1 + 0.1 s, and two repeats give the 0.40 s at
             // which the stop is expected.
             auto b = basic("opacity", 0.1);
             b->setRepeatCount(2);
             b->setAutoreverses(true);
             b->setDelegate(f.recorder("twice there and back"));
             l.addAnimation(b, "b");
         },
         {"default start at 0.00", "twice there and back start at 0.00", "default stop YES at 0.25",
          "twice there and back stop YES at 0.40"}},
        {"kept on completion",
         [](Fixture& f, CALayer& l) {
             auto a = basic("opacity", 0.2);
             // The delegate is still told at 0.20 that the animation finished, but the layer keeps
             // it under its key. The lookup at 1.00 finds it, and the further 3 s of the loop must
             // bring no second stop.
             a->setRemovedOnCompletion(false);
             a->setFillMode(kCAFillModeForwards);
             a->setDelegate(f.recorder("kept"));
             l.addAnimation(a, "kept");
             f.driver.advance(1);
             f.note(l.animationForKey("kept") ? "still there" : "gone");
         },
         {"kept start at 0.00", "kept stop YES at 0.20", "still there at 1.00"}},
        {"a delegate gone is not told",
         [](Fixture& f, CALayer& l) {
             auto a = basic("opacity", 0.2);
             // The temporary pointer is the recorder's only owner and is not stored in the
             // Fixture, so the recorder dies at the end of this statement and the expected trace
             // is empty.
             a->setDelegate(std::make_shared<Recorder>(f, "gone"));
             l.addAnimation(a, "gone");
         },
         {}},
        {"a fade transition without a key is kept under \"transition\"; a second one replaces it",
         [](Fixture& f, CALayer& l) {
             auto t = CATransition::animation();
             t->setDuration(0.18);
             t->setDelegate(f.recorder("first fade"));
             // The empty key is not used for a transition: it is filed under kCATransition, which
             // is why the second one, also added with an empty key, replaces it. The "keyed" note
             // is written at once and so precedes the stop of the first fade, which waits for the
             // next pass.
             l.addAnimation(t, "");
             f.note(l.animationKeys() == std::vector<std::string>{kCATransition} ? "keyed" : "not keyed");
             auto u = CATransition::animation();
             u->setDuration(0.15);
             u->setDelegate(f.recorder("second fade"));
             l.addAnimation(u, "");
         },
         {"keyed at 0.00", "first fade stop NO at 0.00", "second fade start at 0.00", "second fade stop YES at 0.15"}},
    };
    for (const auto& c : cases) {
        Fixture f;
        c.run(f, *f.view->layer());
        // Longer than what is left of any row that ends by itself, so each expected stop has
        // arrived before the comparison.
        f.driver.advance(3);
        EXPECT_EQ(f.trace, c.expected) << c.name;
        // Many rows animate opacity, yet the view's alpha must still be 1, as explicit animations
        // do not write to the model.
        EXPECT_EQ(f.view->alpha(), 1) << c.name;
    }
}

TEST(LayerAnimations, TransactionCompletionDurationAndDisabledActions) {
    Fixture f;
    auto arrow = CALayer::layer();
    // Set before the layer joins the tree, so the frame change creates no implicit animation that
    // would disturb the checks below.
    arrow->setFrame(CGRectMake(25, 0, 30, 55));
    EXPECT_TRUE(arrow->animationKeys().empty()) << "no implicit animation outside a layer tree";
    f.view->layer()->addSublayer(arrow);

    // Turned inside a transaction of 0.18 s: an implicit animation of that length; the completion follows it.
    CATransaction::begin();
    CATransaction::setAnimationDuration(0.18);
    // Core Animation ties a completion block to the animations added after it is set, so it has to
    // come before the change it should wait for.
    CATransaction::setCompletionBlock([&] { f.note("turned"); });
    arrow->setTransform(CATransform3DMakeRotation(float(M_PI), 0, 0, 1));
    CATransaction::commit();
    ASSERT_NE(arrow->animationForKey("transform"), nullptr);
    EXPECT_DOUBLE_EQ(arrow->animationForKey("transform")->duration(), 0.18);
    EXPECT_EQ(arrow->transform(), CATransform3DMakeRotation(float(M_PI), 0, 0, 1)) << "the model is set at once";
    // Moves the clock to 0.50, past the 0.18 s turn, so the finished animation is off the layer
    // before the check for empty keys below.
    f.driver.advance(0.5);

    // Actions disabled: no animation, the completion on the next pass.
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    CATransaction::setCompletionBlock([&] { f.note("hidden"); });
    arrow->setHidden(true);
    CATransaction::commit();
    EXPECT_TRUE(arrow->animationKeys().empty());
    f.driver.advance(0.5);

    // A completion waits for an explicit animation and a view animation of the transaction.
    CATransaction::begin();
    CATransaction::setCompletionBlock([&] { f.note("both done"); });
    // The transaction opens at 1.00. The opacity animation lasts 0.4 s and the view animation 0.3
    // s, so the longer one sets the completion time of 1.40.
    f.view->layer()->addAnimation(basic("opacity", 0.4), "fade");
    UIView::animateWithDuration(0.3, [&] { f.view->setCenter({100, 100}); });
    CATransaction::commit();
    EXPECT_EQ(f.view->layer()->animationForKey("position"), nullptr) << "a view's layer makes no implicit one";
    f.driver.advance(1);

    // Implicit changes outside begin/commit take the implicit transaction's default of 0.25 s.
    arrow->setOpacity(0.5f);
    ASSERT_NE(arrow->animationForKey("opacity"), nullptr);
    EXPECT_DOUBLE_EQ(arrow->animationForKey("opacity")->duration(), 0.25);
    EXPECT_EQ(f.trace, (std::vector<std::string>{"turned at 0.18", "hidden at 0.50", "both done at 1.40"}));
}

// Removes every animation of its layer when told the animation started.
class Remover : public CAAnimationDelegate {
public:
    explicit Remover(Fixture& f) : mFixture(f) {}
    // Not owned and null at first: it must be set before the animation starts, and the layer must
    // outlive the callback.
    CALayer* layer = nullptr;
    void animationDidStart(CAAnimation*) override {
        mFixture.note("start");
        // Removes animations from inside the start callback, so the layer's list changes while the
        // layer is reporting on it. The stop must still arrive once, after the start and at the
        // same virtual time.
        layer->removeAllAnimations();
    }
    void animationDidStop(CAAnimation*, bool finished) override { mFixture.note(finished ? "stop YES" : "stop NO"); }

private:
    Fixture& mFixture;
};

TEST(LayerAnimations, BadInputAndLayersGoneMidway) {
    Fixture f;
    // A layer released while it animates: its delegate hears NO on the next pass, its transaction completes.
    auto doomed = CALayer::layer();
    f.view->layer()->addSublayer(doomed);
    CATransaction::begin();
    CATransaction::setCompletionBlock([&] { f.note("transaction done"); });
    auto a = basic("position", 1);
    a->setDelegate(f.recorder("doomed"));
    doomed->addAnimation(a, "move");
    CATransaction::commit();
    // Leaving the tree drops the parent's hold on the layer and the reset drops the test's own.
    // The 1 s animation can then no longer run to its end, so both its stop and the transaction's
    // completion are expected at 0.00 instead of 1.00.
    doomed->removeFromSuperlayer();
    doomed.reset();
    f.driver.advance(0.5);

    // A delegate removing its own animation when it starts.
    auto remover = std::make_shared<Remover>(f);
    remover->layer = f.view->layer();
    auto b = basic("opacity", 1);
    b->setDelegate(remover);
    f.view->layer()->addAnimation(b, "fade");
    f.driver.advance(2);
    EXPECT_EQ(f.trace, (std::vector<std::string>{"doomed stop NO at 0.00", "transaction done at 0.00", "start at 0.50",
                                                 "stop NO at 0.50"}));

    // Nothing to add, layers that cannot be sublayers, keys that are not there.
    CALayer* layer = f.view->layer();
    layer->addAnimation(nullptr, "none");
    layer->removeAnimationForKey("absent");
    layer->removeAnimationForKey("");
    EXPECT_EQ(layer->animationForKey(""), nullptr);
    // Neither the layer itself nor a layer that belongs to another view may become a sublayer.
    // Both calls must leave the list empty, which is checked after the cycle attempt below.
    auto own = f.view->layerRef();
    layer->addSublayer(own);
    auto other = UIView::create(CGRectMake(0, 0, 5, 5));
    layer->addSublayer(other->layerRef());
    auto parent = CALayer::layer(), child = CALayer::layer();
    parent->addSublayer(child);
    // The child already sits under the parent, so this call would close a loop. It must be refused
    // while the first link stays intact.
    child->addSublayer(parent);
    EXPECT_TRUE(layer->sublayers().empty());
    EXPECT_TRUE(parent->sublayers().size() == 1 && child->sublayers().empty()) << "no cycle";
    // No frame is ever set, so the layer has zero size although it has a border. Rendering with it
    // in the tree must still return an image.
    auto empty = CALayer::layer();
    empty->setContents(UIImage::imageNamed("no-such-image"));
    empty->setBorderWidth(2);
    layer->addSublayer(empty);
    EXPECT_NE(Renderer::render(2), nullptr) << "a zero-size layer draws nothing";
}

TEST(LayerAnimations, StandaloneLayersAreDrawnInTheirView) {
    Fixture f;
    f.window->setBackgroundColor(UIColor::whiteColor());
    f.view->setFrame(CGRectMake(100, 100, 100, 100));
    // Both layers are set up before they are added, so no implicit animation runs and the render
    // shows their final values without advancing the clock.
    auto bar = CALayer::layer();
    bar->setBounds(CGRectMake(0, 0, 40, 10));
    bar->setPosition(CGPointMake(50, 50));
    bar->setBackgroundColor(UIColor::redColor());
    bar->setTransform(CATransform3DMakeRotation(float(M_PI / 2), 0, 0, 1));
    f.view->layer()->addSublayer(bar);
    // The turn happens around the position (50, 50) and swaps the sides, giving 10 by 40. The
    // origin becomes 50 - 5 = 45 and 50 - 20 = 30.
    EXPECT_EQ(CGRectIntegral(bar->frame()), CGRectMake(45, 30, 10, 40));
    auto hidden = CALayer::layer();
    hidden->setFrame(CGRectMake(0, 0, 20, 20));
    hidden->setBackgroundColor(UIColor::blackColor());
    hidden->setHidden(true);
    f.view->layer()->addSublayer(hidden);
    auto image = Renderer::render(1);
    ASSERT_NE(image, nullptr);
    auto cg = image->CGImage();
    // With the view at (100, 100) the bar is centred at (150, 150) on screen and covers x 145 to
    // 155 and y 130 to 170. The point (150, 140) is red only if the bar was turned, and (165, 150)
    // would be red only if it was not.
    EXPECT_EQ(cg->pixel(150, 140), 0xFFFF0000u) << "turned upright";
    EXPECT_EQ(cg->pixel(165, 150), 0xFFFFFFFFu) << "no longer wide";
    // The point lies within the hidden layer's 20 by 20 square, so the white there is the window's
    // background showing through.
    EXPECT_EQ(cg->pixel(105, 105), 0xFFFFFFFFu) << "hidden";
    bar->removeFromSuperlayer();
    EXPECT_EQ(bar->superlayer(), nullptr);
    // The hidden layer is still in the list: being hidden stops it from being drawn but does not
    // take it out of the tree.
    EXPECT_EQ(f.view->layer()->sublayers().size(), 1u);
}

} // namespace
} // namespace pf
