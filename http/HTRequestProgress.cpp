// Progress reports of a request to its queue, progress delegates and blocks, always on the main thread.
#include "http/HTRequest.h"
#include "http/HTRequestGlobals.h"
#include "platform/base/Thread.h"

// Makes one call on the queue, if it is also a progress delegate, and then the same call on the
// upload or download delegate.
void HTRequest::deliverProgress(bool upload, std::function<void(HTProgressDelegate&, HTRequest&)> call) {
    // Nobody to tell now: nothing is sent to the main thread (the places are read again at delivery anyway).
    if (!std::dynamic_pointer_cast<HTProgressDelegate>(queue()) &&
        !(upload ? uploadProgressDelegate() : downloadProgressDelegate()))
        return;
    // The captured pointer keeps the request alive until the main thread has run the call.
    auto me = self();
    pf::performOnMainThread(
        [me, upload, call] {
            // The places are read again at delivery: a delegate cleared meanwhile hears nothing.
            if (auto q = std::dynamic_pointer_cast<HTProgressDelegate>(me->queue())) call(*q, *me);
            auto d = upload ? me->uploadProgressDelegate() : me->downloadProgressDelegate();
            if (d) call(*d, *me);
        },
        pf::Thread::isMainThread());
}

// The fraction is worked out on the calling thread and travels by value, so later changes to the
// counters do not alter a report already on its way.
void HTRequest::deliverFraction(bool upload, unsigned long long progress, unsigned long long total) {
    if (!(upload ? uploadProgressDelegate() : downloadProgressDelegate())) return;
    auto& g = HTRequestGlobals::get();
    float fraction;
    {
        std::lock_guard<std::recursive_mutex> lock(g.progressLock);
        // A total of 0 reports 0 instead of dividing by it; 50 of 200 reports 0.25.
        fraction = total == 0 ? 0.0f : static_cast<float>(static_cast<double>(progress) / static_cast<double>(total));
    }
    auto me = self();
    pf::performOnMainThread(
        [me, upload, fraction] {
            auto d = upload ? me->uploadProgressDelegate() : me->downloadProgressDelegate();
            if (d && d->respondsToSetProgress()) d->setProgress(fraction);
        },
        pf::Thread::isMainThread());
}

void HTRequest::updateProgressIndicators() {
    if (mainRequest()) return;
    // Accurate mode reports at every call. Otherwise there is one report, at completion, and
    // mUpdatedProgress blocks a second one.
    if (mShowAccurateProgress || (mComplete && !mUpdatedProgress)) {
        updateUploadProgress();
        updateDownloadProgress();
    }
}

void HTRequest::updateUploadProgress() {
    if (isCancelled() || mTotalBytesSent == 0) return;
    // The first partial count is taken as the size of the send buffer and withdrawn from the
    // expected size. With a body of 100000 and a first count of 32768, the size shrinks to 67232.
    if (mUploadBufferSize == 0 && mTotalBytesSent != mPostLength) {
        mUploadBufferSize = mTotalBytesSent;
        incrementUploadSizeBy(-static_cast<long long>(mUploadBufferSize));
    }
    long long amount;
    if (mShowAccurateProgress) {
        // That first count is not progress, having just left the expected size. A body sent in one
        // go skips this and counts in full.
        if (mTotalBytesSent != mPostLength && mLastBytesSent == 0) return;
        amount = static_cast<long long>(mTotalBytesSent - mLastBytesSent);
    } else {
        amount = 1;
        mUpdatedProgress = true;
    }
    if (amount == 0) return;
    deliverProgress(true, [amount](HTProgressDelegate& d, HTRequest& r) { d.requestDidSendBytes(r, amount); });
    unsigned long long sent = mTotalBytesSent, buffer = mUploadBufferSize, length = mPostLength;
    // The buffer is taken off both sides: 65536 sent of 100000 with a buffer of 32768 reports
    // 32768 of 67232. The minimum keeps the unsigned subtraction from wrapping below zero.
    deliverFraction(true, sent - std::min(sent, buffer), length - std::min(length, buffer));
    deliverByteCount(&HTRequest::mBytesSentBlock, amount, mPostLength);
}

