/*
 * Lets the user cut a time window out of a movie: a strip of one picture per second lies under a
 * preview, and two handles, the window between them and the strip's scroll position together set
 * the start and the length. A gesture that ends goes through updateTimes to cuttingVideo, which
 * exports the range in the background; trimFinished then makes the new file the current movie and
 * cuttingVideoCompleted shows and plays it. mCuttingDirectory holds the path of the movie to play
 * and hand on: the source at first, later the latest finished trim. The screen's state is changed
 * on the main queue; background work holds the screen weakly and posts its results back. A running
 * number, mTrims, tells the current trim from those it has replaced.
 */
#include "app/recording/ZRVideoCuttingViewController.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/globals/ZRGlobals.h"
#include "app/recording/ZRRecordingButtons.h"
#include "app/recording/ZRVideoFilterViewController.h"
#include "media/capture/ZRVideoCamera.h"
#include "media/playback/ZRPlayerView.h"
#include "platform/av/core/AVAsset.h"
#include "platform/av/core/AVAssetExportSession.h"
#include "platform/av/core/AVAssetImageGenerator.h"
#include "platform/av/core/AVAssetTrack.h"
#include "platform/av/core/AVComposition.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/AVVideoComposition.h"
#include "platform/base/DispatchQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Number.h"
#include "platform/net/URL.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "widgets/controls/ZRSnapshotView.h"

namespace {

// Width of the left veil before the first drag and also the x at which the window starts, so that
// the left handle, placed at 0, reaches over the window's edge.
constexpr pf::CGFloat kVeilWidth = 10;
constexpr pf::CGFloat kEdgeHeight = 3;
// The file a trim writes, beside the result; each trim its own, so a trim replaced while it runs (whose cancel removes
// its file) never touches the next one's.
std::string trimmingFileName(std::uint64_t trim) {
    return "BBqYw5JiQfem5IVmaj0T1A.trimming-" + std::to_string(trim) + ".mp4";
}

pf::UIColor windowBlue() {
    return pf::UIColor::colorWithRed(62 / 255.0, 169 / 255.0, 231 / 255.0, 1);
}

// Whole seconds of a duration, truncated; 0 for one that is not a number of a positive time scale.
std::int32_t wholeSeconds(pf::CMTime duration) {
    // The time scale is tested before the division below, which would otherwise divide by zero. A
    // value of 4740 at a time scale of 600 is 7.9 s and gives 7.
    if (!pf::CMTIME_IS_NUMERIC(duration) || duration.timescale <= 0 || duration.value <= 0) {
        return 0;
    }
    const std::int64_t seconds = duration.value / duration.timescale;
    // The 64-bit quotient is capped before the cast, since a huge duration would not fit the
    // 32-bit result.
    return static_cast<std::int32_t>(std::min<std::int64_t>(seconds, std::numeric_limits<std::int32_t>::max()));
}

} // namespace

// A generator for the strip's pictures and the preview's cover; null when none can be made for the
// asset.
std::shared_ptr<pf::AVAssetImageGenerator>
ZRVideoCuttingViewController::coverGenerator(const std::shared_ptr<pf::AVURLAsset>& asset) {
    auto generator = pf::AVAssetImageGenerator::assetImageGeneratorWithAsset(asset);
    if (generator) {
        // Recordings are often stored turned, with the rotation kept as a transform of the track;
        // without this the pictures would come out lying on their side.
        generator->setAppliesPreferredTrackTransform(true);
        // An upper bound only: larger frames are scaled down with their proportions kept, which
        // limits the memory one picture takes.
        generator->setMaximumSize(pf::CGSizeMake(2000, 2000));
    }
    return generator;
}

// Reads one frame and redraws it as a square of kPictureSize pixels. Null when the frame cannot be
// read, which callers have to expect. It uses nothing of the screen, so the background queue can
// run it after the screen is gone.
std::shared_ptr<const pf::UIImage>
ZRVideoCuttingViewController::coverImageAtSecond(pf::AVAssetImageGenerator& generator, std::int32_t second) {
    pf::CGImageRef picture = generator.copyCGImageAtTime(pf::CMTimeMake(second, 1), nullptr, nullptr);
    if (!picture) {
        return nullptr;
    }
    const pf::CGFloat side = kPictureSize;
    // Scale 1 makes a point of this context one pixel, so the picture has the same size on every
    // display.
    pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(side, side), false, 1);
    pf::UIImage::imageWithCGImage(picture)->drawInRect(pf::CGRectMake(0, 0, side, side));
    return pf::UIGraphicsEndImageContextTakingImage();
}

