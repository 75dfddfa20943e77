#pragma once

#include <memory>

namespace pf {
class Object;
class OperationQueue;
class Thread;
class UIImage;
} // namespace pf

class MCWebImageDecoder;

// Hears a decoded picture, on the thread that made the decoder.
class MCWebImageDecoderDelegate {
public:
    virtual ~MCWebImageDecoderDelegate() = default;
    virtual void imageDecoderDidFinishDecodingImage(MCWebImageDecoder&, const std::shared_ptr<const pf::UIImage>& image,
                                                    const std::shared_ptr<pf::Object>& userInfo) = 0;
};

// Decodes pictures on an operation queue of its own and hands each result back on the thread that made the decoder
// (whose run loop must run).
class MCWebImageDecoder : public std::enable_shared_from_this<MCWebImageDecoder> {
public:
    // The shared decoder, made on first use (its results go to the thread that first asked for it).
    static std::shared_ptr<MCWebImageDecoder> sharedImageDecoder();
    // A decoder delivering to the calling thread.
    static std::shared_ptr<MCWebImageDecoder> create();

    // Queues the decoding; the delegate (kept until then) later gets the decoded picture, or the given one when it
    // cannot be decoded, with the user info. As with the request's members, what follows a missing one is left out:
    // without a picture nobody is told, and without a delegate the user info is not kept.
    void decodeImage(const std::shared_ptr<const pf::UIImage>& image,
                     const std::shared_ptr<MCWebImageDecoderDelegate>& delegate,
                     const std::shared_ptr<pf::Object>& userInfo);

    const std::shared_ptr<pf::Thread>& invokeThread() const { return mInvokeThread; }

    MCWebImageDecoder();

private:
    std::shared_ptr<pf::Thread> mInvokeThread;
    std::shared_ptr<pf::OperationQueue> mImageDecodingQueue;
};
