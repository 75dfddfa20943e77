#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UIView.h"

namespace pf {

class UINavigationController;
class UINavigationItem;
class UITabBarController;
class UITabBarItem;
class UIBarButtonItem;
class UIWindow;

enum UIModalPresentationStyle : int {
    UIModalPresentationFullScreen = 0,
    UIModalPresentationPageSheet = 1,
    UIModalPresentationFormSheet = 2,
    UIModalPresentationCurrentContext = 3,
};

enum UIModalTransitionStyle : int {
    UIModalTransitionStyleCoverVertical = 0,
    UIModalTransitionStyleFlipHorizontal = 1,
    UIModalTransitionStyleCrossDissolve = 2,
    UIModalTransitionStylePartialCurl = 3,
};

enum UIInterfaceOrientationMask : unsigned {
    UIInterfaceOrientationMaskPortrait = 1u << UIInterfaceOrientationPortrait,
    UIInterfaceOrientationMaskLandscapeLeft = 1u << UIInterfaceOrientationLandscapeLeft,
    UIInterfaceOrientationMaskLandscapeRight = 1u << UIInterfaceOrientationLandscapeRight,
    UIInterfaceOrientationMaskPortraitUpsideDown = 1u << UIInterfaceOrientationPortraitUpsideDown,
    UIInterfaceOrientationMaskLandscape =
        UIInterfaceOrientationMaskLandscapeLeft | UIInterfaceOrientationMaskLandscapeRight,
    UIInterfaceOrientationMaskAll = UIInterfaceOrientationMaskPortrait | UIInterfaceOrientationMaskLandscape |
                                    UIInterfaceOrientationMaskPortraitUpsideDown,
    UIInterfaceOrientationMaskAllButUpsideDown =
        UIInterfaceOrientationMaskPortrait | UIInterfaceOrientationMaskLandscape,
};

enum UIRectEdge : unsigned {
    UIRectEdgeNone = 0,
    UIRectEdgeTop = 1 << 0,
    UIRectEdgeLeft = 1 << 1,
    UIRectEdgeBottom = 1 << 2,
    UIRectEdgeRight = 1 << 3,
    UIRectEdgeAll = 15,
};

inline constexpr double kUINavigationTransitionDuration = 0.35;
inline constexpr double kUIModalTransitionDuration = 0.4;
inline constexpr double kUIRotationDuration = 0.4;
// The size of a form sheet on the pad, centred on the screen.
inline constexpr CGFloat kUIFormSheetWidth = 540;
inline constexpr CGFloat kUIFormSheetHeight = 620;

// The interface orientation a device orientation turns the interface to (0 for face up, face down and unknown).
UIInterfaceOrientation UIInterfaceOrientationForDeviceOrientation(UIDeviceOrientation orientation);
bool UIInterfaceOrientationIsLandscape(UIInterfaceOrientation orientation);

// A controller of one view and, as a container, of child controllers.
//
// The view is loaded lazily: view() calls loadView (the base makes a plain view of the screen's size) and then
// viewDidLoad; setView(nullptr) unloads it, and the next view() loads it again. The controller owns its view; the
// view points back weakly and puts the controller on the responder chain: view -> controller -> superview.
//
// Appearance: every transition (window show, root swap, push, pop, present, dismiss, tab switch) loads the
// incoming view, calls the outgoing controller's viewWillDisappear then the incoming one's viewWillAppear, installs
// and lays out the incoming view, and then, at once or when the animation ends (push and pop 0.35 s, modal 0.4 s),
// calls the outgoing viewDidDisappear, the incoming viewDidAppear, then the completion. A controller gets each call
// once per change of state (beginAppearanceTransition/endAppearanceTransition keep the state). Each call goes to the
// controller's own method first, then to its children for appearance: a navigation controller's top, a tab bar
// controller's selected one, a page controller none, any other container the children whose view lies inside its
// own.
//
// While an animated transition runs, the views of the controllers taking part ignore touches.
//
// Transitions of one container run one at a time: a second one waits for the first to end. Presenting while a
// presentation runs or is shown is ignored and logged; dismissing with nothing presented does nothing.
//
// Memory warnings reach every live controller through didReceiveMemoryWarning; the view is never unloaded by the
// platform (a controller that wants to drop it sets it to nil itself).
class UIViewController : public UIResponder {
public:
    template <class T = UIViewController> static std::shared_ptr<T> create() {
        auto controller = std::make_shared<T>();
        if (!controller->init()) {
            return nullptr;
        }
        return controller;
    }
    UIViewController();
    ~UIViewController() override;
    // Registers the controller as live (memory warnings); subclasses chain to it and may answer false.
    virtual bool init();

    // ---- the view
    std::shared_ptr<UIView> view();
    UIView* viewIfLoaded() const { return mView.get(); }
    void setView(std::shared_ptr<UIView> view);
    bool isViewLoaded() const { return mView != nullptr; }
    // Makes the view: the base makes a plain view as large as the screen.
    virtual void loadView();
    virtual void viewDidLoad() {}
    // Never called by the platform (views are not unloaded); kept for subclasses of older systems.
    virtual void viewDidUnload() {}

