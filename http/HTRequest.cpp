/*
 * Creates HTTP requests and takes them through start, cancellation, failure, finish and the
 * reports on the main thread. An asynchronous start goes through the shared queue to start(),
 * which posts main() to the network thread; a synchronous start calls main() on the caller's
 * thread and runs its loop. main() holds mCancelledLock while mainLocked() builds the message,
 * tries the cache and ends in startRequest(). Failures meet in failWithError(), where the first
 * one settles the outcome. Events pass through deliver(), which keeps the request alive until its
 * delegate, queue object and block have been called.
 */
#include "http/HTRequest.h"

#include "http/HTDataDecompressor.h"
#include "http/HTRequestGlobals.h"
#include "platform/base/Clock.h"
#include "platform/base/OperationQueue.h"
#include "platform/base/RunLoop.h"
#include "platform/base/SequenceChecker.h"
#include "platform/base/Thread.h"
#include "platform/base/Timer.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/TimeZone.h"
#include "platform/net/HTTPAuthentication.h"
#include "platform/net/HTTPMessage.h"
#include "platform/net/HTTPReadStream.h"
#include "platform/net/InputStream.h"
#include "platform/net/URL.h"

#include <cmath>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------------------------
// Class-wide state

HTRequestGlobals& HTRequestGlobals::get() {
    // The first caller builds the object, and C++ makes concurrent first callers wait for it. It
    // is held by a plain pointer and not deleted, so a network thread still running at process
    // exit does not find it destroyed.
    static HTRequestGlobals* globals = [] {
        auto* g = new HTRequestGlobals();
        // These error objects are made once and shared by the requests that fail this way, so they
        // must not be altered for a single request.
        g->timedOutError = makeRequestError(HTRequestTimedOutErrorType, "The request timed out");
        g->authenticationError = makeRequestError(HTAuthenticationErrorType, "Authentication needed");
        g->cancelledError = makeRequestError(HTRequestCancelledErrorType, "The request was cancelled");
        g->unableToCreateError =
            makeRequestError(HTUnableToCreateRequestErrorType, "Unable to create request (bad url?)");
        g->tooMuchRedirectionError =
            makeRequestError(HTTooMuchRedirectionErrorType, "The request failed because it redirected too many times");
        g->sharedQueue = pf::OperationQueue::create();
        // At most four queued requests run at a time; a fifth waits until one of them has
        // finished. Synchronous starts do not pass through this queue and do not count.
        g->sharedQueue->setMaxConcurrentOperationCount(4);
        return g;
    }();
    return *globals;
}

std::shared_ptr<pf::OperationQueue> HTRequest::sharedQueue() {
    return HTRequestGlobals::get().sharedQueue;
}

namespace {
// How long the HTTP thread looks for its next event before it sleeps.
constexpr double kLookBeforeSleepingSeconds = 50e-6;
// How long the thread that has just started a request looks for its events before it sleeps.
constexpr double kLookForAnswerSeconds = 100e-6;
} // namespace

// The argument is unnamed and ignored: every request gets the same thread, so work that blocks
// there holds up all asynchronous requests. call_once makes early callers wait until the thread
// has been created and started; later calls just return it.
std::shared_ptr<pf::Thread> HTRequest::threadForRequest(HTRequest*) {
    auto& g = HTRequestGlobals::get();
    std::call_once(g.threadOnce, [&g] {
        g.networkThread = pf::Thread::createRunLoopThread();
        g.networkThread->start();
        // The main thread hears of a request's events once per pass of the network thread, after that pass has
        // sent and read what it could.
        // An exchange over a fast link is answered, and the next request handed over, within microseconds: the
        // thread looks for them for a moment before it sleeps.
        g.networkThread->perform([] {
            // These static calls name no loop, so they are made on the network thread itself. They
            // are posted inside call_once, ahead of any request work, because callers get the
            // thread only after that.
            pf::RunLoop::setHoldsWakeUps(true);
            pf::RunLoop::setSpinsBeforeSleeping(kLookBeforeSleepingSeconds);
        });
    });
    return g.networkThread;
}

double HTRequest::defaultTimeOutSeconds() {
    auto& g = HTRequestGlobals::get();
    std::lock_guard<std::mutex> lock(g.defaultsLock);
    return g.defaultTimeOutSeconds;
}

// Reaches requests created from now on: initWithURL() copies the value, and an existing request
// keeps its own.
void HTRequest::setDefaultTimeOutSeconds(double seconds) {
    auto& g = HTRequestGlobals::get();
    std::lock_guard<std::mutex> lock(g.defaultsLock);
    g.defaultTimeOutSeconds = seconds;
}

std::shared_ptr<HTCacheDelegate> HTRequest::defaultCache() {
    auto& g = HTRequestGlobals::get();
    std::lock_guard<std::mutex> lock(g.defaultsLock);
    return g.defaultCache;
}

// Requests take this pointer in initWithURL(), so those that exist already go on using the earlier
// cache and keep it alive. A null pointer leaves new requests without a cache.
void HTRequest::setDefaultCache(std::shared_ptr<HTCacheDelegate> cache) {
    auto& g = HTRequestGlobals::get();
    std::lock_guard<std::mutex> lock(g.defaultsLock);
    g.defaultCache = std::move(cache);
}

