/*
 * Declares a request that carries its settings, its running state and its response in one object.
 * Callers create it through a factory, set it up, start it once on the shared queue or the calling
 * thread, and then read the results. Internally, setup, connection, response and progress steps
 * run on the request's thread, while reports are posted to the main thread. Separate locks cover
 * running work, results, delegates and blocks, and atomics cover the flags and counters that other
 * threads poll. Ownership by a shared_ptr is required throughout, as posted work holds a reference
 * to the request.
 */
#pragma once

#include "http/HTCacheDelegate.h"
#include "http/HTRequestDelegate.h"
#include "http/HTRequestErrors.h"
#include "platform/base/Operation.h"
#include "platform/base/SequenceChecker.h"
#include "platform/foundation/UniqueFd.h"
#include "platform/net/HTTPCookie.h"
#include "platform/net/HTTPHeaders.h"
#include "platform/net/ProxyResolver.h"
#include "platform/net/SegmentedInputStream.h"
#include "platform/net/TextEncoding.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pf {
// Forward declarations are enough because the class holds these types through shared_ptr or only
// names them in signatures. Types held by value, such as UniqueFd and HTTPHeaders, need their
// headers above.
class Dictionary;
class Error;
class HTTPAuthentication;
class HTTPMessage;
class HTTPReadStream;
class InputStream;
class Object;
class OperationQueue;
class RunLoop;
class Thread;
class Timer;
class URL;
} // namespace pf

class HTDataDecompressor;
class HTInputStream;
struct HTConnectionRecord;

// An entry of a session credentials store. Server entries name the URL (and the realm when the request had one);
// proxy entries name the proxy's host and port. Entries saved after pre-emptive Basic credentials were accepted
// hold no authentication object.
struct HTSessionCredentials {
    std::shared_ptr<pf::HTTPAuthentication> authentication;
    std::shared_ptr<pf::Dictionary> credentials;
    std::shared_ptr<pf::URL> url;
    std::string authenticationScheme;
    // No value means that no realm was known for the entry, which is not the same as a realm with
    // an empty name.
    std::optional<std::string> authenticationRealm;
    std::string host;
    // Stays 0 in server entries, which are identified by their URL instead.
    int port = 0;
};

// startSynchronous() runs the caller's loop in this mode; asynchronous requests use the platform's
// default mode.
inline constexpr const char* HTRequestRunLoopMode = "HTRequestRunLoopMode";

// One HTTP/1.1 request with its response, run as a concurrent operation: started on the shared queue
// (asynchronous) or on the calling thread (synchronous), it does its network work on the HTTP network thread (or
// the calling thread) and reports every event to its delegate, its queue object and its blocks on the main thread.
class HTRequest : public pf::Operation {
public:
    using Block = std::function<void()>;
    using HeadersBlock = std::function<void(const pf::HTTPHeaders&)>;
    using DataBlock = std::function<void(const std::string&)>;
    using ProgressBlock = std::function<void(unsigned long long size, unsigned long long total)>;
    using SizeBlock = std::function<void(long long size)>;
    // Delegate callbacks that can be pointed elsewhere; the defaults call the HTRequestDelegate operations.
    using Selector = std::function<void(HTRequestDelegate&, HTRequest&)>;
    using HeadersSelector = std::function<void(HTRequestDelegate&, HTRequest&, const pf::HTTPHeaders&)>;
    using RedirectSelector = std::function<void(HTRequestDelegate&, HTRequest&, const std::shared_ptr<pf::URL>&)>;
    using DataSelector = std::function<void(HTRequestDelegate&, HTRequest&, const std::string&)>;

    // --- Creation
    static std::shared_ptr<HTRequest> requestWithURL(const std::shared_ptr<pf::URL>& url);
    // Passing a null cache turns caching off for this request even when a class-wide default cache
    // is set.
    static std::shared_ptr<HTRequest> requestWithURL(const std::shared_ptr<pf::URL>& url,
                                                     const std::shared_ptr<HTCacheDelegate>& cache,
                                                     int cachePolicy = HTUseDefaultCachePolicy);
    ~HTRequest() override;
    // A new request of the same class for the same URL carrying the copied settings.
    virtual std::shared_ptr<HTRequest> copy() const;
    // A HEAD request for this request's URL that reports to this request.
    std::shared_ptr<HTRequest> HEADRequest();

    // --- Starting and stopping
    void startAsynchronous();
    // Blocks the caller until the request is complete. It returns nothing, so the outcome has to
    // be read from error() and the response getters afterwards.
    void startSynchronous();
    void start() override;
    // start() returns as soon as the work is posted, so the operation ends when markAsFinished()
    // is called and not when start() returns. Every path through a running request has to get
    // there.
    bool isConcurrent() const override { return true; }
    // Reads the same flag as inProgress(). It differs from the operation's own isExecuting(),
    // which a synchronous start does not set.
    bool isExecutingRequest() const { return mInProgress.load(); }
    bool isCancelled() const override;
    // A running request that is cancelled ends as a failure with the cancelled error, so the
    // failure callbacks still run. Use clearDelegatesAndCancel() when nobody should hear of it.
    void cancel() override;
    void clearDelegatesAndCancel();

