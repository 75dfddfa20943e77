#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/recording/ZREffectChain.h"
#include "app/recording/ZRRecordingScreenFactory.h"
#include "app/recording/ZRVideoCoverViewController.h"
#include "app/recording/ZRVideoFilterViewController.h"
#include "app/recording/ZRVideoPickerController.h"
#include "app/testing/ShellScreenFixture.h"
#include "media/capture/ZRVideoCamera.h"
#include "media/gl/GLXImageContext.h"
#include "media/gl/GLXImageView.h"
#include "platform/av/core/MediaBackend.h"
#include "platform/av/ffmpeg/FFmpegBackend.h"
#include "platform/av/testing/FFprobe.h"
#include "platform/av/testing/MediaFixtures.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/gl/CAEAGLLayer.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"

using apptest::ShellScreenFixture;
using apptest::StandInScreen;

namespace {

class CameraStandIn : public ZRRecordingScreenFactory {
public:
    std::shared_ptr<pf::UIViewController> makeCameraScreen() override {
        return StandInScreen::make("ZRVideoCameraViewController");
    }
    std::shared_ptr<pf::UIViewController> makeEffectsScreen(const std::string& moviePath) override {
        return ZRVideoFilterViewController::createWithPath(moviePath);
    }
};

// The shell's screen setting with the app's bundle of the build tree (its effect media) and the FFmpeg backend: a
// 3 s recording as the camera joins it (frame codes, a tone) and the effects screen pushed on a recording road.
class ZRVideoFilterViewControllerMediaTest : public ::testing::Test {
protected:
    ZRVideoFilterViewControllerMediaTest() {
        ::setenv("KM_RESOURCES_DIR", KM_APP_BUNDLE_DIR, 1);
        pf::Bundle::resetMain();
        pf::registerFFmpegBackend();
        ZRRecordingScreenFactory::setShared(std::make_shared<CameraStandIn>());
        source = ZRVideoCamera::cacheDirectory() + "/clips/" + ZRVideoCamera::kJoinedMovieName;
        EXPECT_TRUE(pf::FileUtil::createDirectories(pf::FileUtil::directoryOf(source)));
        pf::MediaFixtures::Clip clip;
        clip.frames = 90;
        EXPECT_TRUE(pf::MediaFixtures::writeCameraClip(source, clip));
        fx.show(StandInScreen::make("KMHomeViewController"));
        road = ZRVideoPickerController::create();
        fx.navigation->presentViewController(road, false);
        fx.settle();
        screen = ZRVideoFilterViewController::createWithPath(source);
        road->pushViewController(screen, false);
        fx.settle();
    }
    ~ZRVideoFilterViewControllerMediaTest() override {
        if (fx.navigation->presentedViewController()) fx.navigation->dismissViewControllerAnimated(false);
        fx.settle();
        screen.reset();
        road.reset();
        fx.settle();
        ZRRecordingScreenFactory::setShared(nullptr);
        pf::MediaBackend::setShared(nullptr);
        ::unsetenv("KM_RESOURCES_DIR");
        pf::Bundle::resetMain();
    }

    void tapEffect(unsigned index) {
        auto* strip = screen->effectPickerView();
        const auto rect = strip->selectionRect(index);
        fx.driver.tap(strip->convertPointToView(pf::CGPointMake(pf::CGRectGetMidX(rect), pf::CGRectGetMidY(rect)),
                                                nullptr));
    }
    // Runs (virtual time moving up to `seconds`) until the condition holds; the GL thread works in real time.
    bool until(const std::function<bool()>& condition, double seconds = 30) {
        return fx.driver.loop().runMainUntil(condition, seconds, 120);
    }

