/*
 * Gives view controllers their working parts: loading the view on demand, appearance callbacks,
 * containment, rotation and modal presentation. Presenting and dismissing both act on the
 * outermost container and hand closures to runTransition, which starts the appearance changes,
 * puts views in place, waits out the animation and then cleans up. The presenter's mBusy flag
 * spans that time: a new presentation is refused meanwhile, while a dismissal waits in mQueued
 * until finishTransition runs it. Ownership runs downwards through mChildren and mPresented;
 * mParent, mPresenting and the view's mViewController are raw back pointers that have to be
 * cleared whenever a link is broken. Many methods first take a strong reference to the controller,
 * since the callbacks they make could release it.
 */
#include "platform/ui/kit/UIViewController.h"

#include <algorithm>

#include "platform/base/RunLoop.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Logger.h"
#include "platform/ui/kit/UINavigationBar.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UITabBar.h"
#include "platform/ui/kit/UITabBarController.h"
#include "platform/ui/kit/UIWindow.h"

namespace pf {
namespace {

// Registry behind the memory warning broadcast and the live count. It holds weak references, so
// being listed never keeps a controller alive; expired entries stay until init() or
// liveControllerCount() sweeps them.
std::vector<std::weak_ptr<UIViewController>>& liveControllers() {
    static std::vector<std::weak_ptr<UIViewController>> live;
    return live;
}

void logUI(const std::string& line) {
    Logger::log("ui", line);
}

std::string describe(const UIViewController* c) {
    return c ? std::string("<") + c->className() + ">" : "(null)";
}

// Quarter and half turns as plain matrices {a, b, c, d, tx, ty}. LandscapeLeft maps the point (1,
// 0) to (0, -1), so with y running downwards the view's right-hand side points up. Portrait and an
// orientation of 0 both give the identity.
CGAffineTransform transformFor(UIInterfaceOrientation o) {
    switch (o) {
    case UIInterfaceOrientationLandscapeLeft:
        return CGAffineTransform{0, -1, 1, 0, 0, 0};
    case UIInterfaceOrientationLandscapeRight:
        return CGAffineTransform{0, 1, -1, 0, 0, 0};
    case UIInterfaceOrientationPortraitUpsideDown:
        return CGAffineTransform{-1, 0, 0, -1, 0, 0};
    default:
        return CGAffineTransformIdentity;
    }
}

// Lays a view over the whole window in the window's current orientation (that of its root view).
void placeFullScreen(UIView& view, UIWindow& window) {
    // A turned root view is copied through bounds and centre, not through its frame, because the
    // frame of a transformed view is only its enclosing box. With root bounds of 1024x768 in a
    // 768x1024 window, the view gets the same 1024x768 bounds, centred at (384, 512), and the
    // shared transform makes it fill the window.
    auto root = window.rootView();
    CGRect wb = window.bounds();
    if (root && !CGAffineTransformIsIdentity(root->transform())) {
        view.setTransform(root->transform());
        view.setBounds(CGRectMake(0, 0, root->bounds().size.width, root->bounds().size.height));
        view.setCenter(CGPointMake(CGRectGetMidX(wb), CGRectGetMidY(wb)));
        return;
    }
    // The transform is reset before the frame is set, so a rotation left from an earlier showing
    // does not distort the frame.
    view.setTransform(CGAffineTransformIdentity);
    view.setFrame(wb);
}

} // namespace

// The landscape cases cross over because the interface turns against the device: a device turned
// left needs LandscapeRight. Positions with no interface counterpart, such as lying flat, give 0,
// which attemptRotationToDeviceOrientation takes as "leave everything as it is".
UIInterfaceOrientation UIInterfaceOrientationForDeviceOrientation(UIDeviceOrientation orientation) {
    switch (orientation) {
    case UIDeviceOrientationPortrait:
        return UIInterfaceOrientationPortrait;
    case UIDeviceOrientationPortraitUpsideDown:
        return UIInterfaceOrientationPortraitUpsideDown;
    case UIDeviceOrientationLandscapeLeft:
        return UIInterfaceOrientationLandscapeRight;
    case UIDeviceOrientationLandscapeRight:
        return UIInterfaceOrientationLandscapeLeft;
    default:
        return UIInterfaceOrientation(0);
    }
}

bool UIInterfaceOrientationIsLandscape(UIInterfaceOrientation orientation) {
    return orientation == UIInterfaceOrientationLandscapeLeft || orientation == UIInterfaceOrientationLandscapeRight;
}

UIViewController::UIViewController() = default;

// The view, the children and the presented controller may outlive this object, so their raw
// pointers to it are cleared. Each is compared first, as it may by now point to another
// controller.
UIViewController::~UIViewController() {
    if (mView && mView->mViewController == this) {
        mView->mViewController = nullptr;
    }
    for (auto& child : mChildren) {
        if (child->mParent == this) {
            child->mParent = nullptr;
        }
    }
    if (mPresented && mPresented->mPresenting == this) {
        mPresented->mPresenting = nullptr;
    }
}

// Only a controller that has run this is counted and receives memory warnings, so an override has
// to call it.
bool UIViewController::init() {
    auto& live = liveControllers();
    std::erase_if(live, [](const auto& w) { return w.expired(); });
    live.push_back(selfRef());
    return true;
}

// ---- view

std::shared_ptr<UIView> UIViewController::view() {
    if (!mView && !mLoadingView) {
        auto keep = selfRef();
        // A loadView asking for the view meanwhile gets what it has set so far (no endless reloading).
        mLoadingView = true;
        loadView();
        mLoadingView = false;
        // Covers a loadView override that sets nothing: viewDidLoad still finds a view.
        if (!mView) {
            setView(UIView::create(UIScreen::mainScreen().bounds()));
        }
        // mView is set by now, so a call to view() from inside viewDidLoad returns at once instead
        // of loading again.
        viewDidLoad();
    }
    return mView;
}

// Passing null unloads the controller: the next view() call runs loadView and viewDidLoad afresh.
void UIViewController::setView(std::shared_ptr<UIView> view) {
    if (view == mView) {
        return;
    }
    if (mView && mView->mViewController == this) {
        mView->mViewController = nullptr;
    }
    mView = std::move(view);
    if (mView) {
        // A view has one controller at a time. Taking it from another controller leaves that one
        // without a view, so it will load a new one when next asked.
        if (auto* other = mView->mViewController; other && other != this) {
            other->mView.reset();
        }
        mView->mViewController = this;
    }
}

void UIViewController::loadView() {
    auto view = UIView::create(UIScreen::mainScreen().bounds());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setView(view);
}

void UIViewController::runLayout(UIView& view) {
    // The callbacks below may drop the last outside reference to the controller or to its view;
    // both are held until viewDidLayoutSubviews has returned. The container is laid out before the
    // view's own layoutSubviews, which therefore sees its result.
    auto keep = selfRef();
    auto keepView = std::static_pointer_cast<UIView>(view.self());
    viewWillLayoutSubviews();
    layoutContainer();
    view.layoutSubviews();
    viewDidLayoutSubviews();
}

// ---- appearance

std::vector<UIViewController*> UIViewController::childViewControllersForAppearance() const {
    std::vector<UIViewController*> out;
    if (!mView) {
        return out;
    }
    // Reads mView directly, so asking never loads a child's view. A child whose view is not
    // loaded, or lies outside this controller's view, is left out and gets no appearance or
    // rotation calls from here.
    for (auto& child : mChildren) {
        if (child->mView && child->mView->isDescendantOfView(mView.get())) {
            out.push_back(child.get());
        }
    }
    return out;
}

// Does nothing if the controller is already in, or on its way to, the wanted state, so repeated
// calls are harmless. A change of direction midway is let through: Appearing can go straight to
// Disappearing, and viewDidAppear is then not sent for the abandoned appearance.
void UIViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
    if (isAppearing ? isAppearingOrAppeared()
                    : (mAppearState == AppearState::Disappearing || mAppearState == AppearState::Disappeared)) {
        return;
    }
    auto keep = selfRef();
    mAppearState = isAppearing ? AppearState::Appearing : AppearState::Disappearing;
    mAppearAnimated = animated;
    if (isAppearing) {
        viewWillAppear(animated);
    } else {
        viewWillDisappear(animated);
    }
    // Records which children were told to begin, so that endAppearanceTransition reaches the same
    // ones even if containment changes in between. The children are looked up after this
    // controller's own callback, so one added in viewWillAppear is included.
    mForwarded.clear();
    for (auto* child : childViewControllersForAppearance()) {
        auto ref = child->selfRef();
        mForwarded.push_back(ref);
        child->beginAppearanceTransition(isAppearing, animated);
    }
}

