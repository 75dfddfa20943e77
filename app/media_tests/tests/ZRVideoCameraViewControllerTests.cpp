#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/recording/ZRRecordingScreenFactory.h"
#include "app/recording/ZRVideoCameraViewController.h"
#include "app/recording/ZRVideoPickerController.h"
#include "app/testing/RecordingRoadScreens.h"
#include "app/testing/ShellScreenFixture.h"
#include "media/capture/ALAssetsLibraryManager.h"
#include "media/capture/ZRVideoCamera.h"
#include "platform/av/core/AVAsset.h"
#include "platform/av/core/AVAssetTrack.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/MediaBackend.h"
#include "platform/av/core/sim/SimulatedDevices.h"
#include "platform/av/ffmpeg/FFmpegBackend.h"
#include "platform/av/testing/MediaDecoding.h"
#include "platform/av/testing/PhotoLibraryFixture.h"
#include "platform/ui/kit/UIButton.h"

using apptest::CameraRoadScreens;
using apptest::ShellScreenFixture;
using apptest::StandInScreen;

namespace {

// The camera screen on the FFmpeg backend, the simulated camera and microphone in real time on virtual time.
class CameraJoinTest : public ::testing::Test {
protected:
    CameraJoinTest() {
        pf::registerFFmpegBackend();
        apptest::setUpCameraRoad(fx, screens);
    }
    ~CameraJoinTest() override {
        apptest::tearDownCameraRoad(fx, road);
    }

    void open() {
        road = ZRVideoPickerController::create();
        fx.navigation->presentViewController(road, true);
        fx.settle(1);
        // A plain pointer taken from a weak one: the fixture holds only the road, so screen is
        // usable just as long as the camera screen itself stays alive.
        screen = screens->camera.lock().get();
        ASSERT_TRUE(screen && screen->videoCamera());
    }

    pf::CGPoint centreOf(const pf::UIView& view) const {
        auto bounds = view.bounds();
        return view.convertPointToView(pf::CGPointMake(bounds.size.width / 2, bounds.size.height / 2), nullptr);
    }

    // Holds the record button for each segment's ticks (released halfway into the last one), then Next; waits for
    // the effects screen.
    void recordThenJoin(const std::vector<int>& ticks) {
        for (int n : ticks) {
            const pf::CGPoint record = centreOf(*screen->recordButton());
            fx.driver.touchDown(record);
            // A tick is 0.1 s. The extra 0.05 s keeps the release away from a tick boundary: 12
            // ticks are held for 1.25 s and count as 12, not 11 or 13.
            fx.driver.advance(0.1 * n + 0.05);
            fx.driver.touchUp(record);
            // The camera keeps running during this pause, which leaves a gap in the frame codes
            // between two segments.
            fx.driver.advance(0.5);
        }
        fx.driver.tap(*screen->nextButton());
        ASSERT_TRUE(fx.driver.waitFor(
            [&] {
                auto* top = road->topViewController();
                return top && std::string(top->className()) == "ZRVideoFilterViewController";
            },
            30));
        ASSERT_EQ(screens->effects.size(), 1u);
    }

    std::vector<std::string> movieStates() const {
        std::vector<std::string> bodies;
        for (const auto& frame : fx.appServer.frames(ZRCommand::MovieState)) {
            bodies.push_back(frame.body);
        }
        return bodies;
    }

    // Declaration order matters: photos takes its folder from fx.home, so fx must be constructed
    // first and destroyed last.
    ShellScreenFixture fx;
    pf::PhotoLibraryFixture photos{fx.home.file("photos")};
    std::shared_ptr<CameraRoadScreens> screens = std::make_shared<CameraRoadScreens>();
    std::shared_ptr<ZRVideoPickerController> road;
    ZRVideoCameraViewController* screen = nullptr;
};

// Segments of 12, 7 and 20 ticks: 3.9 s of movie, within a frame per segment, the camera's frames in order.
TEST_F(CameraJoinTest, SegmentsJoinIntoOneMovieOfTheirTicks) {
    open();
    recordThenJoin({12, 7, 20});
    EXPECT_EQ(screen->timeCounter(), 39u);
    const std::string movie = screens->effects.front();
    auto asset = pf::AVURLAsset::assetWithPath(movie);
    EXPECT_NEAR(pf::CMTimeGetSeconds(asset->duration()), 3.9, 3.0 / 30);
    EXPECT_EQ(asset->tracksWithMediaType(pf::AVMediaTypeAudio).size(), 1u);
    auto decoded = pf::decodeAll(movie);
    ASSERT_FALSE(decoded.codes.empty());
    // 3.9 s at 30 frames a second is 117 frames, give or take one for each of the three segments.
    EXPECT_NEAR(double(decoded.codes.size()), 117, 3);
    // Frame codes run on: always forward, in three runs of consecutive frames.
    int jumps = 0;
    for (size_t k = 1; k < decoded.codes.size(); ++k) {
        EXPECT_GT(decoded.codes[k], decoded.codes[k - 1]) << k;
        jumps += decoded.codes[k] != decoded.codes[k - 1] + 1 ? 1 : 0;
    }
    // Three segments meet at two seams, and each seam skips the frames of the pause.
    EXPECT_EQ(jumps, 2);
    EXPECT_TRUE(fx.appServer.waitFor([&] { return movieStates().size() == 1; }));
    EXPECT_EQ(movieStates(), std::vector<std::string>{R"({"type":1})"});
}

// Without the microphone the camera records on and the join is a movie without sound.
TEST_F(CameraJoinTest, MicrophoneRefusedJoinsASilentMovie) {
    // Must come before open(), where the screen learns the answer that audioGranted() reports.
    pf::SimulatedDevices::shared().setAccessAnswer(pf::AVMediaTypeAudio, false);
    open();
    EXPECT_FALSE(screen->audioGranted());
    recordThenJoin({32});
    auto asset = pf::AVURLAsset::assetWithPath(screens->effects.front());
    EXPECT_TRUE(asset->tracksWithMediaType(pf::AVMediaTypeAudio).empty());
    ASSERT_EQ(asset->tracksWithMediaType(pf::AVMediaTypeVideo).size(), 1u);
    EXPECT_NEAR(pf::CMTimeGetSeconds(asset->duration()), 3.2, 1.0 / 30);
}

} // namespace
