#include <atomic>
#include <thread>

#include "CaptureTestKit.h"
#include "media/capture/ZRMovieWriter.h"
#include "platform/av/core/AVAssetWriter.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/testing/FFprobe.h"
#include "platform/av/testing/HoldingBackend.h"
#include "platform/av/testing/MediaDecoding.h"
#include "platform/foundation/FileUtil.h"
#include "platform/testing/FakeClock.h"

using namespace pf;
using namespace capture_test;

namespace {

using ZRMovieWriterTest = MediaFileTest;

const CGSize kSquare{480, 480};

// Waits (yielding) until every input of the writer takes more data, as the camera's pace would allow.
void waitUntilReady(const ZRMovieWriter& writer) {
    for (const auto& input : writer.assetWriter()->inputs()) {
        while (!input->isReadyForMoreMediaData() && writer.assetWriter()->status() == AVAssetWriterStatus::Writing) {
            std::this_thread::yield();
        }
    }
}

// Feeds `frames` camera frames and the microphone's buffers up to the last frame's end, in time order, from base.
void feed(ZRMovieWriter& writer, int frames, CMTime base) {
    int j = 0;
    for (int k = 0; k < frames; ++k) {
        waitUntilReady(writer);
        EXPECT_TRUE(writer.processVideoSampleBuffer(cameraFrame(k, base))) << k;
        while (CMTimeCompare(CMTimeMake(static_cast<int64_t>(j) * 1024, 44100), CMTimeMake(k + 1, 30)) < 0) {
            waitUntilReady(writer);
            EXPECT_TRUE(writer.processAudioSampleBuffer(microphoneBuffer(j, base))) << j;
            ++j;
        }
    }
}

TEST_F(ZRMovieWriterTest, TheSettingsReachTheEncoderAndTheInputsAreRealTime) {
    auto backend = HoldingBackend::install();
    auto writer = ZRMovieWriter::initWithMoviePath(file("settings.mp4"), kSquare);
    ASSERT_TRUE(writer);
    EXPECT_EQ(CMTimeCompare(writer->assetWriter()->movieFragmentInterval(), CMTimeMake(500, 1000)), 0);
    EXPECT_EQ(writer->assetWriter()->movieFragmentInterval().timescale, 1000);
    EXPECT_EQ(writer->assetWriter()->outputFileType(), AVFileTypeMPEG4);
    ASSERT_EQ(writer->assetWriter()->inputs().size(), 2u);
    for (const auto& input : writer->assetWriter()->inputs()) {
        EXPECT_TRUE(input->expectsMediaDataInRealTime()) << input->mediaType();
    }
    ASSERT_TRUE(writer->processVideoSampleBuffer(cameraFrame(0)));
    ASSERT_EQ(backend->videoSettings().size(), 1u);
    auto video = backend->videoSettings()[0];
    EXPECT_EQ(video.width, 480);
    EXPECT_EQ(video.height, 480);
    EXPECT_EQ(video.averageBitRate, 8388608);
    EXPECT_EQ(video.maxKeyFrameInterval, 30);
    EXPECT_EQ(video.scalingMode, VideoScalingMode::ResizeAspectFill);
    ASSERT_EQ(backend->audioSettings().size(), 1u);
    auto audio = backend->audioSettings()[0];
    EXPECT_EQ(audio.sampleRate, 44100);
    EXPECT_EQ(audio.channels, 1);
    EXPECT_EQ(audio.bitRate, 131072);
    EXPECT_TRUE(writer->finishWriting());
}

TEST_F(ZRMovieWriterTest, AClipStartsAtItsFirstFrameAndReadsBackInTheClipFormat) {
    const CMTime base = CMTimeMake(1234567, 1000); // the host clock's time of the first frame
    std::string path = file("clip.mp4");
    auto writer = ZRMovieWriter::initWithMoviePath(path, kSquare);
    ASSERT_TRUE(writer);
    // Sound before the first frame is dropped; the file is not even started.
    EXPECT_FALSE(writer->processAudioSampleBuffer(microphoneBuffer(0, CMTimeSubtract(base, CMTimeMake(1, 10)))));
    EXPECT_EQ(writer->assetWriter()->status(), AVAssetWriterStatus::Unknown);
    feed(*writer, 30, base);
    EXPECT_TRUE(writer->finishWriting());
    EXPECT_FALSE(writer->isFinished()); // only the handler form marks it

    expectClipFormat(path);

    Decoded d = decodeAll(path);
    ASSERT_EQ(d.codes.size(), 30u);
    EXPECT_EQ(d.codes.front(), 0);
    EXPECT_EQ(d.codes.back(), 29);
    EXPECT_EQ(CMTimeCompare(d.times.front(), kCMTimeZero), 0); // the first sample is the first frame, at zero
    ASSERT_TRUE(CMTIME_IS_VALID(d.firstAudioTime));
    EXPECT_GE(CMTimeCompare(d.firstAudioTime, kCMTimeZero), 0);
    for (bool ok : d.cropOk) {
        EXPECT_TRUE(ok); // the square crop keeps the frame code's bands
    }
}

TEST_F(ZRMovieWriterTest, AWriterFedOnlyAudioNeverStartsItsFileAndDoesNotFinish) {
    auto writer = ZRMovieWriter::initWithMoviePath(file("silent.mp4"), kSquare);
    ASSERT_TRUE(writer);
    for (int j = 0; j < 5; ++j) {
        EXPECT_FALSE(writer->processAudioSampleBuffer(microphoneBuffer(j)));
    }
    // A frame without a valid time does not start it either.
    EXPECT_FALSE(writer->processVideoSampleBuffer(cameraFrame(0)->copyWithTiming(kCMTimeInvalid, kCMTimeInvalid)));
    EXPECT_EQ(writer->assetWriter()->status(), AVAssetWriterStatus::Unknown);
    EXPECT_FALSE(writer->finishWriting());
    EXPECT_FALSE(FileUtil::exists(file("silent.mp4")));
    bool answered = true;
    writer->finishWritingWithCompletionHandler([&](bool completed) { answered = completed; });
    EXPECT_FALSE(answered);
    EXPECT_TRUE(writer->isFinished());
}

TEST_F(ZRMovieWriterTest, ACompletedWriterAnswersYesWithoutFinishingAgain) {
    auto backend = HoldingBackend::install();
    std::string path = file("done.mp4");
    auto writer = ZRMovieWriter::initWithMoviePath(path, kSquare);
    ASSERT_TRUE(writer);
    feed(*writer, 3, kCMTimeZero);
    ASSERT_TRUE(writer->finishWriting());
    auto size = FileUtil::readFile(path)->size();
    // Holding every muxer: a second finish that reached one would not come back.
    backend->hold();
    EXPECT_TRUE(writer->finishWriting());
    EXPECT_EQ(backend->heldCount(), 0);
    backend->release();
    EXPECT_EQ(FileUtil::readFile(path)->size(), size);
    EXPECT_FALSE(writer->processVideoSampleBuffer(cameraFrame(3)));
}

TEST_F(ZRMovieWriterTest, AFinishHeldPastTenSecondsOfClockTimeAnswersNo) {
    auto clock = FakeClock::install();
    auto backend = HoldingBackend::install();
    std::string path = file("held.mp4");
    auto writer = ZRMovieWriter::initWithMoviePath(path, kSquare);
    ASSERT_TRUE(writer);
    feed(*writer, 3, kCMTimeZero);
    backend->hold(path);
    std::atomic<int> answer{-1};
    std::thread closer([&] { answer = writer->finishWriting() ? 1 : 0; });
    backend->waitUntilHeld(path);
    clock->advance(9);
    EXPECT_EQ(answer, -1);
    while (answer == -1) { // past the deadline, whenever the wait read it
        clock->advance(1.5);
        std::this_thread::yield();
    }
    closer.join();
    EXPECT_EQ(answer, 0);
    backend->release(path);
    writer.reset(); // the late finish ends on the writer's thread; nothing is left waiting
}

TEST_F(ZRMovieWriterTest, InputsAreMadeOnceAndABadPathMakesNoWriter) {
    auto writer = ZRMovieWriter::initWithMoviePath(file("inputs.mp4"), kSquare);
    ASSERT_TRUE(writer);
    EXPECT_TRUE(writer->createVideoInput());
    EXPECT_TRUE(writer->createAudioInput());
    EXPECT_EQ(writer->assetWriter()->inputs().size(), 2u);
    EXPECT_FALSE(ZRMovieWriter::initWithMoviePath("", kSquare));
    EXPECT_FALSE(ZRMovieWriter::initWithMoviePath(file("empty.mp4"), CGSize{0, 0})); // no video input for no size
}

TEST_F(ZRMovieWriterTest, AWriterDroppedWhileWritingLeavesNoClip) {
    std::string path = file("dropped.mp4");
    auto writer = ZRMovieWriter::initWithMoviePath(path, kSquare);
    ASSERT_TRUE(writer);
    feed(*writer, 3, kCMTimeZero);
    writer.reset();
    EXPECT_FALSE(FileUtil::exists(path));
}

} // namespace