// Without a begun transition there is nothing to end, which makes a second call harmless. The
// settled state is stored before the callback, so viewDidAppear already sees Appeared.
void UIViewController::endAppearanceTransition() {
    if (mAppearState != AppearState::Appearing && mAppearState != AppearState::Disappearing) {
        return;
    }
    auto keep = selfRef();
    bool appearing = mAppearState == AppearState::Appearing;
    mAppearState = appearing ? AppearState::Appeared : AppearState::Disappeared;
    if (appearing) {
        viewDidAppear(mAppearAnimated);
    } else {
        viewDidDisappear(mAppearAnimated);
    }
    // The list is taken out before the loop, so a child callback that starts another transition on
    // this controller does not alter what is being walked. Children freed meanwhile are skipped.
    auto forwarded = std::move(mForwarded);
    mForwarded.clear();
    for (auto& w : forwarded) {
        if (auto child = w.lock()) {
            child->endAppearanceTransition();
        }
    }
}

// ---- memory

void UIViewController::broadcastMemoryWarning() {
    // Strong references are gathered first because a warning handler may create controllers, and
    // init() changes the registry, which would upset a loop running over it.
    std::vector<std::shared_ptr<UIViewController>> live;
    for (auto& w : liveControllers()) {
        if (auto c = w.lock()) {
            live.push_back(std::move(c));
        }
    }
    for (auto& c : live) {
        c->didReceiveMemoryWarning();
    }
}

