/*
 * Plays movies inline through one shared player view, created on first use and moved from place to
 * place. Starting a movie first stops the old one, then puts the player into the enclosing table,
 * or into the given view when there is none, and plays a local file or waits for the web cache.
 * From then on tick() counts plays, fades the snapshot and handles the end by looping or stopping.
 * mPass grows at each start of playback and each stop, and delayed blocks compare it with the
 * value they captured so that they leave newer playback alone.
 */
#include "media/playback/ZRPlayerView.h"

#include "core/model/ZRMovie.h"
#include "media/cache/MCWebCacheManager.h"
#include "platform/av/core/AVAudioMix.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/playback/AVPlayerItem.h"
#include "platform/av/ui/AVPlayerLayer.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/RunLoop.h"
#include "platform/net/URL.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UITableView.h"
#include "widgets/views/MMRadialProgressView.h"

using namespace pf;

namespace {

// Empty until sharedPlayer() fills it; existingSharedPlayer() reads it without creating a player,
// so muting, scrolling or stopping makes none.
std::shared_ptr<ZRPlayerView>& sharedSlot() {
    static std::shared_ptr<ZRPlayerView> player;
    return player;
}

// Kept outside the player so that muting before one exists still counts: applyVolume() reads it
// when an item is made.
bool gMuted = false;

} // namespace

// ---- the process-wide player

std::shared_ptr<ZRPlayerView> ZRPlayerView::sharedPlayer() {
    auto& slot = sharedSlot();
    if (!slot) {
        slot = UIView::create<ZRPlayerView>(CGRectZero);
    }
    return slot;
}

std::shared_ptr<ZRPlayerView> ZRPlayerView::existingSharedPlayer() {
    return sharedSlot();
}

void ZRPlayerView::setMuted(bool muted) {
    gMuted = muted;
    if (auto player = existingSharedPlayer()) {
        player->applyVolume();
    }
}

bool ZRPlayerView::isMuted() {
    return gMuted;
}

void ZRPlayerView::playMovieWithURLString(const std::string& URLString, std::shared_ptr<const UIImage> snapshot,
                                          UIView* view, bool repeats) {
    auto player = sharedPlayer();
    player->mMovie.reset(); // a bare URL counts no plays
    player->startMovieWithURLString(URLString, std::move(snapshot), view, repeats);
}

void ZRPlayerView::playMovie(const std::shared_ptr<ZRMovie>& movie, std::shared_ptr<const UIImage> snapshot,
                             UIView* view) {
    sharedPlayer()->startMovie(movie, std::move(snapshot), view);
}

void ZRPlayerView::testRectInScrollView(UIScrollView* scrollView) {
    if (auto player = existingSharedPlayer()) {
        player->checkRectInScrollView(scrollView);
    }
}

void ZRPlayerView::followMovieInView(const std::shared_ptr<ZRMovie>& movie, UIView* view) {
    auto player = existingSharedPlayer();
    // A player started from a bare URL has no movie to compare, so it never follows a row through
    // this call.
    if (!player || !movie || !view || !player->mMovie) {
        return;
    }
    // A list that loaded its page again shows the same video (the same id) in a new record: the player follows it
    // and counts its plays on the record the row shows.
    if ((player->mMovie == movie || player->mMovie->isEqual(*movie)) && player->followView(view)) {
        player->mMovie = movie;
    }
}

void ZRPlayerView::viewWillLeaveMovie(UIView* view) {
    if (auto player = existingSharedPlayer()) {
        player->anchorLeft(view);
    }
}

void ZRPlayerView::stopShared() {
    if (auto player = existingSharedPlayer()) {
        player->stop();
    }
}

void ZRPlayerView::pauseShared() {
    if (auto player = existingSharedPlayer()) {
        player->pause();
    }
}

void ZRPlayerView::resetSharedForTesting() {
    if (auto player = existingSharedPlayer()) {
        // Stopping comes before the slot is emptied, so the observer and any cache request end
        // even if someone else still holds the player.
        player->stop();
        player->mMovie.reset();
    }
    sharedSlot().reset();
    gMuted = false;
}

// ---- one player

