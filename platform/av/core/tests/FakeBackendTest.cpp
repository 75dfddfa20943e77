/*
 * Writes small movies through the fake backend and checks what comes back through the ordinary
 * asset, reader, player item and export classes. Each test installs the backend as the shared one,
 * writes its clips in a temporary home and takes the backend away at the end. Frames carry a
 * number in their picture, so reading the numbers back proves both content and order, while sound
 * is checked by counting samples. The last test runs the whole path: clips are written, composed,
 * exported and read again.
 */
#include <gtest/gtest.h>

#include <future>

#include "platform/av/core/AVAssetExportSession.h"
#include "platform/av/core/AVAssetReader.h"
#include "platform/av/core/AVAssetWriter.h"
#include "platform/av/core/AVAssetTrack.h"
#include "platform/av/core/AVComposition.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/playback/AVPlayerItem.h"
#include "platform/av/core/sim/FrameCode.h"
#include "platform/av/testing/FakeMediaBackend.h"
#include "platform/av/testing/MediaFixtures.h"
#include "platform/foundation/FileUtil.h"
#include "platform/net/URL.h"
#include "platform/testing/TempHome.h"

namespace pf {
namespace {

// The codec-free backend: what the writer stores, the reader gives back exactly (screen tests rely on it).
TEST(FakeMediaBackendTest, WrittenMoviesReadBackExactly) {
    TempHome home;
    // Installing comes before any writing or reading, since both go through the shared backend.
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
    // Both outputs are added before startReading, and each is then drained in turn: the whole
    // video first, then the whole audio.
    reader->addOutput(video);
    reader->addOutput(audio);
    ASSERT_TRUE(reader->startReading());
    int k = 0;
    while (auto sample = video->copyNextSampleBuffer()) {
        // The number in the picture and the time stamp are checked separately, so a frame with the
        // right content at the wrong time fails too.
        EXPECT_EQ(FrameCode::read(*sample->imageBuffer()).number, k);
        EXPECT_EQ(CMTimeCompare(sample->presentationTimeStamp(), CMTimeMake(k, 30)), 0);
        ++k;
    }
    EXPECT_EQ(k, 4);
    long samples = 0;
    while (auto sample = audio->copyNextSampleBuffer()) {
        samples += sample->numSamples();
    }
    // A frame lasts 1/30 s and comes with 1470 samples, which makes 44100 a second; four frames
    // give 5880.
    EXPECT_EQ(samples, 4 * 1470);
    // The status is looked at only after both outputs have run dry.
    EXPECT_EQ(reader->status(), AVAssetReaderStatus::Completed);
    // Anything else is not a movie.
    ASSERT_TRUE(FileUtil::writeFileAtomically(home.file("junk.mp4"), "KMFAKEMV" + std::string(3, 'V')));
    // The file exists but holds just eleven characters of text. An asset is still returned for it,
    // and the absence of tracks is what tells the caller it can't be read.
    EXPECT_TRUE(AVURLAsset::assetWithPath(home.file("junk.mp4"))->tracks().empty());
    MediaBackend::setShared(nullptr);
}

// With a limit on the frame side, movies written afterwards store smaller frames of the same aspect.
TEST(FakeMediaBackendTest, AFrameSideLimitStoresSmallerFrames) {
    TempHome home;
    auto backend = FakeMediaBackend::install();
    // The limit is set before the clip is written because it acts on writing, not on reading.
    backend->setMaxFrameSide(8);
    std::string path = home.file("small.mp4");
    MediaFixtures::Clip clip;
    clip.frames = 3;
    ASSERT_TRUE(MediaFixtures::writeCameraClip(path, clip));
    auto asset = AVURLAsset::assetWithPath(path);
    auto tracks = asset->tracksWithMediaType(AVMediaTypeVideo);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0]->naturalSize(), CGSizeMake(8, 8));
    // Only the picture shrinks; the three frames keep their timing.
    EXPECT_EQ(CMTimeCompare(asset->duration(), CMTimeMake(3, 30)), 0);
    MediaBackend::setShared(nullptr);
}

