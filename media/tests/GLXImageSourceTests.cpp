#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "media/gl/GLXImageCoverBlendFilter.h"
#include "media/gl/GLXImageMovie.h"
#include "media/gl/GLXImageNormalBlendFilter.h"
#include "media/gl/GLXImagePicture.h"
#include "media/gl/GLXImagePictureSeries.h"
#include "media/tests/GraphTestSupport.h"
#include "media/tests/MovieTestKit.h"
#include "platform/av/core/AVAudioSession.h"
#include "platform/av/core/AudioTypes.h"
#include "platform/av/testing/MediaDecoding.h"
#include "platform/foundation/FileUtil.h"
#include "platform/testing/TempHome.h"

using namespace pf;
using namespace movietest;
using graphtest::FrameSource;
using graphtest::ReadbackSink;

namespace {

// ---- movies, on a 480 x 480 context --------------------------------------------------------------------------

TEST_F(MovieGraphTest, AMovieShowsEachFrameOnceAtThePushedTimeAndStartsOverOnARestart) {
    const std::string path = clip("main.mp4", {.frames = 6});
    auto movie = std::make_shared<GLXImageMovie>(path);
    auto sink = std::make_shared<ReadbackSink>();
    gl([&] {
        movie->addTarget(sink);
        ASSERT_TRUE(movie->startProcessingWithContext(context));
        EXPECT_EQ(sink->prepared, 1);
        EXPECT_FALSE(CMTIME_IS_VALID(movie->frameTime())); // nothing read yet
        for (int k = 0; k < 6; ++k) {
            ASSERT_TRUE(movie->readNextVideoFrame()) << k;
            CMTime t = movie->frameTime();
            EXPECT_TRUE(movie->readNextVideoFrame()); // a frame is held: nothing more is read
            EXPECT_EQ(CMTimeCompare(movie->frameTime(), t), 0);
            EXPECT_EQ(CMTimeCompare(t, CMTimeMake(k, 30)), 0) << k;
            movie->processFrameWithTime(CMTimeMake(k, 30));
        }
        EXPECT_FALSE(movie->readNextVideoFrame());
        EXPECT_FALSE(CMTIME_IS_VALID(movie->frameTime()));
        movie->processFrameWithTime(CMTimeMake(6, 30)); // nothing held: the push carries nothing
        EXPECT_TRUE(movie->startProcessingWithContext(context));
        ASSERT_TRUE(movie->readNextVideoFrame());
        movie->processFrameWithTime(CMTimeMake(7, 30));
        EXPECT_EQ(CMTimeCompare(movie->frameTime(), kCMTimeInvalid), 0);
    });
    ASSERT_EQ(sink->frames.size(), 8u);
    for (int k = 0; k < 6; ++k) {
        EXPECT_TRUE(sink->frames[k].hadInput);
        EXPECT_EQ(frameCode(sink->frames[k].rgba), k) << k;
    }
    EXPECT_FALSE(sink->frames[6].hadInput);
    EXPECT_EQ(frameCode(sink->frames[7].rgba), 0); // the restart shows frame 0 again
    EXPECT_EQ(CMTimeCompare(sink->frames[7].time, CMTimeMake(7, 30)), 0);
    gl([&] {
        while (movie->readNextVideoFrame()) {
            movie->discardCurrentVideoFrame();
        }
        EXPECT_TRUE(movie->finishProcessing()); // read to its end: the targets finish
        EXPECT_TRUE(movie->targets().empty());
    });
    EXPECT_EQ(sink->finished, 1);
    EXPECT_EQ(sink->cancelled, 0);
}

// Overlays are pushed the main movie's frame times: an overlay shows its k-th frame with the main movie's k-th one
// (from the start of its range), and once it has ended the blend below lets the main picture through.
TEST_F(MovieGraphTest, AnOverlayShowsItsFramesFromTheStartOfItsRangeThenLetsTheBaseThrough) {
    auto main = std::make_shared<GLXImageMovie>(clip("main.mp4", {.frames = 8}));
    auto overlay = std::make_shared<GLXImageMovie>(clip("light.mp4", {.frames = 4, .grey = 160, .firstNumber = 100}),
                                                   CMTimeRangeMake(CMTimeMake(2, 30), kCMTimePositiveInfinity));
    auto blend = std::make_shared<GLXImageNormalBlendFilter>();
    auto blended = std::make_shared<ReadbackSink>(), direct = std::make_shared<ReadbackSink>();
    gl([&] {
        main->addTarget(blend);
        overlay->addTarget(blend);
        overlay->addTarget(direct);
        blend->addTarget(blended);
        ASSERT_TRUE(main->startProcessingWithContext(context));
        ASSERT_TRUE(overlay->startProcessingWithContext(context));
        for (int k = 0; k < 8; ++k) {
            ASSERT_TRUE(main->readNextVideoFrame());
            overlay->readNextVideoFrame();
            CMTime t = main->frameTime();
            main->processFrameWithTime(t);
            overlay->processFrameWithTime(t);
        }
    });
    ASSERT_EQ(blended->frames.size(), 8u);
    ASSERT_EQ(direct->frames.size(), 8u);
    const int expectedBlend[] = {0, 1, 100, 101, 102, 103, 6, 7};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(frameCode(blended->frames[k].rgba), expectedBlend[k]) << k;
        bool shown = k >= 2 && k < 6;
        EXPECT_EQ(direct->frames[k].hadInput, shown) << k;
        if (shown) {
            EXPECT_EQ(frameCode(direct->frames[k].rgba), 100 + k - 2) << k;
        }
    }
}