void HTRequest::updateDownloadProgress() {
    // An unknown length stays unreported until the request is complete.
    if (!responseHeaders() || mNeedsRedirect || (mContentLength == 0 && !mComplete)) return;
    // Bytes kept from an earlier partial download count on both sides: 300 kept and 200 read, with
    // 700 announced, report 500 of 1000.
    unsigned long long soFar = mTotalBytesRead + mPartialDownloadSize;
    long long amount;
    if (mShowAccurateProgress && mContentLength > 0) {
        amount = static_cast<long long>(soFar) - static_cast<long long>(mLastBytesRead.load());
        if (amount == 0) return;
    } else {
        // One unit stands for the whole download, matching the size of 1 announced when the
        // response has no length.
        amount = 1;
        mUpdatedProgress = true;
    }
    deliverProgress(false, [amount](HTProgressDelegate& d, HTRequest& r) { d.requestDidReceiveBytes(r, amount); });
    deliverFraction(false, soFar, mContentLength + mPartialDownloadSize);
    deliverByteCount(&HTRequest::mBytesReceivedBlock, amount, mContentLength + mPartialDownloadSize);
    // Stored after the reports, so that the next call passes on just the difference.
    mLastBytesRead = soFar;
}

void HTRequest::incrementUploadSizeBy(long long amount) {
    deliverProgress(true, [amount](HTProgressDelegate& d, HTRequest& r) { d.requestIncrementUploadSizeBy(r, amount); });
    deliverSizeIncrement(&HTRequest::mUploadSizeIncrementedBlock, amount);
}

void HTRequest::incrementDownloadSizeBy(long long amount) {
    deliverProgress(false,
                    [amount](HTProgressDelegate& d, HTRequest& r) { d.requestIncrementDownloadSizeBy(r, amount); });
    deliverSizeIncrement(&HTRequest::mDownloadSizeIncrementedBlock, amount);
}

// Hands a size change to the block (read again on the main thread, where it may have been replaced).
void HTRequest::deliverSizeIncrement(SizeBlock HTRequest::*block, long long amount) {
    {
        std::lock_guard<std::mutex> l(mBlocksLock);
        if (!(this->*block)) return;
    }
    auto me = self();
    pf::performOnMainThread(
        [me, block, amount] {
            SizeBlock b;
            {
                // The block is copied under the lock and called after its release; a block that
                // replaces itself would otherwise deadlock on this non-recursive mutex.
                std::lock_guard<std::mutex> l(me->mBlocksLock);
                b = me.get()->*block;
            }
            if (b) b(amount);
        },
        pf::Thread::isMainThread());
}

// Hands a byte count and its total to the block (read again on the main thread, where it may have been replaced).
void HTRequest::deliverByteCount(ProgressBlock HTRequest::*block, long long amount, unsigned long long total) {
    {
        std::lock_guard<std::mutex> l(mBlocksLock);
        if (!(this->*block)) return;
    }
    auto me = self();
    pf::performOnMainThread(
        [me, block, amount, total] {
            ProgressBlock b;
            {
                std::lock_guard<std::mutex> l(me->mBlocksLock);
                b = me.get()->*block;
            }
            if (b) b(static_cast<unsigned long long>(amount), total);
        },
        pf::Thread::isMainThread());
}

// Takes back the upload progress reported so far by sending the negative of the bytes sent and a
// fraction of 0; the counter itself stays unchanged.
void HTRequest::removeUploadProgressSoFar() {
    long long amount = -static_cast<long long>(mTotalBytesSent.load());
    deliverProgress(true, [amount](HTProgressDelegate& d, HTRequest& r) { d.requestDidSendBytes(r, amount); });
    deliverFraction(true, 0, mPostLength);
    deliverByteCount(&HTRequest::mBytesSentBlock, amount, mPostLength);
}
