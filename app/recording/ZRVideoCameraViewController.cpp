/*
 * Records a movie in held segments under a square preview and hands the finished file to the
 * effects screen. An appearance runs askForAccess, createCamera and startCapturing in turn, the
 * last enabling the controls that loadView left disabled. A repeating timer drives the recording:
 * its ticks count the time, carry out a pause or a Next asked for meanwhile, and end the take at
 * the limits. The camera answers finishRecording through the two delegate calls. The views are
 * dropped when the screen disappears, while the camera, the segments and the settings stay in
 * members, from which loadView rebuilds.
 */
#include "app/recording/ZRVideoCameraViewController.h"

#include <cmath>

#include "app/globals/ZRGlobals.h"
#include "app/recording/ZRAssetsGroupsViewController.h"
#include "app/recording/ZRFocusView.h"
#include "app/recording/ZRMovieProgressView.h"
#include "app/recording/ZRRecordingButtons.h"
#include "app/recording/ZRRecordingScreenFactory.h"
#include "app/recording/ZRVideoFilterViewController.h"
#include "app/recording/ZRVideoPickerController.h"
#include "app/shell/ZRShellServices.h"
#include "core/chat/ChatVideoTransfer.h"
#include "core/commands/KXAPI.h"
#include "platform/av/core/AVAudioSession.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/capture/AVCaptureDevice.h"
#include "platform/av/ui/AVCaptureVideoPreviewLayer.h"
#include "platform/av/ui/AVPlayerLayer.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIActivityIndicatorView.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UITouch.h"

namespace {

constexpr pf::CGFloat kTopBarHeight = 44;
constexpr pf::CGFloat kProgressHeight = 15;
constexpr pf::CGFloat kSideButton = 40;
constexpr pf::CGFloat kButtonAlpha = 0.65;
constexpr pf::CGFloat kLibrarySide = 45;

// An opaque grey from a level of 0 to 255: 128 gives about 0.5 for red, green and blue. Dividing
// by 255.0 keeps the fraction, which an integer division would cut to 0 for levels below 255.
pf::UIColor grey(int value) {
    return pf::UIColor::colorWithRed(value / 255.0, value / 255.0, value / 255.0, 1);
}

// Camera access can be asked for from system 7.0 on.
bool platformAsksForCameraAccess() {
    // Without a current profile the answer is false too, and askForAccess then goes straight on to
    // the camera.
    auto profile = pf::DeviceProfile::current();
    return profile && profile->systemVersionAtLeast("7.0");
}

std::shared_ptr<const pf::UIImage> image(const char* name) {
    return pf::UIImage::imageNamed(name);
}

// A custom button with the image for its normal state.
std::shared_ptr<pf::UIButton> imageButton(pf::CGRect frame, const char* name) {
    auto button = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    button->setFrame(frame);
    button->setImage(image(name), pf::UIControlStateNormal);
    return button;
}

} // namespace

// The screen is attached to the library manager here and not in a constructor, because the shared
// pointer handed over exists only once make_shared has returned. mAttached tells releaseOthers
// that there is something to detach; a failed set-up returns null before either step.
std::shared_ptr<ZRVideoCameraViewController> ZRVideoCameraViewController::create() {
    auto screen = std::make_shared<ZRVideoCameraViewController>();
    if (!screen->initForFullScreenLayout()) {
        return nullptr;
    }
    ALAssetsLibraryManager::sharedManager()->attachDelegate(screen);
    screen->mAttached = true;
    return screen;
}

// Virtual calls in a destructor resolve to this class's own versions, so both releases run as
// written here. The views may have gone already in viewDidDisappear; resetting an empty pointer
// does nothing.
ZRVideoCameraViewController::~ZRVideoCameraViewController() {
    releaseUI();
    releaseOthers();
}

// Deferred work and control actions capture this weak pointer and lock it when they run, so a
// pending timer, alert or access answer does not keep the screen alive and does nothing once it
// has gone.
std::weak_ptr<ZRVideoCameraViewController> ZRVideoCameraViewController::weakSelf() const {
    return std::static_pointer_cast<ZRVideoCameraViewController>(selfRef());
}

// ---- views

