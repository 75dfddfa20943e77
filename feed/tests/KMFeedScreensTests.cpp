#include <gtest/gtest.h>

#include "feed/KMFeedScreens.h"

TEST(KMFeedScreens, NothingIsRegisteredUntilTheScreensAre) {
    EXPECT_EQ(KMFeedScreens::shared(), nullptr);
}