size_t UIViewController::liveControllerCount() {
    auto& live = liveControllers();
    std::erase_if(live, [](const auto& w) { return w.expired(); });
    return live.size();
}

// ---- title and items

void UIViewController::setTitle(const std::string& title) {
    mTitle = title;
    navigationItem().setTitle(title);
    // Only an existing tab bar item is updated; one created later by tabBarItem() starts from
    // mTitle anyway.
    if (mTabBarItem) {
        mTabBarItem->setTitle(title);
    }
}

UINavigationItem& UIViewController::navigationItem() {
    return *navigationItemRef();
}

std::shared_ptr<UINavigationItem> UIViewController::navigationItemRef() {
    if (!mNavigationItem) {
        mNavigationItem = UINavigationItem::create(mTitle);
    }
    return mNavigationItem;
}

std::shared_ptr<UITabBarItem> UIViewController::tabBarItem() {
    if (!mTabBarItem) {
        mTabBarItem = UITabBarItem::create(mTitle, nullptr, 0);
    }
    return mTabBarItem;
}

void UIViewController::setTabBarItem(std::shared_ptr<UITabBarItem> item) {
    mTabBarItem = std::move(item);
    if (auto* tabs = tabBarController()) {
        tabs->refreshTabBarItems();
    }
}

void UIViewController::setToolbarItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool animated) {
    mToolbarItems = std::move(items);
    // Only the top controller's items are on show in the shared toolbar. For any other controller
    // they are just stored.
    if (auto* nav = navigationController(); nav && nav->topViewController() == this) {
        nav->toolbar()->setItems(mToolbarItems, animated);
    }
}

