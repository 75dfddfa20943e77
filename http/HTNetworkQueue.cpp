/*
 * Runs HTTP requests as a batch and stands between them and the user's delegates. addOperation()
 * prepares each request, counts it and makes this queue its receiver; events then come back
 * through the request callbacks, which update shared counters and pass the news on. Delegates are
 * held weakly, so each callback first takes a strong reference and does nothing for one that has
 * gone. The byte counters and the request count are atomic.
 */
#include "http/HTNetworkQueue.h"

#include "platform/base/Thread.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Object.h"

std::shared_ptr<HTNetworkQueue> HTNetworkQueue::queue() {
    // The constructor is private, so make_shared cannot reach it. The queue must be owned by a
    // shared_ptr because self() depends on shared_from_this().
    auto q = std::shared_ptr<HTNetworkQueue>(new HTNetworkQueue());
    q->setMaxConcurrentOperationCount(4);
    q->setSuspended(true);
    return q;
}

HTNetworkQueue::~HTNetworkQueue() {
    // Requests can outlive the queue, so those still listed are detached from it.
    for (auto& op : operations())
        if (auto r = std::dynamic_pointer_cast<HTRequest>(op)) r->setQueue(nullptr);
}

// Takes over settings, not work: the copy has no operations, its counters are at zero and it is
// suspended until go() is called on it.
std::shared_ptr<HTNetworkQueue> HTNetworkQueue::copy() const {
    auto q = queue();
    q->mDelegate = mDelegate;
    q->requestDidStartSelector = requestDidStartSelector;
    q->requestDidReceiveResponseHeadersSelector = requestDidReceiveResponseHeadersSelector;
    q->requestWillRedirectSelector = requestWillRedirectSelector;
    q->requestDidFinishSelector = requestDidFinishSelector;
    q->requestDidFailSelector = requestDidFailSelector;
    q->queueDidFinishSelector = queueDidFinishSelector;
    q->mUploadProgressDelegate = mUploadProgressDelegate;
    q->mDownloadProgressDelegate = mDownloadProgressDelegate;
    q->mShouldCancelAllRequestsOnFailure = mShouldCancelAllRequestsOnFailure;
    q->mShowAccurateProgress = mShowAccurateProgress;
    q->mUserInfo = mUserInfo ? std::static_pointer_cast<pf::Object>(mUserInfo->copy()) : nullptr;
    return q;
}

void HTNetworkQueue::go() {
    setSuspended(false);
}

void HTNetworkQueue::addOperation(const std::shared_ptr<pf::Operation>& op) {
    auto request = std::dynamic_pointer_cast<HTRequest>(op);
    if (!request)
        pf::raise("AttemptToAddInvalidRequest", "Attempted to add an object that was not an HTRequest to an "
                                                "HTNetworkQueue");
    // Counted before the request is handed over, since a running queue may start and finish it at
    // once. Were it counted later, the count could reach zero too early.
    ++mRequestsCount;
    if (mShowAccurateProgress) {
        // The body is built now, on the caller's thread, so its length is known.
        request->buildPostBody();
        if (request->requestMethod() == "GET" && isSuspended()) {
            // A HEAD request learns the download size first; it announces it to this queue for its main request.
            auto head = request->HEADRequest();
            addHEADOperation(head);
            // The dependency holds the GET back until its HEAD request is done.
            request->addDependency(head);
            // The flag is cleared after use so that the same request does not set the bar back to
            // zero a second time.
            if (request->shouldResetDownloadProgress()) {
                resetProgressDelegate(false);
                request->setShouldResetDownloadProgress(false);
            }
        }
        add(mTotalBytesToUpload, static_cast<long long>(request->postLength()));
    } else {
        // Without accurate progress each request weighs one unit in either direction, whatever its
        // size: of four requests, one reported unit shows as 0.25.
        add(mTotalBytesToDownload, 1);
        add(mTotalBytesToUpload, 1);
    }
    if (request->shouldResetUploadProgress()) {
        resetProgressDelegate(true);
        request->setShouldResetUploadProgress(false);
    }
    // Everything the request needs from the queue is set before the base class gets it, because it
    // may begin running right away.
    request->setShowAccurateProgress(mShowAccurateProgress);
    request->setQueue(self());
    pf::OperationQueue::addOperation(request);
}

void HTNetworkQueue::addHEADOperation(const std::shared_ptr<pf::Operation>& op) {
    auto head = std::dynamic_pointer_cast<HTRequest>(op);
    if (!head) return;
    head->setRequestMethod("HEAD");
    head->setQueuePriority(10);
    head->setShowAccurateProgress(true);
    head->setQueue(self());
    // Calls the base class directly: this class's addOperation() would count the HEAD request as
    // part of the batch and add to the totals.
    pf::OperationQueue::addOperation(head);
}

// Clears the byte totals but leaves mRequestsCount alone; that falls only as requests report that
// they finished or failed.
void HTNetworkQueue::cancelAllOperations() {
    mBytesUploadedSoFar = 0;
    mTotalBytesToUpload = 0;
    mBytesDownloadedSoFar = 0;
    mTotalBytesToDownload = 0;
    pf::OperationQueue::cancelAllOperations();
}

void HTNetworkQueue::reset() {
    cancelAllOperations();
    mDelegate.reset();
    mUploadProgressDelegate.reset();
    mDownloadProgressDelegate.reset();
    requestDidStartSelector = nullptr;
    requestDidReceiveResponseHeadersSelector = nullptr;
    requestDidFailSelector = nullptr;
    requestDidFinishSelector = nullptr;
    queueDidFinishSelector = nullptr;
    // Suspends the queue again, so requests added for the next batch wait for another go().
    setSuspended(true);
}

