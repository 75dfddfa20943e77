/*
 * Plays one audio file through an audio queue whose buffers circulate: each is filled with packets
 * from the file, enqueued, and filled again when the queue gives it back. Opening reads the format
 * and builds the queue; prepareToPlay rewinds and fills the buffers, and play starts the queue.
 * The callbacks get only the raw AQPlayerInternal record with the file, queue, position and flags,
 * so it must outlive the queue. mIsDone stops refilling, and mIsInitialized tells whether a
 * complete queue exists. A failed setup is printed and leaves a silent player.
 */
#include "media/playback/AQPlayer.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "media/playback/CAXException.h"
#include "platform/base/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Utf16.h"
#include "platform/net/URL.h"

using namespace pf;

namespace {

constexpr uint32_t kMaxBufferSize = 0x10000; // 64 KiB
constexpr uint32_t kMinBufferSize = 0x4000;  // 16 KiB
constexpr double kBufferSeconds = 0.5;

void printError(const CAXException& e) {
    std::fprintf(stderr, "Error: %s (%s)\n", e.operation(), e.formattedError().c_str());
}

// Reads the next packets into the buffer and hands it to the queue; at the end of the file, tells the queue to stop
// once it has played what it holds.
void fillBuffer(AQPlayerInternal* record, AudioQueueRef queue, AudioQueueBufferRef buffer) {
    // After the end of the file or a stop, returned buffers stay unfilled; otherwise a queue that
    // is stopping would be fed again.
    if (record->mIsDone) {
        return;
    }
    uint32_t numBytes = 0;
    uint32_t numPackets = 0;
    for (;;) {
        // The count goes in as the number of packets wanted and comes back as the number read, so
        // it is set anew on each turn.
        numPackets = record->mNumPacketsToRead;
        numBytes = 0;
        OSStatus result = AudioFileReadPackets(record->mAudioFile, false, &numBytes, buffer->mPacketDescriptions,
                                               record->mCurrentPacket, &numPackets, buffer->mAudioData);
        if (result != noErr) {
            std::fprintf(stderr, "AudioFileReadPackets failed: %d\n", static_cast<int>(result));
        }
        if (numPackets == 0 || numBytes > 0) {
            break;
        }
        record->mCurrentPacket += numPackets; // packets without bytes cannot be played: read past them
    }

    if (numPackets > 0) {
        buffer->mAudioDataByteSize = numBytes;
        buffer->mPacketDescriptionCount = numPackets;
        if (AudioQueueEnqueueBuffer(queue, buffer, 0, nullptr) == noErr) {
            ++record->mBuffersEnqueued;
            // The position moves on only once the packets are enqueued: after 21 packets read from
            // 0, the next buffer starts at packet 21.
            record->mCurrentPacket += numPackets;
            return;
        }
    }
    // Reached at the end of the file and also when enqueuing fails, so a queue that refuses a
    // buffer is ended as well.
    record->mIsDone = true;
    AudioQueueStop(queue, false);
}

// The queue gives a buffer back: it played, or the queue stopped.
void audioQueueOutputCallback(void* userData, AudioQueueRef queue, AudioQueueBufferRef buffer) {
    auto* record = static_cast<AQPlayerInternal*>(userData);
    // The count is of buffers the queue still holds, and play() takes 0 to mean there is nothing
    // to play; the test keeps it from falling below 0.
    if (record->mBuffersEnqueued > 0) {
        --record->mBuffersEnqueued;
    }
    fillBuffer(record, queue, buffer);
}

void isRunningProc(void* userData, AudioQueueRef queue, AudioQueuePropertyID) {
    auto* record = static_cast<AQPlayerInternal*>(userData);
    uint32_t size = sizeof record->mIsRunning;
    OSStatus result = AudioQueueGetProperty(queue, kAudioQueueProperty_IsRunning, &record->mIsRunning, &size);
    // The property changes on starting as well as on stopping, so only a value of 0 is announced.
    if (result == noErr && record->mIsRunning == 0) {
        NotificationCenter::defaultCenter().postNotification(AQPlayer::kPlaybackQueueStoppedNotification);
    }
}

} // namespace

AQPlayer::AQPlayer() : mPlayerInternal(new AQPlayerInternal()), mRunLoop(RunLoop::current()) {
    mSequence.bindToCurrentThread();
}

std::shared_ptr<AQPlayer> AQPlayer::initWithFileAtPath(const std::string& path) {
    // Only a path shorter than two UTF-16 units gives null; a file that cannot be opened still
    // gives a player, whose play and pause do nothing.
    if (utf16Length(path) < 2) {
        return nullptr;
    }
    std::shared_ptr<AQPlayer> player(new AQPlayer());
    player->openFile(path);
    return player;
}