void ZRVideoCameraViewController::loadView() {
    // Runs again after viewDidDisappear has dropped the views, so the menu, the focus mode and the
    // help page are read from members. The order of adding is the stacking order: the curtains
    // cover the preview and the media view, and the buttons added after them stay visible on top.
    ZRViewController::loadView();
    const pf::CGFloat W = gScreenBounds.size.width;
    const pf::CGFloat H = gScreenBounds.size.height;
    auto weak = weakSelf();
    auto action = [weak](void (ZRVideoCameraViewController::*method)()) {
        return [weak, method](pf::UIControl&, pf::UIEvent*) {
            if (auto screen = weak.lock()) {
                ((*screen).*method)();
            }
        };
    };

    mContentView = pf::UIView::create(gScreenBounds);
    mContentView->setBackgroundColor(grey(35));
    mWrapperView->addSubview(mContentView);

    mTopBar = pf::UIView::create(pf::CGRectMake(0, 0, W, kTopBarHeight));
    mTopBar->setBackgroundColor(grey(35));
    mContentView->addSubview(mTopBar);

    // A square of the screen's width right under the bar. Clipping is needed because the preview
    // layer fills it by aspect, so a picture that is not square reaches past two of its edges.
    mMonitorView = pf::UIView::create(pf::CGRectMake(0, kTopBarHeight, W, W));
    mMonitorView->setBackgroundColor(grey(128));
    mMonitorView->setClipsToBounds(true);
    mContentView->addSubview(mMonitorView);

    // A clear button with the same frame as the monitor view. onSetFocus relies on that match: it
    // takes a touch in this view's coordinates and divides it by the monitor's size.
    mMediaView = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    mMediaView->setFrame(pf::CGRectMake(0, kTopBarHeight, W, W));
    mMediaView->setBackgroundColor(gColorClear);
    mContentView->addSubview(mMediaView);

    // Placed in the media view's own coordinates: with W = 320 the strip runs from y = 305 to 320,
    // along the bottom edge of the square.
    mProgressView = pf::UIView::create<ZRMovieProgressView>(pf::CGRectMake(0, W - kProgressHeight, W, kProgressHeight));
    mMediaView->addSubview(mProgressView);

    mFocusView = ZRFocusView::create();
    mMediaView->addSubview(mFocusView);

    // The two curtains start without a size, which closeCurtains gives them below. Interaction is
    // off so that touches on them go through to the media view beneath.
    mHeaderView = pf::UIView::create(pf::CGRectZero);
    mHeaderView->setBackgroundColor(grey(24));
    mHeaderView->setUserInteractionEnabled(false);
    mContentView->addSubview(mHeaderView);
    mFooterView = pf::UIView::create(pf::CGRectZero);
    mFooterView->setBackgroundColor(grey(24));
    mFooterView->setUserInteractionEnabled(false);
    mContentView->addSubview(mFooterView);
    closeCurtains();

    mSwitchButton = imageButton(pf::CGRectMake(W - 55, 59, kSideButton, kSideButton),
                                mMenuOpenned ? "camera/video_btn_seting_open.png" : "camera/video_btn_seting_close.png");
    mSwitchButton->setAlpha(kButtonAlpha);
    mSwitchButton->addTarget(weak, action(&ZRVideoCameraViewController::onSwitch), pf::UIControlEventTouchUpInside);
    mContentView->addSubview(mSwitchButton);

    mFocusButton = imageButton(pf::CGRectMake(W - 55, 114, kSideButton, kSideButton),
                               mFocusEnabled ? "camera/video_btn_af_2.png" : "camera/video_btn_af_1.png");
    mFocusButton->setAlpha(kButtonAlpha);
    mFocusButton->setHidden(!mMenuOpenned);
    mFocusButton->addTarget(weak, action(&ZRVideoCameraViewController::onSwitchFocus),
                            pf::UIControlEventTouchUpInside);
    mContentView->addSubview(mFocusButton);

    mFlashButton = imageButton(pf::CGRectMake(W - 55, 169, kSideButton, kSideButton),
                               "camera/video_btn_lightning_off.png");
    mFlashButton->setAlpha(kButtonAlpha);
    mFlashButton->setHidden(!mMenuOpenned);
    mFlashButton->addTarget(weak, action(&ZRVideoCameraViewController::onFlash), pf::UIControlEventTouchUpInside);
    mContentView->addSubview(mFlashButton);
    updateFlashState();

    mPositionButton = imageButton(pf::CGRectMake(15, 59, kSideButton, kSideButton), "camera/video_btn_switch_1.png");
    mPositionButton->setAlpha(kButtonAlpha);
    mPositionButton->addTarget(weak, action(&ZRVideoCameraViewController::onRotateCamera),
                               pf::UIControlEventTouchUpInside);
    mContentView->addSubview(mPositionButton);

    // The footer: the area below the preview, its buttons centred in it.
    const pf::CGFloat footerTop = W + kTopBarHeight;
    const pf::CGFloat footerHeight = H - footerTop;
    // A missing image falls back to 80 by 80, so the button keeps an area to press and its
    // neighbours an edge to be placed from.
    auto shoot = image("camera/video_btn_shoot_1.png");
    const pf::CGSize shootSize = shoot ? shoot->size() : pf::CGSizeMake(80, 80);
    // With W = 320, H = 568 and an 80-point image, the footer starts at 364 and is 204 high, and
    // the record button sits at x = 120, y = 426. The library button is centred in the 120 points
    // to its left, at x = 37, and the delete button in those to its right.
    const pf::CGFloat recordX = std::floor((W - shootSize.width) / 2);
    mRecordButton = imageButton(pf::CGRectMake(recordX, footerTop + std::floor((footerHeight - shootSize.height) / 2),
                                               shootSize.width, shootSize.height),
                                "camera/video_btn_shoot_1.png");
    mRecordButton->setImage(image("camera/video_btn_shoot_2.png"), pf::UIControlStateHighlighted);
    // Recording lasts while the button is held: touch down starts it, lifting or sliding off the
    // button pauses it. Drag-outside events can repeat while the finger moves, which onPause bears
    // because it sets a flag and does not stop anything itself.
    mRecordButton->addTarget(weak, action(&ZRVideoCameraViewController::onRecord), pf::UIControlEventTouchDown);
    mRecordButton->addTarget(weak, action(&ZRVideoCameraViewController::onPause),
                             pf::UIControlEventTouchUpInside | pf::UIControlEventTouchDragOutside);
    mContentView->addSubview(mRecordButton);

    mCloseButton = imageButton(pf::CGRectMake(0, 0, 60, kTopBarHeight), "camera/close.png");
    mCloseButton->setImage(image("camera/close_h.png"), pf::UIControlStateHighlighted);
    mCloseButton->addTarget(weak, action(&ZRVideoCameraViewController::onClose), pf::UIControlEventTouchUpInside);
    mContentView->addSubview(mCloseButton);

    mNextButton = ZRRecordingButtons::next(W, kTopBarHeight, pf::localizedString("NEXT_STEP"), weak,
                                           action(&ZRVideoCameraViewController::onNextStep));
    mContentView->addSubview(mNextButton);

    mLibraryButton = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    mLibraryButton->setFrame(pf::CGRectMake(std::floor((recordX - kLibrarySide) / 2),
                                            footerTop + std::floor((footerHeight - kLibrarySide) / 2), kLibrarySide,
                                            kLibrarySide));
    mLibraryButton->setBackgroundImage(image("camera/video_btn_padding.png"), pf::UIControlStateNormal);
    mLibraryButton->setImage(ALAssetsLibraryManager::sharedManager()->posterImage(), pf::UIControlStateNormal);
    mLibraryButton->setImageEdgeInsets(pf::UIEdgeInsetsMake(2, 2, 2, 2));
    mLibraryButton->addTarget(weak, action(&ZRVideoCameraViewController::onLibrary), pf::UIControlEventTouchUpInside);
    mContentView->addSubview(mLibraryButton);

    auto erase = image("camera/deleteBackward.png");
    const pf::CGSize eraseSize = erase ? erase->size() : pf::CGSizeMake(40, 40);
    const pf::CGFloat recordRight = recordX + shootSize.width;
    mDeleteButton = imageButton(pf::CGRectMake(recordRight + std::floor((W - recordRight - eraseSize.width) / 2),
                                               footerTop + std::floor((footerHeight - eraseSize.height) / 2),
                                               eraseSize.width, eraseSize.height),
                                "camera/deleteBackward.png");
    mDeleteButton->addTarget(weak, action(&ZRVideoCameraViewController::onDeleteBackward),
                             pf::UIControlEventTouchUpInside);
    mContentView->addSubview(mDeleteButton);

    // The library button is left out and works from the start. The others wait for startCapturing;
    // if no camera can be made, createCamera enables just the close button.
    for (auto* button : {mSwitchButton.get(), mFocusButton.get(), mFlashButton.get(), mPositionButton.get(),
                         mRecordButton.get(), mCloseButton.get(), mNextButton.get(), mDeleteButton.get()}) {
        button->setEnabled(false);
    }

    // The guide resumes at the page reached before the views were dropped. Pages 0 and 1 wait for
    // recording progress, while page 2 is the last and hides itself after a delay.
    if (!pf::UserDefaults::standard()->boolForKey(kHelpDisplayedKey) && mCurrentHelpPage <= 2) {
        mHelpView = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(0, W - 19, W, 48));
        mHelpView->setAlpha(kButtonAlpha);
        mHelpView->setUserInteractionEnabled(false);
        mContentView->addSubview(mHelpView);
        if (mCurrentHelpPage == 0) {
            showHelpPage("guide/jiaocheng_shoot_1.png");
        } else if (mCurrentHelpPage == 1) {
            showHelpPage("guide/jiaocheng_shoot_2.png");
        } else {
            showHelpPage("guide/jiaocheng_shoot_3.png");
            scheduleHidesHelpView();
        }
    }
    // Comes last because it needs the media view to wire the touches and the focus button to set
    // its image.
    updateMediaViewState();
}

