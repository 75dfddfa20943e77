#include <gtest/gtest.h>

#include "platform/crypto/Digest.h"

using namespace pf;

namespace {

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
        for (auto& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(md5Hex(c.bytes, HexCase::Upper), upper);
        EXPECT_EQ(md5Digest(c.bytes).size(), 16u);
        EXPECT_EQ(sha1Digest(c.bytes).size(), 20u);
    }
    EXPECT_EQ(hexString(std::string("\x00\xff\x1a", 3), HexCase::Upper), "00FF1A");
}

TEST(DigestTest, KeyedAndLegacyDigests) {
    EXPECT_EQ(hexString(md4Digest("abc")), "a448017aaf21d8525fc10ae87aa6729d");
    EXPECT_EQ(hexString(md4Digest("")), "31d6cfe0d16ae931b73c59d7e0c089c0");
    EXPECT_EQ(hexString(hmacMD5Digest(std::string(16, '\x0b'), "Hi There")), "9294727a3638bb1c13f48ef8158bfc9d");
}

TEST(DigestTest, RandomBytesDiffer) {
    auto a = randomBytes(16), b = randomBytes(16);
    EXPECT_EQ(a.size(), 16u);
    EXPECT_NE(a, b);
}

} // namespace
