/*
 * Checks the digest, HMAC and RC4 helpers against fixed expected values, and that two random draws
 * differ.
 */
#include "platform/crypto/Digest.h"

#include <gtest/gtest.h>

using namespace pf::crypto;

TEST(Digest, KnownVectors) {
    EXPECT_EQ(hexLower(md5("abc")), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(hexLower(md4("abc")), "a448017aaf21d8525fc10ae87aa6729d");
    EXPECT_EQ(hexLower(md4("")), "31d6cfe0d16ae931b73c59d7e0c089c0");
    EXPECT_EQ(hexLower(hmacMD5(std::string(16, '\x0b'), "Hi There")), "9294727a3638bb1c13f48ef8158bfc9d");
    EXPECT_EQ(hexLower(rc4("Key", "Plaintext")), "bbf316e8d940af0ad3");
    // RC4 XORs a key stream into its input, so a second pass with the same key restores the text.
    EXPECT_EQ(rc4("Key", rc4("Key", "round trip")), "round trip");
}

TEST(Digest, RandomBytesDiffer) {
    auto a = randomBytes(16), b = randomBytes(16);
    EXPECT_EQ(a.size(), 16u);
    EXPECT_NE(a, b);
}