void AQPlayer::openFile(const std::string& path) {
    AQPlayerInternal* record = mPlayerInternal;
    try {
        auto url = URL::fileURLWithPath(path);
        if (!url) {
            std::fprintf(stderr, "can't parse file path\n");
            return;
        }
        CAXException::throwIfError(AudioFileOpenURL(url, kAudioFileReadPermission, 0, &record->mAudioFile),
                                   "can't open file");
        uint32_t size = sizeof record->mDataFormat;
        CAXException::throwIfError(
            AudioFileGetProperty(record->mAudioFile, kAudioFilePropertyDataFormat, &size, &record->mDataFormat),
            "couldn't get file's data format");
        // Stored once the file is open and its format known, but before the queue is built:
        // prepareToPlay takes a non-empty path as the sign that building a missing queue can be
        // tried again.
        record->mFilePath = path;
        setupNewQueue();
    } catch (const CAXException& e) {
        printError(e);
    }
}

// Sizes a buffer for half a second of sound, kept between 16 and 64 KiB. At 44100 Hz with 1024
// frames a packet, half a second is about 21.5 packets; with packets of up to 1000 bytes that is
// 21533 bytes, holding 21 whole packets. At 44100 Hz with one frame of 4 bytes a packet it would
// be 88200 bytes, which is cut to 65536, or 16384 packets.
void AQPlayer::calculateBytesForTime(const CAStreamBasicDescription& format, uint32_t maxPacketSize,
                                     uint32_t* outBufferSize, uint32_t* outNumPacketsToRead) {
    double size;
    if (format.mFramesPerPacket != 0) {
        double packetsForTime = format.mSampleRate / format.mFramesPerPacket * kBufferSeconds;
        size = static_cast<double>(maxPacketSize) * packetsForTime;
    } else {
        // Without a fixed number of frames a packet, no duration can be worked out, so the largest
        // buffer is taken, or one packet if that is larger.
        size = std::max<double>(maxPacketSize, kMaxBufferSize);
    }
    if (!(size >= 0)) {
        size = 0; // a rate that is not a number
    }
    uint32_t bufferSize;
    // The second test spares a size that a single packet needs: it falls through to the last
    // branch and is brought up to the packet size below.
    if (size > kMaxBufferSize && size > maxPacketSize) {
        bufferSize = kMaxBufferSize;
    } else if (size < kMinBufferSize) {
        bufferSize = kMinBufferSize;
    } else {
        bufferSize = static_cast<uint32_t>(size); // at most the maximum packet size here
    }
    // A buffer holds at least one packet, or the file could never be read.
    bufferSize = std::max(bufferSize, maxPacketSize);
    *outBufferSize = bufferSize;
    *outNumPacketsToRead = bufferSize / std::max<uint32_t>(maxPacketSize, 1);
}

void AQPlayer::setupNewQueue() {
    AQPlayerInternal* record = mPlayerInternal;
    try {
        CAXException::throwIfError(AudioQueueNewOutput(&record->mDataFormat, audioQueueOutputCallback, record,
                                                       nullptr, 0, &record->mQueue),
                                   "AudioQueueNew failed");
        AudioQueueRef queue = record->mQueue;
        AudioFileID file = record->mAudioFile;

        uint32_t maxPacketSize = 0;
        uint32_t size = sizeof maxPacketSize;
        CAXException::throwIfError(
            AudioFileGetProperty(file, kAudioFilePropertyMaximumPacketSize, &size, &maxPacketSize),
            "couldn't get file's max packet size");
        uint32_t bufferByteSize = 0;
        calculateBytesForTime(record->mDataFormat, maxPacketSize, &bufferByteSize, &record->mNumPacketsToRead);

        size = 0;
        // A file need not have a cookie, so finding none is no error. Where there is one, the
        // decoder of a compressed format such as AAC needs it before playback.
        if (AudioFileGetPropertyInfo(file, kAudioFilePropertyMagicCookieData, &size, nullptr) == noErr && size > 0) {
            std::vector<uint8_t> cookie(size);
            CAXException::throwIfError(
                AudioFileGetProperty(file, kAudioFilePropertyMagicCookieData, &size, cookie.data()),
                "get cookie from file");
            CAXException::throwIfError(
                AudioQueueSetProperty(queue, kAudioQueueProperty_MagicCookie, cookie.data(), size),
                "set cookie on queue");
        }

        size = 0;
        if (AudioFileGetPropertyInfo(file, kAudioFilePropertyChannelLayout, &size, nullptr) == noErr && size > 0) {
            std::vector<uint8_t> layout(size);
            CAXException::throwIfError(
                AudioFileGetProperty(file, kAudioFilePropertyChannelLayout, &size, layout.data()),
                "get audio file's channel layout");
            CAXException::throwIfError(
                AudioQueueSetProperty(queue, kAudioQueueProperty_ChannelLayout, layout.data(), size),
                "set channel layout on queue");
        }

        CAXException::throwIfError(
            AudioQueueAddPropertyListener(queue, kAudioQueueProperty_IsRunning, isRunningProc, record),
            "adding property listener");

        const CAStreamBasicDescription& format = record->mDataFormat;
        // Packets of varying size need one description each to be found in the buffer, so room is
        // made for as many as one read can ask for. PCM with 4 bytes and 1 frame a packet needs
        // none and passes 0.
        bool isFormatVBR = format.mBytesPerPacket == 0 || format.mFramesPerPacket == 0;
        for (auto& buffer : record->mBuffers) {
            CAXException::throwIfError(
                AudioQueueAllocateBufferWithPacketDescriptions(queue, bufferByteSize,
                                                               isFormatVBR ? record->mNumPacketsToRead : 0, &buffer),
                "AudioQueueAllocateBuffer failed");
        }

        CAXException::throwIfError(AudioQueueSetParameter(queue, kAudioQueueParam_Volume, 1.0f), "set queue volume");
        // Set last, because the playing methods take it to mean that the queue and its buffers are
        // all there.
        record->mIsInitialized = true;
    } catch (const CAXException&) {
        // A queue only partly built is not kept: the player stays silent, without a queue.
        disposeQueue();
        throw;
    }
}

