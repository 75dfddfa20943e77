// Reading the response: stream events, the head (status, headers, cookies, encoding, length, keep-alive,
// redirects), the body into memory or files, the end of the stream, redirects and the cached response.
#include "http/HTDataDecompressor.h"
#include "platform/foundation/FileUtil.h"

#include "http/HTRequest.h"
#include "http/HTRequestGlobals.h"
#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/base/SequenceChecker.h"
#include "platform/foundation/AsciiText.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Uuid.h"
#include "platform/net/HTTPMessage.h"
#include "platform/net/HTTPReadStream.h"
#include "platform/net/HTTPResponse.h"
#include "platform/net/InputStream.h"
#include "platform/net/MimeType.h"
#include "platform/net/NetErrors.h"
#include "platform/net/URL.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The most a body in memory reserves ahead by its announced length.
constexpr unsigned long long kMaxReservedResponseLength = 1ull << 30;

// Makes up a name and creates nothing; the file comes into being when the path is opened. The
// separator is added just when the directory lacks one.
std::string temporaryFilePath() {
    std::string dir = pf::Paths::temporaryDirectory();
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + pf::Uuid::randomString();
}

// A Content-Length value: decimal digits only (leading white space allowed); anything else reads as the digits
// before it, and no digit at all as 0.
unsigned long long parseContentLength(const std::string& text) {
    unsigned long long v = 0;
    size_t i = 0;
    // The cast matters: isspace and isdigit are undefined for negative char values, which bytes
    // above 127 can be.
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        unsigned d = static_cast<unsigned>(text[i] - '0');
        // Tested before multiplying, since unsigned overflow would wrap round to a small length.
        // Twenty nines give the largest value instead, and "12abc" gives 12.
        if (v > (~0ull - d) / 10) return ~0ull;
        v = v * 10 + d;
    }
    return v;
}

// "timeout=T ... max=M": "timeout=" is read at the start only, then anything up to "max="; words without regard to
// case, spaces skipped, a missing number reads as 0.
void parseKeepAlive(const std::string& value, long* timeout, long* max) {
    std::string v = pf::asciiLowercase(value);
    size_t pos = 0;
    auto skipSpaces = [&] {
        while (pos < v.size() && std::isspace(static_cast<unsigned char>(v[pos])))
            ++pos;
    };
    auto readNumber = [&]() -> long {
        skipSpaces();
        long n = 0;
        // The bound stops at nine digits, at most 999999999, which fits even a 32-bit long.
        while (pos < v.size() && std::isdigit(static_cast<unsigned char>(v[pos])) && n < 100000000)
            n = n * 10 + (v[pos++] - '0');
        return n;
    };
    *timeout = 0;
    *max = 0;
    skipSpaces();
    // The position is at most the length here, so compare cannot throw, and a shorter rest simply
    // compares unequal.
    if (v.compare(pos, 8, "timeout=") == 0) {
        pos += 8;
        *timeout = readNumber();
    }
    // Searching for the word makes the separator irrelevant: "timeout=5, max=100" gives 5 and 100,
    // while "max=100, timeout=5" gives 0 and 100.
    size_t m = v.find("max=", pos);
    if (m == std::string::npos) return;
    pos = m + 4;
    *max = readNumber();
}

} // namespace

