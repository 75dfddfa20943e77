#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/recording/ZRVideoCuttingViewController.h"
#include "app/recording/ZRVideoSelectionViewController.h"
#include "app/tests/PhotoLibraryScreensFixture.h"
#include "media/capture/ALGroupItem.h"
#include "platform/av/core/AVAsset.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/sim/FrameCode.h"
#include "platform/av/ffmpeg/FFmpegBackend.h"
#include "platform/av/testing/FFprobe.h"
#include "platform/av/testing/MediaDecoding.h"
#include "platform/av/testing/MediaFixtures.h"
#include "platform/foundation/FileUtil.h"
#include "platform/ui/kit/UIButton.h"
#include "widgets/controls/ZRTableView.h"

namespace {

bool near(pf::Pixel p, pf::FrameCode::Colour c) {
    return std::abs(p.b - c.b) <= 12 && std::abs(p.g - c.g) <= 12 && std::abs(p.r - c.r) <= 12;
}

class ZRVideoSelectionImportTest : public ::testing::Test {
protected:
    struct Backend {
        Backend() { pf::registerFFmpegBackend(); }
        ~Backend() { pf::MediaBackend::setShared(nullptr); }
    };

    Backend backend;
    PhotoLibraryScreensFixture t;
};

// A portrait 720 x 1280 video (stored turned, shown upright by its display matrix) becomes a 480 x 480 movie of its
// top: scaled by 480 / 720, the picture's top square kept and the rest cut. The cutting screen opens with it. Whatever
// the work folder held before (an older import and a stale temporary, or a plain file in its place), the movie is
// the one just converted.
TEST_F(ZRVideoSelectionImportTest, PortraitVideoBecomesItsTopSquare) {
    const std::string stored = t.fx.home.file("stored.mp4");
    const std::string portrait = t.fx.home.file("portrait.mp4");
    ASSERT_TRUE(pf::MediaFixtures::encodeWithTool(
        stored, 6, 720, 1280, 1000, "-vf transpose=2 -pix_fmt yuv420p -c:v libx264 -preset veryfast -c:a aac"));
    ASSERT_TRUE(pf::FFprobe::ffmpeg("-i " + pf::FFprobe::quote(stored) + " -c copy -metadata:s:v:0 rotate=90 " +
                                    pf::FFprobe::quote(portrait)));
    ASSERT_FALSE(t.library.addVideo(portrait, 12, "Trips").empty());
    auto manager = t.scan();
    ASSERT_EQ(manager->groupItems().size(), 2u);
    auto list = ZRVideoSelectionViewController::createWithGroupItem(manager->groupItems()[1]);
    t.push(list);
    ASSERT_EQ(list->assetItems().size(), 1u);

    const std::string directory = ZRVideoSelectionViewController::editingDirectory();
    const std::string converted = ZRVideoSelectionViewController::convertedMoviePath();
    const std::string temporary = pf::FileUtil::join(directory, "temp.mp4");
    enum class Before { Nothing, OlderImport, FileInPlace };
    for (Before before : {Before::Nothing, Before::OlderImport, Before::FileInPlace}) {
        SCOPED_TRACE(int(before));
        if (before == Before::OlderImport) {
            ASSERT_TRUE(pf::FileUtil::writeFileAtomically(converted, "an older import"));
            ASSERT_TRUE(pf::FileUtil::writeFileAtomically(temporary, "a stale temporary"));
        } else if (before == Before::FileInPlace) {
            ASSERT_TRUE(pf::FileUtil::remove(directory));
            ASSERT_TRUE(pf::FileUtil::writeFileAtomically(directory, "not a folder"));
        }
        auto* thumbnail = list->tableView()->cellForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(0, 0));
        ASSERT_TRUE(thumbnail);
        t.fx.driver.tap(thumbnail->convertPointToView(pf::CGPointMake(53, 53), nullptr));
        ASSERT_TRUE(list->selectedAssetURL());
        t.fx.driver.tap(*list->nextButton());
        ASSERT_TRUE(ZRViewController::sharedActivityView());
        ASSERT_TRUE(t.waitEnded());

        auto* cutting = dynamic_cast<ZRVideoCuttingViewController*>(t.top());
        ASSERT_TRUE(cutting) << t.top()->className();
        EXPECT_FALSE(pf::FileUtil::exists(temporary));
        auto movie = pf::AVURLAsset::assetWithPath(converted);
        ASSERT_EQ(movie->tracksWithMediaType(pf::AVMediaTypeAudio).size(), 1u);
        pf::Decoded d = pf::decodeAll(converted, pf::CMTimeRangeMake(pf::kCMTimeZero, pf::kCMTimePositiveInfinity), true);
        ASSERT_EQ(d.frames.size(), 6u);
        const auto& f = *d.frames[0];
        ASSERT_EQ(f.width(), 480u);
        ASSERT_EQ(f.height(), 480u);
        // The picture's rows 0..720 of 1280, upright: magenta above the top band, the yellow mark at the top left.
        EXPECT_TRUE(near(pf::pixelAt(f, 240, 40), pf::FrameCode::kMagenta));
        EXPECT_TRUE(near(pf::pixelAt(f, 240, 117), pf::FrameCode::kGreen));
        EXPECT_TRUE(near(pf::pixelAt(f, 64, 192), pf::FrameCode::kYellow));
        EXPECT_FALSE(near(pf::pixelAt(f, 416, 192), pf::FrameCode::kYellow));
        // The bottom band (below row 720 of the picture) is cut.
        for (int y = 140; y < 480; y += 2) {
            ASSERT_FALSE(near(pf::pixelAt(f, 240, y), pf::FrameCode::kGreen)) << y;
        }
        t.road->popToViewController(list.get(), false);
        t.fx.settle();
    }
}

} // namespace