bool HTRequest::isNetworkInUse() {
    auto& g = HTRequestGlobals::get();
    // The running count is part of the connection state and is read under the lock that
    // failWithError() also takes to edit the pool.
    std::lock_guard<std::recursive_mutex> lock(g.connectionsLock);
    return g.runningRequestCount > 0;
}

void HTRequest::setShouldUpdateNetworkActivityIndicator(bool update) {
    auto& g = HTRequestGlobals::get();
    std::lock_guard<std::recursive_mutex> lock(g.connectionsLock);
    g.shouldUpdateNetworkActivityIndicator = update;
}

bool HTRequest::isNetworkActivityIndicatorVisible() {
    return HTRequestGlobals::get().indicatorVisible;
}

std::string HTRequest::base64forData(const std::string& bytes) {
    return pf::base64Encode(bytes);
}

// Builds the format from the shape of the text. "Sun, 06 Nov 1994 08:49:37 GMT" has a comma and
// two colons, so it is read with "EEE, dd MMM yyyy HH:mm:ss z"; "06 Nov 1994 08:49 GMT" is read
// with "dd MMM yyyy HH:mm z".
double HTRequest::dateFromRFC1123String(const std::string& text) {
    std::string first = text.find(',') != std::string::npos ? "EEE, " : "";
    size_t colons = 0;
    for (char c : text)
        colons += c == ':';
    std::string second = colons == 2 ? ":ss" : "";
    // The POSIX locale expects English day and month names whatever language the user has chosen.
    pf::DateFormatter f(first + "dd MMM yyyy HH:mm" + second + " z", "en_US_POSIX", pf::TimeZone::gmt());
    auto d = f.timeIntervalFromString(text);
    // A text that does not fit the format gives NaN, which is unequal even to itself, so callers
    // have to test for it with std::isnan.
    return d ? *d : NAN;
}

// ---------------------------------------------------------------------------------------------------------------
// Creation and copies

HTRequest::HTRequest() = default;

// Second half of construction, run on a new object by requestWithURL(), copy() and HEADRequest().
// Defaults that can change at run time are read here. It overwrites the time-out, cache, run loop
// mode and callbacks, so other values have to be set after it.
void HTRequest::initWithURL(const std::shared_ptr<pf::URL>& url) {
    mTimeOutSeconds = defaultTimeOutSeconds();
    mDownloadCache = defaultCache();
    mRunLoopMode = pf::kDefaultRunLoopMode;
    // Each callback receives the delegate and the request as arguments instead of capturing them,
    // so the stored closures keep neither of them alive.
    didStartSelector = [](HTRequestDelegate& d, HTRequest& r) { d.requestStarted(r); };
    didFinishSelector = [](HTRequestDelegate& d, HTRequest& r) { d.requestFinished(r); };
    didFailSelector = [](HTRequestDelegate& d, HTRequest& r) { d.requestFailed(r); };
    didReceiveResponseHeadersSelector = [](HTRequestDelegate& d, HTRequest& r, const pf::HTTPHeaders& h) {
        d.requestDidReceiveResponseHeaders(r, h);
    };
    willRedirectSelector = [](HTRequestDelegate& d, HTRequest& r, const std::shared_ptr<pf::URL>& u) {
        d.requestWillRedirectToURL(r, u);
    };
    didReceiveDataSelector = [](HTRequestDelegate& d, HTRequest& r, const std::string& b) {
        d.requestDidReceiveData(r, b);
    };
    setURL(url);
}

// A subclass has to override this, otherwise copy() and HEADRequest() give a plain HTRequest
// without the subclass's fields and overrides.
std::shared_ptr<HTRequest> HTRequest::makeEmpty() const {
    return makeRequest<HTRequest>();
}

std::shared_ptr<HTRequest> HTRequest::requestWithURL(const std::shared_ptr<pf::URL>& url) {
    auto r = makeRequest<HTRequest>();
    r->initWithURL(url);
    return r;
}

// The arguments replace the class-wide default cache that initWithURL() has just put in, so a null
// cache means none for this request.
std::shared_ptr<HTRequest> HTRequest::requestWithURL(const std::shared_ptr<pf::URL>& url,
                                                     const std::shared_ptr<HTCacheDelegate>& cache, int cachePolicy) {
    auto r = requestWithURL(url);
    r->setDownloadCache(cache);
    r->setCachePolicy(cachePolicy);
    return r;
}

// No shared_ptr owns the request any more, so shared_from_this() would throw: nothing called from
// here may use self() or post work that refers to the request. failWithError() notices this state
// and only records the error. The blocks can still be passed on because they are moved out of the
// object first.
HTRequest::~HTRequest() {
    mAuthenticationNeeded = 0;
    setStatusTimer(nullptr);
    cancelLoad();
    releaseBlocksOnMainThread();
}

