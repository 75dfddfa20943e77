#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/globals/ZRGlobals.h"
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
#include "platform/ui/graphics/CGImage.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIImageView.h"
#include "widgets/controls/KXToastView.h"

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

// A device without the capable flag while it lives: two kinds or more render once, then the mixed movie plays.
struct LesserDevice {
    bool saved = std::exchange(gIsCapableDevice, false);
    ~LesserDevice() { gIsCapableDevice = saved; }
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

    // Taps the effect's thumbnail in the strip, scrolled first when it lies beyond the strip's right edge.
    void tapEffect(unsigned index) {
        auto* strip = screen->effectPickerView();
        const auto rect = strip->selectionRect(index);
        const pf::CGFloat width = strip->bounds().size.width;
        if (pf::CGRectGetMaxX(rect) - strip->contentOffset().x > width) {
            strip->setContentOffset(
                pf::CGPointMake(pf::CGRectGetMaxX(rect) + ZREffectPickerView::kLeadingMargin - width, 0));
        }
        const pf::CGPoint offset = strip->contentOffset();
        fx.driver.tap(strip->convertPointToView(
            pf::CGPointMake(pf::CGRectGetMidX(rect) - offset.x, pf::CGRectGetMidY(rect) - offset.y), nullptr));
    }
    void tapKind(unsigned type) {
        auto* picker = screen->typePickerView();
        const auto rect = picker->selectionRect(type);
        fx.driver.tap(picker->convertPointToView(
            pf::CGPointMake(pf::CGRectGetMidX(rect), pf::CGRectGetMidY(rect)), nullptr));
    }
    // Runs (virtual time moving up to `seconds`) until the condition holds; the GL thread works in real time.
    bool until(const std::function<bool()>& condition, double seconds = 30) {
        return fx.driver.loop().runMainUntil(condition, seconds, 120);
    }
    void expectEveryEntryGivesAPictureOfItsOwn(unsigned type, unsigned frames, bool whole);
    void expectGoldensOfAChoice(unsigned type, unsigned index, const std::string& name);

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

// A kind touched right after a choice is taken at once, whatever the load has reached: the build still to come, the
// build on the GL thread, a render writing (two kinds on a device without the capable flag).
TEST_F(ZRVideoFilterViewControllerMediaTest, AKindTouchedRightAfterAChoiceIsTakenAtOnce) {
    LesserDevice lesser;
    ASSERT_TRUE(until([&] { return !screen->playerView()->isHidden(); }, 1));
    enum Phase { kBeforeTheBuild, kDuringTheBuild, kWhileARenderWrites };
    for (Phase phase : {kBeforeTheBuild, kDuringTheBuild, kWhileARenderWrites}) {
        SCOPED_TRACE(int(phase));
        const unsigned kind = phase == kWhileARenderWrites ? ZRVideoFilterViewController::kTypeMask
                                                           : ZRVideoFilterViewController::kTypeLight;
        tapKind(kind);
        ASSERT_EQ(screen->selectedType(), int(kind));
        const int builds = screen->chain()->buildCount();
        tapEffect(phase == kDuringTheBuild ? 2 : 1);
        if (phase != kBeforeTheBuild) ASSERT_TRUE(until([&] { return screen->chain()->buildCount() > builds; }, 1));
        if (phase == kWhileARenderWrites) ASSERT_EQ(screen->chain()->previewMode(), ZREffectRun::kPreRender);
        tapKind(ZRVideoFilterViewController::kTypeWord);
        EXPECT_EQ(screen->selectedType(), ZRVideoFilterViewController::kTypeWord);
        EXPECT_EQ(screen->typePickerView()->selectedIndex(), unsigned(ZRVideoFilterViewController::kTypeWord));
        ASSERT_TRUE(until([&] { return screen->chain()->shownRunNumber() == screen->chain()->runNumber(); }, 5));
    }
}

// The screen's goldens a few frames into the preview of one effect of a kind (on virtual time, so always the same):
// the kind's strip and the effect over the recording.
void ZRVideoFilterViewControllerMediaTest::expectGoldensOfAChoice(unsigned type, unsigned index,
                                                                  const std::string& name) {
    ASSERT_TRUE(until([&] { return screen->chain()->buildCount() == 1 && !screen->playerView()->isHidden(); }, 1));
    if (type != unsigned(ZRVideoFilterViewController::kTypeLight)) tapKind(type);
    tapEffect(index);
    ASSERT_TRUE(until([&] { return screen->chain()->buildCount() == 2; }, 1));
    screen->context()->runSynchronously([] {}); // built: every later frame is of the choice's graph
    auto& layer = static_cast<pf::CAEAGLLayer&>(*screen->playerView()->layer());
    const uint64_t from = layer.presentCount();
    ASSERT_TRUE(until([&] { return layer.presentCount() >= from + 10; }, 2));
    EXPECT_TRUE(screen->typePickerView()->isChecked(type));
    fx.expectGoldens(name);
}

// The light shows over the recording.
TEST_F(ZRVideoFilterViewControllerMediaTest, GoldenEffectsScreenWithALight) {
    expectGoldensOfAChoice(ZRVideoFilterViewController::kTypeLight, 2, "EffectsScreenLight");
}

// The mask kind's strip, each mask's picture showing what its name says, and the first mask (Checks: a border of
// checks) over the recording.
TEST_F(ZRVideoFilterViewControllerMediaTest, GoldenEffectsScreenWithAMask) {
    expectGoldensOfAChoice(ZRVideoFilterViewController::kTypeMask, 1, "EffectsScreenMask");
}

// Every effect of a kind that the strip lists gives the preview a picture of its own: walking the strip's own entries
// (not the bundle's files), each entry's picture `frames` frames after its graph is built differs from every other
// entry's, "none" among them, and no entry is refused for missing media. Pictures differ over the whole square
// (`whole`, a grade: by 20 levels a point on average, over the three channels) or at least in a part of it (an
// overlay: 1% of the points, each by 60 levels or more).
void ZRVideoFilterViewControllerMediaTest::expectEveryEntryGivesAPictureOfItsOwn(unsigned type, unsigned frames,
                                                                                 bool whole) {
    auto& layer = static_cast<pf::CAEAGLLayer&>(*screen->playerView()->layer());
    ASSERT_TRUE(until([&] { return screen->chain()->buildCount() == 1 && !screen->playerView()->isHidden(); }, 1));
    tapKind(type);
    auto* strip = screen->effectPickerView();
    const auto titles = ZRVideoFilterViewController::effectTitles(int(type));
    ASSERT_EQ(strip->numberOfItems(), titles.size());
    ASSERT_GE(titles.size(), 2u);
    KXToastView::resetSharedInstance();
    // The picture as colours on a grid over the square, leaving out the rows of the recording's frame code; fine
    // enough to meet the strokes of words.
    using Picture = std::vector<std::array<int, 3>>;
    std::vector<Picture> pictures;
    constexpr int kGrid = 120;
    for (unsigned i = 0; i < strip->numberOfItems(); ++i) {
        SCOPED_TRACE(titles[i]);
        if (i > 0) {
            tapEffect(i);
            ASSERT_EQ(screen->selectedEffect(int(type)), i);
            ASSERT_TRUE(until([&] { return screen->chain()->buildCount() == int(i) + 1; }, 1));
        }
        screen->context()->runSynchronously([] {}); // built: every later frame is of this entry's graph
        const uint64_t from = layer.presentCount();
        ASSERT_TRUE(until([&] { return layer.presentCount() >= from + frames; }, 2 + frames / 30.0));
        auto frame = layer.presentedFrame();
        ASSERT_TRUE(frame);
        Picture picture;
        const int w = int(frame->width()), h = int(frame->height());
        for (int gy = 0; gy < kGrid; ++gy) {
            const int y = h * (2 * gy + 1) / (2 * kGrid);
            if (std::abs(y - h / 2) < h / 20) continue;
            for (int gx = 0; gx < kGrid; ++gx) {
                const uint32_t p = frame->pixel(w * (2 * gx + 1) / (2 * kGrid), y);
                picture.push_back({int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)});
            }
        }
        pictures.push_back(std::move(picture));
        fx.driver.screenshot("effect-" + std::to_string(type) + "-" + std::to_string(i));
    }
    EXPECT_EQ(KXToastView::sharedInstance()->state(), KXToastView::kNeverShown) << "an entry was refused";
    // The mean difference per grid point and the share of the points that differ by 60 or more, over the three
    // channels.
    auto apart = [](const Picture& a, const Picture& b) {
        double sum = 0;
        size_t changed = 0;
        for (size_t k = 0; k < a.size(); ++k) {
            int point = 0;
            for (size_t c = 0; c < 3; ++c) point += std::abs(a[k][c] - b[k][c]);
            sum += point;
            changed += point >= 60;
        }
        return std::pair{sum / double(a.size()), double(changed) / double(a.size())};
    };
    for (size_t i = 0; i < pictures.size(); ++i)
        for (size_t j = i + 1; j < pictures.size(); ++j) {
            const auto [mean, share] = apart(pictures[i], pictures[j]);
            if (whole)
                EXPECT_GE(mean, 20) << titles[i] << " and " << titles[j] << " look alike";
            else
                EXPECT_GE(share, 0.01) << titles[i] << " and " << titles[j] << " look alike";
        }
}

