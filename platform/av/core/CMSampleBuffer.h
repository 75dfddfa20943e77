#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/av/core/AudioTypes.h"
#include "platform/av/core/CMTime.h"
#include "platform/av/core/CVPixelBuffer.h"

// Sample buffers: one video frame (a pixel buffer) or a run of linear PCM audio frames, with timing.
namespace pf {

using CMMediaType = uint32_t;
inline constexpr CMMediaType kCMMediaType_Video = fourCharCode("vide");
inline constexpr CMMediaType kCMMediaType_Audio = fourCharCode("soun");

// What a sample buffer holds: the media type and, for audio, the stream description.
struct CMFormatDescription {
    CMMediaType mediaType = 0;
    int32_t width = 0;
    int32_t height = 0;
    AudioStreamBasicDescription asbd;
};
using CMFormatDescriptionRef = std::shared_ptr<const CMFormatDescription>;
using CMAudioFormatDescriptionRef = CMFormatDescriptionRef;

// Bytes of a sample buffer (audio data).
struct CMBlockBuffer {
    std::vector<uint8_t> bytes;
};
using CMBlockBufferRef = std::shared_ptr<CMBlockBuffer>;

struct CMSampleTimingInfo {
    CMTime duration;
    CMTime presentationTimeStamp;
    CMTime decodeTimeStamp;
};

class CMSampleBuffer {
public:
    // A video frame.
    static std::shared_ptr<CMSampleBuffer> createForImageBuffer(CVPixelBufferRef image, CMTime pts, CMTime duration);
    // Linear PCM audio (interleaved, packed): numFrames frames of the given format, starting at pts.
    static std::shared_ptr<CMSampleBuffer> createForAudio(const AudioStreamBasicDescription& format,
                                                          std::vector<uint8_t> bytes, CMTime pts);
    // The same samples at another time.
    std::shared_ptr<CMSampleBuffer> copyWithTiming(CMTime pts, CMTime duration) const;

    CMMediaType mediaType() const { return mFormat->mediaType; }
    const CMFormatDescriptionRef& formatDescription() const { return mFormat; }
    CMTime presentationTimeStamp() const { return mPts; }
    CMTime duration() const { return mDuration; }
    const CVPixelBufferRef& imageBuffer() const { return mImage; }
    const CMBlockBufferRef& dataBuffer() const { return mData; }
    // Frames of audio, or 1 for a video frame.
    long numSamples() const;
    bool dataIsReady() const { return mReady; }
    void setDataReady(bool ready) { mReady = ready; }

private:
    CMSampleBuffer() = default;
    CMFormatDescriptionRef mFormat;
    CMTime mPts = kCMTimeInvalid;
    CMTime mDuration = kCMTimeInvalid;
    CVPixelBufferRef mImage;
    CMBlockBufferRef mData;
    bool mReady = true;
};

using CMSampleBufferRef = std::shared_ptr<CMSampleBuffer>;

CMTime CMSampleBufferGetPresentationTimeStamp(const CMSampleBufferRef& buffer);
CMTime CMSampleBufferGetOutputPresentationTimeStamp(const CMSampleBufferRef& buffer);
CMTime CMSampleBufferGetDuration(const CMSampleBufferRef& buffer);
CVImageBufferRef CMSampleBufferGetImageBuffer(const CMSampleBufferRef& buffer);
CMBlockBufferRef CMSampleBufferGetDataBuffer(const CMSampleBufferRef& buffer);
bool CMSampleBufferDataIsReady(const CMSampleBufferRef& buffer);
long CMSampleBufferGetNumSamples(const CMSampleBufferRef& buffer);
CMFormatDescriptionRef CMSampleBufferGetFormatDescription(const CMSampleBufferRef& buffer);
CMMediaType CMFormatDescriptionGetMediaType(const CMFormatDescriptionRef& description);
// Null for a video description.
const AudioStreamBasicDescription*
CMAudioFormatDescriptionGetStreamBasicDescription(const CMAudioFormatDescriptionRef& description);
// A copy of the buffer with new timing (the first entry); the samples are shared.
OSStatus CMSampleBufferCreateCopyWithNewTiming(const void* allocator, const CMSampleBufferRef& original,
                                               long numTimingEntries, const CMSampleTimingInfo* timing,
                                               CMSampleBufferRef* out);
// The audio bytes as one buffer list; the block buffer keeps them alive.
OSStatus CMSampleBufferGetAudioBufferListWithRetainedBlockBuffer(const CMSampleBufferRef& buffer, AudioBufferList* list,
                                                                 CMBlockBufferRef* block);
size_t CMBlockBufferGetDataLength(const CMBlockBufferRef& block);
OSStatus CMBlockBufferCopyDataBytes(const CMBlockBufferRef& block, size_t offset, size_t length, void* destination);

inline constexpr OSStatus kCMSampleBufferError_RequiredParameterMissing = -12731;
inline constexpr OSStatus kCMBlockBufferBadOffsetParameterErr = -12703;

} // namespace pf
