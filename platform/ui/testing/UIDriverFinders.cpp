/*
 * Finds views in the application's windows by text, tag, class or predicate, and taps them or
 * waits for a condition. Each search drains the run loop first and then walks the shown part of
 * the view tree. The finders that want a single view end in exactlyOne, which records a test
 * failure with a dump of the tree and gives null when the match count is not one. The failure is
 * non-fatal, so callers have to cope with null. Waiting moves the driver's loop from one fire date
 * to the next until the condition holds or the horizon is reached.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/ui/kit/TouchDelivery.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/kit/ViewPasses.h"
#include "platform/ui/testing/UIDriver.h"

namespace pf {
namespace {

// Judges the view by itself; a shown view inside a hidden parent passes here, which is why
// visible() climbs the ancestors.
bool shows(const UIView& v) {
    return !v.isHidden() && v.alpha() >= 0.01f;
}

// Visits the shown views under `view` (itself first), skipping hidden and transparent subtrees.
void visit(UIView& view, const std::function<void(UIView&)>& fn) {
    if (!shows(view)) {
        return;
    }
    fn(view);
    // Held by value, so a callback that adds or removes subviews does not disturb this loop.
    auto subviews = view.subviews();
    for (auto& sub : subviews) {
        visit(*sub, fn);
    }
}

bool visible(const UIView& view) {
    for (const UIView* v = &view; v; v = v->superview()) {
        if (!shows(*v)) {
            return false;
        }
    }
    return view.window() != nullptr;
}

// Whole numbers keep dumps readable: 10.4 prints as 10, and -0.4 prints as -0.
std::string rounded(CGRect r) {
    char text[96];
    std::snprintf(text, sizeof text, "(%g, %g, %g, %g)", std::round(double(r.origin.x)), std::round(double(r.origin.y)),
                  std::round(double(r.size.width)), std::round(double(r.size.height)));
    return text;
}

// Unlike visit(), this keeps hidden and transparent views and marks them, so a dump can show why a
// lookup missed.
void describeTree(const UIView& view, int depth, std::string& out) {
    out.append(size_t(depth) * 2, ' ');
    out += view.className();
    out += " " + rounded(view.frame());
    if (auto* w = dynamic_cast<const UIWindow*>(&view)) {
        char level[48];
        std::snprintf(level, sizeof level, " level %g", double(w->windowLevel()));
        out += level;
        if (w->isKeyWindow()) {
            out += " key";
        }
    }
    if (view.isHidden()) {
        out += " hidden";
    }
    if (view.alpha() < 1) {
        char alpha[32];
        std::snprintf(alpha, sizeof alpha, " alpha %.2f", double(view.alpha()));
        out += alpha;
    }
    if (auto text = UIDriver::visibleText(view); !text.empty()) {
        out += " '" + text + "'";
    }
    out += "\n";
    for (auto& sub : view.subviews()) {
        describeTree(*sub, depth + 1, out);
    }
}

} // namespace

std::string UIDriver::visibleText(const UIView& view) {
    if (auto* button = dynamic_cast<const UIButton*>(&view)) {
        return button->currentTitle();
    }
    if (auto* label = dynamic_cast<const UILabel*>(&view)) {
        return label->text();
    }
    return view.drawnText();
}

// The returned pointers do not own the views, so use them before anything can tear the tree down.
// Parents come before their children.
std::vector<UIView*> UIDriver::findAll(const ViewPredicate& predicate, const UIView* scope) {
    drain();
    std::vector<UIView*> found;
    auto collect = [&](UIView& v) {
        if (predicate(v)) {
            found.push_back(&v);
        }
    };
    if (scope) {
        // visit() tests from the scope downwards, so a hidden ancestor or a missing window has to
        // be ruled out here.
        if (visible(*scope)) {
            visit(const_cast<UIView&>(*scope), collect);
        }
        return found;
    }
    auto windows = UIApplication::sharedApplication().windows();
    for (auto& w : windows) {
        if (w) {
            visit(*w, collect);
        }
    }
    return found;
}

namespace {

UIView* exactlyOne(UIDriver& driver, const std::vector<UIView*>& found, const std::string& what, const UIView* scope) {
    if (found.size() == 1) {
        return found.front();
    }
    // describe() drains the loop again, so the dump can be later than the count printed before it.
    ADD_FAILURE() << "looked for exactly one visible view: " << what
                  << (scope ? " inside " + scope->description() : std::string()) << "; found " << found.size() << "\n"
                  << driver.describe();
    return nullptr;
}

} // namespace

UIView* UIDriver::findWhere(const ViewPredicate& predicate, const std::string& what, const UIView* scope) {
    return exactlyOne(*this, findAll(predicate, scope), what, scope);
}

UIView* UIDriver::findText(const std::string& text, const UIView* scope) {
    auto found = findAll([&](const UIView& v) { return visibleText(v) == text; }, scope);
    // A button's title label shows the button's text: the outermost view showing it is the one found.
    const auto all = found;
    // Ancestors are looked up in the copy because erase_if shifts the elements of the vector it is
    // filtering.
    std::erase_if(found, [&](UIView* v) {
        for (UIView* up = v->superview(); up; up = up->superview()) {
            if (std::find(all.begin(), all.end(), up) != all.end()) {
                return true;
            }
        }
        return false;
    });
    return exactlyOne(*this, found, "text '" + text + "'", scope);
}

UIView* UIDriver::findTag(long tag, const UIView* scope) {
    return findWhere([&](const UIView& v) { return v.tag() == tag; }, "tag " + std::to_string(tag), scope);
}

UIView* UIDriver::findClass(const std::string& className, const UIView* scope) {
    return findWhere([&](const UIView& v) { return className == v.className(); }, "class " + className, scope);
}

std::string UIDriver::describe() {
    drain();
    std::string out;
    auto windows = UIApplication::sharedApplication().windows();
    for (auto& w : windows) {
        if (w) {
            describeTree(*w, 0, out);
        }
    }
    return out;
}

UIView* UIDriver::tap(const UIView& view) {
    drain();
    // Bounds are in the view's own coordinates and may not start at zero: origin (0, 20) with size
    // 100 x 40 has its centre at (50, 40).
    CGRect b = view.bounds();
    CGPoint centre = CGPointApplyAffineTransform(
        CGPointMake(b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2), view.transformToScreen());
    UIView* hit = TouchDelivery::hitTest(centre);
    if (!hit || !hit->isDescendantOfView(&view)) {
        ADD_FAILURE() << "the centre of " << view.description() << " hits "
                      << (hit ? hit->description() : std::string("no window")) << "\n"
                      << describe();
        return nullptr;
    }
    return tap(centre);
}

// With horizon 5 and timers at 2 and 7, it advances 2 and checks, sees that 7 is past the end,
// advances the remaining 3 and checks one last time.
bool UIDriver::waitFor(const std::function<bool()>& predicate, double horizon) {
    double end = now() + horizon;
    for (;;) {
        drain();
        if (predicate()) {
            return true;
        }
        double next = RunLoop::main()->nextFireDate();
        if (next >= kDistantFuture || next > end) {
            if (now() < end) {
                mLoop->advance(end - now());
                drain();
            }
            return predicate();
        }
        // An overdue timer would give a negative step, so the step is held at zero.
        mLoop->advance(std::max(0.0, next - now()));
    }
}

} // namespace pf