TEST_F(MovieGraphTest, SoundIsReadOnlyWhenAskedAsMonoFloatAtTheSessionRateToTheLastSample) {
    const std::string path = clip("main.mp4", {.frames = 15});
    auto movie = std::make_shared<GLXImageMovie>(path);
    const long expected = long(decodeAll(path).audio.size());
    ASSERT_GT(expected, 0);
    gl([&] {
        ASSERT_TRUE(movie->startProcessingWithContext(context));
        EXPECT_EQ(movie->copyNextAudioSample(), nullptr); // not asked for
        movie->setShouldProcessAudio(true);
        ASSERT_TRUE(movie->startProcessingWithContext(context));
        long samples = 0;
        while (auto sample = movie->copyNextAudioSample()) {
            const AudioStreamBasicDescription& format = sample->formatDescription()->asbd;
            EXPECT_EQ(format.mFormatID, kAudioFormatLinearPCM);
            EXPECT_TRUE(format.mFormatFlags & kAudioFormatFlagIsFloat);
            EXPECT_EQ(format.mBitsPerChannel, 32u);
            EXPECT_EQ(format.mChannelsPerFrame, 1u);
            EXPECT_EQ(format.mSampleRate, AVAudioSession::sharedInstance().sampleRate());
            samples += sample->numSamples();
        }
        EXPECT_EQ(samples, expected);
        movie->cancelProcessing();
        EXPECT_EQ(movie->copyNextAudioSample(), nullptr);
    });
}

// Whatever cannot be read, or read at the context's size, shows nothing: pushes carry no framebuffer and nothing
// breaks.
TEST_F(MovieGraphTest, MoviesThatCannotBeShownPushNothing) {
    ASSERT_TRUE(FFprobe::ffmpeg("-f lavfi -i sine=frequency=1000:duration=1 -c:a aac " +
                                FFprobe::quote(file("sound-only.m4a"))));
    ASSERT_TRUE(MediaFixtures::encodeWithTool(file("small.mp4"), 3, 160, 160, 1000,
                                              "-c:v libx264 -pix_fmt yuv420p"));
    const std::string good = clip("good.mp4", {.frames = 10});
    auto bytes = *FileUtil::readFile(good);
    ASSERT_TRUE(FileUtil::writeFileAtomically(file("truncated.mp4"), bytes.substr(0, bytes.size() / 2)));
    ASSERT_TRUE(FileUtil::writeFileAtomically(file("text.mp4"), "not a movie at all"));
    struct Case {
        std::string path;
        bool starts;
    } cases[] = {
        {file("sound-only.m4a"), false},
        {std::string(KM_SOURCE_DIR) + "/platform/av/testing/data/corrupt.mp4", false},
        {file("truncated.mp4"), false},
        {file("text.mp4"), false},
        {file("missing.mp4"), false},
        {file("small.mp4"), true}, // readable, but not of the context's size
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto movie = std::make_shared<GLXImageMovie>(c.path);
        auto sink = std::make_shared<ReadbackSink>();
        gl([&] {
            movie->addTarget(sink);
            movie->setShouldProcessAudio(true);
            EXPECT_EQ(movie->startProcessingWithContext(context), c.starts);
            EXPECT_EQ(sink->prepared, c.starts ? 1 : 0);
            if (!c.starts) {
                sink->prepareToProcessWithContext(context); // the test's sink draws even what nothing prepared
                EXPECT_FALSE(movie->readNextVideoFrame());
                EXPECT_FALSE(CMTIME_IS_VALID(movie->frameTime()));
                EXPECT_EQ(movie->copyNextAudioSample(), nullptr);
            }
            for (int k = 0; k < 4; ++k) {
                movie->readNextVideoFrame();
                movie->processFrameWithTime(CMTimeMake(k, 30));
            }
            movie->cancelProcessing();
        });
        ASSERT_EQ(sink->frames.size(), 4u);
        for (const auto& frame : sink->frames) {
            EXPECT_FALSE(frame.hadInput);
        }
        EXPECT_EQ(sink->cancelled, 1);
    }
}

