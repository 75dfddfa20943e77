/*
 * Runs whole export sessions on generated clips and decodes the results to check them. Each
 * picture carries a frame number and each clip's sound begins with a burst followed by a tone, so
 * lost, repeated or shifted material shows up in the numbers, in the burst's position or in the
 * strongest frequency. The passthrough tests join clips one after another and allow half an AAC
 * packet of shift where sound packets are copied; the others cover sound that must be encoded
 * again, a cropped and turned picture, a mix of two tones, and failed or cancelled exports. Tests
 * that check for audio encoders install a HoldingBackend before the export starts.
 */
#include <gtest/gtest.h>

#include <future>
#include <optional>

#include "MediaTestSupport.h"
#include "platform/av/core/AVAssetExportSession.h"
#include "platform/av/core/AVAudioMix.h"
#include "platform/av/core/AVComposition.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/AVVideoComposition.h"
#include "platform/av/core/sim/FrameCode.h"
#include "platform/av/core/sim/MicrophoneSignal.h"
#include "platform/av/testing/AudioAnalysis.h"
#include "platform/av/testing/FFprobe.h"
#include "platform/av/testing/MediaFixtures.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/net/URL.h"

namespace pf::testing_media {
namespace {

using ExportTest = MediaTest;

// Runs an export and waits for its handler (which runs on a worker thread).
AVAssetExportSessionStatus exportAndWait(const std::shared_ptr<AVAssetExportSession>& session,
                                         const std::string& path) {
    session->setOutputURL(URL::create("file://" + path));
    session->setOutputFileType(AVFileTypeMPEG4);
    // The handler refers to these locals by reference, so this function must not return before it
    // has run.
    std::promise<void> done;
    int calls = 0;
    session->exportAsynchronouslyWithCompletionHandler([&] {
        // Counted before the promise is set, so that the waiting thread is sure to see the new
        // value.
        ++calls;
        done.set_value();
    });
    done.get_future().wait();
    EXPECT_EQ(calls, 1);
    return session->status();
}

// Joins clips of 30, 15 and 60 frames. Each clip's numbering goes on from the one before, so a
// join without gaps decodes as 0 to 104 in order.
TEST_F(ExportTest, PassthroughJoinIsGaplessAndKeepsFrameCodesRunning) {
    struct Piece {
        int frames;
        double tone;
    };
    const Piece pieces[] = {{30, 600}, {15, 1000}, {60, 1400}};
    auto composition = AVMutableComposition::composition();
    CMTime cursor = kCMTimeZero;
    int number = 0;
    std::vector<long> clipStarts;
    for (int i = 0; i < 3; ++i) {
        std::string path = file("piece" + std::to_string(i) + ".mp4");
        MediaFixtures::Clip clip;
        clip.frames = pieces[i].frames;
        clip.tone = pieces[i].tone;
        clip.firstNumber = number;
        ASSERT_TRUE(MediaFixtures::writeCameraClip(path, clip));
        auto asset = AVURLAsset::assetWithPath(path);
        std::shared_ptr<Error> error;
        ASSERT_TRUE(
            composition->insertTimeRange(CMTimeRangeMake(kCMTimeZero, asset->duration()), asset, cursor, &error));
        // Converted from the exact cursor each time, so rounding does not add up over the clips.
        // The starts are samples 0, 44100 and 66150, for 0 s, 1 s and 1.5 s.
        clipStarts.push_back(static_cast<long>(CMTimeConvertScale(cursor, 44100, kCMTimeRoundingMethod_Default).value));
        cursor = CMTimeAdd(cursor, asset->duration());
        number += pieces[i].frames;
    }
    // 105 frames at 30 a second make 7/2 s exactly; the comparison is of rational times, with no
    // tolerance.
    EXPECT_EQ(CMTimeCompare(composition->duration(), CMTimeMake(7, 2)), 0);
    // The output track takes the composition track's preferred transform.
    const CGAffineTransform quarterTurn{0, 1, -1, 0, 480, 0};
    // The transform takes (x, y) to (480 - y, x). Track 0 has to be the video track here, since
    // the check further down reads the transform back from the joined file's video track.
    composition->compositionTracks()[0]->setPreferredTransform(quarterTurn);
    auto session = AVAssetExportSession::exportSessionWithAsset(composition, AVAssetExportPresetPassthrough);
    ASSERT_EQ(exportAndWait(session, file("joined.mp4")), AVAssetExportSessionStatus::Completed)
        << (session->error() ? session->error()->localizedDescription() : "");

    auto probe = FFprobe::probe(file("joined.mp4"));
    ASSERT_TRUE(probe);
    // The container's duration may differ by one frame, as the sound is made of whole packets and
    // need not end with the picture.
    EXPECT_NEAR(std::stod((*probe)["format.duration"]), 3.5, 1.0 / 30);
    auto joined = AVURLAsset::assetWithPath(file("joined.mp4"));
    EXPECT_EQ(joined->tracksWithMediaType(AVMediaTypeVideo).at(0)->preferredTransform(), quarterTurn);
    Decoded d = decodeAll(file("joined.mp4"));
    ASSERT_EQ(d.codes.size(), 105u);
    for (int k = 0; k < 105; ++k) {
        EXPECT_EQ(d.codes[k], k);
    }
    // The clips' sound is copied packet by packet (1024 samples each): it ends, and each clip's starts, within half
    // a packet of its picture.
    EXPECT_NEAR(static_cast<double>(d.audio.size()), 154350, 512);
    for (int i = 0; i < 3; ++i) {
        // Each clip's burst sits at its first frame; its own tone follows.
        long found =
            AudioAnalysis::locateBurst(d.audio, clipStarts[i], 1500, 2000, MicrophoneSignal::kBurstSamples, 44100);
        EXPECT_NEAR(found, clipStarts[i], 512) << "clip " << i;
        // The tone is measured over 4096 samples from 2000 samples into the clip, to leave out the
        // burst. That ends at 6096, well inside even the shortest clip's 22050 samples.
        EXPECT_EQ(AudioAnalysis::strongest(d.audio, clipStarts[i] + 2000, 4096, {600, 1000, 1400}, 44100),
                  pieces[i].tone);
    }
}

TEST_F(ExportTest, PassthroughJoinOfClipsWhoseSoundEndsEarlyKeepsSilenceUpToEachPicture) {
    // The first clip's sound stops half-way through its picture (as a short camera clip's can): the join holds
    // silence up to the second clip, whose sound starts with its first frame.
    const double tones[] = {600, 1000};
    auto composition = AVMutableComposition::composition();
    CMTime cursor = kCMTimeZero;
    for (int i = 0; i < 2; ++i) {
        std::string written = file("written" + std::to_string(i) + ".mp4");
        std::string path = file("clip" + std::to_string(i) + ".mp4");
        MediaFixtures::Clip clip;
        clip.frames = 30;
        clip.tone = tones[i];
        clip.firstNumber = 30 * i;
        ASSERT_TRUE(MediaFixtures::writeCameraClip(written, clip));
        if (i == 0) {
            // The picture is copied and the sound is cut at 0.5 s and encoded again, which leaves
            // a one-second picture with sound for its first half.
            ASSERT_TRUE(FFprobe::ffmpeg("-i " + FFprobe::quote(written) +
                                        " -c:v copy -af atrim=end=0.5 -c:a aac -b:a 128000 " + FFprobe::quote(path)));
        } else {
            // The second clip is used as written, so its sound runs along with its picture.
            path = written;
        }
        auto asset = AVURLAsset::assetWithPath(path);
        ASSERT_TRUE(composition->insertTimeRange(CMTimeRangeMake(kCMTimeZero, asset->duration()), asset, cursor));
        cursor = CMTimeAdd(cursor, asset->duration());
    }
    std::vector<AVCompositionTrackSegment> audioSegments;
    for (const auto& track : composition->compositionTracks()) {
        if (track->mediaType() == AVMediaTypeAudio) {
            audioSegments = track->segments();
        }
    }
    // One segment for each clip. The first must be clearly shorter than its one-second picture, or
    // the test would not be exercising the gap at all.
    ASSERT_EQ(audioSegments.size(), 2u);
    ASSERT_LT(CMTimeGetSeconds(audioSegments[0].target.duration), 0.6);

    auto session = AVAssetExportSession::exportSessionWithAsset(composition, AVAssetExportPresetPassthrough);
    ASSERT_EQ(exportAndWait(session, file("joined.mp4")), AVAssetExportSessionStatus::Completed)
        << (session->error() ? session->error()->localizedDescription() : "");
    Decoded d = decodeAll(file("joined.mp4"));
    ASSERT_EQ(d.codes.size(), 60u);
    for (int k = 0; k < 60; ++k) {
        EXPECT_EQ(d.codes[k], k);
    }
    ASSERT_NEAR(static_cast<double>(d.audio.size()), 88200, 512); // copied packets: within half a packet
    EXPECT_EQ(AudioAnalysis::strongest(d.audio, 2000, 4096, {600, 1000}, 44100), 600);
    // The first sound ends near sample 22050 and the second starts near 44100. The window from
    // 26000 to 43000 keeps more than a packet away from both, so that copied packets reaching over
    // an edge do not count as noise in the gap.
    std::vector<float> gap(d.audio.begin() + 26000, d.audio.begin() + 43000);
    EXPECT_LT(AudioAnalysis::peak(gap), 0.02f);
    // If the silence were missing, the second clip's burst would come about half a second too
    // early.
    long found = AudioAnalysis::locateBurst(d.audio, 44100, 1500, 2000, MicrophoneSignal::kBurstSamples, 44100);
    EXPECT_NEAR(found, 44100, 512);
    EXPECT_EQ(AudioAnalysis::strongest(d.audio, 44100 + 2000, 4096, {600, 1000}, 44100), 1000);
}

// A composition of whole clips one after another, as a join makes it; `starts` gets each clip's first sample.
std::shared_ptr<AVMutableComposition> joinOf(const std::vector<std::string>& paths, std::vector<long>* starts = nullptr) {
    // EXPECT is used in this helper because the ASSERT macros need a function returning void. A
    // clip that fails to insert marks the test failed, and the join goes on.
    auto composition = AVMutableComposition::composition();
    CMTime cursor = kCMTimeZero;
    for (const auto& path : paths) {
        auto asset = AVURLAsset::assetWithPath(path);
        EXPECT_TRUE(composition->insertTimeRange(CMTimeRangeMake(kCMTimeZero, asset->duration()), asset, cursor));
        if (starts != nullptr) {
            starts->push_back(static_cast<long>(CMTimeConvertScale(cursor, 44100, kCMTimeRoundingMethod_Default).value));
        }
        cursor = CMTimeAdd(cursor, asset->duration());
    }
    return composition;
}

// Gives the encoded bytes of the audio packets without decoding them, so that two files can be
// compared packet by packet. A file without an audio track gives an empty list.
std::vector<std::vector<uint8_t>> audioPackets(const std::string& path) {
    MediaFileInfo info;
    std::vector<MediaPacket> packets;
    auto backend = MediaBackend::shared();
    EXPECT_TRUE(backend->probe(path, info, nullptr));
    for (const auto& track : info.tracks) {
        if (track.mediaType == kCMMediaType_Audio) {
            EXPECT_TRUE(backend->readPackets(path, track.trackID, packets));
        }
    }
    std::vector<std::vector<uint8_t>> out;
    for (auto& p : packets) {
        out.push_back(std::move(p.data));
    }
    return out;
}

TEST_F(ExportTest, PassthroughJoinCopiesEachClipsSoundPacketsAsTheyAre) {
    // 1.0 s, 0.5 s (its sound ending early, so silence follows it) and 2.0 s.
    const int frames[] = {30, 15, 60};
    const double tones[] = {600, 1000, 1400};
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        paths.push_back(file("clip" + std::to_string(i) + ".mp4"));
        ASSERT_TRUE(MediaFixtures::writeCameraClip(paths[i], {.frames = frames[i], .tone = tones[i]}));
    }
    std::string early = file("early.mp4");
    // The middle clip's sound is cut to 0.25 s under a 0.5 s picture, so the join has to fill
    // about a quarter of a second.
    ASSERT_TRUE(FFprobe::ffmpeg("-i " + FFprobe::quote(paths[1]) + " -c:v copy -af atrim=end=0.25 -c:a aac -b:a 128000 " +
                                FFprobe::quote(early)));
    paths[1] = early;
    // Installed before the session is made, so that an audio encoder opened by the export would
    // appear in its settings.
    auto holding = HoldingBackend::install();
    auto session = AVAssetExportSession::exportSessionWithAsset(joinOf(paths), AVAssetExportPresetPassthrough);
    ASSERT_EQ(exportAndWait(session, file("joined.mp4")), AVAssetExportSessionStatus::Completed);
    EXPECT_TRUE(holding->audioSettings().empty()); // no audio encoder made