// Entry point for stream events on the request's thread. The event is handled under the cancel
// lock; a redirect or a resend with credentials follows once the lock is released, because it
// starts new work on the same request.
void HTRequest::handleNetworkEvent(unsigned event) {
    PF_CHECK_SEQUENCE(mRequestThreadChecker);
    // Holds the request for the whole call, since a handler may finish it and others may then let
    // go of it.
    auto me = self();
    {
        std::lock_guard<std::recursive_mutex> lock(mCancelledLock);
        // Events that arrive after completion or cancellation are dropped.
        if (mComplete || isCancelled()) return;
        switch (event) {
        case pf::HTTPReadStream::kEventEndEncountered:
            handleStreamComplete();
            break;
        case pf::HTTPReadStream::kEventErrorOccurred:
            handleStreamError();
            break;
        case pf::HTTPReadStream::kEventHasBytesAvailable:
            handleBytesAvailable();
            break;
        default:
            break;
        }
        performThrottling();
    }
    if (mDownloadComplete && mNeedsRedirect) {
        bool ask = false;
        {
            std::lock_guard<std::recursive_mutex> lock(mCancelledLock);
            auto d = delegate();
            // Both the request's selector and the delegate's own answer are needed; the queue has
            // to agree for itself alone.
            if (d && willRedirectSelector && d->respondsToWillRedirectToURL()) ask = true;
            if (auto q = queue(); q && q->respondsToWillRedirectToURL()) ask = true;
        }
        if (ask) {
            // The target leaves the field while the decision is open; redirectToURL puts the
            // chosen address there and then carries on.
            auto target = mRedirectURL;
            mRedirectURL.reset();
            requestWillRedirectToURL(target);
        } else {
            performRedirect();
        }
    } else if (mDownloadComplete && mAuthenticationNeeded != 0) {
        attemptToApplyCredentialsAndResume();
    }
}

