/*
 * Shows one movie in its own window and keeps that window alive through a single static slot.
 * playMovieWithURLString() fills the slot and show() grows the snapshot; when that animation ends,
 * startPlaying() plays a local file at once or asks the web cache for a remote one, whose answer
 * leads to the same doPlay(). A periodic tick fades the snapshot once the player's time moves and
 * spots the end. The end and a touch both lead to dismiss(), which sets mDismissing so that late
 * ticks and cache answers start nothing new, shrinks the views and empties the slot.
 */
#include "media/playback/ZRFullScreenMovieView.h"

#include "app/globals/ZRGlobals.h"
#include "media/cache/MCWebCacheManager.h"
#include "media/playback/ZRInternalPlayerView.h"
#include "platform/av/core/playback/AVPlayerItem.h"
#include "platform/av/ui/AVPlayerLayer.h"
#include "platform/base/DispatchQueue.h"
#include "platform/net/URL.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIImageView.h"
#include "widgets/views/MMRadialProgressView.h"
#include "widgets/views/ZRDetectingView.h"

using namespace pf;

namespace {

// Holds the strong reference to the open window, since the animation and observer blocks capture
// it weakly; callers assign or reset it through the returned reference.
std::shared_ptr<ZRFullScreenMovieView>& openSlot() {
    static std::shared_ptr<ZRFullScreenMovieView> view;
    return view;
}

} // namespace

void ZRFullScreenMovieView::playMovieWithURLString(const std::string& URLString, UIView* fromView,
                                                   std::shared_ptr<const UIImage> snapshot) {
    // The slot stays filled until the closing animation ends, so a request made while a view is
    // still shrinking is dropped too.
    if (openSlot() || URLString.empty()) {
        return;
    }
    // A null target view means window coordinates; without a source view the window grows from an
    // empty rectangle at the origin.
    CGRect frame = fromView ? fromView->convertRectToView(fromView->bounds(), nullptr) : CGRectZero;
    auto view = create(frame, URLString, std::move(snapshot));
    openSlot() = view;
    view->show();
}

std::shared_ptr<ZRFullScreenMovieView> ZRFullScreenMovieView::openView() {
    return openSlot();
}

std::shared_ptr<ZRFullScreenMovieView> ZRFullScreenMovieView::create(CGRect originalFrame, const std::string& URLString,
                                                                     std::shared_ptr<const UIImage> snapshot) {
    auto view = UIWindow::create<ZRFullScreenMovieView>(gScreenBounds);
    if (view) {
        view->setUp(originalFrame, URLString, std::move(snapshot));
    }
    return view;
}

void ZRFullScreenMovieView::setUp(CGRect originalFrame, const std::string& URLString,
                                  std::shared_ptr<const UIImage> snapshot) {
    mURLString = URLString;
    mOriginalFrame = originalFrame;
    setBackgroundColor(UIColor::clearColor());
    setWindowLevel(UIWindowLevelStatusBar + 1);
    setUserInteractionEnabled(true);

    // Subviews are added from back to front: background, snapshot, then the touch detector, which
    // has to stay on top to receive a touch anywhere.
    mBackgroundView = UIView::create(originalFrame);
    mBackgroundView->setBackgroundColor(UIColor::blackColor());
    mBackgroundView->setAlpha(0.95f);
    addSubview(mBackgroundView);

    mImageView = UIView::create<UIImageView>(originalFrame);
    mImageView->setImage(std::move(snapshot));
    mImageView->setContentMode(UIViewContentModeScaleAspectFit);
    mImageView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(mImageView);

    mDetectingView = UIView::create<ZRDetectingView>(gScreenBounds);
    mDetectingView->setDelegate(std::static_pointer_cast<ZRDetectingViewDelegate>(selfRef()));
    addSubview(mDetectingView);
}

ZRFullScreenMovieView::~ZRFullScreenMovieView() {
    // Covers a window released without dismiss(): the observer is taken off its player before the
    // player goes.
    if (mPlayer) {
        if (mPlayerObserver) {
            mPlayer->removeTimeObserver(mPlayerObserver);
        }
        mPlayer->pause();
    }
}