// The screen has to be owned by a shared pointer before initWithPath runs, because a long movie
// starts its first trim there and the trim takes a weak reference to the screen.
std::shared_ptr<ZRVideoCuttingViewController>
ZRVideoCuttingViewController::createWithPath(const std::string& moviePath) {
    auto screen = std::make_shared<ZRVideoCuttingViewController>();
    if (!screen->initWithPath(moviePath)) {
        return nullptr;
    }
    return screen;
}

// Sets the first window to the start of the movie, as long as kMaxDuration allows. An empty path
// still gives a valid screen, but one without an asset, pictures or playback.
bool ZRVideoCuttingViewController::initWithPath(const std::string& moviePath) {
    if (!initForFullScreenLayout()) {
        return false;
    }
    mMoviePath = moviePath;
    if (!moviePath.empty()) {
        // Without precise timing the asset opens faster, and its duration may be an estimate; the
        // code below works in whole seconds anyway.
        auto options = pf::Dictionary::create(
            {{pf::AVURLAssetPreferPreciseDurationAndTimingKey, pf::Number::numberWithBool(false)}});
        mUrlAsset = pf::AVURLAsset::URLAssetWithURL(pf::URL::fileURLWithPath(moviePath), options);
        mTotalSeconds = mUrlAsset ? wholeSeconds(mUrlAsset->duration()) : 0;
        // A movie of 7.9 s counts as 7 s, so its first window is 7 s long, provided kMaxDuration
        // is not smaller.
        mTempDuration = std::min(kMaxDuration, static_cast<float>(mTotalSeconds));
        mOriginTime = 0;
        mEndedTime = mTempDuration;
        mImageOffset = 0;
        mCuttingDirectory = moviePath;
        // Only a movie over the limit is trimmed at once. A shorter one, or one exactly at the
        // limit, is played and handed on untouched until the user moves something.
        if (mTotalSeconds > kMaxDuration) {
            cuttingVideo();
        }
    }
    return true;
}

// Both releases may have run before; they reset pointers and clear containers, so a second pass
// finds nothing left to do.
ZRVideoCuttingViewController::~ZRVideoCuttingViewController() {
    releaseUI();
    releaseOthers();
}

std::shared_ptr<ZRVideoCuttingViewController> ZRVideoCuttingViewController::self() {
    return std::static_pointer_cast<ZRVideoCuttingViewController>(selfRef());
}

// Null for a second outside the strip. After releaseUI the list is empty, so a picture that
// arrives late finds no view and is dropped.
pf::UIImageView* ZRVideoCuttingViewController::coverView(int second) const {
    return second >= 0 && size_t(second) < mCoverView.size() ? mCoverView[size_t(second)].get() : nullptr;
}

// The x at which the movie ends on the unscrolled strip. The screen's width W stands for 15 s, so
// at W = 320 a movie of 9 s ends at 192, while one of 15 s or more reaches the full 320.
pf::CGFloat ZRVideoCuttingViewController::stripEnd() const {
    const pf::CGFloat W = gScreenBounds.size.width;
    return std::min(W, mTotalSeconds * W / 15);
}

