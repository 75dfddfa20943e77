/*
 * Keeps one process-wide loader behind a mutex; shared returns a reference of the caller's own,
 * which stays valid after a replacement.
 */
#include "media/cache/MCWebImageLoader.h"

#include <mutex>

namespace {
std::mutex gMutex;
std::shared_ptr<MCWebImageLoader> gShared; // guarded by gMutex
} // namespace

std::shared_ptr<MCWebImageLoader> MCWebImageLoader::shared() {
    std::lock_guard<std::mutex> guard(gMutex);
    return gShared;
}

void MCWebImageLoader::setShared(std::shared_ptr<MCWebImageLoader> loader) {
    std::lock_guard<std::mutex> guard(gMutex);
    gShared = std::move(loader);
}