// Starts from a fresh object and carries the settings over one by one, so a new setting has to be
// added here or the copy gets its default. Response data, blocks and the queue object are not
// carried, and the cache is the current class-wide default from initWithURL().
std::shared_ptr<HTRequest> HTRequest::copy() const {
    auto r = makeEmpty();
    r->initWithURL(url());
    r->setDelegate(delegate());
    r->mRequestMethod = mRequestMethod;
    // The body gets a string of its own, so appending to one request's body leaves the other's
    // unchanged. Without a body the pointer stays null.
    if (mPostBody) r->mPostBody = std::make_shared<std::string>(*mPostBody);
    r->mPostBodySegments = mPostBodySegments;
    r->mShouldStreamPostDataFromDisk = mShouldStreamPostDataFromDisk;
    r->mPostBodyFilePath = mPostBodyFilePath;
    r->mRequestHeaders = mRequestHeaders;
    r->mRequestCookies = mRequestCookies;
    r->mUseCookiePersistence = mUseCookiePersistence;
    r->mUseKeychainPersistence = mUseKeychainPersistence;
    r->mUseSessionPersistence = mUseSessionPersistence;
    r->mAllowCompressedResponse = mAllowCompressedResponse;
    r->mDownloadDestinationPath = mDownloadDestinationPath;
    r->mTemporaryFileDownloadPath = mTemporaryFileDownloadPath;
    r->mUsername = mUsername;
    r->mPassword = mPassword;
    r->mDomain = mDomain;
    r->mProxyUsername = mProxyUsername;
    r->mProxyPassword = mProxyPassword;
    r->mProxyDomain = mProxyDomain;
    r->mProxyHost = mProxyHost;
    r->mProxyPort = mProxyPort;
    r->mProxyType = mProxyType;
    r->setUploadProgressDelegate(uploadProgressDelegate());
    r->setDownloadProgressDelegate(downloadProgressDelegate());
    r->mShouldPresentAuthenticationDialog = mShouldPresentAuthenticationDialog;
    r->mShouldPresentProxyAuthenticationDialog = mShouldPresentProxyAuthenticationDialog;
    // The length travels with the flag that says the body has been built; one without the other
    // would leave the copy's state at odds with itself.
    r->mPostLength = mPostLength.load();
    r->mHaveBuiltPostBody = mHaveBuiltPostBody;
    // The start, finish and failure callbacks are carried; those for headers, redirects and data
    // keep the defaults set by initWithURL().
    r->didStartSelector = didStartSelector;
    r->didFinishSelector = didFinishSelector;
    r->didFailSelector = didFailSelector;
    r->mTimeOutSeconds = mTimeOutSeconds.load();
    r->mShouldResetDownloadProgress = mShouldResetDownloadProgress;
    r->mShouldResetUploadProgress = mShouldResetUploadProgress;
    r->mShowAccurateProgress = mShowAccurateProgress;
    r->mDefaultResponseEncoding = mDefaultResponseEncoding;
    r->mAllowResumeForFileDownloads = mAllowResumeForFileDownloads;
    r->mUserInfo = mUserInfo ? std::static_pointer_cast<pf::Object>(mUserInfo->copy()) : nullptr;
    r->mUseHTTPVersionOne = mUseHTTPVersionOne;
    r->mShouldRedirect = mShouldRedirect;
    r->mValidatesSecureCertificate = mValidatesSecureCertificate;
    r->mClientIdentityCertificate = mClientIdentityCertificate;
    r->mClientIdentityKey = mClientIdentityKey;
    r->mClientCertificates = mClientCertificates;
    r->mPACurl = mPACurl;
    r->mShouldPresentCredentialsBeforeChallenge = mShouldPresentCredentialsBeforeChallenge;
    r->mNumberOfTimesToRetryOnTimeout = mNumberOfTimesToRetryOnTimeout;
    r->mShouldUseRFC2616RedirectBehaviour = mShouldUseRFC2616RedirectBehaviour;
    r->mShouldAttemptPersistentConnection = mShouldAttemptPersistentConnection;
    r->mPersistentConnectionTimeoutSeconds = mPersistentConnectionTimeoutSeconds;
    return r;
}