ZRPlayerView::~ZRPlayerView() {
    // stop() cannot do this work here: it takes a shared pointer to this view, and no owner is
    // left once the destructor runs.
    if (mPlayer && mPlayerObserver) {
        mPlayer->removeTimeObserver(mPlayerObserver);
    }
    if (mPlayer) {
        mPlayer->pause();
    }
}

bool ZRPlayerView::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) {
        return false;
    }
    setBackgroundColor(UIColor::blackColor());
    mSnapshotView = UIView::create<UIImageView>(bounds());
    addSubview(mSnapshotView);
    mStateView = UIImageView::createWithImage(UIImage::imageNamed(kStateImageName));
    mStateView->setAlpha(kStateAlpha);
    mStateView->setHidden(true);
    addSubview(mStateView);
    return true;
}

// playerLayer() casts the layer without a check and relies on this type.
std::shared_ptr<CALayer> ZRPlayerView::makeLayer() const {
    return AVPlayerLayer::layer();
}

AVPlayerLayer& ZRPlayerView::playerLayer() const {
    return static_cast<AVPlayerLayer&>(*layer());
}

std::shared_ptr<MCWebVideoManagerDelegate> ZRPlayerView::videoDelegate() {
    return std::dynamic_pointer_cast<ZRPlayerView>(std::const_pointer_cast<Object>(self()));
}

void ZRPlayerView::startMovie(const std::shared_ptr<ZRMovie>& movie, std::shared_ptr<const UIImage> snapshot,
                              UIView* view) {
    // stop() does not touch mMovie, so the new record survives the restart below; a missing movie
    // or URL becomes an empty string, which only stops the old playback.
    mMovie = movie;
    startMovieWithURLString(movie && movie->videoUrl() ? *movie->videoUrl() : std::string(), std::move(snapshot),
                            view, true);
}

void ZRPlayerView::startMovieWithURLString(const std::string& URLString, std::shared_ptr<const UIImage> snapshot,
                                           UIView* view, bool repeats) {
    // stop() takes the view out of its superview, which may hold the last reference, so this one
    // keeps the view alive until the method ends.
    auto keep = videoDelegate();
    // Has to come before the weak references below are set, because leaving a superview makes
    // willMoveToSuperview() clear them.
    stop();
    if (URLString.empty() || !view) {
        return;
    }
    mRepeats = repeats;
    mSnapshotView->setImage(std::move(snapshot));
    mSnapshotView->setHidden(false);
    mSnapshotView->setAlpha(1);
    // stop() runs pause(), which shows the state image when a movie was playing or loading.
    mStateView->setHidden(true);

    UIView* host = view;
    CGRect frame = view->bounds();
    mScrollView.reset();
    mAnchorView.reset();
    // Looks for the nearest enclosing table. There the player becomes a child of the table, not of
    // the row, with the row's rectangle converted to the table's coordinates; the two weak
    // references later match scrolling and departing rows to this player.
    for (UIView* v = view->superview(); v; v = v->superview()) {
        if (auto* table = dynamic_cast<UITableView*>(v)) {
            host = table;
            frame = view->convertRectToView(view->bounds(), table);
            mScrollView = std::static_pointer_cast<UIScrollView>(std::const_pointer_cast<Object>(table->self()));
            mAnchorView = std::static_pointer_cast<UIView>(std::const_pointer_cast<Object>(view->self()));
            break;
        }
    }
    setFrame(frame);
    setAlpha(1);
    setHidden(false);
    host->addSubview(std::static_pointer_cast<UIView>(std::const_pointer_cast<Object>(self())));

    if (URLString.front() == '/') {
        mFileURL = URL::fileURLWithPath(URLString);
        startPlaying();
        return;
    }
    // Set before the request, because the finish and failure handlers ignore an answer while the
    // flag is clear, even one given inside the call.
    mDownloading = true;
    mProgressView = UIView::create<MMRadialProgressView>(CGRectMake(0, 0, kProgressSize, kProgressSize));
    addSubview(mProgressView);
    setNeedsLayout();
    MCWebCacheManager::sharedManager()->loadVideoWithURLString(URLString, videoDelegate());
}

