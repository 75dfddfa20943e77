/*
 * Keeps a stack of child controllers and shows the view of the last one between a navigation bar
 * and a toolbar. Pushes, pops and whole-stack replacements build a complete new stack and hand it
 * to changeStack, which compares it with mChildren, makes the parent calls and swaps the views
 * through the base class's transition machinery. Requests made during a transition are queued, and
 * their checks on the stack run when their turn comes. The bar frames set by layoutContainer feed
 * contentFrameForViewController, so the bars have to be placed before a child's view is sized.
 */
#include "platform/ui/kit/UINavigationController.h"

#include <algorithm>

#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Logger.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UITabBarController.h"

namespace pf {
namespace {

// Compares by identity, so two controllers match only when they are the same object.
bool contains(const std::vector<std::shared_ptr<UIViewController>>& list, const UIViewController* c) {
    return std::any_of(list.begin(), list.end(), [&](const auto& x) { return x.get() == c; });
}

} // namespace

// Controllers in mLeaving are no longer in mChildren but still hold a raw pointer to this one as
// parent. It is cleared here so that it can't dangle if they outlive the navigation controller.
// The parent check spares one that has since been given another parent.
UINavigationController::~UINavigationController() {
    for (auto& w : mLeaving) {
        if (auto c = w.lock(); c && c->mParent == this) {
            c->mParent = nullptr;
        }
    }
}

bool UINavigationController::init() {
    if (!UIViewController::init()) {
        return false;
    }
    CGFloat W = UIScreen::mainScreen().bounds().size.width;
    mBar = UIView::create<UINavigationBar>(CGRectMake(0, 20, W, kUINavigationBarHeight));
    mBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    // The bar belongs to this controller and holds the action, so a strong capture would form a
    // cycle that keeps both alive.
    std::weak_ptr<UINavigationController> weak = std::static_pointer_cast<UINavigationController>(selfRef());
    mBar->setBackAction([weak] {
        if (auto nav = weak.lock()) {
            nav->popViewControllerAnimated(true);
        }
    });
    // The hidden state set below matches the initial mToolbarHidden. The frame is provisional:
    // layoutContainer moves the toolbar to the bottom.
    mToolbar = UIView::create<UIToolbar>(CGRectMake(0, 0, W, kUIToolbarHeight));
    mToolbar->setTranslucent(true);
    mToolbar->setHidden(true);
    return true;
}

UIViewController* UINavigationController::topViewController() const {
    auto& stack = childViewControllers();
    return stack.empty() ? nullptr : stack.back().get();
}

UIViewController* UINavigationController::visibleViewController() const {
    auto* top = topViewController();
    if (top && top->presentedViewController()) {
        return top->presentedViewController();
    }
    return top;
}

// Covered controllers are left out, so appearance calls don't reach them. An empty stack gives an
// empty list.
std::vector<UIViewController*> UINavigationController::childViewControllersForAppearance() const {
    auto* top = topViewController();
    return top ? std::vector<UIViewController*>{top} : std::vector<UIViewController*>{};
}

void UINavigationController::loadView() {
    auto view = UIView::create(UIScreen::mainScreen().bounds());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view->setClipsToBounds(true);
    setView(view);
    // The toolbar goes in before the bar and so lies beneath it. changeStack relies on this order:
    // a page inserted just below the toolbar ends up under both.
    view->addSubview(mToolbar);
    view->addSubview(mBar);
    mBar->setHidden(mBarHidden);
    // A controller pushed before the view existed had no place to go, since changeStack's install
    // step stops without a loaded view. Its view is put in here, at index 0, behind both bars.
    if (auto* top = topViewController()) {
        auto v = top->view();
        v->setFrame(contentFrameForViewController(*top));
        view->insertSubviewAtIndex(v, 0);
    }
    layoutContainer();
}

void UINavigationController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    auto* view = viewIfLoaded();
    auto* top = topViewController();
    // Stops when there is no view, no top controller, or the top view is already in place, so
    // repeated appearances don't insert it again.
    if (!view || !top || (top->viewIfLoaded() && top->viewIfLoaded()->superview() == view)) {
        return;
    }
    auto v = top->view();
    v->setFrame(contentFrameForViewController(*top));
    view->insertSubviewAtIndex(v, 0);
}

