#pragma once

#include "media/cache/MCWebVideoManager.h"
#include "platform/av/core/CMTime.h"
#include "platform/av/core/playback/AVPlayer.h"
#include "platform/ui/kit/UIWindow.h"
#include "widgets/views/ZRDetectingViewDelegate.h"

#include <memory>
#include <string>

namespace pf {
class UIImage;
class UIImageView;
class URL;
} // namespace pf

class MMRadialProgressView;
class ZRInternalPlayerView;

// Plays one video in a window of its own above the status bar: the snapshot grows from the source view's place to
// the whole screen, a remote video comes through the web cache under a radial progress view, the video plays once
// in a square the width of the screen, and a touch anywhere (or the video's end) shrinks everything back to the
// source view's place and closes the window. One at a time. Main thread only.
class ZRFullScreenMovieView : public pf::UIWindow,
                              public ZRDetectingViewDelegate,
                              public MCWebVideoManagerDelegate {
public:
    static constexpr pf::CGFloat kProgressSize = 50;
    static constexpr double kAnimationDuration = 0.25;
    static constexpr double kTickInterval = 0.1;

    // Opens a view for the URL (a local path when it begins with "/") growing from the source view; ignored while
    // one is open or for an empty URL.
    static void playMovieWithURLString(const std::string& URLString, pf::UIView* fromView,
                                       std::shared_ptr<const pf::UIImage> snapshot);
    // The open view; null while none is open.
    static std::shared_ptr<ZRFullScreenMovieView> openView();

    // A screen-wide window whose background and snapshot start at the source rectangle (window coordinates).
    static std::shared_ptr<ZRFullScreenMovieView> create(pf::CGRect originalFrame, const std::string& URLString,
                                                         std::shared_ptr<const pf::UIImage> snapshot);
    ~ZRFullScreenMovieView() override;

    void show();
    void startPlaying();
    void doPlay();
    void pause();
    void dismiss();

    const std::string& URLString() const { return mURLString; }
    pf::CGRect originalFrame() const { return mOriginalFrame; }
    pf::AVPlayer* player() const { return mPlayer.get(); }
    pf::UIImageView* imageView() const { return mImageView.get(); }
    ZRInternalPlayerView* playerView() const { return mPlayerView.get(); }
    MMRadialProgressView* progressView() const { return mProgressView.get(); }
    const char* className() const override { return "ZRFullScreenMovieView"; }

    void detectingViewDidTouchDown(ZRDetectingView& view) override;
    bool respondsToDetectingViewDidTouchDown() const override { return true; }

    void webVideoManagerDidFinishWithFileURL(MCWebVideoManager& manager,
                                             const std::shared_ptr<pf::URL>& fileURL) override;
    void webVideoManagerDidFailWithError(MCWebVideoManager& manager, const std::shared_ptr<pf::Error>& error) override;
    void webVideoManagerDidUpdateProgress(MCWebVideoManager& manager, float progress) override;

private:
    void setUp(pf::CGRect originalFrame, const std::string& URLString, std::shared_ptr<const pf::UIImage> snapshot);
    void tick();
    void removeTimeObserver();
    std::shared_ptr<ZRFullScreenMovieView> selfRef();

    std::string mURLString;
    pf::CGRect mOriginalFrame = pf::CGRectZero;
    std::shared_ptr<pf::UIView> mBackgroundView;
    std::shared_ptr<pf::UIImageView> mImageView;
    std::shared_ptr<ZRDetectingView> mDetectingView;
    std::shared_ptr<pf::AVPlayer> mPlayer;
    std::shared_ptr<ZRInternalPlayerView> mPlayerView;
    std::shared_ptr<MMRadialProgressView> mProgressView;
    std::shared_ptr<pf::URL> mFileURL;
    pf::CMTime mCurrentTime = pf::kCMTimeZero;
    pf::AVPlayer::TimeObserver mPlayerObserver = 0;
    bool mStarted = false;
    bool mDownloading = false; // a video load asked of the cache and not answered yet
    bool mDismissing = false;
};
