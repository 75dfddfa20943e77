#pragma once

#include <cstddef>
#include <string>

namespace pf::crypto {

// Digests and keyed digests of byte strings, as raw bytes.
std::string md5(const std::string& bytes);
std::string hmacMD5(const std::string& key, const std::string& bytes);
// MD4 and RC4 are legacy algorithms: they come from OpenSSL's legacy provider, loaded into a library context of
// our own so the rest of the process keeps the default algorithms only. Empty when the provider is missing.
std::string md4(const std::string& bytes);
std::string rc4(const std::string& key, const std::string& bytes);
// Cryptographically random bytes.
std::string randomBytes(size_t count);
// Lower-case hexadecimal text of bytes.
std::string hexLower(const std::string& bytes);

} // namespace pf::crypto
