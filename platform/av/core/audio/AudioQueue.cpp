/*
 * Plays audio queues against the clock: a buffer's data is turned into a number of frames, and a
 * run loop timer marks when those frames would have been heard. AudioQueueEnqueueBuffer and
 * AudioQueueStart arm the timer for the head buffer; when it fires, consumeHead hands the buffer
 * back through the client's callback and arms the next. Each queue's state is guarded by its own
 * mutex, while a registry with a separate mutex owns the queues and checks handles. Client
 * callbacks and listeners are called with neither mutex held, so they may call back into these
 * functions.
 */
#include "platform/av/core/audio/AudioQueue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"

namespace pf {

// State of one queue. Methods ending in Locked expect the caller to hold mutex, which is not
// recursive; consumeHead and notifyRunning take it themselves and must be called without it.
struct OpaqueAudioQueue : std::enable_shared_from_this<OpaqueAudioQueue> {
    struct Listener {
        AudioQueuePropertyListenerProc proc;
        void* userData;
    };
    struct Queued {
        AudioQueueBufferRef buffer;
        int64_t frames;
    };

    // The sample rate is above zero, as AudioQueueNewOutput checks; the timing divides by it.
    AudioStreamBasicDescription format;
    AudioQueueOutputCallback callback = nullptr;
    void* userData = nullptr;
    std::shared_ptr<RunLoop> runLoop;

    std::mutex mutex;
    // The queue owns these. A pointer from a client is looked up here before it is used, and
    // queued refers to the same buffers without owning them.
    std::vector<AudioQueueBufferRef> buffers; // allocated
    std::deque<Queued> queued;
    std::vector<Listener> listeners;
    // Stays true while paused and while draining; only a finished stop clears it.
    bool running = false;
    bool paused = false;
    bool stopping = false; // draining before a stop
    // Playback position: frames consumed since the anchor, on the clock.
    double anchorClock = 0;
    int64_t anchorFrames = 0;
    // Moves on by whole buffers, when consumeHead takes one off, so it stands still while the head
    // is playing.
    int64_t consumedFrames = 0;
    uint64_t timerToken = 0;
    // Raised by start, pause, stop and dispose. A timer carries the value it was armed with, and
    // consumeHead ignores it when the two differ, which covers a timer that was already under way
    // when it was cancelled.
    uint64_t generation = 0;
    AudioQueueSinkRecord record;

    // Length of a buffer in frames. PCM divides by the frame size: 4,096 bytes at 4 bytes per
    // frame are 1,024 frames. Packets of constant size are counted from the bytes; otherwise the
    // packet count decides, so 3 packets of 1,024 frames give 3,072. An unset frames-per-packet
    // counts as 1 there.
    int64_t framesOf(const AudioQueueBuffer& buffer, uint32_t packets) const {
        if (format.mFormatID == kAudioFormatLinearPCM && format.mBytesPerFrame > 0) {
            return buffer.mAudioDataByteSize / format.mBytesPerFrame;
        }
        if (format.mBytesPerPacket > 0 && format.mFramesPerPacket > 0) {
            return static_cast<int64_t>(buffer.mAudioDataByteSize / format.mBytesPerPacket) * format.mFramesPerPacket;
        }
        return static_cast<int64_t>(packets) * std::max<uint32_t>(format.mFramesPerPacket, 1);
    }

    // Schedules the end of the head buffer: start + frames consumed / rate, in whole microseconds from the anchor.
    void scheduleLocked() {
        // At most one end is pending, so the old timer goes first. Pausing and stopping rely on
        // this: they change the state, call here, and return below with nothing armed.
        if (timerToken != 0) {
            runLoop->cancelPerform(timerToken);
            timerToken = 0;
        }
        if (!running || paused || queued.empty()) {
            return;
        }
        // Measured from the anchor and not from the previous timer, so late timers do not add up.
        // At 44,100 Hz with 4,410 frames per buffer, the first end lies 100,000 microseconds after
        // the anchor and the second 200,000, even if the first fired late.
        int64_t endFrames = consumedFrames + queued.front().frames - anchorFrames;
        int64_t micros = static_cast<int64_t>(std::llround(static_cast<double>(endFrames) * 1e6 / format.mSampleRate));
        // An end that has already passed gives a delay of 0 rather than a negative one.
        double delay = std::max(0.0, anchorClock + micros / 1e6 - Clock::currentTime());
        // Weak, so a pending timer does not keep a disposed queue alive.
        std::weak_ptr<OpaqueAudioQueue> weakSelf = shared_from_this();
        uint64_t gen = generation;
        timerToken = runLoop->performAfterDelay(
            [weakSelf, gen] {
                if (auto self = weakSelf.lock()) {
                    self->consumeHead(gen);
                }
            },
            delay, {kRunLoopCommonModes});
    }

