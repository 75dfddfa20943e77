// Request headers and body: gathering the body in memory or in a temporary file, compressing and measuring it,
// and building the headers (cookies, user agent, compression, range, length, authorization).
#include "http/HTDataCompressor.h"

#include "http/HTRequest.h"
#include "http/HTRequestGlobals.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Uuid.h"
#include "platform/net/DeviceInfo.h"
#include "platform/net/HTTPCookie.h"
#include "platform/net/HTTPMessage.h"
#include "platform/net/MimeType.h"
#include "platform/net/NetErrors.h"
#include "platform/net/URL.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Only the name is made here; the file comes into being when a caller opens or writes it. "/tmp"
// and "/tmp/" lead to the same form of path, and an empty directory leaves a bare name relative to
// the working directory.
std::string temporaryFilePath() {
    std::string dir = pf::Paths::temporaryDirectory();
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + pf::Uuid::randomString();
}

} // namespace

void HTRequest::addRequestHeader(const std::string& name, const std::string& value) {
    mRequestHeaders.set(name, value);
}

// Prepares the place the body is gathered in, and may be called before every append: each step
// runs only while its target is still unset. A path the caller has set is kept, and only a path
// generated here marks the file as the request's own, which later lets cancelLoad delete it.
void HTRequest::setupPostBody() {
    if (mShouldStreamPostDataFromDisk) {
        if (mPostBodyFilePath.empty()) {
            mPostBodyFilePath = temporaryFilePath();
            mDidCreateTemporaryPostDataFile = true;
        }
        // The descriptor stays open from one append to the next. Opening the file anew for each
        // one would empty it every time because of O_TRUNC.
        if (!mPostBodyWriteFd) {
            mPostBodyWriteFd.reset(::open(mPostBodyFilePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        }
    } else if (!mPostBody) {
        mPostBody = std::make_shared<std::string>();
    }
}

// Empty input still passes through setupPostBody, so the buffer or file exists afterwards even
// though nothing was added to it.
void HTRequest::appendPostData(const std::string& bytes) {
    setupPostBody();
    if (bytes.empty()) return;
    if (mShouldStreamPostDataFromDisk) {
        if (mPostBodyWriteFd) (void)pf::FileUtil::writeAll(mPostBodyWriteFd.get(), bytes);
    } else {
        mPostBody->append(bytes);
    }
}

// Adds the file's content behind whatever the body already holds. A source that cannot be opened
// leaves the body as it was, and no error is reported.
void HTRequest::appendPostDataFromFile(const std::string& path) {
    setupPostBody();
    pf::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return;
    if (mShouldStreamPostDataFromDisk && mPostBodyWriteFd) {
        // File to file: let the kernel copy, in the same 256 KiB steps; fall back to reads where it cannot.
        for (;;) {
            // Null offsets make the kernel use and advance both descriptors' own positions. If the
            // copy breaks off after some blocks, the read loop below therefore goes on at the
            // first byte not yet copied.
            ssize_t n = ::copy_file_range(fd.get(), nullptr, mPostBodyWriteFd.get(), nullptr, 262144, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) return;
            if (n < 0) break;
        }
    }
    std::vector<char> buf(262144);
    for (;;) {
        ssize_t n = ::read(fd.get(), buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (mShouldStreamPostDataFromDisk) {
            if (mPostBodyWriteFd)
                (void)pf::FileUtil::writeAll(mPostBodyWriteFd.get(),
                                             std::string_view(buf.data(), static_cast<size_t>(n)));
        } else {
            mPostBody->append(buf.data(), static_cast<size_t>(n));
        }
    }
}

// Fixes the body's final form and length. A body file takes precedence over segments, and segments
// over the memory buffer. The built flag is set only at the end, so a failure on the way leaves it
// false and a later call tries again.
void HTRequest::buildPostBody() {
    if (mHaveBuiltPostBody) return;
    if (!mPostBodyFilePath.empty()) {
        // Gathering ends here: the write descriptor is closed before the file is compressed or
        // measured.
        mPostBodyWriteFd.reset();
        if (mShouldCompressRequestBody && mCompressedPostBodyFilePath.empty()) {
            mCompressedPostBodyFilePath = temporaryFilePath();
            std::shared_ptr<pf::Error> err;
            if (!HTDataCompressor::compressDataFromFile(mPostBodyFilePath, mCompressedPostBodyFilePath, &err)) {
                failWithError(err);
                return;
            }
        }
        // The length has to be that of the bytes sent, so with compression on it is the compressed
        // file that is measured, not the gathered one.
        const std::string& path = mShouldCompressRequestBody ? mCompressedPostBodyFilePath : mPostBodyFilePath;
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) {
            failWithError(makeRequestError(HTFileManagementError,
                                           "Failed to get attributes for file at path '" + path + "'",
                                           pf::posixError(errno)));
            return;
        }
        mPostLength = static_cast<unsigned long long>(st.st_size);
    } else if (!mPostBodySegments.empty()) {
        unsigned long long total = 0;
        for (auto& seg : mPostBodySegments)
            total += seg.length;
        mPostLength = total;
    } else {
        if (mShouldCompressRequestBody) {
            std::shared_ptr<pf::Error> err;
            bool ok = true;
            std::string compressed = HTDataCompressor::compressData(mPostBody ? *mPostBody : std::string(), &err, &ok);
            if (!ok) {
                failWithError(err);
                return;
            }
            mCompressedPostBody = std::make_shared<std::string>(std::move(compressed));
            mPostLength = mCompressedPostBody->size();
        } else {
            mPostLength = mPostBody ? mPostBody->size() : 0;
        }
    }
    if (mPostLength > 0) {
        // A request with content cannot stay a GET, DELETE or HEAD here; it becomes a POST. Other
        // methods, such as PUT, are kept. An empty body changes neither the method nor the
        // headers.
        if (mRequestMethod == "GET" || mRequestMethod == "DELETE" || mRequestMethod == "HEAD") mRequestMethod = "POST";
        addRequestHeader("Content-Length", std::to_string(mPostLength.load()));
    }
    mHaveBuiltPostBody = true;
}

// Builds the headers once. A request with a main request copies that one's headers and stops, so
// it works out no cookies, user agent or range of its own. The main request's headers should be
// complete by then, since later additions are not picked up.
void HTRequest::buildRequestHeaders() {
    if (mHaveBuiltRequestHeaders) return;
    mHaveBuiltRequestHeaders = true;
    if (auto main = mainRequest()) {
        for (auto& f : main->mRequestHeaders)
            mRequestHeaders.set(f.first, f.second);
        return;
    }
    applyCookieHeader();
    if (!mRequestHeaders.has("User-Agent")) {
        std::string ua = defaultUserAgentString();
        if (!ua.empty()) addRequestHeader("User-Agent", ua);
    }
    if (mAllowCompressedResponse) addRequestHeader("Accept-Encoding", "gzip");
    if (mShouldCompressRequestBody) addRequestHeader("Content-Encoding", "gzip");
    // The size must be refreshed before it is tested. With 1000 bytes on disk the header reads
    // "bytes=1000-": offsets count from 0, so byte 1000 is the first one still wanted. A size of 0
    // sends no Range and asks for the whole resource.
    updatePartialDownloadSize();
    if (mPartialDownloadSize > 0)
        addRequestHeader("Range", "bytes=" + std::to_string(mPartialDownloadSize.load()) + "-");
}

// Merges stored cookies into the request's list and joins them into one header, such as "a=1;
// b=2". Cookies count as the same when name, domain and path agree; the one already in the list
// then wins over the stored one, even if their values differ. With no cookies, no header is set.
void HTRequest::applyCookieHeader() {
    if (mUseCookiePersistence) {
        // A cookie already in the list (an earlier build of the same request) is not added twice.
        for (auto& c : pf::HTTPCookieStorage::shared().cookiesForURL(url())) {
            bool present = std::any_of(mRequestCookies.begin(), mRequestCookies.end(), [&](const pf::HTTPCookie& o) {
                return o.name == c.name && o.domain == c.domain && o.path == c.path;
            });
            if (!present) mRequestCookies.push_back(c);
        }
    }
    auto main = mainRequest();
    const auto& cookies = main ? main->mRequestCookies : mRequestCookies;
    if (cookies.empty()) return;
    std::string header;
    for (auto& c : cookies) {
        if (header.empty())
            header = c.name + "=" + c.value;
        else
            header += "; " + c.name + "=" + c.value;
    }
    addRequestHeader("Cookie", header);
}

// For "user" and "pass" the value is "Basic dXNlcjpwYXNz". The first colon separates the two parts
// for the server, so a user name must not contain one, while a password may.
void HTRequest::addBasicAuthenticationHeaderWithUsername(const std::string& user, const std::string& password) {
    addRequestHeader("Authorization", "Basic " + base64forData(user + ":" + password));
}

// Takes the resume offset from the size of the partial file. A file that does not exist yet is
// normal and leaves the stored size unchanged; any other stat failure fails the request.
void HTRequest::updatePartialDownloadSize() {
    if (mAllowResumeForFileDownloads && !mDownloadDestinationPath.empty() && !mTemporaryFileDownloadPath.empty()) {
        struct stat st;
        if (::stat(mTemporaryFileDownloadPath.c_str(), &st) == 0) {
            mPartialDownloadSize = static_cast<unsigned long long>(st.st_size);
        } else if (errno != ENOENT) {
            failWithError(makeRequestError(
                HTFileManagementError, "Failed to get attributes for file at path '" + mTemporaryFileDownloadPath + "'",
                pf::posixError(errno)));
        }
    }
}

std::string HTRequest::defaultUserAgentString() {
    auto bundle = pf::Bundle::main();
    if (!bundle) return {};
    std::string name = bundle->infoString("CFBundleDisplayName");
    if (name.empty()) name = bundle->infoString("CFBundleName");
    if (name.empty()) return {};
    std::string shortVersion = bundle->infoString("CFBundleShortVersionString");
    std::string bundleVersion = bundle->infoString("CFBundleVersion");
    std::string version;
    // Versions "1.2" and "34" give "1.2 rv:34", two equal ones are written once, and if one is
    // missing the other stands alone.
    if (!shortVersion.empty() && !bundleVersion.empty())
        version = shortVersion == bundleVersion ? shortVersion : shortVersion + " rv:" + bundleVersion;
    else
        version = !shortVersion.empty() ? shortVersion : bundleVersion;
    auto device = pf::DeviceInfo::current();
    return name + " " + version + " (" + device.model + "; " + device.systemName + " " + device.systemVersion + "; " +
           pf::Locale::currentIdentifier() + ")";
}

std::vector<pf::HTTPCookie> HTRequest::sessionCookies() {
    auto& g = HTRequestGlobals::get();
    std::lock_guard<std::recursive_mutex> lock(g.sessionCookiesLock);
    return g.sessionCookies;
}

// The cookies of the old session are also deleted from the shared storage, or applyCookieHeader
// would go on sending them. The new ones are only put in the list here, not in the storage.
void HTRequest::setSessionCookies(const std::vector<pf::HTTPCookie>& cookies) {
    auto& g = HTRequestGlobals::get();
    std::lock_guard<std::recursive_mutex> lock(g.sessionCookiesLock);
    for (auto& c : g.sessionCookies)
        pf::HTTPCookieStorage::shared().deleteCookie(c);
    g.sessionCookies = cookies;
}

// Replaces a cookie of the same domain, path and name, so the list holds the newest value; the
// replacement moves to the end.
void HTRequest::addSessionCookie(const pf::HTTPCookie& cookie) {
    auto& g = HTRequestGlobals::get();
    std::lock_guard<std::recursive_mutex> lock(g.sessionCookiesLock);
    auto& list = g.sessionCookies;
    auto it = std::find_if(list.begin(), list.end(), [&](const pf::HTTPCookie& c) {
        return c.domain == cookie.domain && c.path == cookie.path && c.name == cookie.name;
    });
    if (it != list.end()) list.erase(it);
    list.push_back(cookie);
}

// Forgets cookies, credentials and session-only cache entries. Each store is cleared under its own
// lock, and no two of these locks are held together here.
void HTRequest::clearSession() {
    setSessionCookies({});
    {
        auto& g = HTRequestGlobals::get();
        std::lock_guard<std::recursive_mutex> lock(g.sessionCredentialsLock);
        g.sessionCredentialsStore.clear();
    }
    if (auto cache = defaultCache())
        cache->clearCachedResponsesForStoragePolicy(HTCacheForSessionDurationCacheStoragePolicy);
}

// Returns an empty string only if the path cannot be examined; an existing file of unknown type
// gets the generic binary type. The extension is sought after the last slash, so "v1.2/readme" has
// none, and "a.tar.gz" is looked up as "gz".
std::string HTRequest::mimeTypeForFileAtPath(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return {};
    auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    std::string type = dot == std::string::npos ? std::string() : pf::mimeTypeForExtension(name.substr(dot + 1));
    return type.empty() ? "application/octet-stream" : type;
}