// Starts from the full height and cuts off the room of a shown bar that the controller doesn't
// extend under. In a 320 by 480 view with the bar at y 20, 44 high, and the toolbar hidden, a
// controller that doesn't extend gets y 64 and height 416; one that extends under the bar gets y 0
// and height 480. The bars' current frames are read, so they must be up to date.
CGRect UINavigationController::contentFrameForViewController(const UIViewController& c) const {
    CGRect b = viewIfLoaded() ? viewIfLoaded()->bounds() : UIScreen::mainScreen().bounds();
    bool seven = DeviceProfile::current()->systemVersionAtLeast("7.0");
    CGFloat top = 0;
    CGFloat bottom = b.size.height;
    if (!mBarHidden) {
        // From system version 7.0 the controller must ask for the edge, and the bar must be
        // translucent or opaque bars explicitly included. Earlier versions go by
        // wantsFullScreenLayout alone.
        bool extend = seven ? (c.edgesForExtendedLayout() & UIRectEdgeTop) &&
                                  (mBar->isTranslucent() || c.extendedLayoutIncludesOpaqueBars())
                            : c.wantsFullScreenLayout();
        if (!extend) {
            top = CGRectGetMaxY(mBar->frame());
        }
    }
    if (!mToolbarHidden) {
        bool extend = seven ? (c.edgesForExtendedLayout() & UIRectEdgeBottom) &&
                                  (mToolbar->isTranslucent() || c.extendedLayoutIncludesOpaqueBars())
                            : c.wantsFullScreenLayout();
        if (!extend) {
            bottom = mToolbar->frame().origin.y;
        }
    }
    // Where the bars meet or overlap in a very low view, the height stops at 0 instead of going
    // negative.
    return CGRectMake(0, top, b.size.width, std::max<CGFloat>(0, bottom - top));
}

void UINavigationController::layoutContainer() {
    auto* view = viewIfLoaded();
    if (!view) {
        return;
    }
    CGRect b = view->bounds();
    // The outermost ancestor decides about the status bar, because a nested navigation controller
    // can't tell by itself whether its container fills the screen.
    UIViewController* root = this;
    while (root->parentViewController()) {
        root = root->parentViewController();
    }
    bool underStatusBar = !UIApplication::sharedApplication().isStatusBarHidden() && root->presentsFullScreen();
    CGFloat barY = underStatusBar ? 20 : 0;
    CGSize barSize = mBar->sizeThatFits(CGSizeMake(b.size.width, 0));
    mBar->setFrame(CGRectMake(0, barY, b.size.width, barSize.height));
    mBar->setHidden(mBarHidden);
    mToolbar->setFrame(CGRectMake(0, b.size.height - kUIToolbarHeight, b.size.width, kUIToolbarHeight));
    mToolbar->setHidden(mToolbarHidden);
    // This comes after both bars are placed, since the content frame is computed from their
    // frames. A top view that isn't loaded, or sits in another view, is left alone.
    if (auto* top = topViewController(); top && top->viewIfLoaded() && top->viewIfLoaded()->superview() == view) {
        top->viewIfLoaded()->setFrame(contentFrameForViewController(*top));
    }
}

// The second argument is ignored: the change takes effect at once through a forced layout. Without
// a loaded view only the flag changes, and loadView reads it later.
void UINavigationController::setNavigationBarHidden(bool hidden, bool) {
    if (hidden == mBarHidden) {
        return;
    }
    mBarHidden = hidden;
    if (auto* view = viewIfLoaded()) {
        view->setNeedsLayout();
        view->layoutIfNeeded();
    }
}

void UINavigationController::setToolbarHidden(bool hidden, bool) {
    if (hidden == mToolbarHidden) {
        return;
    }
    mToolbarHidden = hidden;
    if (auto* view = viewIfLoaded()) {
        view->setNeedsLayout();
        view->layoutIfNeeded();
    }
}

// Does nothing when there is no tab bar controller or its view isn't loaded, so a stack change
// doesn't load that view early. changeStack calls it both when the new page is installed and when
// the transition ends.
void UINavigationController::relayoutTabBarController() {
    if (auto* tabs = tabBarController(); tabs && tabs->viewIfLoaded()) {
        tabs->viewIfLoaded()->setNeedsLayout();
        tabs->viewIfLoaded()->layoutIfNeeded();
    }
}

