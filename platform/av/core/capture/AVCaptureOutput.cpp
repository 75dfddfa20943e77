/*
 * Hands samples to a delegate on the delegate's own queue. A session calls deliver, which posts a
 * block and counts it in mPending until the block has run; that count is how a busy receiver is
 * noticed. Delegate and queue are stored as a pair under one mutex, and without both nothing is
 * posted.
 */
#include "platform/av/core/capture/AVCaptureOutput.h"

#include "platform/base/DispatchQueue.h"

namespace pf {

void AVCaptureOutput::setSampleBufferDelegate(std::weak_ptr<AVCaptureVideoDataOutputSampleBufferDelegate> delegate,
                                              std::shared_ptr<DispatchQueue> queue) {
    std::lock_guard<std::mutex> lock(mMutex);
    mDelegate = std::move(delegate);
    mQueue = std::move(queue);
}

std::shared_ptr<AVCaptureVideoDataOutputSampleBufferDelegate> AVCaptureOutput::sampleBufferDelegate() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mDelegate.lock();
}

std::shared_ptr<DispatchQueue> AVCaptureOutput::sampleBufferCallbackQueue() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mQueue;
}

std::shared_ptr<AVCaptureConnection> AVCaptureOutput::connectionWithMediaType(const std::string& mediaType) const {
    return mConnection->mediaType() == mediaType ? mConnection : nullptr;
}

bool AVCaptureOutput::deliver(const CMSampleBufferRef& sample, bool dropWhenBusy) {
    std::weak_ptr<AVCaptureVideoDataOutputSampleBufferDelegate> delegate;
    std::shared_ptr<DispatchQueue> queue;
    {
        // Copies the pair in one step, so a concurrent setSampleBufferDelegate cannot mix an old
        // delegate with a new queue, and the posting below runs without the mutex.
        std::lock_guard<std::mutex> lock(mMutex);
        delegate = mDelegate;
        queue = mQueue;
    }
    if (!queue || delegate.expired() || !mConnection->isEnabled()) {
        return false;
    }
    auto self = shared_from_this();
    auto connection = mConnection;
    // While one sample is unhandled, a second is not queued for output: the delegate gets the drop
    // callback instead, which is not counted in mPending.
    if (dropWhenBusy && mPending.load() > 0) {
        queue->async([self, delegate, sample, connection] {
            if (auto d = delegate.lock()) {
                d->captureOutputDidDropSampleBufferFromConnection(self, sample, connection);
            }
        });
        return false;
    }
    // Raised before posting, so the block cannot lower the count first. The block lowers it even
    // when the delegate has gone, or the output would look busy from then on.
    mPending.fetch_add(1);
    queue->async([self, delegate, sample, connection] {
        if (auto d = delegate.lock()) {
            d->captureOutputDidOutputSampleBufferFromConnection(self, sample, connection);
        }
        self->mPending.fetch_sub(1);
    });
    return true;
}

} // namespace pf
