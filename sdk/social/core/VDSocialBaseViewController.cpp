/*
 * Moves the kit's screens in and out of one shared private window. Show, close and hand-over
 * follow the same pattern: raise the operation number, call the "will" hook, run the second hook
 * inside an animation, then finish in a "did" method that runs the held completion. The operation
 * number and the completion are the state these paths share; an animation that ends under an
 * outdated number has no effect. Without animation, show and close call the same hooks in the same
 * order, directly.
 */
#include "sdk/social/core/VDSocialBaseViewController.h"

#include "platform/ui/kit/UIViewAnimation.h"
#include "sdk/social/config/VDSocialConfig.h"
#include "sdk/social/core/VDSocialWindow.h"

#include <limits>

std::shared_ptr<VDSocialWindow> VDSocialBaseViewController::privateWindow() {
    return VDSocialConfig::currentConfig()->window;
}

void VDSocialBaseViewController::closeAll() {
    auto window = privateWindow();
    // A root that isn't one of the kit's screens casts to null and is left alone. Closing with a
    // null completion also drops the completion of a show still running.
    auto root = window ? std::dynamic_pointer_cast<VDSocialBaseViewController>(window->rootViewController()) : nullptr;
    if (root) {
        root->close(false, nullptr);
    }
}

void VDSocialBaseViewController::runCompletion() {
    // The completion is taken out before it is called, so it can start another show or close on
    // this screen without its new completion being wiped afterwards.
    auto completion = std::move(mCompletion);
    mCompletion = nullptr;
    if (completion) {
        completion();
    }
}

void VDSocialBaseViewController::abandon() {
    // Raising the number makes the ends of running animations stale; clearing the completion alone
    // would still let viewControllerDidShow or viewControllerDidClose run.
    ++mOperation;
    mCompletion = nullptr;
}

void VDSocialBaseViewController::runAnimation(const char* name, const std::function<void()>& moves,
                                              const std::shared_ptr<VDSocialBaseViewController>& delegate,
                                              std::function<void()> ended) {
    const float duration = VDSocialConfig::currentConfig()->animationTime;
    // The number is copied now and compared when the animation stops. If a show raised it to 1 and
    // a close raises it to 2 meanwhile, the show's end finds 2 against its own 1 and does nothing.
    const uint64_t operation = mOperation;
    std::weak_ptr<VDSocialBaseViewController> weak = std::static_pointer_cast<VDSocialBaseViewController>(selfRef());
    // The screen is the animation's context in name only: an animation must not keep a screen the window let go.
    pf::UIViewAnimation::beginAnimations(name, nullptr);
    pf::UIViewAnimation::setAnimationDuration(duration);
    // The hook must run between begin and commit, since the view changes made there are the ones
    // that get animated.
    moves();
    pf::UIViewAnimation::setAnimationCurve(pf::UIViewAnimationCurveEaseIn);
    pf::UIViewAnimation::setAnimationDelegate(std::weak_ptr<const void>(delegate));
    pf::UIViewAnimation::setAnimationDidStopSelector(
        [weak, operation, ended = std::move(ended)](const std::string&, bool, const pf::Id&) {
            auto screen = weak.lock();
            if (screen && screen->mOperation == operation) {
                ended();
            }
        });
    pf::UIViewAnimation::commitAnimations();
}

void VDSocialBaseViewController::show(bool animated, Completion completion) {
    ++mOperation;
    mCompletion = std::move(completion);
    auto window = privateWindow();
    if (!window) {
        return;
    }
    auto self = std::static_pointer_cast<VDSocialBaseViewController>(selfRef());
    window->setAlpha(0);
    window->setBackgroundColor(pf::UIColor::clearColor());
    auto previous = std::dynamic_pointer_cast<VDSocialBaseViewController>(window->rootViewController());
    // Showing the same screen again must not abandon it, as that would throw away the completion
    // just stored.
    if (previous && previous != self) {
        previous->abandon();
    }
    window->setRootViewController(self);
    if (VDSocialWindow::isSystem7OrLater()) {
        window->setHidden(false);
    }
    window->makeKeyAndVisible();
    if (!animated) {
        window->setAlpha(1);
        viewControllerWillShow();
        viewControllerWillOnForeground();
        viewControllerDidShow();
        return;
    }
    const float duration = VDSocialConfig::currentConfig()->animationTime;
    // The window's fade is a separate animation of the same length as the screen's own, so the two
    // run side by side.
    pf::UIView::animateWithDuration(duration, [window] { window->setAlpha(1); });
    viewControllerWillShow();
    runAnimation(
        kShowAnimation, [this] { viewControllerWillOnForeground(); }, self,
        [weak = std::weak_ptr<VDSocialBaseViewController>(self)] {
            if (auto screen = weak.lock()) {
                screen->viewControllerDidShow();
            }
        });
}

