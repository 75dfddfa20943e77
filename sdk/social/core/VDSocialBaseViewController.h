#pragma once

#include "platform/ui/kit/UIViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class VDSocialWindow;

// The base of the kit's screens. A screen is shown as the root of the kit's private window (the configuration's
// window), which fades in with its shade while the screen moves its content in; it closes the same way out, and one
// screen can hand the window over to the next. Subclasses place and move their content in four hooks:
// viewControllerWillShow (outside the show animation), viewControllerWillOnForeground (inside it),
// viewControllerWillClose (outside the close animation) and viewControllerWillOnBackground (inside it).
// The concrete screens answer the rotation and status-bar questions from the configuration. Main thread.
class VDSocialBaseViewController : public pf::UIViewController {
public:
    using Completion = std::function<void()>;

    static constexpr const char* kShowAnimation = "VDSocialViewControllerShow";
    static constexpr const char* kCloseAnimation = "VDSocialViewControllerClose";
    static constexpr const char* kChangeStartAnimation = "VDSocialViewControllerChangeStart";
    static constexpr const char* kChangeFinishAnimation = "VDSocialViewControllerChangeFinish";

    // Closes the private window's screen without animation; nothing when no screen is up.
    static void closeAll();
    // The configuration's private window.
    static std::shared_ptr<VDSocialWindow> privateWindow();

    // Makes the screen the private window's root and shows it; the completion runs once the show has ended.
    void show(bool animated, Completion completion);
    // Takes the screen and the private window away; the completion runs once the close has ended. A show still
    // running loses its completion.
    void close(bool animated, Completion completion);
    // Hands the private window over to the next screen: this one leaves, then the next one arrives.
    void changeToViewController(const std::shared_ptr<VDSocialBaseViewController>& next);

    // Hooks.
    virtual void viewControllerWillShow() {}
    virtual void viewControllerWillOnForeground() {}
    virtual void viewControllerWillClose() {}
    virtual void viewControllerWillOnBackground() {}
    // Ends of the animations: the show's runs the held completion (subclasses chain to it first).
    virtual void viewControllerDidShow();
    void viewControllerDidClose();
    void viewControllerDidChangeOver();

    // Rotation and status bar, from the configuration.
    bool shouldAutorotateToInterfaceOrientation(pf::UIInterfaceOrientation orientation) const override;
    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override;
    bool prefersStatusBarHidden() const override;
    pf::UIStatusBarAnimation preferredStatusBarUpdateAnimation() const override { return pf::UIStatusBarAnimationFade; }
    pf::UIStatusBarStyle preferredStatusBarStyle() const override;

    bool holdsCompletion() const { return static_cast<bool>(mCompletion); }
    const char* className() const override { return "VDSocialBaseViewController"; }

private:
    // Runs the named animation of the private window's screens: `moves` inside it, `ended` when it stops, unless
    // another show, close or hand-over of this screen began meanwhile.
    void runAnimation(const char* name, const std::function<void()>& moves,
                      const std::shared_ptr<VDSocialBaseViewController>& delegate, std::function<void()> ended);
    // Another screen took the window: this one's pending ends and completion are dropped.
    void abandon();
    void runCompletion();

    Completion mCompletion;
    uint64_t mOperation = 0; // bumped by every show, close and hand-over
};
