#pragma once

#include <memory>
#include <string>
#include <vector>

namespace pf {

// A certificate with its private key, both PEM text.
struct PemIdentity {
    std::string certificatePem;
    std::string privateKeyPem;
};

// A small X.509 certificate authority (EC P-256 keys, SHA-256 signatures) that issues server and client
// certificates with subject alternative names. Used to set up TLS peers on loopback.
class CertificateAuthority {
public:
    // nullptr when OpenSSL cannot make the key or certificate.
    static std::unique_ptr<CertificateAuthority> create(const std::string& commonName);
    ~CertificateAuthority();

    const std::string& certificatePem() const { return mIdentity.certificatePem; }
    const PemIdentity& identity() const { return mIdentity; }

    // A certificate for the names and IP addresses, valid from one hour ago for `validDays` days
    // (a negative number gives a certificate that has already expired).
    PemIdentity issue(const std::string& commonName, const std::vector<std::string>& dnsNames,
                      const std::vector<std::string>& ipAddresses, int validDays = 30) const;

    // A self-signed certificate (its own issuer) for the names and addresses.
    static PemIdentity selfSigned(const std::string& commonName, const std::vector<std::string>& dnsNames,
                                  const std::vector<std::string>& ipAddresses);

private:
    CertificateAuthority() = default;
    struct Keys;
    std::unique_ptr<Keys> mKeys;
    PemIdentity mIdentity;
};

} // namespace pf