void VDSocialBaseViewController::viewControllerDidShow() {
    runCompletion();
}

void VDSocialBaseViewController::close(bool animated, Completion completion) {
    ++mOperation;
    mCompletion = std::move(completion);
    auto window = privateWindow();
    auto self = std::static_pointer_cast<VDSocialBaseViewController>(selfRef());
    // The end step follows in the same call here, so the completion has run by the time close
    // returns, unless a hook starts another operation.
    if (!animated) {
        if (window) {
            window->setAlpha(0);
        }
        viewControllerWillClose();
        viewControllerWillOnBackground();
        viewControllerDidClose();
        return;
    }
    const float duration = VDSocialConfig::currentConfig()->animationTime;
    if (window) {
        pf::UIView::animateWithDuration(duration, [window] { window->setAlpha(0); });
    }
    viewControllerWillClose();
    runAnimation(
        kCloseAnimation, [this] { viewControllerWillOnBackground(); }, self,
        [weak = std::weak_ptr<VDSocialBaseViewController>(self)] {
            if (auto screen = weak.lock()) {
                screen->viewControllerDidClose();
            }
        });
}

void VDSocialBaseViewController::viewControllerDidClose() {
    // The window lets the screen go here; it stays alive until the end of this step.
    auto self = std::static_pointer_cast<VDSocialBaseViewController>(selfRef());
    auto window = privateWindow();
    // If another screen has become the root meanwhile, the window is left to it; the completion
    // below runs in either case.
    if (window && window->rootViewController() == self) {
        window->setRootViewController(nullptr);
        window->resignKeyWindow();
        if (VDSocialWindow::isSystem7OrLater()) {
            window->setHidden(true);
        }
    }
    runCompletion();
}

void VDSocialBaseViewController::changeToViewController(const std::shared_ptr<VDSocialBaseViewController>& next) {
    // Handing over to itself would make the screen leave and arrive on the same window, so it is
    // ignored, as is null.
    if (!next || next.get() == this) {
        return;
    }
    // This also cancels the end of a show still running here. In the same way, a show or close of
    // this screen before the animation stops cancels the hand-over.
    ++mOperation;
    viewControllerWillClose();
    // The next screen is held until its half of the hand-over runs.
    runAnimation(
        kChangeStartAnimation, [this] { viewControllerWillOnBackground(); }, next,
        [next] { next->viewControllerDidChangeOver(); });
}

void VDSocialBaseViewController::viewControllerDidChangeOver() {
    ++mOperation;
    auto self = std::static_pointer_cast<VDSocialBaseViewController>(selfRef());
    auto window = privateWindow();
    if (window) {
        auto previous = std::dynamic_pointer_cast<VDSocialBaseViewController>(window->rootViewController());
        if (previous && previous != self) {
            // The outgoing screen's held completion is dropped here and is not called.
            previous->abandon();
        }
        window->setRootViewController(self);
    }
    // The window's alpha isn't touched, because the window stays up during the hand-over and just
    // its content changes.
    viewControllerWillShow();
    runAnimation(
        kChangeFinishAnimation, [this] { viewControllerWillOnForeground(); }, self,
        [weak = std::weak_ptr<VDSocialBaseViewController>(self)] {
            if (auto screen = weak.lock()) {
                screen->viewControllerDidShow();
            }
        });
}

bool VDSocialBaseViewController::shouldAutorotateToInterfaceOrientation(pf::UIInterfaceOrientation orientation) const {
    // The mask has one bit per orientation. A mask of 26 (2 + 8 + 16) allows portrait and both
    // landscapes and refuses upside down.
    const int mask = VDSocialConfig::currentConfig()->supportedInterfaceOrientations;
    switch (orientation) {
    case pf::UIInterfaceOrientationPortrait:
        return (mask & 2) != 0;
    case pf::UIInterfaceOrientationPortraitUpsideDown:
        return (mask & 4) != 0;
    case pf::UIInterfaceOrientationLandscapeRight:
        return (mask & 8) != 0;
    case pf::UIInterfaceOrientationLandscapeLeft:
        return (mask & 16) != 0;
    }
    // A value outside the four orientations is allowed.
    return true;
}

unsigned VDSocialBaseViewController::supportedInterfaceOrientations() const {
    return static_cast<unsigned>(VDSocialConfig::currentConfig()->supportedInterfaceOrientations);
}

bool VDSocialBaseViewController::prefersStatusBarHidden() const {
    return VDSocialConfig::currentConfig()->isStatusBarHidden;
}

pf::UIStatusBarStyle VDSocialBaseViewController::preferredStatusBarStyle() const {
    // With no style in the theme integerValue gives 0, and that is cast to the style.
    return static_cast<pf::UIStatusBarStyle>(
        VDSocialConfig::currentConfig()->theme.integerValue(kVDSThemeStatusBarStyle));
}
