// Opening the connection and watching it: read streams, TLS and proxy settings, the persistent-connection pool,
// the status timer with the idle time-out and its retries, stream errors and temporary files.
#include "http/HTInputStream.h"

#include "http/HTRequest.h"
#include "http/HTRequestGlobals.h"
#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/base/SequenceChecker.h"
#include "platform/base/Thread.h"
#include "platform/base/Timer.h"
#include "platform/foundation/AsciiText.h"
#include "platform/foundation/Error.h"
#include "platform/net/HTTPMessage.h"
#include "platform/net/HTTPReadStream.h"
#include "platform/net/HTTPResponse.h"
#include "platform/net/NetErrors.h"
#include "platform/net/URL.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An empty path counts as missing. The test is for existence alone, so a directory passes it too.
bool fileExists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// Called with the connections lock held, the running-request count just raised. An indicator already shown stays
// shown: no pending hide takes it away while a stream is scheduled.
void showIndicator() {
    if (HTRequestGlobals::get().indicatorVisible.load()) return;
    pf::performOnMainThread([] { HTRequestGlobals::get().indicatorVisible = true; }, pf::Thread::isMainThread());
}

// The indicator hides 0.5 s after the last stream was unscheduled, when no stream is scheduled by then. One hide is
// pending at a time: a newer request to hide moves its time instead of arranging another.
void armIndicatorHide();

// Main thread, from the pending hide's timer.
void hideIndicatorIfNeeded() {
    // Suppose the last stream goes at 10.0 s and another one comes and goes by 10.3 s. The hide
    // time moves from 10.5 to 10.8, the timer still fires at 10.5, finds the time not reached, and
    // a new timer is armed for the remaining 0.3 s.
    auto& g = HTRequestGlobals::get();
    {
        std::lock_guard<std::recursive_mutex> lock(g.connectionsLock);
        g.indicatorHideTimer.reset();
        // NAN stands for "no hide wanted". It is tested by itself because any comparison with NAN
        // is false.
        if (std::isnan(g.indicatorHideTime)) return;
        if (pf::Clock::monotonicTime() >= g.indicatorHideTime) {
            g.indicatorHideTime = NAN;
            // A stream scheduled during the wait keeps the indicator on. The pending hide is used
            // up either way, and the next drop to 0 asks for another.
            if (g.runningRequestCount == 0) g.indicatorVisible = false;
            return;
        }
    }
    armIndicatorHide(); // the time moved while the timer waited
}

// Main thread: a timer for the pending hide's time, unless one waits already.
void armIndicatorHide() {
    auto& g = HTRequestGlobals::get();
    double delay;
    {
        std::lock_guard<std::recursive_mutex> lock(g.connectionsLock);
        if (std::isnan(g.indicatorHideTime)) return;
        if (auto timer = g.indicatorHideTimer.lock(); timer && timer->isValid()) return;
        // The hide time may have passed before the main thread got here; the delay is then 0
        // rather than negative.
        delay = std::max(0.0, g.indicatorHideTime - pf::Clock::monotonicTime());
    }
    auto timer = pf::Timer::createWithInterval(delay, false, [](pf::Timer&) { hideIndicatorIfNeeded(); });
    {
        std::lock_guard<std::recursive_mutex> lock(g.connectionsLock);
        // Only a weak reference is kept, so the timer does not live on through the globals once it
        // has fired and been let go.
        g.indicatorHideTimer = timer;
    }
    pf::RunLoop::current()->addTimer(timer, pf::kRunLoopCommonModes);
}

// Called with the connections lock held, when an unscheduling has brought the count to 0.
void hideIndicatorAfterDelay() {
    auto& g = HTRequestGlobals::get();
    g.indicatorHideTime = pf::Clock::monotonicTime() + 0.5;
    if (auto timer = g.indicatorHideTimer.lock(); timer && timer->isValid()) return; // it waits for the new time
    pf::performOnMainThread([] { armIndicatorHide(); }, pf::Thread::isMainThread());
}

