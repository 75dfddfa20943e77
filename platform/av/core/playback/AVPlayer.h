#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/av/core/playback/AVPlayerItem.h"

namespace pf {

class DispatchQueue;
class RunLoop;

enum AVPlayerStatus { AVPlayerStatusUnknown = 0, AVPlayerStatusReadyToPlay = 1, AVPlayerStatusFailed = 2 };

// Plays an item on the shared clock: the time is an anchor plus the clock's progress times the rate, held within
// the item; at the end the player pauses and the item's did-play-to-end notification is posted (on the player's
// run loop). Seek completions run on the main queue. A periodic observer is called on its queue every interval
// while playing (at start + k × interval) and once after each seek, play and pause. Nothing is rendered.
class AVPlayer : public std::enable_shared_from_this<AVPlayer> {
public:
    using TimeObserver = uint64_t;

    static std::shared_ptr<AVPlayer> playerWithPlayerItem(std::shared_ptr<AVPlayerItem> item);
    static std::shared_ptr<AVPlayer> playerWithURL(const std::shared_ptr<URL>& url);
    ~AVPlayer();

    AVPlayerStatus status() const;
    std::shared_ptr<AVPlayerItem> currentItem() const;
    void replaceCurrentItemWithPlayerItem(std::shared_ptr<AVPlayerItem> item);

    void play();
    void pause();
    float rate() const;
    void setRate(float rate);
    CMTime currentTime() const;
    void seekToTime(CMTime time, std::function<void(bool finished)> completionHandler = nullptr);
    void seekToTime(CMTime time, CMTime toleranceBefore, CMTime toleranceAfter,
                    std::function<void(bool finished)> completionHandler = nullptr);

    TimeObserver addPeriodicTimeObserverForInterval(CMTime interval, std::shared_ptr<DispatchQueue> queue,
                                                    std::function<void(CMTime time)> block);
    void removeTimeObserver(TimeObserver observer);

    float volume() const;
    void setVolume(float volume);
    bool isMuted() const;
    void setMuted(bool muted);

private:
    struct Observer {
        CMTime interval;
        std::shared_ptr<DispatchQueue> queue;
        std::function<void(CMTime)> block;
        uint64_t generation = 0;
    };
    AVPlayer() = default;
    CMTime timeLocked(double now) const;
    void reanchorLocked(double now);
    void restartLocked();
    void scheduleEndLocked();
    void armObserverLocked(TimeObserver id, Observer& observer, double start, int64_t k);
    void notifyObserversLocked();
    void reachedEnd(uint64_t generation);

    mutable std::mutex mMutex;
    std::shared_ptr<AVPlayerItem> mItem;
    std::shared_ptr<RunLoop> mRunLoop;
    CMTime mAnchor = kCMTimeZero;
    double mAnchorClock = 0;
    float mRate = 0;
    float mVolume = 1;
    bool mMuted = false;
    uint64_t mGeneration = 0; // changes at every play, pause, seek: stale timers do nothing
    uint64_t mEndToken = 0;
    std::map<TimeObserver, Observer> mObservers;
    TimeObserver mNextObserver = 1;
};

} // namespace pf
