/*
 * Shows one of several child controllers at a time above a tab bar built from their items. Taps
 * arrive through a small delegate object, pass the controller's own delegate, and end in the same
 * queued selection that code uses. A selection runs as a transition whose install step sets the
 * index, the bar's highlight and the view together. The index is the shared state: content frame,
 * bar visibility and appearance calls are derived from it, and kNoSelection stands for no child.
 */
#include "platform/ui/kit/UITabBarController.h"

#include <algorithm>

#include "platform/device/DeviceProfile.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UIScreen.h"

namespace pf {

// The bar holds its delegate weakly, so the controller owns this object. The pointer back is raw,
// which avoids a cycle.
class UITabBarController::BarDelegate : public UITabBarDelegate {
public:
    explicit BarDelegate(UITabBarController* owner) : mOwner(owner) {}
    void tabBarDidSelectItem(UITabBar&, UITabBarItem& item) override {
        if (mOwner) {
            mOwner->userSelected(item);
        }
    }
    UITabBarController* mOwner;
};

UITabBarController::~UITabBarController() {
    if (mBarDelegate) {
        // A tap in progress holds the delegate object strongly and can outlast the controller;
        // with the owner cleared, a late call does nothing.
        mBarDelegate->mOwner = nullptr;
    }
}

bool UITabBarController::init() {
    if (!UIViewController::init()) {
        return false;
    }
    CGRect screen = UIScreen::mainScreen().bounds();
    // The bar is made here and not in loadView, so items and selection can be set before the view
    // exists.
    mTabBar = UIView::create<UITabBar>(
        CGRectMake(0, screen.size.height - kUITabBarHeight, screen.size.width, kUITabBarHeight));
    mTabBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    mBarDelegate = std::make_shared<BarDelegate>(this);
    mTabBar->setDelegate(mBarDelegate);
    return true;
}

UIViewController* UITabBarController::selectedViewController() const {
    auto& list = childViewControllers();
    // kNoSelection is the largest unsigned long, so this one range check covers it as well as an
    // empty list.
    return mSelectedIndex < list.size() ? list[mSelectedIndex].get() : nullptr;
}

std::vector<UIViewController*> UITabBarController::childViewControllersForAppearance() const {
    auto* selected = selectedViewController();
    return selected ? std::vector<UIViewController*>{selected} : std::vector<UIViewController*>{};
}

void UITabBarController::refreshTabBarItems() {
    std::vector<std::shared_ptr<UITabBarItem>> items;
    for (auto& c : childViewControllers()) {
        items.push_back(c->tabBarItem());
    }
    // The bar tries to keep its own earlier selection when it gets new items; the call after it
    // makes the controller's index decide.
    mTabBar->setItems(items);
    auto* selected = selectedViewController();
    mTabBar->setSelectedItem(selected ? selected->tabBarItem().get() : nullptr);
}

bool UITabBarController::hidesTabBar() const {
    auto* nav = dynamic_cast<UINavigationController*>(selectedViewController());
    if (!nav) {
        return false;
    }
    auto& stack = nav->viewControllers();
    // The whole stack is searched, not just its top, so the bar stays hidden for controllers
    // pushed above the one that hides it.
    return std::any_of(stack.begin(), stack.end(), [](const auto& c) { return c->hidesBottomBarWhenPushed(); });
}

CGRect UITabBarController::contentFrame() const {
    CGRect b = viewIfLoaded() ? viewIfLoaded()->bounds() : UIScreen::mainScreen().bounds();
    auto* selected = selectedViewController();
    bool seven = DeviceProfile::current()->systemVersionAtLeast("7.0");
    // A navigation controller stops at the bar (its toolbar then sits on it); other controllers reach under it
    // as their layout settings say.
    bool nav = dynamic_cast<UINavigationController*>(selected) != nullptr;
    // In a view 480 high the content gets 480 when it extends and 480 - 49 = 431 when it stops at
    // the bar.
    bool extend = hidesTabBar() ||
                  (!nav && seven && selected && (selected->edgesForExtendedLayout() & UIRectEdgeBottom) != 0) ||
                  (!nav && !seven && selected && selected->wantsFullScreenLayout());
    return CGRectMake(0, 0, b.size.width,
                      extend ? b.size.height : std::max<CGFloat>(0, b.size.height - kUITabBarHeight));
}

void UITabBarController::loadView() {
    auto view = UIView::create(UIScreen::mainScreen().bounds());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setView(view);
    view->addSubview(mTabBar);
    if (auto* selected = selectedViewController()) {
        auto v = selected->view();
        v->setFrame(contentFrame());
        // Index 0 puts the content beneath the bar, which was added before it.
        view->insertSubviewAtIndex(v, 0);
    }
    layoutContainer();
}

void UITabBarController::layoutContainer() {
    auto* view = viewIfLoaded();
    if (!view) {
        return;
    }
    CGRect b = view->bounds();
    mTabBar->setFrame(CGRectMake(0, b.size.height - kUITabBarHeight, b.size.width, kUITabBarHeight));
    mTabBar->setHidden(hidesTabBar());
    // The selected view is resized only when it already sits in this container, so a layout does
    // not load or move a view that has not been installed.
    if (auto* selected = selectedViewController();
        selected && selected->viewIfLoaded() && selected->viewIfLoaded()->superview() == view) {
        selected->viewIfLoaded()->setFrame(contentFrame());
    }
}

void UITabBarController::setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers, bool) {
    auto self = std::static_pointer_cast<UITabBarController>(selfRef());
    std::vector<std::shared_ptr<UIViewController>> list;
    for (auto& c : controllers) {
        // Duplicates are dropped because a controller is later found by its first position in the
        // list, and a container cannot be its own child.
        if (c && c.get() != this && std::find(list.begin(), list.end(), c) == list.end()) {
            list.push_back(c);
        }
    }
    // The work may have to wait behind a running transition, so it owns the controller and its own
    // copy of the list.
    enqueueTransition([self, list] {
        auto old = self->selectedViewController() ? self->selectedViewController()->selfRef() : nullptr;
        auto removedOld = old && std::find(list.begin(), list.end(), old) == list.end();
        // The loop walks a copy, since removing a child changes mChildren.
        for (auto& c : std::vector(self->mChildren)) {
            if (std::find(list.begin(), list.end(), c) == list.end()) {
                c->willMoveToParentViewController(nullptr);
                c->removeFromParentViewController();
            }
        }
        for (auto& c : list) {
            self->addChildViewController(c);
        }
        // Children that were already present may stand in the old order; this gives them the order
        // of the new list, which the indexes refer to.
        self->mChildren = list;
        unsigned long index = self->mSelectedIndex;
        // A selected controller that stays keeps its selection at its new place: with B selected
        // in A, B, C, the list C, B gives 1. If it went, or none was selected, the first one is
        // chosen.
        if (old && !removedOld) {
            index = static_cast<unsigned long>(std::find(list.begin(), list.end(), old) - list.begin());
        } else {
            index = list.empty() ? kNoSelection : 0;
        }
        self->mSelectedIndex = kNoSelection;
        self->refreshTabBarItems();
        for (auto& c : list) {
            c->didMoveToParentViewController(self.get());
        }
        // The old selection leaves like any other.
        if (removedOld) {
            self->beginTransition();
            auto uninstall = [old] {
                if (old->viewIfLoaded()) {
                    old->viewIfLoaded()->removeFromSuperview();
                }
            };
            runTransition(old, nullptr, self->isAppearingOrAppeared(), false, 0, {}, uninstall,
                          [self] { self->finishTransition(); });
        }
        // With no index set, select cannot mistake the new index for the one already showing and
        // return early.
        self->mSelectedIndex = kNoSelection;
        if (index != kNoSelection) {
            self->select(index);
        }
    });
}