void ZRVideoCuttingViewController::loadView() {
    ZRViewController::loadView();
    const pf::CGFloat W = gScreenBounds.size.width;
    // The views belong to the screen, so their callbacks hold it weakly; a strong reference would
    // form a cycle and the screen would never be freed.
    std::weak_ptr<ZRVideoCuttingViewController> weak = self();
    mWrapperView->setBackgroundColor(gColorBackground);

    mBackButton = ZRRecordingButtons::back(pf::CGRectMake(0, 0, 44, 44), weak,
                                           ZRRecordingButtons::call(weak, &ZRVideoCuttingViewController::onBack));
    mWrapperView->addSubview(mBackButton);

    mNextButton = ZRRecordingButtons::next(W, 44, pf::localizedString("NEXT_STEP"), weak,
                                           ZRRecordingButtons::call(weak, &ZRVideoCuttingViewController::onNext));
    mWrapperView->addSubview(mNextButton);

    mTitleLabel = pf::UIView::create<pf::UILabel>(pf::CGRectMake(120, 0, 80, 44));
    mTitleLabel->setBackgroundColor(gColorClear);
    mTitleLabel->setTextAlignment(pf::UITextAlignmentCenter);
    mTitleLabel->setTextColor(gColorWhite);
    mTitleLabel->setFont(pf::UIFont::systemFontOfSize(19));
    mTitleLabel->setText(pf::localizedString("SHEAR"));
    mWrapperView->addSubview(mTitleLabel);

    mSnapshotView = ZRSnapshotView::create(pf::CGRectMake(0, 44, W, W), pf::UIActivityIndicatorViewStyleWhiteLarge);
    mSnapshotView->playButton()->addTarget(
        weak,
        [weak](pf::UIControl&, pf::UIEvent*) {
            if (auto screen = weak.lock()) {
                screen->onPlay();
            }
        },
        pf::UIControlEventTouchUpInside);
    mWrapperView->addSubview(mSnapshotView);

    mSoundButton = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    mSoundButton->setFrame(pf::CGRectMake(20, 20, 40, 40));
    mSoundButton->setImage(pf::UIImage::imageNamed("camera/video_btn_sound_on.png"), pf::UIControlStateNormal);
    mSoundButton->setShowsTouchWhenHighlighted(false);
    mSoundButton->setSelected(false);
    mSoundButton->addTarget(
        weak,
        [weak](pf::UIControl&, pf::UIEvent*) {
            if (auto screen = weak.lock()) {
                screen->changeSound();
            }
        },
        pf::UIControlEventTouchUpInside);
    mSnapshotView->addSubview(mSoundButton);

    const pf::CGFloat stripY = W + 59;
    mScrollView = pf::UIView::create<pf::UIScrollView>(pf::CGRectMake(0, stripY, W, kStripHeight));
    mScrollView->setDelegate(std::static_pointer_cast<pf::UIScrollViewDelegate>(self()));
    mScrollView->setBackgroundColor(gColorBackground);
    mScrollView->setBounces(false);
    mScrollView->setShowsHorizontalScrollIndicator(false);
    mScrollView->setShowsVerticalScrollIndicator(false);
    // The content is as wide as the whole movie at W / 15 points per second: 30 s at W = 320 gives
    // 640, twice the visible width. A movie of up to 15 s fits and leaves nothing to scroll.
    mScrollView->setContentSize(pf::CGSizeMake(mTotalSeconds * W / 15, kStripHeight));
    mWrapperView->addSubview(mScrollView);

    // At most kMaxCovers pictures are made, however long the movie is. The size of this list also
    // tells selectVideoCoverImage how many frames to read.
    mCoverView.assign(size_t(std::clamp(mTotalSeconds, 0, kMaxCovers)), nullptr);
    for (size_t i = 0; i < mCoverView.size(); ++i) {
        // Each picture is one point narrower than its second, which leaves a thin gap between
        // neighbours.
        auto picture = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(i * W / 15, 0, W / 15 - 1, kStripHeight));
        picture->setContentMode(pf::UIViewContentModeScaleAspectFill);
        picture->setClipsToBounds(true);
        picture->setUserInteractionEnabled(true);
        mScrollView->addSubview(picture);
        mCoverView[i] = picture;
    }

    // The veils pass touches through to the strip beneath them.
    const pf::CGFloat K = mTempDuration * W / 15;
    const pf::UIColor veil = gColorBackground.colorWithAlphaComponent(0.6);
    mBackgroundView[0] = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(0, stripY, kVeilWidth, kStripHeight));
    // The right veil starts at the window's end and covers the rest of the screen. For a window of
    // 9 s at W = 320, K is 192, so the veil runs from 182 to 320.
    mBackgroundView[1] =
        pf::UIView::create<pf::UIImageView>(pf::CGRectMake(K - kVeilWidth, stripY, W - K + kVeilWidth, kStripHeight));
    for (const auto& view : mBackgroundView) {
        view->setBackgroundColor(veil);
        mWrapperView->addSubview(view);
    }

    const pf::CGFloat full = mTotalSeconds * W / 15;
    // The width of the window, which is also the x of the right handle. The lower bound of 0 keeps
    // a movie of no or very few seconds from giving a negative width.
    const pf::CGFloat Q = std::max<pf::CGFloat>(0, full > 320 ? 300 : full - kHandleWidth);
    // The window is clear but takes touches: a drag inside it moves the window, while a drag on
    // the veiled part beside it reaches the strip and scrolls it.
    mSlidView = pf::UIView::create(pf::CGRectMake(kVeilWidth, stripY, Q, kStripHeight));
    mSlidView->setBackgroundColor(gColorClear);
    mSlidView->setUserInteractionEnabled(true);
    auto slide = pf::UIPanGestureRecognizer::create();
    slide->addTarget(weak, [weak](pf::UIGestureRecognizer& pan) {
        if (auto screen = weak.lock()) {
            screen->slidView(pan);
        }
    });
    mSlidView->addGestureRecognizer(slide);
    mWrapperView->addSubview(mSlidView);

    mLineView[0] = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(0, 0, Q, kEdgeHeight));
    mLineView[1] = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(0, kStripHeight - kEdgeHeight, Q, kEdgeHeight));
    for (const auto& edge : mLineView) {
        edge->setBackgroundColor(windowBlue());
        mSlidView->addSubview(edge);
    }

    const char* arrows[2] = {"camera/video_icon_left.png", "camera/video_icon_right.png"};
    const pf::CGFloat handleX[2] = {0, Q};
    for (size_t i = 0; i < 2; ++i) {
        // The handles are added after the window and so lie above it; where they overlap, a touch
        // goes to the handle.
        auto handle =
            pf::UIView::create<pf::UIImageView>(pf::CGRectMake(handleX[i], stripY, kHandleWidth, kStripHeight));
        handle->setBackgroundColor(windowBlue());
        handle->layer()->setCornerRadius(5);
        handle->setUserInteractionEnabled(true);
        auto arrow = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(4.5, 33.75, 9.5, 11));
        arrow->setBackgroundColor(gColorClear);
        arrow->setImage(pf::UIImage::imageNamed(arrows[i]));
        handle->addSubview(arrow);
        auto pan = pf::UIPanGestureRecognizer::create();
        pan->addTarget(weak, [weak](pf::UIGestureRecognizer& recognizer) {
            if (auto screen = weak.lock()) {
                screen->selectViewSlid(recognizer);
            }
        });
        handle->addGestureRecognizer(pan);
        (i == 0 ? mSelectedPan0 : mSelectedPan1) = pan;
        // The handle's pan is kept as well, because selectViewSlid tells left from right by
        // comparing recognizers.
        mSelectedView[i] = handle;
        mWrapperView->addSubview(handle);
    }

    // Comes last because it needs the list of picture views, and the first picture it delivers
    // goes into the preview and starts playback.
    selectVideoCoverImage();
}