void ZRVideoCameraViewController::releaseUI() {
    // The layer leaves the monitor view before that view is released. Emptying the pointer also
    // makes createCamera build a new layer, for the same capture session, in the next monitor
    // view.
    if (mPreviewLayer) {
        mPreviewLayer->removeFromSuperlayer();
        mPreviewLayer.reset();
    }
    mActivityIndicatorView.reset();
    mBlockView.reset();
    mHelpView.reset();
    mSwitchButton.reset();
    mFocusButton.reset();
    mFlashButton.reset();
    mPositionButton.reset();
    mRecordButton.reset();
    mCloseButton.reset();
    mNextButton.reset();
    mLibraryButton.reset();
    mDeleteButton.reset();
    mHeaderView.reset();
    mFooterView.reset();
    mFocusView.reset();
    mProgressView.reset();
    mMediaView.reset();
    mMonitorView.reset();
    mTopBar.reset();
    mContentView.reset();
    ZRViewController::releaseUI();
}

void ZRVideoCameraViewController::releaseOthers() {
    // Both delayed calls, the start of a recording and the hiding of the help, were registered
    // with this object as their target, so one call cancels them. The tokens go back to 0, which
    // means nothing is pending.
    pf::RunLoop::main()->cancelPreviousPerformRequests(this);
    mStartToken = 0;
    mHelpToken = 0;
    if (mVideoCamera) {
        // Cleared before the pointer is dropped, so that a camera still held elsewhere no longer
        // reports to this screen.
        mVideoCamera->setDelegate(nullptr);
        mVideoCamera.reset();
    }
    if (mTimer) {
        mTimer->invalidate();
        mTimer.reset();
    }
    if (mAttached) {
        // The manager forgets delegates that have gone; while this one lives it is taken off by identity.
        if (auto self = selfRef()) {
            ALAssetsLibraryManager::sharedManager()->detachDelegate(
                std::static_pointer_cast<ZRVideoCameraViewController>(self));
        }
        mAttached = false;
    }
    ZRViewController::releaseOthers();
}

