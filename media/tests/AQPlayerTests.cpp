/*
 * Exercises AQPlayer end to end: buffer sizing, failing files, playback to the end, pause, stop,
 * replay and teardown. Tests make their audio with the ffmpeg tool in a temporary home, or use
 * stored damaged files, and let the driver move time on while the queue's sink record tells how
 * much was played. A NotificationRecorder counts the stop notifications, and the player's internal
 * record shows how far reading has come. The order the player needs is init, prepareToPlay, play;
 * after a stop it must be prepared again before it has anything to play.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "media/playback/AQPlayer.h"
#include "media/playback/CAXException.h"
#include "platform/av/core/MediaBackend.h"
#include "platform/av/core/audio/AudioFile.h"
#include "platform/av/core/audio/AudioQueue.h"
#include "platform/av/ffmpeg/FFmpegBackend.h"
#include "platform/av/testing/FFprobe.h"
#include "platform/base/Thread.h"
#include "platform/foundation/FileUtil.h"
#include "platform/net/URL.h"
#include "platform/testing/NotificationRecorder.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"

namespace {

using pf::FFprobe;

constexpr const char* kStopped = "playbackQueueStopped";

// Shared set-up for the player tests. Locals of a test body, players included, are destroyed
// before TearDown runs, so the media backend is still registered while a player disposes of its
// queue.
class AQPlayerTest : public ::testing::Test {
protected:
    void SetUp() override { pf::registerFFmpegBackend(); }
    void TearDown() override { pf::MediaBackend::setShared(nullptr); }

    std::string file(const std::string& name) const { return home.tmp() + "/" + name; }

    // A sine tone encoded by the ffmpeg tool: `seconds` long at `rate`, with the given output arguments.
    std::string tone(const std::string& name, double seconds, int rate, const std::string& arguments) {
        // The check here is EXPECT, not ASSERT, because a gtest ASSERT can only be used in a
        // function returning void. If ffmpeg fails the path still comes back, and the test goes on
        // to fail at its own checks.
        std::string path = file(name);
        EXPECT_TRUE(FFprobe::ffmpeg("-f lavfi -i sine=f=440:r=" + std::to_string(rate) +
                                    ":d=" + std::to_string(seconds) + " " + arguments + " " + FFprobe::quote(path)));
        return path;
    }

    // Returns the record by value, a snapshot of that moment, so tests call it again after each
    // advance. It is meant for players that have a queue; the tests of silent players check mQueue
    // for null instead.
    static pf::AudioQueueSinkRecord sink(const std::shared_ptr<AQPlayer>& player) {
        return pf::AudioQueueGetSinkRecord(player->playerInternal()->mQueue);
    }

    // Asks the audio file layer directly, independently of AQPlayer, so the expected buffer sizes
    // don't come from the code under test. It stays 0 when the property can't be read, which the
    // caller must reject before dividing by it.
    static uint32_t maximumPacketSize(const std::string& path) {
        pf::AudioFileID audioFile = nullptr;
        // The type hint 0 leaves the file's format to be recognised from the file itself, so one
        // helper serves WAV, MP3 and M4A.
        EXPECT_EQ(pf::AudioFileOpenURL(pf::URL::fileURLWithPath(path), pf::kAudioFileReadPermission, 0, &audioFile),
                  pf::noErr);
        uint32_t maximum = 0;
        uint32_t size = sizeof maximum;
        pf::AudioFileGetProperty(audioFile, pf::kAudioFilePropertyMaximumPacketSize, &size, &maximum);
        pf::AudioFileClose(audioFile);
        return maximum;
    }

    // Declared before the driver, so it is destroyed after it: members go in reverse order.
    pf::TempHome home;
    pf::RunLoopDriver driver;
};

// The stereo 16-bit file of 2.5 s at 44,100 Hz the playback tests use: 110,250 packets of 4 bytes, read 16,384 at a
// time (16384 / 44100 s a buffer).
constexpr double kBufferSeconds = 16384.0 / 44100;

// Checks the sizing on real files, where the packet size comes from the encoder. The rule is half
// a second of the largest packets, held between 16,384 and 65,536 bytes, with the packet count
// following from the size.
TEST_F(AQPlayerTest, BuffersHoldHalfASecondOfTheFilesPacketsWithinTheirBounds) {
    struct Case {
        const char* name;
        int rate;
        const char* arguments;
        uint32_t bufferSize;    // 0: the file's largest packet x packets in half a second
        uint32_t packetsToRead; // 0: as many of the largest packet as fit
        bool descriptions;
        std::vector<uint8_t> cookie;
    };
    const Case cases[] = {
        // 4 x 22,050 = 88,200 bytes, bounded to 65,536.
        {"stereo.wav", 44100, "-ac 2 -c:a pcm_s16le", 65536, 16384, false, {}},
        // 2 x 4,000 = 8,000 bytes, raised to 16,384.
        {"narrow.wav", 8000, "-ac 1 -c:a pcm_s16le", 16384, 8192, false, {}},
        // Some 209 bytes x 19.1 packets: raised to 16,384.
        {"tone.mp3", 44100, "-ac 1 -c:a libmp3lame -b:a 64k", 16384, 0, true, {}},
        // 960 or 961 bytes x 20.8 packets: within the bounds.
        {"wide.mp3", 48000, "-ac 2 -c:a libmp3lame -b:a 320k", 0, 0, true, {}},
        {"tone.m4a", 44100, "-ac 1 -c:a aac", 16384, 0, true, {0x12, 0x08, 0x56, 0xe5, 0x00}},
    };
    pf::NotificationRecorder stopped({kStopped});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = tone(c.name, 1.0, c.rate, c.arguments);
        uint32_t maximum = maximumPacketSize(path);
        ASSERT_GT(maximum, 0u);
        uint32_t bufferSize = c.bufferSize;
        // The size of this case depends on what the encoder made, so it is worked out from the
        // file. At 48,000 Hz with 1,152 frames a packet, half a second is 20.83 packets: 960 bytes
        // give 20,000 and 961 give 20,020. The two assertions make sure neither bound hides the
        // calculation.
        if (bufferSize == 0) {
            bufferSize = static_cast<uint32_t>(maximum * (c.rate / 1152.0 * 0.5));
            ASSERT_GT(bufferSize, 16384u);
            ASSERT_LT(bufferSize, 65536u);
        }
        // Dividing by the largest packet guarantees that this many packets fit whatever their
        // actual sizes. The division rounds down: 20,000 / 960 gives 20.
        uint32_t packetsToRead = c.packetsToRead != 0 ? c.packetsToRead : bufferSize / maximum;

        auto player = AQPlayer::initWithFileAtPath(path);
        ASSERT_TRUE(player);
        const AQPlayerInternal& record = *player->playerInternal();
        ASSERT_TRUE(record.mIsInitialized);
        EXPECT_EQ(record.mFilePath, path);
        EXPECT_EQ(record.mNumPacketsToRead, packetsToRead);
        // Packet descriptions are needed only where packets vary in size, so the PCM cases expect
        // room for none and the compressed ones expect one per packet to read.
        for (auto* buffer : record.mBuffers) {
            ASSERT_NE(buffer, nullptr);
            EXPECT_EQ(buffer->mAudioDataBytesCapacity, bufferSize);
            EXPECT_EQ(buffer->mPacketDescriptionCapacity, c.descriptions ? packetsToRead : 0u);
        }
        EXPECT_EQ(sink(player).volume, 1.0f);
        EXPECT_EQ(sink(player).magicCookie, c.cookie);
        EXPECT_FALSE(record.mIsLooping);

        // And the whole file plays through, once.
        stopped.clear();
        player->prepareToPlay();
        player->play();
        driver.advance(1.5);
        EXPECT_EQ(stopped.count(), 1u);
        // Encoders pad compressed audio to whole packets, so the length is not exactly a second.
        // The tolerance covers a little over two MP3 packets at 44,100 Hz, 1152 / 44100 = 0.026 s
        // each.
        EXPECT_NEAR(sink(player).secondsPlayed, 1.0, 0.06);
        EXPECT_EQ(record.mIsRunning, 0u);
    }
}

// Feeds the calculation made-up formats, so bounds and rounding can be hit exactly without files.
TEST_F(AQPlayerTest, BufferSizeRules) {
    auto format = [](double rate, uint32_t framesPerPacket, uint32_t bytesPerPacket) {
        CAStreamBasicDescription d;
        d.mSampleRate = rate;
        d.mFramesPerPacket = framesPerPacket;
        d.mBytesPerPacket = bytesPerPacket;
        return d;
    };
    struct Case {
        const char* name;
        CAStreamBasicDescription format;
        uint32_t maxPacketSize;
        uint32_t bufferSize;
        uint32_t packetsToRead;
    };
    // Worked through for "truncated": 44100 / 1024 x 0.5 = 21.53 packets, times 800 is 17,226.56,
    // cut to 17,226 bytes, which hold 21 packets. With frames per packet unknown there is no
    // duration to go by, so the size is the larger of 65,536 and one packet. With no packet size
    // the lower bound applies, and the count is 16,384, as if a packet were one byte, instead of a
    // division by zero.
    const Case cases[] = {
        {"constant packets, bounded above", format(44100, 1, 4), 4, 65536, 16384},
        {"constant packets, raised", format(8000, 1, 2), 2, 16384, 8192},
        {"half a second within the bounds", format(48000, 1152, 0), 960, 20000, 20},
        {"truncated", format(44100, 1024, 0), 800, 17226, 21},
        {"large packets, bounded above", format(44100, 1152, 0), 5000, 65536, 13},
        {"frames per packet unknown", format(44100, 0, 0), 1000, 65536, 65},
        {"frames per packet unknown, larger packets", format(44100, 0, 0), 100000, 100000, 1},
        // Bounded to 65,536 bytes, a buffer would hold no packet: it holds one.
        {"a packet larger than the bound", format(44100, 1152, 0), 70000, 70000, 1},
        {"no packet size", format(44100, 1152, 0), 0, 16384, 16384},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t bufferSize = 0;
        uint32_t packetsToRead = 0;
        AQPlayer::calculateBytesForTime(c.format, c.maxPacketSize, &bufferSize, &packetsToRead);
        EXPECT_EQ(bufferSize, c.bufferSize);
        EXPECT_EQ(packetsToRead, c.packetsToRead);
    }
}

// The order of the choices matters: four printable bytes win over any number, so 0x20202020 prints
// as four quoted spaces. Otherwise values strictly between -200,000 and 200,000 print in decimal
// and the rest as unsigned hexadecimal. INT_MIN is included because its negation does not fit an
// int.
TEST_F(AQPlayerTest, StatusesPrintAsFourCharactersDecimalOrHexadecimal) {
    struct Case {
        pf::OSStatus status;
        const char* text;
    };
    const Case cases[] = {
        {pf::kAudioFileUnsupportedFileTypeError, "'typ?'"},
        {static_cast<pf::OSStatus>(pf::fourCharCode("!siz")), "'!siz'"},
        {0x20202020, "'    '"},
        {-43, "-43"},
        {0, "0"},
        {pf::kAudioQueueErr_InvalidQueueType, "-66680"},
        {199999, "199999"},
        {-199999, "-199999"},
        {200000, "0x30d40"},
        {-200000, "0xfffcf2c0"},
        {INT_MIN, "0x80000000"},
        {0x7e7e7e7f, "0x7e7e7e7f"}, // the last byte is not printable
        {0x41420043, "0x41420043"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CAXException::formatError(c.status), c.text) << c.status;
    }

    // A long operation text is cut to 255 characters rather than overrunning or being refused.
    std::string longOperation(300, 'x');
    CAXException e(longOperation.c_str(), -43);
    EXPECT_EQ(std::strlen(e.operation()), 255u);
    EXPECT_EQ(e.error(), -43);
    // FAIL sits inside the try so that a call that returns normally fails the test. The no-error
    // status must not throw, which the last line checks.
    try {
        CAXException::throwIfError(pf::fnfErr, "can't open file");
        FAIL() << "no exception";
    } catch (const CAXException& raised) {
        EXPECT_STREQ(raised.operation(), "can't open file");
        EXPECT_EQ(raised.formattedError(), "-43");
    }
    EXPECT_NO_THROW(CAXException::throwIfError(pf::noErr, "fine"));
}

// Length is counted in UTF-16 units, not bytes or characters: the accented letter takes two bytes
// but one unit and is refused, while the emoji is one character of two units and is accepted.
TEST_F(AQPlayerTest, PathsShorterThanTwoCharactersGiveNoPlayer) {
    EXPECT_EQ(AQPlayer::initWithFileAtPath(""), nullptr);
    EXPECT_EQ(AQPlayer::initWithFileAtPath("/"), nullptr);
    EXPECT_EQ(AQPlayer::initWithFileAtPath("\xc3\xa9"), nullptr); // one character in two bytes

    // Two characters make a player; a relative path names no file.
    for (const char* path : {"ab", "\xf0\x9f\x98\x80"}) { // the second: one emoji, two UTF-16 units
        ::testing::internal::CaptureStderr();
        auto player = AQPlayer::initWithFileAtPath(path);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "can't parse file path\n");
        ASSERT_TRUE(player);
        // A player object comes back even though nothing could be opened, so a non-null result
        // does not mean there is a queue.
        EXPECT_EQ(player->playerInternal()->mQueue, nullptr);
    }
}

// Opening can fail for several reasons, yet the caller gets a player whose calls do nothing. The
// text on stderr is the only sign of the failure, so it is compared exactly.
TEST_F(AQPlayerTest, FilesThatAreNotAudioPrintTheFailureAndGiveASilentPlayer) {
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(file("notes.txt"), "not audio at all"));
    ASSERT_TRUE(FFprobe::ffmpeg("-f lavfi -i color=c=gray:s=64x64:r=30:d=0.5 -c:v libx264 " +
                                FFprobe::quote(file("silent film.mp4"))));
    struct Case {
        std::string path;
        const char* line;
    };
    const Case cases[] = {
        {file("notes.txt"), "Error: can't open file ('typ?')\n"},
        {file("missing.m4a"), "Error: can't open file (-43)\n"},
        {file("silent film.mp4"), "Error: can't open file ('typ?')\n"}, // a movie without sound
        {std::string(KM_SOURCE_DIR) + "/platform/av/testing/data/corrupt.mp4", "Error: can't open file ('typ?')\n"},
    };
    pf::NotificationRecorder stopped({kStopped});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ::testing::internal::CaptureStderr();
        auto player = AQPlayer::initWithFileAtPath(c.path);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
        ASSERT_TRUE(player);
        const AQPlayerInternal& record = *player->playerInternal();
        EXPECT_EQ(record.mQueue, nullptr);
        EXPECT_EQ(record.mAudioFile, nullptr);
        EXPECT_TRUE(record.mFilePath.empty());
        EXPECT_FALSE(record.mIsInitialized);

        // Every operation is harmless and quiet.
        ::testing::internal::CaptureStderr();
        // Goes through the calls twice, with a stop between, to show that no order of use creates
        // a queue later.
        player->prepareToPlay();
        player->play();
        driver.advance(1);
        player->pause();
        player->play();
        player->stop();
        player->prepareToPlay();
        player->play();
        driver.advance(1);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(record.mQueue, nullptr);
    }
    // The recorder is never cleared in this test, so the zero covers all the cases together:
    // without a queue no stop is posted.
    EXPECT_EQ(stopped.count(), 0u);
}

// Follows a file of 110,250 packets through its buffers. Six full buffers take 98,304 packets, and
// the seventh takes the remaining 11,946.
TEST_F(AQPlayerTest, TheEndPlaysOutThenPostsTheStopOnceOnThePlayersThread) {
    std::string path = tone("tone wave.wav", 2.5, 44100, "-ac 2 -c:a pcm_s16le");
    auto thread = pf::Thread::createRunLoopThread();
    thread->setName("player");
    ASSERT_TRUE(thread->start());
    pf::NotificationRecorder stopped({kStopped});

    std::shared_ptr<AQPlayer> player;
    // Waits for the block to finish, since the player is assigned on the other thread and read
    // here straight afterwards.
    thread->perform([&] { player = AQPlayer::initWithFileAtPath(path); }, true);
    ASSERT_TRUE(player);
    const AQPlayerInternal& record = *player->playerInternal();
    thread->perform([&] { player->prepareToPlay(); }, true);
    // Preparing already fills the three buffers, 49,152 packets, before any sound is played.
    EXPECT_EQ(record.mCurrentPacket, 3 * 16384);
    thread->perform([&] { player->play(); }, true);
    driver.waitUntilIdle();
    EXPECT_EQ(record.mIsRunning, 1u);

    // Each buffer played is read again from where reading stands.
    driver.advance(kBufferSeconds + 0.001);
    EXPECT_EQ(record.mCurrentPacket, 4 * 16384);
    EXPECT_FALSE(record.mIsDone);
    // The last packets went into the seventh buffer: the file has ended, the queue plays out what it holds.
    driver.advance(4 * kBufferSeconds);
    EXPECT_EQ(record.mCurrentPacket, 110250);
    EXPECT_TRUE(record.mIsDone);
    EXPECT_EQ(record.mIsRunning, 1u);

    // Brings the total to 2.499 s: 5 buffers and 0.001 s have gone by already, so both are taken
    // off. The next step of 0.002 s crosses the end at 2.5 s, which pins the notification to
    // within a millisecond or so of it.
    driver.advance(2.499 - 5 * kBufferSeconds - 0.001);
    EXPECT_EQ(stopped.count(), 0u);
    driver.advance(0.002);
    ASSERT_EQ(stopped.count(), 1u);
    auto posted = stopped.records()[0];
    EXPECT_EQ(posted.thread, thread);
    EXPECT_EQ(posted.object, nullptr);
    EXPECT_EQ(record.mIsRunning, 0u);
    EXPECT_DOUBLE_EQ(sink(player).secondsPlayed, 2.5);
    EXPECT_EQ(sink(player).stops, 1);

    driver.advance(3);
    EXPECT_EQ(stopped.count(), 1u);
    // The last reference is dropped on the player's own thread, and before that thread is
    // cancelled, so the teardown still has a run loop to happen on.
    thread->perform([&] { player.reset(); }, true);
    thread->cancel();
    thread->join();
}

TEST_F(AQPlayerTest, PauseHoldsTheSoundAndPlayGoesOn) {
    std::string path = tone("tone.wav", 2.5, 44100, "-ac 2 -c:a pcm_s16le");
    pf::NotificationRecorder stopped({kStopped});
    auto player = AQPlayer::initWithFileAtPath(path);
    ASSERT_TRUE(player);
    player->prepareToPlay();
    player->play();
    driver.advance(0.5);
    player->pause();
    double played = sink(player).secondsPlayed;
    // At 0.5 s one buffer, 0.3715 s, has been played out and the second is under way. The sink
    // counts only the finished one.
    EXPECT_DOUBLE_EQ(played, kBufferSeconds);
    driver.advance(10);
    EXPECT_EQ(sink(player).secondsPlayed, played);
    EXPECT_EQ(stopped.count(), 0u);

    player->play();
    // What remains is 2.5 - 0.3715 = 2.1285 s, so the interrupted second buffer counts in full
    // again after the pause. The checks lie 0.01 s on either side of that end.
    driver.advance(2.5 - kBufferSeconds - 0.01);
    EXPECT_EQ(stopped.count(), 0u);
    driver.advance(0.02);
    EXPECT_EQ(stopped.count(), 1u);
    EXPECT_DOUBLE_EQ(sink(player).secondsPlayed, 2.5);
}

TEST_F(AQPlayerTest, AStoppedPlayerPlaysAgainAfterPrepareToPlay) {
    std::string path = tone("tone.wav", 2.5, 44100, "-ac 2 -c:a pcm_s16le");
    pf::NotificationRecorder stopped({kStopped});
    auto player = AQPlayer::initWithFileAtPath(path);
    ASSERT_TRUE(player);
    const AQPlayerInternal& record = *player->playerInternal();
    player->prepareToPlay();
    player->play();
    driver.advance(1);
    ::testing::internal::CaptureStderr();
    player->stop();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(stopped.count(), 1u); // the queue reports the stop
    EXPECT_TRUE(record.mIsDone);
    // The sink's total is not reset by a stop, so this serves as the base for the second pass.
    double played = sink(player).secondsPlayed;
    driver.advance(5);
    EXPECT_EQ(sink(player).secondsPlayed, played);

    // Prepared twice before playing: the buffers are filled once, from the first packet.
    player->prepareToPlay();
    player->prepareToPlay();
    // A second fill would have read on to 6 x 16,384 packets and lost the start of the sound.
    EXPECT_EQ(record.mCurrentPacket, 3 * 16384);
    player->play();
    driver.advance(2.49);
    EXPECT_EQ(stopped.count(), 1u);
    driver.advance(0.02);
    EXPECT_EQ(stopped.count(), 2u);
    EXPECT_DOUBLE_EQ(sink(player).secondsPlayed, played + 2.5);
    EXPECT_EQ(sink(player).stops, 2);

    // Played again without being prepared, it has nothing to play: it stops at once instead of running silent.
    player->play();
    driver.drainMain();
    // The unprepared play still posts a stop, so a listener waiting for the end is not left
    // hanging.
    EXPECT_EQ(stopped.count(), 3u);
    EXPECT_EQ(record.mIsRunning, 0u);
    driver.advance(3);
    EXPECT_DOUBLE_EQ(sink(player).secondsPlayed, played + 2.5);
}

TEST_F(AQPlayerTest, TruncatedOrEmptyFilesPlayWhatTheyHold) {
    // A stereo file cut inside a frame, its header still announcing the whole length.
    std::string whole = tone("whole.wav", 1.0, 44100, "-ac 2 -c:a pcm_s16le");
    auto bytes = pf::FileUtil::readFile(whole);
    ASSERT_TRUE(bytes);
    // One second is 176,400 bytes of samples, so half the file holds about half a second. The
    // extra byte moves the cut off a 4-byte frame boundary.
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(file("cut.wav"), bytes->substr(0, bytes->size() / 2 + 1)));
    // A header without samples: stereo 16-bit PCM at 44,100 Hz, no data.
    std::string header;
    // Appends the lowest `bytes` bytes of the value, least significant first, as RIFF requires:
    // 44100 is 0xAC44 and goes out as 44 AC 00 00.
    auto put = [&header](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            header.push_back(static_cast<char>(value >> (8 * i)));
        }
    };
    header += "RIFF";
    // The RIFF size counts what follows it: 4 for "WAVE", 8 + 16 for the format chunk and 8 for
    // the header of the empty data chunk, 36 in all.
    put(36, 4);
    header += "WAVEfmt ";
    put(16, 4);
    put(1, 2);          // PCM
    put(2, 2);          // channels
    put(44100, 4);      // frames a second
    put(44100 * 4, 4);  // bytes a second
    put(4, 2);          // bytes a frame
    put(16, 2);         // bits a sample
    header += "data";
    put(0, 4);
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(file("empty.wav"), header));

    struct Case {
        std::string path;
        double minimumSeconds;
        double maximumSeconds;
    };
    const Case cases[] = {
        {file("cut.wav"), 0.49, 0.51},
        {std::string(KM_SOURCE_DIR) + "/platform/av/testing/data/truncated.mp3", 0.01, 1.0},
        {file("empty.wav"), 0.0, 0.0},
    };
    pf::NotificationRecorder stopped({kStopped});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        stopped.clear();
        auto player = AQPlayer::initWithFileAtPath(c.path);
        ASSERT_TRUE(player);
        // Has to hold before the sink record is read below, because a player that failed to open
        // has no queue.
        ASSERT_TRUE(player->playerInternal()->mIsInitialized);
        player->prepareToPlay();
        player->play();
        driver.advance(2);
        // Even the file without samples reports its end, exactly once.
        EXPECT_EQ(stopped.count(), 1u);
        EXPECT_GE(sink(player).secondsPlayed, c.minimumSeconds);
        EXPECT_LE(sink(player).secondsPlayed, c.maximumSeconds);
    }
}

// The owner may let go of the player on any thread, but its queue has to be stopped where it was
// made.
TEST_F(AQPlayerTest, APlayerDroppedOnAnotherThreadIsTornDownOnItsOwn) {
    std::string path = tone("tone.wav", 2.5, 44100, "-ac 2 -c:a pcm_s16le");
    auto thread = pf::Thread::createRunLoopThread();
    ASSERT_TRUE(thread->start());
    pf::NotificationRecorder stopped({kStopped});
    std::shared_ptr<AQPlayer> player;
    thread->perform(
        [&] {
            player = AQPlayer::initWithFileAtPath(path);
            player->prepareToPlay();
            player->play();
        },
        true);
    driver.advance(0.5);
    // This is the last reference, as the block above captured the variable by reference and kept
    // no copy. The wait that follows lets the work handed to the player's thread finish before the
    // count is read.
    player.reset(); // here, on the test's thread
    driver.waitUntilIdle();
    // The queue was stopped on the player's thread, and nothing plays any more.
    ASSERT_EQ(stopped.count(), 1u);
    EXPECT_EQ(stopped.records()[0].thread, thread);
    driver.advance(3);
    EXPECT_EQ(stopped.count(), 1u);
    thread->cancel();
    thread->join();
}

} // namespace
