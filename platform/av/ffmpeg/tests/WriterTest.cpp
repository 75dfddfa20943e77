#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <thread>

#include "MediaTestSupport.h"
#include "platform/av/core/AVAssetWriter.h"
#include "platform/av/core/AVAssetWriterInputPixelBufferAdaptor.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/sim/FrameCode.h"
#include "platform/av/core/sim/MicrophoneSignal.h"
#include "platform/av/testing/AudioAnalysis.h"
#include "platform/av/testing/FFprobe.h"
#include "platform/av/testing/MediaFixtures.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Thread.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Literals.h"
#include "platform/testing/RunLoopDriver.h"

namespace pf::testing_media {
namespace {

using WriterTest = MediaTest;

TEST_F(WriterTest, CameraClipHasTheClipWritersFormatAndReadsBackExactly) {
    std::string path = file("clip.mp4");
    // One pixel buffer is redrawn for each of the 60 appends: the file must still hold 60 distinct frames.
    ASSERT_TRUE(MediaFixtures::writeCameraClip(path, MediaFixtures::Clip{}));

    auto probe = FFprobe::probe(path);
    ASSERT_TRUE(probe);
    auto& p = *probe;
    EXPECT_EQ(p["streams.stream.0.codec_name"], "h264");
    EXPECT_EQ(p["streams.stream.0.profile"], "Constrained Baseline");
    EXPECT_EQ(p["streams.stream.0.level"], "41");
    EXPECT_EQ(p["streams.stream.0.width"], "480");
    EXPECT_EQ(p["streams.stream.0.height"], "480");
    EXPECT_EQ(p["streams.stream.0.start_time"], "0.000000");
    EXPECT_EQ(p["streams.stream.1.codec_name"], "aac");
    EXPECT_EQ(p["streams.stream.1.sample_rate"], "44100");
    EXPECT_EQ(p["streams.stream.1.channels"], "1");
    EXPECT_NEAR(std::stod(p["format.duration"]), 2.0, 0.04);
    int frames = 0;
    auto keys = FFprobe::keyFrames(path, &frames);
    EXPECT_EQ(frames, 60);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.front(), 0);
    keys.push_back(frames);
    for (size_t i = 1; i < keys.size(); ++i) {
        EXPECT_LE(keys[i] - keys[i - 1], 30);
    }

    // Durations read back exact to the sample.
    auto asset = AVURLAsset::assetWithPath(path);
    EXPECT_EQ(CMTimeCompare(asset->duration(), CMTimeMake(2, 1)), 0)
        << asset->duration().value << "/" << asset->duration().timescale;
    auto audioTrack = asset->tracksWithMediaType(AVMediaTypeAudio).at(0);
    EXPECT_EQ(CMTimeCompare(CMTimeRangeGetEnd(audioTrack->timeRange()), CMTimeMake(88200, 44100)), 0);
    auto videoTrack = asset->tracksWithMediaType(AVMediaTypeVideo).at(0);
    EXPECT_EQ(CMTimeCompare(CMTimeRangeGetEnd(videoTrack->timeRange()), CMTimeMake(2, 1)), 0);
    EXPECT_EQ(videoTrack->naturalSize(), (CGSize{480, 480}));
    EXPECT_NEAR(videoTrack->nominalFrameRate(), 30, 0.01);