// Moves from mChildren to the given stack. Going from [A, B, C] to [A, D] adds D, removes B and C,
// and makes C the old top and D the new one. The caller passes a stack without nulls or
// duplicates. Each path from beginTransition must end in the after step, which calls
// finishTransition.
void UINavigationController::changeStack(std::vector<std::shared_ptr<UIViewController>> stack, bool animated) {
    beginTransition();
    auto self = std::static_pointer_cast<UINavigationController>(selfRef());
    std::shared_ptr<UIViewController> oldTop = mChildren.empty() ? nullptr : mChildren.back();
    std::shared_ptr<UIViewController> newTop = stack.empty() ? nullptr : stack.back();
    std::vector<std::shared_ptr<UIViewController>> added;
    std::vector<std::shared_ptr<UIViewController>> removed;
    for (auto& c : stack) {
        if (!contains(mChildren, c.get())) {
            added.push_back(c);
        }
    }
    for (auto& c : mChildren) {
        if (!contains(stack, c.get())) {
            removed.push_back(c);
        }
    }
    for (auto& c : added) {
        // A controller has one parent, so one that still belongs elsewhere is detached from there
        // before it joins this stack.
        if (c->mParent) {
            c->willMoveToParentViewController(nullptr);
            c->removeFromParentViewController();
        }
        c->willMoveToParentViewController(this);
        c->mParent = this;
    }
    for (auto& c : removed) {
        c->willMoveToParentViewController(nullptr);
        // The parent pointer stays until the after step, and mLeaving lets the destructor find it
        // should this controller go away first.
        mLeaving.push_back(c);
    }
    // The lists above had to be computed against the old children, so the replacement waits until
    // here.
    mChildren = stack;
    std::vector<std::shared_ptr<UINavigationItem>> items;
    for (auto& c : stack) {
        items.push_back(c->navigationItemRef());
    }
    mBar->setItems(items, animated);
    mToolbar->setItems(newTop ? newTop->toolbarItems() : std::vector<std::shared_ptr<UIBarButtonItem>>{}, animated);

    // Ends the change. Holding self keeps the navigation controller alive until then. The parent
    // checks skip a controller that was moved elsewhere while the transition ran.
    auto after = [self, added, removed, newTop, animated] {
        for (auto& c : added) {
            if (c->mParent == self.get()) {
                c->didMoveToParentViewController(self.get());
            }
        }
        for (auto& c : removed) {
            if (c->mParent == self.get()) {
                c->mParent = nullptr;
            }
            // Entries whose controller has been destroyed are swept out along with the one that
            // has just left.
            std::erase_if(self->mLeaving, [&c](const auto& w) {
                auto l = w.lock();
                return !l || l == c;
            });
            c->didMoveToParentViewController(nullptr);
        }
        self->relayoutTabBarController();
        if (newTop) {
            if (auto delegate = self->mDelegate.lock()) {
                delegate->navigationControllerDidShowViewController(*self, *newTop, animated);
            }
        }
        self->finishTransition();
    };
    // With the same top, as in going from [A, B, C] to [B, C], there is no view to swap, so the
    // parent calls and the delegate's didShow follow at once.
    if (oldTop == newTop) {
        after();
        return;
    }
    bool visible = isAppearingOrAppeared();
    auto install = [self, newTop, animated] {
        // The delegate is told before the frame is computed, so a bar it hides or shows here
        // already counts in the new page's layout.
        if (newTop) {
            if (auto delegate = self->mDelegate.lock()) {
                delegate->navigationControllerWillShowViewController(*self, *newTop, animated);
            }
        }
        self->relayoutTabBarController();
        auto* view = self->viewIfLoaded();
        // The delegate call above may have taken the new controller out of its parent, in which
        // case its view is not installed.
        if (!view || !newTop || !newTop->mParent) {
            return;
        }
        auto v = newTop->view();
        v->setFrame(self->contentFrameForViewController(*newTop));
        if (v->superview() != view) {
            // Directly below the toolbar means above the outgoing page, yet still under both bars.
            view->insertSubviewBelowSubview(v, self->mToolbar.get());
        }
    };
    auto uninstall = [self, oldTop, newTop] {
        // The old view is removed only if it still sits here; it may have been moved to another
        // view meanwhile.
        if (oldTop && oldTop != newTop && oldTop->viewIfLoaded() &&
            oldTop->viewIfLoaded()->superview() == self->viewIfLoaded()) {
            oldTop->viewIfLoaded()->removeFromSuperview();
        }
    };
    runTransition(oldTop, newTop, visible, animated, kUINavigationTransitionDuration, install, uninstall, after);
}

