/*
 * Checks that random UUIDs have the expected text form and do not repeat, and that parsing accepts
 * either letter case but refuses malformed text.
 */
#include "platform/foundation/Uuid.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace pf {
namespace {

TEST(UuidTest, RandomStringsAreVersion4InUpperCaseGroups) {
    // The fixed 4 is the version digit; 8, 9, A or B opens the fourth group because the variant's
    // top two bits are 10.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        std::string text = Uuid::randomString();
        ASSERT_EQ(text.size(), 36u);
        ASSERT_TRUE(std::regex_match(text, form)) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(UuidTest, TextFormReadsBack) {
    Uuid uuid = Uuid::random();
    auto back = Uuid::fromString(uuid.string());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, uuid);

    auto lower = Uuid::fromString("0123abcd-ef01-4567-89ab-cdef01234567");
    ASSERT_TRUE(lower.has_value());
    EXPECT_EQ(lower->string(), "0123ABCD-EF01-4567-89AB-CDEF01234567");
    EXPECT_EQ(lower->bytes()[0], 0x01);
    EXPECT_EQ(lower->bytes()[15], 0x67);

    // The last entry has the right length, 36, but no hyphens, so a length check alone would let
    // it through.
    for (const char* bad : {"", "0123abcd-ef01-4567-89ab-cdef0123456", "0123abcd-ef01-4567-89ab-cdef012345678",
                            "0123abcdXef01-4567-89ab-cdef01234567", "0123abcd-ef01-4567-89ab-cdef0123456g",
                            "0123abcdef01456789abcdef0123456789ab"}) {
        EXPECT_FALSE(Uuid::fromString(bad).has_value()) << bad;
    }
}

} // namespace
} // namespace pf
