#pragma once

#include "http/HTCacheDelegate.h"

#include <memory>
#include <mutex>
#include <string>

namespace pf {
class DateFormatter;
}

inline constexpr const char* HTDownloadCacheSessionStore = "SessionStore";
inline constexpr const char* HTDownloadCachePermanentStore = "PermanentStore";
inline constexpr const char* HTDownloadCacheFetchDateHeader = "X-HTRequest-Fetch-date";

// Responses of GET requests kept on disk, a body file and a header file per URL, in a store for this run
// ("SessionStore") and one kept across runs ("PermanentStore"). Every operation runs under the cache's lock.
// Folder failures raise pf::Exception with the names "FileExistsAtCachePath", "FailedToCreateCacheDirectory",
// "FailedToTraverseCacheDirectory" and "FailedToRemoveCacheFile".
class HTDownloadCache : public HTCacheDelegate, public std::enable_shared_from_this<HTDownloadCache> {
public:
    static std::shared_ptr<HTDownloadCache> create();
    // The shared cache, in "HTRequestCache" under the Caches folder.
    static std::shared_ptr<HTDownloadCache> sharedCache();
    static bool serverAllowsResponseCachingForRequest(HTRequest& request);
    static std::string keyForURL(const std::shared_ptr<pf::URL>& url);
    // "EEE, dd MMM yyyy HH:mm:ss 'GMT'" in en_US_POSIX and GMT, one per thread.
    static pf::DateFormatter& rfc1123DateFormatter();

    std::string storagePath();
    void setStoragePath(const std::string& path);
    int defaultCachePolicy() override;
    void setDefaultCachePolicy(int policy);
    bool shouldRespectCacheControlHeaders();
    void setShouldRespectCacheControlHeaders(bool respect);
    std::recursive_mutex& accessLock() { return mAccessLock; }

    bool canUseCachedDataForRequest(HTRequest& request) override;
    void removeCachedDataForRequest(HTRequest& request) override;
    bool isCachedDataCurrentForRequest(HTRequest& request) override;
    void storeResponseForRequest(HTRequest& request, double maxAge) override;
    std::shared_ptr<pf::HTTPHeaders> cachedResponseHeadersForURL(const std::shared_ptr<pf::URL>& url) override;
    std::shared_ptr<std::string> cachedResponseDataForURL(const std::shared_ptr<pf::URL>& url) override;
    std::string pathToCachedResponseDataForURL(const std::shared_ptr<pf::URL>& url) override;
    std::string pathToCachedResponseHeadersForURL(const std::shared_ptr<pf::URL>& url) override;
    std::string pathToStoreCachedResponseHeadersForRequest(HTRequest& request) override;
    std::string pathToStoreCachedResponseDataForRequest(HTRequest& request) override;
    void clearCachedResponsesForStoragePolicy(int storagePolicy) override;

private:
    HTDownloadCache() = default;
    std::string pathToCachedFile(const std::shared_ptr<pf::URL>& url, const std::string& extension);
    static std::string bodyExtension(const std::shared_ptr<pf::URL>& url);

    std::recursive_mutex mAccessLock;
    std::string mStoragePath;
    int mDefaultCachePolicy = HTAskServerIfModifiedWhenStaleCachePolicy;
    bool mShouldRespectCacheControlHeaders = true;
};