// Works through the response head in a fixed order: status and headers, cache, credentials,
// cookies, redirect or length, connection reuse, and the delegates last. Both handleBytesAvailable
// and handleStreamComplete call it while no headers are stored.
void HTRequest::readResponseHeaders() {
    PF_CHECK_SEQUENCE(mRequestThreadChecker);
    mAuthenticationNeeded = 0;
    auto response = mReadStream ? mReadStream->responseHeader() : nullptr;
    if (!response) return;
    auto headers = std::make_shared<pf::HTTPHeaders>(response->allHeaderFields());
    {
        std::lock_guard<std::mutex> lock(mPropertyLock);
        mResponseHeaders = headers;
        mResponseStatusMessage = response->statusLine();
    }
    mResponseStatusCode = response->statusCode();
    bool answeredFromCache = false;
    // The cache is asked after status and headers are stored, because it receives this request and
    // may base its answer on them.
    if (mDownloadCache && mDownloadCache->canUseCachedDataForRequest(*this)) {
        answeredFromCache = useDataFromCache(true);
        // The server confirmed a copy that cannot be read any more: a 304 brings no body to use instead.
        if (!answeredFromCache && response->statusCode() == 304) {
            cancelLoad();
            failWithError(makeRequestError(HTFileManagementError, "The cached response could not be read"));
            return;
        }
    }
    // The cached answer has already finished the request inside useDataFromCache, so the rest of
    // the head is not applied.
    if (answeredFromCache) return;
    int status = response->statusCode();
    // 1 marks the server's challenge and 2 the proxy's. Any other status, even a 500, goes on to
    // storeBasicCredentialsAfterSuccess.
    if (status == 401)
        mAuthenticationNeeded = 1;
    else if (status == 407)
        mAuthenticationNeeded = 2;
    else
        storeBasicCredentialsAfterSuccess();
    parseStringEncodingFromHeaders();
    auto u = url();
    // Set-Cookie may occur several times in one response, so the cookies are read from the header
    // lines and not from the fields.
    auto cookies = pf::HTTPCookie::cookiesWithResponseHeaderLines(response->headerLines(), u);
    {
        std::lock_guard<std::mutex> lock(mPropertyLock);
        mResponseCookies = cookies;
    }
    if (mUseCookiePersistence) {
        pf::HTTPCookieStorage::shared().setCookies(cookies);
        for (auto& c : cookies)
            addSessionCookie(c);
    }
    // Redirects
    auto location = headers->find("Location");
    // These four statuses redirect, and just when a Location is given; anything else takes the
    // other branch and has its length counted.
    if (mShouldRedirect && location && (status == 301 || status == 302 || status == 303 || status == 307)) {
        requestRedirected();
        // Location may be relative, hence the current address as the second argument.
        auto target = pf::URL::create(*location, u);
        // 307 keeps the method in every case and 303 in none; 301 and 302 keep it when the RFC
        // 2616 behaviour is switched on and otherwise turn into GET.
        bool keepMethod = status == 307 || (mShouldUseRFC2616RedirectBehaviour && status != 303);
        if (keepMethod) {
            // The method, body and headers go along. To another host, the credentials stay behind and the
            // cookies are those of the new address.
            bool otherHost =
                target && pf::asciiLowercase(target->host()) != pf::asciiLowercase(u ? u->host() : std::string());
            if (otherHost) {
                mRequestHeaders.remove("Authorization");
                mRequestHeaders.remove("Cookie");
                mRequestCookies.clear();
                {
                    std::lock_guard<std::recursive_mutex> lock(mCancelledLock);
                    // mURL points at the new address just while the cookie header is built, and is
                    // swapped back because performRedirect makes the lasting change. The cancel
                    // lock covers the whole exchange.
                    std::swap(mURL, target);
                    applyCookieHeader();
                    std::swap(mURL, target);
                }
            } else {
                applyCookieHeader();
            }
        } else {
            // The repeat becomes a plain GET: the body is dropped, and of the headers User-Agent
            // and Accept survive.
            mRequestMethod = "GET";
            mPostBody.reset();
            mPostLength = 0;
            std::string userAgent = mRequestHeaders.get("User-Agent");
            std::string accept = mRequestHeaders.get("Accept");
            // Presence is asked for separately, so that an absent header does not come back as an
            // empty one.
            bool hadUA = mRequestHeaders.has("User-Agent"), hadAccept = mRequestHeaders.has("Accept");
            mRequestHeaders.clear();
            if (hadUA) mRequestHeaders.set("User-Agent", userAgent);
            if (hadAccept) mRequestHeaders.set("Accept", accept);
            // With the flag down, the cleared headers are built afresh for the next address.
            mHaveBuiltRequestHeaders = false;
        }
        mRedirectURL = target;
        // When no URL can be made from Location, the flag stays down and the response ends like an
        // ordinary one.
        mNeedsRedirect = target != nullptr;
        mRequestCookies.clear();
    } else {
        auto main = mainRequest();
        // A request working for a main request adds its length to the main request's progress, not
        // to its own.
        HTRequest& counting = main ? *main : *this;
        if (auto cl = headers->find("Content-Length")) {
            unsigned long long length = parseContentLength(*cl);
            // In this combination a length of exactly 20 is not taken over as the content length;
            // the main request gives up accurate progress and counts one unit instead.
            if (main && mAllowCompressedResponse && length == 20 && mShowAccurateProgress &&
                mShouldResetDownloadProgress) {
                main->mShowAccurateProgress = false;
                main->incrementDownloadSizeBy(1);
            } else {
                counting.mContentLength = length;
                // The announced size includes what an earlier attempt left behind: 700 still to
                // come and 300 on disk add 1000.
                if (mShowAccurateProgress && mShouldResetDownloadProgress)
                    counting.incrementDownloadSizeBy(
                        static_cast<long long>(counting.mContentLength + counting.mPartialDownloadSize));
            }
        } else if (mShowAccurateProgress && mShouldResetDownloadProgress) {
            // Without a length no accurate progress is possible, so the download is announced as
            // one unit, and updateDownloadProgress later reports that one unit.
            counting.mShowAccurateProgress = false;
            counting.incrementDownloadSizeBy(1);
        }
    }
    // Keeping the connection
    if (mShouldAttemptPersistentConnection) {
        std::string connection = pf::asciiLowercase(headers->get("Connection"));
        bool http10 = response->versionMajor() == 1 && response->versionMinor() == 0;
        // HTTP/1.1 connections persist unless told to close, while HTTP/1.0 ones need an explicit
        // keep-alive.
        if ((!http10 || connection == "keep-alive") && connection != "close") {
            if (auto keepAlive = headers->find("Keep-Alive")) {
                long timeout = 0, max = 0;
                parseKeepAlive(*keepAlive, &timeout, &max);
                // "timeout=15, max=100" allows reuse for 15 seconds. "timeout=15" alone reads max
                // as 0 and so rules reuse out.
                if (max > 5) {
                    mConnectionCanBeReused = true;
                    mPersistentConnectionTimeoutSeconds = static_cast<double>(timeout);
                }
            } else {
                mConnectionCanBeReused = true;
            }
        }
    }
    // Comes last, so that listeners find the cookies, the redirect state and the length already
    // set.
    requestReceivedResponseHeaders(*headers);
}