void ZRPlayerView::startPlaying() {
    if (!mPlayer) {
        mPlayerItem = AVPlayerItem::playerItemWithURL(mFileURL);
        // The mix is put on the item before a player exists for it, so playback starts with the
        // current mute setting.
        applyVolume();
        mPlayer = AVPlayer::playerWithPlayerItem(mPlayerItem);
    }
    playerLayer().setPlayer(mPlayer);
    // Zero marks a fresh pass: the first tick that moves beyond it counts the play and fades the
    // snapshot.
    mCurrentTime = kCMTimeZero;
    removeTimeObserver();
    ++mPass;
    std::weak_ptr<ZRPlayerView> weak = std::static_pointer_cast<ZRPlayerView>(videoDelegate());
    // 100000000 / 1000000000 is one tick every 0.1 seconds, on the main queue; the weak capture
    // stops the observer from keeping the view alive.
    mPlayerObserver = mPlayer->addPeriodicTimeObserverForInterval(
        CMTimeMake(100000000, 1000000000), DispatchQueue::main(), [weak](CMTime) {
            if (auto self = weak.lock()) {
                self->tick();
            }
        });
    play();
}

void ZRPlayerView::applyVolume() {
    if (!mPlayerItem || !mPlayerItem->asset()) {
        return;
    }
    // Builds one entry for each audio track, at volume 0 or 1 from time zero, and replaces the
    // item's whole mix, so a mute change also reaches a movie that is already playing.
    std::vector<std::shared_ptr<AVAudioMixInputParameters>> inputs;
    for (const auto& track : mPlayerItem->asset()->tracksWithMediaType(AVMediaTypeAudio)) {
        auto input = AVMutableAudioMixInputParameters::audioMixInputParametersWithTrack(track);
        input->setVolume(gMuted ? 0.0f : 1.0f, kCMTimeZero);
        inputs.push_back(std::move(input));
    }
    auto mix = AVMutableAudioMix::audioMix();
    mix->setInputParameters(std::move(inputs));
    mPlayerItem->setAudioMix(std::move(mix));
}

void ZRPlayerView::tick() {
    if (!mPlayer) {
        return;
    }
    CMTime now = mPlayer->currentTime();
    if (CMTIME_IS_INVALID(now) || CMTimeCompare(now, mCurrentTime) <= 0) {
        return;
    }
    // True once per pass: with ticks at 0, 0.1 and 0.2 seconds, the one at 0 returned above, 0.1
    // counts the play and 0.2 finds the stored time no longer zero. playAgain() sets it back to
    // zero, so each loop counts as a play.
    if (mCurrentTime.value == 0 && mPlaying) {
        if (mMovie) {
            mMovie->increasePlayTimes();
        }
        mStateView->setHidden(true);
        std::weak_ptr<UIImageView> snapshot = mSnapshotView;
        auto view = mSnapshotView;
        UIView::animateWithDuration(
            kFadeDuration, [view] { view->setAlpha(0); },
            [snapshot](bool) {
                if (auto v = snapshot.lock()) {
                    v->setHidden(true);
                }
            });
    }
    mCurrentTime = now;
    auto item = mPlayer->currentItem();
    if (!item) {
        return;
    }
    CMTime duration = item->duration();
    // While the duration is unknown or not positive there is no end to reach, so playback just
    // goes on.
    if (CMTIME_IS_INVALID(duration) || CMTIME_IS_INDEFINITE(duration) || duration.value <= 0 ||
        CMTimeCompare(now, duration) < 0) {
        return;
    }
    std::weak_ptr<ZRPlayerView> weak = std::static_pointer_cast<ZRPlayerView>(videoDelegate());
    if (mRepeats && mPlaying) {
        uint64_t pass = mPass;
        // mCurrentTime keeps the end time during the seek, so ticks near the start, say 0 against
        // 6 seconds, are ignored until playAgain() resets it.
        mPlayer->seekToTime(kCMTimeZero, [weak, pass](bool) {
            auto self = weak.lock();
            if (!self || self->mPass != pass || !self->mRepeats || !self->mPlaying) {
                return;
            }
            // The replay waits one interval, and the conditions are tested again afterwards
            // because a pause, a stop or another movie may come in between.
            RunLoop::main()->performAfterDelay(
                [weak, pass] {
                    auto again = weak.lock();
                    if (again && again->mPass == pass && again->mRepeats && again->mPlaying) {
                        again->playAgain();
                    }
                },
                kTickInterval);
        });
        return;
    }
    // The pass is remembered so that a movie started during the fade is not stopped when the old
    // fade completes.
    uint64_t pass = mPass;
    UIView::animateWithDuration(
        kFadeDuration, [weak] {
            if (auto self = weak.lock()) {
                self->setAlpha(0);
            }
        },
        [weak, pass](bool) {
            auto self = weak.lock();
            if (self && self->mPass == pass) {
                self->stop();
            }
        });
}