// Answers from a fixed list of names, not from the methods the class has. The layout and status
// bar selectors exist from system version 7.0 on, the wantsFullScreenLayout pair always, and every
// other name gives false.
bool UIViewController::instancesRespondToSelector(const std::string& selector) {
    bool seven = DeviceProfile::current()->systemVersionAtLeast("7.0");
    if (selector == "setEdgesForExtendedLayout:" || selector == "edgesForExtendedLayout" ||
        selector == "setAutomaticallyAdjustsScrollViewInsets:" || selector == "automaticallyAdjustsScrollViewInsets" ||
        selector == "setExtendedLayoutIncludesOpaqueBars:" || selector == "preferredStatusBarStyle" ||
        selector == "prefersStatusBarHidden") {
        return seven;
    }
    return selector == "setWantsFullScreenLayout:" || selector == "wantsFullScreenLayout";
}

// ---- rotation

unsigned UIViewController::supportedInterfaceOrientations() const {
    return UI_USER_INTERFACE_IDIOM() == UIUserInterfaceIdiomPad ? UIInterfaceOrientationMaskAll
                                                                : UIInterfaceOrientationMaskAllButUpsideDown;
}

UIInterfaceOrientation UIViewController::preferredInterfaceOrientationForPresentation() const {
    return UIApplication::sharedApplication().statusBarOrientation();
}

void UIViewController::rotateController(UIViewController& controller, UIInterfaceOrientation to, bool will,
                                        UIInterfaceOrientation from) {
    // Called twice per rotation and passed down to the children in view. In the "will" pass
    // mInterfaceOrientation still holds the old value; the "did" pass stores the new one before
    // its callback runs.
    auto keep = controller.selfRef();
    if (will) {
        controller.willRotateToInterfaceOrientation(to, kUIRotationDuration);
    } else {
        controller.mInterfaceOrientation = to;
        controller.didRotateFromInterfaceOrientation(from);
    }
    for (auto* child : controller.childViewControllersForAppearance()) {
        rotateController(*child, to, will, from);
    }
}

void UIViewController::attemptRotationToDeviceOrientation() {
    auto to = UIInterfaceOrientationForDeviceOrientation(UIDevice::currentDevice().orientation());
    if (to == 0) {
        return;
    }
    auto& app = UIApplication::sharedApplication();
    auto key = app.keyWindow();
    // One window that will turn, with its root controller first and then everything presented
    // above it. The strong references keep them alive through the rotation callbacks.
    struct Turn {
        std::shared_ptr<UIWindow> window;
        std::vector<std::shared_ptr<UIViewController>> controllers;
    };
    std::vector<Turn> turns;
    bool keyAgrees = false;
    for (auto& window : app.windows()) {
        auto root = window->rootViewController();
        if (window->isHidden() || !root) {
            continue;
        }
        // The topmost full-screen controller decides for its window. The climb stops at the first
        // sheet, since what lies beneath it is still visible and keeps the say.
        UIViewController* decider = root.get();
        while (decider->mPresented && decider->mPresented->presentsFullScreen()) {
            decider = decider->mPresented.get();
        }
        // The mask has one bit per orientation, numbered by its value: an orientation of value 3
        // is tested against 1 << 3 = 8.
        bool agrees = decider->shouldAutorotate() && (decider->supportedInterfaceOrientations() & (1u << to)) != 0;
        if (!agrees) {
            continue;
        }
        if (window == key) {
            keyAgrees = true;
        }
        Turn turn{window, {}};
        for (UIViewController* c = root.get(); c; c = c->mPresented.get()) {
            turn.controllers.push_back(c->selfRef());
        }
        turns.push_back(std::move(turn));
    }
    // The key window has a veto. If it is hidden, has no root controller or does not agree,
    // nothing turns, not even windows that agreed; up to here nothing has been changed.
    if (!keyAgrees) {
        return;
    }
    app.setStatusBarOrientation(to);
    for (auto& turn : turns) {
        auto root = turn.controllers.front();
        UIInterfaceOrientation from = root->mInterfaceOrientation;
        if (from == to) {
            continue;
        }
        for (auto& c : turn.controllers) {
            rotateController(*c, to, true, from);
        }
        // The window itself is not turned, so for landscape its sides are swapped: a 320x480
        // window gives a view 480x320 bounds centred at (160, 240), and the quarter turn makes
        // them cover the window.
        CGRect wb = turn.window->bounds();
        CGSize size = UIInterfaceOrientationIsLandscape(to) ? CGSizeMake(wb.size.height, wb.size.width) : wb.size;
        for (auto& c : turn.controllers) {
            UIView* v = c->viewIfLoaded();
            // Skips controllers without a loaded view, views that do not sit directly in the
            // window, such as a presenter covered by a full-screen controller, and sheets, whose
            // size is not that of the window.
            if (!v || v->superview() != turn.window.get() || (c != root && !c->presentsFullScreen())) {
                continue;
            }
            v->setTransform(transformFor(to));
            v->setBounds(CGRectMake(0, 0, size.width, size.height));
            v->setCenter(CGPointMake(CGRectGetMidX(wb), CGRectGetMidY(wb)));
            v->layoutIfNeeded();
        }
        // The "did" pass comes once the rotation time is over; the copied list keeps the
        // controllers alive until then.
        auto controllers = turn.controllers;
        RunLoop::main()->performAfterDelay(
            [controllers, to, from] {
                for (auto& c : controllers) {
                    rotateController(*c, to, false, from);
                }
            },
            kUIRotationDuration, {kRunLoopCommonModes});
    }
}