void UINavigationController::pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated) {
    if (!controller) {
        return;
    }
    auto self = std::static_pointer_cast<UINavigationController>(selfRef());
    enqueueTransition([self, controller, animated] {
        // Tested when the queued block runs, because the stack may have changed while the push
        // waited.
        if (contains(self->mChildren, controller.get()) || controller.get() == self.get()) {
            Logger::log("ui", "Pushing a controller already on the stack: ignored");
            return;
        }
        auto stack = self->mChildren;
        stack.push_back(controller);
        self->changeStack(std::move(stack), animated);
    });
}

// Returns the popped controller when the pop starts now, and null when it has to wait or only the
// root is left. The size is tested inside the closure: with [A, B] and two quick pops, the second
// finds just A and leaves it.
std::shared_ptr<UIViewController> UINavigationController::popViewControllerAnimated(bool animated) {
    auto self = std::static_pointer_cast<UINavigationController>(selfRef());
    auto pop = [self, animated]() -> std::shared_ptr<UIViewController> {
        if (self->mChildren.size() < 2) {
            return nullptr;
        }
        auto stack = self->mChildren;
        auto popped = stack.back();
        stack.pop_back();
        self->changeStack(std::move(stack), animated);
        return popped;
    };
    if (isInTransition()) {
        enqueueTransition([pop] { pop(); });
        return nullptr;
    }
    return pop();
}

std::vector<std::shared_ptr<UIViewController>>
UINavigationController::popToViewController(const UIViewController* controller, bool animated) {
    // The raw pointer is used only for comparison and is not dereferenced, so a queued pop doesn't
    // need the target to stay alive.
    auto self = std::static_pointer_cast<UINavigationController>(selfRef());
    auto popTo = [self, controller, animated]() -> std::vector<std::shared_ptr<UIViewController>> {
        auto& stack = self->mChildren;
        auto it = std::find_if(stack.begin(), stack.end(), [&](const auto& c) { return c.get() == controller; });
        if (it == stack.end()) {
            Logger::log("ui", "Popping to a controller that is not on the stack: ignored");
            return {};
        }
        // Popping [A, B, C, D] to B gives popped [C, D] and rest [A, B]. Both are copied out
        // before changeStack replaces the vector the iterator points into. If the target is
        // already on top, popped is empty and no transition starts.
        std::vector<std::shared_ptr<UIViewController>> popped(it + 1, stack.end());
        if (popped.empty()) {
            return {};
        }
        std::vector<std::shared_ptr<UIViewController>> rest(stack.begin(), it + 1);
        self->changeStack(std::move(rest), animated);
        return popped;
    };
    if (isInTransition()) {
        enqueueTransition([popTo] { popTo(); });
        return {};
    }
    return popTo();
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToRootViewControllerAnimated(bool animated) {
    // The whole call is queued, not a pointer to today's root, so the root is looked up when the
    // pop runs.
    if (isInTransition()) {
        auto self = std::static_pointer_cast<UINavigationController>(selfRef());
        enqueueTransition([self, animated] { self->popToRootViewControllerAnimated(animated); });
        return {};
    }
    if (mChildren.empty()) {
        return {};
    }
    return popToViewController(mChildren.front().get(), animated);
}

void UINavigationController::setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers,
                                                bool animated) {
    // Drops nulls, this controller itself and repeats, keeping the first of each: [A, null, B, A]
    // becomes [A, B]. An empty result is accepted and clears the stack.
    std::vector<std::shared_ptr<UIViewController>> stack;
    for (auto& c : controllers) {
        if (c && c.get() != this && !contains(stack, c.get())) {
            stack.push_back(c);
        }
    }
    auto self = std::static_pointer_cast<UINavigationController>(selfRef());
    enqueueTransition([self, stack, animated]() mutable { self->changeStack(std::move(stack), animated); });
}

} // namespace pf