// A grade shows from the first frame.
TEST_F(ZRVideoFilterViewControllerMediaTest, EveryListedFilterGivesThePreviewAPictureOfItsOwn) {
    expectEveryEntryGivesAPictureOfItsOwn(ZRVideoFilterViewController::kTypeFilter, 5, true);
}

// Lights, masks and words, looked at once the words have come in (about 1.3 s into the movie).
TEST_F(ZRVideoFilterViewControllerMediaTest, EveryListedLightGivesThePreviewAPictureOfItsOwn) {
    expectEveryEntryGivesAPictureOfItsOwn(ZRVideoFilterViewController::kTypeLight, 40, false);
}

TEST_F(ZRVideoFilterViewControllerMediaTest, EveryListedMaskGivesThePreviewAPictureOfItsOwn) {
    expectEveryEntryGivesAPictureOfItsOwn(ZRVideoFilterViewController::kTypeMask, 40, false);
}

TEST_F(ZRVideoFilterViewControllerMediaTest, EveryListedWordGivesThePreviewAPictureOfItsOwn) {
    expectEveryEntryGivesAPictureOfItsOwn(ZRVideoFilterViewController::kTypeWord, 40, false);
}

// What the screen shows in the preview square, on a lesser device, from the first picture with a colour filter on:
// words chosen beside it render once (the render's first frame held meanwhile), then the mixed movie plays and starts
// over at its end. Every picture the window would present in that time, looked at after each turn of the main loop,
// shows the chosen effects: none shows the recording bare (as the snapshot beneath the preview does), not while the
// render is written, not when the mixed movie takes over, not across its loop's restart.
TEST_F(ZRVideoFilterViewControllerMediaTest, EveryPictureOnScreenShowsTheChosenEffectsThroughARenderAndTheLoopsRestart) {
    LesserDevice lesser;
    auto* view = screen->playerView();
    auto& layer = static_cast<pf::CAEAGLLayer&>(*view->layer());
    ASSERT_TRUE(until([&] { return screen->chain()->buildCount() == 1 && !view->isHidden(); }, 1));
    const uint64_t first = layer.presentCount();
    ASSERT_TRUE(until([&] { return layer.presentCount() >= first + 2; }, 2));
    // The square's colours on a grid of every 8th point of the whole screen's picture, leaving out the rows of the
    // recording's frame code (which moves).
    const pf::CGRect square = view->convertRectToView(view->bounds(), nullptr);
    using Picture = std::vector<std::array<int, 3>>;
    auto picture = [&] {
        auto image = pf::Renderer::render(1)->CGImage();
        Picture points;
        const int x0 = int(square.origin.x), y0 = int(square.origin.y), side = int(square.size.width);
        for (int y = 4; y < side; y += 8) {
            if (std::abs(y - side / 2) < side / 20) continue;
            for (int x = 4; x < side; x += 8) {
                const uint32_t p = image->pixel(x0 + x, y0 + y);
                points.push_back({int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)});
            }
        }
        return points;
    };
    // The mean difference per point over the three channels.
    auto apart = [](const Picture& a, const Picture& b) {
        double sum = 0;
        for (size_t k = 0; k < a.size(); ++k)
            for (size_t c = 0; c < 3; ++c) sum += std::abs(a[k][c] - b[k][c]);
        return sum / double(a.size());
    };
    const Picture bare = picture();

    // From the filter's first frame on, each new state of the screen (a frame presented, the preview or the play
    // button shown or hidden) is looked at as the window would present it.
    struct Look {
        uint64_t presents;
        bool viewHidden;
        bool buttonHidden;
        bool operator==(const Look&) const = default;
    };
    std::optional<Look> looked;
    int pictures = 0, bareOnes = 0;
    std::string firstBare;
    auto lookAtTheScreen = [&] {
        const Look now{layer.presentCount(), view->isHidden(), screen->playButton()->isHidden()};
        if (looked == now) return;
        looked = now;
        ++pictures;
        const double difference = apart(picture(), bare);
        if (difference < 12 && bareOnes++ == 0) {
            firstBare = "picture " + std::to_string(pictures) + " (mode " +
                        std::to_string(screen->chain()->previewMode()) + ", preview " +
                        (now.viewHidden ? "hidden" : "shown") + ", play button " +
                        (now.buttonHidden ? "hidden" : "shown") + ", " + std::to_string(difference) + " apart)";
        }
    };
    tapKind(ZRVideoFilterViewController::kTypeFilter);
    tapEffect(1);
    ASSERT_TRUE(until([&] { return screen->chain()->shownRunNumber() == screen->chain()->runNumber(); }, 5));
    ASSERT_EQ(screen->chain()->previewMode(), ZREffectRun::kLive);
    lookAtTheScreen();
    tapKind(ZRVideoFilterViewController::kTypeWord);
    tapEffect(1);
    // The mixed movie's frames presented from its first on: more than its 90 frames means it has started over.
    std::optional<uint64_t> mixedFrom;
    ASSERT_TRUE(until(
        [&] {
            lookAtTheScreen();
            auto chain = screen->chain();
            if (!mixedFrom && chain->previewMode() == ZREffectRun::kPlayMixed &&
                chain->shownRunNumber() == chain->runNumber())
                mixedFrom = layer.presentCount();
            return mixedFrom && layer.presentCount() >= *mixedFrom + 100;
        },
        60));
    EXPECT_EQ(bareOnes, 0) << "of " << pictures << " pictures; the first: " << firstBare;
    EXPECT_GT(pictures, 100);
}

} // namespace
