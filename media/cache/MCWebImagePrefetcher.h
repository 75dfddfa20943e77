#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/cache/MCWebImageManagerDelegate.h"

class MCWebImageLoader;

// Warms the image cache with a list of URLs, a few at a time, through the shared loader (the cache facade). On the
// main thread. Its loads share one delegate, the prefetcher, and the image cache keeps one waiting load per delegate:
// loads started together replace one another, so only the last of them answers and prefetching then goes on one URL
// at a time.
class MCWebImagePrefetcher : public MCWebImageManagerDelegate,
                             public std::enable_shared_from_this<MCWebImagePrefetcher> {
public:
    // Options of every prefetching load: the download runs in the read thread's common modes.
    static constexpr int kPrefetchOptions = 2;

    // The shared prefetcher, made on first use, with maxConcurrentDownloads 3.
    static std::shared_ptr<MCWebImagePrefetcher> sharedImagePrefetcher();
    MCWebImagePrefetcher() = default;

    // Cancels any prefetching and starts anew with these URLs: up to maxConcurrentDownloads of them at once.
    void prefetchURLs(const std::vector<std::string>& URLs);
    // Forgets the list, zeroes the counts and cancels the prefetcher's loads.
    void cancelPrefetching();
    // Loads the URL at the index (nothing past the list) through the loader, counting one request.
    void startPrefetchingAtIndex(std::size_t index, MCWebImageLoader& manager);
    // Called once every requested URL has finished; reports nothing.
    void reportStatus() {}

    const std::vector<std::string>& prefetchURLs() const { return mPrefetchURLs; }
    uint32_t maxConcurrentDownloads() const { return mMaxConcurrentDownloads; }
    void setMaxConcurrentDownloads(uint32_t count) { mMaxConcurrentDownloads = count; }
    uint32_t requestedCount() const { return mRequestedCount; }
    uint32_t skippedCount() const { return mSkippedCount; }
    uint32_t finishedCount() const { return mFinishedCount; }
    // The shared clock's time of the last start.
    double startedTime() const { return mStartedTime; }

    void webImageManagerDidFinishWithImage(MCWebImageManager& manager,
                                           const std::shared_ptr<const pf::UIImage>& image) override;
    void webImageManagerDidFailWithError(MCWebImageManager& manager, const std::shared_ptr<pf::Error>& error) override;

private:
    void didAnswer(MCWebImageManager& manager);

    std::vector<std::string> mPrefetchURLs;
    uint32_t mRequestedCount = 0;
    double mStartedTime = 0;
    uint32_t mMaxConcurrentDownloads = 3;
    uint32_t mSkippedCount = 0;
    uint32_t mFinishedCount = 0;
};
