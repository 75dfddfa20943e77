#pragma once
#include <memory>

#include "platform/av/core/AVAssetWriterInput.h"
#include "platform/av/core/CVPixelBufferPool.h"

namespace pf {

// Appends pixel buffers to a video input; offers a pool of buffers of the source size once writing has started.
class AVAssetWriterInputPixelBufferAdaptor {
public:
    // Attributes: kCVPixelBufferWidthKey, kCVPixelBufferHeightKey (the input's output size by default).
    static std::shared_ptr<AVAssetWriterInputPixelBufferAdaptor>
    assetWriterInputPixelBufferAdaptorWithAssetWriterInput(std::shared_ptr<AVAssetWriterInput> input,
                                                           std::shared_ptr<Dictionary> sourcePixelBufferAttributes);

    const std::shared_ptr<AVAssetWriterInput>& assetWriterInput() const { return mInput; }
    // Null until the writer has started writing.
    CVPixelBufferPoolRef pixelBufferPool();
    bool appendPixelBuffer(const CVPixelBufferRef& buffer, CMTime presentationTime);

private:
    AVAssetWriterInputPixelBufferAdaptor() = default;
    std::shared_ptr<AVAssetWriterInput> mInput;
    std::shared_ptr<Dictionary> mAttributes;
    std::mutex mMutex;
    CVPixelBufferPoolRef mPool;
};

} // namespace pf