void ZRVideoCuttingViewController::viewWillDisappear(bool animated) {
    ZRViewController::viewWillDisappear(animated);
    ZRPlayerView::stopShared();
    // Muting is a setting of the shared player, not of this screen; left on, it would silence the
    // movies of the screens that follow.
    ZRPlayerView::setMuted(false);
}

void ZRVideoCuttingViewController::releaseUI() {
    mBackButton.reset();
    mNextButton.reset();
    mTitleLabel.reset();
    mSnapshotView.reset();
    mSoundButton.reset();
    if (mScrollView) {
        // Something else may still hold the scroll view for a while; without a delegate it can no
        // longer call into this screen.
        mScrollView->setDelegate(nullptr);
    }
    mScrollView.reset();
    mCoverView.clear();
    mSlidView.reset();
    for (auto* views : {&mSelectedView, &mLineView, &mBackgroundView}) {
        for (auto& view : *views) {
            view.reset();
        }
    }
    mSelectedPan0.reset();
    mSelectedPan1.reset();
    ZRViewController::releaseUI();
}

void ZRVideoCuttingViewController::releaseOthers() {
    if (mExportSession) {
        // The trim's end finds no screen; its file is removed by the cancel.
        mExportSession->cancelExport();
        mExportSession.reset();
    }
    mUrlAsset.reset();
    mMoviePath.clear();
    mCuttingDirectory.clear();
    ZRViewController::releaseOthers();
}

// Reads the frame of each second on the background queue, one after another, and sends each to the
// main queue as soon as it is ready, so the strip fills from the left.
void ZRVideoCuttingViewController::selectVideoCoverImage() {
    if (!mUrlAsset || mCoverView.empty()) {
        return;
    }
    auto generator = coverGenerator(mUrlAsset);
    const std::int32_t count = std::int32_t(mCoverView.size());
    // The reading keeps the generator, not the screen: a screen gone ends it.
    std::weak_ptr<ZRVideoCuttingViewController> weak = self();
    pf::DispatchQueue::global()->async([weak, generator, count] {
        for (std::int32_t i = 0; i < count; ++i) {
            // Tested before each frame, so once the screen is gone at most the frame being read is
            // finished.
            if (weak.expired()) {
                return;
            }
            auto image = coverImageAtSecond(*generator, i);
            pf::DispatchQueue::main()->async([weak, image, i] {
                if (auto screen = weak.lock()) {
                    screen->deliverCover(image, i);
                }
            });
        }
    });
}