// Fetches a proxy auto-configuration script; false when it cannot be had.
bool fetchScript(const std::shared_ptr<pf::URL>& url, std::string* text) {
    std::string scheme = pf::asciiLowercase(url->scheme());
    if (scheme == "file") {
        std::ifstream in(url->path(), std::ios::binary);
        if (!in) return false;
        std::stringstream ss;
        ss << in.rdbuf();
        *text = ss.str();
        return true;
    }
    auto message = pf::HTTPMessage::createRequest("GET", url, pf::HTTPMessage::kHTTPVersion1_1);
    if (!message) return false;
    auto stream = pf::HTTPReadStream::create(message);
    // A private run-loop mode lets this one stream make progress while sources registered for
    // other modes, such as other requests' streams and timers, stay quiet during the nested run.
    const char* mode = "HTProxyScriptFetchMode";
    auto loop = pf::RunLoop::current();
    bool done = false;
    bool failed = false;
    std::string body;
    // The handler refers to local variables by reference. That works because it runs inside the
    // loop below, and the stream is closed before those variables go out of scope.
    stream->setClient(pf::HTTPReadStream::kEventHasBytesAvailable | pf::HTTPReadStream::kEventEndEncountered |
                          pf::HTTPReadStream::kEventErrorOccurred,
                      [&](pf::HTTPReadStream& s, pf::HTTPReadStream::Event e) {
                          if (e == pf::HTTPReadStream::kEventHasBytesAvailable) {
                              uint8_t buf[16384];
                              long n;
                              while ((n = s.read(buf, sizeof buf)) > 0)
                                  body.append(reinterpret_cast<char*>(buf), n);
                          } else {
                              failed = e == pf::HTTPReadStream::kEventErrorOccurred;
                              done = true;
                          }
                      });
    stream->scheduleInRunLoop(loop, mode);
    stream->open();
    while (!done) {
        // Finished means that the mode has nothing left to wait for. Without this exit the loop
        // would spin forever if the stream dropped out before reporting its end.
        if (loop->runMode(mode, pf::kDistantFuture) == pf::RunLoop::RunResult::Finished) break;
    }
    auto response = stream->responseHeader();
    stream->close();
    // An error page can arrive without a stream error, so the status is checked as well; anything
    // but 200 is not taken for a script.
    if (!done || failed || !response || response->statusCode() != 200) return false;
    *text = body;
    return true;
}

} // namespace

// Tells two outcomes apart for configureProxies: an empty list, also given when the script cannot
// be fetched, means going on without a proxy, while an empty optional makes the request fail.
std::optional<std::vector<pf::ProxyChoice>> HTRequest::proxiesForURL(const std::shared_ptr<pf::URL>& url,
                                                                     const std::shared_ptr<pf::URL>& pacURL) {
    std::string script;
    if (!url || !pacURL || !fetchScript(pacURL, &script)) return std::vector<pf::ProxyChoice>{};
    return pf::ProxyResolver::evaluateScript(script, *url);
}

// Returns 0 while the request has no connection record. The lock is needed because records are
// shared through the pool.
long HTRequest::connectionID() const {
    auto& g = HTRequestGlobals::get();
    std::lock_guard<std::recursive_mutex> lock(g.connectionsLock);
    return mConnectionInfo ? mConnectionInfo->id : 0;
}

// Closes and drops idle records that have run out or never received an expiry time. Records in use
// stay, whatever their time says. The connections lock is recursive, so startRequest can call this
// while holding it.
void HTRequest::expirePersistentConnections() {
    auto& g = HTRequestGlobals::get();
    std::lock_guard<std::recursive_mutex> lock(g.connectionsLock);
    double now = pf::Clock::monotonicTime();
    for (auto it = g.pool.begin(); it != g.pool.end();) {
        auto& r = *it;
        if (!r->hasRequest && (std::isnan(r->expires) || r->expires <= now)) {
            if (r->stream) r->stream->close();
            it = g.pool.erase(it);
        } else {
            ++it;
        }
    }
}