// ---- pictures and series, on the 64 x 64 test context ------------------------------------------------------------

class StillSourceTest : public graphtest::GraphTest {
protected:
    std::string file(const std::string& name) const { return home.tmp() + "/" + name; }
    TempHome home;
};

TEST_F(StillSourceTest, APictureIsUploadedOncePremultipliedShownOnEveryPushAndFreedAtItsEnd) {
    const std::string path = file("filter.png");
    ASSERT_TRUE(writePicture(path, graphtest::kSize, graphtest::kSize, {200, 100, 50, 128}));
    auto picture = std::make_shared<GLXImagePicture>(path);
    ASSERT_TRUE(picture->isDecoded());
    auto sink = std::make_shared<ReadbackSink>();
    std::shared_ptr<GLXFramebuffer> framebuffer;
    gl([&] {
        picture->addTarget(sink);
        sink->prepareToProcessWithContext(context); // stills do not prepare their targets: the main movie does
        EXPECT_TRUE(picture->startProcessingWithContext(context));
        EXPECT_TRUE(picture->startProcessingWithContext(context)); // the same context: nothing again
        for (int k = 0; k < 100; ++k) {
            picture->processFrameWithTime(CMTimeMake(k, 30));
        }
        framebuffer = picture->pictureFramebuffer();
        ASSERT_TRUE(framebuffer);
        EXPECT_EQ(framebuffer->referenceCount(), 1); // the picture's own lock only
    });
    EXPECT_EQ(picture->uploadCount(), 1);
    ASSERT_EQ(sink->frames.size(), 100u);
    for (const auto& frame : sink->frames) {
        ASSERT_TRUE(frame.hadInput);
    }
    // Premultiplied, as uploaded: (200, 100, 50) at alpha 128.
    expectColour(sink->frames[99].rgba, {100, 50, 25, 128}, 2);
    gl([&] {
        framebuffer->lock(); // a holder that never lets go
        picture.reset();
        EXPECT_TRUE(framebuffer->isAvailableForOption(1));
        EXPECT_EQ(context->fetchFramebufferWithOption(1), framebuffer);
        framebuffer->unlock();
    });
}

// A picture kept for a later run (the effects screen decodes each filter picture once) shows in every run: a start
// after a cancel or a finish uploads it again, so no push of the later run goes without it.
TEST_F(StillSourceTest, APictureStartedAgainAfterItsRunEndedShowsInTheNextRun) {
    const std::string path = file("filter.png");
    ASSERT_TRUE(writePicture(path, graphtest::kSize, graphtest::kSize, {200, 100, 50, 128}));
    auto picture = std::make_shared<GLXImagePicture>(path);
    ASSERT_TRUE(picture->isDecoded());
    for (bool cancelled : {true, false}) {
        SCOPED_TRACE(cancelled ? "after a cancel" : "after a finish");
        auto sink = std::make_shared<ReadbackSink>();
        gl([&] {
            for (int run = 0; run < 2; ++run) {
                picture->addTarget(sink);
                sink->prepareToProcessWithContext(context);
                EXPECT_TRUE(picture->startProcessingWithContext(context));
                picture->processFrameWithTime(CMTimeMake(run, 30));
                if (cancelled) {
                    picture->cancelProcessing();
                } else {
                    picture->finishProcessing();
                }
                EXPECT_FALSE(picture->pictureFramebuffer());
            }
        });
        ASSERT_EQ(sink->frames.size(), 2u);
        for (const auto& frame : sink->frames) {
            ASSERT_TRUE(frame.hadInput);
            expectColour(frame.rgba, {100, 50, 25, 128}, 2);
        }
    }
}