    // Ends the head buffer: counts it as played, arms the timer for the next one, then returns the
    // buffer to the client.
    void consumeHead(uint64_t gen) {
        AudioQueueBufferRef done = nullptr;
        bool ended = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            timerToken = 0;
            if (gen != generation || queued.empty()) {
                return;
            }
            consumedFrames += queued.front().frames;
            record.secondsPlayed += static_cast<double>(queued.front().frames) / format.mSampleRate;
            done = queued.front().buffer;
            queued.pop_front();
            // A draining stop completes here, once the last buffer has been consumed.
            if (queued.empty() && stopping) {
                running = false;
                stopping = false;
                ++record.stops;
                ended = true;
            } else {
                scheduleLocked();
            }
        }
        // Runs after the lock is released, since a client commonly refills and enqueues the buffer
        // from here, and that takes the same mutex. The last buffer is returned before listeners
        // hear of the stop.
        if (callback != nullptr) {
            callback(userData, this, done);
        }
        if (ended) {
            notifyRunning();
        }
    }

    // Calls the listeners from a copy, so one may add or remove listeners, or read the running
    // state, without a deadlock or a broken loop.
    void notifyRunning() {
        std::vector<Listener> copy;
        {
            std::lock_guard<std::mutex> lock(mutex);
            copy = listeners;
        }
        for (const auto& l : copy) {
            l.proc(l.userData, this, kAudioQueueProperty_IsRunning);
        }
    }

    // Ties the present moment to consumedFrames. As that holds whole buffers only, the head is
    // timed from its beginning.
    void anchorLocked() {
        anchorClock = Clock::currentTime();
        anchorFrames = consumedFrames;
    }
};

namespace {

// Queues live in a registry so a handle can be checked and its timers can reach it weakly.
std::mutex gQueuesMutex;
// Allocated once and never deleted, so it is still there for code that runs during exit.
std::vector<std::shared_ptr<OpaqueAudioQueue>>& queues() {
    static auto* all = new std::vector<std::shared_ptr<OpaqueAudioQueue>>();
    return *all;
}

// Compares addresses without following the handle, so an unknown one gives null. The shared
// pointer returned keeps the queue object alive for the rest of the call, even if another thread
// disposes of it.
std::shared_ptr<OpaqueAudioQueue> find(AudioQueueRef queue) {
    std::lock_guard<std::mutex> lock(gQueuesMutex);
    for (const auto& q : queues()) {
        if (q.get() == queue) {
            return q;
        }
    }
    return nullptr;
}

// Runs fn on the queue's run loop (at once when already there).
void onQueueLoop(const std::shared_ptr<OpaqueAudioQueue>& q, std::function<void()> fn) {
    // Called without the queue's mutex, because fn may run right here and take it.
    if (RunLoop::current() == q->runLoop) {
        fn();
    } else {
        q->runLoop->perform(std::move(fn));
    }
}

} // namespace

// The registry holds the owning reference until AudioQueueDispose; the caller's handle is a plain
// pointer. Without a run loop, the calling thread's current one is used.
OSStatus AudioQueueNewOutput(const AudioStreamBasicDescription* format, AudioQueueOutputCallback callback,
                             void* userData, const std::shared_ptr<RunLoop>& runLoop, uint32_t,
                             AudioQueueRef* outQueue) {
    if (format == nullptr || outQueue == nullptr || callback == nullptr) {
        return kAudioQueueErr_InvalidParameter;
    }
    if (format->mSampleRate <= 0 || format->mChannelsPerFrame == 0) {
        return kAudioQueueErr_InvalidQueueType;
    }
    auto q = std::make_shared<OpaqueAudioQueue>();
    q->format = *format;
    q->callback = callback;
    q->userData = userData;
    q->runLoop = runLoop ? runLoop : RunLoop::current();
    {
        std::lock_guard<std::mutex> lock(gQueuesMutex);
        queues().push_back(q);
    }
    *outQueue = q.get();
    return noErr;
}