// Carries what decides how the server is reached: headers, cookies, credentials, proxy,
// certificates and time-outs. Body, delegate and download paths are left out.
std::shared_ptr<HTRequest> HTRequest::HEADRequest() {
    auto r = makeEmpty();
    r->initWithURL(url());
    r->mRequestHeaders = mRequestHeaders;
    r->mRequestCookies = mRequestCookies;
    r->mUseCookiePersistence = mUseCookiePersistence;
    r->mUseKeychainPersistence = mUseKeychainPersistence;
    r->mUseSessionPersistence = mUseSessionPersistence;
    r->mAllowCompressedResponse = mAllowCompressedResponse;
    r->mUsername = mUsername;
    r->mPassword = mPassword;
    r->mDomain = mDomain;
    r->mProxyUsername = mProxyUsername;
    r->mProxyPassword = mProxyPassword;
    r->mProxyDomain = mProxyDomain;
    r->mProxyHost = mProxyHost;
    r->mProxyPort = mProxyPort;
    r->mProxyType = mProxyType;
    r->mShouldPresentAuthenticationDialog = mShouldPresentAuthenticationDialog;
    r->mShouldPresentProxyAuthenticationDialog = mShouldPresentProxyAuthenticationDialog;
    r->mTimeOutSeconds = mTimeOutSeconds.load();
    r->mUseHTTPVersionOne = mUseHTTPVersionOne;
    r->mValidatesSecureCertificate = mValidatesSecureCertificate;
    r->mClientIdentityCertificate = mClientIdentityCertificate;
    r->mClientIdentityKey = mClientIdentityKey;
    r->mClientCertificates = mClientCertificates;
    r->mPACurl = mPACurl;
    r->mShouldPresentCredentialsBeforeChallenge = mShouldPresentCredentialsBeforeChallenge;
    r->mNumberOfTimesToRetryOnTimeout = mNumberOfTimesToRetryOnTimeout;
    r->mShouldUseRFC2616RedirectBehaviour = mShouldUseRFC2616RedirectBehaviour;
    r->mShouldAttemptPersistentConnection = mShouldAttemptPersistentConnection;
    r->mPersistentConnectionTimeoutSeconds = mPersistentConnectionTimeoutSeconds;
    // This link makes the new request a helper: mainLocked() skips the body for it, its own start,
    // header and finish events are dropped, and its failure is recorded on both requests and
    // reported by the main one.
    r->mMainRequest = self();
    r->mRequestMethod = "HEAD";
    return r;
}

// ---------------------------------------------------------------------------------------------------------------
// Properties under the per-request lock

std::shared_ptr<pf::URL> HTRequest::url() const {
    std::lock_guard<std::recursive_mutex> lock(mCancelledLock);
    return mURL;
}

// URLs are compared by value, and two null pointers count as equal. Setting an equal URL again
// therefore changes nothing and keeps the prepared message and the pending redirect.
void HTRequest::setURL(const std::shared_ptr<pf::URL>& url) {
    std::lock_guard<std::recursive_mutex> lock(mCancelledLock);
    bool same = (url && mURL && *url == *mURL) || (!url && !mURL);
    if (same) return;
    mURL = url;
    // A different URL drops the prepared message, both authentication objects and the pending redirect.
    mRequest.reset();
    mRedirectURL.reset();
}

std::shared_ptr<pf::URL> HTRequest::originalURL() const {
    std::lock_guard<std::recursive_mutex> lock(mCancelledLock);
    return mOriginalURL;
}

// Turns the weak pointer into a strong one under the lock. The caller gets null when the delegate
// is gone, and otherwise keeps it alive for the length of the callback.
std::shared_ptr<HTRequestDelegate> HTRequest::delegate() const {
    std::lock_guard<std::mutex> lock(mDelegateLock);
    return mDelegate.lock();
}

void HTRequest::setDelegate(const std::shared_ptr<HTRequestDelegate>& delegate) {
    std::lock_guard<std::mutex> lock(mDelegateLock);
    mDelegate = delegate;
}

std::shared_ptr<HTRequestDelegate> HTRequest::queue() const {
    std::lock_guard<std::mutex> lock(mDelegateLock);
    return mQueue;
}

void HTRequest::setQueue(const std::shared_ptr<HTRequestDelegate>& queue) {
    std::lock_guard<std::mutex> lock(mDelegateLock);
    mQueue = queue;
}

std::shared_ptr<HTProgressDelegate> HTRequest::uploadProgressDelegate() const {
    std::lock_guard<std::mutex> lock(mDelegateLock);
    return mUploadProgressDelegate.lock();
}

void HTRequest::setUploadProgressDelegate(const std::shared_ptr<HTProgressDelegate>& d) {
    std::lock_guard<std::mutex> lock(mDelegateLock);
    mUploadProgressDelegate = d;
}

std::shared_ptr<HTProgressDelegate> HTRequest::downloadProgressDelegate() const {
    std::lock_guard<std::mutex> lock(mDelegateLock);
    return mDownloadProgressDelegate.lock();
}

void HTRequest::setDownloadProgressDelegate(const std::shared_ptr<HTProgressDelegate>& d) {
    std::lock_guard<std::mutex> lock(mDelegateLock);
    mDownloadProgressDelegate = d;
}

std::shared_ptr<pf::Error> HTRequest::error() const {
    std::lock_guard<std::mutex> lock(mPropertyLock);
    return mError;
}

std::shared_ptr<pf::HTTPHeaders> HTRequest::responseHeaders() const {
    std::lock_guard<std::mutex> lock(mPropertyLock);
    return mResponseHeaders;
}

std::vector<pf::HTTPCookie> HTRequest::responseCookies() const {
    std::lock_guard<std::mutex> lock(mPropertyLock);
    return mResponseCookies;
}

std::string HTRequest::responseStatusMessage() const {
    std::lock_guard<std::mutex> lock(mPropertyLock);
    return mResponseStatusMessage;
}

