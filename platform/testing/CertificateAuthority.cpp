/*
 * Builds X.509 certificates in memory with OpenSSL and hands them out as PEM text. The authority
 * keeps its own key and certificate as OpenSSL objects for as long as it lives, because each
 * issued certificate is signed with them. Authority, issued and self-signed certificates are all
 * built by makeCert and differ only in the issuer and the CA flag passed to it. A process-wide
 * counter numbers them all.
 */
#include "platform/testing/CertificateAuthority.h"

#include "platform/crypto/OpenSSLLibrary.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>

namespace pf {

struct CertificateAuthority::Keys {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    // Both free functions accept null, so an authority whose creation stopped halfway is still
    // released correctly.
    ~Keys() {
        EVP_PKEY_free(key);
        X509_free(cert);
    }
};

namespace {

// Atomic, so certificates made on several threads at once still get different serial numbers:
// 1000, 1001 and so on.
std::atomic<long> gSerial{1000};

EVP_PKEY* makeKey() {
    pf::initializeOpenSSL();
    return EVP_EC_gen("P-256");
}

std::string keyPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    // The data pointer leads into the BIO's own buffer, so the text is copied before the BIO is
    // freed.
    std::string out(data, static_cast<size_t>(n));
    BIO_free(bio);
    return out;
}

std::string certPem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<size_t>(n));
    BIO_free(bio);
    return out;
}

void addExt(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context lets OpenSSL derive values from the certificates, as "hash" does from the
    // subject's public key, which must therefore be set beforehand.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (ext) {
        X509_add_ext(cert, ext, -1);
        // X509_add_ext stores a copy, so this one remains ours to free.
        X509_EXTENSION_free(ext);
    }
}

X509* makeCert(EVP_PKEY* key, const std::string& cn, X509* issuer, EVP_PKEY* issuerKey, bool ca,
               const std::vector<std::string>& dns, const std::vector<std::string>& ips, int validDays) {
    X509* cert = X509_new();
    // Versions count from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), gSerial++);
    // With validDays = -1 the certificate runs from 30 days ago until yesterday; with 30 it runs
    // from an hour ago until 30 days ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert), validDays < 0 ? -86400L * 30 : -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400L * validDays);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1,
                               0);
    // The name is copied, so for a self-signed certificate the CN has to be in place already.
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509* iss = issuer ? issuer : cert;
    if (ca) {
        addExt(cert, iss, NID_basic_constraints, "critical,CA:TRUE");
        addExt(cert, iss, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExt(cert, iss, NID_basic_constraints, "critical,CA:FALSE");
        addExt(cert, iss, NID_ext_key_usage, "serverAuth,clientAuth");
    }
    addExt(cert, iss, NID_subject_key_identifier, "hash");
    std::string san;
    for (auto& d : dns)
        san += (san.empty() ? "" : ",") + std::string("DNS:") + d;
    for (auto& i : ips)
        san += (san.empty() ? "" : ",") + std::string("IP:") + i;
    if (!san.empty()) addExt(cert, iss, NID_subject_alt_name, san);
    // Signing comes last because the signature covers every field and extension set above.
    if (!X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256())) {
        X509_free(cert);
        return nullptr;
    }
    return cert;
}

} // namespace

// Defined here, where Keys is complete, as the unique_ptr needs that to delete it.
CertificateAuthority::~CertificateAuthority() = default;

std::unique_ptr<CertificateAuthority> CertificateAuthority::create(const std::string& commonName) {
    std::unique_ptr<CertificateAuthority> ca(new CertificateAuthority());
    ca->mKeys = std::make_unique<Keys>();
    ca->mKeys->key = makeKey();
    if (!ca->mKeys->key) return nullptr;
    ca->mKeys->cert = makeCert(ca->mKeys->key, commonName, nullptr, nullptr, true, {}, {}, 365);
    if (!ca->mKeys->cert) return nullptr;
    ca->mIdentity.certificatePem = certPem(ca->mKeys->cert);
    ca->mIdentity.privateKeyPem = keyPem(ca->mKeys->key);
    return ca;
}

namespace {

// A new key and a certificate for it, signed by the issuer (or by itself without one).
PemIdentity makeIdentity(const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey,
                         const std::vector<std::string>& dnsNames, const std::vector<std::string>& ipAddresses,
                         int validDays) {
    PemIdentity out;
    EVP_PKEY* key = makeKey();
    if (!key) return out;
    X509* cert = makeCert(key, commonName, issuer, issuerKey, false, dnsNames, ipAddresses, validDays);
    if (cert) {
        out.certificatePem = certPem(cert);
        out.privateKeyPem = keyPem(key);
        X509_free(cert);
    }
    // The certificate holds its own copy or reference of the public key, and the caller gets only
    // PEM text; both strings stay empty on failure.
    EVP_PKEY_free(key);
    return out;
}

} // namespace

PemIdentity CertificateAuthority::issue(const std::string& commonName, const std::vector<std::string>& dnsNames,
                                        const std::vector<std::string>& ipAddresses, int validDays) const {
    return makeIdentity(commonName, mKeys->cert, mKeys->key, dnsNames, ipAddresses, validDays);
}

PemIdentity CertificateAuthority::selfSigned(const std::string& commonName, const std::vector<std::string>& dnsNames,
                                             const std::vector<std::string>& ipAddresses) {
    // Without an issuer the new key signs its own certificate, which is still marked CA:FALSE.
    return makeIdentity(commonName, nullptr, nullptr, dnsNames, ipAddresses, 30);
}

} // namespace pf
