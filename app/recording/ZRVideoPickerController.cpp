/*
 * Builds the recording road around one root screen and turns its end into a call on the delegate.
 * Either initialiser asks ZRRecordingScreenFactory for the root and hands it to installRoot. A
 * finished video is reported with the road still up, while a saved draft and a cancel share
 * dismissThenTell, which sets mEnding before the dismissal starts. From then on that flag blocks
 * further reports of any kind. The appearance overrides keep the status bar in step with the
 * road's coming and going.
 */
#include "app/recording/ZRVideoPickerController.h"

#include "app/globals/ZRGlobals.h"
#include "app/recording/ZRRecordingScreenFactory.h"
#include "app/shell/ZRShellServices.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Logger.h"
#include "platform/ui/kit/UIApplication.h"

namespace {

// Without a device profile the answer is false, so the system is treated as 7.0 or later.
bool systemBefore7() {
    auto profile = pf::DeviceProfile::current();
    return profile && !profile->systemVersionAtLeast("7.0");
}

} // namespace

std::shared_ptr<ZRVideoPickerController> ZRVideoPickerController::create() {
    return pf::UIViewController::create<ZRVideoPickerController>();
}

std::shared_ptr<ZRVideoPickerController> ZRVideoPickerController::createWithDraftPath(const std::string& moviePath) {
    auto picker = std::make_shared<ZRVideoPickerController>();
    if (!picker->initWithDraftPath(moviePath)) {
        return nullptr;
    }
    return picker;
}

bool ZRVideoPickerController::init() {
    if (!pf::UINavigationController::init()) {
        return false;
    }
    auto factory = ZRRecordingScreenFactory::shared();
    // A missing factory and a factory that answers null end alike: installRoot logs it and init
    // still returns true. A created picker is therefore no proof that there is a root screen.
    installRoot(factory ? factory->makeCameraScreen() : nullptr, "the camera screen");
    return true;
}

bool ZRVideoPickerController::initWithDraftPath(const std::string& moviePath) {
    if (!pf::UINavigationController::init()) {
        return false;
    }
    auto factory = ZRRecordingScreenFactory::shared();
    installRoot(factory ? factory->makeEffectsScreen(moviePath) : nullptr, "the effects screen");
    return true;
}

void ZRVideoPickerController::installRoot(std::shared_ptr<pf::UIViewController> root, const char* what) {
    setNavigationBarHidden(true);
    if (!root) {
        pf::Logger::log(ZRShellServices::kLogName, std::string("recording road without a root: ") + what +
                                                       " is not available");
        return;
    }
    setViewControllers({std::move(root)}, false);
}

void ZRVideoPickerController::finishWithInfo(const std::shared_ptr<pf::Dictionary>& info) {
    // This method reads mEnding but doesn't set it, so a finish can be reported more than once and
    // a cancel can still follow it.
    if (mEnding) {
        return;
    }
    auto delegate = mVideoPickerDelegate.lock();
    if (delegate && delegate->respondsToDidFinishPickingVideoWithInfo()) {
        delegate->videoPickerControllerDidFinishPickingVideoWithInfo(*this, info);
    }
}

void ZRVideoPickerController::draftDidSave() {
    dismissThenTell([](ZRVideoPickerControllerDelegate& delegate, ZRVideoPickerController& picker) {
        if (delegate.respondsToDidSaveDraft()) {
            delegate.videoPickerControllerDidSaveDraft(picker);
        }
    });
}

void ZRVideoPickerController::cancel() {
    dismissThenTell([](ZRVideoPickerControllerDelegate& delegate, ZRVideoPickerController& picker) {
        if (delegate.respondsToDidCancel()) {
            delegate.videoPickerControllerDidCancel(picker);
        }
    });
}

void ZRVideoPickerController::dismissThenTell(void (*tell)(ZRVideoPickerControllerDelegate&,
                                                           ZRVideoPickerController&)) {
    if (mEnding) {
        return;
    }
    // Set before the dismissal, so a second ending during the animation is dropped: after
    // cancel(), a draftDidSave() returns at the check above and the delegate hears of the cancel
    // alone. Nothing here resets the flag.
    mEnding = true;
    // The road lives until the delegate has heard of it.
    auto self = std::static_pointer_cast<ZRVideoPickerController>(selfRef());
    dismissViewControllerAnimated(true, [self, tell] {
        // The delegate is looked up when the dismissal completes, so one that has gone by then is
        // skipped.
        if (auto delegate = self->mVideoPickerDelegate.lock()) {
            tell(*delegate, *self);
        }
    });
}

void ZRVideoPickerController::viewWillAppear(bool animated) {
    pf::UINavigationController::viewWillAppear(animated);
    auto& application = pf::UIApplication::sharedApplication();
    // An animated appearance on 7.0 or later changes nothing here; viewDidAppear hides the bar
    // once the transition is over.
    if (!animated) {
        application.setStatusBarHidden(true, pf::UIStatusBarAnimationNone);
    } else if (systemBefore7()) {
        application.setStatusBarHidden(true, pf::UIStatusBarAnimationSlide);
    }
}

void ZRVideoPickerController::viewDidAppear(bool animated) {
    pf::UINavigationController::viewDidAppear(animated);
    if (animated) {
        pf::UIApplication::sharedApplication().setStatusBarHidden(true, pf::UIStatusBarAnimationNone);
    }
}

void ZRVideoPickerController::viewWillDisappear(bool animated) {
    pf::UINavigationController::viewWillDisappear(animated);
    // Pushing or presenting another screen can also make this one disappear, and the bar must stay
    // hidden then.
    if (isBeingDismissed()) {
        pf::UIApplication::sharedApplication().setStatusBarHidden(false, pf::UIStatusBarAnimationNone);
    }
}

bool ZRVideoPickerController::shouldAutorotateToInterfaceOrientation(pf::UIInterfaceOrientation orientation) const {
    return orientation == pf::UIInterfaceOrientationPortrait;
}

unsigned ZRVideoPickerController::supportedInterfaceOrientations() const {
    return pf::UIInterfaceOrientationMaskPortrait;
}

pf::UIInterfaceOrientation ZRVideoPickerController::preferredInterfaceOrientationForPresentation() const {
    return pf::UIInterfaceOrientationPortrait;
}

pf::UIStatusBarStyle ZRVideoPickerController::preferredStatusBarStyle() const {
    return static_cast<pf::UIStatusBarStyle>(gStatusBarStyle);
}
