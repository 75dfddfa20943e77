/*
 * Checks RC4 run through LegacyCipherContext against known key streams, its key length limits, and
 * that RC4 stays out of OpenSSL's default context. The cipher changes the caller's buffer in
 * place, so the tests compare that same buffer after each call.
 */
#include "platform/crypto/LegacyCipherContext.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

namespace {

std::string keyOfBytes(int n) {
    std::string key;
    for (int i = 1; i <= n; ++i)
        key.push_back(static_cast<char>(i));
    return key;
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// Key streams of RFC 6229 at offsets 0 and 16 for the keys 01 02 .. n.
TEST(LegacyCipherContext, Rc4GivesTheKeyStreamsOfRfc6229) {
    ASSERT_TRUE(pf::LegacyCipherContext::available());
    struct Case {
        int keyLength;
        const char* first32;
    } cases[] = {
        {5, "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919"},
        {16, "9ac7cc9a609d1ef7b2932899cde41b975248c4959014126a6e8a84f11d1a9e1c"},
        {32, "eaa6bd25880bf93d3f5d1e4ca2611d91cfa45c9f7e714b54bdfa80027cb14380"},
    };
    for (const auto& c : cases) {
        // XOR with zero leaves the key stream itself in the buffer, so it can be compared
        // directly.
        std::vector<std::uint8_t> bytes(32, 0);
        ASSERT_TRUE(pf::LegacyCipherContext::rc4(keyOfBytes(c.keyLength), bytes.data(), bytes.size()));
        EXPECT_EQ(hex(bytes), c.first32) << c.keyLength;
    }
}

TEST(LegacyCipherContext, TwiceGivesTheBytesBackAndTheDefaultContextStillRefusesRc4) {
    std::vector<std::uint8_t> bytes = {'h', 'e', 'l', 'l', 'o'};
    const auto original = bytes;
    ASSERT_TRUE(pf::LegacyCipherContext::rc4("k", bytes.data(), bytes.size()));
    EXPECT_NE(bytes, original);
    ASSERT_TRUE(pf::LegacyCipherContext::rc4("k", bytes.data(), bytes.size()));
    EXPECT_EQ(bytes, original);
    // A key of no bytes and one of 257, one more than RC4's limit of 256, are refused, and the
    // buffer must stay as it was.
    EXPECT_FALSE(pf::LegacyCipherContext::rc4("", bytes.data(), bytes.size()));
    EXPECT_FALSE(pf::LegacyCipherContext::rc4(std::string(257, 'k'), bytes.data(), bytes.size()));
    EXPECT_EQ(bytes, original);

    // A null library context means OpenSSL's default one. The fetch has to fail there even after
    // the RC4 calls above, and EVP_CIPHER_free accepts the null result.
    EVP_CIPHER* plain = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
    EXPECT_EQ(plain, nullptr);
    EVP_CIPHER_free(plain);
    EVP_MD* md4 = EVP_MD_fetch(pf::LegacyCipherContext::libraryContext(), "MD4", nullptr);
    EXPECT_NE(md4, nullptr); // the same context serves the other legacy algorithms
    EVP_MD_free(md4);
}

} // namespace