// A frame that could not be read leaves its place in the strip empty. If that happens at second 0,
// playback does not start by itself.
void ZRVideoCuttingViewController::deliverCover(const std::shared_ptr<const pf::UIImage>& image, int second) {
    if (!image) {
        return;
    }
    if (auto* picture = coverView(second)) {
        picture->setImage(image);
    }
    if (second == 0) {
        showAndPlay(image);
    }
}

void ZRVideoCuttingViewController::showAndPlay(const std::shared_ptr<const pf::UIImage>& image) {
    if (!mSnapshotView) {
        return;
    }
    mSnapshotView->setImage(image);
    showPlayButton(true);
    // The picture has to be in the preview first, since onPlay passes it to the player.
    onPlay();
}

void ZRVideoCuttingViewController::showPlayButton(bool shown) {
    if (mSnapshotView) {
        mSnapshotView->playButton()->setHidden(!shown);
    }
}

// ---- the window

void ZRVideoCuttingViewController::updateTimes(pf::CGFloat rightEdge) {
    mOriginTime = float(leftHandle()->frame().origin.x) / kPointsPerSecond + mImageOffset;
    mEndedTime = mImageOffset + float(rightEdge) / kPointsPerSecond;
    mTempDuration = mEndedTime - mOriginTime;
}

// Moves the whole window with its length unchanged, and lets the handles, edges and veils follow.
// The times change only when the drag ends.
void ZRVideoCuttingViewController::slidView(pf::UIGestureRecognizer& pan) {
    ZRPlayerView::stopShared();
    if (!mSlidView || !mWrapperView) {
        return;
    }
    const pf::CGFloat W = gScreenBounds.size.width;
    const pf::CGFloat x = pan.locationInView(mWrapperView.get()).x;
    // Half the window's width in points: 6 s at W = 320 gives 64. The length is not updated during
    // the drag, so the limits stay the same throughout.
    const pf::CGFloat half = W * mTempDuration / 30;
    // With a movie of 9 s and that window, the finger is followed from 64 to 128. Beyond these
    // limits the window stays at its last position and is not pulled to the limit.
    if (half <= x && x <= stripEnd() - half) {
        mSlidView->setCenter(pf::CGPointMake(x, pf::CGRectGetMidY(mScrollView->frame())));
    }
    const pf::CGRect window = mSlidView->frame();
    const pf::CGFloat x0 = window.origin.x;
    const pf::CGFloat w0 = window.size.width;
    // Each handle starts 10 points left of the window edge it belongs to, which is the arrangement
    // loadView sets up.
    leftHandle()->setFrame(pf::CGRectMake(x0 - 10, kStripY, kHandleWidth, kStripHeight));
    rightHandle()->setFrame(pf::CGRectMake(x0 + w0 - 10, kStripY, kHandleWidth, kStripHeight));
    mLineView[0]->setFrame(pf::CGRectMake(0, 0, w0, kEdgeHeight));
    mLineView[1]->setFrame(pf::CGRectMake(0, kStripHeight - kEdgeHeight, w0, kEdgeHeight));
    leftVeil()->setFrame(pf::CGRectMake(0, kStripY, x0, kStripHeight));
    rightVeil()->setFrame(pf::CGRectMake(x0 + w0, kStripY, W - x0 - w0, kStripHeight));
    if (pan.state() == pf::UIGestureRecognizerStateEnded) {
        updateTimes(x0 + w0 + 10);
        cuttingVideo();
    }
}