void HTRequest::resetPersistentConnectionsForTesting() {
    auto& g = HTRequestGlobals::get();
    std::lock_guard<std::recursive_mutex> lock(g.connectionsLock);
    for (auto& r : g.pool) {
        // A stream still in use is left open for its request, which keeps its own reference to the
        // record; only the pool forgets it.
        if (r->stream && !r->hasRequest) r->stream->close();
    }
    g.pool.clear();
}

size_t HTRequest::persistentConnectionCount() {
    auto& g = HTRequestGlobals::get();
    std::lock_guard<std::recursive_mutex> lock(g.connectionsLock);
    return g.pool.size();
}

// Finds the proxy and hands it to the stream; on false the request has already been failed. A host
// or port that is already set skips the lookup. A host found here is stored in the same members,
// so a restart of the request uses it again without asking.
bool HTRequest::configureProxies(const std::shared_ptr<pf::HTTPReadStream>& stream) {
    auto u = url();
    if (mProxyHost.empty() && mProxyPort == 0) {
        std::optional<std::vector<pf::ProxyChoice>> proxies;
        if (mPACurl) {
            proxies = proxiesForURL(u, mPACurl);
        } else {
            std::string pac;
            auto system = pf::ProxyResolver::systemProxiesForURL(*u, &pac);
            if (!pac.empty()) {
                auto pacURL = pf::URL::create(pac);
                // A configured script address that does not parse is treated as a failure, unlike
                // a script that merely cannot be fetched, which yields an empty list.
                proxies = pacURL ? proxiesForURL(u, pacURL) : std::optional<std::vector<pf::ProxyChoice>>{};
            } else {
                proxies = system;
            }
        }
        if (!proxies) {
            failWithError(makeRequestError(HTInternalErrorWhileBuildingRequestType,
                                           "Unable to obtain information on proxy servers needed for request"));
            return false;
        }
        if (!proxies->empty()) {
            // Only the first choice is used; later entries are not tried if this proxy fails.
            auto& first = proxies->front();
            mProxyHost = first.host;
            mProxyPort = first.port;
            switch (first.kind) {
            case pf::ProxyChoice::Kind::Direct:
                mProxyType.clear();
                break;
            case pf::ProxyChoice::Kind::HTTP:
                mProxyType = "HTTP";
                break;
            case pf::ProxyChoice::Kind::HTTPS:
                mProxyType = "HTTPS";
                break;
            case pf::ProxyChoice::Kind::SOCKS:
                mProxyType = "SOCKS";
                break;
            }
        }
    }
    if (!mProxyHost.empty() && mProxyPort != 0) {
        if (mProxyType.empty()) mProxyType = "HTTP";
        pf::ProxySettings p;
        p.host = mProxyHost;
        p.port = mProxyPort;
        std::string t = pf::asciiLowercase(mProxyType);
        // Apart from SOCKS, the type follows the scheme of the requested URL and not the proxy's
        // kind: an https URL selects HTTPS even where mProxyType says "HTTP".
        if (t == "socks")
            p.type = pf::ProxySettings::Type::SOCKS;
        else if (pf::asciiLowercase(u->scheme()) == "https")
            p.type = pf::ProxySettings::Type::HTTPS;
        else
            p.type = pf::ProxySettings::Type::HTTP;
        stream->setProxy(p);
    }
    return true;
}

