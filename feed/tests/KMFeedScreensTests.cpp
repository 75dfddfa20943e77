/*
 * Expects the shared feed screens to be null, so nothing run earlier in the process may have set
 * them.
 */
#include <gtest/gtest.h>

#include "feed/lists/KMFeedScreens.h"

TEST(KMFeedScreens, NothingIsRegisteredUntilTheScreensAre) {
    EXPECT_EQ(KMFeedScreens::shared(), nullptr);
}
