#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/av/core/AudioTypes.h"
#include "platform/av/core/CMSampleBuffer.h"
#include "platform/av/core/CMTimeRange.h"
#include "platform/av/core/CVPixelBuffer.h"
#include "platform/ui/base/CGGeometry.h"

// The codecs under the media classes: probing and decoding files, encoding and muxing new ones. The media classes
// hold the platform's behaviour (status machines, readiness, threads, time lines); a backend only turns bytes into
// frames and back. main() and media binaries register the FFmpeg backend; with none registered, opening a file
// fails as an unreadable file and making one fails as a missing encoder.
namespace pf {

struct MediaTrackInfo {
    int32_t trackID = 0;
    CMMediaType mediaType = 0;
    std::string codecName; // "h264", "aac", "mp3", "pcm_s16le", ...
    CMTimeRange timeRange; // on the movie time line, exact
    // Video.
    int width = 0;
    int height = 0;
    double nominalFrameRate = 0;
    CGAffineTransform preferredTransform;
    bool hasBFrames = false;
    // Audio: the stored format (mFormatID, rate, channels, frames per packet).
    AudioStreamBasicDescription audioFormat;
    uint32_t maximumPacketSize = 0;
    std::vector<uint8_t> magicCookie; // the codec's extradata (video: the parameter sets)
    int64_t packetCount = 0;
    // Both.
    int64_t estimatedDataRate = 0; // bit/s
};

struct MediaFileInfo {
    std::string formatName; // "mp4", "mp3", "wav", "caf", ...
    CMTime duration = kCMTimeInvalid;
    std::vector<MediaTrackInfo> tracks;
};

// One stored packet of a track, as the file holds it.
struct MediaPacket {
    std::vector<uint8_t> data;
    int64_t frames = 0; // audio frames it decodes to (0 when the file does not say)
};

// A picture as the decoder gave it (its own planes and colours), owned by the backend: a muxer draws it straight
// into its frames (MediaMuxer::drawVideoFrame).
class DecodedVideoFrame {
public:
    virtual ~DecodedVideoFrame() = default;
};

// Decoded BGRA frames of one video track, in presentation order, from the start of a range.
class VideoFrameSource {
public:
    virtual ~VideoFrameSource() = default;
    // The next frame within the range, or false at its end (or on a decoding error: then failed()).
    virtual bool next(CVPixelBufferRef& frame, CMTime& pts) = 0;
    // As next(), the picture left as decoded, where the backend draws decoded frames (MediaBackend).
    virtual bool nextDecoded(std::shared_ptr<DecodedVideoFrame>& frame, CMTime& pts) {
        (void)frame;
        (void)pts;
        return false;
    }
    virtual bool failed() const = 0;
};

// Decoded audio of one track as interleaved float samples at a chosen rate and channel count, exactly the frames of
// a range (the encoder's trailing padding cut at the track's end).
class AudioSampleSource {
public:
    virtual ~AudioSampleSource() = default;
    // Up to maxFrames frames into `out` (channels × frames floats); 0 at the end. pts is the first frame's time.
    virtual long read(float* out, long maxFrames, CMTime& pts) = 0;
    virtual bool failed() const = 0;
};

// A video frame converted for the encoder (cropped or scaled to the output size), owned by the backend.
class PreparedVideoFrame {
public:
    virtual ~PreparedVideoFrame() = default;
};

enum class VideoScalingMode { ResizeAspectFill, ResizeAspect, Resize };

struct VideoEncoderSettings {
    int width = 0;
    int height = 0;
    int64_t averageBitRate = 0;  // 0: the source's rate or the encoder's default
    int maxKeyFrameInterval = 0; // 0: the encoder's default
    double frameRate = 30;       // what the rate control assumes
    VideoScalingMode scalingMode = VideoScalingMode::ResizeAspectFill;
    CGAffineTransform transform; // stored as the track's display matrix
};

struct AudioEncoderSettings {
    int sampleRate = 44100;
    int channels = 1;
    int64_t bitRate = 64000;
};

// One output file being made: add its streams, begin, then feed frames in time order (times relative to the file's
// start), and finish. Encoding happens on the caller's thread (the writer's own thread).
class MediaMuxer {
public:
    virtual ~MediaMuxer() = default;
    virtual bool addVideo(const VideoEncoderSettings& settings) = 0;
    // A video stream whose packets are copied from sources with this track's codec and extradata.
    virtual bool addVideoPassthrough(const std::string& sourcePath, const MediaTrackInfo& source,
                                     const CGAffineTransform& transform) = 0;
    virtual bool addAudio(const AudioEncoderSettings& settings) = 0;
    // An audio stream whose packets are copied from sources with this track's codec and extradata (copyAudioPackets),
    // where silence is one encoded silent packet repeated. False, with nothing added, when the muxer cannot make such
    // silence for the format: the caller adds an encoded stream instead.
    virtual bool addAudioPassthrough(const std::string& sourcePath, const MediaTrackInfo& source) {
        (void)sourcePath;
        (void)source;
        return false;
    }
    virtual bool begin(std::string* error) = 0;
    // Converts a frame into the output size; safe to call on any thread while the muxer encodes on another.
    virtual std::shared_ptr<PreparedVideoFrame> prepareVideoFrame(const CVPixelBuffer& frame) = 0;
    // As prepareVideoFrame, for a caller that must not wait: only the part of the frame the output shows is copied
    // here (the caller may reuse the buffer at once), and writeVideoFrame converts it. By default it converts here.
    virtual std::shared_ptr<PreparedVideoFrame> copyVideoFrame(const CVPixelBuffer& frame) {
        return prepareVideoFrame(frame);
    }
    // A canvas of canvasWidth × canvasHeight filled with `background` (0xAARRGGBB), a decoded picture (or none)
    // drawn on it through `transform` (picture pixel → canvas pixel) at `opacity`, prepared as prepareVideoFrame
    // prepares a picture: what renderTransformed and prepareVideoFrame give, without the BGRA copies where the
    // picture's planes can be drawn straight into the encoder's. For backends that draw decoded frames.
    virtual std::shared_ptr<PreparedVideoFrame> drawVideoFrame(const DecodedVideoFrame* frame,
                                                               const CGAffineTransform& transform, float opacity,
                                                               uint32_t background, int canvasWidth, int canvasHeight) {
        (void)frame;
        (void)transform;
        (void)opacity;
        (void)background;
        (void)canvasWidth;
        (void)canvasHeight;
        return nullptr;
    }
    virtual bool writeVideoFrame(const std::shared_ptr<PreparedVideoFrame>& frame, CMTime pts) = 0;
    // Audio samples in any linear PCM format; gaps beyond a millisecond are filled with silence, overlaps trimmed.
    virtual bool writeAudio(const AudioStreamBasicDescription& format, const uint8_t* data, long frames,
                            CMTime pts) = 0;
    // Copies the packets of a source's video track within sourceRange, placed at destinationStart. May run while
    // another thread calls writeAudio.
    virtual bool copyVideoPackets(const std::string& sourcePath, int32_t trackID, CMTimeRange sourceRange,
                                  CMTime destinationStart) = 0;
    // Copies the packets of a source's audio track that fall within sourceRange after one another, its sound placed
    // at destination.start and ended by destination's end, each within half a packet: packets that would come late
    // are left out (a clip's priming packet after another clip, a packet reaching past the end), silent packets fill
    // in where they would come early, and silence follows a sound that ends before destination does. Each clip of a
    // join so starts within half a packet of its own place, however many come before it. For passthrough audio.
    virtual bool copyAudioPackets(const std::string& sourcePath, int32_t trackID, CMTimeRange sourceRange,
                                  CMTimeRange destination) {
        (void)sourcePath;
        (void)trackID;
        (void)sourceRange;
        (void)destination;
        return false;
    }
    // Drains the encoders and writes the trailer.
    virtual bool finish(std::string* error) = 0;
    // Frames handed to the encoders (not queued ahead of them): the writer's backlog counts the rest.
    virtual int64_t framesEncoded() const = 0;
};

class MediaBackend {
public:
    virtual ~MediaBackend() = default;
    // Reads a file's format and tracks (from its header, without decoding).
    virtual bool probe(const std::string& path, MediaFileInfo& info, std::string* error) = 0;
    virtual std::unique_ptr<VideoFrameSource> openVideo(const std::string& path, int32_t trackID,
                                                        CMTimeRange range) = 0;
    virtual std::unique_ptr<AudioSampleSource> openAudio(const std::string& path, int32_t trackID, CMTimeRange range,
                                                         int sampleRate, int channels) = 0;
    // For joins: the audio of a file's track over a range, as openAudio gives it, while the same file's video packets
    // in that range go into a passthrough muxer as copyVideoPackets places them (at destinationStart). The file is
    // read once; the video is all copied once the source has reported its end. Null when either fails.
    virtual std::unique_ptr<AudioSampleSource> openAudioCopyingVideo(const std::string& path, int32_t audioTrackID,
                                                                     int32_t videoTrackID, CMTimeRange range,
                                                                     int sampleRate, int channels, MediaMuxer& muxer,
                                                                     CMTime destinationStart);
    // For joins copying both tracks: a file's video packets within videoRange as copyVideoPackets places them (at
    // destination.start) and its audio packets within audioRange as copyAudioPackets places them (over destination),
    // the file read once where the backend can.
    virtual bool copyClip(const std::string& path, int32_t videoTrackID, CMTimeRange videoRange, int32_t audioTrackID,
                          CMTimeRange audioRange, CMTimeRange destination, MediaMuxer& muxer);
    virtual std::unique_ptr<MediaMuxer> createMuxer(const std::string& path, const std::string& fileType,
                                                    std::string* error) = 0;
    // Every packet of a track, in file order (audio files: their packet table).
    virtual bool readPackets(const std::string& path, int32_t trackID, std::vector<MediaPacket>& packets) = 0;
    // Whether a video track has a key frame exactly at a time (its presentation time), from the file's index.
    virtual bool isKeyFrameAt(const std::string& path, int32_t trackID, CMTime time) = 0;
    // Whether the file's tracks can be played and edited here (H.264 video, AAC audio).
    virtual bool isCompatible(const MediaFileInfo& info) const;
    // Whether its video sources give decoded frames (VideoFrameSource::nextDecoded) and its muxers draw them
    // (MediaMuxer::drawVideoFrame): exports then render without BGRA copies of each picture.
    virtual bool drawsDecodedFrames() const { return false; }

    // The backend in force, or null.
    static std::shared_ptr<MediaBackend> shared();
    static void setShared(std::shared_ptr<MediaBackend> backend);
};

} // namespace pf
