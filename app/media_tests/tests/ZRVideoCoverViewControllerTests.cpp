/*
 * Checks how the cover screen fills its strip of eight pictures from a movie, follows a finger
 * along it and hands the choice to the road's delegate. Four movies are made once for the suite
 * and shared through a global. Each test wraps the media backend in one that can hold back a
 * file's pictures or spoil its duration, then pushes a cover screen, waits for the pictures, drags
 * or taps, and reads the dictionary that Next delivers. Gated or invalid paths must be set before
 * the push, because reading starts with it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/recording/ZRRecordingScreenFactory.h"
#include "app/recording/ZRVideoCoverViewController.h"
#include "app/recording/ZRVideoPickerController.h"
#include "app/testing/RecordingRoadScreens.h"
#include "app/testing/ShellScreenFixture.h"
#include "platform/av/ffmpeg/FFmpegBackend.h"
#include "platform/av/testing/FFprobe.h"
#include "platform/av/testing/HoldingBackend.h"
#include "platform/av/testing/MediaDecoding.h"
#include "platform/av/testing/MediaFixtures.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/ui/graphics/CGImage.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UIScrollView.h"

using apptest::ShellScreenFixture;
using apptest::StandInScreen;

namespace {

// The movies of these tests, made once: frame codes at 30 frames a second.
struct Movies {
    std::string folder;
    std::string fifteen;   // 15 s, 240 x 240, no sound
    std::string twenty;    // 20 s, small and plain
    std::string shortVideo; // 2 s of pictures in a 4 s movie (the sound runs on)
    std::string notAMovie;
};
// Filled by SetUpTestSuite and only read afterwards, so tests can run in any order.
Movies gMovies;

// The media backend in force, with a gate: opening the pictures of one file waits until the gate opens; and one
// file may report an invalid duration.
class GatedBackend : public pf::HoldingBackend {
public:
    using pf::HoldingBackend::HoldingBackend;

    // The real probe runs first and its result is returned unchanged. A good file therefore still
    // opens, and only its duration is unusable, which separates that case from a file that fails
    // to open.
    bool probe(const std::string& path, pf::MediaFileInfo& info, std::string* error) override {
        bool ok = pf::HoldingBackend::probe(path, info, error);
        if (path == invalidDurationPath) {
            info.duration = pf::kCMTimeInvalid;
        }
        return ok;
    }
    std::unique_ptr<pf::VideoFrameSource> openVideo(const std::string& path, int32_t trackID,
                                                    pf::CMTimeRange range) override {
        // The wait happens on a reading thread, not the main one: a test goes on dragging and
        // tapping while the gate is shut, and opens it later from the main thread. Other paths
        // skip the lock entirely.
        if (path == gatedPath) {
            std::unique_lock<std::mutex> lock(mMutex);
            // The predicate covers both wake-ups without cause and a gate opened before the reader
            // got here, in which case there is no wait at all.
            mOpened.wait(lock, [this] { return mOpen; });
        }
        return pf::HoldingBackend::openVideo(path, trackID, range);
    }
    // The gate opens for good, since nothing sets mOpen back to false. Calling it again is
    // harmless, so the fixture's destructor can do so after a test that already has.
    void open() {
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen = true;
        mOpened.notify_all();
    }

    std::string gatedPath;
    std::string invalidDurationPath;

private:
    std::mutex mMutex;
    std::condition_variable mOpened;
    bool mOpen = false;
};

// Records each result and does nothing else. The road stays presented after Next, which lets one
// test tap Next several times.
class RoadDelegate : public ZRVideoPickerControllerDelegate {
public:
    bool respondsToDidFinishPickingVideoWithInfo() const override { return true; }
    void videoPickerControllerDidFinishPickingVideoWithInfo(ZRVideoPickerController&,
                                                            const std::shared_ptr<pf::Dictionary>& info) override {
        results.push_back(info);
    }
    std::vector<std::shared_ptr<pf::Dictionary>> results;
};

// The frame code in a picture (-1: none, -2: no picture).
int frameCodeOf(const std::shared_ptr<const pf::UIImage>& image) {
    // The null checks come first because pf::frameCodeOf needs an actual bitmap. The separate -2
    // tells a picture that never arrived from one that arrived without a code.
    return image && image->CGImage() ? pf::frameCodeOf(*image->CGImage()) : -2;
}

// Whether every pixel of the picture is clear.
bool isEmptyPicture(const std::shared_ptr<const pf::UIImage>& image) {
    const auto& picture = *image->CGImage();
    // Looks at a grid of every seventh pixel in both directions, so a row of 100 pixels gives 15
    // samples. The image must exist, as it is dereferenced unchecked; callers wait for the
    // pictures first.
    for (int y = 0; y < picture.height(); y += 7) {
        for (int x = 0; x < picture.width(); x += 7) {
            if (picture.pixel(x, y) != 0) {
                return false;
            }
        }
    }
    return true;
}

class ZRVideoCoverViewControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The movies are made once for the suite (their pictures pass through a raw file of about 100 MB on the way).
        std::string pattern = (std::filesystem::temp_directory_path() / "km-cover-XXXXXX").string();
        // mkdtemp writes the final name over the X's in place, so the folder can be copied from
        // pattern only after this call.
        ASSERT_TRUE(mkdtemp(pattern.data()));
        gMovies.folder = pattern;
        gMovies.fifteen = gMovies.folder + "/fifteen.mp4";
        // 450 frames at 30 a second make the 15 s on which the expected codes and times below
        // rest.
        ASSERT_TRUE(pf::MediaFixtures::encodeWithTool(gMovies.fifteen, 450, 240, 240, 1000,
                                                      "-c:v libx264 -pix_fmt yuv420p -an"));
        gMovies.twenty = gMovies.folder + "/twenty.mp4";
        ASSERT_TRUE(pf::FFprobe::ffmpeg("-f lavfi -i color=c=gray:s=64x64:r=30:d=20 -c:v libx264 -pix_fmt yuv420p " +
                                        pf::FFprobe::quote(gMovies.twenty)));
        const std::string twoSeconds = gMovies.folder + "/two.mp4";
        ASSERT_TRUE(pf::MediaFixtures::encodeWithTool(twoSeconds, 60, 240, 240, 1000,
                                                      "-c:v libx264 -pix_fmt yuv420p -c:a aac"));
        gMovies.shortVideo = gMovies.folder + "/short.mp4";
        // The 60 frames (2 s) are copied as they are, while apad stretches the sound with silence
        // to 4 s. The movie's duration is then twice that of its pictures.
        ASSERT_TRUE(pf::FFprobe::ffmpeg("-i " + pf::FFprobe::quote(twoSeconds) +
                                        " -af apad=whole_dur=4 -c:v copy -c:a aac " +
                                        pf::FFprobe::quote(gMovies.shortVideo)));
        // The name ends like a movie but the content is text, so the failure comes from reading
        // the file and not from a missing path.
        gMovies.notAMovie = gMovies.folder + "/notes.mp4";
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(gMovies.notAMovie, "these are no pictures"));
    }
    static void TearDownTestSuite() { pf::FFprobe::run("rm -rf " + pf::FFprobe::quote(gMovies.folder)); }

    ZRVideoCoverViewControllerTest() {
        pf::registerFFmpegBackend();
        // The FFmpeg backend has to be registered by now: the gated one wraps whatever is shared
        // at this moment and then takes its place.
        backend = std::make_shared<GatedBackend>(pf::MediaBackend::shared());
        pf::MediaBackend::setShared(backend);
        ZRRecordingScreenFactory::setShared(std::make_shared<apptest::StandInRoadScreens>());
        fx.show(StandInScreen::make("KMHomeViewController"));
        road = ZRVideoPickerController::create();
        road->setFinishText("Next");
        road->setVideoPickerDelegate(delegate);
        fx.navigation->presentViewController(road, false);
        fx.settle();
    }
    ~ZRVideoCoverViewControllerTest() override {
        // A test may end with the gate shut. Opening it first lets a waiting reader finish, and
        // settling runs what it left for the main loop before the road, the screen factory and the
        // backend are taken away.
        backend->open();
        fx.settle();
        road.reset();
        ZRRecordingScreenFactory::setShared(nullptr);
        pf::MediaBackend::setShared(nullptr);
    }

    // The cover screen of the movie pushed on the road; with `arrived`, once its eight pictures are there.
    std::shared_ptr<ZRVideoCoverViewController> push(const std::string& path, bool maskUsed, bool arrived = true) {
        // Pass arrived as false while the movie is gated. Otherwise the wait could only run to its
        // limit and fail, since the pictures cannot come before the gate opens.
        auto cover = ZRVideoCoverViewController::createWithPath(path, maskUsed);
        road->pushViewController(cover, false);
        fx.driver.drain();
        if (arrived) {
            EXPECT_TRUE(waitForPictures(*cover)) << "the pictures did not arrive";
            for (int i = 0; i < 8; ++i) {
                EXPECT_TRUE(cover->coverEffectView(i)->image()) << "picture " << i;
            }
        }
        return cover;
    }

    // Runs until the eight pictures are there.
    bool waitForPictures(ZRVideoCoverViewController& cover) {
        // Only a null image counts as missing. A place whose frame could not be read ends up with
        // a clear picture, so the wait also ends for files that are no movies.
        return fx.driver.loop().runMainUntil(
            [&] {
                for (int i = 0; i < 8; ++i) {
                    if (!cover.coverEffectView(i)->image()) {
                        return false;
                    }
                }
                return true;
            },
            0, 120);
    }

    // A finger on the strip: down at the first x, through the others, up at the last (strip coordinates).
    void drag(ZRVideoCoverViewController& cover, const std::vector<pf::CGFloat>& xs) {
        auto* strip = cover.coverImageScrollView();
        // The height is the middle of the first picture, so only x decides which picture is hit.
        // Converting with a null target gives the window coordinates the driver touches.
        const pf::CGFloat y = pf::CGRectGetMidY(cover.coverEffectView(0)->frame());
        auto at = [&](pf::CGFloat x) { return strip->convertPointToView(pf::CGPointMake(x, y), nullptr); };
        fx.driver.touchDown(at(xs.front()));
        // With a single x there are no moves, and the finger goes down and up on the same spot, as
        // a tap does.
        for (size_t i = 1; i < xs.size(); ++i) {
            fx.driver.touchMove(at(xs[i]));
        }
        fx.driver.touchUp(at(xs.back()));
    }

    std::shared_ptr<pf::Dictionary> next(ZRVideoCoverViewController& cover) {
        fx.driver.tap(*cover.nextButton());
        EXPECT_FALSE(delegate->results.empty());
        // Results pile up in the delegate over a test, so the latest one belongs to this tap. Null
        // comes back only when nothing was ever delivered.
        return delegate->results.empty() ? nullptr : delegate->results.back();
    }

    ShellScreenFixture fx;
    std::shared_ptr<GatedBackend> backend;
    std::shared_ptr<RoadDelegate> delegate = std::make_shared<RoadDelegate>();
    std::shared_ptr<ZRVideoPickerController> road;
};

TEST_F(ZRVideoCoverViewControllerTest, PicturesAreTheFramesAtEvenTimesAndAPickGivesWholeSeconds) {
    struct Case {
        bool maskUsed;
        // A code is the picture's time multiplied by 30, rounded down. Without a mask, picture 1
        // is at 15 / 8 = 1.875 s, giving 56.25 and so 56. With a mask the step is 14 / 8 = 1.75 s
        // after the first second, so picture 1 is at 2.75 s, giving 82.5 and so 82.
        std::vector<int> frames; // frame codes of the eight pictures
        int pick;
        // The whole seconds of the pick: 7 x 15 / 8 = 13.125 gives 13. With the mask, 3 x 14 / 8 =
        // 5.25 gives 5, although the picture itself sits at 6.25 s in the movie.
        int frame;
    };
    const Case cases[] = {
        // 0, 1.875, 3.75, ... 13.125 s.
        {false, {0, 56, 112, 168, 225, 281, 337, 393}, 7, 13},
        // From 1 s on, every 1.75 s; the cover time leaves the start out.
        {true, {30, 82, 135, 187, 240, 292, 345, 397}, 3, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maskUsed ? "mask" : "no mask");
        auto cover = push(gMovies.fifteen, c.maskUsed);
        for (int i = 0; i < 8; ++i) {
            auto image = cover->coverEffectView(i)->image();
            EXPECT_EQ(image->size(), pf::CGSizeMake(480, 480));
            EXPECT_EQ(frameCodeOf(image), c.frames[size_t(i)]) << "picture " << i;
        }
        // Picture 0 is shown on the cover and in the marker before any touch.
        EXPECT_EQ(cover->coverSelectedImageView()->image(), cover->coverEffectView(0)->image());
        EXPECT_EQ(cover->panImageView()->image(), cover->coverEffectView(0)->image());

        const pf::CGFloat x = pf::CGRectGetMidX(cover->coverEffectView(c.pick)->frame());
        // The path covers more than 10 points, so it counts as a drag and not as a tap, and it
        // ends in the middle of the wanted picture.
        drag(*cover, {160, x - 20, x});
        EXPECT_EQ(cover->selectedIndex(), c.pick);
        EXPECT_EQ(cover->coverSelectedImageView()->image(), cover->coverEffectView(c.pick)->image());
        EXPECT_EQ(cover->panImageView()->image(), cover->coverEffectView(c.pick)->image());
        auto info = next(*cover);
        ASSERT_TRUE(info);
        std::vector<std::string> keys;
        for (const auto& key : info->allKeys()) {
            keys.push_back(key->stringValue());
        }
        EXPECT_EQ(keys, (std::vector<std::string>{"url", "frame", "image"}));
        EXPECT_EQ(info->textForKey("url"), gMovies.fifteen);
        EXPECT_EQ(info->objectForKey("frame")->intValue(), c.frame);
        // The very same image object is expected, not an equal copy.
        EXPECT_EQ(info->objectForKey("image"), std::const_pointer_cast<pf::UIImage>(cover->coverEffectView(c.pick)->image()));
        // The road is shared by both cases, so this cover has to go before the next is pushed.
        road->popViewControllerAnimated(false);
        fx.settle();
    }
}

TEST_F(ZRVideoCoverViewControllerTest, TheMarkerKeepsToTheMarginsAndTheGapSelectsNothing) {
    auto cover = push(gMovies.fifteen, false);
    auto* marker = cover->panBackgroundView();
    EXPECT_EQ(marker->center(), pf::CGPointMake(34.5, 52)); // over picture 0
    struct Case {
        const char* name;
        std::vector<pf::CGFloat> xs;
        pf::CGFloat markerX;
        int selected;
    };
    // All cases run on one cover screen and the selection carries over, so their order is part of
    // the expectations. The gap after picture 6 expects 7 because the right margin case before it
    // chose 7, and the tap in the gap after picture 0 keeps the 7 of the tap before. Moves past a
    // margin are dropped, not clamped: from 105 to 20 the marker stays at 105 and does not go to
    // 34.5.
    const Case cases[] = {
        {"into picture 2", {200, 105}, 105, 2},
        {"the 1-point gap after picture 0", {200, 105, 51.5}, 51.5, 2},
        {"the left margin", {200, 34.5}, 34.5, 0},
        {"past the left margin", {200, 105, 20}, 105, 2},
        {"past the right margin", {200, 250, 300}, 250, 6},
        {"the right margin", {200, 285.5}, 285.5, 7},
        {"the gap after picture 6", {200, 267.5}, 267.5, 7},
        // A finger that never moves 10 points is a tap: it picks the picture where it lifts.
        {"a tap on picture 2", {100, 95}, 95, 2},
        {"a tap on picture 7", {285}, 285, 7},
        {"a tap in the gap after picture 0", {51.5}, 51.5, 7},
        {"a tap on picture 0", {34.5}, 34.5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drag(*cover, c.xs);
        EXPECT_FLOAT_EQ(marker->center().x, c.markerX);
        EXPECT_FLOAT_EQ(marker->center().y, 52);
        EXPECT_EQ(cover->selectedIndex(), c.selected);
        // Integer division drops the fraction as the screen does: picture 2 gives 30 / 8 = 3,
        // picture 7 gives 105 / 8 = 13.
        EXPECT_EQ(cover->frame(), c.selected * 15 / 8);
        EXPECT_EQ(cover->coverSelectedImageView()->image(), cover->coverEffectView(c.selected)->image());
    }
}

TEST_F(ZRVideoCoverViewControllerTest, TheFrameIsAtMost14AndNoPickGivesPictureZero) {
    auto cover = push(gMovies.twenty, false);
    // Next without any touch has to deliver a complete result, with picture 0 and second 0.
    auto info = next(*cover);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->objectForKey("frame")->intValue(), 0);
    EXPECT_EQ(info->objectForKey("image"), std::const_pointer_cast<pf::UIImage>(cover->coverEffectView(0)->image()));

    drag(*cover, {160, 270, 285});
    EXPECT_EQ(cover->selectedIndex(), 7);
    EXPECT_EQ(cover->frame(), 17); // 7 x 20 / 8
    info = next(*cover);
    // The limit applies only to what is handed over: frame() still says 17 while the dictionary
    // carries 14.
    EXPECT_EQ(info->objectForKey("frame")->intValue(), 14);
    EXPECT_EQ(delegate->results.size(), 2u);
    EXPECT_EQ(fx.navigation->presentedViewController(), road.get()); // the delegate takes the road down
}

TEST_F(ZRVideoCoverViewControllerTest, APlaceNotYetArrivedEmptiesTheCoverUntilPictureZeroArrives) {
    backend->gatedPath = gMovies.fifteen;
    // Only opening the pictures is gated. The probe still answers, so the duration is known and a
    // pick already has a time.
    auto cover = push(gMovies.fifteen, false, false);
    EXPECT_FALSE(cover->coverSelectedImageView()->image());
    drag(*cover, {100, 200});
    EXPECT_EQ(cover->selectedIndex(), 5);
    // 5 x 15 / 8 = 9.375, rounded down.
    EXPECT_EQ(cover->frame(), 9);
    EXPECT_FALSE(cover->coverSelectedImageView()->image());
    auto info = next(*cover);
    ASSERT_TRUE(info);
    // With no picture on the cover, the "image" entry is left out altogether.
    EXPECT_EQ(info->count(), 2u); // "url" and "frame" only
    EXPECT_EQ(info->objectForKey("frame")->intValue(), 9);

    backend->open();
    ASSERT_TRUE(waitForPictures(*cover));
    // Picture 0 shows on the cover and in the marker, over the pick; the pick itself stands.
    EXPECT_EQ(frameCodeOf(cover->coverSelectedImageView()->image()), 0);
    EXPECT_EQ(cover->panImageView()->image(), cover->coverEffectView(0)->image());
    EXPECT_EQ(cover->selectedIndex(), 5);
    info = next(*cover);
    EXPECT_EQ(info->objectForKey("frame")->intValue(), 9);
    // The image handed over is picture 0, the one now on the cover, while the time still belongs
    // to place 5.
    EXPECT_EQ(info->objectForKey("image"), std::const_pointer_cast<pf::UIImage>(cover->coverEffectView(0)->image()));
}

TEST_F(ZRVideoCoverViewControllerTest, PlacesPastTheEndOfThePicturesStayEmptyAfterTheirRetries) {
    // 4 s: pictures at 0, 0.5, ... 3.5 s; the pictures end at 2 s, and so do all retries of the last four.
    auto cover = push(gMovies.shortVideo, false);
    // The step is 4 / 8 = 0.5 s, or 15 frames. Places 4 to 7 fall at 2.0 to 3.5 s, where no
    // pictures are left, and -1 stands for a clear picture there.
    const int expected[] = {0, 15, 30, 45, -1, -1, -1, -1};
    for (int i = 0; i < 8; ++i) {
        auto image = cover->coverEffectView(i)->image();
        EXPECT_EQ(image->size(), pf::CGSizeMake(480, 480));
        if (expected[i] < 0) {
            EXPECT_TRUE(isEmptyPicture(image)) << "picture " << i;
        } else {
            EXPECT_EQ(frameCodeOf(image), expected[i]) << "picture " << i;
        }
    }
}

TEST_F(ZRVideoCoverViewControllerTest, AMovieThatDoesNotOpenOrHasNoDurationGivesEmptyPicturesAndFrameZero) {
    // This movie opens and has pictures, but its duration reads as invalid. The loop therefore
    // leaves its pictures unchecked and looks only at the selection and the time.
    backend->invalidDurationPath = gMovies.twenty;
    for (const auto& path : {gMovies.notAMovie, gMovies.twenty, gMovies.folder + "/missing.mp4"}) {
        for (bool maskUsed : {false, true}) {
            SCOPED_TRACE(path + (maskUsed ? " mask" : ""));
            auto cover = push(path, maskUsed);
            if (path != gMovies.twenty) {
                for (int i = 0; i < 8; ++i) {
                    EXPECT_TRUE(isEmptyPicture(cover->coverEffectView(i)->image())) << "picture " << i;
                }
            }
            drag(*cover, {100, 285});
            EXPECT_EQ(cover->selectedIndex(), 7);
            // The last place is chosen, yet a duration of 0 makes every place's time 0: 7 x 0 / 8.
            EXPECT_EQ(cover->frame(), 0);
            auto info = next(*cover);
            ASSERT_TRUE(info);
            EXPECT_EQ(info->objectForKey("frame")->intValue(), 0);
            EXPECT_EQ(info->textForKey("url"), path);
            road->popViewControllerAnimated(false);
            fx.settle();
        }
    }
    EXPECT_DOUBLE_EQ(ZRVideoCoverViewController::durationSeconds(pf::kCMTimeInvalid), 0);
    // A time flagged as valid can still have a timescale of 0. Dividing 15 by it has no result, so
    // 0 is expected here as well.
    EXPECT_EQ(ZRVideoCoverViewController::durationWholeSeconds(pf::CMTime{15, 0, pf::kCMTimeFlags_Valid, 0}), 0);
}

TEST_F(ZRVideoCoverViewControllerTest, AScreenTornDownWhilePicturesAreReadGoesQuietly) {
    backend->gatedPath = gMovies.fifteen;
    // A weak pointer watches the screen without keeping it alive. The inner scope drops the test's
    // own reference, so expiry shows that the pending read does not hold the screen either.
    std::weak_ptr<ZRVideoCoverViewController> gone;
    {
        auto cover = push(gMovies.fifteen, true, false);
        gone = cover;
        road->popViewControllerAnimated(false);
        fx.driver.drain();
    }
    EXPECT_EQ(road->viewControllers().size(), 1u);
    EXPECT_TRUE(gone.expired());
    // Opened only after the screen has gone, so the reader finishes with nobody left to receive
    // its pictures.
    backend->open();
    fx.settle();
    // The road goes on: another cover screen of the same movie reads its pictures.
    auto again = push(gMovies.fifteen, true);
    // Picture 1 with the mask is at 2.75 s, hence code 82 as in the even-times test.
    EXPECT_EQ(frameCodeOf(again->coverEffectView(1)->image()), 82);
}

TEST_F(ZRVideoCoverViewControllerTest, BackGoesToTheStepBelow) {
    auto effects = StandInScreen::make("ZRVideoFilterViewController");
    road->pushViewController(effects, false);
    auto cover = push(gMovies.fifteen, false);
    fx.driver.tap(*cover->backButton());
    fx.settle();
    // Three screens were on the road: its first one, the effects step and the cover. Back removes
    // only the cover and leaves the road presented.
    ASSERT_EQ(road->viewControllers().size(), 2u);
    EXPECT_EQ(road->topViewController(), effects.get());
    EXPECT_EQ(fx.navigation->presentedViewController(), road.get());
}

TEST_F(ZRVideoCoverViewControllerTest, GoldenCoverScreen) {
    auto cover = push(gMovies.fifteen, false);
    // Moves the pick to picture 2, so the golden shows a marker and a cover that differ from the
    // opening state.
    drag(*cover, {200, 105});
    // The button's title is the finish text the fixture gave the road.
    EXPECT_EQ(cover->nextButton()->titleForState(pf::UIControlStateNormal), "Next");
    fx.expectGoldens("CoverScreen");
}

} // namespace
