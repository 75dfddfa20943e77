/*
 * Reads RSA and certificate keys, checks and makes PKCS #1 v1.5 signatures over SHA-1, and writes
 * keys and self-signed certificates. Both classes hold an OpenSSL key behind a private struct, and
 * a factory returns an object only once that key has been read or generated, so the methods use it
 * without a null test. Signing and verifying hash the data first and hand OpenSSL the digest, with
 * matching padding and digest settings. Failures come back as null, false or an empty string.
 */
#include "platform/crypto/PublicKey.h"

#include "platform/crypto/OpenSSLLibrary.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace pf {

namespace {

struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

struct PkeyCtxDeleter {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxDeleter>;

// Returns 20 raw bytes, or nothing on failure, which both callers test for before going on.
std::string sha1Of(std::string_view data) {
    initializeOpenSSL();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha1(), nullptr) != 1) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(digest), length);
}

} // namespace

struct PublicKey::Key {
    PkeyPtr pkey;
};

PublicKey::PublicKey(std::unique_ptr<Key> key) : mKey(std::move(key)) {}
// Defined here, where Key is complete, because destroying the unique_ptr needs the full type.
PublicKey::~PublicKey() = default;

std::shared_ptr<PublicKey> PublicKey::createWithDERCertificate(std::string_view der) {
    initializeOpenSSL();
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    // On success d2i_X509 moves p past the bytes it read, which the next check relies on.
    X509* certificate = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    if (!certificate) {
        return nullptr;
    }
    // Refuses trailing bytes: a 700-byte certificate followed by one more byte leaves p at 700 of
    // 701.
    bool whole = p == reinterpret_cast<const unsigned char*>(der.data()) + der.size();
    // X509_get_pubkey returns a reference of its own, so the key outlives the certificate freed on
    // the next line.
    PkeyPtr pkey(whole ? X509_get_pubkey(certificate) : nullptr);
    X509_free(certificate);
    if (!pkey) {
        return nullptr;
    }
    auto key = std::make_unique<Key>();
    key->pkey = std::move(pkey);
    return std::shared_ptr<PublicKey>(new PublicKey(std::move(key)));
}

std::shared_ptr<PublicKey> PublicKey::createWithPKCS1RSAPublicKeyDER(std::string_view der) {
    initializeOpenSSL();
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    PkeyPtr pkey(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size())));
    // The same rule as for certificates: the key must take up the whole input.
    if (!pkey || p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
        return nullptr;
    }
    auto key = std::make_unique<Key>();
    key->pkey = std::move(pkey);
    return std::shared_ptr<PublicKey>(new PublicKey(std::move(key)));
}

bool PublicKey::isRSA() const {
    return EVP_PKEY_get_base_id(mKey->pkey.get()) == EVP_PKEY_RSA;
}

std::string PublicKey::subjectPublicKeyInfoDER() const {
    unsigned char* out = nullptr;
    // With a null out, OpenSSL allocates the buffer itself, and it must be released with
    // OPENSSL_free once copied.
    int length = i2d_PUBKEY(mKey->pkey.get(), &out);
    if (length <= 0) {
        return {};
    }
    std::string der(reinterpret_cast<const char*>(out), static_cast<std::size_t>(length));
    OPENSSL_free(out);
    return der;
}

bool PublicKey::verifyPKCS1SHA1(std::string_view data, std::string_view signature) const {
    // A signature is as long as the modulus: 256 bytes for a 2048-bit key. A shorter or longer one
    // is refused before any hashing.
    if (!isRSA() || signature.size() != static_cast<std::size_t>(EVP_PKEY_get_size(mKey->pkey.get()))) {
        return false;
    }
    std::string digest = sha1Of(data);
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new(mKey->pkey.get(), nullptr));
    // The padding and digest can be set only after verify_init. Naming SHA-1 makes OpenSSL expect
    // the DigestInfo around the hash and not the bare 20 bytes.
    if (digest.empty() || !ctx || EVP_PKEY_verify_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha1()) != 1) {
        return false;
    }
    // The result is 1 for a match, 0 for a mismatch and may be negative on error, so it must be
    // compared with 1 and not used as a truth value.
    return EVP_PKEY_verify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                           reinterpret_cast<const unsigned char*>(digest.data()), digest.size()) == 1;
}

