#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/av/core/MediaBackend.h"

namespace pf {

// A backend over another (the one in force when it is installed) that passes everything on, records the encoder
// settings its muxers are given, and can hold muxers (every one, or those of one output path) at their next write
// or finish until released, so a test decides when an encoding or a closing file goes on. Owned by a shared
// pointer (its muxers keep it).
class HoldingBackend : public MediaBackend, public std::enable_shared_from_this<HoldingBackend> {
public:
    explicit HoldingBackend(std::shared_ptr<MediaBackend> inner);
    // Wraps the backend in force and puts the wrapper in its place.
    static std::shared_ptr<HoldingBackend> install();

    // Holds every muxer, or the muxers writing `path`, at their next write or finish.
    void hold();
    void hold(const std::string& path);
    // Lets every held muxer go on and holds none; or stops holding `path`.
    void release();
    void release(const std::string& path);
    // Waits (without sleeping) until a muxer, or one writing `path`, is held.
    void waitUntilHeld(const std::string& path = {});
    // Muxers held now.
    int heldCount() const;

    std::vector<VideoEncoderSettings> videoSettings() const;
    std::vector<AudioEncoderSettings> audioSettings() const;
    // Muxers made so far, by output path, in order.
    std::vector<std::string> muxerPaths() const;

    bool probe(const std::string& path, MediaFileInfo& info, std::string* error) override;
    std::unique_ptr<VideoFrameSource> openVideo(const std::string& path, int32_t trackID, CMTimeRange range) override;
    std::unique_ptr<AudioSampleSource> openAudio(const std::string& path, int32_t trackID, CMTimeRange range,
                                                 int sampleRate, int channels) override;
    std::unique_ptr<AudioSampleSource> openAudioCopyingVideo(const std::string& path, int32_t audioTrackID,
                                                             int32_t videoTrackID, CMTimeRange range, int sampleRate,
                                                             int channels, MediaMuxer& muxer,
                                                             CMTime destinationStart) override;
    bool copyClip(const std::string& path, int32_t videoTrackID, CMTimeRange videoRange, int32_t audioTrackID,
                  CMTimeRange audioRange, CMTimeRange destination, MediaMuxer& muxer) override;
    std::unique_ptr<MediaMuxer> createMuxer(const std::string& path, const std::string& fileType,
                                            std::string* error) override;
    bool readPackets(const std::string& path, int32_t trackID, std::vector<MediaPacket>& packets) override;
    bool isKeyFrameAt(const std::string& path, int32_t trackID, CMTime time) override;
    bool isCompatible(const MediaFileInfo& info) const override;
    bool drawsDecodedFrames() const override;

    // The muxers' side: waits while `path` is held.
    void passHoldPoint(const std::string& path);
    void recordVideo(const VideoEncoderSettings& settings);
    void recordAudio(const AudioEncoderSettings& settings);

private:
    bool isHeldLocked(const std::string& path) const;

    std::shared_ptr<MediaBackend> mInner;
    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    bool mHoldAll = false;
    std::set<std::string> mHeldPaths;
    std::multiset<std::string> mWaiting;
    std::vector<VideoEncoderSettings> mVideo;
    std::vector<AudioEncoderSettings> mAudio;
    std::vector<std::string> mPaths;
};

} // namespace pf