// The new delegate is set to zero at once, so it does not go on showing an earlier value.
void HTNetworkQueue::setUploadProgressDelegate(const std::shared_ptr<HTProgressDelegate>& d) {
    mUploadProgressDelegate = d;
    resetProgressDelegate(true);
}

void HTNetworkQueue::setDownloadProgressDelegate(const std::shared_ptr<HTProgressDelegate>& d) {
    mDownloadProgressDelegate = d;
    resetProgressDelegate(false);
}

void HTNetworkQueue::resetProgressDelegate(bool upload) {
    auto d = upload ? uploadProgressDelegate() : downloadProgressDelegate();
    if (!d || !d->respondsToSetProgress()) return;
    // The lambda holds its own strong reference, which keeps the delegate alive until the main
    // thread has run it.
    pf::performOnMainThread([d] { d->setProgress(0); }, pf::Thread::isMainThread());
}

// Divides as doubles and narrows only the result, which keeps large byte counts exact enough:
// 1500000 of 6000000 gives 0.25.
void HTNetworkQueue::showFraction(const std::shared_ptr<HTProgressDelegate>& d, uint64_t progress, uint64_t total) {
    // A batch without a size shows nothing done.
    if (d && d->respondsToSetProgress())
        d->setProgress(total == 0 ? 0.0f
                                  : static_cast<float>(static_cast<double>(progress) / static_cast<double>(total)));
}

// Adding -5 to a counter at 20 leaves 15. The counter has no sign, so an amount must not take away
// more than it holds.
void HTNetworkQueue::add(std::atomic<uint64_t>& counter, long long amount) {
    counter.fetch_add(static_cast<uint64_t>(amount)); // negative amounts wrap round to a subtraction
}

// ---------------------------------------------------------------------------------------------------------------
// Events

void HTNetworkQueue::requestStarted(HTRequest& request) {
    if (auto d = delegate(); d && requestDidStartSelector) requestDidStartSelector(*d, request);
}

void HTNetworkQueue::requestDidReceiveResponseHeaders(HTRequest& request, const pf::HTTPHeaders& headers) {
    if (auto d = delegate(); d && requestDidReceiveResponseHeadersSelector)
        requestDidReceiveResponseHeadersSelector(*d, request, headers);
}

void HTNetworkQueue::requestWillRedirectToURL(HTRequest& request, const std::shared_ptr<pf::URL>& url) {
    if (auto d = delegate(); d && requestWillRedirectSelector) requestWillRedirectSelector(*d, request, url);
}

// Asks for more than a selector: the delegate itself must also say that it handles redirects.
bool HTNetworkQueue::respondsToWillRedirectToURL() const {
    auto d = delegate();
    return requestWillRedirectSelector && d && d->respondsToWillRedirectToURL();
}

void HTNetworkQueue::requestFinished(HTRequest& request) {
    // The decrement and the read are one atomic step, so just one request sees the count reach
    // zero. The request's own event goes out before the one for the whole queue.
    int left = --mRequestsCount;
    auto d = delegate();
    if (d && requestDidFinishSelector) requestDidFinishSelector(*d, request);
    if (left == 0 && d && queueDidFinishSelector) queueDidFinishSelector(*d, *this);
}

void HTNetworkQueue::requestFailed(HTRequest& request) {
    int left = --mRequestsCount;
    auto d = delegate();
    if (d && requestDidFailSelector) requestDidFailSelector(*d, request);
    if (left == 0 && d && queueDidFinishSelector) queueDidFinishSelector(*d, *this);
    // Comes after the delegate has heard of the failure. The count is read afresh, so requests
    // added by the selectors above are included; when nothing is left there is nothing to cancel.
    if (mShouldCancelAllRequestsOnFailure && mRequestsCount > 0) cancelAllOperations();
}

void HTNetworkQueue::authenticationNeededForRequest(HTRequest& request) {
    if (auto d = delegate(); d && d->respondsToAuthenticationNeeded()) d->authenticationNeededForRequest(request);
}

// Answers on behalf of the current delegate, so the reply changes with it and is false when there
// is none.
bool HTNetworkQueue::respondsToAuthenticationNeeded() const {
    auto d = delegate();
    return d && d->respondsToAuthenticationNeeded();
}

void HTNetworkQueue::proxyAuthenticationNeededForRequest(HTRequest& request) {
    if (auto d = delegate(); d && d->respondsToProxyAuthenticationNeeded())
        d->proxyAuthenticationNeededForRequest(request);
}

bool HTNetworkQueue::respondsToProxyAuthenticationNeeded() const {
    auto d = delegate();
    return d && d->respondsToProxyAuthenticationNeeded();
}

// ---------------------------------------------------------------------------------------------------------------
// Progress

void HTNetworkQueue::requestDidReceiveBytes(HTRequest&, long long bytes) {
    // The counter is raised before the bar is drawn, so the fraction shown includes these bytes.
    add(mBytesDownloadedSoFar, bytes);
    showFraction(downloadProgressDelegate(), mBytesDownloadedSoFar, mTotalBytesToDownload);
}

void HTNetworkQueue::requestDidSendBytes(HTRequest&, long long bytes) {
    add(mBytesUploadedSoFar, bytes);
    showFraction(uploadProgressDelegate(), mBytesUploadedSoFar, mTotalBytesToUpload);
}

// Changes only the total; the bar follows when bytes are next reported. A negative amount takes
// back size announced earlier.
void HTNetworkQueue::requestIncrementDownloadSizeBy(HTRequest&, long long bytes) {
    add(mTotalBytesToDownload, bytes);
}

void HTNetworkQueue::requestIncrementUploadSizeBy(HTRequest&, long long bytes) {
    add(mTotalBytesToUpload, bytes);
}