// A player item records the audio mix it is given, as a player's mute sets it.
TEST(FakeMediaBackendTest, PlayerItemRecordsItsAudioMix) {
    TempHome home;
    FakeMediaBackend::install();
    MediaFixtures::Clip clip;
    clip.frames = 3;
    ASSERT_TRUE(MediaFixtures::writeCameraClip(home.file("mix.mp4"), clip));
    auto item = AVPlayerItem::playerItemWithURL(URL::create("file://" + home.file("mix.mp4")));
    // The item is ready as soon as it is made here, so the test needs no run loop to wait for it.
    ASSERT_EQ(item->status(), AVPlayerItemStatusReadyToPlay);
    EXPECT_EQ(item->audioMix(), nullptr);
    auto audio = item->asset()->tracksWithMediaType(AVMediaTypeAudio);
    ASSERT_EQ(audio.size(), 1u);
    auto input = AVMutableAudioMixInputParameters::audioMixInputParametersWithTrack(audio[0]);
    // The volume is set at time zero and asked for below at 1/30 s, so a value has to hold from
    // its start time onwards.
    input->setVolume(0.0f, kCMTimeZero);
    auto mix = AVMutableAudioMix::audioMix();
    mix->setInputParameters({input});
    item->setAudioMix(mix);
    // The pointers are compared: the item must hand back the very mix it was given.
    ASSERT_EQ(item->audioMix(), mix);
    EXPECT_EQ(item->audioMix()->volumeForTrack(audio[0]->trackID(), CMTimeMake(1, 30)), 0.0f);
    // Setting null takes the mix away again, back to the state of a new item.
    item->setAudioMix(nullptr);
    EXPECT_EQ(item->audioMix(), nullptr);
    MediaBackend::setShared(nullptr);
}

// A passthrough join on the codec-free backend: its clips' packets copied in order, their audio placed end to end.
TEST(FakeMediaBackendTest, PassthroughJoinCopiesEveryClip) {
    TempHome home;
    FakeMediaBackend::install();
    auto composition = AVMutableComposition::composition();
    // The cursor is where the next clip goes. It grows by each clip's own duration, through 0,
    // 3/30 and 6/30 to 9/30, so the clips touch without a gap or overlap.
    CMTime cursor = kCMTimeZero;
    for (int i = 0; i < 3; ++i) {
        std::string path = home.file("clip" + std::to_string(i) + ".mp4");
        MediaFixtures::Clip clip;
        clip.frames = 3;
        // The numbering carries on from clip to clip, 0 to 2, 3 to 5 and 6 to 8, so the joined
        // movie must count from 0 to 8. A clip left out, repeated or misplaced breaks the count.
        clip.firstNumber = 3 * i;
        ASSERT_TRUE(MediaFixtures::writeCameraClip(path, clip));
        auto asset = AVURLAsset::assetWithPath(path);
        ASSERT_TRUE(composition->insertTimeRange(CMTimeRangeMake(kCMTimeZero, asset->duration()), asset, cursor));
        cursor = CMTimeAdd(cursor, asset->duration());
    }
    auto session = AVAssetExportSession::exportSessionWithAsset(composition, AVAssetExportPresetPassthrough);
    session->setOutputURL(URL::create("file://" + home.file("joined.mp4")));
    session->setOutputFileType(AVFileTypeMPEG4);
    std::promise<void> done;
    // The handler uses the promise by reference, which holds because the wait below keeps it alive
    // until it is set. That wait blocks this thread without running its loop, so the handler can't
    // depend on this thread's run loop.
    session->exportAsynchronouslyWithCompletionHandler([&] { done.set_value(); });
    done.get_future().wait();
    ASSERT_EQ(session->status(), AVAssetExportSessionStatus::Completed);
    auto joined = AVURLAsset::assetWithPath(home.file("joined.mp4"));
    EXPECT_EQ(CMTimeCompare(joined->duration(), CMTimeMake(9, 30)), 0);
    auto reader = AVAssetReader::assetReaderWithAsset(joined);
    auto video = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
        joined->tracksWithMediaType(AVMediaTypeVideo).at(0), nullptr);
    auto audio = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
        joined->tracksWithMediaType(AVMediaTypeAudio).at(0), nullptr);
    reader->addOutput(video);
    reader->addOutput(audio);
    ASSERT_TRUE(reader->startReading());
    int k = 0;
    while (auto sample = video->copyNextSampleBuffer()) {
        EXPECT_EQ(FrameCode::read(*sample->imageBuffer()).number, k);
        ++k;
    }
    EXPECT_EQ(k, 9);
    long samples = 0;
    while (auto sample = audio->copyNextSampleBuffer()) {
        samples += sample->numSamples();
    }
    // Exactly nine frames' worth, 13230 samples, so no sound is lost or added where the clips
    // meet.
    EXPECT_EQ(samples, 9 * 1470);
    MediaBackend::setShared(nullptr);
}

} // namespace
} // namespace pf