    // --- Class-wide
    static std::shared_ptr<pf::OperationQueue> sharedQueue();
    static std::shared_ptr<pf::Thread> threadForRequest(HTRequest* request = nullptr);
    static double defaultTimeOutSeconds();
    static void setDefaultTimeOutSeconds(double seconds);
    static std::shared_ptr<HTCacheDelegate> defaultCache();
    static void setDefaultCache(std::shared_ptr<HTCacheDelegate> cache);
    static bool isNetworkInUse();
    static void setShouldUpdateNetworkActivityIndicator(bool update);
    static bool isNetworkActivityIndicatorVisible();
    static bool isMultitaskingSupported() { return false; }
    static std::string base64forData(const std::string& bytes);
    // Seconds since the reference date, or nullopt-like NaN when the text is no HTTP date.
    static double dateFromRFC1123String(const std::string& text);
    static std::string defaultUserAgentString();
    static std::string mimeTypeForFileAtPath(const std::string& path);
    static std::vector<pf::HTTPCookie> sessionCookies();
    static void setSessionCookies(const std::vector<pf::HTTPCookie>& cookies);
    static void addSessionCookie(const pf::HTTPCookie& cookie);
    static void clearSession();
    static void expirePersistentConnections();
    // Closes and forgets every pooled connection (tests start each case from an empty pool).
    static void resetPersistentConnectionsForTesting();
    static size_t persistentConnectionCount();
    // Bandwidth meter and throttle, shared by every request.
    static bool isBandwidthThrottled();
    static unsigned long maxBandwidthPerSecond();
    static void setMaxBandwidthPerSecond(unsigned long bytes);
    static void incrementBandwidthUsedInLastSecond(unsigned long bytes);
    static unsigned long averageBandwidthUsedPerSecond();
    static void measureBandwidthUsage();
    static unsigned long maxUploadReadLength();
    static void setShouldThrottleBandwidthForWWAN(bool throttle);
    static void throttleBandwidthForWWANUsingLimit(unsigned long limit);
    static bool isNetworkReachableViaWWAN();
    static void registerForNetworkReachabilityNotifications();
    static void unsubscribeFromNetworkReachabilityNotifications();
    static void reachabilityChanged();
    // The wake-up time of throttled connections (NaN when none).
    static double throttleWakeUpTime();
    // Forgets the meter's measurements, the wake-up time and every limit (tests start from a quiet meter).
    static void resetBandwidthMeterForTesting();
    // Session credential stores and the keychain.
    static std::vector<std::shared_ptr<HTSessionCredentials>> sessionCredentialsStore();
    static std::vector<std::shared_ptr<HTSessionCredentials>> sessionProxyCredentialsStore();
    static void storeAuthenticationCredentialsInSessionStore(const std::shared_ptr<HTSessionCredentials>& entry);
    static void storeProxyAuthenticationCredentialsInSessionStore(const std::shared_ptr<HTSessionCredentials>& entry);
    static void removeAuthenticationCredentialsFromSessionStore(const std::shared_ptr<pf::Dictionary>& credentials);
    static void
    removeProxyAuthenticationCredentialsFromSessionStore(const std::shared_ptr<pf::Dictionary>& credentials);
    static void saveCredentials(const std::string& user, const std::string& password, const std::string& host, int port,
                                const std::string& protocol, const std::string& realm);
    static void saveCredentialsForProxy(const std::string& user, const std::string& password, const std::string& host,
                                        int port, const std::string& realm);
    // nullptr when none is saved.
    static std::shared_ptr<pf::Dictionary>
    savedCredentialsForHost(const std::string& host, int port, const std::string& protocol, const std::string& realm);
    static std::shared_ptr<pf::Dictionary>
    savedCredentialsForProxy(const std::string& host, int port, const std::string& protocol, const std::string& realm);
    static void removeCredentialsForHost(const std::string& host, int port, const std::string& protocol,
                                         const std::string& realm);
    static void removeCredentialsForProxy(const std::string& host, int port, const std::string& realm);
    static bool removeFileAtPath(const std::string& path, std::shared_ptr<pf::Error>* error);
    // Proxies for the URL from an auto-configuration script: an empty list when the script cannot be fetched
    // (a direct connection), nullopt when the script fails.
    static std::optional<std::vector<pf::ProxyChoice>> proxiesForURL(const std::shared_ptr<pf::URL>& url,
                                                                     const std::shared_ptr<pf::URL>& pacURL);

    // --- Headers and body
    void addRequestHeader(const std::string& name, const std::string& value);
    void setupPostBody();
    void appendPostData(const std::string& bytes);
    void appendPostDataFromFile(const std::string& path);
    // mainLocked() calls this before it creates the message and stops when error() is set
    // afterwards, so an override signals trouble through failWithError(). It is not called for a
    // helper that has a main request.
    virtual void buildPostBody();
    // For a helper this runs on the main request first and then on the helper, so it must cope
    // with being called on a request that is not itself being started.
    void buildRequestHeaders();
    void applyCookieHeader();
    // Called after the cache has had its chance to answer and just before the headers are copied
    // into the message, so a request served from the cache does without it.
    void applyAuthorizationHeader();
    void updatePartialDownloadSize();
    void addBasicAuthenticationHeaderWithUsername(const std::string& user, const std::string& password);

