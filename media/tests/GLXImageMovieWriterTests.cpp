#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "media/gl/GLXImageFilter.h"
#include "media/gl/GLXImageMovie.h"
#include "media/gl/GLXImageMovieWriter.h"
#include "media/tests/MovieTestKit.h"
#include "platform/av/core/AVAssetWriter.h"
#include "platform/av/testing/AudioAnalysis.h"
#include "platform/av/testing/HoldingBackend.h"
#include "platform/av/testing/MediaDecoding.h"
#include "platform/foundation/FileUtil.h"
#include "platform/testing/FakeClock.h"

using namespace pf;
using namespace movietest;

namespace {

constexpr double kRate = 44100;

TEST_F(MovieWriterTest, OutcomesOfAnExport) {
    const std::string withSound = clip("main.mp4", {.frames = 30});
    const std::string silent = clip("silent.mp4", {.frames = 30, .audio = false});
    struct Case {
        std::string name;
        std::string main;
        std::string music;
        bool occupied; // a file stands at the destination already
        bool ok;
    } cases[] = {
        {"no music", withSound, "", false, true},
        {"music that does not exist", withSound, file("nowhere.m4a"), false, true},
        {"main movie without sound", silent, "", false, true},
        {"destination taken", withSound, "", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file("mixed-" + std::to_string(&c - cases) + ".mp4");
        if (c.occupied) {
            ASSERT_TRUE(FileUtil::writeFileAtomically(path, "someone else's"));
        }
        auto movie = std::make_shared<GLXImageMovie>(c.main);
        auto writer = GLXImageMovieWriter::initWithPath(path, c.music, CGSize{kMovieSize, kMovieSize});
        ASSERT_TRUE(writer);
        Outcome outcome;
        startExport(movie, writer, outcome);
        ASSERT_TRUE(waitFor(outcome));
        driver->waitUntilIdle();
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_TRUE(outcome.onGL);
        EXPECT_EQ(outcome.ok, c.ok);
        if (!c.ok) {
            EXPECT_EQ(FileUtil::readFile(path), "someone else's");
            continue;
        }
        EXPECT_FALSE(FileUtil::exists(writer->tempPath())); // moved, not copied
        if (c.main == silent) {
            ASSERT_FALSE(outcome.dry.empty());
            EXPECT_EQ(outcome.dry.front(), "audio"); // its sound ran dry at once, before the pictures
        }
        int frames = 0;
        FFprobe::keyFrames(path, &frames);
        EXPECT_EQ(frames, 30);
        Decoded d = decodeAll(path);
        ASSERT_EQ(d.codes.size(), 30u);
        for (int k = 0; k < 30; ++k) {
            EXPECT_EQ(d.codes[k], k);
            EXPECT_EQ(CMTimeCompare(d.times[k], CMTimeMake(k, 30)), 0) << k;
        }
        if (c.main == silent) {
            EXPECT_TRUE(d.audio.empty());
        } else {
            ASSERT_GT(d.audio.size(), 20000u);
            EXPECT_EQ(AudioAnalysis::strongest(d.audio, 2048, 16384, {440, 1000}, kRate), 1000);
        }
        // The graph stays wired to the writer; a cancel that reaches it later (the effects screen cancels the
        // director before every run) tells nobody anything and leaves the movie where it is.
        gl([&] { movie->cancelProcessing(); });
        driver->waitUntilIdle();
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_TRUE(outcome.ok);
        EXPECT_TRUE(FileUtil::exists(path));
    }
}

TEST_F(MovieWriterTest, MusicIsMixedInFromItsStartAndCutAtTheVideosEnd) {
    const std::string main = clip("main.mp4", {.frames = 30});
    struct Case {
        double musicSeconds;
    } cases[] = {{0.5}, {3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.musicSeconds);
        const std::string music = file("music-" + std::to_string(int(c.musicSeconds * 10)) + ".m4a");
        ASSERT_TRUE(writeTone(music, 440, c.musicSeconds));
        const std::string path = file("mixed-" + std::to_string(int(c.musicSeconds * 10)) + ".mp4");
        auto movie = std::make_shared<GLXImageMovie>(main);
        auto writer = GLXImageMovieWriter::initWithPath(path, music, CGSize{kMovieSize, kMovieSize});
        Outcome outcome;
        startExport(movie, writer, outcome);
        ASSERT_TRUE(waitFor(outcome));
        EXPECT_TRUE(outcome.ok);
        auto probe = FFprobe::probe(path);
        ASSERT_TRUE(probe);
        EXPECT_EQ((*probe)["streams.stream.0.profile"], "Constrained Baseline");
        EXPECT_EQ((*probe)["streams.stream.0.level"], "41");
        Decoded d = decodeAll(path);
        EXPECT_EQ(d.codes.size(), 30u);
        // About one second of sound, whatever the music's length.
        EXPECT_NEAR(double(d.audio.size()) / kRate, 1.0, 0.05);
        const std::size_t window = 4096;
        auto has = [&](double hz, std::size_t first) {
            double tone = AudioAnalysis::power(d.audio, first, window, hz, kRate);
            double other = AudioAnalysis::power(d.audio, first, window, hz == 440 ? 700 : 1300, kRate);
            return tone > 50 * other;
        };
        EXPECT_TRUE(has(1000, 4096));
        EXPECT_TRUE(has(440, 4096));
        const std::size_t late = std::size_t(0.75 * kRate);
        EXPECT_TRUE(has(1000, late)); // the recording goes on to the end
        EXPECT_EQ(has(440, late), c.musicSeconds > 1); // the short music has ended
    }
}

TEST_F(MovieWriterTest, ACancelTellsTheHandlerOnceWithNoAndLeavesNothing) {
    const std::string path = file("cancelled.mp4");
    auto movie = std::make_shared<GLXImageMovie>(clip("main.mp4", {.frames = 30}));
    auto writer = GLXImageMovieWriter::initWithPath(path, "", CGSize{kMovieSize, kMovieSize});
    Outcome outcome;
    startExport(movie, writer, outcome);
    gl([&] { movie->cancelProcessing(); }); // before the encoder ever asked for data
    driver->waitUntilIdle();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.onGL);
    gl([&] {
        writer->cancelProcessing();
        EXPECT_FALSE(writer->finishProcessing());
    });
    driver->waitUntilIdle();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(FileUtil::exists(path));
    EXPECT_FALSE(FileUtil::exists(writer->tempPath()));
}

TEST_F(MovieWriterTest, AFrameWithoutAValidTimeNeitherStartsTheSessionNorIsWritten) {
    auto source = std::make_shared<graphtest::FrameSource>();
    auto writer = GLXImageMovieWriter::initWithPath(file("frames.mp4"), "", CGSize{kMovieSize, kMovieSize});
    const auto grey = graphtest::solid(90, 90, 90, 255, kMovieSize, kMovieSize);
    gl([&] {
        source->addTarget(writer);
        source->start(context);
        ASSERT_EQ(writer->assetWriter()->status(), AVAssetWriterStatus::Writing);
        source->pushRGBA(grey, kCMTimeInvalid);
        EXPECT_FALSE(CMTIME_IS_VALID(writer->startTime()));
        EXPECT_EQ(writer->appendedFrameCount(), 0);
        source->pushRGBA(grey, CMTimeMake(1, 30));
        EXPECT_EQ(CMTimeCompare(writer->startTime(), CMTimeMake(1, 30)), 0);
        EXPECT_EQ(writer->appendedFrameCount(), 1);
        writer->cancelProcessing();
    });
}

// The waits for the file to close and for the mix give up after 5 and 10 seconds of the clock; the work is then
// cancelled and waited for, so when the held muxer finally goes on, nothing appears at the destination.
TEST_F(MovieWriterTest, AFinishThatRunsOutOfTimeAnswersNoAndLeavesNothing) {
    auto backend = HoldingBackend::install();
    const std::string path = file("late.mp4");
    std::shared_ptr<graphtest::FrameSource> source;
    Outcome outcome;
    auto writer = writerWithThreeFrames(path, outcome, source);
    backend->hold(writer->tempPath());
    context->runAsynchronously([writer] { writer->finishProcessing(); });
    backend->waitUntilHeld(writer->tempPath());
    runOutTheWait(*writer);
    EXPECT_EQ(outcome.calls, 0); // not before the cancelled writer has let go
    backend->release(writer->tempPath());
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(FileUtil::exists(path));
    EXPECT_FALSE(FileUtil::exists(writer->tempPath()));
}

// When the streams run dry the file is closed and moved off the GL thread: while the muxer is held there the GL
// thread takes other work (a newer choice's graph), and the handler then hears the outcome on the GL thread. A cancel
// while the file is being closed abandons it: NO, and nothing at the destination.
TEST_F(MovieWriterTest, TheEndOfTheStreamsClosesTheFileOffTheGLThreadAndACancelAbandonsIt) {
    auto backend = HoldingBackend::install();
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "finished");
        const std::string path = file(cancel ? "abandoned.mp4" : "closed.mp4");
        std::shared_ptr<graphtest::FrameSource> source;
        Outcome outcome;
        auto writer = writerWithThreeFrames(path, outcome, source);
        backend->hold(writer->tempPath());
        gl([&] {
            writer->requestVideoDataWhenReady([] { return false; });
            writer->requestAudioDataWhenReady([] { return false; });
        });
        ASSERT_TRUE(driver->runMainUntil([&] { return backend->heldCount() > 0; }, 0));
        auto ran = std::make_shared<std::atomic<bool>>(false);
        context->runAsynchronously([ran] { *ran = true; });
        EXPECT_TRUE(driver->runMainUntil([&] { return ran->load(); }, 0)) << "the GL thread waits for the file";
        if (cancel) {
            gl([&] { writer->cancelProcessing(); });
        }
        backend->release(writer->tempPath());
        ASSERT_TRUE(waitFor(outcome));
        EXPECT_EQ(outcome.ok, !cancel);
        EXPECT_TRUE(outcome.onGL);
        EXPECT_EQ(FileUtil::exists(path), !cancel);
        EXPECT_FALSE(FileUtil::exists(writer->tempPath()));
    }
}

