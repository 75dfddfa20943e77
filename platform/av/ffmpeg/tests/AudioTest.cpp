/*
 * Checks the audio file, audio queue and system sound calls against sound files made on the spot
 * with ffmpeg and against ffprobe's reading of them. The file test opens each format, compares its
 * properties and reads it through to the end, while the error test looks at what a failed open
 * returns. In the queue tests the two callbacks write into one QueueLog passed as user data, and a
 * RunLoopDriver moves time forward in steps between the checks. Callback results are looked at
 * after the driver has run the main loop, because that is where the callbacks arrive.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "MediaTestSupport.h"
#include "platform/av/core/audio/AudioFile.h"
#include "platform/av/core/audio/AudioQueue.h"
#include "platform/av/core/audio/AudioServices.h"
#include "platform/av/testing/FFprobe.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Thread.h"
#include "platform/foundation/FileUtil.h"
#include "platform/net/URL.h"
#include "platform/testing/RunLoopDriver.h"

namespace pf::testing_media {
namespace {

using AudioTest = MediaTest;

std::shared_ptr<URL> fileURL(const std::string& path) {
    return URL::create("file://" + path);
}

// The largest packet ffprobe reports for the audio stream.
uint32_t toolMaximumPacketSize(const std::string& path) {
    // The command goes through a shell, so the path is quoted. With no pipe or no packet lines the
    // result stays 0, which then fails the comparison in the caller.
    FILE* pipe = popen(
        ("ffprobe -v error -select_streams a -show_entries packet=size -of csv=p=0 " + FFprobe::quote(path)).c_str(),
        "r");
    uint32_t best = 0;
    unsigned size = 0;
    // %u skips the newline left from the previous row, and the comma in the pattern is matched
    // where ffprobe prints one. A row without it still counts, as fscanf returns 1 once the number
    // is stored.
    while (pipe != nullptr && fscanf(pipe, "%u,", &size) == 1) {
        best = std::max(best, static_cast<uint32_t>(size));
    }
    if (pipe != nullptr) {
        pclose(pipe);
    }
    return best;
}

TEST_F(AudioTest, FilesGiveTheirExactFormatMaximumPacketSizeAndCookie) {
    // An empty cookie means that the file must report none. toolPackets picks the source of the
    // expected packet size: ffprobe for compressed sound, the frame size for PCM.
    struct Case {
        const char* name;
        const char* arguments;
        AudioStreamBasicDescription format;
        std::vector<uint8_t> cookie;
        bool toolPackets;
    };
    // The compressed formats have 0 bytes per packet and per frame because their packets vary in
    // size; what is fixed is the frame count, 1024 for AAC and 1152 for MP3.
    const Case cases[] = {
        {"tone.wav", "-c:a pcm_s16le", makeLinearPCMFormat(44100, 1, false, 16), {}, false},
        {"tone.m4a",
         "-c:a aac",
         {44100, kAudioFormatMPEG4AAC, 0, 0, 1024, 0, 1, 0, 0},
         {0x12, 0x08, 0x56, 0xe5, 0x00},
         true},
        {"tone.mp3", "-c:a libmp3lame -b:a 64k", {44100, kAudioFormatMPEGLayer3, 0, 0, 1152, 0, 1, 0, 0}, {}, true},
        {"tone.caf", "-c:a pcm_s16le -f caf", makeLinearPCMFormat(44100, 1, false, 16), {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = file(c.name);
        ASSERT_TRUE(FFprobe::ffmpeg(std::string("-f lavfi -i sine=f=440:r=44100:d=0.5 -ac 1 ") + c.arguments + " " +
                                    FFprobe::quote(path)));
        AudioFileID audioFile = nullptr;
        ASSERT_EQ(AudioFileOpenURL(fileURL(path), kAudioFileReadPermission, 0, &audioFile), noErr);
        AudioStreamBasicDescription format;
        // The size goes in as the room available and may be written by the call, so it is set
        // again before each property of another type.
        uint32_t size = sizeof format;
        ASSERT_EQ(AudioFileGetProperty(audioFile, kAudioFilePropertyDataFormat, &size, &format), noErr);
        EXPECT_EQ(format, c.format);
        uint32_t maximum = 0;
        size = sizeof maximum;
        ASSERT_EQ(AudioFileGetProperty(audioFile, kAudioFilePropertyMaximumPacketSize, &size, &maximum), noErr);
        // A PCM packet is a single frame, so the maximum is 2 bytes for 16-bit mono.
        EXPECT_EQ(maximum, c.toolPackets ? toolMaximumPacketSize(path) : format.mBytesPerFrame);
        uint32_t cookieSize = 0;
        // The size is asked for first, both to allocate the buffer and because this status tells
        // whether there is a cookie at all.
        OSStatus cookieStatus =
            AudioFileGetPropertyInfo(audioFile, kAudioFilePropertyMagicCookieData, &cookieSize, nullptr);
        if (c.cookie.empty()) {
            EXPECT_NE(cookieStatus, noErr);
        } else {
            ASSERT_EQ(cookieStatus, noErr);
            std::vector<uint8_t> cookie(cookieSize);
            ASSERT_EQ(AudioFileGetProperty(audioFile, kAudioFilePropertyMagicCookieData, &cookieSize, cookie.data()),
                      noErr);
            EXPECT_EQ(cookie, c.cookie);
        }
        // All packets read back in order, each within the maximum.
        uint64_t count = 0;
        size = sizeof count;
        ASSERT_EQ(AudioFileGetProperty(audioFile, kAudioFilePropertyAudioDataPacketCount, &size, &count), noErr);
        // Room for 64 packets of the largest size, so that a full read of 64 fits whatever their
        // real sizes are.
        std::vector<uint8_t> buffer(maximum * 64);
        std::vector<AudioStreamPacketDescription> descriptions(64);
        uint64_t read = 0;
        while (true) {
            // The packet count is the limit going in and the number read coming out, so it is
            // reset to 64 on each round. Reading past the last packet must give noErr with 0
            // packets, which ends the loop.
            uint32_t packets = 64, bytes = 0;
            ASSERT_EQ(AudioFileReadPackets(audioFile, false, &bytes, descriptions.data(), static_cast<int64_t>(read),
                                           &packets, buffer.data()),
                      noErr);
            if (packets == 0) {
                break;
            }
            for (uint32_t i = 0; i < packets; ++i) {
                EXPECT_LE(descriptions[i].mDataByteSize, maximum);
            }
            read += packets;
        }
        EXPECT_EQ(read, count);
        if (format.mFormatID == kAudioFormatLinearPCM) {
            // Half a second at 44100 Hz, one frame to a packet: 22050. The compressed files have
            // only their own reported count to agree with.
            EXPECT_EQ(count, 22050u);
        }
        AudioFileClose(audioFile);
    }
}

TEST_F(AudioTest, OpenErrors) {
    ASSERT_TRUE(FileUtil::writeFileAtomically(file("notes.txt"), "not audio at all"));
    ASSERT_TRUE(FileUtil::writeFileAtomically(file("empty.wav"), ""));
    struct Case {
        std::shared_ptr<URL> url;
        OSStatus expected;
    };
    // The http URL is expected to fail just as a missing file does, with -43, while files that
    // exist but hold no readable audio give the file type error.
    const Case cases[] = {
        {fileURL(file("missing.m4a")), -43},
        {fileURL(file("notes.txt")), kAudioFileUnsupportedFileTypeError},
        {fileURL(file("empty.wav")), kAudioFileUnsupportedFileTypeError},
        {fileURL(std::string(KM_SOURCE_DIR) + "/platform/av/testing/data/corrupt.mp4"),
         kAudioFileUnsupportedFileTypeError},
        {URL::create("http://127.0.0.1/a.mp3"), -43},
    };
    for (const auto& c : cases) {
        // Starts as a non-null value, so the check below proves that a failed open clears the
        // handle.
        AudioFileID audioFile = reinterpret_cast<AudioFileID>(1);
        EXPECT_EQ(AudioFileOpenURL(c.url, kAudioFileReadPermission, 0, &audioFile), c.expected);
        EXPECT_EQ(audioFile, nullptr);
    }
    EXPECT_EQ(static_cast<uint32_t>(kAudioFileUnsupportedFileTypeError), 0x7479703Fu); // 'typ?'
    // A truncated MP3 opens with the packets it has.
    AudioFileID truncated = nullptr;
    ASSERT_EQ(AudioFileOpenURL(fileURL(std::string(KM_SOURCE_DIR) + "/platform/av/testing/data/truncated.mp3"),
                               kAudioFileReadPermission, 0, &truncated),
              noErr);
    AudioFileClose(truncated);
}

// Filled by both callbacks through their user data pointer, so it has to outlive the queue's
// callbacks. onMain gets an entry from either callback; the other two vectors keep their own
// order.
struct QueueLog {
    std::vector<AudioQueueBufferRef> returned;
    std::vector<uint32_t> running;
    std::vector<bool> onMain;
};

// Notes the buffer without queueing it again. The tests do the refilling themselves, which keeps
// the amount of queued sound exact.
void outputCallback(void* userData, AudioQueueRef, AudioQueueBufferRef buffer) {
    auto* log = static_cast<QueueLog*>(userData);
    log->returned.push_back(buffer);
    log->onMain.push_back(Thread::isMainThread());
}

// The call says which property changed but not its value, so the value is read back from the
// queue: 1 for running, 0 for stopped.
void runningListener(void* userData, AudioQueueRef queue, AudioQueuePropertyID) {
    auto* log = static_cast<QueueLog*>(userData);
    uint32_t running = 0, size = sizeof running;
    AudioQueueGetProperty(queue, kAudioQueueProperty_IsRunning, &running, &size);
    log->running.push_back(running);
    log->onMain.push_back(Thread::isMainThread());
}

TEST_F(AudioTest, QueueConsumesBuffersAfterTheirDurationAndStopsDrained) {
    RunLoopDriver driver;
    QueueLog log;
    AudioStreamBasicDescription format = makeLinearPCMFormat(44100, 1, false, 16);
    AudioQueueRef queue = nullptr;
    // Made on another thread's behalf but answering on the main run loop, as the creator's.
    ASSERT_EQ(AudioQueueNewOutput(&format, outputCallback, &log, nullptr, 0, &queue), noErr);
    ASSERT_EQ(AudioQueueAddPropertyListener(queue, kAudioQueueProperty_IsRunning, runningListener, &log), noErr);
    ASSERT_EQ(AudioQueueSetParameter(queue, kAudioQueueParam_Volume, 0.25f), noErr);
    const uint8_t cookie[] = {1, 2, 3};
    ASSERT_EQ(AudioQueueSetProperty(queue, kAudioQueueProperty_MagicCookie, cookie, sizeof cookie), noErr);
    std::vector<AudioQueueBufferRef> buffers(4);
    for (auto& b : buffers) {
        ASSERT_EQ(AudioQueueAllocateBuffer(queue, 8820, &b), noErr);
        b->mAudioDataByteSize = 8820; // 4410 frames: 0.1 s
    }
    // The buffer has 16 bytes of room but no data size set, and it is the data size that decides:
    // the queue refuses it.
    AudioQueueBufferRef empty = nullptr;
    ASSERT_EQ(AudioQueueAllocateBuffer(queue, 16, &empty), noErr);
    EXPECT_EQ(AudioQueueEnqueueBuffer(queue, empty, 0, nullptr), kAudioQueueErr_BufferEmpty);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(AudioQueueEnqueueBuffer(queue, buffers[i], 0, nullptr), noErr);
    }
    ASSERT_EQ(AudioQueueStart(queue, nullptr), noErr);
    // The listener is called from the main run loop, so its entry is looked for after a drain.
    driver.drainMain();
    EXPECT_EQ(log.running, std::vector<uint32_t>{1});
    // One millisecond short of the first buffer's 0.1 s, so nothing may have come back yet.
    driver.advance(0.099);
    EXPECT_TRUE(log.returned.empty());
    driver.advance(0.0011); // timer dates are doubles near 4e8 s: allow them their last step
    EXPECT_EQ(log.returned, std::vector<AudioQueueBufferRef>{buffers[0]});
    // Refilled from the callback's side; a drained stop plays what is queued, then ends.
    ASSERT_EQ(AudioQueueEnqueueBuffer(queue, buffers[2], 0, nullptr), noErr);
    ASSERT_EQ(AudioQueueStop(queue, false), noErr);
    // The time is now about 0.25 s: buffers[1] ended at 0.2 s, and buffers[2] plays until 0.3 s,
    // so the queue must still report running.
    driver.advance(0.15);
    EXPECT_EQ(log.returned.size(), 2u);
    EXPECT_EQ(log.running, std::vector<uint32_t>{1});
    // About 0.301 s, just past the end of the third buffer. Now the drained stop may report 0.
    driver.advance(0.051);
    EXPECT_EQ(log.returned, (std::vector<AudioQueueBufferRef>{buffers[0], buffers[1], buffers[2]}));
    EXPECT_EQ(log.running, (std::vector<uint32_t>{1, 0}));
    for (bool main : log.onMain) {
        EXPECT_TRUE(main);
    }
    auto record = AudioQueueGetSinkRecord(queue);
    // Three buffers of 0.1 s each. The record also shows the volume and cookie set before the
    // start.
    EXPECT_NEAR(record.secondsPlayed, 0.3, 1e-9);
    EXPECT_EQ(record.volume, 0.25f);
    EXPECT_EQ(record.magicCookie, (std::vector<uint8_t>{1, 2, 3}));

    // An immediate stop ends at once and hands the queued buffer back.
    ASSERT_EQ(AudioQueueEnqueueBuffer(queue, buffers[3], 0, nullptr), noErr);
    ASSERT_EQ(AudioQueueStart(queue, nullptr), noErr);
    driver.drainMain();
    ASSERT_EQ(AudioQueueStop(queue, true), noErr);
    driver.drainMain();
    EXPECT_EQ(log.running, (std::vector<uint32_t>{1, 0, 1, 0}));
    EXPECT_EQ(log.returned.back(), buffers[3]);
    // buffers[3] would have played out within this second. The count staying at 4 shows that the
    // stop did not leave it to be returned twice.
    driver.advance(1);
    EXPECT_EQ(log.returned.size(), 4u);
    EXPECT_EQ(AudioQueueDispose(queue, true), noErr);
    // The old handle is passed in on purpose: a disposed queue must answer with an error.
    EXPECT_EQ(AudioQueueStart(queue, nullptr), kAudioQueueErr_InvalidParameter);
}

TEST_F(AudioTest, AnImmediateStopBeforeTheStartHandsTheBuffersBack) {
    RunLoopDriver driver;
    QueueLog log;
    AudioStreamBasicDescription format = makeLinearPCMFormat(44100, 1, false, 16);
    AudioQueueRef queue = nullptr;
    ASSERT_EQ(AudioQueueNewOutput(&format, outputCallback, &log, nullptr, 0, &queue), noErr);
    ASSERT_EQ(AudioQueueAddPropertyListener(queue, kAudioQueueProperty_IsRunning, runningListener, &log), noErr);
    std::vector<AudioQueueBufferRef> buffers(2);
    // Both buffers are queued with no start, so they wait in the queue when the stops come.
    for (auto& b : buffers) {
        ASSERT_EQ(AudioQueueAllocateBuffer(queue, 8820, &b), noErr);
        b->mAudioDataByteSize = 8820;
        ASSERT_EQ(AudioQueueEnqueueBuffer(queue, b, 0, nullptr), noErr);
    }
    // A drained stop of a queue not started does nothing; an immediate one empties it, and it stays stopped.
    ASSERT_EQ(AudioQueueStop(queue, false), noErr);
    driver.drainMain();
    EXPECT_TRUE(log.returned.empty());
    ASSERT_EQ(AudioQueueStop(queue, true), noErr);
    driver.drainMain();
    // Handed back in the order they were queued. As the queue did not run, no change of running
    // state is reported and no stop is counted.
    EXPECT_EQ(log.returned, buffers);
    EXPECT_TRUE(log.running.empty());
    EXPECT_EQ(AudioQueueGetSinkRecord(queue).stops, 0);
    // Started afterwards, it has nothing to play.
    ASSERT_EQ(AudioQueueStart(queue, nullptr), noErr);
    driver.advance(1);
    EXPECT_EQ(log.returned.size(), 2u);
    EXPECT_EQ(AudioQueueGetSinkRecord(queue).secondsPlayed, 0.0);
    EXPECT_EQ(AudioQueueDispose(queue, true), noErr);
}

TEST_F(AudioTest, SystemSoundsAreRecorded) {
    // The record is shared by the whole process, so events from earlier tests are dropped before
    // counting.
    AudioServicesClearRecord();
    std::string caf = file("ding.caf");
    ASSERT_TRUE(FFprobe::ffmpeg("-f lavfi -i sine=f=880:r=44100:d=0.1 -c:a pcm_s16le -f caf " + FFprobe::quote(caf)));
    SystemSoundID sound = 0;
    ASSERT_EQ(AudioServicesCreateSystemSoundID(fileURL(caf), &sound), noErr);
    EXPECT_NE(sound, 0u);
    ASSERT_TRUE(FileUtil::writeFileAtomically(file("no.caf"), "nope"));
    // A non-zero start value shows that the failed call writes 0 over it.
    SystemSoundID bad = 7;
    EXPECT_EQ(AudioServicesCreateSystemSoundID(fileURL(file("no.caf")), &bad), kAudioFileUnsupportedFileTypeError);
    EXPECT_EQ(bad, 0u);
    AudioServicesPlaySystemSound(sound);
    AudioServicesPlayAlertSound(sound);
    AudioServicesPlaySystemSound(kSystemSoundID_Vibrate);
    AudioServicesPlaySystemSound(99999); // unknown: nothing
    auto events = AudioServicesRecordedEvents();
    // Four play calls but three events: the unknown ID leaves no trace.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, AudioServicesEvent::Kind::SystemSound);
    EXPECT_EQ(events[0].path, caf);
    EXPECT_EQ(events[1].kind, AudioServicesEvent::Kind::AlertSound);
    EXPECT_EQ(events[2].kind, AudioServicesEvent::Kind::Vibration);
    EXPECT_EQ(events[2].soundID, 4095u);
    EXPECT_EQ(AudioServicesDisposeSystemSoundID(sound), noErr);
}

} // namespace
} // namespace pf::testing_media