    // --- Authentication
    void retryUsingSuppliedCredentials();
    void cancelAuthentication();
    std::shared_ptr<pf::Dictionary> findCredentials();
    std::shared_ptr<pf::Dictionary> findProxyCredentials();
    std::shared_ptr<HTSessionCredentials> findSessionAuthenticationCredentials();
    std::shared_ptr<HTSessionCredentials> findSessionProxyAuthenticationCredentials();
    bool applyCredentials(const std::shared_ptr<pf::Dictionary>& credentials);
    bool applyProxyCredentials(const std::shared_ptr<pf::Dictionary>& credentials);
    std::shared_ptr<pf::HTTPAuthentication> requestAuthentication() const { return mRequestAuthentication; }
    std::shared_ptr<pf::HTTPAuthentication> proxyAuthentication() const { return mProxyAuthentication; }
    std::shared_ptr<pf::Dictionary> requestCredentials() const { return mRequestCredentials; }
    std::shared_ptr<pf::Dictionary> proxyCredentials() const { return mProxyCredentials; }
    const std::string& authenticationScheme() const { return mAuthenticationScheme; }
    const std::string& proxyAuthenticationScheme() const { return mProxyAuthenticationScheme; }
    const std::string& authenticationRealm() const { return mAuthenticationRealm; }
    const std::string& proxyAuthenticationRealm() const { return mProxyAuthenticationRealm; }
    int authenticationRetryCount() const { return mAuthenticationRetryCount; }
    int proxyAuthenticationRetryCount() const { return mProxyAuthenticationRetryCount; }
    const std::string& proxyUsername() const { return mProxyUsername; }
    void setProxyUsername(const std::string& v) { mProxyUsername = v; }
    const std::string& proxyPassword() const { return mProxyPassword; }
    void setProxyPassword(const std::string& v) { mProxyPassword = v; }
    const std::string& proxyDomain() const { return mProxyDomain; }
    void setProxyDomain(const std::string& v) { mProxyDomain = v; }
    bool shouldPresentCredentialsBeforeChallenge() const { return mShouldPresentCredentialsBeforeChallenge; }
    void setShouldPresentCredentialsBeforeChallenge(bool v) { mShouldPresentCredentialsBeforeChallenge = v; }
    bool shouldPresentAuthenticationDialog() const { return mShouldPresentAuthenticationDialog; }
    void setShouldPresentAuthenticationDialog(bool v) { mShouldPresentAuthenticationDialog = v; }
    bool shouldPresentProxyAuthenticationDialog() const { return mShouldPresentProxyAuthenticationDialog; }
    void setShouldPresentProxyAuthenticationDialog(bool v) { mShouldPresentProxyAuthenticationDialog = v; }

    // --- Response
    // The body (inflated when it came compressed), without a copy; valid until the request starts again.
    const std::string& responseData(bool* present = nullptr) const;
    // The flag is optional and lets a caller tell a missing body from an empty one, which the
    // string alone cannot show.
    std::string responseString(bool* present = nullptr) const;
    bool isResponseCompressed() const;
    void redirectToURL(const std::shared_ptr<pf::URL>& url);
    static void parseMimeType(std::string* mimeType, pf::TextEncoding* encoding, const std::string& contentType);

    // --- Blocks
    void setStartedBlock(Block b);
    void setHeadersReceivedBlock(HeadersBlock b);
    void setCompletionBlock(Block b);
    void setFailedBlock(Block b);
    void setDataReceivedBlock(DataBlock b);
    void setRequestRedirectedBlock(Block b);
    void setBytesReceivedBlock(ProgressBlock b);
    void setBytesSentBlock(ProgressBlock b);
    void setDownloadSizeIncrementedBlock(SizeBlock b);
    void setUploadSizeIncrementedBlock(SizeBlock b);
    void setAuthenticationNeededBlock(Block b);
    void setProxyAuthenticationNeededBlock(Block b);