// Runs one attempt from a clean state, and is also the way back in for time-outs and lost
// connections. The order matters: body stream, read stream, TLS, proxy, pool record, scheduling,
// client, open. Retry counts, the request number and the connection record outlive an attempt.
void HTRequest::startRequest() {
    auto& g = HTRequestGlobals::get();
    if (isCancelled()) return;
    // Holds a reference for the whole method, so that callbacks made on the way cannot free the
    // request under it.
    auto me = self();
    requestStarted();
    mDownloadComplete = false;
    mComplete = false;
    mTotalBytesRead = 0;
    mLastBytesRead = 0;
    // Only the first hop records the original URL; after a redirect, mURL is already another one.
    if (mRedirectCount == 0) {
        std::lock_guard<std::recursive_mutex> lock(mCancelledLock);
        mOriginalURL = mURL;
    }
    // Bytes reported by an earlier attempt are taken back before the count is cleared, as the body
    // is about to be sent from its start again.
    if (mLastBytesSent > 0) removeUploadProgressSoFar();
    mLastBytesSent = 0;
    mContentLength = 0;
    {
        std::lock_guard<std::mutex> lock(mPropertyLock);
        mResponseHeaders.reset();
        // The presence of this buffer later tells cancelLoad that the response was kept in memory;
        // a download to a file has none.
        if (mDownloadDestinationPath.empty()) mRawResponseData = std::make_shared<std::string>();
    }
    mReadStreamIsScheduled = false;

    // 3. The stream, with the body read through a counting stream.
    mPostBodyReadStream.reset();
    // Follows the same preference as buildPostBody, segments before file before memory. With no
    // body the stream stays null and the read stream is created without one.
    if (!mPostBodySegments.empty()) {
        mPostBodyReadStream =
            HTInputStream::inputStreamWithStream(pf::SegmentedInputStream::create(mPostBodySegments), me);
    } else if (mShouldStreamPostDataFromDisk && fileExists(mPostBodyFilePath)) {
        const std::string& path = (!mCompressedPostBodyFilePath.empty() && fileExists(mCompressedPostBodyFilePath))
                                      ? mCompressedPostBodyFilePath
                                      : mPostBodyFilePath;
        mPostBodyReadStream = HTInputStream::inputStreamWithFileAtPath(path, me);
    } else if (mPostBody && !mPostBody->empty()) {
        auto bytes = (mShouldCompressRequestBody && mCompressedPostBody) ? mCompressedPostBody : mPostBody;
        mPostBodyReadStream = HTInputStream::inputStreamWithData(bytes, me);
    }
    mReadStream = pf::HTTPReadStream::create(mRequest, mPostBodyReadStream);
    if (!mReadStream) {
        failWithError(makeRequestError(HTInternalErrorWhileBuildingRequestType, "Unable to create read stream"));
        return;
    }
    auto u = url();
    // 4. TLS
    if (pf::asciiLowercase(u->scheme()) == "https") {
        pf::TLSSettings tls;
        tls.validatesCertificateChain = mValidatesSecureCertificate;
        // The client's own certificate goes first, as the one the private key belongs to, followed
        // by the additional certificates.
        if (!mClientIdentityCertificate.empty()) {
            tls.certificateChainPem.push_back(mClientIdentityCertificate);
            tls.privateKeyPem = mClientIdentityKey;
            for (auto& c : mClientCertificates)
                tls.certificateChainPem.push_back(c);
        }
        mReadStream->setTLSSettings(tls);
    }
    // 5, 6. Proxies
    if (!configureProxies(mReadStream)) {
        // configureProxies has reported the error already; the stream was neither scheduled nor
        // opened, so dropping the reference is enough.
        mReadStream.reset();
        return;
    }
    // 7. Persistent connection
    std::shared_ptr<pf::HTTPReadStream> oldStream;
    {
        // One lock covers the search and the claim. If it were released in between, two requests
        // could pick the same idle record. Expired records go first, so the search cannot return
        // one.
        std::lock_guard<std::recursive_mutex> lock(g.connectionsLock);
        expirePersistentConnections();
        // Without a host and scheme there is nothing to match a pooled connection by, so the
        // request does without the pool.
        if (!u->hasHost() || u->host().empty() || u->scheme().empty()) {
            mConnectionInfo.reset();
            mShouldAttemptPersistentConnection = false;
        }
        if (mShouldAttemptPersistentConnection) {
            // A connection another request has taken meanwhile (while this one waited for credentials) is
            // theirs now: its stream must not be closed from here.
            if (mConnectionInfo && mConnectionInfo->hasRequest && mConnectionInfo->request != mRequestID)
                mConnectionInfo.reset();
            if (mConnectionInfo) {
                bool stays = mConnectionInfo->host == u->host() && mConnectionInfo->scheme == u->scheme() &&
                             mConnectionInfo->port == u->port() && !std::isnan(mConnectionInfo->expires) &&
                             mConnectionInfo->expires > pf::Clock::monotonicTime();
                // No expiry time has been set on this record yet, so there is none to exceed;
                // matching host, scheme and port are enough to keep it.
                bool fresh = std::isnan(mConnectionInfo->expires) && mConnectionInfo->host == u->host() &&
                             mConnectionInfo->scheme == u->scheme() && mConnectionInfo->port == u->port();
                if (!stays && !fresh) {
                    // Take a record expiring at 100. At 90 with the same host, scheme and port it
                    // is kept. At 101 it leaves the pool too. At 90 but for another host, only
                    // this request lets go of it, and the record stays in the pool.
                    if (!std::isnan(mConnectionInfo->expires) && mConnectionInfo->expires <= pf::Clock::monotonicTime())
                        g.pool.erase(std::remove(g.pool.begin(), g.pool.end(), mConnectionInfo), g.pool.end());
                    mConnectionInfo.reset();
                }
            }
            if (!mConnectionInfo) {
                for (auto& r : g.pool) {
                    if (!r->hasRequest && r->host == u->host() && r->scheme == u->scheme() && r->port == u->port())
                        mConnectionInfo = r; // the last match in pool order wins
                }
            }
            // The record's stream is replaced just below, so the old one is remembered here to be
            // closed once the lock is released and the new stream has been opened.
            if (mConnectionInfo && mConnectionInfo->stream) oldStream = mConnectionInfo->stream;
            if (!mConnectionInfo) {
                mConnectionInfo = std::make_shared<HTConnectionRecord>();
                mConnectionInfo->id = ++g.nextConnectionNumber;
                mConnectionInfo->host = u->host();
                mConnectionInfo->port = u->port();
                mConnectionInfo->scheme = u->scheme();
                g.pool.push_back(mConnectionInfo);
            }
            // The number is given once and kept over restarts. It is how the check above
            // recognises a record that this request itself still holds.
            if (mRequestID == 0) mRequestID = ++g.nextRequestNumber;
            mConnectionInfo->hasRequest = true;
            mConnectionInfo->request = mRequestID;
            mConnectionInfo->stream = mReadStream;
            mReadStream->setPersistent(true);
            mReadStream->setStreamID(mConnectionInfo->id);
        }
    }
    // 8. Schedule
    if (!mReadStreamIsScheduled) scheduleReadStream();
    // 9. Client and open
    attachReadStreamClient();
    bool opened = mReadStream->open();
    // 10. The old stream is let go after the new one has taken its connection.
    if (oldStream && oldStream != mReadStream) oldStream->close();
    if (opened) {
        // A request belonging to a main request leaves these progress totals to it. Without
        // accurate progress, the whole upload counts as 1 unit instead of its byte count.
        if (!mainRequest()) {
            if (mShouldResetUploadProgress) {
                incrementUploadSizeBy(mShowAccurateProgress ? static_cast<long long>(mPostLength.load()) : 1);
                deliverFraction(true, 0, 1);
            }
            if (mShouldResetDownloadProgress && mPartialDownloadSize == 0) deliverFraction(false, 0, 1);
        }
        mLastActivityTime = pf::Clock::monotonicTime();
        // The timer repeats every 0.25 s and holds the request only weakly. It does not prolong
        // the request's life, and stops itself once the request is gone.
        std::weak_ptr<HTRequest> w = me;
        auto timer = pf::Timer::createWithInterval(0.25, true, [w](pf::Timer& t) {
            if (auto r = w.lock())
                r->updateStatus();
            else
                t.invalidate();
        });
        setStatusTimer(timer);
        mRunLoop->addTimer(timer, mRunLoopMode);
    } else {
        // Cleared first so that destroyReadStream really closes the stream; otherwise it would
        // only drop its reference.
        mConnectionCanBeReused = false;
        destroyReadStream();
        failWithError(makeRequestError(HTInternalErrorWhileBuildingRequestType, "Unable to start HTTP connection"));
    }
}