void HTRequest::parseStringEncodingFromHeaders() {
    auto headers = responseHeaders();
    std::string mime;
    // The default holds unless Content-Type names a known character set.
    pf::TextEncoding encoding = mDefaultResponseEncoding;
    if (headers) {
        if (auto ct = headers->find("Content-Type")) parseMimeType(&mime, &encoding, *ct);
    }
    mResponseEncoding = encoding;
}

void HTRequest::parseMimeType(std::string* mimeType, pf::TextEncoding* encoding, const std::string& contentType) {
    if (contentType.empty()) return;
    std::string name;
    pf::parseContentType(contentType, mimeType, &name);
    if (name.empty()) return;
    // An unknown name leaves the caller's encoding untouched, so the caller has to fill in a
    // default beforehand.
    if (auto e = pf::TextEncoding::fromIANAName(name)) {
        if (encoding) *encoding = *e;
    }
}

// Makes at most one read for each event. Plain bodies kept in memory are read straight into place;
// bodies to be inflated, passed on, written to a file or discarded go through a separate buffer.
void HTRequest::handleBytesAvailable() {
    PF_CHECK_SEQUENCE(mRequestThreadChecker);
    if (!responseHeaders()) readResponseHeaders();
    // Reading the head may have finished the request from the cache or failed it, hence the test
    // at this point.
    if (mComplete || !mReadStream || !mReadStream->hasBytesAvailable()) return;
    // The buffer grows with the announced length: 50000 reads up to 16384 bytes at a time, 100000
    // up to 65536 and 300000 up to 262144.
    size_t bufferSize = 16384;
    if (mContentLength > 262144)
        bufferSize = 262144;
    else if (mContentLength > 65536)
        bufferSize = 65536;
    if (isBandwidthThrottled()) {
        auto& g = HTRequestGlobals::get();
        std::lock_guard<std::mutex> lock(g.bandwidthLock);
        if (g.maxBandwidthPerSecond > 0) {
            if (g.bandwidthUsedInLastSecond >= g.maxBandwidthPerSecond) {
                // With the second's allowance used up, a single byte is still read.
                bufferSize = 1;
            } else {
                // A quarter of what is left spreads the allowance over several reads: a limit of
                // 40000 with 8000 used allows 8000. Fewer than four bytes left would give 0, so
                // the size is raised to 1.
                size_t quarter = (g.maxBandwidthPerSecond - g.bandwidthUsedInLastSecond) / 4;
                if (quarter < bufferSize) bufferSize = std::max<size_t>(quarter, 1);
            }
        }
    }
    bool inflating = isResponseCompressed() && !mShouldWaitToInflateCompressedResponses;
    bool dataDelegate = false;
    if (auto d = delegate(); d && didReceiveDataSelector && d->respondsToDidReceiveData()) dataDelegate = true;
    {
        std::lock_guard<std::mutex> l(mBlocksLock);
        if (mDataReceivedBlock) dataDelegate = true;
    }
    if (!inflating && !dataDelegate && mDownloadDestinationPath.empty() &&
        !(mNeedsRedirect && mShouldRedirect && mAllowResumeForFileDownloads)) {
        // Into memory: read straight onto the end of the body, reserved once by the announced length.
        long n;
        {
            // Held during the read too, because resizing may move the string that responseData
            // looks at under the same lock.
            std::lock_guard<std::mutex> lock(mPropertyLock);
            if (!mRawResponseData) mRawResponseData = std::make_shared<std::string>();
            auto& raw = *mRawResponseData;
            if (raw.empty() && mContentLength > 0 && mContentLength <= kMaxReservedResponseLength)
                raw.reserve(static_cast<size_t>(mContentLength));
            size_t old = raw.size();
            raw.resize(old + bufferSize);
            n = mReadStream->read(reinterpret_cast<uint8_t*>(raw.data() + old), bufferSize);
            // Cuts the body back to what arrived: 1000 bytes held and 500 read make 17384 and then
            // 1500. An error counts as 0 here, as a negative count would turn into a huge size.
            raw.resize(old + static_cast<size_t>(std::max(n, 0L)));
        }
        // Dealt with after the lock is released: the mutex is not recursive, and code reacting to
        // the failure may ask for the response data.
        if (n < 0) {
            handleStreamError();
            return;
        }
        mTotalBytesRead += static_cast<unsigned long long>(n);
        mLastActivityTime = pf::Clock::monotonicTime();
        incrementBandwidthUsedInLastSecond(static_cast<unsigned long>(n));
        return;
    }
    std::string buffer(bufferSize, '\0');
    long n = mReadStream->read(reinterpret_cast<uint8_t*>(buffer.data()), bufferSize);
    if (n < 0) {
        handleStreamError();
        return;
    }
    if (n == 0) return;
    buffer.resize(static_cast<size_t>(n));
    std::string inflated;
    if (inflating) {
        // One decompressor serves all reads of the body, since a compressed stream carries its
        // state from one chunk to the next.
        if (!mDataDecompressor) mDataDecompressor = HTDataDecompressor::decompressor();
        std::shared_ptr<pf::Error> err;
        bool ok = true;
        inflated = mDataDecompressor->uncompressBytes(reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size(),
                                                      &err, &ok);
        if (!ok) {
            failWithError(err);
            return;
        }
    }
    // Counts the bytes as received and not as inflated, so that the total stays comparable with
    // Content-Length.
    mTotalBytesRead += static_cast<unsigned long long>(n);
    mLastActivityTime = pf::Clock::monotonicTime();
    incrementBandwidthUsedInLastSecond(static_cast<unsigned long>(n));
    // The body of a redirect is counted but dropped, which keeps it out of a partially downloaded
    // file.
    if (mNeedsRedirect && mShouldRedirect && mAllowResumeForFileDownloads) return;
    const std::string& bytes = inflating ? inflated : buffer;
    if (dataDelegate) {
        passOnReceivedData(bytes);
        return;
    }
    if (!mDownloadDestinationPath.empty()) {
        // The files are opened when the first body bytes arrive, since the choice between
        // appending and starting over needs the response headers.
        if (!mFileDownloadFd) {
            bool append = false;
            if (mTemporaryFileDownloadPath.empty()) {
                mTemporaryFileDownloadPath = temporaryFilePath();
            } else if (mAllowResumeForFileDownloads && mRequestHeaders.has("Range")) {
                auto headers = responseHeaders();
                if (headers && headers->has("Content-Range")) {
                    // Content-Range shows that the server honoured the requested range, so the new
                    // bytes continue the old file.
                    append = true;
                } else {
                    // The server sends the whole body instead. The partial bytes are taken back
                    // from the expected size and the file is truncated below; keeping either would
                    // count or store them twice.
                    incrementDownloadSizeBy(-static_cast<long long>(mPartialDownloadSize.load()));
                    mPartialDownloadSize = 0;
                }
            }
            // Mode 0600 limits the file to its owner, and O_CLOEXEC keeps the descriptor out of
            // programs started by this process.
            mFileDownloadFd.reset(::open(mTemporaryFileDownloadPath.c_str(),
                                         O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0600));
            if (inflating && !mInflatedFileDownloadFd) {
                if (mTemporaryUncompressedDataDownloadPath.empty())
                    mTemporaryUncompressedDataDownloadPath = temporaryFilePath();
                mInflatedFileDownloadFd.reset(::open(mTemporaryUncompressedDataDownloadPath.c_str(),
                                                     O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC),
                                                     0600));
            }
        }
        // The download file receives the bytes as they came, compressed or not; the inflated text
        // goes to a second file beside it.
        if (mFileDownloadFd) (void)pf::FileUtil::writeAll(mFileDownloadFd.get(), buffer);
        if (inflating && mInflatedFileDownloadFd) (void)pf::FileUtil::writeAll(mInflatedFileDownloadFd.get(), inflated);
    } else {
        std::lock_guard<std::mutex> lock(mPropertyLock);
        if (!mRawResponseData) mRawResponseData = std::make_shared<std::string>();
        mRawResponseData->append(bytes);
    }
}

