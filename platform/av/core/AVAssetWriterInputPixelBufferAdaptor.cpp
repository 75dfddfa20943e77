/*
 * Pairs a writer input with a pixel buffer pool and forwards appended buffers to that input. The
 * pool is made on the first request after the writer has left the unknown status; later requests
 * return the same one, with the adaptor's own mutex keeping two threads from both creating it.
 */
#include "platform/av/core/AVAssetWriterInputPixelBufferAdaptor.h"

#include "platform/av/core/AVAssetWriter.h"
#include "platform/foundation/Literals.h"

namespace pf {

std::shared_ptr<AVAssetWriterInputPixelBufferAdaptor>
AVAssetWriterInputPixelBufferAdaptor::assetWriterInputPixelBufferAdaptorWithAssetWriterInput(
    std::shared_ptr<AVAssetWriterInput> input, std::shared_ptr<Dictionary> sourcePixelBufferAttributes) {
    if (!input) {
        return nullptr;
    }
    auto adaptor = std::shared_ptr<AVAssetWriterInputPixelBufferAdaptor>(new AVAssetWriterInputPixelBufferAdaptor());
    adaptor->mInput = std::move(input);
    adaptor->mAttributes = std::move(sourcePixelBufferAttributes);
    return adaptor;
}

CVPixelBufferPoolRef AVAssetWriterInputPixelBufferAdaptor::pixelBufferPool() {
    auto writer = mInput->mWriter.lock();
    // Only the unknown status is refused, so a completed or failed writer still gets a pool.
    if (!writer || writer->status() == AVAssetWriterStatus::Unknown) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mPool) {
        auto attributes = mutableDict({{kCVPixelBufferWidthKey, num(mInput->videoSettings().width)},
                                       {kCVPixelBufferHeightKey, num(mInput->videoSettings().height)}});
        if (mAttributes) {
            // Given sizes replace the defaults one by one: output 1280x720 with only a width of
            // 1920 gives 1920x720. Other attributes are not passed on.
            for (const char* key : {kCVPixelBufferWidthKey, kCVPixelBufferHeightKey}) {
                if (auto value = mAttributes->objectForKey(key)) {
                    attributes->setObject(value, key);
                }
            }
        }
        CVPixelBufferPoolCreate(nullptr, nullptr, attributes, &mPool);
    }
    return mPool;
}

bool AVAssetWriterInputPixelBufferAdaptor::appendPixelBuffer(const CVPixelBufferRef& buffer, CMTime presentationTime) {
    return mInput->appendPixelBuffer(buffer, presentationTime, kCMTimeInvalid);
}

} // namespace pf
