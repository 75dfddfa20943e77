/*
 * Checks the conversion between an app id in decimal and its form of "QQ" plus eight hex digits,
 * in both directions, and the two tests that recognise these forms. A table of exceptions takes
 * precedence over plain arithmetic; it is static, so the fixture fills it before each test and
 * empties it afterwards.
 */
#include <gtest/gtest.h>

#include "sdk/qq/DidovadOvovUdo_IOS/Common/CZXAppidConvert.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZXAppidConvert.h"

namespace {

class AppidConvertTest : public ::testing::Test {
protected:
    // Neither of the first two rows follows from arithmetic: 0x41EAF7A5 is 1105917861, not
    // 100424468, and 0x2B85E0 is 2852320, not 222222. A result that ignored the table would
    // therefore show.
    void SetUp() override { CZXAppidConvert::SetAppIdTable({{0x41EAF7A5, 100424468}, {0x2B85E0, 222222}, {0, 0}}); }
    void TearDown() override { CZXAppidConvert::SetAppIdTable({}); }
};

TEST_F(AppidConvertTest, Conversions) {
    struct Case {
        std::optional<std::string> in;
        std::optional<std::string> connect; // nothing: the conversion fails
        std::optional<std::string> mqq;
    };
    // Outside the table the hex digits are simply the number: 100371282 is 0x05FB8B52. Hex digits
    // are read in either case and written in upper case, but the prefix must be "QQ" with exactly
    // eight digits after it. Decimals may have ten digits and must fit 32 bits; an empty text
    // reads as 0.
    const Case cases[] = {
        {"100371282", "100371282", "QQ05FB8B52"},   {"QQ05FB8B52", "100371282", "QQ05FB8B52"},
        {"QQ05fb8b52", "100371282", "QQ05FB8B52"},  {"100424468", "100424468", "QQ41EAF7A5"}, // a table row, both ways
        {"QQ41EAF7A5", "100424468", "QQ41EAF7A5"},  {"222222", "222222", "QQ002B85E0"},
        {"4294967295", "4294967295", "QQFFFFFFFF"}, {"", "0", "QQ00000000"},
        {"0000000001", "1", "QQ00000001"},          {"4294967296", std::nullopt, std::nullopt}, // would wrap to 0
        {"9999999999", std::nullopt, std::nullopt}, {"12345678901", std::nullopt, std::nullopt},
        {"QQ0000001", std::nullopt, std::nullopt},  {"QQ000000001", std::nullopt, std::nullopt},
        {"qq05FB8B52", std::nullopt, std::nullopt}, {"QQ05FB8B5G", std::nullopt, std::nullopt},
        {"12a", std::nullopt, std::nullopt},        {"-1", std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    ZXAppidConvert convert;
    for (const Case& c : cases) {
        ASSERT_TRUE(convert.InitWithAppId("1")); // a held conversion that a failure must clear
        EXPECT_EQ(convert.InitWithAppId(c.in), c.connect.has_value()) << c.in.value_or("(nil)");
        EXPECT_EQ(convert.GetConnectionAppId(), c.connect) << c.in.value_or("(nil)");
        EXPECT_EQ(convert.GetMQQAppId(), c.mqq) << c.in.value_or("(nil)");
    }
}

TEST_F(AppidConvertTest, FormTests) {
    // An empty text passes as a decimal id, in line with its conversion to 0 above, while a null
    // pointer does not.
    EXPECT_EQ(CZXAppidConvert::IsConnectionAppId(""), 1);
    EXPECT_EQ(CZXAppidConvert::IsConnectionAppId("1234567890"), 1);
    EXPECT_EQ(CZXAppidConvert::IsConnectionAppId("12345678901"), 0);
    EXPECT_EQ(CZXAppidConvert::IsConnectionAppId(nullptr), 0);
    EXPECT_EQ(CZXAppidConvert::IsMQQAppId("QQabcdef01"), 1);
    EXPECT_EQ(CZXAppidConvert::IsMQQAppId("QQabcdef0"), 0);
    EXPECT_EQ(CZXAppidConvert::IsMQQAppId(nullptr), 0);
}

} // namespace
