/*
 * Shows and hides windows, passes key status between them and swaps their root controllers. Key
 * status lives in the application object, which this code updates between telling the old window
 * and the new one. Showing, hiding and root swaps give the affected controllers a begin and then
 * an end call, so will-calls and did-calls stay paired. Root view and root controller are separate
 * strong references; setRootViewController changes both.
 */
#include "platform/ui/kit/UIWindow.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/ViewPasses.h"

namespace pf {

UIWindow::UIWindow() {
    // The qualified call skips this class's own setHidden, which would post a notification through
    // self() before a shared owner exists.
    UIView::setHidden(true);
}

UIWindow::~UIWindow() = default;

bool UIWindow::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) {
        return false;
    }
    UIApplication::sharedApplication().registerWindow(std::static_pointer_cast<UIWindow>(self()));
    return true;
}

void UIWindow::makeKeyAndVisible() {
    setHidden(false);
    makeKeyWindow();
}

void UIWindow::makeKeyWindow() {
    auto& app = UIApplication::sharedApplication();
    auto old = app.keyWindow();
    if (old.get() == this) {
        return;
    }
    // Observers may drop the last outside reference, so the window holds itself. The new key
    // window is recorded before becomeKeyWindow, so isKeyWindow already answers true there.
    auto keep = self();
    if (old) {
        old->resignKeyWindow();
    }
    app.setKeyWindow(this);
    becomeKeyWindow();
}

void UIWindow::resignKeyWindow() {
    NotificationCenter::defaultCenter().postNotification(UIWindowDidResignKeyNotification, self());
}

void UIWindow::becomeKeyWindow() {
    NotificationCenter::defaultCenter().postNotification(UIWindowDidBecomeKeyNotification, self());
}

bool UIWindow::takeKey(UIHeldKey) {
    return false;
}

bool UIWindow::isKeyWindow() const {
    return UIApplication::sharedApplication().keyWindow().get() == this;
}

void UIWindow::setHidden(bool hidden) {
    bool was = isHidden();
    UIView::setHidden(hidden);
    // Showing an already visible window keeps its show order and posts nothing. The display mark
    // also schedules the flush that retries views left queued while the window was hidden.
    if (was && !hidden) {
        mShowOrder = UIApplication::sharedApplication().nextShowOrder();
        ViewPasses::markDisplay(*this);
        NotificationCenter::defaultCenter().postNotification(UIWindowDidBecomeVisibleNotification, self());
    } else if (!was && hidden) {
        NotificationCenter::defaultCenter().postNotification(UIWindowDidBecomeHiddenNotification, self());
    }
    if (was != hidden && mRootViewController) {
        // Showing or hiding the window is a transition of the controllers it shows.
        auto shown = UIViewController::shownControllers(*mRootViewController);
        // All will-calls precede the first did-call, and both loops use one list, so a callback
        // that presents or dismisses cannot unbalance them.
        for (auto& c : shown) {
            c->beginAppearanceTransition(!hidden, false);
        }
        for (auto& c : shown) {
            c->endAppearanceTransition();
        }
    }
}

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> controller) {
    if (controller == mRootViewController) {
        return;
    }
    auto keep = self();
    auto old = mRootViewController;
    bool visible = !isHidden();
    std::vector<std::shared_ptr<UIViewController>> outgoing;
    if (old) {
        outgoing = UIViewController::shownControllers(*old);
    }
    // Loaded first, so viewDidLoad has run before the will-calls below.
    std::shared_ptr<UIView> view = controller ? controller->view() : nullptr;
    if (visible) {
        for (auto& c : outgoing) {
            c->beginAppearanceTransition(false, false);
        }
        if (controller) {
            controller->beginAppearanceTransition(true, false);
        }
    }
    mRootViewController = controller;
    // Views of what the old root presented leave with it.
    for (auto& c : outgoing) {
        if (c != old && c->viewIfLoaded() && c->viewIfLoaded()->superview() == this) {
            c->viewIfLoaded()->removeFromSuperview();
        }
    }
    // Held here because its geometry is still read after setRootView takes it off the window.
    auto oldView = rootView();
    setRootView(view);
    if (view && oldView && !CGAffineTransformIsIdentity(oldView->transform())) {
        // The new root takes the window's turned orientation over.
        view->setTransform(oldView->transform());
        // The frame set by setRootView fits an unturned window. In a 320 by 480 window turned a
        // quarter, the copied bounds are 480 by 320 about the centre (160, 240).
        view->setBounds(CGRectMake(0, 0, oldView->bounds().size.width, oldView->bounds().size.height));
        view->setCenter(oldView->center());
        if (old) {
            controller->mInterfaceOrientation = old->mInterfaceOrientation;
        }
    }
    if (view) {
        view->layoutIfNeeded();
    }
    if (visible) {
        for (auto& c : outgoing) {
            c->endAppearanceTransition();
        }
        if (controller) {
            controller->endAppearanceTransition();
        }
    }
}

void UIWindow::setRootView(std::shared_ptr<UIView> view) {
    if (mRootView == view) {
        return;
    }
    if (mRootView) {
        mRootView->removeFromSuperview();
    }
    mRootView = std::move(view);
    if (mRootView) {
        mRootView->setFrame(bounds());
        addSubview(mRootView);
    }
}

CGPoint UIWindow::convertPointFromWindow(CGPoint point, const UIWindow* window) const {
    return convertPointFromView(point, window);
}

CGPoint UIWindow::convertPointToWindow(CGPoint point, const UIWindow* window) const {
    return convertPointToView(point, window);
}

UIResponder* UIWindow::nextResponder() const {
    return &UIApplication::sharedApplication();
}

} // namespace pf