// Without body data the reference is to a static empty string, so an absent and an empty body look
// the same here. The lock covers finding the string, not the caller's later reading of it.
const std::string& HTRequest::rawResponseData() const {
    static const std::string empty;
    std::lock_guard<std::mutex> lock(mPropertyLock);
    return mRawResponseData ? *mRawResponseData : empty;
}

void HTRequest::setClientCertificateIdentity(const std::string& certificatePem, const std::string& privateKeyPem) {
    mClientIdentityCertificate = certificatePem;
    mClientIdentityKey = privateKeyPem;
}

// Waits for the request lock, so a call from another thread blocks while main() sets the request
// up, and sees a cancellation either not at all or completely carried out.
bool HTRequest::isCancelled() const {
    std::lock_guard<std::recursive_mutex> lock(mCancelledLock);
    return mCancelled.load();
}

// ---------------------------------------------------------------------------------------------------------------
// Blocks

void HTRequest::setStartedBlock(Block b) {
    // The lock covers the exchange only. The reporting methods copy a block under it and run the
    // copy unlocked, so a running block may call these setters, even to replace itself.
    std::lock_guard<std::mutex> l(mBlocksLock);
    mStartedBlock = std::move(b);
}
void HTRequest::setHeadersReceivedBlock(HeadersBlock b) {
    std::lock_guard<std::mutex> l(mBlocksLock);
    mHeadersReceivedBlock = std::move(b);
}
void HTRequest::setCompletionBlock(Block b) {
    std::lock_guard<std::mutex> l(mBlocksLock);
    mCompletionBlock = std::move(b);
}
void HTRequest::setFailedBlock(Block b) {
    std::lock_guard<std::mutex> l(mBlocksLock);
    mFailureBlock = std::move(b);
}
void HTRequest::setDataReceivedBlock(DataBlock b) {
    std::lock_guard<std::mutex> l(mBlocksLock);
    mDataReceivedBlock = std::move(b);
}
void HTRequest::setRequestRedirectedBlock(Block b) {
    std::lock_guard<std::mutex> l(mBlocksLock);
    mRequestRedirectedBlock = std::move(b);
}
void HTRequest::setBytesReceivedBlock(ProgressBlock b) {
    std::lock_guard<std::mutex> l(mBlocksLock);
    mBytesReceivedBlock = std::move(b);
}
void HTRequest::setBytesSentBlock(ProgressBlock b) {
    std::lock_guard<std::mutex> l(mBlocksLock);
    mBytesSentBlock = std::move(b);
}
void HTRequest::setDownloadSizeIncrementedBlock(SizeBlock b) {
    std::lock_guard<std::mutex> l(mBlocksLock);
    mDownloadSizeIncrementedBlock = std::move(b);
}
void HTRequest::setUploadSizeIncrementedBlock(SizeBlock b) {
    std::lock_guard<std::mutex> l(mBlocksLock);
    mUploadSizeIncrementedBlock = std::move(b);
}
void HTRequest::setAuthenticationNeededBlock(Block b) {
    std::lock_guard<std::mutex> l(mBlocksLock);
    mAuthenticationNeededBlock = std::move(b);
}
void HTRequest::setProxyAuthenticationNeededBlock(Block b) {
    std::lock_guard<std::mutex> l(mBlocksLock);
    mProxyAuthenticationNeededBlock = std::move(b);
}

// Moves every block that is set out of the request under the lock and lets the bundle go after
// unlocking, so destructors of captured objects do not run with mBlocksLock held. A new block
// member needs its own take() here.
void HTRequest::releaseBlocksOnMainThread() {
    auto blocks = std::make_shared<std::vector<std::function<void()>>>();
    {
        std::lock_guard<std::mutex> l(mBlocksLock);
        auto take = [&](auto& block) {
            if (block) {
                // The blocks have different types, so each goes into a shared holder captured by
                // an empty closure. The closures fit one vector and are not called; destroying
                // them frees the blocks.
                auto moved = std::make_shared<std::decay_t<decltype(block)>>(std::move(block));
                blocks->push_back([moved] {});
                block = nullptr;
            }
        };
        take(mCompletionBlock);
        take(mFailureBlock);
        take(mStartedBlock);
        take(mHeadersReceivedBlock);
        take(mBytesReceivedBlock);
        take(mBytesSentBlock);
        take(mDownloadSizeIncrementedBlock);
        take(mUploadSizeIncrementedBlock);
        take(mDataReceivedBlock);
        take(mProxyAuthenticationNeededBlock);
        take(mAuthenticationNeededBlock);
        take(mRequestRedirectedBlock);
    }
    if (blocks->empty()) return;
    // The blocks are let go on the main thread.
    pf::performOnMainThread([blocks]() mutable { blocks.reset(); }, pf::Thread::isMainThread());
}

// ---------------------------------------------------------------------------------------------------------------
// Starting

void HTRequest::startAsynchronous() {
    // The request has to be owned by a shared_ptr, or shared_from_this() throws here.
    sharedQueue()->addOperation(shared_from_this());
    // Over a fast link the request's events come back within microseconds.
    pf::RunLoop::lookBeforeNextSleep(kLookForAnswerSeconds);
}