std::shared_ptr<ZRFullScreenMovieView> ZRFullScreenMovieView::selfRef() {
    return std::dynamic_pointer_cast<ZRFullScreenMovieView>(std::const_pointer_cast<Object>(self()));
}

void ZRFullScreenMovieView::show() {
    setHidden(false);
    std::weak_ptr<ZRFullScreenMovieView> weak = selfRef();
    UIView::animateWithDuration(
        kAnimationDuration,
        [weak] {
            if (auto self = weak.lock()) {
                self->mBackgroundView->setFrame(gScreenBounds);
                self->mImageView->setFrame(gScreenBounds);
            }
        },
        [weak](bool) {
            if (auto self = weak.lock()) {
                self->startPlaying();
            }
        });
}

void ZRFullScreenMovieView::startPlaying() {
    // mPlayer is still null during a download, so mStarted is what blocks a second load;
    // mDismissing covers a touch made while the window was growing.
    if (mPlayer || mStarted || mDismissing) {
        return;
    }
    mStarted = true;
    mFileURL.reset();
    if (!mURLString.empty() && mURLString.front() == '/') {
        mFileURL = URL::fileURLWithPath(mURLString);
        doPlay();
        return;
    }
    CGFloat width = gScreenBounds.size.width, height = gScreenBounds.size.height;
    mProgressView = UIView::create<MMRadialProgressView>(
        CGRectMake((width - kProgressSize) / 2, (height - kProgressSize) / 2, kProgressSize, kProgressSize));
    addSubview(mProgressView);
    mProgressView->setCenter(mBackgroundView->center());
    // The progress view was added last and would lie over the detector, so the detector is raised
    // again to keep a touch on it working.
    bringSubviewToFront(mDetectingView.get());
    // Set before the request, so that an answer arriving inside the call clears it and it does not
    // stay set afterwards.
    mDownloading = true;
    MCWebCacheManager::sharedManager()->loadVideoWithURLString(mURLString, selfRef());
}

void ZRFullScreenMovieView::doPlay() {
    if (mPlayer || !mFileURL || mDismissing) {
        return;
    }
    mPlayer = AVPlayer::playerWithURL(mFileURL);
    CGFloat width = gScreenBounds.size.width, height = gScreenBounds.size.height;
    // Centres a square as wide as the screen: on a 320 by 480 screen, (480 - 320) / 2 puts it at y
    // = 80 with sides of 320.
    mPlayerView = UIView::create<ZRInternalPlayerView>(CGRectMake(0, (height - width) / 2, width, width));
    mPlayerView->playerLayer().setPlayer(mPlayer);
    mPlayerView->setContentMode(UIViewContentModeScaleAspectFit);
    mPlayerView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight |
                                     UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    // This puts the picture above the snapshot but under the detector, so a touch on the video
    // still dismisses.
    insertSubviewBelowSubview(mPlayerView, mDetectingView.get());
    mCurrentTime = kCMTimeZero;
    std::weak_ptr<ZRFullScreenMovieView> weak = selfRef();
    mPlayerObserver = mPlayer->addPeriodicTimeObserverForInterval(CMTimeMakeWithSeconds(kTickInterval, 1000000000),
                                                                  DispatchQueue::main(), [weak](CMTime) {
                                                                      if (auto self = weak.lock()) {
                                                                          self->tick();
                                                                      }
                                                                  });
    mPlayer->play();
}