    Decoded d = decodeAll(path);
    EXPECT_EQ(d.status, AVAssetReaderStatus::Completed);
    ASSERT_EQ(d.codes.size(), 60u);
    for (int k = 0; k < 60; ++k) {
        EXPECT_EQ(d.codes[k], k);
        EXPECT_TRUE(d.cropOk[k]) << k;
        EXPECT_EQ(CMTimeCompare(d.times[k], CMTimeMake(k, 30)), 0) << k;
    }
    // Exactly the samples written: the encoder's trailing padding is cut at the track's end.
    EXPECT_EQ(d.audio.size(), 88200u);
    EXPECT_EQ(AudioAnalysis::strongest(d.audio, 5000, 4096, {440, 1000, 2000}, 44100), 1000);
    for (int burst = 0; burst < 2; ++burst) {
        long expected = burst * 44100;
        long found = AudioAnalysis::locateBurst(d.audio, expected, 400, 2000, MicrophoneSignal::kBurstSamples, 44100);
        EXPECT_NEAR(found, expected, 64) << "burst " << burst;
    }
}

// A real-time input only copies the shown part of each frame on append and converts it on the writer's thread: the
// one pixel buffer redrawn for every append still gives every frame, in order and cropped.
TEST_F(WriterTest, RealTimeAppendsKeepEachFrameOfAReusedBuffer) {
    std::string path = file("rt_clip.mp4");
    MediaFixtures::Clip clip;
    clip.frames = 30;
    clip.realTime = true;
    ASSERT_TRUE(MediaFixtures::writeCameraClip(path, clip));
    Decoded d = decodeAll(path);
    EXPECT_EQ(d.status, AVAssetReaderStatus::Completed);
    ASSERT_EQ(d.codes.size(), 30u);
    for (int k = 0; k < 30; ++k) {
        EXPECT_EQ(d.codes[k], k);
        EXPECT_TRUE(d.cropOk[k]) << k;
    }
}

TEST_F(WriterTest, AspectFillCropRemovesTheMarkerRowsAndKeepsTheGreenBands) {
    std::string path = file("crop.mp4");
    MediaFixtures::Clip clip;
    clip.frames = 2;
    clip.audio = false;
    ASSERT_TRUE(MediaFixtures::writeCameraClip(path, clip));
    Decoded d = decodeAll(path, CMTimeRangeMake(kCMTimeZero, kCMTimePositiveInfinity), true);
    ASSERT_EQ(d.frames.size(), 2u);
    const auto& f = *d.frames[0];
    for (int x : {8, 240, 472}) {
        for (int y : {8, 472}) {
            Pixel px = pixelAt(f, x, y);
            EXPECT_NEAR(px.b, 0, 8) << x << "," << y;
            EXPECT_NEAR(px.g, 255, 8) << x << "," << y;
            EXPECT_NEAR(px.r, 0, 8) << x << "," << y;
        }
        // Just inside the bands: the grey background, no magenta or cyan.
        Pixel inside = pixelAt(f, x, 24);
        EXPECT_NEAR(inside.g, FrameCode::kBackGrey, 8);
        EXPECT_NEAR(inside.r, FrameCode::kBackGrey, 8);
    }
}

TEST_F(WriterTest, OutputSettingsReachTheEncoder) {
    auto backend = HoldingBackend::install();
    struct Case {
        std::shared_ptr<Dictionary> video;
        std::shared_ptr<Dictionary> audio;
        VideoEncoderSettings expectedVideo;
        AudioEncoderSettings expectedAudio;
    };
    auto exportVideo =
        dict({{AVVideoCodecKey, str(AVVideoCodecH264)},
              {AVVideoWidthKey, num(480)},
              {AVVideoHeightKey, num(480)},
              {AVVideoScalingModeKey, str(AVVideoScalingModeResize)},
              {AVVideoCompressionPropertiesKey,
               dict({{AVVideoAverageBitRateKey, num(1048576)}, {AVVideoExpectedSourceFrameRateKey, num(24)}})}});
    auto exportAudio = dict({{AVFormatIDKey, num(static_cast<unsigned>(kAudioFormatMPEG4AAC))},
                             {AVSampleRateKey, num(22050.0f)},
                             {AVEncoderBitRateKey, num(32000)},
                             {AVNumberOfChannelsKey, num(2)}});
    const Case cases[] = {
        {MediaFixtures::cameraVideoSettings(),
         MediaFixtures::cameraAudioSettings(),
         {480, 480, 8388608, 30, 30, VideoScalingMode::ResizeAspectFill, {}},
         {44100, 1, 131072}},
        {exportVideo, exportAudio, {480, 480, 1048576, 0, 24, VideoScalingMode::Resize, {}}, {22050, 2, 32000}},
    };
    int n = 0;
    for (const auto& c : cases) {
        auto writer = AVAssetWriter::assetWriterWithPath(file("s" + std::to_string(n++) + ".mp4"), AVFileTypeMPEG4);
        writer->addInput(AVAssetWriterInput::assetWriterInputWithMediaType(AVMediaTypeVideo, c.video));
        writer->addInput(AVAssetWriterInput::assetWriterInputWithMediaType(AVMediaTypeAudio, c.audio));
        ASSERT_TRUE(writer->startWriting());
        writer->cancelWriting();
        const auto v = backend->videoSettings().back();
        EXPECT_EQ(v.width, c.expectedVideo.width);
        EXPECT_EQ(v.height, c.expectedVideo.height);
        EXPECT_EQ(v.averageBitRate, c.expectedVideo.averageBitRate);
        EXPECT_EQ(v.maxKeyFrameInterval, c.expectedVideo.maxKeyFrameInterval);
        EXPECT_EQ(v.frameRate, c.expectedVideo.frameRate);
        EXPECT_EQ(v.scalingMode, c.expectedVideo.scalingMode);
        const auto a = backend->audioSettings().back();
        EXPECT_EQ(a.sampleRate, c.expectedAudio.sampleRate);
        EXPECT_EQ(a.channels, c.expectedAudio.channels);
        EXPECT_EQ(a.bitRate, c.expectedAudio.bitRate);
    }
    // Settings the encoder cannot take make no input.
    EXPECT_FALSE(
        AVAssetWriterInput::assetWriterInputWithMediaType(AVMediaTypeVideo, dict({{AVVideoCodecKey, str("jpeg")}})));
    EXPECT_FALSE(
        AVAssetWriterInput::assetWriterInputWithMediaType(AVMediaTypeVideo, dict({{AVVideoWidthKey, num(0)}})));
    EXPECT_FALSE(AVAssetWriterInput::assetWriterInputWithMediaType(
        AVMediaTypeAudio, dict({{AVFormatIDKey, num(static_cast<unsigned>(kAudioFormatMPEGLayer3))}})));
}

CMSampleBufferRef frameSample(int k) {
    CVPixelBufferRef buffer;
    CVPixelBufferCreate(nullptr, 480, 640, kCVPixelFormatType_32BGRA, nullptr, &buffer);
    FrameCode::draw(*buffer, k);
    return CMSampleBuffer::createForImageBuffer(buffer, CMTimeMake(k, 30), CMTimeMake(1, 30));
}

struct WriterParts {
    std::shared_ptr<AVAssetWriter> writer;
    std::shared_ptr<AVAssetWriterInput> video;
};

WriterParts makeWriter(const std::string& path, bool realTime = true) {
    WriterParts parts;
    parts.writer = AVAssetWriter::assetWriterWithPath(path, AVFileTypeMPEG4);
    parts.video =
        AVAssetWriterInput::assetWriterInputWithMediaType(AVMediaTypeVideo, MediaFixtures::cameraVideoSettings());
    parts.video->setExpectsMediaDataInRealTime(realTime);
    parts.writer->addInput(parts.video);
    return parts;
}

TEST_F(WriterTest, StatusMachine) {
    // Appends before startWriting are refused.
    {
        auto w = makeWriter(file("a.mp4"));
        EXPECT_EQ(w.writer->status(), AVAssetWriterStatus::Unknown);
        EXPECT_FALSE(w.video->appendSampleBuffer(frameSample(0)));
        EXPECT_FALSE(w.video->isReadyForMoreMediaData());
        auto adaptor = AVAssetWriterInputPixelBufferAdaptor::assetWriterInputPixelBufferAdaptorWithAssetWriterInput(
            w.video, nullptr);
        EXPECT_EQ(adaptor->pixelBufferPool(), nullptr); // no pool before startWriting
        ASSERT_TRUE(w.writer->startWriting());
        auto pool = adaptor->pixelBufferPool();
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->width(), 480u);
        // An input cannot be added once writing.
        EXPECT_FALSE(w.writer->canAddInput(
            AVAssetWriterInput::assetWriterInputWithMediaType(AVMediaTypeAudio, MediaFixtures::cameraAudioSettings())));
        EXPECT_FALSE(w.video->appendSampleBuffer(frameSample(0))); // no session yet
        w.writer->startSessionAtSourceTime(kCMTimeZero);
        EXPECT_TRUE(w.video->appendSampleBuffer(frameSample(0)));
        EXPECT_TRUE(w.writer->finishWriting());
        EXPECT_EQ(w.writer->status(), AVAssetWriterStatus::Completed);
        // Appends after the finish are refused; a second finish changes nothing and still answers.
        EXPECT_FALSE(w.video->appendSampleBuffer(frameSample(1)));
        EXPECT_TRUE(w.writer->finishWriting());
        bool handled = false;
        w.writer->finishWritingWithCompletionHandler([&] { handled = true; });
        w.writer.reset(); // joins the writer's thread, which runs the handler first
        EXPECT_TRUE(handled);
        EXPECT_TRUE(FileUtil::exists(file("a.mp4")));
    }
    // An existing output file: startWriting fails with -11823 and the file is left alone.
    {
        ASSERT_TRUE(FileUtil::writeFileAtomically(file("b.mp4"), "keep"));
        auto w = makeWriter(file("b.mp4"));
        EXPECT_FALSE(w.writer->startWriting());
        EXPECT_EQ(w.writer->status(), AVAssetWriterStatus::Failed);
        ASSERT_TRUE(w.writer->error());
        EXPECT_EQ(w.writer->error()->code(), -11823);
        EXPECT_EQ(w.writer->error()->domain(), AVFoundationErrorDomain);
        EXPECT_EQ(*FileUtil::readFile(file("b.mp4")), "keep");
    }
    // Cancel leaves no file.
    {
        auto w = makeWriter(file("c.mp4"));
        ASSERT_TRUE(w.writer->startWriting());
        w.writer->startSessionAtSourceTime(kCMTimeZero);
        EXPECT_TRUE(w.video->appendSampleBuffer(frameSample(0)));
        w.writer->cancelWriting();
        EXPECT_EQ(w.writer->status(), AVAssetWriterStatus::Cancelled);
        EXPECT_FALSE(FileUtil::exists(file("c.mp4")));
        EXPECT_FALSE(w.writer->finishWriting());
        EXPECT_FALSE(w.video->appendSampleBuffer(frameSample(1)));
    }
    // Without a backend the writer fails as for a missing encoder.
    {
        MediaBackend::setShared(nullptr);
        auto w = makeWriter(file("d.mp4"));
        EXPECT_FALSE(w.writer->startWriting());
        EXPECT_EQ(w.writer->status(), AVAssetWriterStatus::Failed);
        EXPECT_FALSE(FileUtil::exists(file("d.mp4")));
    }
}