// Only posts the work, and the closure keeps the request alive until main() runs. The flags are
// set before posting because main() may fail at once and end in markAsFinished(), which tests
// both.
void HTRequest::start() {
    setExecuting(true);
    mInProgress = true;
    auto me = self();
    threadForRequest(this)->perform([me] { me->main(); });
}

void HTRequest::startSynchronous() {
    mRunLoopMode = HTRequestRunLoopMode;
    mInProgress = true;
    // A request that was cancelled or has already completed is not run; the call returns with the
    // earlier outcome still in place.
    if (!isCancelled() && !complete()) {
        main();
        auto loop = pf::RunLoop::current();
        // main() only starts the exchange, so the loop runs until an event marks the request
        // complete. The wait has no deadline of its own. If the loop reports Finished first, the
        // call returns with complete() still false.
        while (!complete()) {
            if (loop->runMode(mRunLoopMode, pf::kDistantFuture) == pf::RunLoop::RunResult::Finished && !complete())
                break;
        }
    }
    mInProgress = false;
}

void HTRequest::performOnRequestThread(std::function<void()> fn) {
    threadForRequest(this)->perform(std::move(fn));
}

// Holds the request lock through the whole setup, so a cancellation on another thread waits until
// the exchange has been started. The lock must be recursive, because url() and isCancelled() take
// it again further down.
void HTRequest::main() {
    std::unique_lock<std::recursive_mutex> lock(mCancelledLock);
    try {
        mainLocked();
    } catch (const pf::Exception& e) {
        // A platform exception becomes an ordinary failure instead of leaving the thread's work.
        // Name and reason go into an underlying error and are repeated in the outer one, so a
        // reader of the outer error alone still sees them. Exceptions of other types pass through.
        auto details = pf::MutableDictionary::create();
        details->setObject(pf::str(e.name()), pf::kLocalizedDescriptionKey);
        details->setObject(pf::str(e.reason()), pf::kLocalizedFailureReasonErrorKey);
        auto underlying = pf::Error::create(HTRequestErrorDomain, HTUnhandledExceptionError, details);
        auto info = pf::MutableDictionary::create();
        info->setObject(pf::str(e.name()), pf::kLocalizedDescriptionKey);
        info->setObject(pf::str(e.reason()), pf::kLocalizedFailureReasonErrorKey);
        info->setObject(underlying, pf::kUnderlyingErrorKey);
        failWithError(pf::Error::create(HTRequestErrorDomain, HTUnhandledExceptionError, info));
    }
}

// Expects mCancelledLock to be held, as main() does. The order matters: the body is built before
// the headers, and the conditional and authorization headers come before the copy into the
// message.
void HTRequest::mainLocked() {
    auto& g = HTRequestGlobals::get();
    if (mRunLoopMode.empty()) mRunLoopMode = pf::kDefaultRunLoopMode;
    mRunLoop = pf::RunLoop::current();
    // The request's network work runs on this thread from now on: the HTTP thread, or the caller of a synchronous
    // start.
    mRequestThreadChecker.bindToCurrentThread();
    // 2. A failure recorded while the request was set up has been reported already.
    if (error()) {
        // Completes without a second report and without sending anything. Completion has to be
        // set, or startSynchronous() would go on waiting.
        mComplete = true;
        markAsFinished();
        return;
    }
    mComplete = false;
    mDidUseCachedResponse = false;
    auto u = url();
    if (!u) {
        failWithError(g.unableToCreateError);
        return;
    }
    auto main = mainRequest();
    // A helper such as a HEAD request has no body of its own to build.
    if (!main) {
        buildPostBody();
        if (error()) return;
    }
    // Only a GET keeps its cache: a POST or HEAD is neither answered from it nor given conditional
    // headers below.
    if (mRequestMethod != "GET") mDownloadCache.reset();
    mRequest = pf::HTTPMessage::createRequest(
        mRequestMethod, u, mUseHTTPVersionOne ? pf::HTTPMessage::kHTTPVersion1_0 : pf::HTTPMessage::kHTTPVersion1_1);
    if (!mRequest) {
        failWithError(g.unableToCreateError);
        return;
    }
    if (main) main->buildRequestHeaders();
    buildRequestHeaders();
    if (error()) return;
    if (mDownloadCache) {
        // Zero stands for no choice made. The cache's default is written into the field, so
        // cachePolicy() returns that value from now on.
        if (mCachePolicy == 0) mCachePolicy = mDownloadCache->defaultCachePolicy();
        // A copy that has gone since the cache promised it: nothing has been sent yet, so the network answers.
        if (mDownloadCache->canUseCachedDataForRequest(*this) && useDataFromCache()) return;
        // A stored copy with the Etag "abc" makes the request carry If-None-Match: "abc", and its
        // Last-Modified date goes out as If-Modified-Since. The server can then answer 304 without
        // a body when the copy is still current. A header the copy lacks is left out.
        if (mCachePolicy & (HTAskServerIfModifiedWhenStaleCachePolicy | HTAskServerIfModifiedCachePolicy)) {
            if (auto headers = mDownloadCache->cachedResponseHeadersForURL(u)) {
                if (auto etag = headers->find("Etag")) addRequestHeader("If-None-Match", *etag);
                if (auto lm = headers->find("Last-Modified")) addRequestHeader("If-Modified-Since", *lm);
            }
        }
    }
    applyAuthorizationHeader();
    // The collected headers are copied last so that those added above are included. Later changes
    // to mRequestHeaders do not reach this message.
    for (auto& f : mRequestHeaders)
        mRequest->setHeaderField(f.first, f.second);
    startRequest();
}

