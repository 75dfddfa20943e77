#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "media/gl/GLXImageMovie.h"
#include "media/gl/GLXImageMovieDirector.h"
#include "media/gl/GLXImageMovieWriter.h"
#include "media/gl/GLXImageNormalBlendFilter.h"
#include "media/gl/GLXImagePicture.h"
#include "media/playback/AQPlayer.h"
#include "media/tests/MovieTestKit.h"
#include "platform/av/core/audio/AudioQueue.h"
#include "platform/av/testing/MediaDecoding.h"
#include "platform/base/Clock.h"
#include "platform/foundation/FileUtil.h"

using namespace pf;
using namespace movietest;

namespace {

using MovieDirectorTest = MovieWriterTest;

// What the main movie showed: frame codes and the clock's time of each, read on the GL thread.
struct Shown {
    std::vector<int> codes;
    std::vector<double> at;
    std::vector<CMTime> times;
};

class Recorder {
public:
    explicit Recorder(std::shared_ptr<GLXImageContext> context) : mContext(std::move(context)) {
        sink = std::make_shared<graphtest::ReadbackSink>();
        sink->onFrame = [this] {
            auto& frame = sink->frames.back();
            mShown.codes.push_back(frame.hadInput ? frameCode(frame.rgba) : -1);
            mShown.at.push_back(Clock::currentTime());
            mShown.times.push_back(frame.time);
            frame.rgba.clear();
            if (onFrame) {
                onFrame();
            }
        };
    }
    Shown shown() {
        Shown copy;
        mContext->runSynchronously([&] { copy = mShown; });
        return copy;
    }
    std::shared_ptr<graphtest::ReadbackSink> sink;
    std::function<void()> onFrame;

private:
    std::shared_ptr<GLXImageContext> mContext;
    Shown mShown;
};

TEST_F(MovieDirectorTest, APreviewShowsFrameKAtKThirtiethsOfASecondAndStartsOverAfterTheLastFrame) {
    auto movie = std::make_shared<GLXImageMovie>(clip("main.mp4", {.frames = 30}));
    auto director = std::make_shared<GLXImageMovieDirector>(context);
    Recorder recorder(context);
    double start = 0;
    gl([&] {
        movie->addTarget(recorder.sink);
        director->setMajorMovie(movie);
        start = Clock::currentTime();
        director->startProcessingAtActualSpeed();
        EXPECT_TRUE(director->isProcessing());
    });
    driver->advance(1.5);
    gl([&] { director->cancelProcessing(); });
    Shown shown = recorder.shown();
    ASSERT_GE(shown.codes.size(), 40u);
    for (int k = 0; k < 30; ++k) {
        EXPECT_EQ(shown.codes[k], k);
        EXPECT_NEAR(shown.at[k] - start, k / 30.0, 0.01) << k;
    }
    // The second loop starts with frame 0 about a second after the first began, then paces again.
    EXPECT_EQ(shown.codes[30], 0);
    EXPECT_NEAR(shown.at[30] - start, 1.0, 0.05);
    for (int k = 1; k < 10; ++k) {
        EXPECT_EQ(shown.codes[30 + k], k);
        EXPECT_NEAR(shown.at[30 + k] - shown.at[30], k / 30.0, 0.01) << k;
    }
    EXPECT_LE(director->mostReadsInAPass(), 1);
    EXPECT_FALSE(director->isProcessing());
}

// A main movie read ahead (its reader started and its first frame decoded before the run) starts on that frame and
// shows every frame once, in order; the next loop reads it afresh. A cancel drops a preroll.
TEST_F(MovieDirectorTest, APrerolledMainMovieStartsOnTheFrameItReadAhead) {
    auto movie = std::make_shared<GLXImageMovie>(clip("main.mp4", {.frames = 30}));
    auto director = std::make_shared<GLXImageMovieDirector>(context);
    Recorder recorder(context);
    gl([&] {
        movie->addTarget(recorder.sink);
        director->setMajorMovie(movie);
        EXPECT_TRUE(movie->prerollWithContext(context));
        EXPECT_TRUE(movie->isPrerolled());
        director->startProcessingAtActualSpeed();
        EXPECT_FALSE(movie->isPrerolled());
    });
    driver->advance(1.2);
    gl([&] { director->cancelProcessing(); });
    Shown shown = recorder.shown();
    ASSERT_GE(shown.codes.size(), 32u);
    for (int k = 0; k < 30; ++k) EXPECT_EQ(shown.codes[k], k);
    EXPECT_EQ(shown.codes[30], 0);
    EXPECT_EQ(shown.codes[31], 1);
    gl([&] {
        EXPECT_TRUE(movie->prerollWithContext(context));
        movie->cancelProcessing();
        EXPECT_FALSE(movie->isPrerolled());
        EXPECT_FALSE(GLXImageMovie("/nonexistent/movie.mp4").prerollWithContext(context));
    });
}

TEST_F(MovieDirectorTest, ASlowGraphDropsLateFramesAndStillLoops) {
    auto movie = std::make_shared<GLXImageMovie>(clip("main.mp4", {.frames = 30}));
    auto director = std::make_shared<GLXImageMovieDirector>(context);
    Recorder recorder(context);
    recorder.onFrame = [this] { driver->clock().advance(0.05); }; // every frame costs 50 ms
    gl([&] {
        movie->addTarget(recorder.sink);
        director->setMajorMovie(movie);
        director->startProcessingAtActualSpeed();
    });
    driver->advance(1.5);
    gl([&] { director->cancelProcessing(); });
    Shown shown = recorder.shown();
    auto restart = std::find(shown.codes.begin() + 1, shown.codes.end(), 0);
    ASSERT_NE(restart, shown.codes.end()) << "the loop should have started over";
    std::vector<int> firstLoop(shown.codes.begin(), restart);
    EXPECT_LT(firstLoop.size(), 25u); // about two frames in three are dropped
    EXPECT_GT(firstLoop.size(), 10u);
    EXPECT_TRUE(std::is_sorted(firstLoop.begin(), firstLoop.end()));
    EXPECT_EQ(std::adjacent_find(firstLoop.begin(), firstLoop.end()), firstLoop.end());
    EXPECT_LE(director->mostReadsInAPass(), GLXImageMovieDirector::kMaxReadsPerPass);
}

// After a pause of T seconds the clock anchors stay: the frames of the next T seconds are late and dropped, read
// at most 17 a pass, and the picture jumps ahead.
TEST_F(MovieDirectorTest, AfterAPauseTheFramesOfThePausedTimeAreDropped) {
    auto movie = std::make_shared<GLXImageMovie>(clip("long.mp4", {.frames = 60}));
    auto director = std::make_shared<GLXImageMovieDirector>(context);
    Recorder recorder(context);
    gl([&] {
        movie->addTarget(recorder.sink);
        director->setMajorMovie(movie);
        director->startProcessingAtActualSpeed();
    });
    driver->advance(0.3);
    gl([&] {
        director->pauseProcessing();
        EXPECT_TRUE(director->isPaused());
    });
    const size_t beforePause = recorder.shown().codes.size();
    driver->advance(0.8);
    EXPECT_EQ(recorder.shown().codes.size(), beforePause); // nothing while paused
    gl([&] { director->continueProcessing(); });
    driver->advance(0.3);
    gl([&] { director->cancelProcessing(); });
    Shown shown = recorder.shown();
    ASSERT_GT(shown.codes.size(), beforePause + 2);
    const int lastBefore = shown.codes[beforePause - 1];
    EXPECT_NEAR(lastBefore, 9, 1);
    // Shown after the pause: the frame held at the pause, the one the 17-read cap stopped at, then frames in step
    // with the clock again, about 1.1 s (33 frames) and more into the movie.
    std::vector<int> after(shown.codes.begin() + long(beforePause), shown.codes.end());
    EXPECT_EQ(after[0], lastBefore + 1);
    EXPECT_EQ(after[1], lastBefore + 1 + GLXImageMovieDirector::kMaxReadsPerPass);
    EXPECT_GE(after[2], 32);
    EXPECT_EQ(director->mostReadsInAPass(), GLXImageMovieDirector::kMaxReadsPerPass);
    EXPECT_TRUE(std::is_sorted(after.begin(), after.end()));
}

TEST_F(MovieDirectorTest, RestartingARunningPreviewReplacesItsLoop) {
    auto movie = std::make_shared<GLXImageMovie>(clip("main.mp4", {.frames = 30}));
    auto director = std::make_shared<GLXImageMovieDirector>(context);
    Recorder recorder(context);
    gl([&] {
        movie->addTarget(recorder.sink);
        director->setMajorMovie(movie);
        director->startProcessingAtActualSpeed();
    });
    driver->advance(0.2);
    const size_t before = recorder.shown().codes.size();
    gl([&] { director->startProcessingAtActualSpeed(); });
    driver->advance(0.5);
    gl([&] { director->cancelProcessing(); });
    Shown shown = recorder.shown();
    ASSERT_GT(shown.codes.size(), before + 10);
    // One loop from frame 0: every frame time pushed once, in order, each at its time (a second pass running beside
    // the new one would show them early).
    for (size_t i = before; i < shown.codes.size(); ++i) {
        EXPECT_EQ(shown.codes[i], int(i - before)) << i;
        EXPECT_NEAR(shown.at[i] - shown.at[before], double(i - before) / 30, 0.01) << i;
        if (i > before) {
            EXPECT_GT(CMTimeCompare(shown.times[i], shown.times[i - 1]), 0) << i;
        }
    }
}

TEST_F(MovieDirectorTest, AnUnreadableMainMovieLeavesThePreviewIdleUntilCancelled) {
    ASSERT_TRUE(writePicture(file("filter.png"), kMovieSize, kMovieSize, {10, 20, 30, 255}));
    auto movie = std::make_shared<GLXImageMovie>(file("missing.mp4"));
    auto director = std::make_shared<GLXImageMovieDirector>(context);
    Recorder recorder(context);
    gl([&] {
        movie->addTarget(recorder.sink);
        director->setMajorMovie(movie);
        director->addPicture(std::make_shared<GLXImagePicture>(file("filter.png")));
        ::testing::internal::CaptureStderr();
        director->startProcessingAtActualSpeed();
        // The sound's player cannot open the file either: it says so and stays silent.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: can't open file (-43)\n");
    });
    driver->advance(0.5);
    gl([&] {
        EXPECT_TRUE(director->isProcessing());
        EXPECT_FALSE(context->framebufferCache().empty()); // the picture's
        director->cancelProcessing();
        EXPECT_FALSE(director->isProcessing());
        EXPECT_TRUE(director->pictures().empty());
        EXPECT_TRUE(context->framebufferCache().empty());
    });
    EXPECT_TRUE(recorder.shown().codes.empty());
}

TEST_F(MovieDirectorTest, PauseAndContinueOutOfTurnDoNothing) {
    auto movie = std::make_shared<GLXImageMovie>(clip("main.mp4", {.frames = 30}));
    auto director = std::make_shared<GLXImageMovieDirector>(context);
    Recorder recorder(context);
    gl([&] {
        movie->addTarget(recorder.sink);
        director->setMajorMovie(movie);
        director->pauseProcessing(); // not processing
        EXPECT_FALSE(director->isPaused());
        director->continueProcessing(); // not paused
        EXPECT_FALSE(director->isPaused());
        EXPECT_FALSE(director->isProcessing());
    });
    driver->advance(0.5);
    EXPECT_TRUE(recorder.shown().codes.empty());
    gl([&] { director->startProcessingAtActualSpeed(); });
    driver->advance(0.2);
    const size_t shown = recorder.shown().codes.size();
    gl([&] { director->continueProcessing(); }); // running, not paused: no extra pass
    EXPECT_EQ(recorder.shown().codes.size(), shown);
    gl([&] { director->cancelProcessing(); });
}

// An export pushes every main frame once, at its own time, to every source; the writer's outcome comes once, and
// the director's later cancel (before the next run) does not reach anybody twice.
TEST_F(MovieDirectorTest, AnExportPushesEveryMainFrameOnceAndAnswersOnce) {
    auto main = std::make_shared<GLXImageMovie>(clip("main.mp4", {.frames = 30}));
    auto light = std::make_shared<GLXImageMovie>(clip("light.mp4", {.frames = 10, .grey = 160, .firstNumber = 100}));
    auto blend = std::make_shared<GLXImageNormalBlendFilter>();
    const std::string path = file("mixed.mp4");
    auto writer = GLXImageMovieWriter::initWithPath(path, "", CGSize{kMovieSize, kMovieSize});
    auto director = std::make_shared<GLXImageMovieDirector>(context);
    Recorder recorder(context);
    Outcome outcome;
    gl([&] {
        watch(writer, outcome);
        main->addTarget(recorder.sink);
        main->addTarget(blend);
        light->addTarget(blend);
        blend->addTarget(writer);
        director->setMajorMovie(main);
        director->addMinorMovie(light);
        director->addMinorMovie(light); // once only
        EXPECT_EQ(director->minorMovies().size(), 1u);
        director->startProcessingWithWriter(writer);
        EXPECT_FALSE(director->isProcessing());
    });
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_TRUE(outcome.ok);
    Shown shown = recorder.shown();
    ASSERT_EQ(shown.codes.size(), 30u);
    for (int k = 0; k < 30; ++k) {
        EXPECT_EQ(shown.codes[k], k);
        EXPECT_EQ(CMTimeCompare(shown.times[k], CMTimeMake(k, 30)), 0);
    }
    Decoded d = decodeAll(path);
    ASSERT_EQ(d.codes.size(), 30u);
    for (int k = 0; k < 30; ++k) {
        EXPECT_EQ(d.codes[k], k < 10 ? 100 + k : k) << k;
    }
    gl([&] { director->cancelProcessing(); });
    driver->waitUntilIdle();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_TRUE(outcome.ok);
    EXPECT_TRUE(FileUtil::exists(path));
}

TEST_F(MovieDirectorTest, AnExportOfAnUnreadableMainMovieEndsWithNo) {
    auto main = std::make_shared<GLXImageMovie>(std::string(KM_SOURCE_DIR) + "/platform/av/testing/data/corrupt.mp4");
    const std::string path = file("nothing.mp4");
    auto writer = GLXImageMovieWriter::initWithPath(path, "", CGSize{kMovieSize, kMovieSize});
    auto director = std::make_shared<GLXImageMovieDirector>(context);
    Outcome outcome;
    gl([&] {
        watch(writer, outcome);
        main->addTarget(writer);
        director->setMajorMovie(main);
        director->startProcessingWithWriter(writer);
    });
    ASSERT_TRUE(waitFor(outcome));
    driver->waitUntilIdle();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(FileUtil::exists(path));
}

double secondsPlayed(const std::shared_ptr<AQPlayer>& player) {
    return player && player->playerInternal()->mQueue
               ? AudioQueueGetSinkRecord(player->playerInternal()->mQueue).secondsPlayed
               : -1;
}

// The preview plays the main movie's sound and the music beside the pictures: both pause with it and go on where
// they stopped. A music player is kept while its path stays, replaced for another path, and not made for none.
// (The null sink counts whole buffers played: about 0.37 s of the music's PCM, about a second of the movie's AAC.)
TEST_F(MovieDirectorTest, ThePreviewPlaysTheSoundAndTheMusicAndKeepsAPlayerWhileThePathStays) {
    const std::string musicA = file("a.wav"), musicB = file("b.wav");
    ASSERT_TRUE(FFprobe::ffmpeg("-f lavfi -i sine=frequency=440:duration=8 -ar 44100 -ac 1 -c:a pcm_s16le " +
                                FFprobe::quote(musicA)));
    ASSERT_TRUE(FFprobe::ffmpeg("-f lavfi -i sine=frequency=660:duration=8 -ar 44100 -ac 1 -c:a pcm_s16le " +
                                FFprobe::quote(musicB)));
    auto movie = std::make_shared<GLXImageMovie>(clip("long.mp4", {.frames = 150}));
    auto director = std::make_shared<GLXImageMovieDirector>(context);
    gl([&] {
        director->setMajorMovie(movie);
        director->setMusicPath(musicA);
        director->startProcessingAtActualSpeed();
        ASSERT_TRUE(director->originalAudioPlayer());
        ASSERT_TRUE(director->musicPlayer());
    });
    driver->advance(1.5);
    double sound = 0, music = 0;
    gl([&] {
        sound = secondsPlayed(director->originalAudioPlayer());
        music = secondsPlayed(director->musicPlayer());
        director->pauseProcessing();
    });
    EXPECT_GT(sound, 0.5);
    EXPECT_GT(music, 1.0);
    driver->advance(1);
    gl([&] {
        EXPECT_EQ(secondsPlayed(director->originalAudioPlayer()), sound); // held while paused
        EXPECT_EQ(secondsPlayed(director->musicPlayer()), music);
        director->continueProcessing();
    });
    driver->advance(1.5);
    std::shared_ptr<AQPlayer> kept;
    gl([&] {
        EXPECT_GT(secondsPlayed(director->originalAudioPlayer()), sound + 0.5); // the sound goes on
        EXPECT_GT(secondsPlayed(director->musicPlayer()), music + 1.0);
        director->cancelProcessing();
        kept = director->musicPlayer();
        director->setMusicPath(musicA);
        EXPECT_EQ(director->musicPlayer(), kept);
        director->startProcessingAtActualSpeed();
        EXPECT_EQ(director->musicPlayer(), kept);
        director->cancelProcessing();
        director->setMusicPath(musicB);
        EXPECT_FALSE(director->musicPlayer());
        director->startProcessingAtActualSpeed();
        EXPECT_TRUE(director->musicPlayer());
        EXPECT_NE(director->musicPlayer(), kept);
        director->cancelProcessing();
        director->setMusicPath("");
        director->startProcessingAtActualSpeed();
        EXPECT_FALSE(director->musicPlayer());
        EXPECT_TRUE(director->originalAudioPlayer());
        director->cancelProcessing();
    });
    gl([&] {
        kept = nullptr;
        director = nullptr; // the players go on their own thread
    });
}

} // namespace
