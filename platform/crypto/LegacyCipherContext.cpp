/*
 * Gives access to RC4 and to a private OpenSSL context that holds the legacy provider. The first
 * call to any method builds one shared object, which later calls just read. Each rc4() call makes
 * its own cipher context, so calls share no key-stream state.
 */
#include "platform/crypto/LegacyCipherContext.h"
#include "platform/crypto/OpenSSLLibrary.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <climits>
#include <memory>

namespace pf {
namespace {

struct LegacyProviders {
    OSSL_LIB_CTX* context = nullptr;
    EVP_CIPHER* rc4 = nullptr;

    LegacyProviders() {
        initializeOpenSSL();
        context = OSSL_LIB_CTX_new();
        if (context == nullptr) return;
        // Loaded providers stay with the context, which lives until the process ends.
        if (OSSL_PROVIDER_load(context, "legacy") == nullptr || OSSL_PROVIDER_load(context, "default") == nullptr) {
            // One provider without the other is not used: the context goes, and the null tells
            // callers that legacy algorithms are unavailable.
            OSSL_LIB_CTX_free(context);
            context = nullptr;
            return;
        }
        rc4 = EVP_CIPHER_fetch(context, "RC4", nullptr);
    }
};

const LegacyProviders& providers() {
    // Never destroyed: threads still running at exit may use it.
    static const LegacyProviders* shared = new LegacyProviders;
    return *shared;
}

} // namespace

bool LegacyCipherContext::available() {
    return providers().rc4 != nullptr;
}

OSSL_LIB_CTX* LegacyCipherContext::libraryContext() {
    return providers().context;
}

bool LegacyCipherContext::rc4(std::string_view key, std::uint8_t* bytes, std::size_t length) {
    EVP_CIPHER* cipher = providers().rc4;
    if (cipher == nullptr || key.empty() || key.size() > 256) return false;
    if (length == 0) return true;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // The order matters: choose the cipher, set the key length, then give the key. A key given
    // earlier would be read at the default length.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(key.size())) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr) !=
            1)
        return false;
    std::size_t done = 0;
    while (done < length) {
        // OpenSSL takes the length as an int, so long input goes in steps of at most 1073741823
        // bytes. 3000000000 bytes take two full steps and one of 852516354, and the key stream
        // continues across them.
        const std::size_t step = length - done > INT_MAX / 2 ? INT_MAX / 2 : length - done;
        int out = 0;
        if (EVP_EncryptUpdate(ctx.get(), bytes + done, &out, bytes + done, static_cast<int>(step)) != 1) return false;
        done += step;
    }
    return true;
}

} // namespace pf