// Serves both handles: it moves the one whose recognizer calls, then lays out the window, edges
// and veils again from the positions of the two.
void ZRVideoCuttingViewController::selectViewSlid(pf::UIGestureRecognizer& pan) {
    ZRPlayerView::stopShared();
    if (!mSlidView || !mWrapperView) {
        return;
    }
    const pf::CGFloat W = gScreenBounds.size.width;
    const pf::CGFloat x = pan.locationInView(mWrapperView.get()).x;
    const pf::CGFloat y = pf::CGRectGetMidY(mScrollView->frame());
    auto* left = leftHandle();
    auto* right = rightHandle();
    if (&pan == mSelectedPan0.get()) {
        // 0.2 * W is the length of three seconds on the strip and keeps the handles apart. At W =
        // 320 the left handle's centre stays at least 34 points left of the right handle's left
        // edge.
        if (x >= 10 && x <= right->frame().origin.x - 0.2 * W + 30) {
            left->setCenter(pf::CGPointMake(x, y));
        }
    } else if (&pan == mSelectedPan1.get()) {
        // The same distance seen from the other side: at W = 320 the right centre stays at least
        // 54 points right of the left handle's left edge. The upper limit keeps the handle from
        // leaving the end of the movie.
        if (x <= stripEnd() - 10 && x >= left->frame().origin.x + 0.2 * W - 10) {
            right->setCenter(pf::CGPointMake(x, y));
        }
    }
    // The handles are equally wide, so the distance between their left edges equals that between
    // their centres, and the window runs from centre to centre.
    const pf::CGFloat a = right->frame().origin.x - left->frame().origin.x;
    const pf::CGFloat x0 = left->center().x;
    mSlidView->setFrame(pf::CGRectMake(x0, kStripY, a, kStripHeight));
    mLineView[0]->setFrame(pf::CGRectMake(0, 0, a, kEdgeHeight));
    mLineView[1]->setFrame(pf::CGRectMake(0, kStripHeight - kEdgeHeight, a, kEdgeHeight));
    leftVeil()->setFrame(pf::CGRectMake(0, kStripY, x0, kStripHeight));
    rightVeil()->setFrame(pf::CGRectMake(x0 + a, kStripY, W - x0 - a, kStripHeight));
    if (pan.state() == pf::UIGestureRecognizerStateEnded) {
        updateTimes(right->frame().origin.x + kHandleWidth);
        cuttingVideo();
    }
}

void ZRVideoCuttingViewController::scrollViewDidScroll(pf::UIScrollView& scrollView) {
    ZRPlayerView::stopShared();
    // A scroll can be reported while the handles do not exist, and updateTimes reads the left one
    // without a test.
    if (!rightHandle()) {
        return;
    }
    // The times follow each scroll step, but no trim starts here; an export for each step would be
    // cancelled by the next.
    mImageOffset = std::max(0.0f, float(scrollView.contentOffset().x) / kPointsPerSecond);
    updateTimes(pf::CGRectGetMaxX(rightHandle()->frame()));
}

// The last scroll step has already set the times, so only the trim is left to start.
void ZRVideoCuttingViewController::scrollViewDidEndDecelerating(pf::UIScrollView&) {
    cuttingVideo();
}

// ---- trims

