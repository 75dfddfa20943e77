#pragma once

#include <memory>
#include <vector>

#include "platform/ui/kit/UINavigationBar.h"
#include "platform/ui/kit/UIToolbar.h"
#include "platform/ui/kit/UIViewController.h"

namespace pf {

class UINavigationController;

class UINavigationControllerDelegate {
public:
    virtual ~UINavigationControllerDelegate() = default;
    virtual void navigationControllerWillShowViewController(UINavigationController&, UIViewController&, bool animated) {
        (void)animated;
    }
    virtual void navigationControllerDidShowViewController(UINavigationController&, UIViewController&, bool animated) {
        (void)animated;
    }
};

// A stack of controllers under a navigation bar (and an optional toolbar, hidden by default). Push and pop run as
// transitions of 0.35 s when animated (at once otherwise, or while the controller is not shown); a push, pop or
// setViewControllers asked for while one runs waits for it (a pop that waits answers null). The stack changes when
// the transition starts; added controllers get didMoveToParentViewController at its end, removed ones
// didMoveToParentViewController(nullptr). A removed controller keeps its navigation controller (and parent) until
// then, so its disappearance calls can still reach the navigation controller (to show the bar again, say). The
// delegate hears willShow after the appearance will-calls and didShow
// after the did-calls. Appearance calls are forwarded to the top controller.
//
// Layout: the bar at the top (below the 20-point status bar while it shows), 44 high (74 with a prompt); the
// toolbar 44 high at the bottom; each controller's view covers the whole view where its edgesForExtendedLayout
// reach under a translucent bar (or it includes opaque bars), else the room between the bars.
class UINavigationController : public UIViewController {
public:
    template <class T = UINavigationController>
    static std::shared_ptr<T> createWithRootViewController(std::shared_ptr<UIViewController> root) {
        auto nav = UIViewController::create<T>();
        if (nav && root) {
            nav->setViewControllers({std::move(root)}, false);
        }
        return nav;
    }
    ~UINavigationController() override;
    bool init() override;

    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return childViewControllers(); }
    void setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers, bool animated = false);
    UIViewController* topViewController() const;
    // What the user sees: the controller the top one presents, else the top one.
    UIViewController* visibleViewController() const;

    void pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated);
    std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<UIViewController>> popToViewController(const UIViewController* controller,
                                                                       bool animated);
    std::vector<std::shared_ptr<UIViewController>> popToRootViewControllerAnimated(bool animated);

    UINavigationBar* navigationBar() const { return mBar.get(); }
    bool isNavigationBarHidden() const { return mBarHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    UIToolbar* toolbar() const { return mToolbar.get(); }
    bool isToolbarHidden() const { return mToolbarHidden; }
    void setToolbarHidden(bool hidden, bool animated = false);

    std::weak_ptr<UINavigationControllerDelegate> delegate() const { return mDelegate; }
    void setDelegate(std::weak_ptr<UINavigationControllerDelegate> delegate) { mDelegate = std::move(delegate); }

    // The frame a controller's view gets in this controller's view.
    CGRect contentFrameForViewController(const UIViewController& controller) const;

    void loadView() override;
    // Puts the top controller's view back in place when it is missing (its controller let it go while this one was
    // covered).
    void viewWillAppear(bool animated) override;
    const char* className() const override { return "UINavigationController"; }

protected:
    std::vector<UIViewController*> childViewControllersForAppearance() const override;
    void layoutContainer() override;

private:
    void changeStack(std::vector<std::shared_ptr<UIViewController>> stack, bool animated);
    void relayoutTabBarController();

    // Controllers taken off the stack whose transition has not ended: they still name this one their parent.
    std::vector<std::weak_ptr<UIViewController>> mLeaving;
    std::shared_ptr<UINavigationBar> mBar;
    std::shared_ptr<UIToolbar> mToolbar;
    bool mBarHidden = false;
    bool mToolbarHidden = true;
    std::weak_ptr<UINavigationControllerDelegate> mDelegate;
};

} // namespace pf