// Closes the response: final counts, temporary files, cache, connection record, and then the end
// of the request. A redirect or a demand for credentials is left for handleNetworkEvent to
// continue.
void HTRequest::handleStreamComplete() {
    PF_CHECK_SEQUENCE(mRequestThreadChecker);
    auto& g = HTRequestGlobals::get();
    setStatusTimer(nullptr);
    mDownloadComplete = true;
    // A response without a body may end before any bytes were announced, so its head is still
    // unread here.
    if (!responseHeaders()) readResponseHeaders();
    std::shared_ptr<pf::Error> fileError;
    {
        std::lock_guard<std::recursive_mutex> progress(g.progressLock);
        // The old count is saved before the new one is fetched, because the upload report is the
        // difference between the two.
        mLastBytesSent = mTotalBytesSent.load();
        if (mReadStream) mTotalBytesSent = mReadStream->requestBytesWritten();
        // Must precede updateProgressIndicators, which without accurate progress reports just for
        // a complete request.
        mComplete = true;
        // Without an announced length the bytes read become the length, so 5000 bytes report 5000
        // of 5000.
        if (mContentLength == 0) mContentLength = mTotalBytesRead.load();
        updateProgressIndicators();
        if (mPostBodyReadStream) {
            mPostBodyReadStream->close();
            mPostBodyReadStream.reset();
        }
        mDataDecompressor.reset();
        // While credentials are still wanted the body files stay, as the request has to be sent
        // again.
        if (mDidCreateTemporaryPostDataFile && mAuthenticationNeeded == 0) {
            removeTemporaryUploadFile();
            removeTemporaryCompressedUploadFile();
        }
        if (!mTemporaryFileDownloadPath.empty()) {
            // Both descriptors are closed before the files are unpacked or moved.
            mFileDownloadFd.reset();
            mInflatedFileDownloadFd.reset();
            if (!(mShouldRedirect && mNeedsRedirect && mAllowResumeForFileDownloads)) {
                if (isResponseCompressed()) {
                    // When inflating was put off, the compressed file is unpacked straight to the
                    // destination; otherwise the inflated file is complete already and just needs
                    // moving.
                    if (mShouldWaitToInflateCompressedResponses) {
                        std::shared_ptr<pf::Error> err;
                        if (!HTDataDecompressor::uncompressDataFromFile(mTemporaryFileDownloadPath,
                                                                        mDownloadDestinationPath, &err))
                            fileError = err;
                    } else {
                        // rename replaces an existing destination but cannot cross file systems;
                        // such a failure ends the request with a file error.
                        if (::rename(mTemporaryUncompressedDataDownloadPath.c_str(),
                                     mDownloadDestinationPath.c_str()) != 0) {
                            fileError =
                                makeRequestError(HTFileManagementError,
                                                 "Failed to move file from '" + mTemporaryUncompressedDataDownloadPath +
                                                     "' to '" + mDownloadDestinationPath + "'",
                                                 pf::posixError(errno));
                        }
                        mTemporaryUncompressedDataDownloadPath.clear();
                    }
                    removeTemporaryDownloadFile();
                } else {
                    std::shared_ptr<pf::Error> err;
                    // If the old destination cannot be removed, nothing is moved and the temporary
                    // file keeps its path.
                    if (!removeFileAtPath(mDownloadDestinationPath, &err)) {
                        fileError = err;
                    } else {
                        if (::rename(mTemporaryFileDownloadPath.c_str(), mDownloadDestinationPath.c_str()) != 0) {
                            fileError = makeRequestError(HTFileManagementError,
                                                         "Failed to move file from '" + mTemporaryFileDownloadPath +
                                                             "' to '" + mDownloadDestinationPath + "'",
                                                         pf::posixError(errno));
                        }
                        mTemporaryFileDownloadPath.clear();
                    }
                }
            }
        }
        // Stored after the move, when the body lies at its destination; an answer that came from
        // the cache is not stored here again.
        if (mDownloadCache && !mDidUseCachedResponse) mDownloadCache->storeResponseForRequest(*this, mSecondsToCache);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(g.connectionsLock);
        if (!mConnectionCanBeReused) unscheduleReadStream();
        if (mConnectionInfo) {
            // Gives the pooled connection up to other requests and sets its deadline: at clock
            // 1000 with a timeout of 15 it expires at 1015.
            mConnectionInfo->hasRequest = false;
            mConnectionInfo->expires = pf::Clock::monotonicTime() + mPersistentConnectionTimeoutSeconds;
        }
    }
    if (mAuthenticationNeeded == 0) destroyReadStream();
    // An answer from the cache has already reported its end in useDataFromCache, so a second
    // report is prevented here.
    if (!mNeedsRedirect && mAuthenticationNeeded == 0 && !mDidUseCachedResponse) {
        if (fileError)
            failWithError(fileError);
        else
            requestFinished();
        markAsFinished();
    } else if (mAuthenticationNeeded != 0) {
        pf::RunLoop::current()->stop();
    }
}