void ZRVideoCuttingViewController::cuttingVideo() {
    showPlayButton(false);
    startWaiting();
    // Each trim gets a new number before the old one is cancelled. If trim 5 replaces trim 4, the
    // end of 4 arrives with an outdated number and cannot end the wait for 5.
    const std::uint64_t trim = ++mTrims;
    if (mExportSession) {
        mExportSession->cancelExport();
        mExportSession.reset();
    }
    std::weak_ptr<ZRVideoCuttingViewController> weak = self();
    // Early failures go through the main queue too, so trimFinished runs after this method has
    // returned, just as it does for a real export.
    auto fail = [weak, trim] {
        pf::DispatchQueue::main()->async([weak, trim] {
            if (auto screen = weak.lock()) {
                screen->trimFinished(trim, pf::AVAssetExportSessionStatus::Failed, std::string());
            }
        });
    };

    auto videoTracks = mUrlAsset ? mUrlAsset->tracksWithMediaType(pf::AVMediaTypeVideo)
                                 : std::vector<std::shared_ptr<pf::AVAssetTrack>>();
    auto audioTracks = mUrlAsset ? mUrlAsset->tracksWithMediaType(pf::AVMediaTypeAudio)
                                 : std::vector<std::shared_ptr<pf::AVAssetTrack>>();
    if (videoTracks.empty()) {
        fail();
        return;
    }
    const auto& inputVideo = videoTracks.front();
    auto composition = pf::AVMutableComposition::composition();
    auto videoTrack = composition->addMutableTrackWithMediaType(pf::AVMediaTypeVideo);
    auto audioTrack = composition->addMutableTrackWithMediaType(pf::AVMediaTypeAudio);
    // The range is a start and a length, not a start and an end, in steps of 1/30 s: a start of
    // 2.5 s becomes 75/30.
    const pf::CMTimeRange range =
        pf::CMTimeRangeMake(pf::CMTimeMakeWithSeconds(mOriginTime, 30), pf::CMTimeMakeWithSeconds(mTempDuration, 30));
    if (!videoTrack->insertTimeRange(range, inputVideo, pf::kCMTimeZero)) {
        fail();
        return;
    }
    // Sound is optional: a movie without it, or one whose sound cannot be inserted, is still
    // trimmed.
    if (!audioTracks.empty()) {
        audioTrack->insertTimeRange(range, audioTracks.front(), pf::kCMTimeZero);
    }

    const pf::CGSize natural = inputVideo->naturalSize();
    // The shorter side is the same before and after a quarter turn, so the untransformed size will
    // do: 1280 x 720 asks for 720 x 720.
    const pf::CGFloat side = std::min(natural.width, natural.height);
    auto layer = pf::AVMutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack(
        composition->tracksWithMediaType(pf::AVMediaTypeVideo).front());
    layer->setOpacity(1, pf::kCMTimeZero);
    // The new track does not take over the rotation of the source track, so it is set here from
    // the source.
    layer->setTransform(inputVideo->preferredTransform(), pf::kCMTimeZero);
    auto instruction = pf::AVMutableVideoCompositionInstruction::videoCompositionInstruction();
    // The instruction has to cover the composition from start to end, so the duration is read
    // after the tracks have been filled.
    instruction->setTimeRange(pf::CMTimeRangeMake(pf::kCMTimeZero, composition->duration()));
    instruction->setLayerInstructions({layer});
    auto videoComposition = pf::AVMutableVideoComposition::videoComposition();
    videoComposition->setRenderSize(pf::CGSizeMake(side, side));
    // About 0.0333 s per frame, or 30 frames a second.
    videoComposition->setFrameDuration(pf::CMTimeMake(33333333, 1000000000));
    videoComposition->setInstructions({instruction});

    // The export writes beside the current result, which it replaces only once complete.
    const std::string directory = pf::FileUtil::join(ZRVideoCamera::cacheDirectory(), kCuttingDirectoryName);
    if (!pf::FileUtil::createDirectories(directory)) {
        fail();
        return;
    }
    const std::string output = pf::FileUtil::join(directory, trimmingFileName(trim));
    // An export does not write over an existing file. The count belongs to the screen, so an
    // earlier screen can have left a file of the same name.
    if (pf::FileUtil::exists(output)) {
        pf::FileUtil::remove(output);
    }
    auto session = pf::AVAssetExportSession::exportSessionWithAsset(composition, pf::AVAssetExportPresetPassthrough);
    session->setVideoComposition(videoComposition);
    session->setOutputFileType(pf::AVFileTypeMPEG4);
    session->setOutputURL(pf::URL::fileURLWithPath(output));
    mExportSession = session;
    // The session keeps its completion handler, so a strong reference to the session inside it
    // would keep both alive. A session already gone is reported as failed.
    std::weak_ptr<pf::AVAssetExportSession> exporter = session;
    session->exportAsynchronouslyWithCompletionHandler([weak, trim, exporter, output] {
        auto ended = exporter.lock();
        const auto status = ended ? ended->status() : pf::AVAssetExportSessionStatus::Failed;
        pf::DispatchQueue::main()->async([weak, trim, status, output] {
            if (auto screen = weak.lock()) {
                screen->trimFinished(trim, status, output);
            }
        });
    });
}

void ZRVideoCuttingViewController::trimFinished(std::uint64_t trim, pf::AVAssetExportSessionStatus status,
                                                const std::string& output) {
    if (trim != mTrims) {
        // A later trim replaced this one.
        return;
    }
    mExportSession.reset();
    const std::string result = pf::FileUtil::join(
        pf::FileUtil::join(ZRVideoCamera::cacheDirectory(), kCuttingDirectoryName), kCuttingFileName);
    // The trim counts as done only once its file lies under the result's name; if the move fails,
    // the failure steps below run.
    if (status == pf::AVAssetExportSessionStatus::Completed && pf::FileUtil::move(output, result)) {
        mCuttingDirectory = result;
        stopWaiting();
        cuttingVideoCompleted();
        return;
    }
    // A replaced trim never gets this far, so this one was cancelled for another reason; the wait
    // ends without an error message.
    if (status == pf::AVAssetExportSessionStatus::Cancelled) {
        stopWaiting();
        showPlayButton(true);
        return;
    }
    // The path is empty when the trim failed before its export began. mCuttingDirectory is left
    // alone, so the previous movie can still be played and handed on.
    if (!output.empty() && pf::FileUtil::exists(output)) {
        pf::FileUtil::remove(output);
    }
    stopWaitingWithTitle(pf::localizedString("CUTTING_VIDEO_FAILED"));
    showPlayButton(true);
}