// ---- containment

void UIViewController::addChildViewController(const std::shared_ptr<UIViewController>& child) {
    // Null, the controller itself and a child it already has are ignored. A child of another
    // parent is first taken out of there with the full pair of callbacks.
    // didMoveToParentViewController(this) is not sent here: as in UIKit, that is up to the caller,
    // once the child's view is in place.
    if (!child || child.get() == this || child->mParent == this) {
        return;
    }
    if (child->mParent) {
        child->willMoveToParentViewController(nullptr);
        child->removeFromParentViewController();
    }
    child->willMoveToParentViewController(this);
    mChildren.push_back(child);
    child->mParent = this;
}

void UIViewController::removeFromParentViewController() {
    if (!mParent) {
        return;
    }
    // Leaving the parent's list may drop the last owning reference, yet the callback below still
    // needs the object. The willMove call with null is the caller's part, and the child's view is
    // not taken out of its superview.
    auto keep = selfRef();
    auto& siblings = mParent->mChildren;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [&](const auto& c) { return c.get() == this; }),
                   siblings.end());
    mParent = nullptr;
    didMoveToParentViewController(nullptr);
}

// The search starts at the parent, so a navigation controller does not find itself, and the
// nearest enclosing one wins.
UINavigationController* UIViewController::navigationController() const {
    for (UIViewController* c = mParent; c; c = c->mParent) {
        if (auto* nav = dynamic_cast<UINavigationController*>(c)) {
            return nav;
        }
    }
    return nullptr;
}

UITabBarController* UIViewController::tabBarController() const {
    for (UIViewController* c = mParent; c; c = c->mParent) {
        if (auto* tabs = dynamic_cast<UITabBarController*>(c)) {
            return tabs;
        }
    }
    return nullptr;
}

// ---- transitions

void UIViewController::enqueueTransition(std::function<void()> transition) {
    // Running the closure does not mark the controller busy; the closure has to do that itself if
    // it starts something that lasts.
    if (mBusy) {
        mQueued.push_back(std::move(transition));
        return;
    }
    transition();
}

void UIViewController::finishTransition() {
    mBusy = false;
    auto keep = selfRef();
    // Stops as soon as a queued transition makes the controller busy again; the rest wait for that
    // one to finish. Each entry leaves the queue before it runs, because it may add to the queue.
    while (!mBusy && !mQueued.empty()) {
        auto next = std::move(mQueued.front());
        mQueued.pop_front();
        next();
    }
}

