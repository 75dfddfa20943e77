/*
 * Computes digests, HMACs and random bytes through OpenSSL and returns them as raw byte strings,
 * with hexadecimal variants built on top. The default algorithms share one helper that hashes in a
 * single call, while MD4 passes the same helper an implementation from the private legacy context.
 * Failure shows as an empty string, which no successful digest or HMAC can be.
 */
#include "platform/crypto/Digest.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/crypto/LegacyCipherContext.h"
#include "platform/crypto/OpenSSLLibrary.h"

namespace pf {
namespace {

// Callers initialise OpenSSL before they name the kind.
std::string digest(std::string_view bytes, const EVP_MD* kind) {
    // A failed lookup arrives here as null and ends as an empty result.
    if (!kind) return {};
    unsigned char out[EVP_MAX_MD_SIZE] = {};
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out, &size, kind, nullptr) != 1) return {};
    return std::string(reinterpret_cast<const char*>(out), size);
}

// The implementation of a digest, looked up once: a digest named by EVP_md5() and the like is looked up again
// in the library's tables, under a lock, on every use.
const EVP_MD* fetched(const char* name) {
    return EVP_MD_fetch(nullptr, name, nullptr);
}

std::string hmac(const char* digestName, std::string_view key, std::string_view bytes) {
    initializeOpenSSL();
    unsigned char out[EVP_MAX_MD_SIZE];
    size_t size = 0;
    // EVP_Q_mac returns null on failure. An HMAC is as long as its digest, so the largest digest
    // size is room enough.
    if (!EVP_Q_mac(nullptr, "HMAC", nullptr, digestName, nullptr, key.data(), key.size(),
                   reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out, sizeof out, &size))
        return {};
    return std::string(reinterpret_cast<const char*>(out), size);
}

} // namespace

std::string md5Digest(std::string_view bytes) {
    initializeOpenSSL();
    // Initialised once, even with several threads calling, and never freed. It must stay below
    // initializeOpenSSL(), since the fetch is itself an OpenSSL call.
    static const EVP_MD* const kind = fetched("MD5");
    return digest(bytes, kind);
}

std::string sha1Digest(std::string_view bytes) {
    initializeOpenSSL();
    static const EVP_MD* const kind = fetched("SHA1");
    return digest(bytes, kind);
}

std::string sha224Digest(std::string_view bytes) {
    initializeOpenSSL();
    static const EVP_MD* const kind = fetched("SHA2-224");
    return digest(bytes, kind);
}

std::string md5Hex(std::string_view bytes, HexCase letters) {
    return hexString(md5Digest(bytes), letters);
}

std::string sha1Hex(std::string_view bytes, HexCase letters) {
    return hexString(sha1Digest(bytes), letters);
}

std::string sha224Hex(std::string_view bytes, HexCase letters) {
    return hexString(sha224Digest(bytes), letters);
}

std::string hmacMD5Digest(std::string_view key, std::string_view bytes) {
    return hmac("MD5", key, bytes);
}

std::string hmacSHA1Digest(std::string_view key, std::string_view bytes) {
    return hmac("SHA1", key, bytes);
}

std::string md4Digest(std::string_view bytes) {
    // Building the private context initialises OpenSSL, so no separate call is needed here.
    OSSL_LIB_CTX* context = LegacyCipherContext::libraryContext();
    if (!context) return {};
    EVP_MD* md4 = EVP_MD_fetch(context, "MD4", nullptr);
    std::string result = digest(bytes, md4);
    // The fetch gave this function its own reference. Freeing null does nothing, so a failed fetch
    // needs no branch.
    EVP_MD_free(md4);
    return result;
}

std::string randomBytes(std::size_t count) {
    initializeOpenSSL();
    std::string out(count, '\0');
    // A count of 0 skips the generator and returns an empty string, which here does not mean
    // failure.
    if (count && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) return {};
    return out;
}

} // namespace pf