    ShellScreenFixture fx;
    std::string source;
    std::shared_ptr<ZRVideoPickerController> road;
    std::shared_ptr<ZRVideoFilterViewController> screen;
};

TEST_F(ZRVideoFilterViewControllerMediaTest, NextRendersTheChoiceAndGoesOnToTheCoverScreen) {
    tapEffect(1);
    fx.driver.tap(*screen->nextButton());
    EXPECT_TRUE(screen->blockView()); // the busy cover while the render runs
    EXPECT_TRUE(screen->playButton()->isHidden());
    ASSERT_TRUE(until([&] { return road->viewControllers().size() == 3; }));
    fx.settle();
    auto* cover = dynamic_cast<ZRVideoCoverViewController*>(road->topViewController());
    ASSERT_TRUE(cover);
    const std::string mixed = screen->mixedMoviePath();
    EXPECT_EQ(cover->moviePath(), mixed);
    EXPECT_FALSE(cover->maskUsed());
    EXPECT_FALSE(screen->blockView());
    auto probe = pf::FFprobe::probe(mixed);
    ASSERT_TRUE(probe);
    EXPECT_EQ((*probe)["streams.stream.0.width"], "480");
    EXPECT_EQ((*probe)["streams.stream.0.height"], "480");
    EXPECT_NEAR(std::atof((*probe)["format.duration"].c_str()), 3.0, 0.1);
    // The snapshot shows the render's picture (the light lies over the grey recording).
    ASSERT_TRUE(screen->snapshotView()->image());
}

// A render that cannot be written leaves no "mixed.mp4", takes the busy cover away and brings the play button back
// over the snapshot; the screen stays.
TEST_F(ZRVideoFilterViewControllerMediaTest, AFailedRenderLeavesNoMixedMovieAndThePlayButtonBack) {
    ASSERT_TRUE(until([&] { return !screen->playerView()->isHidden(); }, 1));
    ASSERT_TRUE(pf::FileUtil::remove(screen->targetDirectory()));
    fx.driver.tap(*screen->nextButton());
    ASSERT_TRUE(until([&] { return !screen->playButton()->isHidden(); }));
    fx.settle();
    EXPECT_FALSE(screen->blockView());
    EXPECT_TRUE(screen->playerView()->isHidden());
    EXPECT_FALSE(pf::FileUtil::exists(screen->mixedMoviePath()));
    EXPECT_EQ(road->topViewController(), screen.get());
    EXPECT_TRUE(fx.driver.tap(*screen->playButton()));
}

// The road taken down while "next" renders: the render is dropped, nothing is left of the screen or the recording.
TEST_F(ZRVideoFilterViewControllerMediaTest, AScreenTornDownMidRenderGoesQuietly) {
    tapEffect(2);
    fx.driver.tap(*screen->nextButton());
    // The render has started on the GL thread.
    screen->context()->runSynchronously([] {});
    EXPECT_TRUE(screen->blockView());
    std::weak_ptr<ZRVideoFilterViewController> gone = screen;
    const std::string work = screen->targetDirectory();
    fx.navigation->dismissViewControllerAnimated(false);
    screen.reset();
    road.reset();
    fx.driver.drain();
    EXPECT_TRUE(gone.expired());
    fx.settle(5);
    EXPECT_FALSE(pf::FileUtil::exists(source));
    EXPECT_FALSE(pf::FileUtil::exists(work + "/mixed.mp4"));
}

TEST_F(ZRVideoFilterViewControllerMediaTest, GoldenEffectsScreenWithALight) {
    tapEffect(2);
    ASSERT_TRUE(until([&] { return screen->chain()->buildCount() == 1 && !screen->playerView()->isHidden(); }, 1));
    // A few frames into the preview (on virtual time, so always the same), the light shows over the recording.
    auto& layer = static_cast<pf::CAEAGLLayer&>(*screen->playerView()->layer());
    ASSERT_TRUE(until([&] { return layer.presentCount() >= 10; }, 2));
    EXPECT_TRUE(screen->typePickerView()->isChecked(0));
    fx.expectGoldens("EffectsScreenLight");
}

} // namespace