// The stream gets a weak reference, since a strong one would form a cycle with mReadStream. As
// unscheduleReadStream removes the client, this has to be called again when a stream is scheduled
// anew.
void HTRequest::attachReadStreamClient() {
    std::weak_ptr<HTRequest> weak = self();
    mReadStream->setClient(pf::HTTPReadStream::kEventHasBytesAvailable | pf::HTTPReadStream::kEventErrorOccurred |
                               pf::HTTPReadStream::kEventEndEncountered,
                           [weak](pf::HTTPReadStream&, pf::HTTPReadStream::Event event) {
                               if (auto r = weak.lock()) r->handleNetworkEvent(event);
                           });
}

// Counts the stream as running exactly once: the scheduled flag turns a second call into a no-op.
// The run loop is chosen on the first scheduling and kept, so a later call from another thread
// does not move the request.
void HTRequest::scheduleReadStream() {
    if (!mReadStream || mReadStreamIsScheduled) return;
    auto& g = HTRequestGlobals::get();
    {
        std::lock_guard<std::recursive_mutex> lock(g.connectionsLock);
        ++g.runningRequestCount;
        if (g.shouldUpdateNetworkActivityIndicator) showIndicator();
    }
    mLastActivityTime = pf::Clock::monotonicTime();
    if (!mRunLoop) mRunLoop = pf::RunLoop::current();
    mReadStream->scheduleInRunLoop(mRunLoop, mRunLoopMode);
    mReadStreamIsScheduled = true;
}

