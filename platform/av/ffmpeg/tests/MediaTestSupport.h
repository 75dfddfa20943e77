#pragma once
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/av/core/AVAsset.h"
#include "platform/av/core/AVAssetReader.h"
#include "platform/av/core/MediaBackend.h"
#include "platform/av/ffmpeg/FFmpegBackend.h"
#include "platform/testing/TempHome.h"

namespace pf::testing_media {

// A backend that passes everything to FFmpeg, records the encoder settings it is given, and can hold the encoding
// thread at its next video frame (so backlogs are deterministic).
class RecordingBackend : public FFmpegBackend {
public:
    struct Record {
        std::vector<VideoEncoderSettings> video;
        std::vector<AudioEncoderSettings> audio;
        std::mutex mutex;
        std::condition_variable cv;
        bool held = false;
        int framesWaiting = 0;
    };

    std::unique_ptr<MediaMuxer> createMuxer(const std::string& path, const std::string& fileType,
                                            std::string* error) override;

    void hold(bool held);
    // Waits (without sleeping) until the encoding thread is held at a frame.
    void waitUntilHeldFrame();
    std::shared_ptr<Record> record = std::make_shared<Record>();
};

// Decoded content of a file: frames (as frame codes) and mono float audio.
struct Decoded {
    std::vector<int> codes;
    std::vector<bool> cropOk;
    std::vector<CMTime> times;
    std::vector<CVPixelBufferRef> frames;
    std::vector<float> audio;
    CMTime firstAudioTime = kCMTimeInvalid;
    AVAssetReaderStatus status = AVAssetReaderStatus::Unknown;
};
Decoded decodeAll(const std::string& path, CMTimeRange range = CMTimeRangeMake(kCMTimeZero, kCMTimePositiveInfinity),
                  bool keepFrames = false);

// The colour (B, G, R) at a pixel.
struct Pixel {
    int b, g, r;
};
Pixel pixelAt(const CVPixelBuffer& buffer, int x, int y);

class MediaTest : public ::testing::Test {
protected:
    void SetUp() override { registerFFmpegBackend(); }
    void TearDown() override { MediaBackend::setShared(nullptr); }
    std::string file(const std::string& name) const { return home.tmp() + "/" + name; }
    TempHome home;
};

} // namespace pf::testing_media
