#pragma once

#include <optional>
#include <string>

namespace pf {

// Where a credential applies: a server (host, port, protocol) or a proxy (host, port, proxy type), a realm and an
// authentication method ("default" unless named).
struct ProtectionSpace {
    std::string host;
    int port = 0;
    std::string protocol;  // servers: the URL scheme
    std::string proxyType; // proxies: "http"; empty for servers
    std::string realm;
    std::string authenticationMethod = "default";
    bool isProxy() const { return !proxyType.empty(); }
};

struct Credential {
    std::string user;
    std::string password;
    bool operator==(const Credential&) const = default;
};

// The shared credential storage (the keychain): one default credential per protection space, kept permanently in
// "Library/HTTPCredentials.plist" under the home, a file only its owner can read (mode 0600), written atomically.
// It is not encrypted.
class CredentialStorage {
public:
    static CredentialStorage& shared();

    std::optional<Credential> defaultCredentialForProtectionSpace(const ProtectionSpace& space);
    // Saves the credential as the space's default; false when it cannot be written.
    bool setDefaultCredential(const Credential& credential, const ProtectionSpace& space);
    void removeCredential(const Credential& credential, const ProtectionSpace& space);
    // The path of the storage file under the current home.
    static std::string storagePath();
};

} // namespace pf