// Undoes scheduleReadStream, including its count, and does nothing for a stream that is not
// scheduled. The client is removed as well, so no more events reach the request.
void HTRequest::unscheduleReadStream() {
    if (!mReadStream || !mReadStreamIsScheduled) return;
    auto& g = HTRequestGlobals::get();
    {
        std::lock_guard<std::recursive_mutex> lock(g.connectionsLock);
        if (g.runningRequestCount > 0) --g.runningRequestCount;
        if (g.runningRequestCount == 0 && g.shouldUpdateNetworkActivityIndicator) hideIndicatorAfterDelay();
    }
    mReadStream->setClient(0, nullptr);
    mReadStream->removeFromRunLoop();
    mReadStreamIsScheduled = false;
}

void HTRequest::destroyReadStream() {
    if (!mReadStream) return;
    unscheduleReadStream();
    // A reusable connection is left open: the pool record still refers to the stream, and the next
    // request on that record closes it after opening its own.
    if (!mConnectionCanBeReused) {
        mReadStream->removeFromRunLoop();
        mReadStream->close();
    }
    mReadStream.reset();
}

// Keeps at most one live timer. Passing null stops the status checks, and passing the current
// timer again leaves it running.
void HTRequest::setStatusTimer(const std::shared_ptr<pf::Timer>& timer) {
    if (mStatusTimer && mStatusTimer != timer) mStatusTimer->invalidate();
    mStatusTimer = timer;
}

void HTRequest::updateStatus() {
    auto me = self();
    checkRequestStatus();
    // The timer goes on ticking through retries, which replace it in startRequest, and ends when
    // the request is no longer in progress.
    if (!mInProgress) setStatusTimer(nullptr);
}

