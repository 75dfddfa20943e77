/*
 * Keeps HTTP responses on disk as pairs of files, a body and a property list of headers, both
 * named by a hash of the URL. Storing picks the folder from the request's storage policy, while
 * lookups search the session folder and then the permanent one. The decision methods combine the
 * request's cache policy bits with the stored headers to tell whether a copy may be used. A
 * storage path must be set first; until then nothing is stored or found. The mutex is recursive
 * because the locked methods call one another.
 */
#include "http/HTDownloadCache.h"

#include "http/HTRequest.h"
#include "platform/base/Clock.h"
#include "platform/crypto/Digest.h"
#include "platform/foundation/AsciiText.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/String.h"
#include "platform/foundation/TimeZone.h"
#include "platform/net/HTTPHeaders.h"
#include "platform/net/URL.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>

namespace {

// Any value other than the session policy selects the permanent store.
const char* storeFolder(int storagePolicy) {
    return storagePolicy == HTCacheForSessionDurationCacheStoragePolicy ? HTDownloadCacheSessionStore
                                                                        : HTDownloadCachePermanentStore;
}

} // namespace

std::shared_ptr<HTDownloadCache> HTDownloadCache::create() {
    return std::shared_ptr<HTDownloadCache>(new HTDownloadCache());
}

std::shared_ptr<HTDownloadCache> HTDownloadCache::sharedCache() {
    // A local static is initialised once even when several threads arrive together. If
    // setStoragePath raises, the initialisation does not count and the next call tries again.
    static std::shared_ptr<HTDownloadCache> shared = [] {
        auto c = create();
        c->setStoragePath(pf::FileUtil::join(pf::Paths::cachesDirectory(), "HTRequestCache"));
        return c;
    }();
    return shared;
}

pf::DateFormatter& HTDownloadCache::rfc1123DateFormatter() {
    // One formatter per thread needs no lock. The quoted GMT in the pattern is plain text and is
    // true only because the formatter's time zone is GMT, so the two must change together.
    thread_local std::unique_ptr<pf::DateFormatter> formatter;
    if (!formatter)
        formatter =
            std::make_unique<pf::DateFormatter>("EEE, dd MMM yyyy HH:mm:ss 'GMT'", "en_US_POSIX", pf::TimeZone::gmt());
    return *formatter;
}

std::string HTDownloadCache::keyForURL(const std::shared_ptr<pf::URL>& url) {
    std::string text = url ? url->absoluteString() : std::string();
    // One trailing slash is dropped, so URLs ending in "/news" and "/news/" share a cache entry.
    // Changing this or the hash makes existing files unreachable, because their names are built
    // from the key.
    if (!text.empty() && text.back() == '/') text.pop_back();
    std::string digest = pf::md5Digest(text);
    std::string key;
    char hex[3];
    // Read as unsigned: where char is signed, a byte 0x80 would widen to FFFFFF80 and be cut to
    // "FF" by the three-character buffer.
    for (unsigned char c : digest) {
        std::snprintf(hex, sizeof hex, "%02X", c);
        key += hex;
    }
    return key;
}

std::string HTDownloadCache::bodyExtension(const std::shared_ptr<pf::URL>& url) {
    std::string last = url ? url->lastPathComponent() : std::string();
    auto dot = last.rfind('.');
    // Only the text after the last dot counts: "a.tar.gz" gives "gz". A name that starts with its
    // only dot, or ends in a dot, has no extension and falls back to "html" below.
    std::string ext = dot == std::string::npos || dot == 0 ? std::string() : last.substr(dot + 1);
    // The extension is taken as written (escapes stay escaped), so it never holds a "/".
    if (ext.empty() || ext.find('/') != std::string::npos) return "html";
    return ext;
}

// ---------------------------------------------------------------------------------------------------------------
// Settings

std::string HTDownloadCache::storagePath() {
    std::lock_guard<std::recursive_mutex> lock(mAccessLock);
    return mStoragePath;
}

void HTDownloadCache::setStoragePath(const std::string& path) {
    std::lock_guard<std::recursive_mutex> lock(mAccessLock);
    // Empties the session store of the folder being left, which could no longer be reached once
    // mStoragePath changes. On the first call the path is still empty and this does nothing.
    clearCachedResponsesForStoragePolicy(HTCacheForSessionDurationCacheStoragePolicy);
    mStoragePath = path;
    // The root is checked before its two subfolders, so a plain file in its place is reported
    // under its own path.
    for (const std::string& dir : {path, pf::FileUtil::join(path, HTDownloadCacheSessionStore),
                                   pf::FileUtil::join(path, HTDownloadCachePermanentStore)}) {
        if (pf::FileUtil::exists(dir)) {
            if (!pf::FileUtil::isDirectory(dir))
                pf::raise("FileExistsAtCachePath",
                          "Cannot create a directory for the cache at '%@', because a file already exists", dir);
        } else {
            pf::FileUtil::createDirectories(dir);
            if (!pf::FileUtil::isDirectory(dir))
                pf::raise("FailedToCreateCacheDirectory", "Failed to create a directory for the cache at '%@'", dir);
        }
    }
    // Session files left in the new folder by an earlier run are removed too, so a session store
    // starts out empty.
    clearCachedResponsesForStoragePolicy(HTCacheForSessionDurationCacheStoragePolicy);
}

