#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/shell/ZRViewController.h"
#include "media/capture/ALAssetsLibraryManager.h"
#include "media/capture/ZRVideoCamera.h"
#include "platform/ui/kit/UIAlertView.h"

namespace pf {
class AVCaptureVideoPreviewLayer;
class Timer;
class UIActivityIndicatorView;
class UIButton;
class UIEvent;
class UIImageView;
class UIView;
} // namespace pf

class ZRFocusView;
class ZRMovieProgressView;

// The first step of the recording road: the camera's preview with the record button. Holding the button (or, out of
// focus mode, the preview) records; letting go pauses. Time is counted in ticks of 0.1 s: a segment is a whole
// number of ticks, at least one, and a release within a tick takes effect at the end of that tick. At most 150
// ticks (15 s) in at most 150 segments; reaching either limit starts the next step by itself. The last segment is
// deleted in two taps. Next (31 ticks or more) has the camera join the clips and pushes the effects screen over
// the joined movie; coming back keeps every segment. A three-page help overlay shows until the user's first
// publication ("KMCameraHelpDisplayed").
//
// The views are rebuilt on every appearance; the camera and the counters stay until the screen goes. Main thread
// only: the tick timer and the delayed steps run on the main run loop, the camera's and the permission answers
// come back to the main queue.
class ZRVideoCameraViewController : public ZRViewController,
                                    public ZRVideoCameraDelegate,
                                    public ALAssetsLibraryManagerDelegate,
                                    public pf::UIAlertViewDelegate {
public:
    static constexpr std::uint32_t kMaxTicks = 150;
    static constexpr std::uint32_t kMaxSegments = 150;
    // The fewest ticks Next accepts.
    static constexpr std::uint32_t kMinTicks = 31;
    // Ticks at which the help overlay turns to its second page.
    static constexpr std::uint32_t kHelpTicks = 30;
    static constexpr double kTickInterval = 0.1;
    static constexpr double kHelpPageDuration = 2.0;
    static constexpr double kCurtainDuration = 0.25;
    static constexpr const char* kHelpDisplayedKey = "KMCameraHelpDisplayed";

    // A screen made with initForFullScreenLayout and attached to the shared photo-library manager.
    static std::shared_ptr<ZRVideoCameraViewController> create();
    ~ZRVideoCameraViewController() override;

    void loadView() override;
    void releaseUI() override;
    // Lets the camera go (without its delegate), stops the tick timer and the delayed steps, and leaves the photo
    // library manager.
    void releaseOthers() override;

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // ---- the user's actions
    void onRecord();
    void onPause();
    void onDeleteBackward();
    void onNextStep();
    void onClose();
    void onSwitch();
    void onSwitchFocus();
    void onFlash();
    void onRotateCamera();
    void onLibrary();
    // A tap on the preview in focus mode.
    void onSetFocus(pf::UIEvent* event);

    // ---- ZRVideoCameraDelegate, ALAssetsLibraryManagerDelegate, UIAlertViewDelegate
    void videoCameraDidFinishAtPath(const std::shared_ptr<ZRVideoCamera>& camera, const std::string& path) override;
    void videoCameraDidFailWithError(const std::shared_ptr<ZRVideoCamera>& camera,
                                     const std::shared_ptr<pf::Error>& error) override;
    void assetsLibraryManagerDidUpdatePosterImage(const std::shared_ptr<ALAssetsLibraryManager>& manager) override;
    void alertViewClickedButtonAtIndex(pf::UIAlertView& alert, long index) override;

    // ---- state
    const std::shared_ptr<ZRVideoCamera>& videoCamera() const { return mVideoCamera; }
    bool isRecording() const { return mTimer != nullptr; }
    bool isPausing() const { return mPausing; }
    std::uint32_t timeCounter() const { return mTimeCounter; }
    std::uint32_t numberOfSegments() const { return mNumberOfSegments; }
    std::uint32_t progressInSegment(unsigned segment) const {
        return segment < kMaxSegments ? mProgressInSegments[segment] : 0;
    }
    bool audioGranted() const { return mAudioGranted; }
    std::int32_t devicePosition() const { return mDevicePosition; }
    bool focusEnabled() const { return mFocusEnabled; }
    bool menuOpened() const { return mMenuOpenned; }
    std::int32_t currentHelpPage() const { return mCurrentHelpPage; }

    // ---- views (null while released)
    ZRMovieProgressView* progressView() const { return mProgressView.get(); }
    ZRFocusView* focusView() const { return mFocusView.get(); }
    pf::UIView* monitorView() const { return mMonitorView.get(); }
    pf::UIButton* mediaView() const { return mMediaView.get(); }
    pf::UIView* headerView() const { return mHeaderView.get(); }
    pf::UIView* footerView() const { return mFooterView.get(); }
    pf::UIImageView* helpView() const { return mHelpView.get(); }
    pf::UIView* blockView() const { return mBlockView.get(); }
    pf::AVCaptureVideoPreviewLayer* previewLayer() const { return mPreviewLayer.get(); }
    pf::UIButton* switchButton() const { return mSwitchButton.get(); }
    pf::UIButton* focusButton() const { return mFocusButton.get(); }
    pf::UIButton* flashButton() const { return mFlashButton.get(); }
    pf::UIButton* positionButton() const { return mPositionButton.get(); }
    pf::UIButton* recordButton() const { return mRecordButton.get(); }
    pf::UIButton* closeButton() const { return mCloseButton.get(); }
    pf::UIButton* nextButton() const { return mNextButton.get(); }
    pf::UIButton* libraryButton() const { return mLibraryButton.get(); }
    pf::UIButton* deleteButton() const { return mDeleteButton.get(); }

    const char* className() const override { return "ZRVideoCameraViewController"; }

private:
    std::weak_ptr<ZRVideoCameraViewController> weakSelf() const;
    void askForAccess();
    void createCamera();
    void startCapturing();
    void startRecording();
    void startTimer();
    void updateProgress();
    void stopRecording();
    void quit();
    void closeCurtains();
    void openCurtains();
    void updateMediaViewState();
    void updateFlashState();
    void forwordTouchDown();
    void forwordTouchUp();
    void showHelpPage(const char* image);
    void hidesHelpView();
    void scheduleHidesHelpView();
    void removeBusyCover();

    std::shared_ptr<ZRVideoCamera> mVideoCamera;
    std::shared_ptr<pf::Timer> mTimer;
    // The delayed start of a segment (0: none).
    std::uint64_t mStartToken = 0;
    // The delayed removal of the help overlay (0: none).
    std::uint64_t mHelpToken = 0;
    std::uint32_t mTimeCounter = 0;
    std::uint32_t mNumberOfSegments = 0;
    std::array<std::uint32_t, kMaxSegments> mProgressInSegments{};
    bool mPausing = false;
    // Next was asked for while a segment recorded: it follows the segment's last tick.
    bool mNextPending = false;
    bool mAudioGranted = false;
    std::int32_t mDevicePosition = 0;
    bool mFocusEnabled = false;
    bool mMenuOpenned = false;
    std::int32_t mCurrentHelpPage = 0;
    bool mAttached = false;

    std::shared_ptr<pf::UIView> mContentView;
    std::shared_ptr<pf::UIView> mTopBar;
    std::shared_ptr<pf::UIView> mMonitorView;
    std::shared_ptr<pf::AVCaptureVideoPreviewLayer> mPreviewLayer;
    std::shared_ptr<pf::UIButton> mMediaView;
    std::shared_ptr<ZRMovieProgressView> mProgressView;
    std::shared_ptr<ZRFocusView> mFocusView;
    std::shared_ptr<pf::UIView> mHeaderView;
    std::shared_ptr<pf::UIView> mFooterView;
    std::shared_ptr<pf::UIImageView> mHelpView;
    std::shared_ptr<pf::UIView> mBlockView;
    std::shared_ptr<pf::UIActivityIndicatorView> mActivityIndicatorView;
    std::shared_ptr<pf::UIButton> mSwitchButton;
    std::shared_ptr<pf::UIButton> mFocusButton;
    std::shared_ptr<pf::UIButton> mFlashButton;
    std::shared_ptr<pf::UIButton> mPositionButton;
    std::shared_ptr<pf::UIButton> mRecordButton;
    std::shared_ptr<pf::UIButton> mCloseButton;
    std::shared_ptr<pf::UIButton> mNextButton;
    std::shared_ptr<pf::UIButton> mLibraryButton;
    std::shared_ptr<pf::UIButton> mDeleteButton;
};