// Idle time counts only while the stream is scheduled, and a time-out of 0 or less turns the check
// off.
bool HTRequest::shouldTimeOut() {
    double timeout = mTimeOutSeconds;
    if (!mReadStream || !mReadStreamIsScheduled || mLastActivityTime == 0 || timeout <= 0) return false;
    double idle = pf::Clock::monotonicTime() - mLastActivityTime;
    if (idle <= timeout) return false;
    // Take a time-out of 10 s. Without a body the limit is 10 s. With a body the limit is 15 s
    // until more than mUploadBufferSize bytes have been sent, and 10 s from then on; a buffer size
    // of 0 keeps it at 15 s. So 12 s of silence early in an upload is tolerated.
    return mPostLength == 0 || (mUploadBufferSize > 0 && mTotalBytesSent > mUploadBufferSize) || idle > timeout * 1.5;
}

// One tick of the status timer, also run after a stream error: it throttles, handles a time-out,
// or refreshes the progress. It must run on the request's own thread, and the lock keeps a
// cancellation by another thread from coming in between.
void HTRequest::checkRequestStatus() {
    PF_CHECK_SEQUENCE(mRequestThreadChecker);
    auto me = self();
    std::unique_lock<std::recursive_mutex> lock(mCancelledLock);
    if (isCancelled() || mComplete) return;
    performThrottling();
    if (shouldTimeOut()) {
        // A limit of 2 allows three attempts in all: the first and two restarts. The third
        // time-out fails the request.
        if (mRetryCount < mNumberOfTimesToRetryOnTimeout) {
            updatePartialDownloadSize();
            if (mPartialDownloadSize > 0 && mRequest)
                mRequest->setHeaderField("Range", "bytes=" + std::to_string(mPartialDownloadSize.load()) + "-");
            ++mRetryCount;
            unscheduleReadStream();
            // startRequest can block while a proxy script is fetched, so the lock is given up
            // first; other threads waiting for it are not held up meanwhile.
            lock.unlock();
            startRequest();
            return;
        }
        failWithError(HTRequestGlobals::get().timedOutError);
        cancelLoad();
        // Makes later ticks return at the top, so the same time-out is not reported again.
        mComplete = true;
        return;
    }
    if (mReadStream) {
        if (mPostLength > 0) {
            mLastBytesSent = mTotalBytesSent.load();
            mTotalBytesSent = mReadStream->requestBytesWritten();
            if (mTotalBytesSent > mLastBytesSent) {
                // Sent bytes count as activity and restart the idle time, so a slow upload that
                // still moves does not time out.
                mLastActivityTime = pf::Clock::monotonicTime();
            }
        }
        updateProgressIndicators();
    }
}

// Ends the attempt after a stream failure, or starts it once more if the connection was lost.
void HTRequest::handleStreamError() {
    // Must be read before cancelLoad, which lets go of the stream and its error with it.
    auto streamError = mReadStream ? mReadStream->error() : nullptr;
    cancelLoad();
    // An error already recorded for the request is kept; the stream's failure does not replace it.
    if (!error()) {
        if (streamError) {
            const std::string& d = streamError->domain();
            long c = streamError->code();
            if ((d == pf::kPOSIXErrorDomain && (c == 57 || c == 32)) ||
                (d == pf::kCFErrorDomainCFNetwork && c == pf::kCFURLErrorNetworkConnectionLost)) {
                if (retryUsingNewConnection()) return;
            }
        }
        std::string description = "A connection failure occurred";
        // Both ends of the range belong to it. Outside it the general description stands alone,
        // and the stream's own error is passed along in either case.
        if (streamError && streamError->domain() == pf::kOSStatusErrorDomain && streamError->code() >= -9818 &&
            streamError->code() <= -9800)
            description = description + ": SSL problem (possibly a bad/expired/self-signed certificate)";
        failWithError(makeRequestError(HTConnectionFailureErrorType, description, streamError));
    }
    checkRequestStatus();
}

