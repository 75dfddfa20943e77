/*
 * Collects views marked for layout or display and works them off together on the main run loop.
 * The first mark queues a flush and later ones join it; layout runs before drawing, so pictures
 * are made at the new sizes. The lists hold weak references and may name a view twice, while the
 * view's own mNeedsLayout and mNeedsDisplay flags decide whether a pass does any work.
 */
#include "platform/ui/kit/ViewPasses.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/foundation/Logger.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/MainThreadCheck.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"

namespace pf {
namespace {

struct PassState {
    std::vector<std::weak_ptr<UIView>> layout;
    std::vector<std::weak_ptr<UIView>> display;
    std::weak_ptr<RunLoop> scheduledOn;
    bool scheduled = false;
};

PassState& state() {
    static PassState s;
    return s;
}

void schedule() {
    auto& s = state();
    auto loop = RunLoop::main();
    // A flush queued on an earlier main loop does not count; otherwise marks made after a change
    // of loop would wait for it.
    if (s.scheduled && s.scheduledOn.lock() == loop) {
        return;
    }
    s.scheduled = true;
    s.scheduledOn = loop;
    loop->perform([] { ViewPasses::flush(); });
}

// Empties the list before view code runs, so new marks never alter a list being walked. The strong
// references keep the views alive for the round.
std::vector<std::shared_ptr<UIView>> take(std::vector<std::weak_ptr<UIView>>& list) {
    std::vector<std::shared_ptr<UIView>> out;
    for (auto& w : list) {
        if (auto v = w.lock()) {
            out.push_back(std::move(v));
        }
    }
    list.clear();
    return out;
}

std::shared_ptr<UIView> strong(UIView& view) {
    return std::static_pointer_cast<UIView>(view.self());
}

bool shownInWindow(const UIView& view) {
    for (const UIView* v = &view; v; v = v->superview()) {
        if (v->isHidden()) {
            return false;
        }
        if (!v->superview() && !dynamic_cast<const UIWindow*>(v)) {
            return false;
        }
    }
    return true;
}

} // namespace

void ViewPasses::markLayout(UIView& view) {
    UIKitNoteChange();
    auto self = strong(view);
    if (!self) {
        return;
    }
    state().layout.push_back(self);
    schedule();
}

void ViewPasses::markDisplay(UIView& view) {
    UIKitNoteChange();
    auto self = strong(view);
    if (!self) {
        return;
    }
    state().display.push_back(self);
    schedule();
}

bool ViewPasses::pending() {
    auto& s = state();
    return s.scheduled && s.scheduledOn.lock() == RunLoop::main();
}

void ViewPasses::reset() {
    auto& s = state();
    s.layout.clear();
    s.display.clear();
    s.scheduled = false;
    s.scheduledOn.reset();
}

void ViewPasses::flush() {
    // Cleared first, so a mark made during the passes can queue another flush.
    state().scheduled = false;
    layoutPass();
    displayPass();
}

void ViewPasses::layoutPass() {
    auto& s = state();
    for (int round = 0; round < 16; ++round) {
        auto dirty = take(s.layout);
        if (dirty.empty()) {
            return;
        }
        // With a parent at depth 1 and its child at depth 2 both marked, the child is laid out
        // after the parent has sized it.
        std::stable_sort(dirty.begin(), dirty.end(),
                         [](const auto& a, const auto& b) { return a->depth() < b->depth(); });
        for (auto& v : dirty) {
            layoutView(*v);
        }
    }
    auto left = take(s.layout);
    for (auto& v : left) {
        if (v->needsLayout()) {
            Logger::log("ui", "layout did not settle after 16 rounds: " + v->description());
            // Drops the request until the view is marked again, so a layout that keeps dirtying
            // itself cannot hold the loop.
            v->mNeedsLayout = false;
        }
    }
}

void ViewPasses::layoutView(UIView& view) {
    if (!view.mNeedsLayout) {
        return;
    }
    auto keep = strong(view);
    // Cleared before the layout runs, so a request made during it survives into the next round.
    view.mNeedsLayout = false;
    if (auto* controller = view.viewController()) {
        controller->runLayout(view); // will/didLayoutSubviews around the view's own layout
        return;
    }
    view.layoutSubviews();
}

void ViewPasses::displayPass() {
    auto& s = state();
    auto dirty = take(s.display);
    std::vector<std::weak_ptr<UIView>> waiting;
    for (auto& v : dirty) {
        if (!v->mNeedsDisplay) {
            continue;
        }
        if (!shownInWindow(*v)) {
            waiting.push_back(v); // drawn once its window shows
            continue;
        }
        displayView(*v);
    }
    // Put back without scheduling, since a hidden view would otherwise requeue flushes endlessly.
    // The next display mark, such as the one in UIWindow::setHidden, brings the retry.
    for (auto& w : waiting) {
        s.display.push_back(w);
    }
}

void ViewPasses::displayView(UIView& view) {
    auto keep = strong(view);
    view.mNeedsDisplay = false;
    CGRect b = view.bounds();
    const CGFloat scale = UIScreen::mainScreen().scale();
    // Pictures have at most kMaxBackingPixels a side: a larger view is drawn by the renderer where it shows.
    const bool tooLarge = std::ceil(double(b.size.width) * scale) > CALayer::kMaxBackingPixels ||
                          std::ceil(double(b.size.height) * scale) > CALayer::kMaxBackingPixels;
    // Sides are rounded up to whole pixels: at scale 2, a width of 100.3 counts as 201.
    view.layer()->setDrawsWhenRendered(tooLarge);
    if (tooLarge) {
        view.layer()->setBackingStore(nullptr);
        return;
    }
    UIGraphicsBeginImageContextWithOptions(b.size, false, scale);
    auto context = UIGraphicsGetCurrentContext();
    // With bounds starting at (0, 50), content at y = 50 lands on the picture's top edge.
    CGContextTranslateCTM(context, -b.origin.x, -b.origin.y);
    // Reset so that only this drawing can set it; if it does, the layer gets a null backing store
    // in place of any older picture.
    view.mDrewNothing = false;
    view.layer()->drawInContext(context);
    context = nullptr;
    std::shared_ptr<const UIImage> image;
    if (!view.mDrewNothing) {
        image = UIGraphicsEndImageContextTakingImage();
    } else {
        UIGraphicsEndImageContext();
    }
    view.layer()->setBackingStore(std::move(image));
}

} // namespace pf
