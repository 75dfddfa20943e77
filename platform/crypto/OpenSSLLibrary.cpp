#include "platform/crypto/OpenSSLLibrary.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>

namespace pf {

void initializeOpenSSL() {
    // The first initialisation decides whether OpenSSL registers its clean-up at exit, so this must come before any
    // other OpenSSL call of the process.
    static const bool initialised = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1 &&
                                    OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
    (void)initialised;
}

} // namespace pf