TEST_F(MovieWriterTest, AMixThatRunsOutOfTimeAnswersNoAndLeavesNothing) {
    auto backend = HoldingBackend::install();
    const std::string path = file("late-mix.mp4");
    const std::string music = file("music.m4a");
    ASSERT_TRUE(writeTone(music, 440, 2));
    auto movie = std::make_shared<GLXImageMovie>(clip("main.mp4", {.frames = 15}));
    auto writer = GLXImageMovieWriter::initWithPath(path, music, CGSize{kMovieSize, kMovieSize});
    backend->hold(path);
    Outcome outcome;
    startExport(movie, writer, outcome);
    ASSERT_TRUE(driver->runMainUntil([&] { return backend->heldCount() > 0; }, 0));
    runOutTheWait(*writer);
    EXPECT_EQ(outcome.calls, 0);
    backend->release(path);
    ASSERT_TRUE(waitFor(outcome));
    driver->waitUntilIdle();
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(FileUtil::exists(path));
}

// A frame that ends in a render target of the movie's size is read back from it as it stands; any other frame is
// drawn into the writer's own texture first. Both give the same picture: the same way up, the same colours.
TEST_F(MovieWriterTest, AFrameReadFromARenderTargetIsThePictureADrawnFrameGives) {
    // Red over the top half, blue at the bottom left, green at the bottom right.
    graphtest::Pixels picture(size_t(kMovieSize) * kMovieSize * 4);
    for (int y = 0; y < kMovieSize; ++y) {
        for (int x = 0; x < kMovieSize; ++x) {
            uint8_t* p = &picture[(size_t(y) * kMovieSize + size_t(x)) * 4];
            const bool top = y < kMovieSize / 2, left = x < kMovieSize / 2;
            p[0] = top ? 220 : 30;
            p[1] = !top && !left ? 220 : 30;
            p[2] = !top && left ? 220 : 30;
            p[3] = 255;
        }
    }
    struct Case {
        const char* name;
        bool throughFilter; // the frame reaches the writer in a filter's render target
    } cases[] = {{"drawn", false}, {"read from the render target", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file(std::string(c.throughFilter ? "read" : "drawn") + ".mp4");
        auto source = std::make_shared<graphtest::FrameSource>();
        auto filter = std::make_shared<GLXImageFilter>();
        auto writer = GLXImageMovieWriter::initWithPath(path, "", CGSize{kMovieSize, kMovieSize});
        ASSERT_TRUE(writer);
        Outcome outcome;
        gl([&] {
            watch(writer, outcome);
            if (c.throughFilter) {
                source->addTarget(filter);
                filter->addTarget(writer);
            } else {
                source->addTarget(writer);
            }
            source->start(context);
            for (int k = 0; k < 3; ++k) {
                source->pushRGBA(picture, CMTimeMake(k, 30));
            }
            EXPECT_EQ(writer->appendedFrameCount(), 3);
        });
        context->runAsynchronously([writer] { writer->finishProcessing(); });
        ASSERT_TRUE(waitFor(outcome));
        ASSERT_TRUE(outcome.ok);
        Decoded d = decodeAll(path, CMTimeRangeMake(kCMTimeZero, kCMTimePositiveInfinity), true);
        ASSERT_EQ(d.frames.size(), 3u);
        for (const auto& frame : d.frames) {
            const struct {
                int x, y;
                Pixel colour;
            } spots[] = {{240, 120, {30, 30, 220}}, {120, 360, {220, 30, 30}}, {360, 360, {30, 220, 30}}};
            for (const auto& spot : spots) {
                Pixel p = pixelAt(*frame, spot.x, spot.y);
                EXPECT_NEAR(p.b, spot.colour.b, 12) << spot.x << "," << spot.y;
                EXPECT_NEAR(p.g, spot.colour.g, 12) << spot.x << "," << spot.y;
                EXPECT_NEAR(p.r, spot.colour.r, 12) << spot.x << "," << spot.y;
            }
        }
    }
}

} // namespace