    // --- Properties
    std::shared_ptr<pf::URL> url() const;
    void setURL(const std::shared_ptr<pf::URL>& url);
    std::shared_ptr<pf::URL> originalURL() const;
    std::shared_ptr<HTRequestDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<HTRequestDelegate>& delegate);
    std::shared_ptr<HTRequestDelegate> queue() const;
    void setQueue(const std::shared_ptr<HTRequestDelegate>& queue);
    std::shared_ptr<HTProgressDelegate> uploadProgressDelegate() const;
    void setUploadProgressDelegate(const std::shared_ptr<HTProgressDelegate>& d);
    std::shared_ptr<HTProgressDelegate> downloadProgressDelegate() const;
    void setDownloadProgressDelegate(const std::shared_ptr<HTProgressDelegate>& d);

    // initWithURL() fills these in. Setting one to an empty function silences that callback on the
    // delegate, while the queue object and the block still receive the event. They are read on the
    // main thread and have no lock, so set them before the start.
    Selector didStartSelector, didFinishSelector, didFailSelector;
    HeadersSelector didReceiveResponseHeadersSelector;
    RedirectSelector willRedirectSelector;
    DataSelector didReceiveDataSelector;

    // Null as long as no failure has been recorded. On a main request it may also hold the failure
    // of its helper.
    std::shared_ptr<pf::Error> error() const;
    // True does not mean success: failWithError() sets it as well, even when a stored copy then
    // answers the request. Test error() to tell the outcomes apart.
    bool complete() const { return mComplete.load(); }
    // Null before any response headers are stored. The pointer is fetched under mPropertyLock, but
    // the headers behind it are shared with the request, so treat them as read-only.
    std::shared_ptr<pf::HTTPHeaders> responseHeaders() const;
    const pf::HTTPHeaders& requestHeaders() const { return mRequestHeaders; }
    void setRequestHeaders(const pf::HTTPHeaders& headers) { mRequestHeaders = headers; }
    // Returns the request's own list, not a copy, so callers can add cookies in place before the
    // start.
    std::vector<pf::HTTPCookie>& requestCookies() { return mRequestCookies; }
    void setRequestCookies(const std::vector<pf::HTTPCookie>& c) { mRequestCookies = c; }
    std::vector<pf::HTTPCookie> responseCookies() const;
    int responseStatusCode() const { return mResponseStatusCode.load(); }
    std::string responseStatusMessage() const;
    // The body as received, without a copy; valid until the request starts again.
    const std::string& rawResponseData() const;
    pf::TextEncoding responseEncoding() const { return mResponseEncoding; }
    pf::TextEncoding defaultResponseEncoding() const { return mDefaultResponseEncoding; }
    void setDefaultResponseEncoding(pf::TextEncoding e) { mDefaultResponseEncoding = e; }

    double timeOutSeconds() const { return mTimeOutSeconds.load(); }
    // The field is atomic, so unlike most settings the limit may be changed from another thread
    // while the request runs.
    void setTimeOutSeconds(double s) { mTimeOutSeconds = s; }
    const std::string& requestMethod() const { return mRequestMethod; }
    void setRequestMethod(const std::string& m) { mRequestMethod = m; }
    std::shared_ptr<std::string> postBody() const { return mPostBody; }
    // The string is shared with the caller, not copied: changing it later changes the request's
    // body too. A null pointer removes the body.
    void setPostBody(std::shared_ptr<std::string> body) { mPostBody = std::move(body); }
    unsigned long long contentLength() const { return mContentLength.load(); }
    unsigned long long postLength() const { return mPostLength.load(); }
    unsigned long long totalBytesRead() const { return mTotalBytesRead.load(); }
    unsigned long long totalBytesSent() const { return mTotalBytesSent.load(); }
    unsigned long long partialDownloadSize() const { return mPartialDownloadSize.load(); }
    // Null for an ordinary request. It also becomes null once the main request is destroyed; from
    // then on the helper counts as ordinary and reports its own events.
    std::shared_ptr<HTRequest> mainRequest() const { return mMainRequest.lock(); }

    bool useCookiePersistence() const { return mUseCookiePersistence; }
    // Settings kept in plain fields like this one have no lock, and the request's thread reads
    // them from main() onwards. Set them before the request starts.
    void setUseCookiePersistence(bool v) { mUseCookiePersistence = v; }
    bool useSessionPersistence() const { return mUseSessionPersistence; }
    void setUseSessionPersistence(bool v) { mUseSessionPersistence = v; }
    bool useKeychainPersistence() const { return mUseKeychainPersistence; }
    void setUseKeychainPersistence(bool v) { mUseKeychainPersistence = v; }
    bool validatesSecureCertificate() const { return mValidatesSecureCertificate; }
    void setValidatesSecureCertificate(bool v) { mValidatesSecureCertificate = v; }
    bool allowCompressedResponse() const { return mAllowCompressedResponse; }
    void setAllowCompressedResponse(bool v) { mAllowCompressedResponse = v; }
    bool shouldWaitToInflateCompressedResponses() const { return mShouldWaitToInflateCompressedResponses; }
    void setShouldWaitToInflateCompressedResponses(bool v) { mShouldWaitToInflateCompressedResponses = v; }
    bool shouldCompressRequestBody() const { return mShouldCompressRequestBody; }
    void setShouldCompressRequestBody(bool v) { mShouldCompressRequestBody = v; }
    bool shouldStreamPostDataFromDisk() const { return mShouldStreamPostDataFromDisk; }
    void setShouldStreamPostDataFromDisk(bool v) { mShouldStreamPostDataFromDisk = v; }
    const std::string& postBodyFilePath() const { return mPostBodyFilePath; }
    void setPostBodyFilePath(const std::string& p) { mPostBodyFilePath = p; }
    bool didCreateTemporaryPostDataFile() const { return mDidCreateTemporaryPostDataFile; }
    const std::string& compressedPostBodyFilePath() const { return mCompressedPostBodyFilePath; }
    bool shouldRedirect() const { return mShouldRedirect; }
    void setShouldRedirect(bool v) { mShouldRedirect = v; }
    bool shouldUseRFC2616RedirectBehaviour() const { return mShouldUseRFC2616RedirectBehaviour; }
    void setShouldUseRFC2616RedirectBehaviour(bool v) { mShouldUseRFC2616RedirectBehaviour = v; }
    int redirectCount() const { return mRedirectCount.load(); }
    bool useHTTPVersionOne() const { return mUseHTTPVersionOne; }
    void setUseHTTPVersionOne(bool v) { mUseHTTPVersionOne = v; }
    bool shouldAttemptPersistentConnection() const { return mShouldAttemptPersistentConnection; }
    void setShouldAttemptPersistentConnection(bool v) { mShouldAttemptPersistentConnection = v; }
    double persistentConnectionTimeoutSeconds() const { return mPersistentConnectionTimeoutSeconds; }
    void setPersistentConnectionTimeoutSeconds(double s) { mPersistentConnectionTimeoutSeconds = s; }
    bool connectionCanBeReused() const { return mConnectionCanBeReused; }
    int numberOfTimesToRetryOnTimeout() const { return mNumberOfTimesToRetryOnTimeout; }
    void setNumberOfTimesToRetryOnTimeout(int n) { mNumberOfTimesToRetryOnTimeout = n; }
    int retryCount() const { return mRetryCount.load(); }
    long requestID() const { return mRequestID; }
    // The id of the connection record in use ("id"), 0 without one.
    long connectionID() const;
    int authenticationNeeded() const { return mAuthenticationNeeded.load(); }
    const std::string& downloadDestinationPath() const { return mDownloadDestinationPath; }
    void setDownloadDestinationPath(const std::string& p) { mDownloadDestinationPath = p; }
    const std::string& temporaryFileDownloadPath() const { return mTemporaryFileDownloadPath; }
    void setTemporaryFileDownloadPath(const std::string& p) { mTemporaryFileDownloadPath = p; }
    bool allowResumeForFileDownloads() const { return mAllowResumeForFileDownloads; }
    void setAllowResumeForFileDownloads(bool v) { mAllowResumeForFileDownloads = v; }
    const std::string& username() const { return mUsername; }
    void setUsername(const std::string& v) { mUsername = v; }
    const std::string& password() const { return mPassword; }
    void setPassword(const std::string& v) { mPassword = v; }
    const std::string& domain() const { return mDomain; }
    void setDomain(const std::string& v) { mDomain = v; }
    const std::string& proxyHost() const { return mProxyHost; }
    void setProxyHost(const std::string& v) { mProxyHost = v; }
    int proxyPort() const { return mProxyPort; }
    void setProxyPort(int v) { mProxyPort = v; }
    const std::string& proxyType() const { return mProxyType; }
    void setProxyType(const std::string& v) { mProxyType = v; }
    std::shared_ptr<pf::URL> PACurl() const { return mPACurl; }
    void setPACurl(const std::shared_ptr<pf::URL>& u) { mPACurl = u; }
    // Client identity: certificate and key (PEM), and further certificates sent after it.
    void setClientCertificateIdentity(const std::string& certificatePem, const std::string& privateKeyPem);
    void setClientCertificates(const std::vector<std::string>& pems) { mClientCertificates = pems; }
    bool showAccurateProgress() const { return mShowAccurateProgress; }
    void setShowAccurateProgress(bool v) { mShowAccurateProgress = v; }
    bool shouldResetUploadProgress() const { return mShouldResetUploadProgress; }
    void setShouldResetUploadProgress(bool v) { mShouldResetUploadProgress = v; }
    bool shouldResetDownloadProgress() const { return mShouldResetDownloadProgress; }
    void setShouldResetDownloadProgress(bool v) { mShouldResetDownloadProgress = v; }
    unsigned long long uploadBufferSize() const { return mUploadBufferSize; }
    std::shared_ptr<pf::Object> userInfo() const { return mUserInfo; }
    // The object is kept as given, while copy() duplicates it, so a copied request does not share
    // later changes to it.
    void setUserInfo(std::shared_ptr<pf::Object> info) { mUserInfo = std::move(info); }
    std::shared_ptr<HTCacheDelegate> downloadCache() const { return mDownloadCache; }
    // Replaces the default cache taken at creation. The pointer is dropped when a request with a
    // method other than GET starts, so downloadCache() can be null after the start.
    void setDownloadCache(std::shared_ptr<HTCacheDelegate> c) { mDownloadCache = std::move(c); }
    int cachePolicy() const { return mCachePolicy; }
    // A set of flags that can be combined. Zero leaves the choice to the cache, and the start then
    // stores the cache's own policy here.
    void setCachePolicy(int p) { mCachePolicy = p; }
    int cacheStoragePolicy() const { return mCacheStoragePolicy; }
    void setCacheStoragePolicy(int p) { mCacheStoragePolicy = p; }
    double secondsToCache() const { return mSecondsToCache; }
    void setSecondsToCache(double s) { mSecondsToCache = s; }
    // Cleared at each start, so it tells of the latest run only.
    bool didUseCachedResponse() const { return mDidUseCachedResponse; }
    const std::string& runLoopMode() const { return mRunLoopMode; }
    bool inProgress() const { return mInProgress.load(); }
    bool haveBuiltPostBody() const { return mHaveBuiltPostBody; }
    bool haveBuiltRequestHeaders() const { return mHaveBuiltRequestHeaders; }
    bool shouldContinueWhenAppEntersBackground() const { return mShouldContinueWhenAppEntersBackground; }
    void setShouldContinueWhenAppEntersBackground(bool v) { mShouldContinueWhenAppEntersBackground = v; }

    // --- Steps (public so the parts of the engine and tests can drive them)
    void performThrottling();
    void failWithError(const std::shared_ptr<pf::Error>& error);
    // Ends the operation for the queue and stops the run loop of the thread that calls it, so it
    // has to be called on the thread that runs the request.
    void markAsFinished();
    void requestFinished();