// Shares mRetryCount with the time-outs: it works only if nothing has been retried yet, and uses
// up one of the time-out retries. True means that a new attempt was started, not that it
// succeeded.
bool HTRequest::retryUsingNewConnection() {
    if (mRetryCount != 0) return false;
    auto& g = HTRequestGlobals::get();
    {
        std::lock_guard<std::recursive_mutex> lock(g.connectionsLock);
        if (mConnectionInfo) {
            mConnectionInfo->hasRequest = false;
            // The record must leave the pool, or startRequest could choose the connection that has
            // just failed.
            g.pool.erase(std::remove(g.pool.begin(), g.pool.end(), mConnectionInfo), g.pool.end());
            mConnectionInfo.reset();
        }
    }
    ++mRetryCount;
    startRequest();
    return true;
}

// Releases what an attempt holds: streams first, so that nothing still uses the buffers and files,
// then the received data and the temporary files.
void HTRequest::cancelLoad() {
    destroyReadStream();
    if (mPostBodyReadStream) {
        mPostBodyReadStream->close();
        mPostBodyReadStream.reset();
    }
    bool hadRaw;
    {
        // The lock is a plain mutex that must not be taken twice by one thread. It is therefore
        // held only for this block and released before the calls below and the second locking at
        // the end.
        std::lock_guard<std::mutex> lock(mPropertyLock);
        hadRaw = mRawResponseData != nullptr;
        if (hadRaw) mRawResponseData.reset();
    }
    if (!hadRaw && !mTemporaryFileDownloadPath.empty()) {
        mFileDownloadFd.reset();
        mInflatedFileDownloadFd.reset();
        // With resuming allowed the partial file stays, as its size is the offset for the next
        // Range header. The uncompressed file is removed in either case.
        if (!mAllowResumeForFileDownloads) removeTemporaryDownloadFile();
        removeTemporaryUncompressedDownloadFile();
    }
    // Only files the request made itself are deleted. While authentication is pending they are
    // kept, because the body has to be sent again with the credentials.
    if (mAuthenticationNeeded == 0 && mDidCreateTemporaryPostDataFile) {
        removeTemporaryUploadFile();
        removeTemporaryCompressedUploadFile();
        mDidCreateTemporaryPostDataFile = false;
    }
    std::lock_guard<std::mutex> lock(mPropertyLock);
    mResponseHeaders.reset();
}

// A file that is already absent counts as removed. The error is filled in only when unlinking
// fails, and a caller not interested in it may pass null.
bool HTRequest::removeFileAtPath(const std::string& path, std::shared_ptr<pf::Error>* error) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return true;
    if (::unlink(path.c_str()) == 0) return true;
    if (error)
        *error = makeRequestError(HTFileManagementError, "Failed to delete file at path '" + path + "'",
                                  pf::posixError(errno));
    return false;
}

namespace {
// The path is cleared even when the deletion fails, so a failure is reported once and not tried
// again. An empty path is a success with nothing to do.
bool removeAndClear(HTRequest& r, std::string& path) {
    if (path.empty()) return true;
    std::shared_ptr<pf::Error> err;
    bool ok = HTRequest::removeFileAtPath(path, &err);
    if (!ok) r.failWithError(err);
    path.clear();
    return ok;
}
} // namespace

bool HTRequest::removeTemporaryDownloadFile() {
    return removeAndClear(*this, mTemporaryFileDownloadPath);
}
bool HTRequest::removeTemporaryUncompressedDownloadFile() {
    return removeAndClear(*this, mTemporaryUncompressedDataDownloadPath);
}
// Deletes whatever file mPostBodyFilePath names, including one supplied by the caller; that is why
// cancelLoad looks at mDidCreateTemporaryPostDataFile first.
bool HTRequest::removeTemporaryUploadFile() {
    return removeAndClear(*this, mPostBodyFilePath);
}
bool HTRequest::removeTemporaryCompressedUploadFile() {
    return removeAndClear(*this, mCompressedPostBodyFilePath);
}