    // The joined sound is each clip's packets, byte for byte and in order (its priming packet first; at most its last
    // two left out where the next clip's start takes their place), and between them only copies of one silent packet.
    auto joined = audioPackets(file("joined.mp4"));
    std::optional<std::vector<uint8_t>> silence;
    size_t j = 0;
    for (int i = 0; i < 3; ++i) {
        auto clip = audioPackets(paths[i]);
        ASSERT_GT(clip.size(), 2u);
        // Walks up to the clip's first packet. Whatever comes before it must be filler: the first
        // such packet is remembered as the silent one, and the later ones must equal it byte for
        // byte.
        while (j < joined.size() && joined[j] != clip[0]) {
            if (!silence) {
                silence = joined[j];
            }
            EXPECT_EQ(joined[j], *silence) << "packet " << j << " before clip " << i;
            ++j;
        }
        size_t k = 0;
        // Counts how many of the clip's packets follow unchanged, stopping at the first
        // difference. j stays there, so the next clip's search begins with the packet after this
        // clip's last copied one.
        while (j < joined.size() && k < clip.size() && joined[j] == clip[k]) {
            ++j;
            ++k;
        }
        // Up to two packets may be missing from the end: of 45 packets, 43, 44 or 45 must have
        // been copied.
        EXPECT_GE(k + 2, clip.size()) << "clip " << i;
        if (i == 0) {
            // Its last packet (mostly padding) reaches past its picture; the one before makes way for the next
            // clip's priming packet, which that clip's first samples need.
            EXPECT_EQ(k, clip.size() - 2);
        }
    }
    EXPECT_TRUE(silence.has_value()); // after the clip whose sound ends early
    // With the last clip matched, no packet may be left over at the end of the joined file.
    EXPECT_EQ(joined.size() - j, 0u);
    Decoded d = decodeAll(file("joined.mp4"));
    // The second clip starts at sample 44100 and its sound ends about 11025 samples later. The
    // window covers 12000 to 21000 within the clip, which is before the third clip's start at
    // 22050.
    std::vector<float> gap(d.audio.begin() + 44100 + 12000, d.audio.begin() + 44100 + 21000);
    EXPECT_LT(AudioAnalysis::peak(gap), 0.02f);
}

TEST_F(ExportTest, PassthroughJoinKeepsEveryClipWithinHalfAPacketOfItsPictureOverManyClips) {
    // Clips of 0.1 s (4410 samples, 4.3 packets): copied whole, their starts would fall 314 samples further behind
    // each time.
    constexpr int kClips = 30;
    std::vector<std::string> paths;
    for (int i = 0; i < kClips; ++i) {
        paths.push_back(file("short" + std::to_string(i) + ".mp4"));
        ASSERT_TRUE(MediaFixtures::writeCameraClip(paths[i], {.frames = 3, .tone = 500, .firstNumber = 3 * i}));
    }
    // With 314 samples lost at each join, the thirtieth clip would be off by 29 × 314 = 9106
    // samples, far beyond the 512 allowed. The starts are therefore kept for checking each clip,
    // and not just the total length.
    std::vector<long> starts;
    auto session = AVAssetExportSession::exportSessionWithAsset(joinOf(paths, &starts), AVAssetExportPresetPassthrough);
    ASSERT_EQ(exportAndWait(session, file("joined.mp4")), AVAssetExportSessionStatus::Completed);
    Decoded d = decodeAll(file("joined.mp4"));
    ASSERT_EQ(d.codes.size(), static_cast<size_t>(3 * kClips));
    EXPECT_EQ(d.codes.back(), 3 * kClips - 1);
    // 30 × 4410 = 132300 samples, with the same half packet allowed as for a join of a few clips:
    // the shift must not grow with their number.
    EXPECT_NEAR(static_cast<double>(d.audio.size()), 4410.0 * kClips, 512);
    // The ffmpeg tool reads the same sound: the first clip's priming packet skipped, nothing else.
    EXPECT_EQ(FFprobe::decodeAudio(file("joined.mp4")).size(), d.audio.size());
    for (int i = 0; i < kClips; ++i) {
        // Every clip's sound starts with the burst at its first frame.
        long found = AudioAnalysis::locateBurst(d.audio, starts[i], 1500, 2000, MicrophoneSignal::kBurstSamples, 44100);
        EXPECT_NEAR(found, starts[i], 512) << "clip " << i;
    }
}

TEST_F(ExportTest, PassthroughJoinOfClipsInOtherSoundFormatsEncodesTheSoundAgainToTheSample) {
    // The second clip's sound is stereo: its packets cannot follow the first's.
    std::string first = file("first.mp4"), written = file("written.mp4"), stereo = file("stereo.mp4");
    ASSERT_TRUE(MediaFixtures::writeCameraClip(first, {.frames = 30, .tone = 600}));
    ASSERT_TRUE(MediaFixtures::writeCameraClip(written, {.frames = 30, .tone = 1000, .firstNumber = 30}));
    // The picture is copied and only the sound is encoded again, with two channels in place of
    // one.
    ASSERT_TRUE(FFprobe::ffmpeg("-i " + FFprobe::quote(written) + " -c:v copy -c:a aac -ac 2 " + FFprobe::quote(stereo)));
    auto holding = HoldingBackend::install();
    std::vector<long> starts;
    auto composition = joinOf({first, stereo}, &starts);
    auto session = AVAssetExportSession::exportSessionWithAsset(composition, AVAssetExportPresetPassthrough);
    ASSERT_EQ(exportAndWait(session, file("joined.mp4")), AVAssetExportSessionStatus::Completed);
    ASSERT_EQ(holding->audioSettings().size(), 1u); // one encoder for the joined sound
    // The joined sound is mono like the first clip's, so the stereo clip is the one that gets
    // mixed down.
    EXPECT_EQ(holding->audioSettings()[0].channels, 1);
    Decoded d = decodeAll(file("joined.mp4"));
    // The expected numbers are built as a whole list, 0 to 59, so that one comparison covers both
    // the count and the order.
    EXPECT_EQ(d.codes, [] {
        std::vector<int> codes;
        for (int k = 0; k < 60; ++k) {
            codes.push_back(k);
        }
        return codes;
    }());
    // Encoded sound is not tied to the clips' packet boundaries, so the length must match the
    // composition exactly, without the half packet allowed for copies.
    EXPECT_EQ(static_cast<int64_t>(d.audio.size()),
              CMTimeConvertScale(composition->duration(), 44100, kCMTimeRoundingMethod_Default).value);
    for (int i = 0; i < 2; ++i) {
        long found = AudioAnalysis::locateBurst(d.audio, starts[i], 1500, 2000, MicrophoneSignal::kBurstSamples, 44100);
        // 64 samples is about 1.5 ms, an eighth of what the copying joins are allowed.
        EXPECT_NEAR(found, starts[i], 64) << "clip " << i;
    }
    EXPECT_EQ(AudioAnalysis::strongest(d.audio, 44100 + 2000, 4096, {600, 1000}, 44100), 1000);
}

TEST_F(ExportTest, ImportCompositionKeepsTheTopSquareOfATurnedClip) {
    // A portrait picture stored turned a quarter left (1280 × 720), marked to be shown turned back. Untagged BT.601
    // pictures are drawn from their planes straight into the encoder's; pictures in other colours go through BGRA
    // with the colours they are tagged with.
    struct Case {
        const char* name;
        std::string colours;
    };
    const Case cases[] = {
        {"untagged", "-vf transpose=2 -pix_fmt yuv420p"},
        {"bt709", "-vf transpose=2,scale=out_color_matrix=bt709 -pix_fmt yuv420p -colorspace bt709 -color_primaries "
                  "bt709 -color_trc bt709"},
        {"full", "-vf transpose=2,scale=out_range=full -pix_fmt yuvj420p -color_range pc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = file(std::string("turned_") + c.name + ".mp4");
        std::string stored = file(std::string("stored_") + c.name + ".mp4");
        // The picture is drawn upright at 720 × 1280, and transpose=2 turns it a quarter
        // anticlockwise, so it is stored as 1280 × 720.
        ASSERT_TRUE(MediaFixtures::encodeWithTool(stored, 6, 720, 1280, 1000,
                                                  c.colours + " -c:v libx264 -preset veryfast -c:a aac"));
        // Copies the streams and adds just the rotation mark; the stored pictures stay turned.
        ASSERT_TRUE(FFprobe::ffmpeg("-i " + FFprobe::quote(stored) + " -c copy -metadata:s:v:0 rotate=90 " +
                                    FFprobe::quote(path)));
        auto asset = AVURLAsset::assetWithPath(path);
        auto track = asset->tracksWithMediaType(AVMediaTypeVideo).at(0);
        ASSERT_EQ(track->naturalSize(), (CGSize{1280, 720}));
        CGAffineTransform turn = track->preferredTransform();
        // Takes (x, y) to (720 - y, x): the stored 1280 × 720 picture becomes 720 × 1280, with the
        // shift by 720 bringing it back to positive x.
        EXPECT_EQ(turn, (CGAffineTransform{0, 1, -1, 0, 720, 0}));

        // The import screen's composition: preferred transform, then a uniform scale to a 480 shorter side.
        auto composition = AVMutableComposition::composition();
        auto videoTrack = composition->addMutableTrackWithMediaType(AVMediaTypeVideo);
        ASSERT_TRUE(videoTrack->insertTimeRange(CMTimeRangeMake(kCMTimeZero, asset->duration()), track, kCMTimeZero));
        // Two thirds: the turned picture of 720 × 1280 becomes 480 wide and about 853 high.
        CGFloat s = 480.0f / 720;
        auto layer =
            AVMutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack(videoTrack);
        // The scale comes after the turn, so it multiplies the translation as well: 720 becomes
        // 480. Left unscaled, the shift would push the picture 240 pixels to the right.
        layer->setTransform(CGAffineTransform{turn.a * s, turn.b * s, turn.c * s, turn.d * s, turn.tx * s, turn.ty * s},
                            kCMTimeZero);
        auto instruction = AVMutableVideoCompositionInstruction::videoCompositionInstruction();
        instruction->setTimeRange(CMTimeRangeMake(kCMTimeZero, asset->duration()));
        instruction->setLayerInstructions({layer});
        auto videoComposition = AVMutableVideoComposition::videoComposition();
        videoComposition->setInstructions({instruction});
        // The square is smaller than the scaled picture's 853 rows, so what lies below row 480 is
        // cut off. That keeps the top 720 rows of the original.
        videoComposition->setRenderSize(CGSize{480, 480});
        videoComposition->setFrameDuration(track->minFrameDuration());
        auto session = AVAssetExportSession::exportSessionWithAsset(composition, AVAssetExportPresetMediumQuality);
        session->setVideoComposition(videoComposition);
        std::string square = file(std::string("square_") + c.name + ".mp4");
        ASSERT_EQ(exportAndWait(session, square), AVAssetExportSessionStatus::Completed);

        Decoded d = decodeAll(square, CMTimeRangeMake(kCMTimeZero, kCMTimePositiveInfinity), true);
        ASSERT_EQ(d.frames.size(), 6u);
        const auto& f = *d.frames[0];
        ASSERT_EQ(f.width(), 480u);
        ASSERT_EQ(f.height(), 480u);
        // The picture's rows 0..720 of 1280 (its drawing's rows 0..360 of 640) fill the square, upright and
        // unmirrored: magenta on top, then the green band, the yellow square at the top left.
        auto near = [](Pixel p, FrameCode::Colour c) {
            // Each channel may be off by 12, since the colours have been through lossy encoding
            // and conversion between YUV and BGR.
            return std::abs(p.b - c.b) <= 12 && std::abs(p.g - c.g) <= 12 && std::abs(p.r - c.r) <= 12;
        };
        EXPECT_TRUE(near(pixelAt(f, 240, 40), FrameCode::kMagenta));
        EXPECT_TRUE(near(pixelAt(f, 240, 117), FrameCode::kGreen));
        EXPECT_TRUE(near(pixelAt(f, 64, 192), FrameCode::kYellow));
        // 416 is 480 - 64, the mirror image of the point before. A flipped picture would have its
        // yellow square here.
        EXPECT_FALSE(near(pixelAt(f, 416, 192), FrameCode::kYellow));
    }
}

TEST_F(ExportTest, MediumQualityMixKeepsBothTones) {
    std::string music = file("music.m4a");
    // The music is a 440 Hz tone, kept apart from the recording's own tone so that each can be
    // measured alone after mixing.
    ASSERT_TRUE(FFprobe::ffmpeg("-f lavfi -i sine=f=440:r=44100:d=1 -filter:a volume=4 -c:a aac -ac 1 " +
                                FFprobe::quote(music)));
    std::string clipPath = file("rec.mp4");
    MediaFixtures::Clip clip;
    clip.frames = 30;
    ASSERT_TRUE(MediaFixtures::writeCameraClip(clipPath, clip));
    auto recording = AVURLAsset::assetWithPath(clipPath);
    auto song = AVURLAsset::assetWithPath(music);
    auto composition = AVMutableComposition::composition();
    ASSERT_TRUE(
        composition->insertTimeRange(CMTimeRangeMake(kCMTimeZero, recording->duration()), recording, kCMTimeZero));
    // A second audio track beside the one that came with the recording: the two overlap in time,
    // so the export has to mix them.
    auto musicTrack = composition->addMutableTrackWithMediaType(AVMediaTypeAudio);
    ASSERT_TRUE(musicTrack->insertTimeRange(CMTimeRangeMake(kCMTimeZero, recording->duration()),
                                            song->tracksWithMediaType(AVMediaTypeAudio)[0], kCMTimeZero));
    // Parameters are given for the music track alone. The recording's track has none, and its tone
    // must still come through.
    auto params = AVMutableAudioMixInputParameters::audioMixInputParametersWithTrack(musicTrack);
    params->setVolume(0.5f, kCMTimeZero);
    auto mix = AVMutableAudioMix::audioMix();
    mix->setInputParameters({params});
    auto session = AVAssetExportSession::exportSessionWithAsset(composition, AVAssetExportPresetMediumQuality);
    session->setAudioMix(mix);
    ASSERT_EQ(exportAndWait(session, file("mixed.mp4")), AVAssetExportSessionStatus::Completed);
    Decoded d = decodeAll(file("mixed.mp4"));
    EXPECT_EQ(d.codes.size(), 30u);
    // One second exactly, as the mix is encoded anew and cut to the length of the 30 frames.
    ASSERT_EQ(d.audio.size(), 44100u);
    EXPECT_GT(AudioAnalysis::power(d.audio, 10000, 8192, 440, 44100), 0.005);
    EXPECT_GT(AudioAnalysis::power(d.audio, 10000, 8192, 1000, 44100), 0.02);
    // 700 Hz is in neither source. Low power there shows that the two readings above come from the
    // tones and not from noise spread over the spectrum.
    EXPECT_LT(AudioAnalysis::power(d.audio, 10000, 8192, 700, 44100), 0.001);
}

TEST_F(ExportTest, ExistingOutputFailsAndCancelLeavesNothing) {
    std::string clipPath = file("src.mp4");
    MediaFixtures::Clip clip;
    clip.frames = 30;
    ASSERT_TRUE(MediaFixtures::writeCameraClip(clipPath, clip));
    auto asset = AVURLAsset::assetWithPath(clipPath);
    // An unknown preset name gives no session at all, so callers have to check for null before
    // setting anything on it.
    EXPECT_EQ(AVAssetExportSession::exportSessionWithAsset(asset, "NoSuchPreset"), nullptr);

    ASSERT_TRUE(FileUtil::writeFileAtomically(file("taken.mp4"), "keep"));
    auto session = AVAssetExportSession::exportSessionWithAsset(asset, AVAssetExportPresetPassthrough);
    EXPECT_EQ(exportAndWait(session, file("taken.mp4")), AVAssetExportSessionStatus::Failed);
    EXPECT_EQ(session->error()->code(), -11823);
    // The file that was in the way must survive the failed export with its contents unchanged.
    EXPECT_EQ(*FileUtil::readFile(file("taken.mp4")), "keep");

    // Cancelled before and while running: the handler runs once, no output remains.
    for (bool early : {true, false}) {
        auto cancelled = AVAssetExportSession::exportSessionWithAsset(asset, AVAssetExportPresetMediumQuality);
        std::string out = file(early ? "early.mp4" : "late.mp4");
        cancelled->setOutputURL(URL::create("file://" + out));
        cancelled->setOutputFileType(AVFileTypeMPEG4);
        std::promise<void> done;
        if (early) {
            // Nothing has been started in this pass, so the status changes at once and no handler
            // is awaited. Waiting on the promise here would block for good, hence the continue.
            cancelled->cancelExport();
            EXPECT_EQ(cancelled->status(), AVAssetExportSessionStatus::Cancelled);
            continue;
        }
        cancelled->exportAsynchronouslyWithCompletionHandler([&] { done.set_value(); });
        cancelled->cancelExport();
        // The status and the file are looked at after the handler has run, as the worker may still
        // be writing until then. A second call of the handler would throw from set_value.
        done.get_future().wait();
        EXPECT_EQ(cancelled->status(), AVAssetExportSessionStatus::Cancelled);
        // Whatever had been written when the cancel came must be gone by the time the handler is
        // called.
        EXPECT_FALSE(FileUtil::exists(out));
    }
}

} // namespace
} // namespace pf::testing_media