// The curtains meet in the middle of the preview. With W = 320 and H = 568 the edge is at 44 + 160
// = 204: the header covers 0 to 204 and the footer the 364 points below. They are placed without
// animation unless the caller wraps the call in one.
void ZRVideoCameraViewController::closeCurtains() {
    const pf::CGFloat W = gScreenBounds.size.width;
    const pf::CGFloat H = gScreenBounds.size.height;
    const pf::CGFloat c = std::floor(kTopBarHeight + W / 2);
    if (mHeaderView) {
        mHeaderView->setFrame(pf::CGRectMake(0, 0, W, c));
    }
    if (mFooterView) {
        mFooterView->setFrame(pf::CGRectMake(0, c, W, H - c));
    }
}

// The curtains draw back to the preview's edges. With W = 320 and H = 568 the header keeps the 44
// points of the top bar and the footer runs from 364 down, 204 high, behind the buttons.
void ZRVideoCameraViewController::openCurtains() {
    const pf::CGFloat W = gScreenBounds.size.width;
    const pf::CGFloat H = gScreenBounds.size.height;
    const pf::CGFloat d = std::floor(W + kTopBarHeight);
    if (mHeaderView) {
        mHeaderView->setFrame(pf::CGRectMake(0, 0, W, kTopBarHeight));
    }
    if (mFooterView) {
        mFooterView->setFrame(pf::CGRectMake(0, d, W, H - d));
    }
}

// ---- appearance

void ZRVideoCameraViewController::viewWillAppear(bool animated) {
    ZRViewController::viewWillAppear(animated);
    if (mNextButton) {
        mNextButton->setEnabled(false);
    }
    closeCurtains();
}

void ZRVideoCameraViewController::viewDidAppear(bool animated) {
    ZRViewController::viewDidAppear(animated);
    closeCurtains();
    // The audio session is set to record before the access questions can lead to a camera that
    // takes sound.
    pf::AVAudioSession::sharedInstance().setCategory(pf::AVAudioSessionCategoryRecord);
    askForAccess();
}

// Asks for video first and for audio only once video is granted. A refused video closes the
// screen; a refused audio is just remembered in mAudioGranted and passed on when the camera is
// made. Where the system does not ask, audio counts as granted and the camera is made on a later
// run-loop turn.
void ZRVideoCameraViewController::askForAccess() {
    auto weak = weakSelf();
    if (!platformAsksForCameraAccess()) {
        mAudioGranted = true;
        pf::RunLoop::main()->perform([weak] {
            if (auto screen = weak.lock()) {
                screen->createCamera();
            }
        });
        return;
    }
    pf::AVCaptureDevice::requestAccessForMediaType(pf::AVMediaTypeVideo, [weak](bool granted) {
        if (!granted) {
            // Access answers may arrive on another thread, so the screen is reached from the main
            // queue.
            pf::DispatchQueue::main()->async([weak] {
                if (auto screen = weak.lock()) {
                    screen->quit();
                }
            });
            return;
        }
        pf::AVCaptureDevice::requestAccessForMediaType(pf::AVMediaTypeAudio, [weak](bool audioGranted) {
            pf::DispatchQueue::main()->async([weak, audioGranted] {
                if (auto screen = weak.lock()) {
                    screen->mAudioGranted = audioGranted;
                    screen->createCamera();
                }
            });
        });
    });
}

// Runs at each appearance that gets access, but makes the camera only when there is none: coming
// back from a later screen keeps the camera, its position and the segments, and just the preview
// is set up anew.
void ZRVideoCameraViewController::createCamera() {
    if (!mVideoCamera) {
        mDevicePosition = pf::AVCaptureDevicePositionBack;
        mVideoCamera = ZRVideoCamera::initWithCameraPosition(pf::AVCaptureDevicePositionBack, mAudioGranted);
        if (!mVideoCamera) {
            // Without a camera there is nothing to record: only the way out stays.
            pf::Logger::log(ZRShellServices::kLogName, "camera screen: no camera to record with");
            if (mCloseButton) {
                mCloseButton->setEnabled(true);
            }
            return;
        }
        mVideoCamera->setDelegate(std::static_pointer_cast<ZRVideoCameraViewController>(selfRef()));
    }
    // The views can have gone while the access answer was on its way. The camera is kept then, and
    // the next appearance carries on from here.
    if (!mMonitorView) {
        return;
    }
    if (!mPreviewLayer) {
        mPreviewLayer = pf::AVCaptureVideoPreviewLayer::layerWithSession(mVideoCamera->captureSession());
        mPreviewLayer->setVideoGravity(pf::AVLayerVideoGravityResizeAspectFill);
        mPreviewLayer->setFrame(mMonitorView->bounds());
        mMonitorView->layer()->addSublayer(mPreviewLayer);
    }
    // The progress view is new after each loadView, so it is given the segments recorded so far.
    mProgressView->setProgresses(mProgressInSegments.data(), mNumberOfSegments);
    auto weak = weakSelf();
    pf::RunLoop::main()->perform([weak] {
        if (auto screen = weak.lock()) {
            screen->startCapturing();
        }
    });
}