// Clears everything that depended on the queue but leaves the open file, its format and its path,
// so setupNewQueue can run again on the same record.
void AQPlayer::disposeQueue() {
    AQPlayerInternal* record = mPlayerInternal;
    if (record->mQueue != nullptr) {
        AudioQueueDispose(record->mQueue, true); // frees the buffers
    }
    record->mQueue = nullptr;
    std::fill(std::begin(record->mBuffers), std::end(record->mBuffers), nullptr);
    record->mIsInitialized = false;
    record->mBuffersEnqueued = 0;
}

void AQPlayer::stopQueueAtOnce() {
    AQPlayerInternal* record = mPlayerInternal;
    // Set before the stop, so that buffers the queue hands back while stopping are not filled and
    // enqueued again.
    record->mIsDone = true;
    if (record->mQueue == nullptr) {
        return;
    }
    AudioQueueFlush(record->mQueue);
    if (AudioQueueStop(record->mQueue, true) != noErr) {
        std::fprintf(stderr, "ERROR STOPPING QUEUE!\n");
    }
}

void AQPlayer::prepareToPlay() {
    PF_CHECK_SEQUENCE(mSequence);
    AQPlayerInternal* record = mPlayerInternal;
    // Playback ends before the position is reset, so an old run does not go on reading while the
    // buffers are filled from the start.
    stopQueueAtOnce();
    if (record->mQueue == nullptr && !record->mFilePath.empty()) {
        try {
            setupNewQueue();
        } catch (const CAXException& e) {
            printError(e);
        }
    }
    if (!record->mIsInitialized) {
        return; // silent: nothing to fill
    }
    // Cleared before the loop, since fillBuffer does nothing while it is set. In a short file one
    // buffer may take every packet; the next then meets the end and sets the flag, and the rest
    // are skipped.
    record->mIsDone = false;
    record->mCurrentPacket = 0;
    for (auto* buffer : record->mBuffers) {
        fillBuffer(record, record->mQueue, buffer);
    }
}

void AQPlayer::play() {
    PF_CHECK_SEQUENCE(mSequence);
    AQPlayerInternal* record = mPlayerInternal;
    if (!record->mIsInitialized) {
        return;
    }
    // Buffers that come back must be allowed to read on. A short file whose end was already met
    // while preparing meets it again at the first returned buffer, which then stops the queue.
    record->mIsDone = false;
    AudioQueueStart(record->mQueue, nullptr);
    if (record->mBuffersEnqueued == 0) {
        // Nothing to play (a file without packets, or not prepared again since a stop): a queue left running would
        // never end. It ends now, as at the end of a file.
        record->mIsDone = true;
        AudioQueueStop(record->mQueue, false);
    }
}

void AQPlayer::pause() {
    PF_CHECK_SEQUENCE(mSequence);
    if (mPlayerInternal->mIsInitialized) {
        AudioQueuePause(mPlayerInternal->mQueue);
    }
}

// Unlike pause, this takes the enqueued buffers out of play, so prepareToPlay must fill them from
// the start before play is heard again.
void AQPlayer::stop() {
    PF_CHECK_SEQUENCE(mSequence);
    stopQueueAtOnce();
}

namespace {

// Ends every state and frees the record.
void tearDown(AQPlayerInternal* record) {
    // The order matters: the flag keeps returned buffers from being refilled, the queue goes
    // before the file its callback reads from, and the record goes last because the callbacks were
    // given its address.
    record->mIsDone = true;
    if (record->mQueue != nullptr) {
        AudioQueueFlush(record->mQueue);
        if (AudioQueueStop(record->mQueue, true) != noErr) {
            std::fprintf(stderr, "ERROR STOPPING QUEUE!\n");
        }
        AudioQueueDispose(record->mQueue, true);
    }
    if (record->mAudioFile != nullptr) {
        AudioFileClose(record->mAudioFile);
    }
    delete record;
}

} // namespace

AQPlayer::~AQPlayer() {
    if (mRunLoop && RunLoop::current() != mRunLoop) {
        // The queue answers on the player's own thread: the record goes away there, after anything the queue has
        // still to tell it (or here, should that thread have ended).
        std::shared_ptr<AQPlayerInternal> record(mPlayerInternal, tearDown);
        // The task's body is empty on purpose: moving the pointer in makes the closure its owner,
        // and tearDown, as the deleter, runs when the closure is destroyed.
        mRunLoop->perform([record = std::move(record)] {});
        return;
    }
    tearDown(mPlayerInternal);
}