void ZRFullScreenMovieView::tick() {
    if (!mPlayer || mDismissing) {
        return;
    }
    CMTime now = mPlayer->currentTime();
    // Until the time has moved past the last one seen, no playback has been shown to happen, so
    // the snapshot stays.
    if (CMTIME_IS_INVALID(now) || CMTimeCompare(now, mCurrentTime) <= 0) {
        return;
    }
    mCurrentTime = now;
    auto item = mPlayer->currentItem();
    CMTime duration = item ? item->duration() : kCMTimeInvalid;
    // An invalid or indefinite duration gives no end to compare with, so only a known one can
    // close the window.
    if (CMTIME_IS_VALID(duration) && !CMTIME_IS_INDEFINITE(duration) && CMTimeCompare(now, duration) >= 0) {
        dismiss();
        return;
    }
    std::weak_ptr<UIImageView> imageView = mImageView;
    auto image = mImageView;
    UIView::animateWithDuration(
        kAnimationDuration, [image] { image->setAlpha(0); },
        [imageView, weak = std::weak_ptr<ZRFullScreenMovieView>(selfRef())](bool) {
            auto self = weak.lock();
            auto view = imageView.lock();
            // dismiss() may have begun during the fade and needs the snapshot for its own
            // animation, so it is then left in place.
            if (self && view && !self->mDismissing) {
                view->removeFromSuperview();
            }
        });
}

void ZRFullScreenMovieView::removeTimeObserver() {
    if (mPlayer && mPlayerObserver) {
        mPlayer->removeTimeObserver(mPlayerObserver);
    }
    mPlayerObserver = 0;
}

// Ends more than the sound and picture: the observer goes and a pending load is cancelled, and
// doPlay() adds no new observer to an existing player.
void ZRFullScreenMovieView::pause() {
    if (mPlayer) {
        mPlayer->pause();
    }
    removeTimeObserver();
    if (mDownloading) {
        mDownloading = false;
        MCWebCacheManager::sharedManager()->cancelForVideoDelegate(selfRef());
    }
}

void ZRFullScreenMovieView::dismiss() {
    if (mDismissing) {
        return;
    }
    mDismissing = true;
    pause();
    // The fade may already have taken the snapshot out; it is put back on top so that it covers
    // the video while everything shrinks.
    if (mImageView->superview() == this) {
        bringSubviewToFront(mImageView.get());
    } else {
        addSubview(mImageView);
    }
    std::weak_ptr<ZRFullScreenMovieView> weak = selfRef();
    CGRect back = mOriginalFrame;
    UIView::animateWithDuration(
        kAnimationDuration,
        [weak, back] {
            if (auto self = weak.lock()) {
                self->mBackgroundView->setFrame(back);
                if (self->mPlayerView) {
                    self->mPlayerView->setFrame(back);
                }
                self->mImageView->setFrame(back);
                self->mImageView->setAlpha(1);
            }
        },
        [weak](bool) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            self->setHidden(true);
            if (self->mPlayer) {
                self->mPlayer->pause();
                if (self->mPlayerView) {
                    self->mPlayerView->playerLayer().setPlayer(nullptr);
                }
                self->mPlayer.reset();
            }
            // The local reference keeps the window alive until this block ends, even when the slot
            // held the last other one; a slot holding a different view is left alone.
            if (openSlot() == self) {
                openSlot().reset();
            }
        });
}

void ZRFullScreenMovieView::detectingViewDidTouchDown(ZRDetectingView&) {
    dismiss();
}

void ZRFullScreenMovieView::webVideoManagerDidFinishWithFileURL(MCWebVideoManager&, const std::shared_ptr<URL>& fileURL) {
    // The load has been answered, so a later pause() must not cancel it.
    mDownloading = false;
    if (mDismissing) {
        return;
    }
    if (mProgressView) {
        mProgressView->removeFromSuperview();
        mProgressView.reset();
    }
    mFileURL = fileURL;
    doPlay();
}

void ZRFullScreenMovieView::webVideoManagerDidFailWithError(MCWebVideoManager&, const std::shared_ptr<Error>&) {
    // Cleared before pause(), which would otherwise cancel a load that has already ended.
    mDownloading = false;
    pause();
}

void ZRFullScreenMovieView::webVideoManagerDidUpdateProgress(MCWebVideoManager&, float progress) {
    if (mProgressView) {
        mProgressView->setProgress(progress);
    }
}