void ZRVideoCameraViewController::startCapturing() {
    // This runs a run-loop turn after createCamera asked for it, so the camera or the views may
    // have gone. The content view stands for the other views: loadView makes them together and
    // releaseUI drops them together, which is why the buttons below are used without a test.
    if (!mVideoCamera || !mContentView) {
        return;
    }
    mVideoCamera->startCapturing();
    for (auto* button : {mSwitchButton.get(), mPositionButton.get(), mRecordButton.get(), mCloseButton.get(),
                         mNextButton.get()}) {
        button->setEnabled(true);
    }
    // These two depend on what the camera in use can do, and the delete button on whether there is
    // a segment to remove.
    mFocusButton->setEnabled(mVideoCamera->isFocusPointOfInterestSupported());
    mFlashButton->setEnabled(mVideoCamera->hasTorch());
    mDeleteButton->setEnabled(mNumberOfSegments > 0);
    mProgressView->startShining();
    auto weak = weakSelf();
    // The curtains open over a picture that is already running. Once they are open, the focus goes
    // to the centre, since the point is given as fractions of the picture: 0.5 and 0.5.
    pf::UIView::animateWithDuration(
        kCurtainDuration, [weak] {
            if (auto screen = weak.lock()) {
                screen->openCurtains();
            }
        },
        [weak](bool) {
            if (auto screen = weak.lock(); screen && screen->mVideoCamera) {
                screen->mVideoCamera->setFocusPoint(pf::CGPointMake(0.5, 0.5));
            }
        });
}

void ZRVideoCameraViewController::viewWillDisappear(bool animated) {
    ZRViewController::viewWillDisappear(animated);
    if (mVideoCamera) {
        mVideoCamera->stopCapturing();
    }
}

void ZRVideoCameraViewController::viewDidDisappear(bool animated) {
    ZRViewController::viewDidDisappear(animated);
    // The spinner is stopped before its view is released. Taking the block view away also matters
    // to onNextStep, which does nothing more while one exists. With the view set to null, the next
    // appearance has to build the views again.
    removeBusyCover();
    releaseUI();
    setView(nullptr);
}

// ---- recording by ticks

void ZRVideoCameraViewController::onRecord() {
    // Nothing starts once the ticks or the segments are used up, or without a camera.
    if (mTimeCounter >= kMaxTicks || mNumberOfSegments >= kMaxSegments || !mVideoCamera) {
        return;
    }
    if (mTimer) {
        // The pause asked for has not happened yet: the segment goes on.
        mPausing = false;
        mNextPending = false;
        return;
    }
    // A start is already waiting, so a second touch must not queue another.
    if (mStartToken != 0) {
        return;
    }
    // The camera prepares at once but recording starts one tick later. A release before then
    // cancels the start in onPause, so a quick tap adds no segment.
    mVideoCamera->prepareToRecord();
    auto weak = weakSelf();
    mStartToken = pf::RunLoop::main()->performAfterDelay(
        [weak] {
            if (auto screen = weak.lock()) {
                screen->mStartToken = 0;
                screen->startRecording();
            }
        },
        kTickInterval, {pf::kDefaultRunLoopMode}, this);
}

// Stops a recording that has not started yet, but only asks a running one to pause. updateProgress
// ends the segment at its next tick, so a segment ended by a release holds a whole number of
// ticks.
void ZRVideoCameraViewController::onPause() {
    if (mStartToken != 0) {
        pf::RunLoop::main()->cancelPerform(mStartToken);
        mStartToken = 0;
    }
    if (mTimer) {
        mPausing = true;
    }
    // The second page gives way to the third at the first release after more than kHelpTicks ticks
    // in total. Moving the page on first keeps repeated drag events from scheduling the hiding
    // again.
    if (mHelpView && mTimeCounter > kHelpTicks && mCurrentHelpPage == 1) {
        mCurrentHelpPage = 2;
        showHelpPage("guide/jiaocheng_shoot_3.png");
        scheduleHidesHelpView();
    }
}

void ZRVideoCameraViewController::startRecording() {
    // A segment marked for deletion is unmarked, because the new segment takes its place as the
    // last one and the next delete must begin with a fresh mark.
    if (mProgressView) {
        mProgressView->stopShining();
        mProgressView->cancelDeleteBackward();
    }
    if (mDeleteButton) {
        mDeleteButton->setImage(image("camera/deleteBackward.png"), pf::UIControlStateNormal);
    }
    if (mVideoCamera) {
        mVideoCamera->startRecording();
    }
    startTimer();
}

// Opens a new segment and starts its ticks. The segment is counted before the first tick, because
// updateProgress writes to the entry at mNumberOfSegments - 1. At either limit, or with a timer
// running, nothing is counted or started.
void ZRVideoCameraViewController::startTimer() {
    if (mTimer || mTimeCounter >= kMaxTicks) {
        return;
    }
    if (mNumberOfSegments <= kMaxSegments - 1) {
        ++mNumberOfSegments;
        auto weak = weakSelf();
        mTimer = pf::Timer::scheduled(kTickInterval, true, [weak](pf::Timer&) {
            if (auto screen = weak.lock()) {
                screen->updateProgress();
            }
        });
    }
}

// One tick adds one to the total and one to the last segment, so mTimeCounter stays the sum of the
// segments, which onDeleteBackward relies on. After a first segment of 30 ticks, the fifth tick of
// the second leaves 30 and 5, with a total of 35. Without a segment there is no entry to write to,
// and the index would fall below zero.
void ZRVideoCameraViewController::updateProgress() {
    if (mNumberOfSegments == 0) {
        return;
    }
    ++mTimeCounter;
    if (mHelpView && mTimeCounter == kHelpTicks && mCurrentHelpPage == 0) {
        mCurrentHelpPage = 1;
        showHelpPage("guide/jiaocheng_shoot_2.png");
    }
    const unsigned segment = mNumberOfSegments - 1;
    ++mProgressInSegments[segment];
    if (mProgressView) {
        mProgressView->setProgress(mProgressInSegments[segment], segment);
    }
    if (mTimeCounter == 1 && mNextButton) {
        mNextButton->setEnabled(true);
    }
    if (mTimeCounter >= kMaxTicks || mNumberOfSegments >= kMaxSegments) {
        // At a limit the take finishes by itself. stopRecording must come first: while the timer
        // exists, onNextStep would just note the request and return. The pending flag is cleared
        // because this call already serves it.
        mNextPending = false;
        stopRecording();
        onNextStep();
    } else if (mPausing) {
        // A pause asked for by a release or by Next takes effect here. stopRecording clears
        // mPausing but leaves mNextPending, so the flag can still be read after it; it is cleared
        // before onNextStep runs.
        stopRecording();
        if (mNextPending) {
            mNextPending = false;
            onNextStep();
        }
    }
}

