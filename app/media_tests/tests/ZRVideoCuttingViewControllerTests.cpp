/*
 * Drives the video cutting screen through touches and checks its window, its trimmed files and the
 * movie it hands on, using real encoding and decoding. Source movies are made on demand, shared by
 * the whole suite, and copied for each screen, because the screen deletes its own input when the
 * user goes back. A typical test pushes the screen over a list, waits for the running trim or the
 * strip's pictures, pans a handle, waits again, and then reads back the result or what Next handed
 * on. The fixture wraps the media backend so that a test can refuse or stall the writing of a
 * movie. Refusals and holds have to be set before the action that starts the trim, since a trim
 * may begin as soon as the screen is made.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/recording/ZRVideoCuttingViewController.h"
#include "app/testing/ShellScreenFixture.h"
#include "media/capture/ZRVideoCamera.h"
#include "media/playback/ZRPlayerView.h"
#include "platform/av/core/AVAsset.h"
#include "platform/av/core/playback/AVPlayerItem.h"
#include "platform/av/ffmpeg/FFmpegBackend.h"
#include "platform/av/testing/AudioAnalysis.h"
#include "platform/av/testing/FFprobe.h"
#include "platform/av/testing/HoldingBackend.h"
#include "platform/av/testing/MediaDecoding.h"
#include "platform/av/testing/MediaFixtures.h"
#include "platform/foundation/FileUtil.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "widgets/controls/ZRActivityView.h"
#include "widgets/controls/ZRSnapshotView.h"

using apptest::ShellScreenFixture;
using apptest::StandInScreen;
using Screen = ZRVideoCuttingViewController;

namespace {

// Real time a render or a cut may take on a sanitized build when the machine is busy: a safety limit only a fault
// reaches (what is left of the program's own limit; 240 s in a program run by hand).
double realLimit() {
    return pf::realTimeSafetyLimit(240);
}

// The movies of these tests, each made on first use (a test run by itself makes only its own).
class Movies {
public:
    // 10 s and 40 s, plain grey with a 440 Hz tone.
    const std::string& ten() {
        return made(mTen, "ten.mp4", [](const std::string& p) { return plain(p, 10); });
    }
    const std::string& forty() {
        return made(mForty, "forty.mp4", [](const std::string& p) { return plain(p, 40); });
    }
    // 6 s, frame codes at 30 frames a second and a 1 kHz tone, key frames 250 apart, at a steady 1 Mbit/s: a trim
    // that starts between key frames encodes again at the input's rate.
    const std::string& coded() {
        return made(mCoded, "coded.mp4", [](const std::string& p) {
            // 180 frames at 30 a second make the 6 s, so the code of a frame divided by 30 is its
            // time: code 56 is shown at about 1.87 s.
            return pf::MediaFixtures::encodeWithTool(p, 180, 240, 240, 1000,
                                                     "-c:v libx264 -pix_fmt yuv420p -b:v 1M -minrate 1M -maxrate 1M "
                                                     "-bufsize 500k -x264-params nal-hrd=cbr -c:a aac");
        });
    }
    // 20 s of a moving test pattern. The encoder's threads are fixed: it splits its work by their number, so the
    // same command on a machine with fewer cores would give other pictures (and the golden would not match).
    const std::string& pattern() {
        return made(mPattern, "pattern.mp4", [](const std::string& p) {
            return pf::FFprobe::ffmpeg("-f lavfi -i testsrc2=s=160x160:r=30:d=20 -f lavfi -i sine=duration=20 "
                                       "-c:v libx264 -threads 8 -pix_fmt yuv420p -c:a aac -shortest " +
                                       pf::FFprobe::quote(p));
        });
    }
    const std::string& notAMovie() {
        return made(mNotAMovie, "notes.mp4",
                    [](const std::string& p) { return pf::FileUtil::writeFileAtomically(p, "these are no pictures"); });
    }
    // Without a folder no movie was made, and the shell command is skipped. Assigning a fresh
    // object clears the folder and the slots together, so no slot can point into the deleted
    // folder.
    void removeAll() {
        if (!mFolder.empty()) {
            pf::FFprobe::run("rm -rf " + pf::FFprobe::quote(mFolder));
        }
        *this = Movies();
    }

private:
    // Both sources get the same length, and -shortest ends the file with the shorter stream, so
    // the movie's duration stays close to the whole number of seconds the tests count on.
    static bool plain(const std::string& path, int seconds) {
        const std::string d = std::to_string(seconds);
        return pf::FFprobe::ffmpeg("-f lavfi -i color=c=gray:s=64x64:r=30:d=" + d +
                                   " -f lavfi -i sine=frequency=440:duration=" + d +
                                   " -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest " + pf::FFprobe::quote(path));
    }
    // An empty slot means the movie is not made yet; the first call runs the maker and stores the
    // path, later calls return it at once. The makers are plain function pointers, so the lambdas
    // passed in must not capture anything.
    const std::string& made(std::string& slot, const char* name, bool (*make)(const std::string&)) {
        if (slot.empty()) {
            if (mFolder.empty()) {
                std::string folder = (std::filesystem::temp_directory_path() / "km-cutting-XXXXXX").string();
                // mkdtemp writes the chosen name over the X's in place, which is why it needs a
                // writable buffer, and the member is set only afterwards.
                EXPECT_TRUE(mkdtemp(folder.data()));
                mFolder = folder;
            }
            const std::string path = mFolder + "/" + name;
            EXPECT_TRUE(make(path)) << name;
            slot = path;
        }
        return slot;
    }

    std::string mFolder, mTen, mForty, mCoded, mPattern, mNotAMovie;
};
// Shared by the tests of the suite so that a movie used by several of them is encoded once; tests
// must treat these files as read-only and work on copies.
Movies gMovies;

// The backend in force; it can refuse to write any movie.
class RefusingBackend : public pf::HoldingBackend {
public:
    using pf::HoldingBackend::HoldingBackend;
    std::unique_ptr<pf::MediaMuxer> createMuxer(const std::string& path, const std::string& fileType,
                                                std::string* error) override {
        // A refusal returns before the base class sees the call, so it does not take part in
        // holding. The caller may pass no error string, hence the check.
        if (refuseWrites) {
            if (error) {
                *error = "refused by the test";
            }
            return nullptr;
        }
        return pf::HoldingBackend::createMuxer(path, fileType, error);
    }
    // Atomic because a trim can open its writer on another thread while the test's thread flips
    // the switch.
    std::atomic<bool> refuseWrites{false};
};

// Without a picture the result is -2, which equals none of the codes expected here, as those start
// at 0; a missing picture thus fails the comparison instead of crashing.
int frameCodeOf(const std::shared_ptr<const pf::UIImage>& image) {
    return image && image->CGImage() ? pf::frameCodeOf(*image->CGImage()) : -2;
}

// Whether two files hold the same bytes (both readable).
bool sameBytes(const std::string& a, const std::string& b) {
    auto x = pf::FileUtil::readFile(a);
    auto y = pf::FileUtil::readFile(b);
    return x && y && *x == *y;
}

// Frames compared within a thousandth of a point (a view keeps its centre, so a frame read back may differ in the last
// bit).
::testing::AssertionResult near(const pf::CGRect& actual, const pf::CGRect& expected) {
    const double d = std::max(
        {std::fabs(actual.origin.x - expected.origin.x), std::fabs(actual.origin.y - expected.origin.y),
         std::fabs(actual.size.width - expected.size.width), std::fabs(actual.size.height - expected.size.height)});
    if (d < 1e-3) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.origin.x << ", " << actual.origin.y << ", "
                                         << actual.size.width << ", " << actual.size.height << ") is not ("
                                         << expected.origin.x << ", " << expected.origin.y << ", "
                                         << expected.size.width << ", " << expected.size.height << ")";
}

double durationOf(const std::string& path) {
    return pf::CMTimeGetSeconds(pf::AVURLAsset::assetWithPath(path)->duration());
}

class ZRVideoCuttingViewControllerTest : public ::testing::Test {
protected:
    // Runs once after the last test of the suite, not after each one, so the movies outlive the
    // single fixtures.
    static void TearDownTestSuite() { gMovies.removeAll(); }

    ZRVideoCuttingViewControllerTest() {
        // The FFmpeg backend has to be registered before the shared one is read, because the
        // wrapper is built around whatever is shared at that moment. The wrapper must in turn be
        // installed before a test makes a screen.
        pf::registerFFmpegBackend();
        backend = std::make_shared<RefusingBackend>(pf::MediaBackend::shared());
        pf::MediaBackend::setShared(backend);
        fx.show(list);
        fx.navigation->setNavigationBarHidden(true); // as on the recording road
    }
    ~ZRVideoCuttingViewControllerTest() override {
        // Refusals and holds are lifted first, so that work still waiting in the backend can end
        // while the loop settles; only then is the wrapper taken out of force. The fixture's
        // members are still alive here, as they are destroyed after this body.
        backend->refuseWrites = false;
        backend->release();
        fx.settle();
        pf::MediaBackend::setShared(nullptr);
    }

    // The converted movie as the import leaves it, a copy of the movie.
    std::string input(const std::string& movie) {
        const std::string path = fx.home.tmp() + "/uniquename.mp4";
        if (pf::FileUtil::exists(path)) {
            pf::FileUtil::remove(path);
        }
        EXPECT_TRUE(pf::FileUtil::copy(movie, path));
        return path;
    }

    // The screen on the input, pushed over the list.
    std::shared_ptr<Screen> push(const std::string& path) {
        auto screen = Screen::createWithPath(path);
        fx.navigation->pushViewController(screen, false);
        fx.driver.drain();
        return screen;
    }

    // True means that no trim is running any more, not that one succeeded: it also comes at once
    // when none was started, and after a failed trim. Callers check the result path or its
    // duration for success. False means the time limit was reached.
    bool waitForTrim(Screen& screen) {
        bool ended = fx.driver.loop().runMainUntil([&] { return !screen.isCutting(); }, 0, realLimit());
        fx.settle();
        return ended;
    }

    // The pictures arrive one by one, so the strip is checked again until each second has its own.
    // A screen of 0 seconds has nothing to wait for and gives true at once.
    bool waitForCovers(Screen& screen) {
        return fx.driver.loop().runMainUntil(
            [&] {
                for (int i = 0; i < screen.totalSeconds(); ++i) {
                    if (!screen.coverView(i)->image()) {
                        return false;
                    }
                }
                return true;
            },
            0, realLimit());
    }

    // A finger on a view's centre, through the screen x's given (at the strip's middle), lifted at the last.
    void pan(pf::UIView& view, const std::vector<pf::CGFloat>& xs) {
        const pf::CGRect frame = view.frame();
        const pf::CGFloat y = pf::CGRectGetMidY(frame);
        fx.driver.touchDown(pf::CGPointMake(pf::CGRectGetMidX(frame), y));
        for (pf::CGFloat x : xs) {
            fx.driver.touchMove(pf::CGPointMake(x, y));
        }
        fx.driver.touchUp(pf::CGPointMake(xs.back(), y));
        fx.driver.drain();
    }

    // The name is fixed, so each successful trim takes the place of the one before, and the path
    // alone does not tell which trim made the file.
    static std::string resultPath() { return ZRVideoCamera::cacheDirectory() + "/cutting/BBqYw5JiQfem5IVmaj0T1A.mp4"; }
    // Where Next puts the movie for the following screen; the file at the cutting path is still
    // there afterwards, so tests can compare the two.
    static std::string movedPath() { return ZRVideoCamera::cacheDirectory() + "/move/0.mp4"; }

    // The path the shared inline player plays; empty when it plays nothing.
    static std::string playing() {
        auto player = ZRPlayerView::existingSharedPlayer();
        if (!player || !player->isPlaying() || !player->playerItem()) {
            return {};
        }
        auto asset = std::dynamic_pointer_cast<pf::AVURLAsset>(player->playerItem()->asset());
        return asset ? asset->path() : std::string();
    }

    // The text the waiting overlay shows now; empty without one.
    static std::string waitingText() {
        auto overlay = ZRViewController::sharedActivityView();
        return overlay && overlay->textLabel() ? overlay->textLabel()->text() : std::string();
    }

    ShellScreenFixture fx;
    std::shared_ptr<RefusingBackend> backend;
    std::shared_ptr<StandInScreen> list = StandInScreen::make("ZRVideoSelectionViewController");
};

TEST_F(ZRVideoCuttingViewControllerTest, TheWindowSpansTheFirst15SecondsAndLongerMoviesAreTrimmedAtOnce) {
    struct Case {
        const std::string* movie;
        int seconds;
        bool trimmedAtOnce;
        pf::CGFloat rightHandle;
        float duration;
    };
    // The 10 s movie goes first because its pass expects that no result file exists, and the 40 s
    // pass writes one. At 15 s across 320 points, 10 s take 213.3 points, and the 20-point handle
    // inside that end sits at 193.3.
    const Case cases[] = {
        {&gMovies.ten(), 10, false, 10 * pf::CGFloat(320) / 15 - 20, 10},
        {&gMovies.forty(), 40, true, 300, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const std::string path = input(*c.movie);
        // Kept aside so that the movie handed on can be compared with the input as it was before
        // the screen had it.
        const std::string original = fx.home.tmp() + "/original.mp4";
        ASSERT_TRUE(pf::FileUtil::copy(path, original) || pf::FileUtil::exists(original));
        auto screen = Screen::createWithPath(path);
        EXPECT_EQ(screen->isCutting(), c.trimmedAtOnce); // while the screen is made
        fx.navigation->pushViewController(screen, false);
        fx.driver.drain();
        EXPECT_EQ(screen->totalSeconds(), c.seconds);
        EXPECT_FLOAT_EQ(screen->tempDuration(), c.duration);
        EXPECT_FLOAT_EQ(screen->originTime(), 0);
        EXPECT_FLOAT_EQ(screen->endedTime(), c.duration);

        // The x where the window ends: 213.3 for 10 s, 320 for 40 s. The veils reach to the middle
        // of each handle, so the right one starts 10 points before this x.
        const pf::CGFloat K = c.duration * 320 / 15;
        EXPECT_TRUE(near(screen->scrollView()->frame(), pf::CGRectMake(0, 379, 320, 77)));
        // The strip holds the whole movie, not just the window: 40 s give 853.3 points, which is
        // what makes it scroll.
        EXPECT_EQ(screen->scrollView()->contentSize(), pf::CGSizeMake(c.seconds * 320 / 15.0, 77));
        EXPECT_TRUE(near(screen->leftHandle()->frame(), pf::CGRectMake(0, 379, 20, 77)));
        EXPECT_TRUE(near(screen->rightHandle()->frame(), pf::CGRectMake(c.rightHandle, 379, 20, 77)));
        EXPECT_TRUE(near(screen->slidView()->frame(), pf::CGRectMake(10, 379, c.rightHandle, 77)));
        EXPECT_TRUE(near(screen->lineView(1)->frame(), pf::CGRectMake(0, 74, c.rightHandle, 3)));
        EXPECT_TRUE(near(screen->leftVeil()->frame(), pf::CGRectMake(0, 379, 10, 77)));
        EXPECT_TRUE(near(screen->rightVeil()->frame(), pf::CGRectMake(K - 10, 379, 320 - K + 10, 77)));
        // Each picture is one second wide less a 1-point gap, 20.3 points, and asking for one past
        // the last second gives none.
        EXPECT_TRUE(near(screen->coverView(c.seconds - 1)->frame(),
                         pf::CGRectMake((c.seconds - 1) * 320 / 15.0, 0, 320 / 15.0 - 1, 77)));
        EXPECT_FALSE(screen->coverView(c.seconds));

        ASSERT_TRUE(waitForTrim(*screen));
        if (c.trimmedAtOnce) {
            EXPECT_EQ(screen->cuttingDirectory(), resultPath());
            // One frame at 30 frames a second is the tolerance, since a trim can only end on a
            // whole frame.
            EXPECT_NEAR(durationOf(resultPath()), 15, 1 / 30.0);
        } else {
            EXPECT_EQ(screen->cuttingDirectory(), path);
            EXPECT_FALSE(pf::FileUtil::exists(resultPath()));
        }
        fx.driver.tap(*screen->nextButton());
        fx.settle();
        EXPECT_STREQ(fx.navigation->topViewController()->className(), "ZRVideoFilterViewController");
        EXPECT_TRUE(sameBytes(movedPath(), screen->cuttingDirectory()));
        if (!c.trimmedAtOnce) {
            EXPECT_TRUE(sameBytes(movedPath(), original)); // the input, unchanged
        }
        pf::FileUtil::remove(original);
        fx.navigation->popToViewController(list.get(), false);
        fx.settle();
    }
}

TEST_F(ZRVideoCuttingViewControllerTest, HandlesAndWindowKeepTheirLimits) {
    auto screen = push(input(gMovies.forty()));
    ASSERT_TRUE(waitForTrim(*screen));
    struct Step {
        const char* name;
        int view; // 0 left handle, 1 right handle, 2 window
        std::vector<pf::CGFloat> xs;
        pf::CGFloat left, right; // the handles' x afterwards
        float duration;
    };
    // After a pan the time is counted at 21.4 points a second rather than 320 / 15 = 21.33, so a
    // full window of 320 points lasts 14.953 s instead of 15.
    const float full = 320 / 21.4f;
    // Each step starts from the positions the step before it left, so the order matters. The
    // duration is the distance from the left handle's left edge to the right one's right edge:
    // with handles at 100 and 240 it is 240 + 20 - 100 = 160 points, or 7.48 s.
    const Step steps[] = {
        // A full window lasts 14.95 s after any pan.
        {"right handle out and back to the end", 1, {270, 310}, 0, 300, full},
        {"right handle beyond the strip's end", 1, {330}, 0, 300, full},
        {"a full window cannot move", 2, {200, 100}, 0, 300, full},
        // At least 0.2 x W points from the left handle's left edge to the right one's right edge.
        {"left handle toward the right one", 0, {100, 266, 290}, 256, 300, 64 / 21.4f},
        {"right handle toward the left one", 1, {200}, 256, 300, 64 / 21.4f},
        {"left handle back", 0, {200, 110}, 100, 300, 220 / 21.4f},
        {"right handle in", 1, {290, 250}, 100, 240, 160 / 21.4f},
        {"left handle before the strip", 0, {5}, 100, 240, 160 / 21.4f},
        // The window moves whole, its centre kept within half its width of the ends.
        {"window to the left", 2, {150, 90}, 10, 150, 160 / 21.4f},
        {"window too far left", 2, {60}, 10, 150, 160 / 21.4f},
        {"window to the right", 2, {200, 240}, 160, 300, 160 / 21.4f},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        pf::UIView* view = step.view == 0   ? static_cast<pf::UIView*>(screen->leftHandle())
                           : step.view == 1 ? static_cast<pf::UIView*>(screen->rightHandle())
                                            : screen->slidView();
        pan(*view, step.xs);
        EXPECT_FLOAT_EQ(screen->leftHandle()->frame().origin.x, step.left);
        EXPECT_FLOAT_EQ(screen->rightHandle()->frame().origin.x, step.right);
        // The window, both veils and the times are all checked against the handles' positions, so
        // a step that moves one part without the others fails here.
        EXPECT_TRUE(near(screen->slidView()->frame(), pf::CGRectMake(step.left + 10, 379, step.right - step.left, 77)));
        EXPECT_TRUE(near(screen->leftVeil()->frame(), pf::CGRectMake(0, 379, step.left + 10, 77)));
        EXPECT_TRUE(near(screen->rightVeil()->frame(), pf::CGRectMake(step.right + 10, 379, 310 - step.right, 77)));
        EXPECT_NEAR(screen->tempDuration(), step.duration, 1e-4);
        EXPECT_NEAR(screen->originTime(), step.left / 21.4f, 1e-4);
        EXPECT_TRUE(screen->isCutting()); // every pan that ends trims
        ASSERT_TRUE(waitForTrim(*screen));
        EXPECT_NEAR(durationOf(resultPath()), screen->tempDuration(), 1 / 30.0);
    }
}

TEST_F(ZRVideoCuttingViewControllerTest, ScrollingTheStripMovesTheWindowInTheMovie) {
    auto screen = push(input(gMovies.forty()));
    ASSERT_TRUE(waitForTrim(*screen));
    // The right handle ends at 140, so the window covers 160 points from the strip's start.
    pan(*screen->rightHandle(), {250, 150}); // the strip right of the window is open to the finger
    ASSERT_TRUE(waitForTrim(*screen));
    const float duration = 160 / 21.4f;

    // 214 points without a fling: the window starts 10 s later, and no trim runs.
    fx.driver.drag(*screen->coverView(12)).to(-100, 0).to(-214, 0).release();
    EXPECT_FLOAT_EQ(screen->scrollView()->contentOffset().x, 214);
    EXPECT_FLOAT_EQ(screen->imageOffset(), 10);
    EXPECT_FLOAT_EQ(screen->originTime(), 10);
    EXPECT_NEAR(screen->tempDuration(), duration, 1e-4);
    EXPECT_FALSE(screen->isCutting());

    // A fling trims once the strip comes to rest.
    fx.driver.drag(*screen->coverView(22)).to(-20, 0).release(pf::CGPointMake(-300, 0));
    // Where a fling comes to rest is not fixed in advance, so the expected start is worked out
    // from the offset read back. The left handle is still at 0 and adds nothing to it.
    const float offset = float(screen->scrollView()->contentOffset().x) / 21.4f;
    EXPECT_GT(offset, 10);
    EXPECT_FLOAT_EQ(screen->originTime(), offset);
    EXPECT_TRUE(screen->isCutting());
    ASSERT_TRUE(waitForTrim(*screen));
    EXPECT_NEAR(durationOf(resultPath()), duration, 1 / 30.0);
}

TEST_F(ZRVideoCuttingViewControllerTest, ATrimLastsItsWindowAndStartsAtItsFirstFrame) {
    const std::string path = input(gMovies.coded());
    auto screen = push(path);
    // The strip's pictures are waited for first, because the preview checked at the end is one of
    // the movie's whole-second pictures.
    ASSERT_TRUE(waitForCovers(*screen));
    pan(*screen->leftHandle(), {30, 50}); // from 40 / 21.4 s
    EXPECT_NEAR(screen->originTime(), 1.869, 1e-3);
    ASSERT_TRUE(waitForTrim(*screen));
    ASSERT_EQ(screen->cuttingDirectory(), resultPath());

    const auto decoded = pf::decodeAll(resultPath());
    ASSERT_FALSE(decoded.codes.empty());
    // 40 / 21.4 = 1.869 s, times 30 is 56.07, so the first frame is 56. The movie's 6 s end at 128
    // points, which leaves 88 points, 4.11 s or about 123 frames.
    EXPECT_EQ(decoded.codes.front(), 56); // the frame at 1.869 s
    EXPECT_NEAR(decoded.codes.size(), screen->tempDuration() * 30, 1);
    // Consecutive codes show that no frame was dropped, repeated or taken from before the start,
    // which a right count alone would not prove.
    for (size_t i = 0; i < decoded.codes.size(); ++i) {
        ASSERT_EQ(decoded.codes[i], 56 + int(i)) << i;
    }
    EXPECT_NEAR(double(decoded.audio.size()) / 44100, screen->tempDuration(), 1 / 30.0);
    // The preview shows the window's first whole second and plays the trim.
    ASSERT_TRUE(fx.driver.loop().runMainUntil([&] { return !playing().empty(); }, 0, realLimit()));
    // The start of 1.869 s rounds down to second 1, whose picture carries code 30, although the
    // trim itself begins at frame 56.
    EXPECT_EQ(frameCodeOf(screen->snapshotView()->image()), 30);
    EXPECT_EQ(playing(), resultPath());
    EXPECT_TRUE(pf::FileUtil::exists(path)); // the input stays for later trims
}

TEST_F(ZRVideoCuttingViewControllerTest, OnePicturePerSecondAndPlayStartsWithTheFirst) {
    const std::string path = input(gMovies.coded());
    auto screen = push(path);
    ASSERT_TRUE(waitForCovers(*screen));
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(screen->coverView(i)->image()->size(), pf::CGSizeMake(480, 480));
        // At 30 frames a second the picture of second i must be frame 30 x i, so the last one, i =
        // 5, shows 150.
        EXPECT_EQ(frameCodeOf(screen->coverView(i)->image()), 30 * i) << i;
    }
    fx.driver.drain();
    EXPECT_EQ(screen->snapshotView()->image(), screen->coverView(0)->image());
    EXPECT_FALSE(screen->snapshotView()->playButton()->isHidden());
    EXPECT_EQ(playing(), path);
    // The sound button stays over the player.
    EXPECT_EQ(screen->snapshotView()->subviews().back().get(), screen->soundButton());
    // 6 s fit within the 15 s window, so showing the screen writes no movie.
    EXPECT_EQ(backend->muxerPaths().size(), 0u);
}

TEST_F(ZRVideoCuttingViewControllerTest, MutingThePreviewKeepsTheToneOfTheMovieHandedOn) {
    auto screen = push(input(gMovies.coded()));
    ASSERT_TRUE(waitForCovers(*screen));
    // Muted before the pan, so that the trim runs while the mute is on; otherwise the test would
    // not show that the two are independent.
    fx.driver.tap(*screen->soundButton());
    EXPECT_TRUE(screen->soundButton()->isSelected());
    EXPECT_TRUE(ZRPlayerView::isMuted());
    EXPECT_EQ(screen->soundButton()->imageForState(pf::UIControlStateNormal),
              pf::UIImage::imageNamed("camera/video_btn_sound_off.png"));
    pan(*screen->rightHandle(), {100, 90}); // a trim of the first 4.7 s
    ASSERT_TRUE(waitForTrim(*screen));
    EXPECT_TRUE(ZRPlayerView::isMuted());

    fx.driver.tap(*screen->nextButton());
    fx.settle();
    EXPECT_FALSE(ZRPlayerView::isMuted()); // the mute ends with the screen
    const auto decoded = pf::decodeAll(movedPath());
    // The tone is measured over the first 44100 samples, so there must be more than one second of
    // sound.
    ASSERT_GT(decoded.audio.size(), 44100u);
    EXPECT_EQ(pf::AudioAnalysis::strongest(decoded.audio, 0, 44100, {440, 1000, 2000}, 44100), 1000);
    // Picking the strongest of three tones says nothing about loudness; the peak rules out a track
    // that is nearly silent.
    EXPECT_GT(pf::AudioAnalysis::peak(decoded.audio), 0.1f);
}

TEST_F(ZRVideoCuttingViewControllerTest, BackRemovesTheInputAndReturnsToTheList) {
    const std::string path = input(gMovies.ten());
    auto screen = push(path);
    fx.driver.tap(*screen->backButton());
    fx.settle();
    EXPECT_FALSE(pf::FileUtil::exists(path));
    EXPECT_EQ(fx.navigation->topViewController(), list.get());
}

TEST_F(ZRVideoCuttingViewControllerTest, AFailedTrimKeepsThePreviousResultForNext) {
    auto screen = push(input(gMovies.forty()));
    ASSERT_TRUE(waitForTrim(*screen));
    // The next trim would write to the same result path, so the first result is copied to compare
    // with later.
    const std::string first = fx.home.tmp() + "/first.mp4";
    ASSERT_TRUE(pf::FileUtil::copy(resultPath(), first));

    backend->refuseWrites = true;
    pan(*screen->leftHandle(), {100, 110});
    // The loop is run directly instead of through waitForTrim, which would settle before the
    // overlay's text could be read.
    ASSERT_TRUE(fx.driver.loop().runMainUntil([&] { return !screen->isCutting(); }, 0, realLimit()));
    fx.driver.drain();
    EXPECT_EQ(waitingText(), "The video could not be cut");
    fx.settle();
    EXPECT_FALSE(screen->snapshotView()->playButton()->isHidden());
    EXPECT_EQ(screen->cuttingDirectory(), resultPath());
    EXPECT_TRUE(sameBytes(resultPath(), first));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ZRVideoCamera::cacheDirectory() + "/cutting"),
                            std::filesystem::directory_iterator()),
              1); // nothing left beside the result

    fx.driver.tap(*screen->nextButton());
    fx.settle();
    EXPECT_STREQ(fx.navigation->topViewController()->className(), "ZRVideoFilterViewController");
    EXPECT_TRUE(sameBytes(movedPath(), first));
}

TEST_F(ZRVideoCuttingViewControllerTest, ATrimStartedWhileAnotherRunsReplacesIt) {
    auto screen = push(input(gMovies.forty()));
    ASSERT_TRUE(waitForTrim(*screen));
    const std::string cutting = ZRVideoCamera::cacheDirectory() + "/cutting";
    // The number counts the screen's trims: the first ran when the screen was made, so the pan
    // below starts number 2. The hold must be in place before that pan.
    const std::string second = cutting + "/BBqYw5JiQfem5IVmaj0T1A.trimming-2.mp4";
    backend->hold(second);
    pan(*screen->leftHandle(), {100, 110});
    backend->waitUntilHeld(second);
    screen->cuttingVideo(); // the same window again, while the first runs
    // This ends while number 2 is still held, so its replacement does not wait for it. Only
    // afterwards is number 2 released, and its late end must neither replace the result, nor leave
    // its own file, nor bring up a message.
    ASSERT_TRUE(fx.driver.loop().runMainUntil([&] { return !screen->isCutting(); }, 0, realLimit()));
    backend->release(second);
    fx.driver.loop().waitUntilIdle();
    fx.settle();
    EXPECT_EQ(screen->cuttingDirectory(), resultPath());
    EXPECT_NEAR(durationOf(resultPath()), screen->tempDuration(), 1 / 30.0);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cutting), std::filesystem::directory_iterator()), 1);
    EXPECT_TRUE(waitingText().empty());
}

TEST_F(ZRVideoCuttingViewControllerTest, AFailedFirstTrimLeavesTheInputAsTheResult) {
    // Set before the screen is made, because a 40 s movie starts its first trim during creation.
    backend->refuseWrites = true;
    const std::string path = input(gMovies.forty());
    auto screen = push(path);
    ASSERT_TRUE(waitForTrim(*screen));
    EXPECT_EQ(screen->cuttingDirectory(), path);
    EXPECT_FALSE(pf::FileUtil::exists(resultPath()));
    backend->refuseWrites = false;
    fx.driver.tap(*screen->nextButton());
    fx.settle();
    // With no trimmed file to fall back on, Next hands on the full 40 s input.
    EXPECT_TRUE(sameBytes(movedPath(), gMovies.forty()));
}

TEST_F(ZRVideoCuttingViewControllerTest, AnInputThatDoesNotOpenGoesNowhereAndLeavesNothing) {
    // The first pass opens a file that holds text, the second a path where no file was put; both
    // must end the same way.
    for (const std::string& movie : {gMovies.notAMovie(), std::string()}) {
        SCOPED_TRACE(movie.empty() ? "missing" : movie);
        const std::string path = movie.empty() ? fx.home.tmp() + "/missing.mp4" : input(movie);
        // The inner block drops the test's own reference, so the weak pointer shows whether
        // anything else still keeps the screen alive after Back.
        std::weak_ptr<Screen> gone;
        {
            auto screen = push(path);
            gone = screen;
            fx.settle();
            EXPECT_EQ(screen->totalSeconds(), 0);
            EXPECT_FALSE(screen->isCutting());
            EXPECT_FALSE(screen->coverView(0));
            // For 0 s the usual place, the window's end less 20 points, would be -20; the handle
            // is kept at 0 instead.
            EXPECT_TRUE(near(screen->rightHandle()->frame(), pf::CGRectMake(0, 379, 20, 77)));
            pan(*screen->leftHandle(), {30, 40});
            ASSERT_TRUE(waitForTrim(*screen));
            EXPECT_EQ(screen->cuttingDirectory(), path);
            fx.driver.tap(*screen->nextButton());
            fx.driver.drain();
            EXPECT_EQ(waitingText(), "The video could not be cut");
            fx.settle();
            EXPECT_EQ(fx.navigation->topViewController(), screen.get());
            EXPECT_FALSE(pf::FileUtil::exists(movedPath()));
            fx.driver.tap(*screen->backButton());
            fx.settle();
        }
        EXPECT_FALSE(pf::FileUtil::exists(path));
        EXPECT_EQ(fx.navigation->topViewController(), list.get());
        EXPECT_TRUE(gone.expired());
    }
}

TEST_F(ZRVideoCuttingViewControllerTest, AScreenGoneDuringATrimLeavesNoFile) {
    // Held before the screen exists, so that the trim started during its creation is certain to be
    // unfinished when the screen is popped.
    backend->hold();
    std::weak_ptr<Screen> gone;
    {
        auto screen = push(input(gMovies.forty()));
        gone = screen;
        backend->waitUntilHeld();
        fx.navigation->popToViewController(list.get(), false);
        fx.driver.drain();
    }
    // Checked while the trim is still held: a running trim must not keep its screen alive.
    EXPECT_TRUE(gone.expired());
    backend->release();
    // The released trim has to run to its end before the folder is looked at, or its partial file
    // could still be there. The folder itself must exist, as is_empty throws for a missing path.
    fx.driver.loop().waitUntilIdle();
    fx.settle();
    const std::string cutting = ZRVideoCamera::cacheDirectory() + "/cutting";
    EXPECT_TRUE(std::filesystem::is_empty(cutting)); // neither a result nor a part of one
}

TEST_F(ZRVideoCuttingViewControllerTest, GoldenCuttingScreen) {
    auto screen = push(input(gMovies.pattern()));
    ASSERT_TRUE(waitForTrim(*screen));
    ASSERT_TRUE(waitForCovers(*screen));
    // The two pans leave the handles at 190 and 50, a window of 160 points. Each trim is awaited
    // so that the next pan, and the picture taken at the end, do not meet one still running.
    pan(*screen->rightHandle(), {250, 200});
    ASSERT_TRUE(waitForTrim(*screen));
    pan(*screen->leftHandle(), {40, 60});
    ASSERT_TRUE(waitForTrim(*screen));
    // A playing preview would show a different frame at each run, so the player is stopped before
    // the picture is compared.
    ZRPlayerView::stopShared();
    fx.settle();
    fx.expectGoldens("CuttingScreen");
}

} // namespace
