/*
 * Reads movies and sounds back through the asset reader and checks pictures, times and samples
 * against values known beforehand. Test pictures carry their frame number and fixed colour bands,
 * and test sounds are sines of known pitch and strength, so order, colour, trimming, mixing and
 * resampling can each be measured. Most tests make a file, decode it whole through decodeAll and
 * compare; the audio tests pull buffers themselves, to reach the mix output or the backend's audio
 * source. The last test feeds in broken or unreachable input and expects errors.
 */
#include <gtest/gtest.h>

#include "MediaTestSupport.h"
#include "platform/av/core/AVAssetWriter.h"
#include "platform/av/core/AVAudioMix.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/sim/FrameCode.h"
#include "platform/av/testing/AudioAnalysis.h"
#include "platform/av/testing/FFprobe.h"
#include "platform/av/testing/MediaFixtures.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Literals.h"
#include "platform/net/URL.h"

namespace pf::testing_media {
namespace {

using ReaderTest = MediaTest;

const std::string kData = std::string(KM_SOURCE_DIR) + "/platform/av/testing/data/";

// Each file is encoded by the tool from 12 numbered frames. Frame k has to come out k-th, with
// number k and time k/30, whatever order the packets have in the file and however its colours are
// tagged.
TEST_F(ReaderTest, ToolFixturesReadInPresentationOrderWithTheirColours) {
    struct Case {
        const char* name;
        int width, height;
        std::string arguments;
    };
    const Case cases[] = {
        // B-frames: decode order differs from presentation order.
        {"bframes.mp4", 160, 160, "-pix_fmt yuv420p -c:v libx264 -preset veryfast -bf 2 -g 12 -c:a aac"},
        // 720p tagged BT.709 (limited range).
        {"bt709.mp4", 1280, 720,
         "-vf scale=out_color_matrix=bt709 -pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 -color_trc bt709 "
         "-c:v libx264 -preset veryfast -c:a aac"},
        // Full range, tagged so.
        {"full.mp4", 160, 160,
         "-vf scale=out_range=full -pix_fmt yuvj420p -color_range pc -c:v libx264 -preset veryfast -c:a aac"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = file(c.name);
        ASSERT_TRUE(MediaFixtures::encodeWithTool(path, 12, c.width, c.height, 440, c.arguments));
        // The frames are kept here, since the colour checks below need the pixels and not just the
        // numbers.
        Decoded d = decodeAll(path, CMTimeRangeMake(kCMTimeZero, kCMTimePositiveInfinity), true);
        EXPECT_EQ(d.status, AVAssetReaderStatus::Completed);
        ASSERT_EQ(d.codes.size(), 12u);
        for (int k = 0; k < 12; ++k) {
            EXPECT_EQ(d.codes[k], k);
            EXPECT_EQ(CMTimeCompare(d.times[k], CMTimeMake(k, 30)), 0) << k;
        }
        // The green band (portrait row 80+) stays green; the grey stays grey.
        const auto& f = *d.frames[0];
        // FrameCode's rows are given for a picture 640 high, so they are scaled to this one: the 8
        // rows into the band become 2 at a height of 160 and 9 at 720, which stays clear of the
        // band's blurred upper edge.
        int bandY = static_cast<int>((FrameCode::kSquareTop + 8) * c.height / 640.0);
        Pixel green = pixelAt(f, c.width / 2, bandY);
        // Pure green shows a wrong matrix or range at once, as it would shift the blue and red
        // away from 0. The margin of 8 leaves room for lossy coding.
        EXPECT_NEAR(green.b, 0, 8);
        EXPECT_NEAR(green.g, 255, 8);
        EXPECT_NEAR(green.r, 0, 8);
        int greyY = static_cast<int>((FrameCode::kSquareTop + 160) * c.height / 640.0);
        Pixel grey = pixelAt(f, c.width / 2, greyY);
        EXPECT_NEAR(grey.g, FrameCode::kBackGrey, 8);
    }
}

// Widths that are no whole number of 16-pixel blocks: every picture is converted out to its last column and
// nothing past its last row (a 540- or 360-pixel row once ran on past the picture's end, a 100-pixel one stopped at
// pixel 96).
TEST_F(ReaderTest, PicturesOfAnyWidthAreConvertedToTheirLastColumn) {
    struct Case {
        int width, height;
    };
    // Counted in blocks of 16, 540 is 33 and 12 over, 360 is 22 and 8 over, and 100 is 6 and 4
    // over, so each width leaves a different rest for the end of the row.
    const Case cases[] = {{540, 720}, {360, 480}, {100, 160}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::string path = file("w" + std::to_string(c.width) + ".mp4");
        ASSERT_TRUE(MediaFixtures::encodeWithTool(path, 3, c.width, c.height, 440,
                                                  "-pix_fmt yuv420p -c:v libx264 -preset veryfast -c:a aac"));
        Decoded d = decodeAll(path, CMTimeRangeMake(kCMTimeZero, kCMTimePositiveInfinity), true);
        EXPECT_EQ(d.status, AVAssetReaderStatus::Completed);
        ASSERT_EQ(d.frames.size(), 3u);
        for (const auto& frame : d.frames) {
            ASSERT_EQ(frame->width(), static_cast<size_t>(c.width));
            // The picture is packed with no padding after its rows: 100x160 takes 64000 bytes.
            ASSERT_EQ(frame->dataSize(), static_cast<size_t>(c.width * c.height * 4));
            // The green band and the cyan bottom rows reach the right edge, opaque.
            const int bandY = static_cast<int>((FrameCode::kSquareTop + 8) * c.height / 640.0);
            // The last row is checked as well as the band, because its last pixel is the very end
            // of the buffer.
            for (int y : {bandY, c.height - 1}) {
                SCOPED_TRACE(y);
                const int x = c.width - 1;
                const Pixel p = pixelAt(*frame, x, y);
                // The two rows differ in blue alone: 0 in the green band, 255 in the cyan rows at
                // the bottom.
                EXPECT_NEAR(p.b, y == bandY ? 0 : 255, 16);
                EXPECT_NEAR(p.g, 255, 16);
                EXPECT_NEAR(p.r, 0, 16);
                // pixelAt leaves out the fourth byte, so alpha is read here directly.
                EXPECT_EQ(frame->baseAddress()[static_cast<size_t>(y) * frame->bytesPerRow() + x * 4 + 3], 255);
            }
        }
    }
}

// Decoding can only begin at a key frame, so frames 30 to 39 have to be decoded and dropped before
// frame 40 is handed out.
TEST_F(ReaderTest, ATrimOffAKeyFrameStartsExactly) {
    std::string path = file("trim.mp4");
    ASSERT_TRUE(MediaFixtures::writeCameraClip(path, MediaFixtures::Clip{}));
    // Frame 40 is 10 frames past the key frame at 30.
    Decoded d = decodeAll(path, CMTimeRangeMake(CMTimeMake(40, 30), CMTimeMake(10, 30)));
    // The range starts at 40/30 s and lasts 10/30 s with its end left out, which gives frames 40
    // to 49.
    ASSERT_EQ(d.codes.size(), 10u);
    EXPECT_EQ(d.codes.front(), 40);
    EXPECT_EQ(d.codes.back(), 49);
    EXPECT_EQ(CMTimeCompare(d.times.front(), CMTimeMake(40, 30)), 0);
    // A third of a second at 44100 samples a second is 14700. The sound is cut to the sample, not
    // to whole coded packets, and starts at the same time as the picture.
    EXPECT_EQ(d.audio.size(), 14700u);
    EXPECT_EQ(CMTimeCompare(d.firstAudioTime, CMTimeMake(40, 30)), 0);
}

TEST_F(ReaderTest, AudioMixOutputResamplesSumsAndClips) {
    std::string tone = file("tone440.m4a");
    ASSERT_TRUE(FFprobe::ffmpeg("-f lavfi -i sine=f=440:r=48000:d=1 -c:a aac -ac 1 " + FFprobe::quote(tone)));
    std::string clip = file("clip.mp4");
    MediaFixtures::Clip c;
    // 30 frames make one second, as long as the tone, so both tracks cover the whole mix and it
    // comes to 44100 samples.
    c.frames = 30;
    ASSERT_TRUE(MediaFixtures::writeCameraClip(clip, c));
    auto a = AVURLAsset::assetWithPath(tone);
    auto b = AVURLAsset::assetWithPath(clip);
    auto mix = AVMutableAudioMix::audioMix();
    auto quiet =
        AVMutableAudioMixInputParameters::audioMixInputParametersWithTrack(a->tracksWithMediaType(AVMediaTypeAudio)[0]);
    // The volume is set for the tone's track alone; the clip's track has no parameters and is
    // mixed at full strength.
    quiet->setVolume(0.5f, kCMTimeZero);
    mix->setInputParameters({quiet});
    // The reader is made for the clip, yet the output also takes a track from the tone's own
    // asset.
    auto reader = AVAssetReader::assetReaderWithAsset(b);
    auto output = AVAssetReaderAudioMixOutput::assetReaderAudioMixOutputWithAudioTracks(
        {a->tracksWithMediaType(AVMediaTypeAudio)[0], b->tracksWithMediaType(AVMediaTypeAudio)[0]}, nullptr);
    output->setAudioMix(mix);
    reader->addOutput(output);
    ASSERT_TRUE(reader->startReading());
    std::vector<float> samples;
    while (auto sample = output->copyNextSampleBuffer()) {
        auto asbd = CMAudioFormatDescriptionGetStreamBasicDescription(sample->formatDescription());
        ASSERT_EQ(asbd->mChannelsPerFrame, 1u);
        // The tone was encoded at 48000, so it has to be resampled before the two can be summed in
        // one 44100 stream.
        ASSERT_EQ(asbd->mSampleRate, 44100);
        const auto* f = reinterpret_cast<const float*>(sample->dataBuffer()->bytes.data());
        samples.insert(samples.end(), f, f + sample->numSamples());
    }
    EXPECT_EQ(reader->status(), AVAssetReaderStatus::Completed);
    EXPECT_EQ(samples.size(), 44100u);
    double p440 = AudioAnalysis::power(samples, 8000, 8192, 440, 44100);
    double p1000 = AudioAnalysis::power(samples, 8000, 8192, 1000, 44100);
    // The tool's sine has amplitude 1/8, halved by the mix: power (1/32)^2. The microphone's tone has amplitude 1/2.
    EXPECT_NEAR(p440, 1.0 / 1024, 1.0 / 10240);
    // Power here is the square of half the amplitude: 1/2 gives (1/4)^2 = 1/16, and the halved
    // tone's 1/16 gives (1/32)^2 = 1/1024. Both may be off by a tenth.
    EXPECT_NEAR(p1000, 1.0 / 16, 1.0 / 160);
    EXPECT_LE(AudioAnalysis::peak(samples), 1.0f);
}

// Sources opened one after another on a thread take over the resampler the last one set up when they convert alike:
// each reads as a fresh one would, whatever was read before it. (PCM, so that the decoder keeps nothing either.)
TEST_F(ReaderTest, ResampledSourcesOneAfterAnotherReadAlike) {
    std::string tone = file("tone440.wav");
    ASSERT_TRUE(FFprobe::ffmpeg("-f lavfi -i sine=f=440:r=48000:d=1 -c:a pcm_s16le -ac 1 " + FFprobe::quote(tone)));
    std::string other = file("tone1000.wav");
    ASSERT_TRUE(FFprobe::ffmpeg("-f lavfi -i sine=f=1000:r=22050:d=1 -c:a pcm_s16le -ac 2 " + FFprobe::quote(other)));
    // Opens the first audio track through the backend, asking for 44100 and one channel, and reads
    // it to the end. A source that cannot be opened is noted as a failure and gives no samples, so
    // the size checks below fail too.
    auto readAll = [](const std::string& path) {
        auto asset = AVURLAsset::assetWithPath(path);
        auto track = asset->tracksWithMediaType(AVMediaTypeAudio).at(0);
        auto source = MediaBackend::shared()->openAudio(path, track->trackID(), track->timeRange(), 44100, 1);
        std::vector<float> samples;
        if (!source) {
            ADD_FAILURE() << path;
            return samples;
        }
        std::vector<float> chunk(4096);
        CMTime pts;
        // A read may fill less than the chunk, so only the n samples it gave are added. The loop
        // stops at zero or below, and failed() then tells an error from a plain end.
        for (long n; (n = source->read(chunk.data(), 4096, pts)) > 0;) {
            samples.insert(samples.end(), chunk.begin(), chunk.begin() + n);
        }
        EXPECT_FALSE(source->failed()) << path;
        return samples;
    };
    // The order matters: the tone twice in a row converts alike, the other file then changes both
    // rate and channel count, and each is read once more after the other one.
    const std::vector<float> toneFirst = readAll(tone);
    const std::vector<float> toneAgain = readAll(tone);
    const std::vector<float> otherFirst = readAll(other);
    const std::vector<float> toneThird = readAll(tone);
    const std::vector<float> otherAgain = readAll(other);
    // Both files last one second, so 48000 samples shrink and 22050 grow to the same 44100.
    EXPECT_EQ(toneFirst.size(), 44100u);
    EXPECT_EQ(otherFirst.size(), 44100u);
    // Compared bit for bit: samples left in a resampler from the source before would change the
    // start of the next one.
    EXPECT_EQ(toneAgain, toneFirst);
    EXPECT_EQ(toneThird, toneFirst);
    EXPECT_EQ(otherAgain, otherFirst);
    // A sine of amplitude 1/8 has power (1/16)^2 = 1/256. The stereo file measures the same, so
    // bringing it down to one channel keeps its strength.
    EXPECT_NEAR(AudioAnalysis::power(toneFirst, 8000, 8192, 440, 44100), 1.0 / 256, 1.0 / 2560);
    EXPECT_NEAR(AudioAnalysis::power(otherFirst, 8000, 8192, 1000, 44100), 1.0 / 256, 1.0 / 2560);
}

TEST_F(ReaderTest, BadInputFailsCleanly) {
    ASSERT_TRUE(FileUtil::writeFileAtomically(file("empty.mp4"), ""));
    ASSERT_TRUE(FileUtil::writeFileAtomically(file("text.mp4"), "this is not a movie\n"));
    struct Case {
        std::string url;
    };
    // Covers a damaged movie, an empty file, plain text, a path with no file, and two URLs that do
    // not name a file. All have to fail in the same way.
    const Case cases[] = {
        {"file://" + kData + "corrupt.mp4"}, {"file://" + file("empty.mp4")}, {"file://" + file("text.mp4")},
        {"file://" + file("missing.mp4")},   {"http://127.0.0.1:9/clip.mp4"}, {"ftp://127.0.0.1/clip.mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The asset itself is made even for bad input; it has no tracks and carries its error as
        // text. The refusal comes when a reader is asked for: null, with an error object set.
        auto asset = AVURLAsset::URLAssetWithURL(URL::create(c.url));
        EXPECT_TRUE(asset->tracks().empty());
        EXPECT_FALSE(asset->isPlayable());
        EXPECT_FALSE(asset->loadError().empty());
        std::shared_ptr<Error> error;
        EXPECT_EQ(AVAssetReader::assetReaderWithAsset(asset, &error), nullptr);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), AVFoundationErrorDomain);
    }
    // A truncated MP3 opens; reading ends early without a crash.
    Decoded d = decodeAll(kData + "truncated.mp3");
    // Either Completed or Failed will do, as long as the reader has come to a stop.
    EXPECT_NE(d.status, AVAssetReaderStatus::Reading);
    EXPECT_LT(d.audio.size(), 44100u);
    // A writer onto a non-file URL is not made.
    std::shared_ptr<Error> error;
    EXPECT_EQ(AVAssetWriter::assetWriterWithURL(URL::create("http://127.0.0.1/x.mp4"), AVFileTypeMPEG4, &error),
              nullptr);
    EXPECT_TRUE(error);
}

} // namespace
} // namespace pf::testing_media
