#pragma once

#include "http/HTRequest.h"
#include "http/HTRequestDelegate.h"
#include "platform/base/OperationQueue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace pf {
class Object;
}

// An operation queue for a batch of requests: it counts them, tells its delegate as each starts, receives
// headers, is redirected, finishes or fails and when the batch is done, cancels the rest after a failure, forwards
// credential questions, and sums every request's bytes into one upload and one download bar. A new queue runs at
// most 4 requests at once and does nothing until go().
class HTNetworkQueue : public pf::OperationQueue, public HTRequestDelegate, public HTProgressDelegate {
public:
    using QueueSelector = std::function<void(HTRequestDelegate&, HTNetworkQueue&)>;

    static std::shared_ptr<HTNetworkQueue> queue();
    ~HTNetworkQueue() override;
    // A new queue with the same delegate, selectors, progress delegates, switches and a copy of userInfo.
    std::shared_ptr<HTNetworkQueue> copy() const;

    void go();
    // Adds a request; anything else is refused with the exception "AttemptToAddInvalidRequest".
    void addOperation(const std::shared_ptr<pf::Operation>& op) override;
    void addHEADOperation(const std::shared_ptr<pf::Operation>& op);
    void cancelAllOperations() override;
    void reset();

    std::shared_ptr<HTRequestDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<HTRequestDelegate>& d) { mDelegate = d; }
    std::shared_ptr<HTProgressDelegate> uploadProgressDelegate() const { return mUploadProgressDelegate.lock(); }
    void setUploadProgressDelegate(const std::shared_ptr<HTProgressDelegate>& d);
    std::shared_ptr<HTProgressDelegate> downloadProgressDelegate() const { return mDownloadProgressDelegate.lock(); }
    void setDownloadProgressDelegate(const std::shared_ptr<HTProgressDelegate>& d);
    // Shows 0 on the upload (true) or download progress delegate.
    void resetProgressDelegate(bool upload);

    HTRequest::Selector requestDidStartSelector, requestDidFinishSelector, requestDidFailSelector;
    HTRequest::HeadersSelector requestDidReceiveResponseHeadersSelector;
    HTRequest::RedirectSelector requestWillRedirectSelector;
    QueueSelector queueDidFinishSelector;

    uint64_t bytesUploadedSoFar() const { return mBytesUploadedSoFar.load(); }
    uint64_t totalBytesToUpload() const { return mTotalBytesToUpload.load(); }
    uint64_t bytesDownloadedSoFar() const { return mBytesDownloadedSoFar.load(); }
    uint64_t totalBytesToDownload() const { return mTotalBytesToDownload.load(); }
    int requestsCount() const { return mRequestsCount.load(); }
    bool shouldCancelAllRequestsOnFailure() const { return mShouldCancelAllRequestsOnFailure; }
    void setShouldCancelAllRequestsOnFailure(bool v) { mShouldCancelAllRequestsOnFailure = v; }
    bool showAccurateProgress() const { return mShowAccurateProgress; }
    void setShowAccurateProgress(bool v) { mShowAccurateProgress = v; }
    std::shared_ptr<pf::Object> userInfo() const { return mUserInfo; }
    void setUserInfo(std::shared_ptr<pf::Object> info) { mUserInfo = std::move(info); }

    // Request delegate (main thread).
    void requestStarted(HTRequest& request) override;
    void requestDidReceiveResponseHeaders(HTRequest& request, const pf::HTTPHeaders& headers) override;
    void requestWillRedirectToURL(HTRequest& request, const std::shared_ptr<pf::URL>& url) override;
    bool respondsToWillRedirectToURL() const override;
    void requestFinished(HTRequest& request) override;
    void requestFailed(HTRequest& request) override;
    void authenticationNeededForRequest(HTRequest& request) override;
    bool respondsToAuthenticationNeeded() const override;
    void proxyAuthenticationNeededForRequest(HTRequest& request) override;
    bool respondsToProxyAuthenticationNeeded() const override;
    // Progress delegate (main thread).
    void requestDidReceiveBytes(HTRequest& request, long long bytes) override;
    void requestDidSendBytes(HTRequest& request, long long bytes) override;
    void requestIncrementDownloadSizeBy(HTRequest& request, long long bytes) override;
    void requestIncrementUploadSizeBy(HTRequest& request, long long bytes) override;

private:
    HTNetworkQueue() = default;
    std::shared_ptr<HTNetworkQueue> self() { return std::static_pointer_cast<HTNetworkQueue>(shared_from_this()); }
    static void add(std::atomic<uint64_t>& counter, long long amount);
    static void showFraction(const std::shared_ptr<HTProgressDelegate>& d, uint64_t progress, uint64_t total);

    std::weak_ptr<HTRequestDelegate> mDelegate;
    std::weak_ptr<HTProgressDelegate> mUploadProgressDelegate, mDownloadProgressDelegate;
    std::atomic<uint64_t> mBytesUploadedSoFar{0}, mTotalBytesToUpload{0}, mBytesDownloadedSoFar{0},
        mTotalBytesToDownload{0};
    std::atomic<int> mRequestsCount{0};
    bool mShouldCancelAllRequestsOnFailure = true;
    bool mShowAccurateProgress = false;
    std::shared_ptr<pf::Object> mUserInfo;
};
