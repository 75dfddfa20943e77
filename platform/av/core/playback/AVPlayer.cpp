/*
 * Simulates playback by arithmetic: the position isn't stored but worked out from an anchor time,
 * the clock reading taken with it and the rate. Changing the item, rate or position sets a new
 * anchor and then calls restartLocked, which outdates the running timers and arms new ones for the
 * observers and the end of the item. Shared state is guarded by mMutex, which methods ending in
 * Locked expect to be held already. Observer blocks, seek completions and the end notification run
 * without it, so they may call back into the player.
 */
#include "platform/av/core/playback/AVPlayer.h"

#include <cmath>

#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"

namespace pf {

// The run loop of the creating thread is kept, and the end of the item is timed there whichever
// thread later calls play.
std::shared_ptr<AVPlayer> AVPlayer::playerWithPlayerItem(std::shared_ptr<AVPlayerItem> item) {
    auto player = std::shared_ptr<AVPlayer>(new AVPlayer());
    player->mItem = std::move(item);
    player->mRunLoop = RunLoop::current();
    player->mAnchorClock = Clock::currentTime();
    return player;
}

std::shared_ptr<AVPlayer> AVPlayer::playerWithURL(const std::shared_ptr<URL>& url) {
    return playerWithPlayerItem(AVPlayerItem::playerItemWithURL(url));
}

// Observer timers need no cancelling: they hold weak pointers and stop once the player is gone.
AVPlayer::~AVPlayer() {
    if (mEndToken != 0 && mRunLoop) {
        mRunLoop->cancelPerform(mEndToken);
    }
}

AVPlayerStatus AVPlayer::status() const {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mItem) {
        return AVPlayerStatusUnknown;
    }
    return mItem->status() == AVPlayerItemStatusReadyToPlay ? AVPlayerStatusReadyToPlay : AVPlayerStatusFailed;
}

std::shared_ptr<AVPlayerItem> AVPlayer::currentItem() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mItem;
}

// The rate is kept, so a playing player goes on with the new item from zero. The anchor has to be
// set before restartLocked, which times the end from it.
void AVPlayer::replaceCurrentItemWithPlayerItem(std::shared_ptr<AVPlayerItem> item) {
    std::lock_guard<std::mutex> lock(mMutex);
    mItem = std::move(item);
    mAnchor = kCMTimeZero;
    mAnchorClock = Clock::currentTime();
    restartLocked();
}

// With the anchor at 2 s, rate 0.5 and 3 s gone on the clock, the time is 2 + 1.5 = 3.5 s. Without
// a ready item the end is zero, and so is the result.
CMTime AVPlayer::timeLocked(double now) const {
    CMTime t = mAnchor;
    if (mRate != 0) {
        // The clock's progress, converted once from the anchor and rounded to microseconds.
        int64_t elapsed = std::llround((now - mAnchorClock) * 1e6);
        t = CMTimeAdd(mAnchor, CMTimeMake(std::llround(static_cast<double>(elapsed) * mRate), 1000000));
    }
    CMTime end = mItem && mItem->status() == AVPlayerItemStatusReadyToPlay ? mItem->duration() : kCMTimeZero;
    return CMTimeMaximum(kCMTimeZero, CMTimeMinimum(t, end));
}

CMTime AVPlayer::currentTime() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return timeLocked(Clock::currentTime());
}

void AVPlayer::reanchorLocked(double now) {
    mAnchor = timeLocked(now);
    mAnchorClock = now;
}

float AVPlayer::rate() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRate;
}

void AVPlayer::play() {
    setRate(1);
}

void AVPlayer::pause() {
    setRate(0);
}

void AVPlayer::setRate(float rate) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mItem || mItem->status() != AVPlayerItemStatusReadyToPlay) {
        return;
    }
    // Must come before the new rate is stored, or time already played would be counted at that
    // rate: after 4 s at rate 1, switching to 2 would jump to 8 s.
    reanchorLocked(Clock::currentTime());
    mRate = rate;
    restartLocked();
    notifyObserversLocked();
}

void AVPlayer::seekToTime(CMTime time, std::function<void(bool)> completionHandler) {
    seekToTime(time, kCMTimePositiveInfinity, kCMTimePositiveInfinity, std::move(completionHandler));
}

// The tolerances are ignored. Without a ready item or with a non-numeric time nothing moves and
// the handler gets false.
void AVPlayer::seekToTime(CMTime time, CMTime, CMTime, std::function<void(bool)> completionHandler) {
    bool ok;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ok = mItem && mItem->status() == AVPlayerItemStatusReadyToPlay && CMTIME_IS_NUMERIC(time);
        if (ok) {
            mAnchor = time;
            mAnchorClock = Clock::currentTime();
            // No clock time has passed since the anchor, so this only clamps: in a 10 s item, a
            // seek to 12 s lands on 10 s.
            mAnchor = timeLocked(mAnchorClock); // held within the item
            restartLocked();
            notifyObserversLocked();
        }
    }
    if (completionHandler) {
        DispatchQueue::main()->async([completionHandler, ok] { completionHandler(ok); });
    }
}