TEST_F(WriterTest, EncodersOpenedAheadLeaveOnlyTheFileToStartWriting) {
    auto backend = HoldingBackend::install();
    auto audioInput = [] {
        return AVAssetWriterInput::assetWriterInputWithMediaType(AVMediaTypeAudio,
                                                                 MediaFixtures::cameraAudioSettings());
    };
    // Opened ahead: no file yet and no input can be added; a second call does nothing. The inputs' settings as they
    // were reach the one muxer, and the file reads back whole.
    {
        auto w = makeWriter(file("ahead.mp4"));
        const CGAffineTransform quarter{0, 1, -1, 0, 0, 0};
        w.video->setTransform(quarter);
        ASSERT_TRUE(w.writer->openEncodersAhead());
        EXPECT_TRUE(w.writer->openEncodersAhead());
        EXPECT_FALSE(w.writer->canAddInput(audioInput()));
        EXPECT_FALSE(FileUtil::exists(file("ahead.mp4")));
        EXPECT_EQ(w.writer->status(), AVAssetWriterStatus::Unknown);
        ASSERT_TRUE(w.writer->startWriting());
        EXPECT_FALSE(w.writer->openEncodersAhead()); // writing already
        w.writer->startSessionAtSourceTime(kCMTimeZero);
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(w.video->appendSampleBuffer(frameSample(k)));
        }
        ASSERT_TRUE(w.writer->finishWriting());
        EXPECT_EQ(decodeAll(file("ahead.mp4")).codes, (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(backend->muxerPaths(), std::vector<std::string>{file("ahead.mp4")});
        ASSERT_EQ(backend->videoSettings().size(), 1u);
        EXPECT_TRUE(CGAffineTransformEqualToTransform(backend->videoSettings()[0].transform, quarter));
        EXPECT_EQ(backend->videoSettings()[0].averageBitRate, 8388608);
    }
    // Dropped or cancelled before startWriting: no file.
    {
        auto dropped = makeWriter(file("dropped.mp4"));
        ASSERT_TRUE(dropped.writer->openEncodersAhead());
        dropped.writer.reset();
        EXPECT_FALSE(FileUtil::exists(file("dropped.mp4")));
        auto cancelled = makeWriter(file("cancelled.mp4"));
        ASSERT_TRUE(cancelled.writer->openEncodersAhead());
        cancelled.writer->cancelWriting();
        EXPECT_FALSE(cancelled.writer->startWriting());
        EXPECT_EQ(cancelled.writer->status(), AVAssetWriterStatus::Cancelled);
        EXPECT_FALSE(FileUtil::exists(file("cancelled.mp4")));
    }
    // The failures of startWriting stay: an existing file (left alone), a file that cannot be made, no backend.
    {
        ASSERT_TRUE(FileUtil::writeFileAtomically(file("taken.mp4"), "keep"));
        auto taken = makeWriter(file("taken.mp4"));
        ASSERT_TRUE(taken.writer->openEncodersAhead());
        EXPECT_FALSE(taken.writer->startWriting());
        ASSERT_TRUE(taken.writer->error());
        EXPECT_EQ(taken.writer->error()->code(), -11823);
        EXPECT_EQ(*FileUtil::readFile(file("taken.mp4")), "keep");

        auto nowhere = makeWriter(file("missing/nowhere.mp4"));
        ASSERT_TRUE(nowhere.writer->openEncodersAhead());
        EXPECT_FALSE(nowhere.writer->startWriting());
        EXPECT_EQ(nowhere.writer->status(), AVAssetWriterStatus::Failed);
        EXPECT_FALSE(nowhere.video->appendSampleBuffer(frameSample(0)));
        EXPECT_FALSE(FileUtil::exists(file("missing/nowhere.mp4")));

        MediaBackend::setShared(nullptr);
        auto noBackend = makeWriter(file("none.mp4"));
        EXPECT_FALSE(noBackend.writer->openEncodersAhead());
        EXPECT_TRUE(noBackend.writer->canAddInput(audioInput()));
        EXPECT_FALSE(noBackend.writer->startWriting());
        EXPECT_EQ(noBackend.writer->status(), AVAssetWriterStatus::Failed);
    }
}

TEST_F(WriterTest, RealTimeReadinessDropsOnlyPastTheBacklog) {
    auto backend = HoldingBackend::install();
    auto w = makeWriter(file("rt.mp4"), true);
    ASSERT_TRUE(w.writer->startWriting());
    w.writer->startSessionAtSourceTime(kCMTimeZero);
    backend->hold();
    // The first frame goes to the (held) encoder; the next eight wait: the backlog allows eight.
    ASSERT_TRUE(w.video->appendSampleBuffer(frameSample(0)));
    backend->waitUntilHeld();
    for (int k = 1; k <= 8; ++k) {
        EXPECT_TRUE(w.video->isReadyForMoreMediaData()) << k;
        EXPECT_TRUE(w.video->appendSampleBuffer(frameSample(k)));
    }
    EXPECT_FALSE(w.video->isReadyForMoreMediaData());
    EXPECT_EQ(w.writer->backlogOf(*w.video), 8);
    backend->release();
    w.video->markAsFinished();
    EXPECT_TRUE(w.writer->finishWriting());
    Decoded d = decodeAll(file("rt.mp4"));
    ASSERT_EQ(d.codes.size(), 9u);
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(d.codes[k], k);
    }
}

