/*
 * Walks a list of URLs through the shared image loader without using the pictures it gets. A start
 * first drops the earlier run, then asks for the first URLs; from there the answers drive the run,
 * since a finished or failed load asks for the next URL until the list is used up.
 */
#include "media/cache/MCWebImagePrefetcher.h"

#include "media/cache/MCWebImageLoader.h"
#include "media/cache/MCWebImageManager.h"
#include "platform/base/Clock.h"

std::shared_ptr<MCWebImagePrefetcher> MCWebImagePrefetcher::sharedImagePrefetcher() {
    static const std::shared_ptr<MCWebImagePrefetcher> shared = std::make_shared<MCWebImagePrefetcher>();
    return shared;
}

void MCWebImagePrefetcher::prefetchURLs(const std::vector<std::string>& URLs) {
    cancelPrefetching();
    mStartedTime = pf::Clock::currentTime();
    mPrefetchURLs = URLs;
    if (mMaxConcurrentDownloads == 0) return;
    auto loader = MCWebImageLoader::shared();
    if (!loader) return;
    // mRequestedCount grows inside startPrefetchingAtIndex, so a short list ends the loop early: 2
    // URLs with a limit of 3 make two loads.
    for (uint32_t i = 0; i < mMaxConcurrentDownloads && mRequestedCount < mPrefetchURLs.size(); ++i)
        startPrefetchingAtIndex(i, *loader);
}

void MCWebImagePrefetcher::cancelPrefetching() {
    mPrefetchURLs.clear();
    mSkippedCount = mRequestedCount = mFinishedCount = 0;
    if (auto loader = MCWebImageLoader::shared()) loader->cancelForImageDelegate(shared_from_this());
}

void MCWebImagePrefetcher::startPrefetchingAtIndex(std::size_t index, MCWebImageLoader& manager) {
    if (index >= mPrefetchURLs.size()) return;
    ++mRequestedCount;
    manager.loadImageWithURLString(mPrefetchURLs[index], shared_from_this(), kPrefetchOptions);
}

void MCWebImagePrefetcher::webImageManagerDidFinishWithImage(MCWebImageManager& manager,
                                                             const std::shared_ptr<const pf::UIImage>&) {
    didAnswer(manager);
}

void MCWebImagePrefetcher::webImageManagerDidFailWithError(MCWebImageManager& manager,
                                                           const std::shared_ptr<pf::Error>&) {
    ++mSkippedCount;
    didAnswer(manager);
}

void MCWebImagePrefetcher::didAnswer(MCWebImageManager& manager) {
    ++mFinishedCount;
    // The request count doubles as the next index: after 3 requests, index 3 is asked for.
    if (mPrefetchURLs.size() > mRequestedCount)
        startPrefetchingAtIndex(mRequestedCount, manager);
    else if (mFinishedCount == mRequestedCount)
        reportStatus();
}
