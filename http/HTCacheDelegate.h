/*
 * Defines the cache flags and the abstract interface through which requests reach a download
 * cache. Lookups of a stored reply need only a URL, while the calls that judge, store or remove
 * one take the whole request. Requests, URLs and headers appear only by reference or pointer, so
 * forward declarations are enough here.
 */
#pragma once

#include <memory>
#include <string>

namespace pf {
class HTTPHeaders;
class URL;
} // namespace pf

class HTRequest;

// Cache policy bits of a request.
enum HTCachePolicy : int {
    // Zero sets no bit, so it must be tested by equality, not with a mask. The others are single
    // bits that combine: 8 | 64 gives 72, and 72 & 64 is nonzero.
    HTUseDefaultCachePolicy = 0,
    HTDoNotReadFromCacheCachePolicy = 1,
    HTDoNotWriteToCacheCachePolicy = 2,
    HTAskServerIfModifiedWhenStaleCachePolicy = 4,
    HTAskServerIfModifiedCachePolicy = 8,
    HTOnlyLoadIfNotCachedCachePolicy = 16,
    HTDontLoadCachePolicy = 32,
    HTFallbackToCacheIfLoadFailsCachePolicy = 64,
};

// Storage policy of a cached response: kept for this run only, or across runs.
enum HTCacheStoragePolicy : int {
    // These are plain alternatives, not bits to combine.
    HTCacheForSessionDurationCacheStoragePolicy = 0,
    HTCachePermanentlyCacheStoragePolicy = 1,
};

// The protocol between requests and a download cache.
class HTCacheDelegate {
public:
    virtual ~HTCacheDelegate() = default;
    virtual int defaultCachePolicy() = 0;
    virtual bool canUseCachedDataForRequest(HTRequest& request) = 0;
    virtual void removeCachedDataForRequest(HTRequest& request) = 0;
    virtual bool isCachedDataCurrentForRequest(HTRequest& request) = 0;
    virtual void storeResponseForRequest(HTRequest& request, double maxAge) = 0;
    virtual std::shared_ptr<pf::HTTPHeaders> cachedResponseHeadersForURL(const std::shared_ptr<pf::URL>& url) = 0;
    virtual std::shared_ptr<std::string> cachedResponseDataForURL(const std::shared_ptr<pf::URL>& url) = 0;
    virtual std::string pathToCachedResponseDataForURL(const std::shared_ptr<pf::URL>& url) = 0;
    virtual std::string pathToCachedResponseHeadersForURL(const std::shared_ptr<pf::URL>& url) = 0;
    virtual std::string pathToStoreCachedResponseHeadersForRequest(HTRequest& request) = 0;
    virtual std::string pathToStoreCachedResponseDataForRequest(HTRequest& request) = 0;
    virtual void clearCachedResponsesForStoragePolicy(int storagePolicy) = 0;
};