void UIViewController::runTransition(const std::shared_ptr<UIViewController>& outgoing,
                                     const std::shared_ptr<UIViewController>& incoming, bool visible, bool animated,
                                     double duration, std::function<void()> install, std::function<void()> uninstall,
                                     std::function<void()> after) {
    // Loading first ensures that viewDidLoad comes before viewWillAppear.
    if (incoming && visible) {
        incoming->view();
    }
    // The "will" callbacks come before install(), outgoing first, so the incoming view is normally
    // not yet in the window in viewWillAppear. A transition out of sight sends no appearance calls
    // at all, but still moves the views.
    if (visible) {
        if (outgoing && outgoing != incoming) {
            outgoing->beginAppearanceTransition(false, animated);
        }
        if (incoming) {
            incoming->beginAppearanceTransition(true, animated);
        }
    }
    if (install) {
        install();
    }
    if (incoming && incoming->mView) {
        incoming->mView->layoutIfNeeded();
    }
    // While the animation runs, the views taking part ignore touches.
    std::vector<std::pair<std::shared_ptr<UIView>, bool>> blocked;
    bool animating = animated && visible && duration > 0;
    if (animating) {
        for (auto* c : {outgoing.get(), incoming.get()}) {
            if (c && c->mView) {
                // The earlier setting is kept so that a view which was already ignoring touches
                // still does so afterwards.
                blocked.emplace_back(c->mView, c->mView->isUserInteractionEnabled());
                c->mView->setUserInteractionEnabled(false);
            }
        }
    }
    // Owns both controllers until the transition ends. The old view is uninstalled before the
    // "did" callbacks, and after() comes last, so the completion handler runs when both
    // controllers have settled.
    auto finish = [outgoing, incoming, visible, blocked, uninstall = std::move(uninstall), after = std::move(after)] {
        for (auto& [view, enabled] : blocked) {
            view->setUserInteractionEnabled(enabled);
        }
        if (uninstall) {
            uninstall();
        }
        if (visible) {
            if (outgoing && outgoing != incoming) {
                outgoing->endAppearanceTransition();
            }
            if (incoming) {
                incoming->endAppearanceTransition();
            }
        }
        if (after) {
            after();
        }
    };
    // Without animation everything finishes before runTransition returns, completion handler
    // included. Callers must therefore have their state set up before the call.
    if (animating) {
        RunLoop::main()->performAfterDelay(finish, duration, {kRunLoopCommonModes});
    } else {
        finish();
    }
}

// ---- presentation

bool UIViewController::presentsFullScreen() const {
    // Off the iPad every style covers the screen. On it, the other styles are sheets that leave
    // the presenter in view, which decides whether the presenter gets appearance calls and loses
    // its place in the window.
    if (UI_USER_INTERFACE_IDIOM() != UIUserInterfaceIdiomPad) {
        return true;
    }
    return mModalPresentationStyle == UIModalPresentationFullScreen ||
           mModalPresentationStyle == UIModalPresentationCurrentContext;
}

std::vector<std::shared_ptr<UIViewController>> UIViewController::shownControllers(UIViewController& root) {
    std::vector<std::shared_ptr<UIViewController>> chain;
    for (UIViewController* c = &root; c; c = c->mPresented.get()) {
        // Say A presents B full screen and B presents a sheet C. Once B is up, A is dropped and
        // the result is B, C. While B is still coming in, mBeingPresented keeps A in the list, as
        // its view is still in the window.
        if (c->mPresented && c->mPresented->presentsFullScreen() && !c->mPresented->mBeingPresented) {
            chain.clear(); // covered by what it presents
        } else {
            chain.push_back(c->selfRef());
        }
    }
    return chain;
}

UIViewController* UIViewController::presentedViewController() const {
    return presentedViewControllerRef().get();
}

std::shared_ptr<UIViewController> UIViewController::presentedViewControllerRef() const {
    // The link is stored on the outermost container, so a controller deep inside a navigation
    // stack reports the same presented controller as its container.
    const UIViewController* root = this;
    while (root->mParent) {
        root = root->mParent;
    }
    return root->mPresented;
}