// Callers set the anchor and rate first. Observer timers can't be cancelled, so the new generation
// is what makes old ones give up.
void AVPlayer::restartLocked() {
    ++mGeneration;
    if (mEndToken != 0 && mRunLoop) {
        mRunLoop->cancelPerform(mEndToken);
        mEndToken = 0;
    }
    double now = Clock::currentTime();
    for (auto& [id, observer] : mObservers) {
        observer.generation = mGeneration;
        if (mRate != 0) {
            armObserverLocked(id, observer, now, 1);
        }
    }
    if (mRate > 0) {
        scheduleEndLocked();
    }
}

void AVPlayer::scheduleEndLocked() {
    if (!mRunLoop || !mItem) {
        return;
    }
    // At 4 s in a 10 s item, rate 2 leaves 6 / 2 = 3 s on the clock.
    double remaining = CMTimeGetSeconds(CMTimeSubtract(mItem->duration(), mAnchor));
    double delay = std::max(0.0, remaining / mRate);
    std::weak_ptr<AVPlayer> weakSelf = weak_from_this();
    uint64_t generation = mGeneration;
    mEndToken = mRunLoop->performAfterDelay(
        [weakSelf, generation] {
            if (auto self = weakSelf.lock()) {
                self->reachedEnd(generation);
            }
        },
        delay, {kRunLoopCommonModes});
}

void AVPlayer::reachedEnd(uint64_t generation) {
    std::shared_ptr<AVPlayerItem> item;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Playback was restarted after this timer was set, so its end no longer applies.
        if (generation != mGeneration) {
            return;
        }
        mEndToken = 0;
        // Uses the exact duration, as the timer may fire slightly off it.
        mAnchor = mItem->duration();
        mAnchorClock = Clock::currentTime();
        mRate = 0;
        restartLocked();
        notifyObserversLocked();
        item = mItem;
    }
    NotificationCenter::defaultCenter().postNotification(AVPlayerItemDidPlayToEndTimeNotification, item);
}

void AVPlayer::armObserverLocked(TimeObserver id, Observer& observer, double start, int64_t k) {
    double interval = CMTimeGetSeconds(observer.interval);
    if (!(interval > 0)) {
        return;
    }
    // Counted from the fixed start so that delays don't add up: with start 10 and interval 0.5, a
    // call run at 10.53 still aims the next at 11.0. The interval is clock time, not scaled by the
    // rate.
    double delay = std::max(0.0, start + static_cast<double>(k) * interval - Clock::currentTime());
    std::weak_ptr<AVPlayer> weakSelf = weak_from_this();
    uint64_t generation = observer.generation;
    observer.queue->after(delay, [weakSelf, id, generation, start, k] {
        auto self = weakSelf.lock();
        if (!self) {
            return;
        }
        std::function<void(CMTime)> block;
        CMTime t;
        {
            std::lock_guard<std::mutex> lock(self->mMutex);
            auto it = self->mObservers.find(id);
            if (it == self->mObservers.end() || it->second.generation != generation) {
                return;
            }
            block = it->second.block;
            t = self->timeLocked(Clock::currentTime());
            // Sets up the next call before the block runs; the chain ends once the observer is
            // removed or its generation changes.
            self->armObserverLocked(id, it->second, start, k + 1);
        }
        block(t);
    });
}

void AVPlayer::notifyObserversLocked() {
    CMTime t = timeLocked(Clock::currentTime());
    for (auto& [id, observer] : mObservers) {
        auto block = observer.block;
        observer.queue->async([block, t] { block(t); });
    }
}

AVPlayer::TimeObserver AVPlayer::addPeriodicTimeObserverForInterval(CMTime interval,
                                                                    std::shared_ptr<DispatchQueue> queue,
                                                                    std::function<void(CMTime)> block) {
    // Real ids start at 1, so 0 tells the caller that nothing was registered.
    if (!block || !CMTIME_IS_NUMERIC(interval) || interval.value <= 0) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    TimeObserver id = mNextObserver++;
    Observer& observer = mObservers[id];
    observer.interval = interval;
    observer.queue = queue ? std::move(queue) : DispatchQueue::main();
    observer.block = std::move(block);
    observer.generation = mGeneration;
    if (mRate != 0) {
        armObserverLocked(id, observer, Clock::currentTime(), 1);
    }
    return id;
}

// A pending timer finds no entry and stops, but a call already queued by notifyObserversLocked
// still runs.
void AVPlayer::removeTimeObserver(TimeObserver observer) {
    std::lock_guard<std::mutex> lock(mMutex);
    mObservers.erase(observer);
}

float AVPlayer::volume() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mVolume;
}

void AVPlayer::setVolume(float volume) {
    std::lock_guard<std::mutex> lock(mMutex);
    mVolume = volume;
}

bool AVPlayer::isMuted() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mMuted;
}

void AVPlayer::setMuted(bool muted) {
    std::lock_guard<std::mutex> lock(mMutex);
    mMuted = muted;
}

} // namespace pf