    // ---- appearance
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    // Runs around the layout of the view (layoutSubviews of the view itself).
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    // The appearance state machine: each begin calls the will-method (then forwards), each end the did-method.
    // A begin toward the state the controller is in or heading to does nothing.
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();
    // Between viewWillAppear and viewDidDisappear's start: the view shows or is about to.
    bool isAppearingOrAppeared() const {
        return mAppearState == AppearState::Appearing || mAppearState == AppearState::Appeared;
    }
    bool isAppeared() const { return mAppearState == AppearState::Appeared; }

    // ---- memory
    virtual void didReceiveMemoryWarning() {}
    // didReceiveMemoryWarning on every live controller, in creation order.
    static void broadcastMemoryWarning();
    static size_t liveControllerCount();

    // ---- title and items
    std::string title() const { return mTitle; }
    // Also the navigation item's and the tab bar item's title.
    virtual void setTitle(const std::string& title);
    UINavigationItem& navigationItem();
    std::shared_ptr<UINavigationItem> navigationItemRef();
    std::shared_ptr<UITabBarItem> tabBarItem();
    void setTabBarItem(std::shared_ptr<UITabBarItem> item);
    const std::vector<std::shared_ptr<UIBarButtonItem>>& toolbarItems() const { return mToolbarItems; }
    void setToolbarItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool animated = false);
    bool hidesBottomBarWhenPushed() const { return mHidesBottomBarWhenPushed; }
    void setHidesBottomBarWhenPushed(bool hides) { mHidesBottomBarWhenPushed = hides; }

    // ---- layout settings
    bool wantsFullScreenLayout() const { return mWantsFullScreenLayout; }
    void setWantsFullScreenLayout(bool wants) { mWantsFullScreenLayout = wants; }
    unsigned edgesForExtendedLayout() const { return mEdgesForExtendedLayout; }
    void setEdgesForExtendedLayout(unsigned edges) { mEdgesForExtendedLayout = edges; }
    bool extendedLayoutIncludesOpaqueBars() const { return mExtendedLayoutIncludesOpaqueBars; }
    void setExtendedLayoutIncludesOpaqueBars(bool includes) { mExtendedLayoutIncludesOpaqueBars = includes; }
    bool automaticallyAdjustsScrollViewInsets() const { return mAutomaticallyAdjustsScrollViewInsets; }
    void setAutomaticallyAdjustsScrollViewInsets(bool adjusts) { mAutomaticallyAdjustsScrollViewInsets = adjusts; }
    // Whether controllers of the profile's system answer the selector ("setEdgesForExtendedLayout:",
    // "setAutomaticallyAdjustsScrollViewInsets:", "setExtendedLayoutIncludesOpaqueBars:", "preferredStatusBarStyle",
    // "prefersStatusBarHidden" from 7.0; "setWantsFullScreenLayout:" always); unknown selectors answer false.
    static bool instancesRespondToSelector(const std::string& selector);

    // ---- status bar answers
    virtual UIStatusBarStyle preferredStatusBarStyle() const { return UIStatusBarStyleDefault; }
    virtual bool prefersStatusBarHidden() const { return false; }
    virtual UIStatusBarAnimation preferredStatusBarUpdateAnimation() const { return UIStatusBarAnimationFade; }