// ---------------------------------------------------------------------------------------------------------------
// Cancelling, failing, finishing

void HTRequest::cancel() {
    // Returns before anything is cancelled; the closure keeps the request alive until the network
    // thread gets to it.
    auto me = self();
    performOnRequestThread([me] { me->cancelOnRequestThread(); });
}

void HTRequest::cancelOnRequestThread() {
    // Declared before the lock and so released after it: the mutex lives inside the request, which
    // must not be destroyed while it is locked.
    auto me = self();
    std::lock_guard<std::recursive_mutex> lock(mCancelledLock);
    if (mCancelled || mComplete) return;
    // A connection left in the middle of an exchange cannot serve another: it closes now, not when the request
    // is released.
    mConnectionCanBeReused = false;
    // The failure comes before mCancelled is set, because failWithError() neither records nor
    // reports anything for a request that is already cancelled.
    failWithError(HTRequestGlobals::get().cancelledError);
    mComplete = true;
    cancelLoad();
    mCancelled = true;
    pf::Operation::cancel();
}

void HTRequest::clearDelegatesAndCancel() {
    {
        // The receivers go before the cancellation is posted, so its failure reaches nobody.
        // Events already waiting for the main thread look the delegate up when they run and find
        // none either.
        std::lock_guard<std::mutex> lock(mDelegateLock);
        mDelegate.reset();
        mQueue.reset();
        mDownloadProgressDelegate.reset();
        mUploadProgressDelegate.reset();
    }
    releaseBlocksOnMainThread();
    cancel();
}

// Common end of every failing path. Each call marks the request complete and lets go of a doubtful
// connection, but only the first call settles the error and sends a report.
void HTRequest::failWithError(const std::shared_ptr<pf::Error>& theError) {
    auto& g = HTRequestGlobals::get();
    // A failure while the request is being destroyed (a temporary file that cannot be removed) has nobody to go to.
    auto me = std::static_pointer_cast<HTRequest>(weak_from_this().lock());
    if (!me) {
        std::lock_guard<std::mutex> lock(mPropertyLock);
        if (!mError) mError = theError;
        return;
    }
    mComplete = true;
    // Only the first failure is recorded and reported. It is settled (recorded, or answered from the cache) before
    // the connection goes, so whoever sees the connection close already finds the request's outcome.
    const bool first = !isCancelled() && !error();
    bool answeredFromCache = false;
    if (first) {
        // With the fallback policy a readable stored copy turns the failure into an answer, and
        // then no error is recorded.
        answeredFromCache =
            mDownloadCache && (mCachePolicy & HTFallbackToCacheIfLoadFailsCachePolicy) && useDataFromCache();
        if (!answeredFromCache) recordError(theError); // without a readable copy the load's own error stands
    }
    // After an authentication or redirect failure the server has answered properly, so the
    // connection stays in the pool. After other errors its record is removed and the stream
    // destroyed, so no later request picks it up.
    if (theError && theError->code() != HTAuthenticationErrorType &&
        theError->code() != HTTooMuchRedirectionErrorType) {
        {
            std::lock_guard<std::recursive_mutex> lock(g.connectionsLock);
            if (mConnectionInfo) {
                mConnectionInfo->hasRequest = false;
                auto& pool = g.pool;
                pool.erase(std::remove(pool.begin(), pool.end(), mConnectionInfo), pool.end());
            }
        }
        destroyReadStream();
    }
    if (mConnectionCanBeReused && mConnectionInfo) {
        std::lock_guard<std::recursive_mutex> lock(g.connectionsLock);
        // A kept connection gets a new lease from now: with 60 seconds and a clock at 1000, it
        // expires at 1060. The monotonic clock is not moved by changes to the wall time.
        mConnectionInfo->expires = pf::Clock::monotonicTime() + mPersistentConnectionTimeoutSeconds;
    }
    if (!first || answeredFromCache) return;
    std::shared_ptr<HTRequest> reporter = me;
    // A helper's failure is reported by its main request, whose delegate and blocks are the ones
    // waiting for the result.
    if (auto main = mainRequest()) reporter = main;
    reporter->deliver([](HTRequest& r) { r.reportFailure(); });
    // A failure before the start leaves the operation unfinished here; mainLocked() finds the
    // recorded error later and finishes it then.
    if (mInProgress) markAsFinished();
}

// The two property locks are taken one after the other, not nested, so two requests cannot block
// each other here.
void HTRequest::recordError(const std::shared_ptr<pf::Error>& theError) {
    {
        std::lock_guard<std::mutex> lock(mPropertyLock);
        mError = theError;
    }
    if (auto main = mainRequest()) {
        std::lock_guard<std::mutex> lock(main->mPropertyLock);
        main->mError = theError;
    }
}