TEST_F(StillSourceTest, PicturesOfAnotherSizeAreScaledAndUndecodableOnesShowNothing) {
    ASSERT_TRUE(writePicture(file("small.png"), 16, 16, {10, 200, 90, 255}));
    ASSERT_TRUE(FileUtil::writeFileAtomically(file("garbage.png"), std::string("\x89PNG\r\n\x1a\n broken", 16)));
    struct Case {
        std::string path;
        bool shows;
    } cases[] = {{file("small.png"), true}, {file("garbage.png"), false}, {file("missing.png"), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto picture = std::make_shared<GLXImagePicture>(c.path);
        EXPECT_EQ(picture->isDecoded(), c.shows);
        auto sink = std::make_shared<ReadbackSink>();
        gl([&] {
            picture->addTarget(sink);
        sink->prepareToProcessWithContext(context); // stills do not prepare their targets: the main movie does
            EXPECT_TRUE(picture->startProcessingWithContext(context));
            picture->processFrameWithTime(kCMTimeZero);
            EXPECT_TRUE(picture->finishProcessing());
            EXPECT_FALSE(picture->pictureFramebuffer());
        });
        ASSERT_EQ(sink->frames.size(), 1u);
        EXPECT_EQ(sink->frames[0].hadInput, c.shows);
        if (c.shows) {
            expectColour(sink->frames[0].rgba, {10, 200, 90, 255}, 1); // every pixel of the context
        }
        EXPECT_EQ(sink->finished, 1);
    }
}

// Reads each frame it is given back from its framebuffer with glReadPixels (RGBA).
class ReadPixelsSink : public GLXImageInput {
public:
    void didAddToImageOutput(GLXImageOutput&) override {}
    void setInputFramebuffer(const std::shared_ptr<GLXFramebuffer>& framebuffer, GLXImageOutput&) override {
        if (framebuffer) framebuffer->lock();
        if (mInput) mInput->unlock();
        mInput = framebuffer;
    }
    void newFrameReadyAtTime(CMTime, GLXImageOutput&) override {
        if (!mInput) return;
        mInput->activate();
        frames.push_back(gltest::readPixels(int(mInput->size().width), int(mInput->size().height), GL_RGBA));
        mInput->unlock();
        mInput = nullptr;
    }
    void prepareToProcessWithContext(const std::shared_ptr<GLXImageContext>&) override {}
    bool finishProcessing() override { return true; }
    void cancelProcessing() override {}

    std::vector<Pixels> frames;

private:
    std::shared_ptr<GLXFramebuffer> mInput;
};

// A colour filter's picture (a tint at half alpha, stored with straight alpha as PNG files are) laid over grey movie
// frames by the cover blend: the picture arrives premultiplied, as the blend's formula expects, so each grey comes
// out tinted and still told apart from the other, never as the picture's flat colour.
TEST_F(StillSourceTest, AHalfTransparentPictureTintsGreyFramesByTheCoverBlendOfPremultipliedColours) {
    const std::array<uint8_t, 4> tint{255, 128, 64, 128}; // straight R, G, B, A
    const std::string path = file("tint.png");
    ASSERT_TRUE(writePicture(path, graphtest::kSize, graphtest::kSize, tint));
    auto picture = std::make_shared<GLXImagePicture>(path);
    ASSERT_TRUE(picture->isDecoded());
    auto movie = std::make_shared<FrameSource>();
    auto cover = std::make_shared<GLXImageCoverBlendFilter>();
    auto sink = std::make_shared<ReadPixelsSink>();
    const uint8_t greys[] = {128, 64};
    gl([&] {
        movie->addTarget(cover);
        picture->addTarget(cover);
        cover->addTarget(sink);
        movie->start(context);
        EXPECT_TRUE(picture->startProcessingWithContext(context));
        for (int k = 0; k < 2; ++k) {
            movie->pushRGBA(graphtest::solid(greys[k], greys[k], greys[k], 255), CMTimeMake(k, 30));
            picture->processFrameWithTime(CMTimeMake(k, 30));
        }
        movie->finish();
        picture->finishProcessing();
    });
    ASSERT_EQ(sink->frames.size(), 2u);
    // c1.rgb x c1.a x (1 - c2.a) + c2.rgb, with c2 the premultiplied tint: grey 128 gives (192, 128, 96), grey 64
    // (160, 96, 64); the tint taken as straight colours would give (255, 192, 128) and (255, 160, 96).
    gltest::Colour premultiplied{{0, 0, 0, tint[3] / 255.0}};
    for (int i = 0; i < 3; ++i) premultiplied.v[i] = std::round(tint[i] * tint[3] / 255.0) / 255.0;
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(int(greys[k]));
        const double g = greys[k] / 255.0;
        const gltest::Colour want = gltest::blend::cover({{g, g, g, 1}}, premultiplied);
        expectColour(sink->frames[size_t(k)],
                     {gltest::toByte(want.v[0]), gltest::toByte(want.v[1]), gltest::toByte(want.v[2]), 255}, 1);
    }
    EXPECT_NE(sink->frames[0], sink->frames[1]) << "the movie shows through the tint";
}