TEST_F(WriterTest, AHeldPathHoldsOnlyItsOwnMuxerUntilReleased) {
    auto backend = HoldingBackend::install();
    auto held = makeWriter(file("held.mp4"));
    auto free = makeWriter(file("free.mp4"));
    backend->hold(file("held.mp4"));
    for (auto* w : {&held, &free}) {
        ASSERT_TRUE(w->writer->startWriting());
        w->writer->startSessionAtSourceTime(kCMTimeZero);
        ASSERT_TRUE(w->video->appendSampleBuffer(frameSample(0)));
    }
    EXPECT_TRUE(free.writer->finishWriting());
    std::atomic<bool> finished{false};
    held.writer->finishWritingWithCompletionHandler([&] { finished = true; });
    backend->waitUntilHeld(file("held.mp4"));
    EXPECT_EQ(backend->heldCount(), 1);
    EXPECT_FALSE(finished);
    EXPECT_EQ(backend->muxerPaths(), (std::vector<std::string>{file("held.mp4"), file("free.mp4")}));
    backend->release(file("held.mp4"));
    EXPECT_TRUE(held.writer->finishWriting()); // queued behind the held finish on the writer's thread
    EXPECT_TRUE(finished);
    EXPECT_EQ(backend->heldCount(), 0);
    EXPECT_EQ(decodeAll(file("held.mp4")).codes, std::vector<int>{0});
    EXPECT_EQ(decodeAll(file("free.mp4")).codes, std::vector<int>{0});
}

