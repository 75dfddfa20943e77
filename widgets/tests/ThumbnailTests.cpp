/*
 * Writes short movies through the asset writer and checks what videoThumbnailAtPath makes of them:
 * size, orientation and colours for good clips, and no picture for input that holds no readable
 * video. The frames are painted in different colours, with a band along one edge of the second, so
 * a few pixels of the thumbnail tell which frame it came from and how it was turned. The fixture
 * installs the fake media backend before a test creates a writer and removes it afterwards, and
 * its temporary home holds the movies.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <thread>

#include "WidgetsTestSupport.h"
#include "platform/av/core/AVAssetWriter.h"
#include "platform/av/core/AVAssetWriterInput.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/AudioTypes.h"
#include "platform/av/core/CMSampleBuffer.h"
#include "platform/av/core/CVPixelBuffer.h"
#include "platform/av/testing/FakeMediaBackend.h"
#include "platform/av/testing/MediaFixtures.h"
#include "platform/foundation/FileUtil.h"
#include "platform/ui/graphics/UIImage.h"
#include "widgets/controls/UtilFunctions+Views.h"

namespace {

using namespace widgets_test;

// Spins until the input takes another sample. A writer that has left the Writing state may never
// become ready, so that ends the wait with false instead of hanging the test.
bool waitReady(const pf::AVAssetWriter& writer, const pf::AVAssetWriterInput& input) {
    while (!input.isReadyForMoreMediaData()) {
        if (writer.status() != pf::AVAssetWriterStatus::Writing) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// Fills a BGRA picture: blue for frame 0, green with a red band over its left tenth for frame 1, white after.
void paint(pf::CVPixelBuffer& picture, int frame) {
    const size_t w = picture.width(), h = picture.height();
    uint8_t* bytes = picture.baseAddress();
    for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w; ++x) {
            // Rows are found through bytesPerRow, since a row of a pixel buffer may be longer than
            // width x 4 bytes.
            uint8_t* p = bytes + y * picture.bytesPerRow() + x * 4;
            uint8_t b = 255, g = 255, r = 255;
            if (frame == 0) {
                b = 255, g = 0, r = 0;
            } else if (frame == 1) {
                // The integer division makes the band 96 columns of 960, and 6 of 64.
                bool band = x < w / 10;
                b = 0, g = band ? 0 : 255, r = band ? 255 : 0;
            }
            p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
        }
    }
}

// A movie of three pictures at 30 per second, stored width x height and shown turned by the transform; with
// `video` false, a second of tone alone.
bool writeMovie(const std::string& path, int width, int height, pf::CGAffineTransform transform, bool video = true) {
    auto writer = pf::AVAssetWriter::assetWriterWithPath(path, pf::AVFileTypeMPEG4);
    auto input = video ? pf::AVAssetWriterInput::assetWriterInputWithMediaType(
                             pf::AVMediaTypeVideo, pf::MediaFixtures::cameraVideoSettings(width, height))
                       : pf::AVAssetWriterInput::assetWriterInputWithMediaType(
                             pf::AVMediaTypeAudio, pf::MediaFixtures::cameraAudioSettings());
    input->setTransform(transform);
    writer->addInput(input);
    if (!writer->startWriting()) {
        return false;
    }
    writer->startSessionAtSourceTime(pf::kCMTimeZero);
    if (video) {
        pf::CVPixelBufferRef picture;
        pf::CVPixelBufferCreate(nullptr, size_t(width), size_t(height), pf::kCVPixelFormatType_32BGRA, nullptr,
                                &picture);
        for (int k = 0; k < 3; ++k) {
            paint(*picture, k);
            // Frame k starts at k/30 s and lasts 1/30 s, so frame 1, the one the thumbnail is
            // compared with, begins at 1/30 s.
            auto sample =
                pf::CMSampleBuffer::createForImageBuffer(picture, pf::CMTimeMake(k, 30), pf::CMTimeMake(1, 30));
            if (!waitReady(*writer, *input) || !input->appendSampleBuffer(sample)) {
                return false;
            }
        }
    } else {
        // Each buffer holds 1024 mono samples of 16 bits, hence 2048 bytes, all zero. The 44th and
        // last starts at sample 44032 and runs a little past the full second.
        for (int64_t at = 0; at < 44100; at += 1024) {
            std::vector<uint8_t> bytes(2048, 0);
            auto sample = pf::CMSampleBuffer::createForAudio(pf::makeLinearPCMFormat(44100, 1, false, 16),
                                                             std::move(bytes), pf::CMTimeMake(at, 44100));
            if (!waitReady(*writer, *input) || !input->appendSampleBuffer(sample)) {
                return false;
            }
        }
    }
    // The input has to be closed before finishWriting, which completes the file.
    input->markAsFinished();
    return writer->finishWriting();
}

class ThumbnailTest : public ::testing::Test {
protected:
    void SetUp() override { pf::FakeMediaBackend::install(); }
    void TearDown() override { pf::MediaBackend::setShared(nullptr); }
    pf::TempHome home;
};

TEST_F(ThumbnailTest, TurnedClipsGiveAnUprightPictureOfTheSecondFrameWithin640) {
    // The turning transforms map a stored point (x, y) to (height - y, x), so the stored left
    // edge, x = 0, lands on the top row. The longer side is scaled down to 640: 960 x 640 gives
    // 640 x 426.7, expected as 427, while 64 x 48 is not enlarged.
    struct Case {
        const char* name;
        int width, height;
        pf::CGAffineTransform transform;
        pf::CGSize size;
        bool bandOnTop; // the stored left band shown along the top, else along the left
    } cases[] = {
        {"turned", 960, 640, {0, 1, -1, 0, 640, 0}, {427, 640}, true},
        {"upright", 960, 640, pf::CGAffineTransformIdentity, {640, 427}, false},
        {"small", 64, 48, {0, 1, -1, 0, 48, 0}, {48, 64}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = home.file(std::string(c.name) + ".mp4");
        ASSERT_TRUE(writeMovie(path, c.width, c.height, c.transform));
        auto thumbnail = videoThumbnailAtPath(path);
        ASSERT_TRUE(thumbnail);
        const int w = thumbnail->CGImage()->width(), h = thumbnail->CGImage()->height();
        // One pixel of slack either way leaves the rounding of 426.7 open.
        EXPECT_LE(std::abs(w - int(c.size.width)), 1) << w;
        EXPECT_LE(std::abs(h - int(c.size.height)), 1) << h;
        EXPECT_LE(std::max(w, h), 640);
        EXPECT_EQ(thumbnail->imageOrientation(), pf::UIImageOrientationUp);
        // Frame 1 (1/30 s): green with the red band.
        Pixel band = c.bandOnTop ? pixelAt(*thumbnail, w / 2, 1) : pixelAt(*thumbnail, 1, h / 2);
        Pixel rest = pixelAt(*thumbnail, w / 2, h - 2);
        // With the band on top this is the left edge halfway down, which would be red if the
        // picture had not been turned; otherwise it is the right edge, opposite the band.
        Pixel far = c.bandOnTop ? pixelAt(*thumbnail, 1, h / 2) : pixelAt(*thumbnail, w - 2, h / 2);
        EXPECT_TRUE(near(band, 255, 0, 0, 255, 12)) << toString(band);
        EXPECT_TRUE(near(rest, 0, 255, 0, 255, 12)) << toString(rest);
        EXPECT_TRUE(near(far, 0, 255, 0, 255, 12)) << toString(far);
    }
}

TEST_F(ThumbnailTest, NoPictureWithoutAReadableVideo) {
    const std::string good = home.file("good.mp4");
    ASSERT_TRUE(writeMovie(good, 64, 48, pf::CGAffineTransformIdentity));
    auto read = pf::FileUtil::readFile(good);
    ASSERT_TRUE(read);
    const std::string& bytes = *read;
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(home.file("truncated.mp4"), bytes.substr(0, bytes.size() / 2)));
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(home.file("text.mp4"), "not a movie at all"));
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(home.file("empty.mp4"), ""));
    // With video false the width and height are not used, so zeros will do; the file is well
    // formed but has no picture track.
    ASSERT_TRUE(writeMovie(home.file("tone.m4a"), 0, 0, pf::CGAffineTransformIdentity, false));
    // No path, an empty path, a missing file, three damaged or foreign files, a sound-only file
    // and a directory.
    std::optional<std::string> paths[] = {
        std::nullopt,          std::string(),          home.file("missing.mp4"), home.file("truncated.mp4"),
        home.file("text.mp4"), home.file("empty.mp4"), home.file("tone.m4a"),    home.path()};
    for (const auto& path : paths) {
        EXPECT_FALSE(videoThumbnailAtPath(path)) << path.value_or("(none)");
    }
    // The file the truncated copy was cut from still gives a picture, so the failures above come
    // from the inputs and not from the setup.
    EXPECT_TRUE(videoThumbnailAtPath(good));
}

} // namespace
