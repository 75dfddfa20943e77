/*
 * Keeps the registered screens in one function-local static, built on first use, which shared
 * reads and setShared replaces.
 */
#include "feed/lists/KMFeedScreens.h"

#include <utility>

namespace {

std::shared_ptr<KMFeedScreens>& registered() {
    static std::shared_ptr<KMFeedScreens> screens;
    return screens;
}

} // namespace

std::shared_ptr<KMFeedScreens> KMFeedScreens::shared() {
    return registered();
}

void KMFeedScreens::setShared(std::shared_ptr<KMFeedScreens> screens) {
    registered() = std::move(screens);
}