TEST_F(WriterTest, NonRealTimeInputWaitsForTheOtherInputAndFinishedInputsHoldNothingBack) {
    auto backend = HoldingBackend::install();
    auto w = makeWriter(file("nrt.mp4"), false);
    auto audio =
        AVAssetWriterInput::assetWriterInputWithMediaType(AVMediaTypeAudio, MediaFixtures::cameraAudioSettings());
    w.writer->addInput(audio);
    ASSERT_TRUE(w.writer->startWriting());
    w.writer->startSessionAtSourceTime(kCMTimeZero);
    // Video runs ahead of an audio input that has nothing yet: at most 0.5 s.
    int appended = 0;
    while (w.video->isReadyForMoreMediaData() && appended < 60) {
        ASSERT_TRUE(w.video->appendSampleBuffer(frameSample(appended)));
        ++appended;
        while (w.writer->backlogOf(*w.video) > 0) {
            std::this_thread::yield();
        }
    }
    EXPECT_EQ(appended, 16); // after 15 frames (0.5 s) it may still append one
    audio->markAsFinished();
    EXPECT_TRUE(w.video->isReadyForMoreMediaData());
    w.video->markAsFinished();
    EXPECT_TRUE(w.writer->finishWriting());
}

// Two pull loops on the main queue, as the movie writer runs them: each block is called while its input is ready,
// feeds it until it is not or its source runs dry, and is never called again once its input is marked finished.
TEST_F(WriterTest, EachPullLoopEndsOnce) {
    RunLoopDriver driver;
    auto w = makeWriter(file("pull.mp4"), false);
    auto audio =
        AVAssetWriterInput::assetWriterInputWithMediaType(AVMediaTypeAudio, MediaFixtures::cameraAudioSettings());
    w.writer->addInput(audio);
    ASSERT_TRUE(w.writer->startWriting());
    w.writer->startSessionAtSourceTime(kCMTimeZero);
    struct Loop {
        int next = 0;
        int finishes = 0;
        int callsAfterFinish = 0;
        bool offMain = false;
    } videoLoop, audioLoop;
    const int kVideoFrames = 45, kAudioBuffers = 65; // 1.5 s each
    w.video->requestMediaDataWhenReadyOnQueue(DispatchQueue::main(), [&] {
        videoLoop.offMain = videoLoop.offMain || !Thread::isMainThread();
        if (videoLoop.finishes > 0) {
            ++videoLoop.callsAfterFinish;
        }
        while (w.video->isReadyForMoreMediaData()) {
            if (videoLoop.next == kVideoFrames) {
                w.video->markAsFinished();
                ++videoLoop.finishes;
                return;
            }
            w.video->appendSampleBuffer(frameSample(videoLoop.next++));
        }
    });
    MicrophoneSignal mic(44100);
    audio->requestMediaDataWhenReadyOnQueue(DispatchQueue::main(), [&] {
        audioLoop.offMain = audioLoop.offMain || !Thread::isMainThread();
        if (audioLoop.finishes > 0) {
            ++audioLoop.callsAfterFinish;
        }
        while (audio->isReadyForMoreMediaData()) {
            if (audioLoop.next == kAudioBuffers) {
                audio->markAsFinished();
                ++audioLoop.finishes;
                return;
            }
            auto pcm = mic.samples(static_cast<int64_t>(audioLoop.next) * 1024, 1024);
            std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(pcm.data()),
                                       reinterpret_cast<uint8_t*>(pcm.data() + pcm.size()));
            audio->appendSampleBuffer(CMSampleBuffer::createForAudio(
                makeLinearPCMFormat(44100, 1, false, 16), std::move(bytes), CMTimeMake(audioLoop.next * 1024, 44100)));
            ++audioLoop.next;
        }
    });
    ASSERT_TRUE(driver.runMainUntil([&] { return videoLoop.finishes > 0 && audioLoop.finishes > 0; }));
    driver.waitUntilIdle();
    driver.drainMain();
    for (const Loop* loop : {&videoLoop, &audioLoop}) {
        EXPECT_EQ(loop->finishes, 1);
        EXPECT_EQ(loop->callsAfterFinish, 0);
        EXPECT_FALSE(loop->offMain);
    }
    EXPECT_TRUE(w.writer->finishWriting());
    Decoded d = decodeAll(file("pull.mp4"));
    EXPECT_EQ(d.codes.size(), static_cast<size_t>(kVideoFrames));
}

