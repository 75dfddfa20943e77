/*
 * Checks how views compute frames, convert coordinates, resize with their parents, report
 * hierarchy changes, run layout and drawing, and answer hit tests. Geometry is tested from tables
 * of inputs and expected rectangles, while callback order is tested by views that append to a
 * shared trace. Marking a view for layout or display only queues the work; it runs when the driver
 * drains, or at once through layoutIfNeeded. Tests therefore change state, drain, and then compare
 * counts or traces. The driver is created before any view in every test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/kit/ViewPasses.h"
#include "platform/ui/testing/UIDriver.h"

namespace pf {
namespace {

// Allows 0.01 of difference in each component, because float trigonometry does not give exact
// values: the cosine of a float quarter turn is not quite zero.
bool nearRect(CGRect a, CGRect b) {
    auto n = [](CGFloat x, CGFloat y) { return std::fabs(x - y) < 0.01f; };
    return n(a.origin.x, b.origin.x) && n(a.origin.y, b.origin.y) && n(a.size.width, b.size.width) &&
           n(a.size.height, b.size.height);
}

// A macro, so that a failure names the line of the test, and left open at the end so that callers
// can append a case name. A failure evaluates the arguments a second time, so they must have no
// side effects.
#define EXPECT_RECT(a, b) EXPECT_TRUE(nearRect(a, b)) << NSStringFromCGRect(a) << " vs " << NSStringFromCGRect(b)

// The frame is the one expected for a 100 by 50 view that starts at the origin.
struct TransformCase {
    const char* name;
    CGAffineTransform transform;
    CGRect frame;
};

TEST(ViewGeometry, FrameUnderTransforms) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    // Transforms act about the center, (50, 25). Doubling gives 200 by 100 around that point, so
    // the origin moves to (-50, -25). A quarter turn gives 50 by 100 and the origin (25, -25).
    const TransformCase cases[] = {
        {"identity", CGAffineTransformIdentity, CGRectMake(0, 0, 100, 50)},
        {"translation", CGAffineTransformMakeTranslation(10, 5), CGRectMake(10, 5, 100, 50)},
        {"scale", CGAffineTransformMakeScale(2, 2), CGRectMake(-50, -25, 200, 100)},
        {"rotation", CGAffineTransformMakeRotation(float(M_PI / 2)), CGRectMake(25, -25, 50, 100)},
    };
    for (const auto& c : cases) {
        auto v = UIView::create(CGRectMake(0, 0, 100, 50));
        v->setTransform(c.transform);
        EXPECT_RECT(v->frame(), c.frame) << c.name;
        // A transform changes only the derived frame. Bounds and center are the stored values and
        // are compared exactly.
        EXPECT_EQ(v->bounds(), CGRectMake(0, 0, 100, 50)) << c.name;
        EXPECT_EQ(v->center(), CGPointMake(50, 25)) << c.name;
    }
}

TEST(ViewGeometry, ConvertAcrossNestedViewsAndWindows) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    auto w1 = UIWindow::create<UIWindow>(CGRectMake(0, 0, 320, 568));
    // Starts 100 points down the screen, so a conversion between the two windows shifts y by 100.
    auto w2 = UIWindow::create<UIWindow>(CGRectMake(0, 100, 320, 200));
    auto a = UIView::create(CGRectMake(10, 20, 200, 200));
    auto b = UIView::create(CGRectMake(5, 5, 50, 50));
    // A bounds origin of 10 draws the content 10 points higher. The origin of b lands at x 10 + 5
    // = 15 and y 20 + 5 - 10 = 15 in the window.
    a->setBounds(CGRectMake(0, 10, 200, 200)); // scrolled by 10
    w1->addSubview(a);
    a->addSubview(b);
    auto c = UIView::create(CGRectMake(30, 40, 10, 10));
    // Scaling about the center (35, 45) makes this 10 by 10 view cover 25 to 45 across and 35 to
    // 55 down in its window.
    c->setTransform(CGAffineTransformMakeScale(2, 2));
    w2->addSubview(c);

    struct Case {
        const char* name;
        const UIView* from;
        const UIView* to;
        CGRect rect;
        CGRect expected;
    };
    // A null target means the coordinates of the view's own window. In the last case the scaled
    // view starts at (25, 35) in the second window, which is (25, 135) in the first, and taking
    // off b's offset of 15 gives (10, 120).
    const Case cases[] = {
        {"nested to window", b.get(), nullptr, CGRectMake(0, 0, 10, 10), CGRectMake(15, 15, 10, 10)},
        {"nested to parent", b.get(), a.get(), CGRectMake(1, 2, 3, 4), CGRectMake(6, 7, 3, 4)},
        {"window to nested", w1.get(), b.get(), CGRectMake(15, 15, 10, 10), CGRectMake(0, 0, 10, 10)},
        {"across windows", b.get(), w2.get(), CGRectMake(0, 0, 10, 10), CGRectMake(15, -85, 10, 10)},
        {"into a scaled view", w2.get(), c.get(), CGRectMake(25, 35, 20, 20), CGRectMake(0, 0, 10, 10)},
        {"scaled view to other window", c.get(), b.get(), CGRectMake(0, 0, 10, 10), CGRectMake(10, 120, 20, 20)},
    };
    for (const auto& k : cases) {
        EXPECT_RECT(k.from->convertRectToView(k.rect, k.to), k.expected) << k.name;
        // Converts the expected rectangle back, so that both directions must agree.
        if (k.to) {
            EXPECT_RECT(k.from->convertRectFromView(k.expected, k.to), k.rect) << k.name << " back";
        }
    }
    EXPECT_EQ(b->convertPointToView(CGPointMake(0, 0), nullptr), CGPointMake(15, 15));
}

struct MaskCase {
    const char* name;
    unsigned mask;
    CGRect expected;
};

TEST(ViewGeometry, AutoresizingMasks) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    using enum UIViewAutoresizing;
    // The parent gains 100 in width and 50 in height. The child has 10 to its left, is 30 wide,
    // and has 60 to its right. Flexible parts share the gain in proportion to their old sizes:
    // with both margins flexible the left one takes 10/70 of 100, and with all three flexible each
    // part doubles, giving x 20 and width 60.
    const MaskCase cases[] = {
        {"none", UIViewAutoresizingNone, CGRectMake(10, 20, 30, 40)},
        {"left margin", UIViewAutoresizingFlexibleLeftMargin, CGRectMake(110, 20, 30, 40)},
        {"width", UIViewAutoresizingFlexibleWidth, CGRectMake(10, 20, 130, 40)},
        {"right margin", UIViewAutoresizingFlexibleRightMargin, CGRectMake(10, 20, 30, 40)},
        {"top margin", UIViewAutoresizingFlexibleTopMargin, CGRectMake(10, 70, 30, 40)},
        {"height", UIViewAutoresizingFlexibleHeight, CGRectMake(10, 20, 30, 90)},
        {"bottom margin", UIViewAutoresizingFlexibleBottomMargin, CGRectMake(10, 20, 30, 40)},
        {"both margins", UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin,
         CGRectMake(10 + 100.f * 10 / 70, 20, 30, 40)},
        {"width and right", UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleRightMargin,
         CGRectMake(10, 20, 30 + 100.f * 30 / 90, 40)},
        {"all horizontal",
         UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleRightMargin,
         CGRectMake(20, 20, 60, 40)},
        {"width and height", UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight,
         CGRectMake(10, 20, 130, 90)},
    };
    for (const auto& c : cases) {
        auto parent = UIView::create(CGRectMake(0, 0, 100, 100));
        auto child = UIView::create(CGRectMake(10, 20, 30, 40));
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        // Resizing comes after the child is added, because the change of the parent's size is what
        // drives the child's new frame.
        parent->setFrame(CGRectMake(0, 0, 200, 150));
        EXPECT_RECT(child->frame(), c.expected) << c.name;
    }
    // Not when the superview does not autoresize its subviews.
    auto parent = UIView::create(CGRectMake(0, 0, 100, 100));
    auto child = UIView::create(CGRectMake(10, 20, 30, 40));
    child->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    parent->addSubview(child);
    parent->setAutoresizesSubviews(false);
    // The parent grows by 200, which would make the child 230 wide if it were still resized.
    parent->setBounds(CGRectMake(0, 0, 300, 100));
    EXPECT_RECT(child->frame(), CGRectMake(10, 20, 30, 40));
}

// Snaps every frame it is given to whole points, as views that keep their edges on pixels do.
class SnapView : public UIView {
public:
    // Counts the call, then rounds outward: the origin goes down and the far edges go up to whole
    // points.
    void setFrame(CGRect frame) override {
        ++sets;
        UIView::setFrame(CGRectIntegral(frame));
    }
    int sets = 0;
};

class LayingOutView : public UIView {
public:
    // The width depends on the parent's current bounds, so the result shows which size the layout
    // ran with.
    void layoutSubviews() override {
        ++layouts;
        if (child) {
            child->setFrame(CGRectMake(0.4f, 0.4f, bounds().size.width / 3, 10.2f));
        }
    }
    std::shared_ptr<UIView> child;
    int layouts = 0;
};

TEST(ViewGeometry, OverriddenSetFrameTakesEveryFrameTheLayoutSets) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    auto parent = UIView::create<LayingOutView>(CGRectMake(0, 0, 100, 100));
    auto snap = UIView::create<SnapView>(CGRectMake(0, 0, 10, 10));
    auto resized = UIView::create<SnapView>(CGRectMake(10, 10, 10, 10));
    // Of the 55 points gained, the left margin and the width, both 10, take 27.5 each. That gives
    // fractional edges, so the override's rounding has something to do.
    resized->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleLeftMargin);
    parent->child = snap;
    parent->addSubview(snap);
    parent->addSubview(resized);
    // Taken just before the resize, so that frames set during creation and adding do not count.
    int setsBefore = resized->sets;
    parent->setFrame(CGRectMake(0, 0, 155, 100));
    EXPECT_EQ(resized->sets, setsBefore + 1);
    EXPECT_EQ(resized->frame(), CGRectIntegral(resized->frame()));
    driver.drain();
    // Creation, adding and resizing all happened before this drain, and together they cost one
    // layout.
    EXPECT_EQ(parent->layouts, 1);
    // The child was asked for x 0.4 and width 155/3, about 51.67, so its right edge at 52.07
    // rounds up to 53. Its bottom edge at 10.6 rounds up to 11.
    EXPECT_EQ(snap->frame(), CGRectMake(0, 0, 53, 11));
}

// Records hook calls in one trace.
class TraceView : public UIView {
public:
    // While this is null nothing is recorded, which covers callbacks that run during creation.
    std::vector<std::string>* trace = nullptr;
    std::string name;
    std::function<void(TraceView&)> onDraw;
    // Lets a test change the hierarchy while a move is still in progress.
    std::function<void(TraceView&)> onDidMoveToSuperview;
    void note(const std::string& what) {
        if (trace) {
            trace->push_back(name + " " + what);
        }
    }
    void layoutSubviews() override { note("layout"); }
    void drawRect(CGRect) override {
        note("draw");
        if (onDraw) {
            onDraw(*this);
        }
    }
    void willMoveToSuperview(UIView* s) override { note(s ? "willMoveToSuperview" : "willMoveToSuperview(nil)"); }
    // Notes itself before running the test's callback, so that whatever the callback triggers
    // comes later in the trace.
    void didMoveToSuperview() override {
        note("didMoveToSuperview");
        if (onDidMoveToSuperview) {
            onDidMoveToSuperview(*this);
        }
    }
    // The "(nil)" ending tells leaving a window from entering one.
    void willMoveToWindow(UIWindow* w) override { note(w ? "willMoveToWindow" : "willMoveToWindow(nil)"); }
    void didMoveToWindow() override { note("didMoveToWindow"); }
    void didAddSubview(UIView*) override { note("didAddSubview"); }
    void willRemoveSubview(UIView*) override { note("willRemoveSubview"); }
};

// The view keeps a pointer to the trace. The tests declare the trace ahead of their windows and
// views, so it is destroyed after them.
std::shared_ptr<TraceView> traced(std::vector<std::string>& trace, const std::string& name, CGRect frame) {
    auto v = UIView::create<TraceView>(frame);
    v->trace = &trace;
    v->name = name;
    return v;
}

TEST(ViewHierarchy, HooksInOrderAndSubviewOrder) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    std::vector<std::string> trace;
    auto window = UIWindow::create<UIWindow>(CGRectMake(0, 0, 320, 568));
    auto parent = traced(trace, "p", CGRectMake(0, 0, 100, 100));
    window->addSubview(parent);
    trace.clear();
    auto child = traced(trace, "c", CGRectMake(0, 0, 10, 10));
    parent->addSubview(child);
    // The calls nest: superview then window on the way in, window then superview once done, and
    // the parent hears last. On removal the parent hears first, while it still has the child.
    EXPECT_EQ(trace, (std::vector<std::string>{"c willMoveToSuperview", "c willMoveToWindow", "c didMoveToWindow",
                                               "c didMoveToSuperview", "p didAddSubview"}));
    trace.clear();
    child->removeFromSuperview();
    EXPECT_EQ(trace,
              (std::vector<std::string>{"p willRemoveSubview", "c willMoveToSuperview(nil)", "c willMoveToWindow(nil)",
                                        "c didMoveToWindow", "c didMoveToSuperview"}));
    EXPECT_EQ(child->superview(), nullptr);

    auto a = UIView::create(), b = UIView::create(), c = UIView::create();
    a->setTag(1);
    b->setTag(2);
    c->setTag(3);
    parent->addSubview(a);
    parent->addSubview(b);
    // Subviews are listed from back to front, so index 0 places c behind the other two.
    parent->insertSubviewAtIndex(c, 0);
    auto tags = [&] {
        std::vector<long> t;
        for (auto& v : parent->subviews()) {
            t.push_back(v->tag());
        }
        return t;
    };
    EXPECT_EQ(tags(), (std::vector<long>{3, 1, 2}));
    parent->bringSubviewToFront(c.get());
    EXPECT_EQ(tags(), (std::vector<long>{1, 2, 3}));
    parent->sendSubviewToBack(b.get());
    EXPECT_EQ(tags(), (std::vector<long>{2, 1, 3}));
    // Here a is already a subview, so this moves it instead of adding it twice. It already sits
    // directly above b, so the order stays 2, 1, 3.
    parent->insertSubviewAboveSubview(a, b.get());
    EXPECT_EQ(tags(), (std::vector<long>{2, 1, 3}));
    parent->exchangeSubviewAtIndex(0, 2);
    EXPECT_EQ(tags(), (std::vector<long>{3, 1, 2}));
    // The search starts at the window and reaches views further down than its direct subviews.
    EXPECT_EQ(window->viewWithTag(2), b.get());
    EXPECT_EQ(window->viewWithTag(99), nullptr);
    // Moving a view to another superview takes it out of the first.
    child->addSubview(a);
    EXPECT_EQ(tags(), (std::vector<long>{3, 2}));
    EXPECT_EQ(a->superview(), child.get());
    // A view cannot become its own ancestor's subview.
    b->addSubview(parent);
    EXPECT_EQ(parent->superview(), window.get());
    EXPECT_TRUE(b->subviews().empty());
}

// The process-wide hook outlives the test: it writes only while a test points it at a trace.
std::vector<std::string>* gWindowHookTrace = nullptr;

TEST(ViewHierarchy, WillMoveToWindowHookSeesEveryViewBeforeItsOwnCallback) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    std::vector<std::string> trace;
    // Static, so that running the test again in the same process does not add a second hook and
    // double the entries.
    static bool installed = false;
    if (!installed) {
        installed = true;
        UIView::addWillMoveToWindowHook([](UIView& view, UIWindow* window) {
            if (gWindowHookTrace) {
                // The hook is called for views of every type, and those that carry no name are
                // written as "?".
                auto* traceView = dynamic_cast<TraceView*>(&view);
                gWindowHookTrace->push_back("hook " + (traceView ? traceView->name : std::string("?")) +
                                            (window ? "" : "(nil)"));
            }
        });
    }
    // Hook and callbacks write to the same trace, which is what shows the order between them.
    gWindowHookTrace = &trace;
    auto window = UIWindow::create<UIWindow>(CGRectMake(0, 0, 320, 568));
    auto parent = traced(trace, "p", CGRectMake(0, 0, 100, 100));
    auto child = traced(trace, "c", CGRectMake(0, 0, 10, 10));
    // The child joins before the parent has a window, so adding the parent alone must report both
    // views.
    parent->addSubview(child);
    trace.clear();
    window->addSubview(parent);
    std::vector<std::string> in{"p willMoveToSuperview", "hook p", "p willMoveToWindow", "hook c", "c willMoveToWindow",
                                "p didMoveToWindow", "c didMoveToWindow", "p didMoveToSuperview"};
    // Compares only the leading entries. Taking the smaller size keeps the end iterator valid for
    // a short trace, which then fails by its length.
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + long(std::min(trace.size(), in.size()))), in);
    trace.clear();
    parent->removeFromSuperview();
    std::vector<std::string> out{"p willMoveToSuperview(nil)", "hook p(nil)", "p willMoveToWindow(nil)",
                                 "hook c(nil)", "c willMoveToWindow(nil)"};
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + long(std::min(trace.size(), out.size()))), out);
    // Moving between views of no window tells nobody.
    trace.clear();
    auto other = UIView::create();
    other->addSubview(parent);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), std::string("hook p")), 0);
    // The hook stays installed, so the pointer has to be cleared before the local trace is
    // destroyed.
    gWindowHookTrace = nullptr;
}

TEST(ViewHierarchy, ViewRemovedInItsOwnCallbackAndViewsGoneWithTheirParents) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    std::vector<std::string> trace;
    auto window = UIWindow::create<UIWindow>(CGRectMake(0, 0, 320, 568));
    {
        auto v = traced(trace, "v", CGRectMake(0, 0, 10, 10));
        // The removal sends didMoveToSuperview again, so the callback is unset first to keep it
        // from running a second time.
        v->onDidMoveToSuperview = [](TraceView& self) {
            self.onDidMoveToSuperview = nullptr;
            self.removeFromSuperview();
        };
        // The view leaves while this call is still under way, and the window must not end up
        // keeping it.
        window->addSubview(v);
    }
    EXPECT_TRUE(window->subviews().empty());
    // A child outliving its parent sees no superview.
    auto child = UIView::create();
    {
        auto parent = UIView::create();
        // The parent is destroyed at the end of this block while the test still holds the child,
        // so the child's link upward must read as null.
        parent->addSubview(child);
    }
    EXPECT_EQ(child->superview(), nullptr);
    // Runs any queued passes after some of the views have already been destroyed.
    driver.drain();
}

class CountingLayoutView : public UIView {
public:
    int layouts = 0;
    void layoutSubviews() override { ++layouts; }
};

TEST(ViewPasses, TwoSetNeedsLayoutGiveOneLayout) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    auto v = UIView::create<CountingLayoutView>(CGRectMake(0, 0, 10, 10));
    // Runs the layout left over from creation, so that the count starts from a settled view. The
    // view has no window, and layout runs for it all the same.
    driver.drain();
    v->layouts = 0;
    v->setNeedsLayout();
    v->setNeedsLayout();
    EXPECT_EQ(v->layouts, 0);
    // Pending work is tracked for the whole process, not per view.
    EXPECT_TRUE(ViewPasses::pending());
    driver.drain();
    EXPECT_EQ(v->layouts, 1);
    EXPECT_FALSE(ViewPasses::pending());
    // layoutIfNeeded lays out at once, and only when needed.
    v->setNeedsLayout();
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, 2);
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, 2);
    // A size change marks the view; a move does not.
    v->setCenter(CGPointMake(50, 50));
    driver.drain();
    EXPECT_EQ(v->layouts, 2);
    v->setFrame(CGRectMake(0, 0, 20, 20));
    driver.drain();
    EXPECT_EQ(v->layouts, 3);
}

TEST(ViewPasses, LayoutBeforeDisplayParentsFirstOnlyShownWindows) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    std::vector<std::string> trace;
    auto window = UIWindow::create<UIWindow>(CGRectMake(0, 0, 320, 568));
    auto parent = traced(trace, "p", CGRectMake(0, 0, 100, 100));
    auto child = traced(trace, "c", CGRectMake(0, 0, 10, 10));
    window->addSubview(parent);
    parent->addSubview(child);
    trace.clear();
    // The child is marked before its parent, so the parent-first result comes from the hierarchy
    // and not from the order of marking.
    child->setNeedsDisplay();
    child->setNeedsLayout();
    parent->setNeedsLayout();
    driver.drain();
    EXPECT_EQ(trace, (std::vector<std::string>{"p layout", "c layout"})) << "the window is hidden: nothing draws";
    trace.clear();
    // The display mark survived the drain made while the window was hidden, so showing it draws
    // both views. Their layout was already done and does not repeat.
    window->makeKeyAndVisible();
    driver.drain();
    EXPECT_EQ(trace, (std::vector<std::string>{"p draw", "c draw"}));
    trace.clear();
    driver.drain();
    EXPECT_TRUE(trace.empty()) << "clean views are not drawn again";
    child->setNeedsDisplay();
    driver.drain();
    EXPECT_EQ(trace, (std::vector<std::string>{"c draw"}));
    trace.clear();
    // A redraw view draws again when its size changes.
    child->setContentMode(UIViewContentModeRedraw);
    child->setFrame(CGRectMake(0, 0, 20, 20));
    driver.drain();
    EXPECT_EQ(trace, (std::vector<std::string>{"c layout", "c draw"}));
}

TEST(ViewPasses, DrawRectThatAddsASubviewWithoutDrawingStillAddsIt) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    std::vector<std::string> trace;
    auto window = UIWindow::create<UIWindow>(CGRectMake(0, 0, 320, 568));
    // Drawing is still called for an empty view, so code that builds its subviews there keeps
    // working.
    auto v = traced(trace, "v", CGRectMake(0, 0, 0, 0)); // zero-size bounds
    v->onDraw = [](TraceView& self) {
        // Keeps a repeated draw from adding another subview.
        if (self.subviews().empty()) {
            self.addSubview(UIView::create(CGRectMake(0, 0, 5, 5)));
        }
    };
    window->addSubview(v);
    window->makeKeyAndVisible();
    driver.drain();
    EXPECT_EQ(v->subviews().size(), 1u);
    // Nothing was painted and the bounds are empty, so the layer has no backing store.
    EXPECT_EQ(v->layer()->backingStore(), nullptr);
}

TEST(ViewHitTest, LevelsShowOrderHiddenAlphaInteractionAndOverlays) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    auto low = UIWindow::create<UIWindow>(CGRectMake(0, 0, 320, 568));
    // Stays hidden until the end of the test, while the lower window is shown and queried.
    auto high = UIWindow::create<UIWindow>(CGRectMake(0, 0, 320, 568));
    auto v = UIView::create(CGRectMake(0, 0, 100, 100));
    low->addSubview(v);
    auto child = UIView::create(CGRectMake(10, 10, 20, 20));
    v->addSubview(child);
    low->makeKeyAndVisible();
    // The child covers 10 to 30 on both axes, so (15, 15) hits it and (50, 50) falls through to
    // its parent.
    EXPECT_EQ(low->hitTest(CGPointMake(15, 15), nullptr), child.get());
    EXPECT_EQ(low->hitTest(CGPointMake(50, 50), nullptr), v.get());
    child->setHidden(true);
    EXPECT_EQ(low->hitTest(CGPointMake(15, 15), nullptr), v.get());
    child->setHidden(false);
    // Nearly transparent counts as hidden for touches, although the alpha is not zero.
    child->setAlpha(0.005f);
    EXPECT_EQ(low->hitTest(CGPointMake(15, 15), nullptr), v.get());
    child->setAlpha(1);
    v->setUserInteractionEnabled(false);
    EXPECT_EQ(low->hitTest(CGPointMake(15, 15), nullptr), low.get()) << "a non-interactive view prunes its subtree";
    v->setUserInteractionEnabled(true);
    // Outside the parent's bounds nothing below it answers.
    child->setFrame(CGRectMake(150, 150, 20, 20));
    EXPECT_EQ(low->hitTest(CGPointMake(155, 155), nullptr), low.get());
    // Shows the window without making it key.
    high->setHidden(false);
    high->setBackgroundColor(UIColor::clearColor());
    EXPECT_EQ(high->hitTest(CGPointMake(50, 50), nullptr), high.get()) << "a clear overlay catches touches";
}

} // namespace
} // namespace pf