// A helper ends silently, and a recorded failure rules out a success report. reportFinished()
// tests both again because an error may be recorded before the main thread runs it.
void HTRequest::requestFinished() {
    if (error() || mainRequest()) return;
    deliver([](HTRequest& r) { r.reportFinished(); });
}

// Keeps a reference to itself, because finishing the operation may let go of the last other one.
void HTRequest::markAsFinished() {
    auto me = self();
    if (mInProgress) {
        mInProgress = false;
        mFinishedFlag = true;
    } else {
        mInProgress = false;
        mFinishedFlag = true;
    }
    // start() marked the operation as executing, so it ends through finish(). A synchronous start
    // does not do that and only has the finished state set.
    if (isExecuting()) {
        finish();
    } else if (!isFinished()) {
        setFinished(true);
    }
    // Stops the loop of the calling thread, so that startSynchronous() gets to test complete()
    // again.
    pf::RunLoop::current()->stop();
}

// ---------------------------------------------------------------------------------------------------------------
// Callback delivery (main thread)

void HTRequest::deliver(std::function<void(HTRequest&)> fn) {
    auto me = self();
    pf::performOnMainThread(
        [me, fn = std::move(fn)] {
            PF_CHECK_MAIN_THREAD();
            fn(*me);
        },
        pf::Thread::isMainThread());
}

// The order is delegate, queue object, block. The block is copied under its lock and called after
// unlocking, so it may change or release the request's blocks itself.
void HTRequest::requestStarted() {
    deliver([](HTRequest& r) {
        if (r.error() || r.mainRequest()) return;
        if (auto d = r.delegate(); d && r.didStartSelector) r.didStartSelector(*d, r);
        if (auto q = r.queue()) q->requestStarted(r);
        Block b;
        {
            std::lock_guard<std::mutex> l(r.mBlocksLock);
            b = r.mStartedBlock;
        }
        if (b) b();
    });
}

// The headers are captured by value, because the caller's object may have changed by the time the
// main thread gets there.
void HTRequest::requestReceivedResponseHeaders(const pf::HTTPHeaders& headers) {
    deliver([headers](HTRequest& r) {
        if (r.error() || r.mainRequest()) return;
        if (auto d = r.delegate(); d && r.didReceiveResponseHeadersSelector)
            r.didReceiveResponseHeadersSelector(*d, r, headers);
        if (auto q = r.queue()) q->requestDidReceiveResponseHeaders(r, headers);
        HeadersBlock b;
        {
            std::lock_guard<std::mutex> l(r.mBlocksLock);
            b = r.mHeadersReceivedBlock;
        }
        if (b) b(headers);
    });
}

void HTRequest::requestRedirected() {
    deliver([](HTRequest& r) {
        if (r.error() || r.mainRequest()) return;
        if (auto d = r.delegate()) d->requestRedirected(r);
        Block b;
        {
            std::lock_guard<std::mutex> l(r.mBlocksLock);
            b = r.mRequestRedirectedBlock;
        }
        if (b) b();
    });
}

void HTRequest::requestWillRedirectToURL(const std::shared_ptr<pf::URL>& newURL) {
    deliver([newURL](HTRequest& r) {
        if (r.error() || r.mainRequest()) return;
        if (auto d = r.delegate(); d && r.willRedirectSelector) r.willRedirectSelector(*d, r, newURL);
        if (auto q = r.queue()) q->requestWillRedirectToURL(r, newURL);
    });
}

// The closure holds its own copy of the bytes, so the caller can reuse its buffer at once. There
// is no test for an error here: data that arrived before a failure is still passed on.
void HTRequest::passOnReceivedData(const std::string& bytes) {
    deliver([bytes](HTRequest& r) {
        if (auto d = r.delegate(); d && r.didReceiveDataSelector) r.didReceiveDataSelector(*d, r, bytes);
        DataBlock b;
        {
            std::lock_guard<std::mutex> l(r.mBlocksLock);
            b = r.mDataReceivedBlock;
        }
        if (b) b(bytes);
    });
}

void HTRequest::reportFinished() {
    PF_CHECK_MAIN_THREAD();
    if (error() || mainRequest()) return;
    if (auto d = delegate(); d && didFinishSelector) didFinishSelector(*d, *this);
    if (auto q = queue()) q->requestFinished(*this);
    Block b;
    {
        std::lock_guard<std::mutex> l(mBlocksLock);
        b = mCompletionBlock;
    }
    if (b) b();
}

// Does not look for a main request, since failWithError() has already chosen who reports.
void HTRequest::reportFailure() {
    PF_CHECK_MAIN_THREAD();
    if (auto d = delegate(); d && didFailSelector) didFailSelector(*d, *this);
    if (auto q = queue()) q->requestFailed(*this);
    Block b;
    {
        std::lock_guard<std::mutex> l(mBlocksLock);
        b = mFailureBlock;
    }
    if (b) b();
}