// Delivers the decision asked for in handleNetworkEvent; the redirect itself is handed to the
// request's thread.
void HTRequest::redirectToURL(const std::shared_ptr<pf::URL>& newURL) {
    mRedirectURL = newURL;
    auto me = self();
    performOnRequestThread([me] { me->performRedirect(); });
}

void HTRequest::performRedirect() {
    auto me = self();
    setURL(mRedirectURL);
    mComplete = true;
    mNeedsRedirect = false;
    ++mRedirectCount;
    // The count already includes this redirect, so five are followed and the sixth fails.
    if (mRedirectCount > 5) {
        failWithError(HTRequestGlobals::get().tooMuchRedirectionError);
        mComplete = true;
    } else {
        // Runs the whole request again on the same object, now with the new address.
        main();
    }
}

// Finishes the request from the cache and returns true, or returns false with the request
// untouched. With a main request, the answer is written into that one and both are marked
// finished.
bool HTRequest::useDataFromCache(bool renewCopy) {
    auto u = url();
    auto main = mainRequest();
    HTRequest& target = main ? *main : *this;
    auto headers = mDownloadCache ? mDownloadCache->cachedResponseHeadersForURL(u) : nullptr;
    std::string path = mDownloadCache ? mDownloadCache->pathToCachedResponseDataForURL(u) : std::string();
    std::shared_ptr<std::string> data;
    // The body is loaded just for an answer in memory; a file download makes do with the path.
    if (headers && !path.empty() && target.mDownloadDestinationPath.empty())
        data = mDownloadCache->cachedResponseDataForURL(u);
    bool haveCopy = headers && !path.empty() && (!target.mDownloadDestinationPath.empty() || data);
    // Only a request told never to load answers without a copy.
    if (!haveCopy && !(mCachePolicy & HTDontLoadCachePolicy)) return false;
    if (haveCopy) {
        // The caller sees an ordinary success, even when the server's own answer was a 304.
        target.mResponseStatusCode = 200;
        target.mDidUseCachedResponse = true;
        {
            std::lock_guard<std::mutex> lock(target.mPropertyLock);
            target.mResponseHeaders = headers;
        }
        if (!target.mDownloadDestinationPath.empty()) {
            // Nothing is copied: the destination path now names the cache's own file.
            target.mDownloadDestinationPath = path;
        } else {
            std::lock_guard<std::mutex> lock(target.mPropertyLock);
            target.mRawResponseData = data;
        }
        target.mContentLength = parseContentLength(headers->get("Content-Length"));
        // Equal counts make the progress report below show a finished download.
        target.mTotalBytesRead = target.mContentLength.load();
        target.parseStringEncodingFromHeaders();
        std::lock_guard<std::mutex> lock(target.mPropertyLock);
        target.mResponseCookies = pf::HTTPCookie::cookiesWithResponseHeaderLines(*headers, u);
    }
    target.mComplete = true;
    target.mDownloadComplete = true;
    // Without a redirect the current address is also the original one; after a redirect the
    // earlier value is kept.
    if (target.mRedirectCount == 0) {
        std::lock_guard<std::recursive_mutex> lock(target.mCancelledLock);
        target.mOriginalURL = target.mURL;
    }
    // Whoever hears of the end may look at the store at once: the renewed copy must be in place by then.
    if (renewCopy && haveCopy) mDownloadCache->storeResponseForRequest(*this, mSecondsToCache);
    target.updateProgressIndicators();
    target.requestFinished();
    target.markAsFinished();
    if (main) {
        mComplete = true;
        markAsFinished();
    }
    return true;
}