OSStatus AudioQueueAllocateBufferWithPacketDescriptions(AudioQueueRef queue, uint32_t byteSize,
                                                        uint32_t numberPacketDescriptions,
                                                        AudioQueueBufferRef* outBuffer) {
    auto q = find(queue);
    if (!q || outBuffer == nullptr) {
        return kAudioQueueErr_InvalidParameter;
    }
    auto* buffer = new AudioQueueBuffer();
    buffer->mAudioDataBytesCapacity = byteSize;
    // At least one byte is allocated, while the capacity recorded above stays as asked, so a
    // zero-size buffer cannot be enqueued with data.
    buffer->mAudioData = new uint8_t[std::max<uint32_t>(byteSize, 1)];
    buffer->mPacketDescriptionCapacity = numberPacketDescriptions;
    buffer->mPacketDescriptions =
        numberPacketDescriptions > 0 ? new AudioStreamPacketDescription[numberPacketDescriptions] : nullptr;
    std::lock_guard<std::mutex> lock(q->mutex);
    q->buffers.push_back(buffer);
    *outBuffer = buffer;
    return noErr;
}

OSStatus AudioQueueAllocateBuffer(AudioQueueRef queue, uint32_t byteSize, AudioQueueBufferRef* outBuffer) {
    return AudioQueueAllocateBufferWithPacketDescriptions(queue, byteSize, 0, outBuffer);
}

namespace {

// Undoes the allocation above: the data must be deleted as the uint8_t array it was created as,
// since mAudioData does not carry that type.
void freeBuffer(AudioQueueBufferRef buffer) {
    delete[] static_cast<uint8_t*>(buffer->mAudioData);
    delete[] buffer->mPacketDescriptions;
    delete buffer;
}

} // namespace

OSStatus AudioQueueFreeBuffer(AudioQueueRef queue, AudioQueueBufferRef buffer) {
    auto q = find(queue);
    if (!q) {
        return kAudioQueueErr_InvalidParameter;
    }
    std::lock_guard<std::mutex> lock(q->mutex);
    auto it = std::find(q->buffers.begin(), q->buffers.end(), buffer);
    if (it == q->buffers.end()) {
        return kAudioQueueErr_InvalidBuffer;
    }
    for (const auto& queued : q->queued) {
        if (queued.buffer == buffer) {
            return kAudioQueueErr_InvalidBuffer; // still enqueued
        }
    }
    q->buffers.erase(it);
    freeBuffer(buffer);
    return noErr;
}

OSStatus AudioQueueEnqueueBuffer(AudioQueueRef queue, AudioQueueBufferRef buffer, uint32_t numPacketDescs,
                                 const AudioStreamPacketDescription* packetDescs) {
    auto q = find(queue);
    if (!q) {
        return kAudioQueueErr_InvalidParameter;
    }
    std::lock_guard<std::mutex> lock(q->mutex);
    if (std::find(q->buffers.begin(), q->buffers.end(), buffer) == q->buffers.end()) {
        return kAudioQueueErr_InvalidBuffer;
    }
    if (buffer->mAudioDataByteSize == 0) {
        return kAudioQueueErr_BufferEmpty;
    }
    if (buffer->mAudioDataByteSize > buffer->mAudioDataBytesCapacity) {
        return kAudioQueueErr_InvalidBuffer;
    }
    // A count passed in wins over the one stored in the buffer. It matters for framesOf only when
    // the length cannot be worked out from the bytes.
    uint32_t packets = numPacketDescs > 0 ? numPacketDescs : buffer->mPacketDescriptionCount;
    // When the client passes the buffer's own description array, there is nothing to copy, and
    // memcpy must not be given overlapping memory.
    if (numPacketDescs > 0 && packetDescs != nullptr && buffer->mPacketDescriptions != nullptr &&
        numPacketDescs <= buffer->mPacketDescriptionCapacity && packetDescs != buffer->mPacketDescriptions) {
        std::memcpy(buffer->mPacketDescriptions, packetDescs, numPacketDescs * sizeof(AudioStreamPacketDescription));
        buffer->mPacketDescriptionCount = numPacketDescs;
    }
    q->queued.push_back({buffer, q->framesOf(*buffer, packets)});
    // Only a buffer that becomes the head needs timing; consumeHead arms the ones behind it.
    // Anchoring anew means that time spent with an empty queue is not counted as playback. If the
    // queue is not running, nothing is armed until AudioQueueStart.
    if (q->queued.size() == 1) {
        q->anchorLocked();
        q->scheduleLocked();
    }
    return noErr;
}