int HTDownloadCache::defaultCachePolicy() {
    std::lock_guard<std::recursive_mutex> lock(mAccessLock);
    return mDefaultCachePolicy;
}

void HTDownloadCache::setDefaultCachePolicy(int policy) {
    std::lock_guard<std::recursive_mutex> lock(mAccessLock);
    // Zero stands for no choice and is turned into the default, so defaultCachePolicy never
    // returns zero.
    mDefaultCachePolicy = policy == 0 ? HTAskServerIfModifiedWhenStaleCachePolicy : policy;
}

bool HTDownloadCache::shouldRespectCacheControlHeaders() {
    std::lock_guard<std::recursive_mutex> lock(mAccessLock);
    return mShouldRespectCacheControlHeaders;
}

void HTDownloadCache::setShouldRespectCacheControlHeaders(bool respect) {
    std::lock_guard<std::recursive_mutex> lock(mAccessLock);
    mShouldRespectCacheControlHeaders = respect;
}

// ---------------------------------------------------------------------------------------------------------------
// Storing

bool HTDownloadCache::serverAllowsResponseCachingForRequest(HTRequest& request) {
    auto headers = request.responseHeaders();
    // Without response headers there is nothing that forbids caching.
    if (!headers) return true;
    std::string cacheControl = pf::asciiLowercase(headers->get("Cache-Control"));
    if (cacheControl == "no-cache" || cacheControl == "no-store") return false;
    return pf::asciiLowercase(headers->get("Pragma")) != "no-cache";
}

std::string HTDownloadCache::pathToStoreCachedResponseHeadersForRequest(HTRequest& request) {
    std::lock_guard<std::recursive_mutex> lock(mAccessLock);
    if (mStoragePath.empty()) return {};
    // The folder depends on the request's own storage policy, unlike lookups by URL, which try
    // both stores. The body path must use the same folder and key for the pair to belong together.
    return pf::FileUtil::join(pf::FileUtil::join(mStoragePath, storeFolder(request.cacheStoragePolicy())),
                              keyForURL(request.url()) + ".cachedheaders");
}

std::string HTDownloadCache::pathToStoreCachedResponseDataForRequest(HTRequest& request) {
    std::lock_guard<std::recursive_mutex> lock(mAccessLock);
    if (mStoragePath.empty()) return {};
    return pf::FileUtil::join(pf::FileUtil::join(mStoragePath, storeFolder(request.cacheStoragePolicy())),
                              keyForURL(request.url()) + "." + bodyExtension(request.url()));
}

void HTDownloadCache::storeResponseForRequest(HTRequest& request, double maxAge) {
    std::lock_guard<std::recursive_mutex> lock(mAccessLock);
    auto responseHeaders = request.responseHeaders();
    // Only a complete 200 response is stored, so an error or a 304 leaves an existing copy
    // untouched.
    if (request.error() || !responseHeaders || request.responseStatusCode() != 200 ||
        (request.cachePolicy() & HTDoNotWriteToCacheCachePolicy) || mStoragePath.empty())
        return;
    if (mShouldRespectCacheControlHeaders && !serverAllowsResponseCachingForRequest(request)) return;
    std::string headerPath = pathToStoreCachedResponseHeadersForRequest(request);
    std::string dataPath = pathToStoreCachedResponseDataForRequest(request);

    auto headers = pf::MutableDictionary::create();
    for (auto& [name, value] : *responseHeaders)
        headers->setObject(pf::str(value), pf::str(name));
    // The stored headers then no longer announce an encoding for the body kept beside them.
    if (request.isResponseCompressed()) headers->removeObjectForKey("Content-Encoding");
    // A non-zero maxAge replaces the server's own lifetime: Expires goes and the whole
    // Cache-Control value is overwritten, with fractions cut off, so 90.7 becomes "max-age=90".
    // Zero keeps what the server sent.
    if (maxAge != 0) {
        headers->removeObjectForKey("Expires");
        headers->setObject(pf::str("max-age=" + std::to_string(static_cast<int>(maxAge))), "Cache-Control");
    }
    // isCachedDataCurrentForRequest counts max-age from this date, so it has to be written with
    // every copy.
    headers->setObject(pf::str(rfc1123DateFormatter().stringFromTimeInterval(pf::Clock::currentTime())),
                       HTDownloadCacheFetchDateHeader);
    auto headerBytes = pf::PropertyList::bytesWithPropertyList(headers, pf::PropertyList::Format::Xml);

    // The old header file goes first, so a body being replaced is never paired with it; the new headers are
    // written only after the whole body, each file through a temporary file renamed into place. A crash or an
    // error leaves no copy or a whole one.
    pf::FileUtil::remove(headerPath);
    bool bodyWritten;
    const std::string& downloaded = request.downloadDestinationPath();
    if (!downloaded.empty()) {
        // The download may have been written straight to its place in the cache; then there is
        // nothing to copy and only its presence is checked. Otherwise the file is copied and the
        // original stays where it is.
        if (downloaded == dataPath) {
            bodyWritten = pf::FileUtil::isRegularFile(dataPath);
        } else {
            auto bytes = pf::FileUtil::readFile(downloaded);
            bodyWritten = bytes && pf::FileUtil::writeFileAtomically(dataPath, *bytes);
        }
    } else {
        bool present = false;
        std::string body = request.responseData(&present);
        bodyWritten = pf::FileUtil::writeFileAtomically(dataPath, body);
    }
    if (!bodyWritten || !headerBytes) return;
    // Without its headers the body is never served (a lookup needs both), so a failed write loses no more.
    (void)pf::FileUtil::writeFileAtomically(headerPath, *headerBytes);
}

