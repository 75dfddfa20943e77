#include <gtest/gtest.h>

#include "sdk/analytics/telvan/TVANUtil.h"

TEST(TelvanUtil, UrlEncodeKeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(TVANUtil::urlEncode("a b&c=d/\xC3\xA9"), "a%20b%26c%3Dd%2F%C3%A9");
}