struct RSASigningKey::Key {
    PkeyPtr pkey;
};

RSASigningKey::RSASigningKey(std::unique_ptr<Key> key) : mKey(std::move(key)) {}
RSASigningKey::~RSASigningKey() = default;

std::unique_ptr<RSASigningKey> RSASigningKey::generate(int bits) {
    initializeOpenSSL();
    PkeyPtr pkey(EVP_RSA_gen(static_cast<unsigned>(bits)));
    if (!pkey) {
        return nullptr;
    }
    auto key = std::make_unique<Key>();
    key->pkey = std::move(pkey);
    return std::unique_ptr<RSASigningKey>(new RSASigningKey(std::move(key)));
}

std::unique_ptr<RSASigningKey> RSASigningKey::createWithPEM(std::string_view pem) {
    initializeOpenSSL();
    // The BIO reads the caller's memory without copying it, so it is freed before this function
    // returns.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio) {
        return nullptr;
    }
    PkeyPtr pkey(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    // The PEM reader accepts other key types too, so the type is checked here.
    if (!pkey || EVP_PKEY_get_base_id(pkey.get()) != EVP_PKEY_RSA) {
        return nullptr;
    }
    auto key = std::make_unique<Key>();
    key->pkey = std::move(pkey);
    return std::unique_ptr<RSASigningKey>(new RSASigningKey(std::move(key)));
}

std::string RSASigningKey::privateKeyPEM() const {
    BIO* bio = BIO_new(BIO_s_mem());
    std::string pem;
    // The null cipher means the PEM is written unencrypted: whoever has the text has the key.
    if (bio && PEM_write_bio_PrivateKey(bio, mKey->pkey.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1) {
        char* data = nullptr;
        long length = BIO_get_mem_data(bio, &data);
        // The data belongs to the BIO, so it is copied before the BIO is freed.
        pem.assign(data, static_cast<std::size_t>(length));
    }
    BIO_free(bio);
    return pem;
}

std::string RSASigningKey::selfSignedCertificateDER(const std::string& commonName) const {
    X509* certificate = X509_new();
    std::string der;
    if (!certificate) {
        return der;
    }
    // The version field counts from zero: 2 stands for X.509 v3.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Offsets are in seconds from now. Starting an hour back lets a machine with a slightly slow
    // clock accept the certificate. The end is 315360000 seconds ahead, ten years of 365 days.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 10L * 365 * 24 * 3600);
    X509_set_pubkey(certificate, mKey->pkey.get());
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    // Issuer and subject are the same name, as self-signing requires. The name is copied, so its
    // entry must be added first.
    X509_set_issuer_name(certificate, name);
    // Signing comes last because the signature covers the fields set above.
    if (X509_sign(certificate, mKey->pkey.get(), EVP_sha256()) > 0) {
        unsigned char* out = nullptr;
        int length = i2d_X509(certificate, &out);
        if (length > 0) {
            der.assign(reinterpret_cast<const char*>(out), static_cast<std::size_t>(length));
            OPENSSL_free(out);
        }
    }
    X509_free(certificate);
    return der;
}

std::string RSASigningKey::signPKCS1SHA1(std::string_view data) const {
    std::string digest = sha1Of(data);
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new(mKey->pkey.get(), nullptr));
    std::size_t length = 0;
    // The last call passes no output buffer and so asks just for the largest signature size, 256
    // bytes for a 2048-bit key. The second call below does the signing.
    if (digest.empty() || !ctx || EVP_PKEY_sign_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha1()) != 1 ||
        EVP_PKEY_sign(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(digest.data()),
                      digest.size()) != 1) {
        return {};
    }
    std::string signature(length, '\0');
    if (EVP_PKEY_sign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                      reinterpret_cast<const unsigned char*>(digest.data()), digest.size()) != 1) {
        return {};
    }
    // The second call stores the length really written, which may be below the size first
    // reported.
    signature.resize(length);
    return signature;
}

} // namespace pf
