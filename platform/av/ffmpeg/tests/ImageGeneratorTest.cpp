/*
 * Checks still pictures taken from a written camera clip. One generator is asked for frames at
 * several times, and each picture is judged by its size, the time reported back and the frame
 * number drawn into it. The same generator then gives one frame as an image, whose alpha and
 * colour are read.
 */
#include <gtest/gtest.h>

#include "MediaTestSupport.h"
#include "platform/av/core/AVAssetImageGenerator.h"
#include "platform/av/core/sim/FrameCode.h"
#include "platform/av/testing/MediaFixtures.h"
#include "platform/foundation/Error.h"

namespace pf::testing_media {
namespace {

using ImageGeneratorTest = MediaTest;

TEST_F(ImageGeneratorTest, GivesTheFrameShownAtATimeFittedAndNothingPastTheEnd) {
    std::string path = file("clip.mp4");
    ASSERT_TRUE(MediaFixtures::writeCameraClip(path, MediaFixtures::Clip{}));
    auto generator = AVAssetImageGenerator::assetImageGeneratorWithAsset(AVURLAsset::assetWithPath(path));
    generator->setAppliesPreferredTrackTransform(true);
    generator->setMaximumSize(CGSize{160, 100});
    struct Case {
        CMTime at;
        int frame; // -1: none
    };
    // At 30 frames a second a time maps to the frame on screen then: 1999/1000 s is 59.97 frames
    // in, so 59, and 61/60 s is 30.5, so 30. Frame 59 is the last, so 2 s, the exact end, already
    // gives nothing.
    const Case cases[] = {
        {CMTimeMake(1, 1), 30}, {CMTimeMake(0, 1), 0},  {CMTimeMake(1999, 1000), 59}, {CMTimeMake(61, 60), 30},
        {CMTimeMake(2, 1), -1}, {CMTimeMake(3, 1), -1}, {CMTimeMake(15, 30), 15}, // backwards again
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CMTimeGetSeconds(c.at));
        CMTime actual = kCMTimeInvalid;
        std::shared_ptr<Error> error;
        auto picture = generator->copyPixelBufferAtTime(c.at, &actual, &error);
        if (c.frame < 0) {
            EXPECT_EQ(picture, nullptr);
            EXPECT_TRUE(error);
            continue;
        }
        ASSERT_NE(picture, nullptr);
        // The clip's picture is square, so the 160x100 limit is met by its height and gives
        // 100x100, not a stretched 160x100.
        EXPECT_EQ(picture->width(), 100u); // fitted, aspect kept
        EXPECT_EQ(picture->height(), 100u);
        // The time reported is the start of the frame shown, not the time asked for: 61/60 s comes
        // back as 30/30.
        EXPECT_EQ(CMTimeCompare(actual, CMTimeMake(c.frame, 30)), 0);
        EXPECT_EQ(FrameCode::read(*picture).number, c.frame);
    }
    // The same frame as an image: opaque, the top green band where the square starts.
    auto image = generator->copyCGImageAtTime(CMTimeMake(1, 1), nullptr, nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 100);
    EXPECT_FALSE(image->hasAlpha());
    uint32_t green = image->pixel(50, 1);
    EXPECT_NEAR(static_cast<int>((green >> 8) & 0xff), 255, 12);
    EXPECT_NEAR(static_cast<int>((green >> 16) & 0xff), 0, 12);
    EXPECT_EQ(generator->copyCGImageAtTime(CMTimeMake(5, 1), nullptr, nullptr), nullptr);
}

} // namespace
} // namespace pf::testing_media