// A series of 2.5 frames with its range from 2 s: the first frame waits for the range, two frames are shown and
// then nothing; a restart rewinds; a frame dropped counts as shown, also before the range.
TEST_F(StillSourceTest, ASeriesShowsItsWholeFramesInsideItsRangeAndRewindsOnRestart) {
    const size_t frameBytes = size_t(graphtest::kSize) * graphtest::kSize * 4;
    std::string bytes;
    const uint8_t shades[] = {40, 120, 220};
    for (uint8_t shade : shades) {
        auto rgba = graphtest::solid(shade, 30, 60, 255);
        bytes.append(reinterpret_cast<const char*>(rgba.data()), frameBytes);
    }
    bytes.resize(frameBytes * 5 / 2);
    const std::string path = file("ending.rpx");
    ASSERT_TRUE(FileUtil::writeFileAtomically(path, bytes));
    auto series = std::make_shared<GLXImagePictureSeries>(path);
    ASSERT_TRUE(series->isOpen());
    series->setTimeRange(CMTimeRangeMake(CMTimeMake(2, 1), kCMTimePositiveInfinity));
    auto sink = std::make_shared<ReadbackSink>();
    std::vector<bool> reads;
    auto step = [&](int second) {
        reads.push_back(series->readNextVideoFrame());
        series->processFrameWithTime(CMTimeMake(second, 1));
    };
    gl([&] {
        series->addTarget(sink);
        sink->prepareToProcessWithContext(context); // stills do not prepare their targets: the main movie does
        EXPECT_FALSE(series->startProcessingWithContext(context));
        for (int s = 0; s < 6; ++s) {
            step(s);
        }
    });
    // Reads: frame 0, (pending), (pending), frame 1, the partial frame, nothing.
    EXPECT_EQ(reads, (std::vector<bool>{true, false, false, true, false, false}));
    ASSERT_EQ(sink->frames.size(), 6u);
    const int shown[] = {-1, -1, 0, 1, -1, -1};
    for (int s = 0; s < 6; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(sink->frames[s].hadInput, shown[s] >= 0);
        if (shown[s] >= 0) {
            expectColour(sink->frames[s].rgba, {shades[shown[s]], 30, 60, 255}, 1);
        }
    }
    sink->frames.clear();
    gl([&] {
        series->startProcessingWithContext(context); // rewinds
        step(2);
        series->readNextVideoFrame(); // frame 1
        series->discardCurrentFrame(); // dropped by the pacing: counts as shown
        step(3);                       // the partial frame: nothing more to show
    });
    ASSERT_EQ(sink->frames.size(), 2u);
    expectColour(sink->frames[0].rgba, {shades[0], 30, 60, 255}, 1);
    EXPECT_FALSE(sink->frames[1].hadInput);
    sink->frames.clear();
    gl([&] {
        series->startProcessingWithContext(context);
        series->readNextVideoFrame();   // frame 0
        series->discardCurrentFrame();  // dropped before its range began
        step(2);                        // reads frame 1 and shows it at the start of the range
    });
    ASSERT_EQ(sink->frames.size(), 1u);
    expectColour(sink->frames[0].rgba, {shades[1], 30, 60, 255}, 1);
}

TEST_F(StillSourceTest, ASeriesThatCannotBeOpenedNeverShows) {
    auto series = std::make_shared<GLXImagePictureSeries>(file("missing.rpx"));
    EXPECT_FALSE(series->isOpen());
    auto sink = std::make_shared<ReadbackSink>();
    gl([&] {
        series->addTarget(sink);
        sink->prepareToProcessWithContext(context); // stills do not prepare their targets: the main movie does
        series->startProcessingWithContext(context);
        EXPECT_FALSE(series->readNextVideoFrame());
        series->processFrameWithTime(kCMTimeZero);
    });
    ASSERT_EQ(sink->frames.size(), 1u);
    EXPECT_FALSE(sink->frames[0].hadInput);
}

} // namespace
