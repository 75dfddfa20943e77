#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <openssl/types.h>

namespace pf {

// Ciphers and digests that OpenSSL 3 keeps only in its legacy provider (RC4, MD4). The default library
// context refuses them; this private context loads "legacy" beside "default", so only the callers that ask
// for a legacy algorithm get one. Made on first use, kept for the life of the process, safe from any thread.
class LegacyCipherContext {
public:
    // Whether the legacy provider could be loaded (false on a system without it).
    static bool available();
    // The private library context, for fetching other legacy algorithms (EVP_MD_fetch of "MD4"); null when the
    // providers cannot be loaded.
    static OSSL_LIB_CTX* libraryContext();

    // RC4 with a key of any length from 1 to 256 bytes (the whole key is used, not cut to the cipher's
    // default 16 bytes), applied to the bytes in place from the first key-stream byte on. False (bytes
    // untouched) when the cipher cannot be had or the key is empty or too long.
    static bool rc4(std::string_view key, std::uint8_t* bytes, std::size_t length);
};

} // namespace pf
