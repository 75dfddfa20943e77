/*
 * Creates timed sample buffers holding either one image or a block of PCM bytes, and gives access
 * to them through null-tolerant free functions. The two factories fix the media type and fill in
 * only the matching payload, which the later calls rely on to choose between image and audio
 * handling. Retimed copies share format and payload with the original through shared pointers, so
 * changing the bytes through one buffer shows in the other. Byte access goes either through a
 * buffer list pointing into the shared block or through a bounds-checked copy.
 */
#include "platform/av/core/CMSampleBuffer.h"

#include <cstring>

namespace pf {

std::shared_ptr<CMSampleBuffer> CMSampleBuffer::createForImageBuffer(CVPixelBufferRef image, CMTime pts,
                                                                     CMTime duration) {
    if (!image) {
        return nullptr;
    }
    // The constructor is private, which rules out make_shared here.
    auto buffer = std::shared_ptr<CMSampleBuffer>(new CMSampleBuffer());
    auto format = std::make_shared<CMFormatDescription>();
    format->mediaType = kCMMediaType_Video;
    format->width = static_cast<int32_t>(image->width());
    format->height = static_cast<int32_t>(image->height());
    buffer->mFormat = format;
    // Moved only after width and height have been read, since the pointer is empty afterwards.
    buffer->mImage = std::move(image);
    buffer->mPts = pts;
    buffer->mDuration = duration;
    return buffer;
}

std::shared_ptr<CMSampleBuffer> CMSampleBuffer::createForAudio(const AudioStreamBasicDescription& format,
                                                               std::vector<uint8_t> bytes, CMTime pts) {
    // Guards the divisions by mBytesPerFrame here and in numSamples, and the timescale taken from
    // the sample rate.
    if (format.mBytesPerFrame == 0 || format.mSampleRate <= 0) {
        return nullptr;
    }
    auto buffer = std::shared_ptr<CMSampleBuffer>(new CMSampleBuffer());
    auto description = std::make_shared<CMFormatDescription>();
    description->mediaType = kCMMediaType_Audio;
    description->asbd = format;
    buffer->mFormat = description;
    auto block = std::make_shared<CMBlockBuffer>();
    block->bytes = std::move(bytes);
    buffer->mData = block;
    buffer->mPts = pts;
    // Counts from the stored block because the parameter has been moved from. Integer division
    // leaves out a trailing partial frame: 4098 bytes at 4 bytes per frame count as 1024 frames.
    long frames = static_cast<long>(buffer->mData->bytes.size() / format.mBytesPerFrame);
    // With the sample rate as timescale, one frame is one unit: 1024 frames at 44100 Hz last
    // 1024/44100 s. A fractional rate is truncated to an integer.
    buffer->mDuration = CMTimeMake(frames, static_cast<CMTimeScale>(format.mSampleRate));
    return buffer;
}

std::shared_ptr<CMSampleBuffer> CMSampleBuffer::copyWithTiming(CMTime pts, CMTime duration) const {
    // A shallow copy: format, image and data pointers are shared, and the ready flag is carried
    // over.
    auto copy = std::shared_ptr<CMSampleBuffer>(new CMSampleBuffer(*this));
    copy->mPts = pts;
    copy->mDuration = duration;
    return copy;
}

long CMSampleBuffer::numSamples() const {
    if (mFormat->mediaType == kCMMediaType_Video) {
        return 1;
    }
    // Relies on createForAudio having set mData and rejected a zero frame size.
    return static_cast<long>(mData->bytes.size() / mFormat->asbd.mBytesPerFrame);
}

CMTime CMSampleBufferGetPresentationTimeStamp(const CMSampleBufferRef& buffer) {
    return buffer ? buffer->presentationTimeStamp() : kCMTimeInvalid;
}

CMTime CMSampleBufferGetOutputPresentationTimeStamp(const CMSampleBufferRef& buffer) {
    return CMSampleBufferGetPresentationTimeStamp(buffer);
}

CMTime CMSampleBufferGetDuration(const CMSampleBufferRef& buffer) {
    return buffer ? buffer->duration() : kCMTimeInvalid;
}

CVImageBufferRef CMSampleBufferGetImageBuffer(const CMSampleBufferRef& buffer) {
    return buffer ? buffer->imageBuffer() : nullptr;
}

CMBlockBufferRef CMSampleBufferGetDataBuffer(const CMSampleBufferRef& buffer) {
    return buffer ? buffer->dataBuffer() : nullptr;
}

bool CMSampleBufferDataIsReady(const CMSampleBufferRef& buffer) {
    return buffer && buffer->dataIsReady();
}

long CMSampleBufferGetNumSamples(const CMSampleBufferRef& buffer) {
    return buffer ? buffer->numSamples() : 0;
}

CMFormatDescriptionRef CMSampleBufferGetFormatDescription(const CMSampleBufferRef& buffer) {
    return buffer ? buffer->formatDescription() : nullptr;
}

CMMediaType CMFormatDescriptionGetMediaType(const CMFormatDescriptionRef& description) {
    return description ? description->mediaType : 0;
}

const AudioStreamBasicDescription*
CMAudioFormatDescriptionGetStreamBasicDescription(const CMAudioFormatDescriptionRef& description) {
    // The result points into the description, so the caller must keep that description alive while
    // using it.
    if (!description || description->mediaType != kCMMediaType_Audio) {
        return nullptr;
    }
    return &description->asbd;
}

OSStatus CMSampleBufferCreateCopyWithNewTiming(const void*, const CMSampleBufferRef& original, long numTimingEntries,
                                               const CMSampleTimingInfo* timing, CMSampleBufferRef* out) {
    if (!original || out == nullptr || numTimingEntries < 1 || timing == nullptr) {
        return kCMSampleBufferError_RequiredParameterMissing;
    }
    // Audio length follows from its frame count and rate, so the requested duration is ignored for
    // audio and applied only to video.
    CMTime duration = original->mediaType() == kCMMediaType_Audio ? original->duration() : timing->duration;
    *out = original->copyWithTiming(timing->presentationTimeStamp, duration);
    return noErr;
}

OSStatus CMSampleBufferGetAudioBufferListWithRetainedBlockBuffer(const CMSampleBufferRef& buffer, AudioBufferList* list,
                                                                 CMBlockBufferRef* block) {
    if (!buffer || list == nullptr || !buffer->dataBuffer()) {
        return kCMSampleBufferError_RequiredParameterMissing;
    }
    // A video buffer has no data block and was turned away above, so audio fields can be read from
    // here on.
    const auto& data = buffer->dataBuffer();
    list->mNumberBuffers = 1;
    list->mBuffers[0].mNumberChannels = buffer->formatDescription()->asbd.mChannelsPerFrame;
    list->mBuffers[0].mDataByteSize = static_cast<uint32_t>(data->bytes.size());
    // Points at the vector's own storage; it stays valid only while the block lives and its vector
    // is not reallocated. Passing block as null leaves the caller dependent on the sample buffer
    // for that.
    list->mBuffers[0].mData = data->bytes.data();
    if (block != nullptr) {
        *block = data;
    }
    return noErr;
}

size_t CMBlockBufferGetDataLength(const CMBlockBufferRef& block) {
    return block ? block->bytes.size() : 0;
}

OSStatus CMBlockBufferCopyDataBytes(const CMBlockBufferRef& block, size_t offset, size_t length, void* destination) {
    if (!block || destination == nullptr) {
        return kCMSampleBufferError_RequiredParameterMissing;
    }
    // Testing the offset first keeps the subtraction from wrapping, and avoids an offset + length
    // sum that could overflow. An offset equal to the size is accepted with length 0.
    if (offset > block->bytes.size() || length > block->bytes.size() - offset) {
        return kCMBlockBufferBadOffsetParameterErr;
    }
    // An empty vector may return a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (length > 0) {
        std::memcpy(destination, block->bytes.data() + offset, length);
    }
    return noErr;
}

} // namespace pf
