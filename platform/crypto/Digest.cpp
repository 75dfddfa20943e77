#include "platform/crypto/Digest.h"

#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <memory>
#include <mutex>

namespace pf::crypto {

namespace {

// The private library context with the legacy and default providers; made once, kept for the process.
OSSL_LIB_CTX* legacyContext() {
    static OSSL_LIB_CTX* ctx = [] {
        OSSL_LIB_CTX* c = OSSL_LIB_CTX_new();
        if (!c) return c;
        if (!OSSL_PROVIDER_load(c, "legacy") || !OSSL_PROVIDER_load(c, "default")) {
            OSSL_LIB_CTX_free(c);
            return static_cast<OSSL_LIB_CTX*>(nullptr);
        }
        return c;
    }();
    return ctx;
}

std::string digest(OSSL_LIB_CTX* ctx, const char* name, const std::string& bytes) {
    EVP_MD* md = EVP_MD_fetch(ctx, name, nullptr);
    if (!md) return {};
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> c(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool ok = c && EVP_DigestInit_ex(c.get(), md, nullptr) && EVP_DigestUpdate(c.get(), bytes.data(), bytes.size()) &&
              EVP_DigestFinal_ex(c.get(), out, &len);
    EVP_MD_free(md);
    return ok ? std::string(reinterpret_cast<char*>(out), len) : std::string();
}

} // namespace

std::string md5(const std::string& bytes) {
    return digest(nullptr, "MD5", bytes);
}

std::string md4(const std::string& bytes) {
    OSSL_LIB_CTX* ctx = legacyContext();
    return ctx ? digest(ctx, "MD4", bytes) : std::string();
}

std::string hmacMD5(const std::string& key, const std::string& bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    size_t len = 0;
    if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "MD5", nullptr, key.data(), key.size(),
                   reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out, sizeof out, &len))
        return {};
    return std::string(reinterpret_cast<char*>(out), len);
}

std::string rc4(const std::string& key, const std::string& bytes) {
    OSSL_LIB_CTX* ctx = legacyContext();
    if (!ctx || key.empty()) return {};
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(ctx, "RC4", nullptr);
    if (!cipher) return {};
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> c(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    std::string out(bytes.size() + 16, '\0');
    int len = 0, tail = 0;
    bool ok =
        c && EVP_CipherInit_ex2(c.get(), cipher, nullptr, nullptr, 1, nullptr) &&
        EVP_CIPHER_CTX_set_key_length(c.get(), static_cast<int>(key.size())) &&
        EVP_CipherInit_ex2(c.get(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr, 1, nullptr) &&
        EVP_CipherUpdate(c.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                         reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size())) &&
        EVP_CipherFinal_ex(c.get(), reinterpret_cast<unsigned char*>(out.data()) + len, &tail);
    EVP_CIPHER_free(cipher);
    if (!ok) return {};
    out.resize(static_cast<size_t>(len + tail));
    return out;
}

std::string randomBytes(size_t count) {
    std::string out(count, '\0');
    if (count && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) return {};
    return out;
}

std::string hexLower(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

} // namespace pf::crypto