// Restarts the player directly, since mPlaying is still set between loops and play() would return
// at once.
void ZRPlayerView::playAgain() {
    if (!mPlayer) {
        return;
    }
    mCurrentTime = kCMTimeZero;
    mPlayer->play();
    if (mPlayer->status() == AVPlayerStatusFailed) {
        stop();
    }
}

void ZRPlayerView::play() {
    // During a load there is nothing to play yet; startPlaying() calls this again once the file
    // has come.
    if (mPlaying || mDownloading || !mPlayer) {
        return;
    }
    mPlaying = true;
    mStateView->setHidden(true);
    setNeedsLayout();
    layoutIfNeeded();
    mPlayer->play();
    // A player that has already failed would leave a dead view on screen, so everything is
    // released and the view removed.
    if (mPlayer->status() == AVPlayerStatusFailed) {
        stop();
    }
}

void ZRPlayerView::pause() {
    // An idle player is left as it is, so stopping one does not bring up the state image.
    if (!mPlaying && !mDownloading) {
        return;
    }
    mPlaying = false;
    setNeedsLayout();
    layoutIfNeeded();
    mStateView->setHidden(false);
    if (mProgressView) {
        mProgressView->setHidden(true);
    }
    if (mPlayer) {
        mPlayer->pause();
    }
}

void ZRPlayerView::removeTimeObserver() {
    if (mPlayer && mPlayerObserver) {
        mPlayer->removeTimeObserver(mPlayerObserver);
    }
    mPlayerObserver = 0;
}

void ZRPlayerView::removeProgressView() {
    if (mProgressView) {
        mProgressView->removeFromSuperview();
        mProgressView.reset();
    }
}

// Returns the player to idle from any state, and may be called repeatedly. mMovie is kept, while
// the player, item, file and progress view are dropped.
void ZRPlayerView::stop() {
    auto keep = videoDelegate();
    // Comes first because pause() looks at mPlaying, mDownloading and mPlayer, which are cleared
    // only during or after it.
    pause();
    // Makes the blocks still waiting from the old playback, such as a replay or the end of a fade,
    // find a different pass and do nothing.
    ++mPass;
    removeTimeObserver();
    // An idle player has none of the three and leaves the cache alone; one whose file has already
    // arrived still withdraws as a delegate.
    if (mDownloading || mFileURL || mPlayer) {
        MCWebCacheManager::sharedManager()->cancelForVideoDelegate(keep);
    }
    mDownloading = false;
    if (mPlayer) {
        mPlayer->pause();
    }
    playerLayer().setPlayer(nullptr);
    mPlayer.reset();
    mPlayerItem.reset();
    mFileURL.reset();
    removeProgressView();
    removeFromSuperview();
}

void ZRPlayerView::checkRectInScrollView(UIScrollView* scrollView) {
    auto own = mScrollView.lock();
    if (!scrollView || own.get() != scrollView) {
        return;
    }
    CGRect rect = convertRectToView(bounds(), scrollView);
    CGRect visible = scrollView->bounds();
    // The scroll view's bounds start at its content offset. With an offset of 500 and a height of
    // 400, 500 to 900 is visible, so a player spanning 200 to 500 only touches the edge and is
    // stopped.
    if (CGRectGetMaxY(rect) <= CGRectGetMinY(visible) || CGRectGetMinY(rect) >= CGRectGetMaxY(visible)) {
        stop();
    }
}