// Also called with no timer running, from the close and camera callbacks, so each part is tested
// on its own. The camera is told to pause either way, while the pause flag and the delete button
// change only when a segment really ended.
void ZRVideoCameraViewController::stopRecording() {
    if (mTimer) {
        mTimer->invalidate();
        mTimer.reset();
        mPausing = false;
        if (mDeleteButton) {
            mDeleteButton->setEnabled(mNumberOfSegments > 0);
        }
    }
    if (mVideoCamera) {
        mVideoCamera->pauseRecording();
    }
    if (mProgressView) {
        mProgressView->startShining();
    }
}

// ---- delete backward

void ZRVideoCameraViewController::onDeleteBackward() {
    // The segment being recorded is not deleted under its running ticks.
    if (mTimer) {
        return;
    }
    if (mNumberOfSegments == 0) {
        if (mDeleteButton) {
            mDeleteButton->setEnabled(false);
        }
        return;
    }
    if (!mProgressView) {
        return;
    }
    // Deleting takes two presses: the first marks the last segment and changes the button's image,
    // the second removes it. Starting a recording or going on to the next step takes the mark
    // away.
    if (!mProgressView->isDeleting()) {
        mProgressView->beginDeleteBackward();
        mDeleteButton->setImage(image("camera/deleteBackward_active.png"), pf::UIControlStateNormal);
        return;
    }
    // Lowering the count first makes it the index of the segment being removed. With segments of
    // 30 and 12 ticks the count goes from 2 to 1 and the total from 42 to 30. The entry is set to
    // 0 below because a later segment reuses it and counts up from what it holds.
    --mNumberOfSegments;
    mTimeCounter -= mProgressInSegments[mNumberOfSegments];
    if (mHelpView && mTimeCounter <= kHelpTicks - 1) {
        mHelpView->setImage(image("guide/jiaocheng_shoot_1.png"));
    }
    mProgressInSegments[mNumberOfSegments] = 0;
    if (mVideoCamera) {
        mVideoCamera->deleteBackward();
    }
    mProgressView->finishDeleteBackward();
    mDeleteButton->setImage(image("camera/deleteBackward.png"), pf::UIControlStateNormal);
}

// ---- next step

void ZRVideoCameraViewController::onNextStep() {
    if (mTimer) {
        // While a segment records, Next ends it at the end of its tick, as a release does, then goes on.
        mPausing = true;
        mNextPending = true;
        return;
    }
    // A take that is too short is kept, and the user can go on recording. The alert has no
    // delegate, so its button does not reach alertViewClickedButtonAtIndex.
    if (mTimeCounter < kMinTicks) {
        auto alert = pf::UIAlertView::createWithTitle(pf::localizedString("RECORD_TOO_SHORT_TITLE"),
                                                      pf::localizedString("RECORD_TOO_SHORT_TIP"), {},
                                                      pf::localizedString("OK"));
        alert->show();
        return;
    }
    for (auto* button : {mFlashButton.get(), mPositionButton.get(), mRecordButton.get(), mCloseButton.get(),
                         mNextButton.get()}) {
        if (button) {
            button->setEnabled(false);
        }
    }
    // The block view also marks a finish in progress, so a second call does not ask the camera to
    // finish twice.
    if (mBlockView || !mVideoCamera) {
        return;
    }
    if (mProgressView) {
        mProgressView->cancelDeleteBackward();
    }
    if (mDeleteButton) {
        mDeleteButton->setImage(image("camera/deleteBackward.png"), pf::UIControlStateNormal);
    }
    if (mContentView) {
        // A clear view over the whole content takes the touches while the movie is finished,
        // including those for buttons not disabled above, such as library and delete.
        mBlockView = pf::UIView::create(mContentView->bounds());
        mBlockView->setBackgroundColor(gColorClear);
        mBlockView->setUserInteractionEnabled(true);
        mActivityIndicatorView = pf::UIActivityIndicatorView::create(pf::UIActivityIndicatorViewStyleWhiteLarge);
        mActivityIndicatorView->setCenter(
            pf::CGPointMake(mBlockView->bounds().size.width / 2, mBlockView->bounds().size.height / 2));
        mBlockView->addSubview(mActivityIndicatorView);
        mContentView->addSubview(mBlockView);
        mActivityIndicatorView->startAnimating();
    }
    // The result comes back through videoCameraDidFinishAtPath or videoCameraDidFailWithError.
    mVideoCamera->finishRecording();
}

void ZRVideoCameraViewController::removeBusyCover() {
    if (mActivityIndicatorView) {
        mActivityIndicatorView->stopAnimating();
        mActivityIndicatorView.reset();
    }
    if (mBlockView) {
        mBlockView->removeFromSuperview();
        mBlockView.reset();
    }
}