bool HTRequest::isResponseCompressed() const {
    auto headers = responseHeaders();
    if (!headers) return false;
    auto enc = headers->find("Content-Encoding");
    // A substring test, so "x-gzip" counts as compressed as well, while "deflate" does not.
    return enc && enc->find("gzip") != std::string::npos;
}

// The reference points into storage held by the request, or to a static empty string, so callers
// must not keep it beyond the request; responseString takes a copy.
const std::string& HTRequest::responseData(bool* present) const {
    static const std::string empty;
    bool inflate = isResponseCompressed() && mShouldWaitToInflateCompressedResponses;
    std::lock_guard<std::mutex> lock(mPropertyLock);
    if (present) *present = mRawResponseData != nullptr;
    if (!mRawResponseData) return empty;
    if (!inflate) return *mRawResponseData;
    // Inflated once for the body it was made from, then handed out without copying.
    if (mInflatedFrom != mRawResponseData) {
        bool ok = true;
        mInflatedResponseData =
            std::make_shared<std::string>(HTDataDecompressor::uncompressData(*mRawResponseData, nullptr, &ok));
        if (!ok) mInflatedResponseData.reset();
        // Recorded after a failure too, so a damaged body is not inflated again at every call but
        // keeps reading as absent.
        mInflatedFrom = mRawResponseData;
    }
    if (!mInflatedResponseData) {
        if (present) *present = false;
        return empty;
    }
    return *mInflatedResponseData;
}

std::string HTRequest::responseString(bool* present) const {
    bool has = false;
    std::string data = responseData(&has);
    std::string text;
    // A missing body and one that does not fit the encoding look the same to the caller: an empty
    // string with present set to false.
    if (!has || !mResponseEncoding.decode(data, &text)) {
        if (present) *present = false;
        return {};
    }
    if (present) *present = true;
    return text;
}
