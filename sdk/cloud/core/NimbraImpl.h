#pragma once

#include "platform/net/URLRequest.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace pf {
class OperationQueue;
}
class NimbraAccount;
class VerifyAKResponse;

// The process-wide core of the cloud SDK: the API key, the current cloud user, the authenticated requests of the
// cloud service, the registration of a freshly logged-in user's token and the key verification.
class NimbraImpl {
public:
    static constexpr const char* kNimbraVersion = "1.0.0";
    static constexpr double kRequestTimeout = 50;

    static std::shared_ptr<NimbraImpl> newInstance();
    static std::shared_ptr<NimbraImpl> defaultNimbraImpl() { return newInstance(); }

    static bool setApiKey(const std::optional<std::string>& apiKey);
    static std::optional<std::string> getApiKey();
    static std::string getNimbraVersion() { return kNimbraVersion; }
    static std::shared_ptr<NimbraAccount> currentUser();
    static void setCurrentUser(std::shared_ptr<NimbraAccount> user);
    static void registerUser(const std::string& token);
    static void verifyAK();
    // Forgets the stored key (a fresh process, for tests).
    static void forgetApiKey();

    // The queue of the SDK's background work (default concurrency): registration, verification and statistics
    // uploads run their synchronous requests there.
    static std::shared_ptr<pf::OperationQueue> backgroundQueue();

    // The cloud service's request for the URL text (percent-escaped as a whole; "%" escapes already in it stay):
    // "Accept-Encoding", "authorization", "X-Nimbra-Agent" and "ak" in that order, cached data ignored, 50 s.
    // Nothing for a URL text that gives no URL.
    std::optional<pf::URLRequest> createUrlRequest(const std::optional<std::string>& urlString,
                                                   const std::string& apiKey) const;
    // "Basic " and the one-line Base64 of "Application:<key>".
    std::string createAuthorization(const std::string& apiKey) const;

    void registerUserToken(const std::string& token);
    void registerAction(const std::string& token);
    void asyncVerifyApiKey();
    VerifyAKResponse verifyApiKeyRequest();

    std::string verifyApiKey() const;
    void setVerifyApiKey(std::string value);

private:
    mutable std::mutex mMutex;
    std::string mVerifyApiKey;
};