OSStatus AudioQueueStart(AudioQueueRef queue, const void*) {
    auto q = find(queue);
    if (!q) {
        return kAudioQueueErr_InvalidParameter;
    }
    bool changed;
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        // Listeners hear of a start only when the queue was not running, so resuming from a pause
        // is silent.
        changed = !q->running;
        q->running = true;
        q->paused = false;
        q->stopping = false;
        ++q->generation;
        q->anchorLocked();
        q->scheduleLocked();
    }
    if (changed) {
        onQueueLoop(q, [q] { q->notifyRunning(); });
    }
    return noErr;
}

OSStatus AudioQueuePause(AudioQueueRef queue) {
    auto q = find(queue);
    if (!q) {
        return kAudioQueueErr_InvalidParameter;
    }
    std::lock_guard<std::mutex> lock(q->mutex);
    q->paused = true;
    ++q->generation;
    q->scheduleLocked(); // cancels the pending end; the head buffer starts over on resume
    return noErr;
}

OSStatus AudioQueueStop(AudioQueueRef queue, bool immediate) {
    auto q = find(queue);
    if (!q) {
        return kAudioQueueErr_InvalidParameter;
    }
    std::vector<AudioQueueBufferRef> returned;
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        // An immediate stop on an idle queue still goes on when buffers are enqueued, so that they
        // are returned to the client.
        if (!q->running && (!immediate || q->queued.empty())) {
            return noErr;
        }
        // A paused queue would never drain, so a non-immediate stop then falls through and acts as
        // an immediate one, as it does when nothing is enqueued.
        if (!immediate && !q->queued.empty() && !q->paused) {
            q->stopping = true; // ends when the enqueued buffers have played
            return noErr;
        }
        ++q->generation;
        for (const auto& queued : q->queued) {
            returned.push_back(queued.buffer);
        }
        q->queued.clear();
        if (q->running) {
            q->running = false;
            q->stopping = false;
            ++q->record.stops;
            changed = true;
        }
        q->scheduleLocked();
    }
    // Hands the buffers back in the order they were enqueued, and then reports the stop. They do
    // not count towards secondsPlayed. The callback needs no null check, as AudioQueueNewOutput
    // refuses a null one.
    auto finish = [q, returned, changed] {
        for (auto* buffer : returned) {
            q->callback(q->userData, q.get(), buffer);
        }
        if (changed) {
            q->notifyRunning();
        }
    };
    onQueueLoop(q, finish);
    return noErr;
}

OSStatus AudioQueueFlush(AudioQueueRef queue) {
    return find(queue) ? noErr : kAudioQueueErr_InvalidParameter;
}

// Leaves the registry first, so that later calls with this handle fail in find. Buffers still
// enqueued are freed without going through the callback, and listeners are not told.
OSStatus AudioQueueDispose(AudioQueueRef queue, bool) {
    std::shared_ptr<OpaqueAudioQueue> q;
    {
        std::lock_guard<std::mutex> lock(gQueuesMutex);
        auto& all = queues();
        auto it = std::find_if(all.begin(), all.end(), [&](const auto& e) { return e.get() == queue; });
        if (it == all.end()) {
            return kAudioQueueErr_InvalidParameter;
        }
        q = *it;
        all.erase(it);
    }
    // Declared after q and so released before it; the other way round, the last reference could
    // destroy the mutex while it is locked.
    std::lock_guard<std::mutex> lock(q->mutex);
    ++q->generation;
    if (q->timerToken != 0) {
        q->runLoop->cancelPerform(q->timerToken);
        q->timerToken = 0;
    }
    q->queued.clear();
    for (auto* buffer : q->buffers) {
        freeBuffer(buffer);
    }
    q->buffers.clear();
    q->listeners.clear();
    return noErr;
}