UIViewController* UIViewController::presentingViewController() const {
    for (const UIViewController* c = this; c; c = c->mParent) {
        if (c->mPresenting) {
            return c->mPresenting;
        }
    }
    return nullptr;
}

void UIViewController::presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated,
                                             std::function<void()> completion) {
    if (!controller) {
        return;
    }
    UIViewController* root = this;
    while (root->mParent) {
        root = root->mParent;
    }
    // Refused, not queued, and the completion handler is not called. The same holds for the two
    // checks below.
    if (root->mPresented || root->mBusy) {
        logUI("Attempt to present " + describe(controller.get()) + " on " + describe(root) +
              " while a presentation is in progress or shown: ignored");
        return;
    }
    // A controller can have one presenter only, and one inside a container or the presenter itself
    // cannot be shown on top.
    if (controller->mPresenting || controller->mParent || controller.get() == root) {
        logUI("Attempt to present " + describe(controller.get()) + ", which is already shown: ignored");
        return;
    }
    UIWindow* window = root->mView ? root->mView->window() : nullptr;
    if (!window) {
        logUI("Attempt to present " + describe(controller.get()) + " on " + describe(root) +
              " whose view is not in the window hierarchy: ignored");
        return;
    }
    auto presenter = root->selfRef();
    auto keepWindow = std::static_pointer_cast<UIWindow>(window->self());
    // Marked busy and linked before any callback runs, so an attempt to present again from
    // viewWillDisappear or viewWillAppear is turned away.
    root->beginTransition();
    root->mPresented = controller;
    controller->mPresenting = root;
    controller->mBeingPresented = true;
    bool full = controller->presentsFullScreen();
    bool visible = root->isAppearingOrAppeared();
    auto install = [controller, keepWindow, full] {
        auto v = controller->view();
        if (full) {
            placeFullScreen(*v, *keepWindow);
        } else {
            // Sheets are centred in the window. A page sheet in a 1024x768 window is min(768,
            // 1024) = 768 wide and 768 high, which puts it at x = (1024 - 768) / 2 = 128, y = 0.
            CGRect wb = keepWindow->bounds();
            CGFloat w = controller->mModalPresentationStyle == UIModalPresentationPageSheet
                            ? std::min<CGFloat>(768, wb.size.width)
                            : kUIFormSheetWidth;
            CGFloat h = controller->mModalPresentationStyle == UIModalPresentationPageSheet ? wb.size.height
                                                                                            : kUIFormSheetHeight;
            v->setTransform(CGAffineTransformIdentity);
            v->setFrame(CGRectMake((wb.size.width - w) / 2, (wb.size.height - h) / 2, w, h));
        }
        keepWindow->addSubview(v);
    };
    // The covered presenter leaves the window only at the end, so it stays visible behind the
    // incoming view during the animation.
    auto uninstall = [presenter, keepWindow, full] {
        if (full && presenter->mView && presenter->mView->superview() == keepWindow.get()) {
            presenter->mView->removeFromSuperview();
        }
    };
    // Flags are cleared before the completion handler, which may thus dismiss the controller right
    // away. If it started another transition, the queue is left for that one to drain.
    auto after = [presenter, controller, completion = std::move(completion)] {
        controller->mBeingPresented = false;
        presenter->mBusy = false;
        if (completion) {
            completion();
        }
        if (!presenter->mBusy) {
            presenter->finishTransition();
        }
    };
    // Under a sheet the presenter stays visible, so it is not passed as outgoing and gets no
    // disappearance calls.
    runTransition(full ? presenter : nullptr, controller, visible, animated, kUIModalTransitionDuration, install,
                  uninstall, after);
}

void UIViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    UIViewController* root = this;
    while (root->mParent) {
        root = root->mParent;
    }
    // What this container presents goes first; only when it presents nothing is it dismissed
    // itself, through its own presenter.
    UIViewController* presenter = root->mPresented ? root : root->mPresenting;
    if (!presenter) {
        return; // nothing presented: nothing to do
    }
    auto keep = presenter->selfRef();
    presenter->enqueueTransition([keep, animated, completion = std::move(completion)]() mutable {
        keep->dismissPresented(animated, std::move(completion));
    });
}

void UIViewController::dismissPresented(bool animated, std::function<void()> completion) {
    auto presented = mPresented;
    // Checked again here because a queued dismissal may run after an earlier one has done the
    // work. The queue moves on, without calling this completion handler.
    if (!presented) {
        finishTransition(); // dismissed meanwhile
        return;
    }
    beginTransition();
    auto self = selfRef();
    // Everything above this controller goes in one step. If A presents B and B presents C,
    // dismissing from A gives the chain B, C, and only the top one, C, takes part in the animated
    // transition.
    std::vector<std::shared_ptr<UIViewController>> chain;
    for (auto c = presented; c; c = c->mPresented) {
        chain.push_back(c);
    }
    auto top = chain.back();
    // One full-screen controller anywhere in the chain is enough for this controller's view to
    // have been taken out of the window, so it has to be put back.
    bool covered = false;
    for (auto& c : chain) {
        covered = covered || c->presentsFullScreen();
    }
    UIWindow* window = top->mView ? top->mView->window() : nullptr;
    std::shared_ptr<UIWindow> keepWindow = window ? std::static_pointer_cast<UIWindow>(window->self()) : nullptr;
    top->mBeingDismissed = true;
    bool visible = top->isAppearingOrAppeared();
    auto install = [self, top, keepWindow, covered] {
        if (!covered || !keepWindow || !self->mView || self->mView->superview()) {
            return;
        }
        auto v = self->mView;
        // The returning view goes beneath the one leaving, which keeps covering it until it is
        // removed.
        if (top->mView && top->mView->superview() == keepWindow.get()) {
            keepWindow->insertSubviewBelowSubview(v, top->mView.get());
        } else {
            keepWindow->addSubview(v);
        }
        // A view other than the window's root view is fitted again, since the window may have
        // turned while it was out.
        if (v.get() != keepWindow->rootView().get()) {
            placeFullScreen(*v, *keepWindow);
        }
    };
    auto uninstall = [chain] {
        for (auto& c : chain) {
            if (c->mView && c->mView->superview() && c->mView->superview() == c->mView->window()) {
                c->mView->removeFromSuperview();
            }
        }
    };
    auto after = [self, chain, top, animated, completion = std::move(completion)] {
        for (auto& c : chain) {
            if (c != top && c->isAppearingOrAppeared()) {
                // Shown below the top one (a sheet under a sheet): it goes with it.
                c->beginAppearanceTransition(false, animated);
                c->endAppearanceTransition();
            }
        }
        // The links are cut after the last appearance calls and before the completion handler,
        // which therefore finds nothing presented and may present anew. The captured chain keeps
        // the controllers alive while their links are reset.
        for (auto& c : chain) {
            c->mPresenting = nullptr;
            c->mPresented.reset();
        }
        self->mPresented.reset();
        top->mBeingDismissed = false;
        self->mBusy = false;
        if (completion) {
            completion();
        }
        if (!self->mBusy) {
            self->finishTransition();
        }
    };
    // With only sheets in the chain this controller never left the screen, so it is not passed as
    // incoming and gets no appearance calls.
    runTransition(top, covered ? self : nullptr, visible, animated, kUIModalTransitionDuration, install, uninstall,
                  after);
}

UIResponder* UIViewController::nextResponder() const {
    // Events go on through the view hierarchy while the view is in it, otherwise to the parent and
    // last to the presenter. With none of these the chain ends in null. The view is not loaded for
    // this.
    if (mView && mView->superview()) {
        return mView->superview();
    }
    if (mParent) {
        return mParent;
    }
    return mPresenting;
}

} // namespace pf