// ---------------------------------------------------------------------------------------------------------------
// Reading

std::string HTDownloadCache::pathToCachedFile(const std::shared_ptr<pf::URL>& url, const std::string& extension) {
    std::lock_guard<std::recursive_mutex> lock(mAccessLock);
    if (mStoragePath.empty() || !url) return {};
    std::string name = keyForURL(url) + "." + extension;
    // The session store is searched first, so its file wins when both stores hold the same name.
    for (const char* store : {HTDownloadCacheSessionStore, HTDownloadCachePermanentStore}) {
        std::string path = pf::FileUtil::join(pf::FileUtil::join(mStoragePath, store), name);
        if (pf::FileUtil::exists(path)) return path;
    }
    return {};
}

std::string HTDownloadCache::pathToCachedResponseDataForURL(const std::shared_ptr<pf::URL>& url) {
    return pathToCachedFile(url, bodyExtension(url));
}

std::string HTDownloadCache::pathToCachedResponseHeadersForURL(const std::shared_ptr<pf::URL>& url) {
    return pathToCachedFile(url, "cachedheaders");
}

std::shared_ptr<pf::HTTPHeaders> HTDownloadCache::cachedResponseHeadersForURL(const std::shared_ptr<pf::URL>& url) {
    std::lock_guard<std::recursive_mutex> lock(mAccessLock);
    std::string path = pathToCachedResponseHeadersForURL(url);
    if (path.empty()) return nullptr;
    // A header file that is no dictionary of texts is no copy.
    auto dict = std::dynamic_pointer_cast<pf::Dictionary>(pf::PropertyList::propertyListWithContentsOfFile(path));
    // Also covers a file that could not be read as a property list, since casting a null pointer
    // gives null.
    if (!dict) return nullptr;
    auto headers = std::make_shared<pf::HTTPHeaders>();
    bool ok = true;
    dict->enumerateKeysAndObjects([&](const pf::Id& key, const pf::Id& value, bool& stop) {
        auto k = std::dynamic_pointer_cast<pf::String>(key);
        auto v = std::dynamic_pointer_cast<pf::String>(value);
        // One entry that is not text rejects the whole file; the headers gathered so far are
        // thrown away by the return below.
        if (!k || !v) {
            ok = false;
            stop = true;
            return;
        }
        headers->set(k->utf8(), v->utf8());
    });
    return ok ? headers : nullptr;
}

std::shared_ptr<std::string> HTDownloadCache::cachedResponseDataForURL(const std::shared_ptr<pf::URL>& url) {
    std::lock_guard<std::recursive_mutex> lock(mAccessLock);
    std::string path = pathToCachedResponseDataForURL(url);
    if (path.empty()) return nullptr;
    auto bytes = pf::FileUtil::readFile(path);
    // Null means that there is no body file or that reading it failed.
    return bytes ? std::make_shared<std::string>(std::move(*bytes)) : nullptr;
}

void HTDownloadCache::removeCachedDataForRequest(HTRequest& request) {
    std::lock_guard<std::recursive_mutex> lock(mAccessLock);
    std::string headers = pathToCachedResponseHeadersForURL(request.url());
    std::string data = pathToCachedResponseDataForURL(request.url());
    if (headers.empty() || data.empty()) return;
    // Headers go first, as when storing: if the second removal does not happen, the body left
    // behind has no headers and is not used.
    pf::FileUtil::remove(headers);
    pf::FileUtil::remove(data);
}