// Shows the first picture of the new window and plays the trim. The frame comes from the source
// movie, where the trim's beginning lies at mOriginTime; a start of 5.8 s takes the frame at 5 s.
void ZRVideoCuttingViewController::cuttingVideoCompleted() {
    if (!mUrlAsset) {
        return;
    }
    auto generator = coverGenerator(mUrlAsset);
    const std::int32_t second = std::int32_t(mOriginTime);
    std::weak_ptr<ZRVideoCuttingViewController> weak = self();
    pf::DispatchQueue::global()->async([weak, generator, second] {
        if (weak.expired()) {
            return;
        }
        auto image = coverImageAtSecond(*generator, second);
        pf::DispatchQueue::main()->async([weak, image] {
            auto screen = weak.lock();
            // Playback starts from here only when the frame could be read; otherwise the preview
            // keeps its old picture and the user starts the movie with the play button.
            if (screen && image) {
                screen->showAndPlay(image);
            }
        });
    });
}

// ---- controls

void ZRVideoCuttingViewController::onPlay() {
    if (mMoviePath.empty() || !mSnapshotView) {
        return;
    }
    // The snapshot view is passed along as the place to play in, so the sound button is then
    // brought to the front to stay visible and within reach.
    ZRPlayerView::playMovieWithURLString(mCuttingDirectory, mSnapshotView->image(), mSnapshotView.get());
    if (mSoundButton) {
        mSnapshotView->bringSubviewToFront(mSoundButton.get());
    }
}

void ZRVideoCuttingViewController::changeSound() {
    if (!mSoundButton) {
        return;
    }
    // The selected state of the button stands for muted, so the new value is the opposite of the
    // present one.
    const bool muted = !mSoundButton->isSelected();
    mSoundButton->setSelected(muted);
    mSoundButton->setImage(
        pf::UIImage::imageNamed(muted ? "camera/video_btn_sound_off.png" : "camera/video_btn_sound_on.png"),
        pf::UIControlStateNormal);
    ZRPlayerView::setMuted(muted);
}

// Leaving backwards gives up the recording: the source movie is deleted, so the path must not be
// needed by the screen returned to.
void ZRVideoCuttingViewController::onBack() {
    if (!mMoviePath.empty() && pf::FileUtil::exists(mMoviePath)) {
        pf::FileUtil::remove(mMoviePath);
    }
    ZRRecordingButtons::popToScreenBefore(*this);
}

// Copies the current movie into a folder of its own and opens the effects step on the copy.
// Nothing is pushed if a step fails.
void ZRVideoCuttingViewController::onNext() {
    if (mCuttingDirectory.empty()) {
        return;
    }
    // An input without pictures goes no further.
    if (!mUrlAsset || mUrlAsset->tracksWithMediaType(pf::AVMediaTypeVideo).empty()) {
        stopWaitingWithTitle(pf::localizedString("CUTTING_VIDEO_FAILED"));
        return;
    }
    const std::string directory = pf::FileUtil::join(ZRVideoCamera::cacheDirectory(), kMoveDirectoryName);
    if (pf::FileUtil::exists(directory)) {
        // The folder is emptied so that nothing of an earlier pass remains. This happens before
        // the copy, so mCuttingDirectory must not point into it.
        pf::FileUtil::remove(directory);
    }
    const std::string movie = pf::FileUtil::join(directory, kMoveFileName);
    // The effects step starts only on a movie that is there.
    if (!pf::FileUtil::createDirectories(directory) || !pf::FileUtil::copy(mCuttingDirectory, movie)) {
        stopWaitingWithTitle(pf::localizedString("CUTTING_VIDEO_FAILED"));
        return;
    }
    if (auto* navigation = navigationController()) {
        navigation->pushViewController(ZRVideoFilterViewController::createWithPath(movie), true);
    }
}