bool ZRPlayerView::followView(UIView* view) {
    auto own = mScrollView.lock();
    // Only a player still sitting directly in its list can follow a row; after stop() it has no
    // superview and this fails.
    if (!view || !own || superview() != own.get()) {
        return false;
    }
    bool inList = false;
    for (UIView* v = view->superview(); v && !inList; v = v->superview()) {
        inList = v == own.get();
    }
    if (!inList) {
        return false;
    }
    // The row becomes the new anchor, which also tells the check delayed by anchorLeft() that the
    // player has been taken over.
    mAnchorView = std::static_pointer_cast<UIView>(std::const_pointer_cast<Object>(view->self()));
    setFrame(view->convertRectToView(view->bounds(), own.get()));
    setHidden(false);
    return true;
}

void ZRPlayerView::anchorLeft(UIView* view) {
    auto anchor = mAnchorView.lock();
    if (!view || anchor.get() != view) {
        return;
    }
    // Nothing of the player shows where its row was. The list's next layout places its rows; a row that shows the
    // record then takes the player over, else it stops.
    mAnchorView.reset();
    setHidden(true);
    std::weak_ptr<ZRPlayerView> weak = std::static_pointer_cast<ZRPlayerView>(videoDelegate());
    const uint64_t pass = mPass;
    // A zero delay still means a later turn of the run loop, and the common modes let the block
    // run while the list is being scrolled.
    RunLoop::main()->performAfterDelay(
        [weak, pass] {
            auto self = weak.lock();
            if (!self || self->mPass != pass || self->mAnchorView.lock()) {
                return;
            }
            if (auto list = self->mScrollView.lock()) {
                // Laying out the list may lead a row to followMovieInView(), which sets a new
                // anchor and shows the player again.
                list->layoutIfNeeded();
            }
            // Tested again because the layout may have started other playback or found a new
            // anchor; without either, the movie has no row left and stops.
            if (self->mPass == pass && !self->mAnchorView.lock()) {
                self->stop();
            }
        },
        0, {kRunLoopCommonModes});
}

// Empty on purpose of the override: the default handling would pass the touch up to the superview.
void ZRPlayerView::touchesBegan(UITouch&, UIEvent*) {}

void ZRPlayerView::touchesEnded(UITouch&, UIEvent*) {
    if (mPlaying) {
        pause();
    } else {
        play();
    }
}

void ZRPlayerView::willMoveToSuperview(UIView* newSuperview) {
    // Outside any superview the player belongs to no list or row, so scrolling and departing rows
    // must no longer match it.
    if (!newSuperview) {
        mScrollView.reset();
        mAnchorView.reset();
    }
}

void ZRPlayerView::layoutSubviews() {
    // Centres use the view's own bounds: at 300 by 200 the state image and progress view sit at
    // (150, 100).
    CGRect b = bounds();
    mSnapshotView->setFrame(b);
    CGPoint middle = CGPointMake(b.size.width / 2, b.size.height / 2);
    mStateView->setCenter(middle);
    if (mProgressView) {
        mProgressView->setCenter(middle);
    }
}

// ---- video cache answers

void ZRPlayerView::webVideoManagerDidFinishWithFileURL(MCWebVideoManager&, const std::shared_ptr<URL>& fileURL) {
    // stop() clears the flag, so an answer that still arrives after it cannot restart playback.
    if (!mDownloading) {
        return;
    }
    mDownloading = false;
    removeProgressView();
    mFileURL = fileURL;
    startPlaying();
}

void ZRPlayerView::webVideoManagerDidFailWithError(MCWebVideoManager&, const std::shared_ptr<Error>&) {
    if (!mDownloading) {
        return;
    }
    // With the flag cleared first, stop() neither shows the state image nor cancels the load that
    // has just failed.
    mDownloading = false;
    stop();
}

void ZRPlayerView::webVideoManagerDidUpdateProgress(MCWebVideoManager&, float progress) {
    // Progress may be reported when the view has already been removed, so it is then ignored.
    if (mProgressView) {
        mProgressView->setProgress(progress);
    }
}
