#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace pf {

// A public key taken from an X.509 certificate (OpenSSL).
class PublicKey {
public:
    // The key of a certificate given as DER bytes; nullptr when the bytes are not exactly one DER certificate.
    static std::shared_ptr<PublicKey> createWithDERCertificate(std::string_view der);
    // An RSA key from its PKCS #1 RSAPublicKey DER bytes; nullptr when they are not one.
    static std::shared_ptr<PublicKey> createWithPKCS1RSAPublicKeyDER(std::string_view der);
    ~PublicKey();
    PublicKey(const PublicKey&) = delete;
    PublicKey& operator=(const PublicKey&) = delete;

    bool isRSA() const;
    // The SubjectPublicKeyInfo as DER bytes.
    std::string subjectPublicKeyInfoDER() const;
    // Whether `signature` is an RSA PKCS #1 v1.5 signature of `data` with SHA-1: the signature must be exactly as
    // long as the modulus and carry the SHA-1 DigestInfo. False for a key that is not RSA.
    bool verifyPKCS1SHA1(std::string_view data, std::string_view signature) const;

private:
    struct Key;
    explicit PublicKey(std::unique_ptr<Key> key);
    std::unique_ptr<Key> mKey;
};

// An RSA private key that signs with PKCS #1 v1.5 and SHA-1, and certifies its own public key. Used to sign
// script packages (the build and the tests); the app itself only verifies.
class RSASigningKey {
public:
    // A new key of `bits` bits; nullptr when OpenSSL cannot make one.
    static std::unique_ptr<RSASigningKey> generate(int bits = 2048);
    // A key from PEM text (PKCS #8 or traditional); nullptr when it is not an RSA private key.
    static std::unique_ptr<RSASigningKey> createWithPEM(std::string_view pem);
    ~RSASigningKey();
    RSASigningKey(const RSASigningKey&) = delete;
    RSASigningKey& operator=(const RSASigningKey&) = delete;

    std::string privateKeyPEM() const;
    // A self-signed certificate of the public key (SHA-256, ten years from an hour ago) as DER bytes.
    std::string selfSignedCertificateDER(const std::string& commonName) const;
    // The PKCS #1 v1.5 SHA-1 signature of the data; empty on failure.
    std::string signPKCS1SHA1(std::string_view data) const;

private:
    struct Key;
    explicit RSASigningKey(std::unique_ptr<Key> key);
    std::unique_ptr<Key> mKey;
};

} // namespace pf