protected:
    // Protected so that requests are made through the factories: self() needs a shared_ptr owner,
    // which an object on the stack would not have.
    HTRequest();
    // Runs after construction rather than in the constructor, where a virtual call would not reach
    // a subclass's override. An override should call this version first, since it sets the
    // callbacks and defaults.
    virtual void initWithURL(const std::shared_ptr<pf::URL>& url);
    // A new empty request of the concrete class (for copies).
    virtual std::shared_ptr<HTRequest> makeEmpty() const;
    // Uses new because std::make_shared could not reach the protected constructor. The shared_ptr
    // made here is also what lets shared_from_this() work later.
    template <class T> static std::shared_ptr<T> makeRequest() { return std::shared_ptr<T>(new T()); }
    // Throws std::bad_weak_ptr when no shared_ptr owns the request, which is so in the constructor
    // and the destructor. The cast is needed because the shared pointer comes from the base class.
    std::shared_ptr<HTRequest> self() { return std::static_pointer_cast<HTRequest>(shared_from_this()); }

    // A body made of pieces in memory and whole files, sent in order without being gathered first.
    void setPostBodySegments(std::vector<pf::SegmentedInputStream::Segment> segments) {
        // Replaces any earlier list as a whole. copy() copies the list, so both requests describe
        // the same pieces and files.
        mPostBodySegments = std::move(segments);
    }

    // Guarded by mPropertyLock, which subclasses cannot reach: they should read it with error()
    // and set it through failWithError(), which also informs the main request and sends the
    // report.
    std::shared_ptr<pf::Error> mError;