// A pull block that only hands the feeding to another thread (as the movie writer hands it to its GL thread) appends
// nothing itself: it is called again once a frame it fed has gone to the encoder, not over and over while the feeder
// works, however far the feeder gets while the block still runs.
TEST_F(WriterTest, APullThatHandsItsWorkElsewhereIsNotCalledAgainUntilSomethingChanges) {
    struct Case {
        const char* name;
        bool waitForFeeder;   // the block returns once the feeder is done: all its appends come while the block runs
        int framesPerHandOff; // 0: as many as the input takes
    } cases[] = {{"handed off", false, 0}, {"handed off and waited for, a frame each", true, 1}};
    RunLoopDriver driver;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file("handed" + std::to_string(n++) + ".mp4");
        auto w = makeWriter(path, false);
        ASSERT_TRUE(w.writer->startWriting());
        w.writer->startSessionAtSourceTime(kCMTimeZero);
        const int kFrames = 30;
        auto feeder = DispatchQueue::createSerial("feeder");
        std::atomic<int> next{0};
        std::atomic<bool> finished{false};
        int calls = 0;
        int callsAheadOfTheEncoder = 0;
        auto feed = [&] {
            int appended = 0;
            while (!finished && w.video->isReadyForMoreMediaData()) {
                if (c.framesPerHandOff > 0 && appended == c.framesPerHandOff) {
                    return;
                }
                if (next == kFrames) {
                    w.video->markAsFinished();
                    finished = true;
                    return;
                }
                w.video->appendSampleBuffer(frameSample(next++));
                ++appended;
            }
        };
        w.video->requestMediaDataWhenReadyOnQueue(DispatchQueue::main(), [&] {
            ++calls;
            // Every call after the first answers a frame taken by the encoder. The backlog is read first: `next`
            // only grows, so the frames taken are never under-counted.
            const int backlog = w.writer->backlogOf(*w.video);
            if (calls - 1 > next - backlog) {
                ++callsAheadOfTheEncoder;
            }
            if (c.waitForFeeder) {
                feeder->sync(feed);
            } else {
                feeder->async(feed);
            }
        });
        ASSERT_TRUE(driver.runMainUntil([&] { return finished.load(); }));
        driver.waitUntilIdle();
        driver.drainMain();
        // At most one call per frame taken by the encoder (and the first), where a call repeated while ready would
        // come thousands of times.
        EXPECT_EQ(callsAheadOfTheEncoder, 0);
        EXPECT_GE(calls, 1);
        EXPECT_LE(calls, kFrames + 1);
        if (c.framesPerHandOff == 1) {
            EXPECT_EQ(calls, kFrames + 1); // none lost: a frame encoded while the block runs calls it again
        }
        EXPECT_TRUE(w.writer->finishWriting());
        EXPECT_EQ(decodeAll(path).codes.size(), static_cast<size_t>(kFrames));
    }
}

} // namespace
} // namespace pf::testing_media
