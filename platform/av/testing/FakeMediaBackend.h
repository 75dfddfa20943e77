#pragma once
#include <atomic>
#include <memory>

#include "platform/av/core/MediaBackend.h"

// A media backend without codecs, for tests that must not load FFmpeg (screen tests, valgrind runs): movies are
// stored losslessly in a small file format of its own ("KMFAKEMV": BGRA frames at the output size, usually 8 × 8,
// and float audio), so everything written reads back exactly.
namespace pf {

class FakeMediaBackend : public MediaBackend {
public:
    // Makes one and installs it as the shared backend.
    static std::shared_ptr<FakeMediaBackend> install();

    // Movies written from now on store their frames at most `side` points on their longer side (scaled down, aspect
    // kept; 0: at the encoder's size), so tests that record many seconds of large frames stay quick. Their tracks
    // report the size stored.
    void setMaxFrameSide(int side) { mMaxFrameSide = side; }

    bool probe(const std::string& path, MediaFileInfo& info, std::string* error) override;
    std::unique_ptr<VideoFrameSource> openVideo(const std::string& path, int32_t trackID, CMTimeRange range) override;
    std::unique_ptr<AudioSampleSource> openAudio(const std::string& path, int32_t trackID, CMTimeRange range,
                                                 int sampleRate, int channels) override;
    std::unique_ptr<MediaMuxer> createMuxer(const std::string& path, const std::string& fileType,
                                            std::string* error) override;
    bool readPackets(const std::string& path, int32_t trackID, std::vector<MediaPacket>& packets) override;
    bool isKeyFrameAt(const std::string& path, int32_t trackID, CMTime time) override;
    bool isCompatible(const MediaFileInfo& info) const override;

private:
    std::atomic<int> mMaxFrameSide{0};
};

} // namespace pf