private:
    friend class HTInputStream;
    friend struct HTRequestInternals;

    // Life cycle
    void main() override;
    // The caller must hold mCancelledLock. Platform exceptions may leave this method; main() turns
    // them into a failure.
    void mainLocked();
    // Does the actual work of cancel(). It takes the request lock itself and does nothing for a
    // request that is complete or already cancelled.
    void cancelOnRequestThread();
    // Records the failure on this request and on its main request, if any.
    void recordError(const std::shared_ptr<pf::Error>& theError);
    void releaseBlocksOnMainThread();
    void performOnRequestThread(std::function<void()> fn);
    // The function receives the request as an argument, so it need not capture a pointer of its
    // own; deliver() holds the reference for it.
    void deliver(std::function<void(HTRequest&)> fn);
    void requestStarted();
    void requestReceivedResponseHeaders(const pf::HTTPHeaders& headers);
    void requestRedirected();
    void requestWillRedirectToURL(const std::shared_ptr<pf::URL>& url);
    void passOnReceivedData(const std::string& bytes);
    // The two report methods check that they are on the main thread and call the receivers
    // directly. The request... methods above may be called from the request's thread and post
    // their event instead.
    void reportFinished();
    void reportFailure();

    // Connection
    void startRequest();
    void scheduleReadStream();
    void attachReadStreamClient();
    void unscheduleReadStream();
    // failWithError() calls this after it has let go of the connections lock and removed the
    // connection's record from the pool.
    void destroyReadStream();
    void setStatusTimer(const std::shared_ptr<pf::Timer>& timer);
    void updateStatus();
    void checkRequestStatus();
    bool shouldTimeOut();
    void handleStreamError();
    bool retryUsingNewConnection();
    // The destructor calls this too, so its code cannot rely on self() or on anything that needs a
    // shared_ptr owner.
    void cancelLoad();
    bool removeTemporaryDownloadFile();
    bool removeTemporaryUncompressedDownloadFile();
    bool removeTemporaryUploadFile();
    bool removeTemporaryCompressedUploadFile();
    bool configureProxies(const std::shared_ptr<pf::HTTPReadStream>& stream);

    // Response
    void handleNetworkEvent(unsigned event);
    void readResponseHeaders();
    void parseStringEncodingFromHeaders();
    void handleBytesAvailable();
    void handleStreamComplete();
    void performRedirect();
    // Answers from the cache; false (and nothing done) when the copy the cache promised cannot be read, unless
    // the policy forbids loading. With `renewCopy` (the server confirmed the copy) the copy is stored again, with a
    // new fetch date, before the request reports its end.
    bool useDataFromCache(bool renewCopy = false);
    void attemptToApplyCredentialsAndResume();
    void attemptToApplyProxyCredentialsAndResume();
    void authenticate(bool proxy);
    bool applyCredentialsFor(bool proxy, const std::shared_ptr<pf::Dictionary>& credentials);
    std::string authorizationTargetFor(bool proxy) const;
    bool willAskDelegateForCredentials();
    bool willAskDelegateForProxyCredentials();
    bool willAskDelegateFor(bool proxy);
    void askDelegateForCredentials();
    void askDelegateForProxyCredentials();
    void askDelegateFor(bool proxy);
    bool showAuthenticationDialog();
    bool showProxyAuthenticationDialog();
    bool showDialogFor(bool allowed);
    void saveCredentialsToKeychain(const std::shared_ptr<pf::Dictionary>& credentials);
    void saveProxyCredentialsToKeychain(const std::shared_ptr<pf::Dictionary>& credentials);
    void failAuthentication();
    void storeBasicCredentialsAfterSuccess();

    // Progress
    void updateProgressIndicators();
    void updateUploadProgress();
    void updateDownloadProgress();
    void incrementUploadSizeBy(long long amount);
    void incrementDownloadSizeBy(long long amount);
    void removeUploadProgressSoFar();
    void deliverProgress(bool upload, std::function<void(HTProgressDelegate&, HTRequest&)> call);
    void deliverFraction(bool upload, unsigned long long progress, unsigned long long total);

    // Per-request lock
    mutable std::recursive_mutex mCancelledLock;
    // Guards what other threads read as results: the error and the response's headers, cookies,
    // status message and data. It is separate from mCancelledLock, so these getters do not wait
    // while main() holds that one. It is not recursive: do not call error() or a similar getter
    // while holding it.
    mutable std::mutex mPropertyLock;
    // The delegates and the queue object: read on the main thread for every callback, so they do not wait for the
    // request thread's work under mCancelledLock.
    mutable std::mutex mDelegateLock;
    // The thread the request's stream and status timer live on, bound when the request starts.
    pf::SequenceChecker mRequestThreadChecker;

    // url() and setURL() use mCancelledLock for the first of these, and originalURL() for the
    // second. A change of URL clears the pending redirect target, which belonged to the old
    // address.
    std::shared_ptr<pf::URL> mURL, mOriginalURL, mRedirectURL, mPACurl;
    // Weak, so the request does not keep its delegate alive. A delegate that is gone is skipped,
    // while the queue object and the block still get their events.
    std::weak_ptr<HTRequestDelegate> mDelegate;
    // Held strongly, unlike the delegates: the object lives at least as long as the request refers
    // to it. clearDelegatesAndCancel() lets it go early.
    std::shared_ptr<HTRequestDelegate> mQueue;
    // Weak for the same reason as the delegate, and guarded by the same lock.
    std::weak_ptr<HTProgressDelegate> mUploadProgressDelegate, mDownloadProgressDelegate;
    bool mDelegateWasSet = false;

    std::string mUsername, mPassword, mDomain, mProxyUsername, mProxyPassword, mProxyDomain;
    std::string mProxyHost, mProxyType;
    int mProxyPort = 0;
    std::string mDownloadDestinationPath, mTemporaryFileDownloadPath, mTemporaryUncompressedDataDownloadPath;
    // Compared exactly with "GET" at the start, so another spelling such as "get" counts as a
    // different method and loses the cache.
    std::string mRequestMethod = "GET";
    // Null means that no body is held in memory. copy() gives the new request its own string for
    // the first of these and does not carry the compressed one.
    std::shared_ptr<std::string> mPostBody, mCompressedPostBody;
    std::vector<pf::SegmentedInputStream::Segment> mPostBodySegments;
    std::string mPostBodyFilePath, mCompressedPostBodyFilePath;
    pf::UniqueFd mPostBodyWriteFd;
    std::shared_ptr<pf::InputStream> mPostBodyReadStream;
    bool mShouldStreamPostDataFromDisk = false;
    bool mDidCreateTemporaryPostDataFile = false;
    bool mShouldCompressRequestBody = false;
    bool mHaveBuiltPostBody = false;
    bool mHaveBuiltRequestHeaders = false;

    // Gathers the headers until mainLocked() copies them into mRequest just before the exchange
    // starts. What is added later has no effect on that message.
    pf::HTTPHeaders mRequestHeaders;
    std::vector<pf::HTTPCookie> mRequestCookies;
    std::vector<pf::HTTPCookie> mResponseCookies;
    std::shared_ptr<pf::HTTPHeaders> mResponseHeaders;
    std::string mResponseStatusMessage;
    // Atomic so that the status can be read from any thread without mPropertyLock; 0 before any
    // response.
    std::atomic<int> mResponseStatusCode{0};
    // Null when there is no body data. rawResponseData() then refers to a static empty string.
    std::shared_ptr<std::string> mRawResponseData;
    mutable std::shared_ptr<std::string> mInflatedResponseData, mInflatedFrom; // mPropertyLock
    // ISO Latin 1 is what RFC 2616 assumed for text sent without a charset, so it is the starting
    // value for both encodings.
    pf::TextEncoding mResponseEncoding = pf::TextEncoding::isoLatin1();
    pf::TextEncoding mDefaultResponseEncoding = pf::TextEncoding::isoLatin1();

    // The 10 seconds only last until initWithURL(), which puts in the class-wide default.
    std::atomic<double> mTimeOutSeconds{10.0};
    // Atomic so that progress can be read from other threads without a lock. Each value is
    // consistent only by itself: two read one after the other may belong to different moments.
    // copy() carries the post length alone.
    std::atomic<unsigned long long> mContentLength{0}, mPostLength{0}, mTotalBytesRead{0}, mTotalBytesSent{0},
        mPartialDownloadSize{0}, mLastBytesRead{0}, mLastBytesSent{0};
    unsigned long long mUploadBufferSize = 0;
    bool mUpdatedProgress = false;
    bool mShowAccurateProgress = true;
    bool mShouldResetUploadProgress = true;
    bool mShouldResetDownloadProgress = true;

    bool mUseCookiePersistence = true;
    bool mUseSessionPersistence = true;
    bool mUseKeychainPersistence = false;
    // Certificate checks are on unless the setter turns them off. copy() and HEADRequest() carry
    // the choice, so a helper follows the same rule as its main request.
    bool mValidatesSecureCertificate = true;
    bool mAllowCompressedResponse = true;
    bool mShouldWaitToInflateCompressedResponses = true;
    bool mAllowResumeForFileDownloads = false;
    bool mShouldRedirect = true;
    bool mShouldUseRFC2616RedirectBehaviour = false;
    bool mUseHTTPVersionOne = false;
    bool mShouldAttemptPersistentConnection = true;
    double mPersistentConnectionTimeoutSeconds = 60.0;
    // Cancellation clears this before it fails the request, so an exchange that was cut short does
    // not get a new expiry time. When it is set, a failure that keeps the connection renews that
    // time.
    bool mConnectionCanBeReused = false;
    bool mShouldPresentCredentialsBeforeChallenge = true;
    // The two dialogs differ in their defaults: off for the server's credentials and on for the
    // proxy's.
    bool mShouldPresentAuthenticationDialog = false;
    bool mShouldPresentProxyAuthenticationDialog = true;
    bool mShouldContinueWhenAppEntersBackground = false;
    int mNumberOfTimesToRetryOnTimeout = 0;
    std::atomic<int> mRetryCount{0};
    std::atomic<int> mRedirectCount{0};
    std::atomic<int> mAuthenticationNeeded{0};
    long mRequestID = 0;
    // Shared with the connection pool, so its fields are changed under the connections lock of
    // HTRequestGlobals and not under a lock of this request. Null while no connection is assigned.
    std::shared_ptr<HTConnectionRecord> mConnectionInfo;

    // startSynchronous() tests this between passes of its loop, so each ending has to set it
    // before the loop is stopped. mainLocked() clears it at the start.
    std::atomic<bool> mComplete{false};
    // True from the start until markAsFinished(). failWithError() uses it to tell a failure during
    // a run, which must finish the operation, from one during setup, which is only recorded and
    // reported.
    std::atomic<bool> mInProgress{false};
    // Set near the end of a cancellation, when the failure has been recorded and the load stopped.
    // isCancelled() reads it under mCancelledLock, so other threads do not see a half-done
    // cancellation.
    std::atomic<bool> mCancelled{false};
    std::atomic<bool> mFinishedFlag{false};
    bool mDownloadComplete = false;
    bool mNeedsRedirect = false;
    bool mDidUseCachedResponse = false;

    // Shared with other requests that use the same cache, and kept alive by each of them.
    std::shared_ptr<HTCacheDelegate> mDownloadCache;
    // Zero until a policy is chosen by the caller or taken over from the cache at the start.
    int mCachePolicy = 0;
    int mCacheStoragePolicy = HTCacheForSessionDurationCacheStoragePolicy;
    double mSecondsToCache = 0;
    std::shared_ptr<pf::Object> mUserInfo;
    std::string mClientIdentityCertificate, mClientIdentityKey;
    std::vector<std::string> mClientCertificates;

    // Authentication
    std::shared_ptr<pf::HTTPAuthentication> mRequestAuthentication, mProxyAuthentication;
    std::shared_ptr<pf::Dictionary> mRequestCredentials, mProxyCredentials;
    std::string mAuthenticationScheme, mProxyAuthenticationScheme, mAuthenticationRealm, mProxyAuthenticationRealm;
    int mAuthenticationRetryCount = 0, mProxyAuthenticationRetryCount = 0;
    const void* mLastChallengeSeen = nullptr; // the challenge response the authentication objects were told of

    // Set by HEADRequest(). The event methods test it through mainRequest() to keep a helper
    // quiet, and recordError() uses it to pass the failure on.
    std::weak_ptr<HTRequest> mMainRequest;
    std::shared_ptr<HTRequest> mMainRequestStrong; // HEAD requests keep their main request alive

    // Connection state
    std::shared_ptr<pf::HTTPMessage> mRequest;
    std::shared_ptr<pf::HTTPReadStream> mReadStream;
    bool mReadStreamIsScheduled = false;
    // The destructor clears the timer before it stops the load and releases the blocks.
    std::shared_ptr<pf::Timer> mStatusTimer;
    double mLastActivityTime = 0; // on the monotonic clock; 0 = not set
    // initWithURL() sets the default mode and startSynchronous() its own. mainLocked() fills in
    // the default only when this is empty, so the choice made before main() stands.
    std::string mRunLoopMode;
    std::shared_ptr<pf::RunLoop> mRunLoop; // where the stream and timer live

    // Download files and inflation
    pf::UniqueFd mFileDownloadFd;
    pf::UniqueFd mInflatedFileDownloadFd;
    std::shared_ptr<HTDataDecompressor> mDataDecompressor;

    // Blocks
    std::mutex mBlocksLock;
    // Guarded by mBlocksLock and run from copies after unlocking. releaseBlocksOnMainThread()
    // empties them by name, so a block added here has to be added there as well.
    Block mStartedBlock, mCompletionBlock, mFailureBlock, mRequestRedirectedBlock, mAuthenticationNeededBlock,
        mProxyAuthenticationNeededBlock;
    HeadersBlock mHeadersReceivedBlock;
    DataBlock mDataReceivedBlock;
    ProgressBlock mBytesReceivedBlock, mBytesSentBlock;
    // The pointer to member says which block is meant, for example
    // &HTRequest::mUploadSizeIncrementedBlock, so one method can serve both upload and download.
    void deliverSizeIncrement(SizeBlock HTRequest::*block, long long amount);
    void deliverByteCount(ProgressBlock HTRequest::*block, long long amount, unsigned long long total);
    SizeBlock mDownloadSizeIncrementedBlock, mUploadSizeIncrementedBlock;
};
