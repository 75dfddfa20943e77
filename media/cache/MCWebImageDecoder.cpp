#include "media/cache/MCWebImageDecoder.h"

#include "media/cache/UIImage_ForceDecode.h"
#include "platform/base/OperationQueue.h"
#include "platform/base/Thread.h"
#include "platform/foundation/Object.h"
#include "platform/ui/graphics/UIImage.h"

std::shared_ptr<MCWebImageDecoder> MCWebImageDecoder::sharedImageDecoder() {
    static const std::shared_ptr<MCWebImageDecoder> shared = create();
    return shared;
}

std::shared_ptr<MCWebImageDecoder> MCWebImageDecoder::create() {
    return std::make_shared<MCWebImageDecoder>();
}

MCWebImageDecoder::MCWebImageDecoder()
    : mInvokeThread(pf::Thread::current()), mImageDecodingQueue(pf::OperationQueue::create()) {}

void MCWebImageDecoder::decodeImage(const std::shared_ptr<const pf::UIImage>& image,
                                    const std::shared_ptr<MCWebImageDecoderDelegate>& delegate,
                                    const std::shared_ptr<pf::Object>& userInfo) {
    struct Info {
        std::shared_ptr<const pf::UIImage> image;
        std::shared_ptr<MCWebImageDecoderDelegate> delegate;
        std::shared_ptr<pf::Object> userInfo;
    };
    Info info;
    if (image) {
        info.image = image;
        info.delegate = delegate;
        if (delegate) info.userInfo = userInfo;
    }
    // The delegate travels on to the invoking thread rather than being copied: a copy left here could be its last
    // reference once that thread is done, and the delegate (a view, mostly) would end on the decoding thread.
    mImageDecodingQueue->addOperationWithBlock([self = shared_from_this(), info = std::move(info)]() mutable {
        auto decoded = UIImage_ForceDecode::decodedImageWithImage(info.image);
        if (!decoded) decoded = info.image;
        auto invokeThread = self->mInvokeThread;
        pf::performOnThread(
            invokeThread,
            [self = std::move(self), info = std::move(info), decoded = std::move(decoded)] {
                if (info.delegate) info.delegate->imageDecoderDidFinishDecodingImage(*self, decoded, info.userInfo);
            },
            false);
    });
}
