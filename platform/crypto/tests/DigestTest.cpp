/*
 * Compares the digest functions with published results and checks their raw lengths. Tables pair
 * an input with its expected hexadecimal text, so a failure points at either the algorithm or the
 * hexadecimal conversion. The MD4 checks also need OpenSSL's legacy provider on the machine
 * running them, since without it the digest is empty.
 */
#include <gtest/gtest.h>

#include "platform/crypto/Digest.h"

using namespace pf;

namespace {

// The input with a zero byte in the middle proves that the length decides what is hashed. Its
// explicit 3 is needed, because a string built from the bare literal would stop after "a".
TEST(DigestTest, KnownDigestsInBothCases) {
    struct Case {
        std::string bytes;
        std::string md5;
        std::string sha1;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b", "4a3dec2d1f8245280855c42db0ee4239f917fdb8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(md5Hex(c.bytes), c.md5);
        EXPECT_EQ(sha1Hex(c.bytes), c.sha1);
        std::string upper = c.md5;
        // The upper-case expectation is derived from the lower-case one, so the table holds each
        // digest once. Digits pass through unchanged.
        for (auto& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(md5Hex(c.bytes, HexCase::Upper), upper);
        EXPECT_EQ(md5Digest(c.bytes).size(), 16u);
        EXPECT_EQ(sha1Digest(c.bytes).size(), 20u);
    }
    // Tests the conversion alone: the zero byte must give two digits, and 1A must keep its order.
    EXPECT_EQ(hexString(std::string("\x00\xff\x1a", 3), HexCase::Upper), "00FF1A");
}

// FIPS 180-4's SHA-224 examples and the empty input, in both cases.
TEST(DigestTest, SHA224KnownDigests) {
    // The last input is 56 bytes long. Padding adds at least 9 more, which no longer fits the
    // 64-byte block, so this case covers a second block.
    struct Case {
        std::string bytes;
        std::string hex;
    } cases[] = {
        {"", "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f"},
        {"abc", "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sha224Hex(c.bytes), c.hex);
        EXPECT_EQ(sha224Digest(c.bytes).size(), 28u);
        std::string upper = c.hex;
        for (auto& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(sha224Hex(c.bytes, HexCase::Upper), upper);
    }
}

TEST(DigestTest, KeyedAndLegacyDigests) {
    EXPECT_EQ(hexString(md4Digest("abc")), "a448017aaf21d8525fc10ae87aa6729d");
    EXPECT_EQ(hexString(md4Digest("")), "31d6cfe0d16ae931b73c59d7e0c089c0");
    EXPECT_EQ(hexString(hmacMD5Digest(std::string(16, '\x0b'), "Hi There")), "9294727a3638bb1c13f48ef8158bfc9d");
}

// RFC 2202's HMAC-SHA1 cases: short and block-sized keys, keys over a block, truncation's input, binary data.
TEST(DigestTest, HmacSHA1MatchesTheRFCCases) {
    // Builds the 25-byte key 0x01 to 0x19.
    std::string counting;
    for (char c = 1; c <= 25; ++c)
        counting += c;
    struct Case {
        std::string key;
        std::string data;
        const char* digest;
    } cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {counting, std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    // The 80-byte keys exceed SHA-1's 64-byte block, so HMAC first hashes them down to 20 bytes.
    // The message text is printed on failure to tell the cases apart.
    for (const auto& c : cases) {
        EXPECT_EQ(hexString(hmacSHA1Digest(c.key, c.data)), c.digest) << c.data;
    }
    // An empty key and message still give a full result, so an empty string can stand for failure.
    EXPECT_EQ(hmacSHA1Digest("", "").size(), 20u);
}

TEST(DigestTest, RandomBytesDiffer) {
    auto a = randomBytes(16), b = randomBytes(16);
    // The length check also catches a failed generator, which returns an empty string. Two working
    // 16-byte draws agree by chance once in 2^128.
    EXPECT_EQ(a.size(), 16u);
    EXPECT_NE(a, b);
}

} // namespace