OSStatus AudioQueueSetParameter(AudioQueueRef queue, AudioQueueParameterID id, AudioQueueParameterValue value) {
    auto q = find(queue);
    if (!q || id != kAudioQueueParam_Volume) {
        return kAudioQueueErr_InvalidParameter;
    }
    std::lock_guard<std::mutex> lock(q->mutex);
    // Values outside the range are pulled in and not refused: 1.5 is stored as 1.0.
    q->record.volume = std::clamp(value, 0.0f, 1.0f);
    return noErr;
}

OSStatus AudioQueueGetParameter(AudioQueueRef queue, AudioQueueParameterID id, AudioQueueParameterValue* value) {
    auto q = find(queue);
    if (!q || id != kAudioQueueParam_Volume || value == nullptr) {
        return kAudioQueueErr_InvalidParameter;
    }
    std::lock_guard<std::mutex> lock(q->mutex);
    *value = q->record.volume;
    return noErr;
}

OSStatus AudioQueueSetProperty(AudioQueueRef queue, AudioQueuePropertyID id, const void* data, uint32_t size) {
    auto q = find(queue);
    if (!q) {
        return kAudioQueueErr_InvalidParameter;
    }
    std::lock_guard<std::mutex> lock(q->mutex);
    if (id == kAudioQueueProperty_MagicCookie) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // Null data clears the cookie, whatever size says.
        q->record.magicCookie.assign(bytes, bytes + (data != nullptr ? size : 0));
        return noErr;
    }
    // Only the size is checked; the layout is not stored.
    if (id == kAudioQueueProperty_ChannelLayout) {
        return size >= sizeof(AudioChannelLayout) ? noErr : kAudioQueueErr_InvalidPropertySize;
    }
    return kAudioQueueErr_InvalidProperty;
}

OSStatus AudioQueueGetProperty(AudioQueueRef queue, AudioQueuePropertyID id, void* data, uint32_t* ioSize) {
    auto q = find(queue);
    if (!q || data == nullptr || ioSize == nullptr) {
        return kAudioQueueErr_InvalidParameter;
    }
    std::lock_guard<std::mutex> lock(q->mutex);
    if (id == kAudioQueueProperty_IsRunning) {
        if (*ioSize < sizeof(uint32_t)) {
            return kAudioQueueErr_InvalidPropertySize;
        }
        uint32_t running = q->running ? 1 : 0;
        std::memcpy(data, &running, sizeof running);
        *ioSize = sizeof running;
        return noErr;
    }
    if (id == kAudioQueueProperty_MagicCookie) {
        // A buffer that is too small gets an error, with neither the data nor *ioSize changed.
        if (*ioSize < q->record.magicCookie.size()) {
            return kAudioQueueErr_InvalidPropertySize;
        }
        std::memcpy(data, q->record.magicCookie.data(), q->record.magicCookie.size());
        *ioSize = static_cast<uint32_t>(q->record.magicCookie.size());
        return noErr;
    }
    return kAudioQueueErr_InvalidProperty;
}

OSStatus AudioQueueAddPropertyListener(AudioQueueRef queue, AudioQueuePropertyID id,
                                       AudioQueuePropertyListenerProc proc, void* userData) {
    auto q = find(queue);
    if (!q || proc == nullptr || id != kAudioQueueProperty_IsRunning) {
        return kAudioQueueErr_InvalidParameter;
    }
    std::lock_guard<std::mutex> lock(q->mutex);
    q->listeners.push_back({proc, userData});
    return noErr;
}

// The property ID is ignored, since listeners are only accepted for the running state. Each entry
// with this pair of proc and userData goes, and finding none is still noErr.
OSStatus AudioQueueRemovePropertyListener(AudioQueueRef queue, AudioQueuePropertyID,
                                          AudioQueuePropertyListenerProc proc, void* userData) {
    auto q = find(queue);
    if (!q) {
        return kAudioQueueErr_InvalidParameter;
    }
    std::lock_guard<std::mutex> lock(q->mutex);
    std::erase_if(q->listeners, [&](const auto& l) { return l.proc == proc && l.userData == userData; });
    return noErr;
}

// Returns a copy taken under the lock, or a default record for an unknown handle.
AudioQueueSinkRecord AudioQueueGetSinkRecord(AudioQueueRef queue) {
    auto q = find(queue);
    if (!q) {
        return {};
    }
    std::lock_guard<std::mutex> lock(q->mutex);
    return q->record;
}

} // namespace pf