// ---------------------------------------------------------------------------------------------------------------
// Deciding

bool HTDownloadCache::canUseCachedDataForRequest(HTRequest& request) {
    std::lock_guard<std::recursive_mutex> lock(mAccessLock);
    int policy = request.cachePolicy();
    // The order of these tests matters: the ban on reading overrides every other policy bit.
    if (policy & HTDoNotReadFromCacheCachePolicy) return false;
    // Answers true without looking at the disk, so callers under this policy must still expect to
    // find no copy.
    if (policy & HTDontLoadCachePolicy) return true;
    auto u = request.url();
    // Both files must exist and the headers must be readable; a half pair counts as no copy.
    if (!cachedResponseHeadersForURL(u) || pathToCachedResponseDataForURL(u).empty()) return false;
    // Age is ignored here: any complete copy will do.
    if (policy & HTOnlyLoadIfNotCachedCachePolicy) return true;
    // The "when stale" policy checks freshness at once. The other one holds back until response
    // headers have arrived, so before that the answer is false and the server gets asked.
    if ((policy & HTAskServerIfModifiedWhenStaleCachePolicy) ||
        ((policy & HTAskServerIfModifiedCachePolicy) && request.responseHeaders()))
        return isCachedDataCurrentForRequest(request);
    return false;
}

bool HTDownloadCache::isCachedDataCurrentForRequest(HTRequest& request) {
    std::lock_guard<std::recursive_mutex> lock(mAccessLock);
    if (mStoragePath.empty()) return false;
    auto u = request.url();
    auto stored = cachedResponseHeadersForURL(u);
    if (!stored || pathToCachedResponseDataForURL(u).empty()) return false;
    if (auto response = request.responseHeaders()) {
        // The server has confirmed the copy, which settles the matter whatever its age. This comes
        // before the validator comparison because a 304 may leave those headers out.
        if (request.responseStatusCode() == 304) return true;
        // Both validators must be present on both sides and equal; one that is missing counts as a
        // change. A full match does not end the check, and the lifetime tests below still apply.
        for (const char* validator : {"Etag", "Last-Modified"}) {
            auto theirs = response->find(validator);
            auto ours = stored->find(validator);
            if (!theirs || !ours || *theirs != *ours) return false;
        }
    }
    // With cache headers ignored, a copy that got this far has no expiry.
    if (!mShouldRespectCacheControlHeaders) return true;
    double now = pf::Clock::currentTime();
    std::string cacheControl = pf::asciiLowercase(stored->get("Cache-Control"));
    auto at = cacheControl.find("max-age");
    // max-age takes precedence over Expires, as in HTTP. With a fetch time of 1000 and
    // "max-age=60, public", strtod stops at the comma and gives 60, so the copy is current up to
    // 1060 and stale after that. Without an equals sign the age is 0.
    if (at != std::string::npos) {
        auto eq = cacheControl.find('=', at);
        double maxAge = eq == std::string::npos ? 0 : std::strtod(cacheControl.c_str() + eq + 1, nullptr);
        double fetched = HTRequest::dateFromRFC1123String(stored->get(HTDownloadCacheFetchDateHeader));
        // A fetch date that cannot be parsed is NaN and makes the copy stale.
        return !std::isnan(fetched) && fetched + maxAge >= now;
    }
    if (auto expires = stored->find("Expires")) {
        double date = HTRequest::dateFromRFC1123String(*expires);
        return !std::isnan(date) && date >= now;
    }
    // With neither max-age nor Expires the lifetime is unknown, so the copy counts as stale.
    return false;
}

void HTDownloadCache::clearCachedResponsesForStoragePolicy(int storagePolicy) {
    std::lock_guard<std::recursive_mutex> lock(mAccessLock);
    if (mStoragePath.empty()) return;
    std::string folder = pf::FileUtil::join(mStoragePath, storeFolder(storagePolicy));
    // A store that was never created has nothing to clear and is not an error.
    if (!pf::FileUtil::isDirectory(folder)) return;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) pf::raise("FailedToTraverseCacheDirectory", "Listing cache directory failed at path '%@'", folder);
    // Names are collected before anything is deleted, because readdir makes no promise about
    // entries removed during the walk. It also means the directory handle is already closed when a
    // failed removal raises.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    for (auto& name : names) {
        // The first failure ends the clearing, and the files after it stay.
        if (!pf::FileUtil::remove(pf::FileUtil::join(folder, name)))
            pf::raise("FailedToRemoveCacheFile", "Failed to remove cached data at path '%@'", folder);
    }
}
