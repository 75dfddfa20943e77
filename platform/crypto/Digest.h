#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/foundation/AsciiText.h"

namespace pf {

// Message digests of bytes (OpenSSL), as raw bytes or as hexadecimal text in either case.

std::string md5Digest(std::string_view bytes);
std::string sha1Digest(std::string_view bytes);
std::string md5Hex(std::string_view bytes, HexCase letters = HexCase::Lower);
std::string sha1Hex(std::string_view bytes, HexCase letters = HexCase::Lower);
// SHA-224: 28 bytes, or 56 hexadecimal digits.
std::string sha224Digest(std::string_view bytes);
std::string sha224Hex(std::string_view bytes, HexCase letters = HexCase::Lower);
// Keyed MD5 (HMAC), as raw bytes.
std::string hmacMD5Digest(std::string_view key, std::string_view bytes);
// Keyed SHA-1 (HMAC), as raw bytes (20 of them).
std::string hmacSHA1Digest(std::string_view key, std::string_view bytes);
// MD4 is a legacy algorithm: it comes from OpenSSL's legacy provider (see LegacyCipherContext), so the rest of the
// process keeps the default algorithms only. Empty when the provider is missing.
std::string md4Digest(std::string_view bytes);
// Cryptographically random bytes; empty when the generator fails.
std::string randomBytes(std::size_t count);

} // namespace pf
