#include <gtest/gtest.h>

#include "platform/av/core/AVAssetReader.h"
#include "platform/av/core/AVAssetWriter.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/sim/FrameCode.h"
#include "platform/av/testing/FakeMediaBackend.h"
#include "platform/av/testing/MediaFixtures.h"
#include "platform/foundation/FileUtil.h"
#include "platform/testing/TempHome.h"

namespace pf {
namespace {

// The codec-free backend: what the writer stores, the reader gives back exactly (screen tests rely on it).
TEST(FakeMediaBackendTest, WrittenMoviesReadBackExactly) {
    TempHome home;
    FakeMediaBackend::install();
    std::string path = home.file("tiny.mp4");
    MediaFixtures::Clip clip;
    clip.frames = 4;
    ASSERT_TRUE(MediaFixtures::writeCameraClip(path, clip));
    auto asset = AVURLAsset::assetWithPath(path);
    ASSERT_EQ(asset->tracks().size(), 2u);
    EXPECT_EQ(CMTimeCompare(asset->duration(), CMTimeMake(4, 30)), 0);
    auto reader = AVAssetReader::assetReaderWithAsset(asset);
    auto video = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
        asset->tracksWithMediaType(AVMediaTypeVideo)[0], nullptr);
    auto audio = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
        asset->tracksWithMediaType(AVMediaTypeAudio)[0], nullptr);
    reader->addOutput(video);
    reader->addOutput(audio);
    ASSERT_TRUE(reader->startReading());
    int k = 0;
    while (auto sample = video->copyNextSampleBuffer()) {
        EXPECT_EQ(FrameCode::read(*sample->imageBuffer()).number, k);
        EXPECT_EQ(CMTimeCompare(sample->presentationTimeStamp(), CMTimeMake(k, 30)), 0);
        ++k;
    }
    EXPECT_EQ(k, 4);
    long samples = 0;
    while (auto sample = audio->copyNextSampleBuffer()) {
        samples += sample->numSamples();
    }
    EXPECT_EQ(samples, 4 * 1470);
    EXPECT_EQ(reader->status(), AVAssetReaderStatus::Completed);
    // Anything else is not a movie.
    ASSERT_TRUE(FileUtil::writeFileAtomically(home.file("junk.mp4"), "KMFAKEMV" + std::string(3, 'V')));
    EXPECT_TRUE(AVURLAsset::assetWithPath(home.file("junk.mp4"))->tracks().empty());
    MediaBackend::setShared(nullptr);
}

} // namespace
} // namespace pf