void UITabBarController::setSelectedIndex(unsigned long index) {
    select(index);
}

// A controller that is not a child leaves the selection as it is.
void UITabBarController::setSelectedViewController(const UIViewController* controller) {
    auto& list = childViewControllers();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == controller) {
            setSelectedIndex(i);
        }
    }
}

void UITabBarController::select(unsigned long index) {
    auto self = std::static_pointer_cast<UITabBarController>(selfRef());
    enqueueTransition([self, index] {
        auto& list = self->mChildren;
        // The index is checked when the work runs and not when it is queued, since an earlier
        // entry in the queue can change the children.
        if (index >= list.size() || index == self->mSelectedIndex) {
            return;
        }
        auto old = self->selectedViewController() ? self->selectedViewController()->selfRef() : nullptr;
        auto incoming = list[index];
        self->beginTransition();
        bool visible = self->isAppearingOrAppeared();
        // Without a loaded view just the index and the highlight change; loadView then puts the
        // selected view in place.
        auto install = [self, incoming, index] {
            self->mSelectedIndex = index;
            self->mTabBar->setSelectedItem(incoming->tabBarItem().get());
            auto* view = self->viewIfLoaded();
            if (!view) {
                return;
            }
            auto v = incoming->view();
            if (v->superview() != view) {
                view->insertSubviewBelowSubview(v, self->mTabBar.get());
            }
            self->layoutContainer();
        };
        auto uninstall = [self, old] {
            // The old view is removed only while it is still in this container, as it may have
            // been moved elsewhere meanwhile.
            if (old && old->viewIfLoaded() && old->viewIfLoaded()->superview() == self->viewIfLoaded()) {
                old->viewIfLoaded()->removeFromSuperview();
            }
        };
        runTransition(old, incoming, visible, false, 0, install, uninstall, [self] { self->finishTransition(); });
    });
}

void UITabBarController::userSelected(UITabBarItem& item) {
    auto self = std::static_pointer_cast<UITabBarController>(selfRef());
    auto& list = mChildren;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i]->tabBarItem().get() != &item) {
            continue;
        }
        // Held strongly, because the delegate can replace the children while it is being asked.
        auto target = list[i];
        auto delegate = mDelegate.lock();
        if (delegate && !delegate->tabBarControllerShouldSelectViewController(*this, *target)) {
            return;
        }
        // Tapping the tab that is already selected changes nothing here, yet the delegate still
        // hears didSelect after it.
        setSelectedIndex(i);
        if (delegate) {
            delegate->tabBarControllerDidSelectViewController(*this, *target);
        }
        return;
    }
}

} // namespace pf