void ZRVideoCameraViewController::videoCameraDidFinishAtPath(const std::shared_ptr<ZRVideoCamera>&,
                                                             const std::string& path) {
    stopRecording();
    // A registered factory has the say: if it answers null, no screen is pushed. The effects
    // screen is made directly only when no factory is registered.
    auto factory = ZRRecordingScreenFactory::shared();
    auto effects = factory ? factory->makeEffectsScreen(path) : ZRVideoFilterViewController::createWithPath(path);
    if (auto* navigation = navigationController(); navigation && effects) {
        navigation->pushViewController(effects, true);
    }
    // Reported whether or not a screen was pushed; a failure reports 2 instead.
    KXAPI::reportMovieState(1);
}

void ZRVideoCameraViewController::videoCameraDidFailWithError(const std::shared_ptr<ZRVideoCamera>&,
                                                              const std::shared_ptr<pf::Error>&) {
    stopRecording();
    KXAPI::reportMovieState(2);
    // Shown as the completion of the dismissal, so the alert comes up after the screen has left.
    // It captures nothing, since this object may be gone by then.
    auto show = [] {
        pf::UIAlertView::createWithTitle(pf::localizedString("VIDEO_ENCODING_FAILED"), "", {},
                                         pf::localizedString("OK"))
            ->show();
    };
    if (auto* navigation = navigationController()) {
        navigation->dismissViewControllerAnimated(false, show);
    } else {
        show();
    }
}

// ---- close

void ZRVideoCameraViewController::onClose() {
    // Nothing recorded (taps too short for a tick, or every segment deleted): nothing to discard, nothing to ask.
    if (mNumberOfSegments == 0 && !mTimer) {
        stopRecording();
        quit();
        return;
    }
    auto alert = pf::UIAlertView::createWithTitle(pf::localizedString("DISCARD_RECORD_TIP"), "", weakSelf(),
                                                  pf::localizedString("CANCEL"), {pf::localizedString("OK")});
    alert->show();
}

// With the titles given in onClose, index 0 is CANCEL and 1 is OK, so only OK discards the
// recording.
void ZRVideoCameraViewController::alertViewClickedButtonAtIndex(pf::UIAlertView&, long index) {
    if (index != 1) {
        return;
    }
    stopRecording();
    auto weak = weakSelf();
    // Leaving waits for a later run-loop turn, so the alert's callback has returned before the
    // screen closes.
    pf::RunLoop::main()->perform([weak] {
        if (auto screen = weak.lock()) {
            screen->quit();
        }
    });
}

// Closing goes through the road controller that holds the screen. With no navigation controller,
// or one of another kind, the cast gives null and just the transfer flag is cleared.
void ZRVideoCameraViewController::quit() {
    ChatVideoTransfer::shareTransfer()->setIsTransfer(false);
    if (auto* road = dynamic_cast<ZRVideoPickerController*>(navigationController())) {
        road->cancel();
    }
}

// ---- settings menu and camera controls

void ZRVideoCameraViewController::onSwitch() {
    // The flag outlives the views, and loadView reads it to restore the open or closed menu.
    mMenuOpenned = !mMenuOpenned;
    if (mFocusButton) {
        mFocusButton->setHidden(!mMenuOpenned);
    }
    if (mFlashButton) {
        mFlashButton->setHidden(!mMenuOpenned);
    }
    if (mSwitchButton) {
        mSwitchButton->setImage(
            image(mMenuOpenned ? "camera/video_btn_seting_open.png" : "camera/video_btn_seting_close.png"),
            pf::UIControlStateNormal);
    }
}

void ZRVideoCameraViewController::onSwitchFocus() {
    mFocusEnabled = !mFocusEnabled;
    updateMediaViewState();
}

// Wires the media view for the current mode. With focus off, the whole preview acts as the record
// button; with focus on, a tap sets the focus point. The old targets are removed first, otherwise
// switching modes would leave both behaviours active, or one of them twice.
void ZRVideoCameraViewController::updateMediaViewState() {
    if (!mMediaView) {
        return;
    }
    mMediaView->removeTarget(this, pf::UIControlEventAllTouchEvents);
    auto weak = weakSelf();
    if (!mFocusEnabled) {
        mMediaView->addTarget(
            weak,
            [weak](pf::UIControl&, pf::UIEvent*) {
                if (auto screen = weak.lock()) {
                    screen->forwordTouchDown();
                }
            },
            pf::UIControlEventTouchDown);
        // Lifting the finger outside counts as well, so a hold that slid off the preview still
        // ends in a pause.
        mMediaView->addTarget(
            weak,
            [weak](pf::UIControl&, pf::UIEvent*) {
                if (auto screen = weak.lock()) {
                    screen->forwordTouchUp();
                }
            },
            pf::UIControlEventTouchUpInside | pf::UIControlEventTouchUpOutside);
    } else {
        mMediaView->addTarget(
            weak,
            [weak](pf::UIControl&, pf::UIEvent* event) {
                if (auto screen = weak.lock()) {
                    screen->onSetFocus(event);
                }
            },
            pf::UIControlEventTouchUpInside);
    }
    if (mFocusButton) {
        mFocusButton->setImage(image(mFocusEnabled ? "camera/video_btn_af_2.png" : "camera/video_btn_af_1.png"),
                               pf::UIControlStateNormal);
    }
}