    // ---- rotation
    virtual bool shouldAutorotate() const { return true; }
    // All but upside down on a phone, all on a pad.
    virtual unsigned supportedInterfaceOrientations() const;
    // The question of systems before 6.0: portrait only by default.
    virtual bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
        return orientation == UIInterfaceOrientationPortrait;
    }
    virtual UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const;
    UIInterfaceOrientation interfaceOrientation() const { return mInterfaceOrientation; }
    virtual void willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) {
        (void)orientation;
        (void)duration;
    }
    virtual void didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) { (void)fromOrientation; }
    // Turns the interface to the device's orientation where the windows' controllers agree (see UIDriver::rotate):
    // each shown window with a root controller asks it (or its top full-screen presented controller)
    // shouldAutorotate and supportedInterfaceOrientations; when the key window agrees, the status-bar orientation
    // changes and every agreeing window's controllers get willRotate (0.4 s), their views turned with the bounds
    // swapped, then didRotate after the 0.4 s.
    static void attemptRotationToDeviceOrientation();

    // ---- containment
    UIViewController* parentViewController() const { return mParent; }
    const std::vector<std::shared_ptr<UIViewController>>& childViewControllers() const { return mChildren; }
    // Calls child->willMoveToParentViewController(this); the caller calls didMove when its transition ends.
    virtual void addChildViewController(const std::shared_ptr<UIViewController>& child);
    // Calls didMoveToParentViewController(nullptr); the caller calls willMove first.
    virtual void removeFromParentViewController();
    virtual void willMoveToParentViewController(UIViewController* parent) { (void)parent; }
    virtual void didMoveToParentViewController(UIViewController* parent) { (void)parent; }
    UINavigationController* navigationController() const;
    UITabBarController* tabBarController() const;

    // ---- presentation
    void presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated,
                               std::function<void()> completion = {});
    // Dismisses what this controller presents (or, when it presents nothing, itself from its presenter).
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    void presentModalViewController(const std::shared_ptr<UIViewController>& controller, bool animated) {
        presentViewController(controller, animated);
    }
    void dismissModalViewControllerAnimated(bool animated) { dismissViewControllerAnimated(animated); }
    UIViewController* presentedViewController() const;
    std::shared_ptr<UIViewController> presentedViewControllerRef() const;
    UIViewController* presentingViewController() const;
    UIViewController* modalViewController() const { return presentedViewController(); }
    UIModalPresentationStyle modalPresentationStyle() const { return mModalPresentationStyle; }
    void setModalPresentationStyle(UIModalPresentationStyle style) { mModalPresentationStyle = style; }
    UIModalTransitionStyle modalTransitionStyle() const { return mModalTransitionStyle; }
    void setModalTransitionStyle(UIModalTransitionStyle style) { mModalTransitionStyle = style; }
    bool isBeingPresented() const { return mBeingPresented; }
    bool isBeingDismissed() const { return mBeingDismissed; }
    // Whether the presented view covers the screen (every style on a phone; full screen and current context on a
    // pad).
    bool presentsFullScreen() const;
    // The root and the controllers it presents that can be seen: those under a full-screen presented one are not.
    static std::vector<std::shared_ptr<UIViewController>> shownControllers(UIViewController& root);

    UIResponder* nextResponder() const override;
    const char* className() const override { return "UIViewController"; }

    // Whether a transition of this container runs.
    bool isInTransition() const { return mBusy; }

protected:
    // The children that get this controller's appearance (and rotation) calls after its own method.
    virtual std::vector<UIViewController*> childViewControllersForAppearance() const;
    // Containers place their children's views and bars here, after viewWillLayoutSubviews and before the view's
    // own layoutSubviews.
    virtual void layoutContainer() {}

    // Runs the transition now, or when the one in progress ends.
    void enqueueTransition(std::function<void()> transition);
    // Marks the container busy until finishTransition().
    void beginTransition() { mBusy = true; }
    void finishTransition();

    // The common transition body: the appearance will-calls (when `visible`), `install` (placing the incoming
    // view) and its layout, then, at once or after `duration` when animated and visible: `uninstall` (taking the
    // outgoing view away), the did-calls and `after`.
    static void runTransition(const std::shared_ptr<UIViewController>& outgoing,
                              const std::shared_ptr<UIViewController>& incoming, bool visible, bool animated,
                              double duration, std::function<void()> install, std::function<void()> uninstall,
                              std::function<void()> after);

public:
    std::shared_ptr<UIViewController> selfRef() const {
        return std::static_pointer_cast<UIViewController>(std::const_pointer_cast<Object>(self()));
    }

private:
    friend class ViewPasses;
    friend class UIWindow;
    friend class UINavigationController;
    friend class UITabBarController;
    friend class UIPageViewController;
    enum class AppearState { Disappeared, Appearing, Appeared, Disappearing };
    void runLayout(UIView& view);
    void dismissPresented(bool animated, std::function<void()> completion);
    static void rotateController(UIViewController& controller, UIInterfaceOrientation to, bool will,
                                 UIInterfaceOrientation from);

    std::shared_ptr<UIView> mView;
    bool mLoadingView = false;
    std::string mTitle;
    std::shared_ptr<UINavigationItem> mNavigationItem;
    std::shared_ptr<UITabBarItem> mTabBarItem;
    std::vector<std::shared_ptr<UIBarButtonItem>> mToolbarItems;
    bool mHidesBottomBarWhenPushed = false;
    bool mWantsFullScreenLayout = false;
    unsigned mEdgesForExtendedLayout = UIRectEdgeAll;
    bool mExtendedLayoutIncludesOpaqueBars = false;
    bool mAutomaticallyAdjustsScrollViewInsets = true;
    UIInterfaceOrientation mInterfaceOrientation = UIInterfaceOrientationPortrait;

    AppearState mAppearState = AppearState::Disappeared;
    bool mAppearAnimated = false;
    std::vector<std::weak_ptr<UIViewController>> mForwarded;

    UIViewController* mParent = nullptr;
    std::vector<std::shared_ptr<UIViewController>> mChildren;

    std::shared_ptr<UIViewController> mPresented;
    UIViewController* mPresenting = nullptr;
    UIModalPresentationStyle mModalPresentationStyle = UIModalPresentationFullScreen;
    UIModalTransitionStyle mModalTransitionStyle = UIModalTransitionStyleCoverVertical;
    bool mBeingPresented = false;
    bool mBeingDismissed = false;

    bool mBusy = false;
    std::deque<std::function<void()>> mQueued;
};

} // namespace pf
