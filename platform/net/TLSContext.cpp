// Client TLS contexts shared by every stream: one per identity and verification choice, rebuilt when the
// trusted roots change.

#include "platform/net/TLSContext.h"

#include "platform/crypto/OpenSSLLibrary.h"
#include "platform/net/NetErrors.h"

#include <arpa/inet.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <vector>

namespace pf {

namespace {

std::mutex gTLSMutex;
std::vector<std::string> gTrustedRoots;
std::map<std::string, SSL_CTX*> gContexts;

// The caller must hold gTLSMutex. This drops only the cache's reference: an SSL object already
// made from a context holds its own and keeps working.
void freeContexts() {
    for (auto& c : gContexts)
        SSL_CTX_free(c.second);
    gContexts.clear();
}

// Declared after the mutex and the map, so at exit it is destroyed before them and can still use
// both.
struct ContextCache {
    ~ContextCache() {
        std::lock_guard<std::mutex> lock(gTLSMutex);
        freeContexts();
    }
} gContextCache;

} // namespace

bool isIPAddressLiteral(const std::string& host) {
    unsigned char buf[16];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// The text is stored unparsed and read when the next verifying context is built. Cached contexts
// are dropped because their stores were filled from the old list.
void addTLSTrustedRoot(const std::string& pem) {
    initializeOpenSSL();
    std::lock_guard<std::mutex> lock(gTLSMutex);
    gTrustedRoots.push_back(pem);
    freeContexts();
}

void removeTLSTrustedRoots() {
    std::lock_guard<std::mutex> lock(gTLSMutex);
    gTrustedRoots.clear();
    freeContexts();
}

// The returned context belongs to the cache, so the caller must not free it. A failed build is not
// cached, and the next call tries again.
SSL_CTX* tlsClientContext(const TLSSettings& s, std::string& why) {
    initializeOpenSSL();
    // Without an identity the key is "v|" or "n|". Trusted roots are not part of it, which is why
    // changing them has to empty the cache.
    std::string key = std::string(s.validatesCertificateChain ? "v" : "n") + "|" + s.privateKeyPem;
    for (auto& c : s.certificateChainPem)
        key += "|" + c;
    std::lock_guard<std::mutex> lock(gTLSMutex);
    auto it = gContexts.find(key);
    if (it != gContexts.end()) return it->second;
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) return nullptr;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    if (s.validatesCertificateChain) {
        SSL_CTX_set_default_verify_paths(ctx);
        X509_STORE* store = SSL_CTX_get_cert_store(ctx);
        for (auto& pem : gTrustedRoots) {
            BIO* b = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
            // One entry may hold several certificates, read until none is left. The store takes
            // its own reference, so each is freed here.
            while (X509* x = PEM_read_bio_X509(b, nullptr, nullptr, nullptr)) {
                X509_STORE_add_cert(store, x);
                X509_free(x);
            }
            BIO_free(b);
        }
        // The read that ends the loop leaves an error queued on this thread, which a later SSL
        // call's error check could mistake for its own.
        ERR_clear_error();
    }
    if (!s.certificateChainPem.empty()) {
        bool ok = false;
        BIO* cb = BIO_new_mem_buf(s.certificateChainPem[0].data(), static_cast<int>(s.certificateChainPem[0].size()));
        X509* cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
        BIO_free(cb);
        BIO* kb = BIO_new_mem_buf(s.privateKeyPem.data(), static_cast<int>(s.privateKeyPem.size()));
        EVP_PKEY* pkey = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
        BIO_free(kb);
        // The certificate goes in before the key, so that OpenSSL rejects a key that does not
        // match it.
        if (cert && pkey && SSL_CTX_use_certificate(ctx, cert) == 1 && SSL_CTX_use_PrivateKey(ctx, pkey) == 1) {
            ok = true;
            for (size_t i = 1; i < s.certificateChainPem.size(); ++i) {
                BIO* b =
                    BIO_new_mem_buf(s.certificateChainPem[i].data(), static_cast<int>(s.certificateChainPem[i].size()));
                // On success the context takes ownership of the chain certificate, hence no
                // X509_free as for the roots.
                if (X509* x = PEM_read_bio_X509(b, nullptr, nullptr, nullptr)) SSL_CTX_add_extra_chain_cert(ctx, x);
                BIO_free(b);
            }
        }
        X509_free(cert);
        EVP_PKEY_free(pkey);
        ERR_clear_error();
        if (!ok) {
            SSL_CTX_free(ctx);
            why = "The client certificate identity could not be loaded";
            return nullptr;
        }
    }
    gContexts[key] = ctx;
    return ctx;
}

// A failed verification decides the code whatever peerClosed says; the flag counts only with
// X509_V_OK, where it selects errSSLClosedAbort over errSSLProtocol.
std::shared_ptr<Error> tlsError(long verifyResult, bool peerClosed) {
    long code = errSSLProtocol;
    std::string text = "An SSL error has occurred and a secure connection to the server cannot be made.";
    switch (verifyResult) {
    case X509_V_OK:
        code = peerClosed ? errSSLClosedAbort : errSSLProtocol;
        break;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
        code = errSSLCertExpired;
        text = "The certificate for this server has expired or is not yet valid.";
        break;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        code = errSSLNoRootCert;
        text = "The certificate for this server is self-signed and not trusted.";
        break;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        code = errSSLUnknownRootCert;
        text = "The certificate for this server was issued by an unknown authority.";
        break;
    default:
        code = errSSLXCertChainInvalid;
        text = std::string("The certificate for this server is invalid: ") +
               X509_verify_cert_error_string(verifyResult) + ".";
        break;
    }
    return networkError(kOSStatusErrorDomain, code, text);
}

} // namespace pf