// Passes the touch on as a press of the record button, highlight included, so onRecord stays the
// one way in. A disabled button, as before capturing starts or while a movie is being finished,
// ignores it.
void ZRVideoCameraViewController::forwordTouchDown() {
    if (!mRecordButton || !mRecordButton->isEnabled()) {
        return;
    }
    mRecordButton->setHighlighted(true);
    mRecordButton->sendActionsForControlEvents(pf::UIControlEventTouchDown);
}

void ZRVideoCameraViewController::forwordTouchUp() {
    if (!mRecordButton || !mRecordButton->isEnabled()) {
        return;
    }
    mRecordButton->setHighlighted(false);
    // Sent as touch-up inside wherever the finger was lifted, because that is the release the
    // record button pauses on.
    mRecordButton->sendActionsForControlEvents(pf::UIControlEventTouchUpInside);
}

void ZRVideoCameraViewController::onSetFocus(pf::UIEvent* event) {
    if (!event || !event->touch() || !mMediaView || !mMonitorView || !mVideoCamera) {
        return;
    }
    const pf::CGPoint location = event->touch()->locationInView(mMediaView.get());
    const pf::CGSize size = mMonitorView->bounds().size;
    // Guards the division below against a monitor view without a size.
    if (size.width <= 0 || size.height <= 0) {
        return;
    }
    // The touch becomes fractions of the preview: in a 320-point square, a tap at (80, 240) gives
    // (0.25, 0.75). The focus mark is shown at the tap itself, and only if the camera accepted the
    // point.
    if (mVideoCamera->setFocusPoint(pf::CGPointMake(location.x / size.width, location.y / size.height)) &&
        mFocusView) {
        mFocusView->focusAtPoint(location);
    }
}

void ZRVideoCameraViewController::onFlash() {
    if (!mVideoCamera) {
        return;
    }
    // A mode other than off is switched to off. The image is then read back from the camera, so a
    // torch that did not come on is not shown as lit.
    mVideoCamera->setTorchMode(mVideoCamera->torchMode() == pf::AVCaptureTorchModeOff ? pf::AVCaptureTorchModeOn
                                                                                       : pf::AVCaptureTorchModeOff);
    updateFlashState();
}

void ZRVideoCameraViewController::updateFlashState() {
    if (!mFlashButton) {
        return;
    }
    // No camera counts as off, which is the case when loadView first calls this.
    const bool on = mVideoCamera && mVideoCamera->torchMode() == pf::AVCaptureTorchModeOn;
    mFlashButton->setImage(image(on ? "camera/video_btn_lightning_on.png" : "camera/video_btn_lightning_off.png"),
                           pf::UIControlStateNormal);
}

void ZRVideoCameraViewController::onRotateCamera() {
    if (!mVideoCamera) {
        return;
    }
    const auto position = mDevicePosition == pf::AVCaptureDevicePositionBack ? pf::AVCaptureDevicePositionFront
                                                                              : pf::AVCaptureDevicePositionBack;
    // mDevicePosition changes only after the camera has accepted the switch, so a refusal leaves
    // the position and the buttons as they were. After a switch, focus and torch support are asked
    // again because the two cameras may differ, and the focus returns to the centre.
    if (!mVideoCamera->setCameraPosition(position)) {
        return;
    }
    mDevicePosition = position;
    if (mFocusButton) {
        mFocusButton->setEnabled(mVideoCamera->isFocusPointOfInterestSupported());
    }
    if (mFlashButton) {
        mFlashButton->setEnabled(mVideoCamera->hasTorch());
    }
    updateFlashState();
    mVideoCamera->setFocusPoint(pf::CGPointMake(0.5, 0.5));
}

// Once the album list covers this screen, viewDidDisappear drops the views; the recorded segments
// stay for the way back.
void ZRVideoCameraViewController::onLibrary() {
    auto albums = ZRAssetsGroupsViewController::create();
    if (auto* navigation = navigationController(); navigation && albums) {
        navigation->pushViewController(albums, true);
    }
}

void ZRVideoCameraViewController::assetsLibraryManagerDidUpdatePosterImage(
    const std::shared_ptr<ALAssetsLibraryManager>& manager) {
    // The news can come while the views are dropped. Nothing is lost then, since loadView asks the
    // manager for the poster image itself.
    if (mLibraryButton && manager) {
        mLibraryButton->setImage(manager->posterImage(), pf::UIControlStateNormal);
    }
}

// ---- help overlay

void ZRVideoCameraViewController::showHelpPage(const char* name) {
    if (mHelpView) {
        mHelpView->setImage(image(name));
    }
}

void ZRVideoCameraViewController::scheduleHidesHelpView() {
    auto weak = weakSelf();
    // loadView can schedule the hiding again while an earlier one is still waiting. Cancelling
    // that one keeps the page from being raised twice and gives the page its full time on the new
    // view.
    if (mHelpToken != 0) {
        pf::RunLoop::main()->cancelPerform(mHelpToken);
    }
    mHelpToken = pf::RunLoop::main()->performAfterDelay(
        [weak] {
            if (auto screen = weak.lock()) {
                screen->mHelpToken = 0;
                screen->hidesHelpView();
            }
        },
        kHelpPageDuration, {pf::kDefaultRunLoopMode}, this);
}

void ZRVideoCameraViewController::hidesHelpView() {
    // Raised even if the view has gone meanwhile: from 2 the page goes to 3, past what loadView
    // shows, so the guide does not come back on this screen.
    ++mCurrentHelpPage;
    if (mHelpView) {
        mHelpView->removeFromSuperview();
        mHelpView.reset();
    }
}
