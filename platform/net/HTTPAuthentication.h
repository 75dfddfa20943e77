#pragma once

#include "platform/net/HTTPHeaders.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pf {

class Dictionary;
class Error;
class HTTPMessage;
class HTTPResponse;

// Keys of a credential dictionary.
inline constexpr const char* kCFHTTPAuthenticationUsername = "kCFHTTPAuthenticationUsername";
inline constexpr const char* kCFHTTPAuthenticationPassword = "kCFHTTPAuthenticationPassword";
inline constexpr const char* kCFHTTPAuthenticationAccountDomain = "kCFHTTPAuthenticationAccountDomain";

// Scheme names as an authentication object reports them.
inline constexpr const char* kCFHTTPAuthenticationSchemeBasic = "Basic";
inline constexpr const char* kCFHTTPAuthenticationSchemeDigest = "Digest";
inline constexpr const char* kCFHTTPAuthenticationSchemeNTLM = "NTLM";

// Errors of the HTTP stream-error domain that an authentication object reports once it is no longer valid.
inline constexpr const char* kCFStreamErrorDomainHTTP = "kCFStreamErrorDomainHTTP";
inline constexpr long kCFStreamErrorHTTPAuthenticationTypeUnsupported = -1000;
inline constexpr long kCFStreamErrorHTTPAuthenticationBadUserName = -1001;
inline constexpr long kCFStreamErrorHTTPAuthenticationBadPassword = -1002;

std::string base64Encode(const std::string& bytes);
// nullopt-free: false when the text is not Base64 (white space is not allowed).
bool base64Decode(const std::string& text, std::string* bytes);

// One challenge of a WWW-Authenticate or Proxy-Authenticate field: its scheme, its parameters (names in lower
// case, quoted values unquoted) and a bare token (the NTLM message).
struct HTTPChallenge {
    std::string scheme;
    std::map<std::string, std::string> params;
    std::string token;
};
// Every challenge of the fields' values; challenges that cannot be read end the list.
std::vector<HTTPChallenge> parseHTTPChallenges(const std::vector<std::string>& fieldValues);

// NTLM version 2 pieces shared by the client and the test server.
namespace ntlm {
std::u16string upper(const std::u16string& text);
std::string utf16le(const std::string& utf8);
// HMAC-MD5(MD4(UTF-16LE(password)), UTF-16LE(upper(user) + domain)).
std::string ntowfv2(const std::string& user, const std::string& password, const std::string& domain);
// The three messages: negotiate, challenge (server side) and authenticate.
std::string negotiateMessage();
std::string challengeMessage(const std::string& serverChallenge, const std::string& domain);
struct Challenge {
    std::string serverChallenge; // 8 bytes
    std::string targetInfo;
    uint32_t flags = 0;
};
bool parseChallengeMessage(const std::string& bytes, Challenge* out);
std::string authenticateMessage(const Challenge& challenge, const std::string& user, const std::string& password,
                                const std::string& domain, uint64_t timestamp, const std::string& clientNonce);
struct Authenticate {
    std::string lmResponse, ntResponse, domain, user, workstation;
    uint32_t flags = 0;
};
bool parseAuthenticateMessage(const std::string& bytes, Authenticate* out);
// Whether an authenticate message answers the server challenge with the password (NTLMv2 responses only).
bool verify(const Authenticate& message, const std::string& serverChallenge, const std::string& password);
} // namespace ntlm

// An HTTP authentication object, made from a 401 or 407 response for the strongest scheme it offers that the
// object speaks (NTLM, then Digest, then Basic). It applies credential dictionaries to outgoing messages as
// "Authorization" (401) or "Proxy-Authorization" (407). Told of the answer to a message it authorised, it stays
// valid while the exchange goes on (NTLM's challenge message, a Digest challenge marked stale) and turns invalid
// with -1001 or -1002 when the peer challenges those credentials again.
class HTTPAuthentication {
public:
    // nullptr when the response is no 401 or 407, or offers no scheme spoken here (or garbage).
    static std::shared_ptr<HTTPAuthentication> createFromResponse(const HTTPResponse& response);
    static std::shared_ptr<HTTPAuthentication> createFromResponse(int status, const HTTPHeaders& headerLines);

    const std::string& method() const { return mScheme; }
    const std::string& realm() const { return mRealm; }
    bool requiresAccountDomain() const { return mScheme == kCFHTTPAuthenticationSchemeNTLM; }
    bool requiresUserNameAndPassword() const { return true; }
    bool isProxy() const { return mProxy; }
    bool isValid(std::shared_ptr<Error>* error = nullptr) const;

    // The peer's next answer to a message this object authorised.
    void updateFromResponse(const HTTPResponse& response);
    void updateFromResponse(int status, const HTTPHeaders& headerLines);

    // Adds the authorization field for the scheme. `requestTarget` is the target of the request line (Digest signs
    // it); empty means the path and query of the message's URL. False when the dictionary lacks a user name or
    // password, or the object is no longer valid.
    // `requestMethod` is the method of the request line when it is not the message's (CONNECT, for a proxy).
    bool applyCredentials(HTTPMessage& message, const Dictionary& credentials, const std::string& requestTarget = {},
                          const std::string& requestMethod = {});

private:
    HTTPAuthentication() = default;
    bool takeChallenge(const HTTPChallenge& challenge);
    void invalidate(long code);

    std::string mScheme, mRealm;
    bool mProxy = false;
    bool mValid = true;
    long mErrorCode = 0;
    bool mApplied = false;
    // Digest
    std::string mNonce, mOpaque, mAlgorithm;
    bool mQopAuth = false;
    unsigned mNonceCount = 0;
    // NTLM
    bool mHaveNTLMChallenge = false;
    ntlm::Challenge mNTLMChallenge;
};

} // namespace pf
