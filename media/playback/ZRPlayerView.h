#pragma once

#include "media/cache/MCWebVideoManager.h"
#include "platform/av/core/CMTime.h"
#include "platform/av/core/playback/AVPlayer.h"
#include "platform/ui/kit/UIView.h"

#include <cstdint>
#include <memory>
#include <string>

namespace pf {
class AVPlayerItem;
class AVPlayerLayer;
class UIImage;
class UIImageView;
class UIScrollView;
class URL;
} // namespace pf

class MMRadialProgressView;
class ZRMovie;

// The inline video player of the lists: laid over the tapped view (inside the table view that hosts it, so it scrolls
// with its cell), it shows the video's snapshot, fetches a remote video through the web cache with a radial progress
// view, plays it, counts one play of its video record each time playback starts from the beginning, repeats or fades
// out at the end, and stops when its list scrolls it out of sight. One process-wide player serves every list; the
// process-wide mute flag sets the volume of whatever it plays. Main thread only.
class ZRPlayerView : public pf::UIView, public MCWebVideoManagerDelegate {
public:
    static constexpr const char* kStateImageName = "user_center/video_btn_pause_1.png";
    static constexpr float kStateAlpha = 0.75f;
    static constexpr pf::CGFloat kProgressSize = 50;
    static constexpr double kTickInterval = 0.1;
    static constexpr double kFadeDuration = 0.25;

    // ---- the process-wide player (made on first use, kept for the life of the process)
    static std::shared_ptr<ZRPlayerView> sharedPlayer();
    // The shared player when one was made.
    static std::shared_ptr<ZRPlayerView> existingSharedPlayer();
    // Sets the mute flag and applies it to the shared player's item, if there is one.
    static void setMuted(bool muted);
    static bool isMuted();
    // Plays a bare URL (a local path when it begins with "/"): no plays are counted.
    static void playMovieWithURLString(const std::string& URLString, std::shared_ptr<const pf::UIImage> snapshot,
                                       pf::UIView* view, bool repeats = false);
    // Plays a video record, repeating; one play is counted per pass.
    static void playMovie(const std::shared_ptr<ZRMovie>& movie, std::shared_ptr<const pf::UIImage> snapshot,
                          pf::UIView* view);
    // Forwarded to the shared player; nothing when none was made.
    static void testRectInScrollView(pf::UIScrollView* scrollView);
    // A list row that shows the record now lies at the view (after its row moved, or in a new cell after a reload):
    // the shared player, when it plays that record in that list, moves over the view.
    static void followMovieInView(const std::shared_ptr<ZRMovie>& movie, pf::UIView* view);
    // The view no longer shows what it showed (its row left the list, or it shows another video): the shared player,
    // when it lies over that view, hides and stops at the next turn of the run loop unless a row showing its record
    // takes it over first (followMovieInView).
    static void viewWillLeaveMovie(pf::UIView* view);
    static void stopShared();
    static void pauseShared();
    // Stops and forgets the shared player (a test's end).
    static void resetSharedForTesting();

    ~ZRPlayerView() override;
    bool initWithFrame(pf::CGRect frame) override;

    // ---- one player
    // Keeps the record and plays its video URL, repeating.
    void startMovie(const std::shared_ptr<ZRMovie>& movie, std::shared_ptr<const pf::UIImage> snapshot,
                    pf::UIView* view);
    // Stops what plays (the kept record stays), lays the player over the view and plays the URL or local path.
    void startMovieWithURLString(const std::string& URLString, std::shared_ptr<const pf::UIImage> snapshot,
                                 pf::UIView* view, bool repeats);
    void play();
    void pause();
    void stop();
    // Stops the player when its own scroll view shows no part of it.
    void checkRectInScrollView(pf::UIScrollView* scrollView);
    // While it plays (or downloads) in a list: lays the player over the view, which lies in that list, and follows
    // that view from now on. False, and nothing changes, otherwise.
    bool followView(pf::UIView* view);
    // The view the player lies over in its list, while there is one.
    std::shared_ptr<pf::UIView> anchorView() const { return mAnchorView.lock(); }

    bool isPlaying() const { return mPlaying; }
    bool isDownloading() const { return mDownloading; }
    bool repeats() const { return mRepeats; }
    const std::shared_ptr<ZRMovie>& movie() const { return mMovie; }
    pf::AVPlayer* player() const { return mPlayer.get(); }
    pf::AVPlayerItem* playerItem() const { return mPlayerItem.get(); }
    pf::AVPlayerLayer& playerLayer() const;
    pf::UIImageView* snapshotView() const { return mSnapshotView.get(); }
    pf::UIImageView* stateView() const { return mStateView.get(); }
    MMRadialProgressView* progressView() const { return mProgressView.get(); }

    // ---- touches and hierarchy
    void touchesBegan(pf::UITouch& touch, pf::UIEvent* event) override;
    void touchesEnded(pf::UITouch& touch, pf::UIEvent* event) override;
    void willMoveToSuperview(pf::UIView* newSuperview) override;
    void layoutSubviews() override;
    const char* className() const override { return "ZRPlayerView"; }

    // ---- video cache answers
    void webVideoManagerDidFinishWithFileURL(MCWebVideoManager& manager,
                                             const std::shared_ptr<pf::URL>& fileURL) override;
    void webVideoManagerDidFailWithError(MCWebVideoManager& manager, const std::shared_ptr<pf::Error>& error) override;
    void webVideoManagerDidUpdateProgress(MCWebVideoManager& manager, float progress) override;

protected:
    std::shared_ptr<pf::CALayer> makeLayer() const override;

private:
    void startPlaying();
    void applyVolume();
    void tick();
    void playAgain();
    void removeTimeObserver();
    void removeProgressView();
    void anchorLeft(pf::UIView* view);
    std::shared_ptr<MCWebVideoManagerDelegate> videoDelegate();

    std::shared_ptr<pf::AVPlayer> mPlayer;
    std::shared_ptr<pf::AVPlayerItem> mPlayerItem;
    pf::CMTime mCurrentTime = pf::kCMTimeZero;
    std::shared_ptr<pf::UIImageView> mSnapshotView;
    std::shared_ptr<pf::UIImageView> mStateView;
    std::shared_ptr<MMRadialProgressView> mProgressView;
    std::shared_ptr<ZRMovie> mMovie;
    std::weak_ptr<pf::UIScrollView> mScrollView;
    // The view the player was laid over in its list; it moves with that view's row.
    std::weak_ptr<pf::UIView> mAnchorView;
    std::shared_ptr<pf::URL> mFileURL;
    pf::AVPlayer::TimeObserver mPlayerObserver = 0;
    bool mPlaying = false;
    bool mDownloading = false;
    bool mRepeats = false;
    // Moves on at every start and stop: a seek completion or a delayed replay of an earlier pass does nothing.
    uint64_t mPass = 0;
};
