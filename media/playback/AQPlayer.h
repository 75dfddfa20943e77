#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/av/core/AudioTypes.h"
#include "platform/av/core/audio/AudioFile.h"
#include "platform/av/core/audio/AudioQueue.h"
#include "platform/base/SequenceChecker.h"
#include "platform/foundation/Object.h"

namespace pf {
class RunLoop;
} // namespace pf

// The data format of an audio stream, as the audio files give it.
using CAStreamBasicDescription = pf::AudioStreamBasicDescription;

// What one player holds: the queue and its three buffers, the file and where reading stands.
struct AQPlayerInternal {
    static constexpr int kNumberBuffers = 3;

    pf::AudioQueueRef mQueue = nullptr;
    pf::AudioQueueBufferRef mBuffers[kNumberBuffers] = {};
    pf::AudioFileID mAudioFile = nullptr;
    // The path, kept once the file opened (empty until then).
    std::string mFilePath;
    CAStreamBasicDescription mDataFormat;
    // Set once the queue is fully built.
    bool mIsInitialized = false;
    uint32_t mNumPacketsToRead = 0;
    // The next packet to read.
    int64_t mCurrentPacket = 0;
    // The queue's running property as last read.
    uint32_t mIsRunning = 0;
    // No buffer is refilled while it is set.
    bool mIsDone = false;
    bool mIsLooping = false;
    // Buffers handed to the queue and not given back yet.
    uint32_t mBuffersEnqueued = 0;
};

// Plays one audio file (a movie's sound track, a music file) through an audio output queue: the file is read packet by
// packet into three rotating buffers of about half a second each, on the run loop of the thread that made the player,
// where the queue hands its buffers back. Callers use initWithFileAtPath(), prepareToPlay(), play(), then pause() /
// play() or stop(); a stopped player plays again after another prepareToPlay(). It plays once through.
//
// Failures of the audio calls are printed to standard error, never reported: a file that cannot be opened gives a
// player that stays silent, on which every operation is harmless. Whenever the queue reports that it stopped running
// (at the end of the file once it has played out, or after stop()), "playbackQueueStopped" is posted on the default
// centre, with no object, on the player's thread.
//
// The player lives on the thread that made it: its operations run there. Dropped on another thread, it leaves the
// stopping of its queue and the freeing of its record to its own thread's run loop.
class AQPlayer : public pf::Object {
public:
    static constexpr const char* kPlaybackQueueStoppedNotification = "playbackQueueStopped";

    // nullptr when the path has fewer than 2 characters. Otherwise opens the file and builds the queue on the calling
    // thread's run loop; the player is returned also when that fails (the failure is printed).
    static std::shared_ptr<AQPlayer> initWithFileAtPath(const std::string& path);
    ~AQPlayer() override;

    // Stops the queue at once, builds it when there is none but the file opened, rewinds to the first packet and
    // fills the three buffers.
    void prepareToPlay();
    void play();
    void pause();
    // Stops at once; prepareToPlay() rewinds.
    void stop();

    const char* className() const override { return "AQPlayer"; }

    // The buffer size for about half a second of packets (bounded to 16384..65536 bytes, and never smaller than one
    // packet of the largest size) and the number of packets one read of it takes.
    static void calculateBytesForTime(const CAStreamBasicDescription& format, uint32_t maxPacketSize,
                                      uint32_t* outBufferSize, uint32_t* outNumPacketsToRead);

    // The record (tests look at the queue, its buffers and the reading position).
    const AQPlayerInternal* playerInternal() const { return mPlayerInternal; }

private:
    AQPlayer();
    void openFile(const std::string& path);
    void setupNewQueue();
    void disposeQueue();
    void stopQueueAtOnce();

    AQPlayerInternal* mPlayerInternal;
    // The run loop of the thread that made the player, where its queue answers.
    std::shared_ptr<pf::RunLoop> mRunLoop;
    pf::SequenceChecker mSequence;
};
