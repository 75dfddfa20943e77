/*
 * Checks Base64 encoding and decoding against fixed tables and by round trip, and MD5 hex digests
 * against known values. The decoding table sends one input through both the standard and the
 * web-safe decoder, with an expected result for each, so their differences stand side by side.
 * Refused input shows as an empty optional, which text() carries through to the comparison.
 */
#include "widgets/util/NSString+MD5.h"
#include "widgets/util/ZRBase64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::optional<std::string> text(const std::optional<ZRBase64::Bytes>& bytes) {
    // Keeps refused input (no value) apart from decoded bytes, so a table row can expect
    // std::nullopt.
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

} // namespace

TEST(Base64, EncodingLengthsAndPadding) {
    // 20 bytes are six groups of 3 (24 characters) plus 2 bytes over, which take 3 characters: 27,
    // or 28 with one '='.
    const std::string twenty(20, '\x5a');
    EXPECT_EQ(ZRBase64::stringByWebSafeEncodingBytes(twenty.data(), 20, false)->size(), 27u);
    const auto padded = ZRBase64::stringByWebSafeEncodingBytes(twenty.data(), 20, true);
    EXPECT_EQ(padded->size(), 28u);
    EXPECT_EQ(padded->back(), '=');
    struct Case {
        std::string in;
        bool padded;
        std::string out;
    } cases[] = {
        {"A", false, "QQ"},   {"A", true, "QQ=="},   {"AB", false, "QUI"},
        {"AB", true, "QUI="}, {"ABC", true, "QUJD"}, {"\xfb\xff", true, "-_8="},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZRBase64::stringByWebSafeEncodingBytes(c.in.data(), c.in.size(), c.padded), c.out) << c.out;
    EXPECT_EQ(ZRBase64::stringByEncodingBytes("\xfb\xff", 2), "+/8=");
    // Empty input gives no value instead of an empty string, so the round trip below has to start
    // at length 1.
    EXPECT_FALSE(ZRBase64::stringByEncodingBytes("", 0));
    EXPECT_FALSE(ZRBase64::webSafeEncodeData({}, true));
}

// In "QR==" the R is 17, binary 010001. The single output byte uses its top two bits, and the low
// four, 0001, must be zero, so the row fails where Q (010000) passes.
TEST(Base64, StrictDecoding) {
    struct Case {
        std::string in;
        std::optional<std::string> standard;
        std::optional<std::string> webSafe;
    } cases[] = {
        {"QQ==", "A", "A"},
        {"QR==", std::nullopt, std::nullopt}, // non-zero leftover bits
        {"QQ", std::nullopt, "A"},            // padding required only by the standard decoders
        {"QQ=", std::nullopt, std::nullopt},
        {"Q===", std::nullopt, std::nullopt},
        {"=", std::nullopt, std::nullopt},
        {"QQ== \n", "A", "A"},
        {"QQ==x", std::nullopt, std::nullopt},
        {" Q\tQ = = ", "A", "A"},
        {"-_8=", std::nullopt, "\xfb\xff"},
        {"+/8=", "\xfb\xff", std::nullopt},
        {"QU\xa0JD", "ABC", "ABC"}, // 0xA0 and 0xFF are whitespace
        {"QU\xffJD", "ABC", "ABC"},
        {"QU\x80JD", std::nullopt, std::nullopt},
        {std::string("QQ==\0QQ", 7), "A", "A"}, // a NUL ends the input
        {"", std::nullopt, std::nullopt},
        {"  \n", std::nullopt, std::nullopt},
        {"QUJD", "ABC", "ABC"},
        {"QUI", std::nullopt, "AB"},
        {"QUJ", std::nullopt, std::nullopt}, // leftover bits
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(ZRBase64::decodeBytes(c.in.data(), c.in.size())), c.standard) << c.in;
        EXPECT_EQ(text(ZRBase64::webSafeDecodeBytes(c.in.data(), c.in.size())), c.webSafe) << c.in;
    }
    // Texts must be ASCII.
    EXPECT_FALSE(ZRBase64::decodeString("QU\xc2\xa0JD"));
    EXPECT_EQ(text(ZRBase64::webSafeDecodeString("QUJD")), "ABC");
}

TEST(Base64, RoundTripsEveryLength) {
    std::string bytes;
    for (int n = 1; n < 70; ++n) {
        // Lengths run from 1 to 69 and so cover the three remainders modulo 3. The cast wraps: 7 *
        // 37 = 259 becomes 3.
        bytes.push_back(static_cast<char>(n * 37));
        for (bool padded : {false, true}) {
            const auto encoded = ZRBase64::stringByWebSafeEncodingBytes(bytes.data(), bytes.size(), padded);
            ASSERT_TRUE(encoded);
            EXPECT_EQ(text(ZRBase64::webSafeDecodeString(*encoded)), bytes);
        }
        EXPECT_EQ(text(ZRBase64::decodeString(*ZRBase64::stringByEncodingBytes(bytes.data(), bytes.size()))), bytes);
    }
}

TEST(MD5, UpperCaseHexOfTheBytesBeforeANul) {
    EXPECT_EQ(NSString_MD5::md5String(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(NSString_MD5::md5String("abc"), "900150983CD24FB0D6963F7D28E17F72");
    // The explicit length 7 keeps the NUL and "def" in the argument, yet the digest equals that of
    // "abc".
    EXPECT_EQ(NSString_MD5::md5String(std::string("abc\0def", 7)), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(NSString_MD5::md5String("\xe4\xb8\xad"),
              "AED1DFBC31703955E64806B799B67645"); // UTF-8 bytes of one ideograph
}
