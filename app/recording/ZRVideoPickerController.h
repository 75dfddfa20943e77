#pragma once

#include <memory>
#include <string>

#include "platform/ui/kit/UINavigationController.h"

namespace pf {
class Dictionary;
}
class ZRVideoPickerController;

// Told how a recording road ended. Every operation is optional: the road calls one only when the delegate's query
// beside it answers true.
class ZRVideoPickerControllerDelegate {
public:
    virtual ~ZRVideoPickerControllerDelegate() = default;

    // The road's result: "url" (the finished movie's path), "frame" (the cover time in whole seconds) and, when there
    // is one, "image" (the cover picture). The road stays up: the delegate dismisses it.
    virtual bool respondsToDidFinishPickingVideoWithInfo() const { return false; }
    virtual void videoPickerControllerDidFinishPickingVideoWithInfo(ZRVideoPickerController& picker,
                                                                    const std::shared_ptr<pf::Dictionary>& info) {
        (void)picker;
        (void)info;
    }
    // The recording was kept as a draft; the road has left the screen.
    virtual bool respondsToDidSaveDraft() const { return false; }
    virtual void videoPickerControllerDidSaveDraft(ZRVideoPickerController& picker) { (void)picker; }
    // The user left the road; it has left the screen.
    virtual bool respondsToDidCancel() const { return false; }
    virtual void videoPickerControllerDidCancel(ZRVideoPickerController& picker) { (void)picker; }
};

// The recording road as one modal unit: a navigation controller without a bar whose root is the camera screen (or,
// for a resumed draft, the effects screen, made by ZRRecordingScreenFactory), the later steps pushing themselves.
// It reports the outcome to its delegate (not retained): a finished video, a saved draft or a cancel. A road that
// is leaving the screen (saved draft or cancel) ends once: later endings are ignored. Portrait only; the status bar
// is hidden while the road shows. Main thread only.
class ZRVideoPickerController : public pf::UINavigationController {
public:
    // A new recording: the camera screen as root.
    static std::shared_ptr<ZRVideoPickerController> create();
    // A resumed draft: the effects screen over the movie as root.
    static std::shared_ptr<ZRVideoPickerController> createWithDraftPath(const std::string& moviePath);

    bool init() override;
    bool initWithDraftPath(const std::string& moviePath);

    // Hands the result to the delegate; the road stays up.
    void finishWithInfo(const std::shared_ptr<pf::Dictionary>& info);
    // Dismisses the road (animated), then tells the delegate of the saved draft.
    void draftDidSave();
    // Dismisses the road (animated), then tells the delegate of the cancel.
    void cancel();
    // Whether the road is leaving the screen after a saved draft or a cancel.
    bool isEnding() const { return mEnding; }

    const std::string& finishText() const { return mFinishText; }
    void setFinishText(const std::string& text) { mFinishText = text; }
    std::weak_ptr<ZRVideoPickerControllerDelegate> videoPickerDelegate() const { return mVideoPickerDelegate; }
    void setVideoPickerDelegate(std::weak_ptr<ZRVideoPickerControllerDelegate> delegate) {
        mVideoPickerDelegate = std::move(delegate);
    }

    // ---- appearance, status bar and orientation
    // Hides the status bar: sliding away when appearing animated before system 7.0, at once when appearing
    // unanimated.
    void viewWillAppear(bool animated) override;
    // After an animated appearance the status bar is hidden again.
    void viewDidAppear(bool animated) override;
    // Shows the status bar again when the road is being dismissed.
    void viewWillDisappear(bool animated) override;

    bool shouldAutorotateToInterfaceOrientation(pf::UIInterfaceOrientation orientation) const override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override;
    pf::UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const override;
    pf::UIStatusBarStyle preferredStatusBarStyle() const override;

    const char* className() const override { return "ZRVideoPickerController"; }

private:
    // Sets the root (none when the factory is missing or answers none) and hides the bar.
    void installRoot(std::shared_ptr<pf::UIViewController> root, const char* what);
    // Dismisses the road, then calls `tell` with the delegate (when there still is one).
    void dismissThenTell(void (*tell)(ZRVideoPickerControllerDelegate&, ZRVideoPickerController&));

    std::weak_ptr<ZRVideoPickerControllerDelegate> mVideoPickerDelegate;
    std::string mFinishText;
    bool mEnding = false;
};
