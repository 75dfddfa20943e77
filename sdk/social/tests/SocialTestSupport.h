/*
 * Gives the social tests a controlled process and the means to look at both ends of a call.
 * SocialFixture points the kit at a loopback server, a fake network state and an alert recorder,
 * and clears the kit's shared objects before and after each test. On the client side, recordInto()
 * makes a result block that writes into a shared Outcome. On the server side, formPairs() splits
 * what was sent and OpenAPIChecker recomputes its signature, using the secrets that storeSession()
 * hands over as it stores each session.
 */
#pragma once

#include "platform/base/Clock.h"
#include "platform/crypto/Digest.h"
#include "platform/device/OtherApps.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ReachabilitySource.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/foundation/InfoKey.h"
#include "platform/testing/LogCapture.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"
#include "sdk/social/api/VDSocialAPIRequest.h"
#include "sdk/social/config/VDSocialConfig.h"
#include "sdk/social/core/VDSocialAlertPresenter.h"
#include "sdk/social/core/VDSocialDeployment.h"
#include "sdk/social/core/VDSocialUtility.h"
#include "sdk/social/login/VDSocialSSOManager.h"
#include "sdk/social/store/VDSocialUserVector.h"
#include "widgets/util/ZRBase64.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <strings.h>
#include <vector>

namespace socialtest {

using pf::InfoKey;
using pf::LogCapture;

// Records the alerts the kit shows.
class AlertRecorder : public VDSocialAlertPresenter {
public:
    struct Alert {
        std::string title, message, button;
    };
    void showAlert(const std::string& title, const std::string& message, const std::string& button) override {
        alerts.push_back({title, message, button});
    }
    std::vector<Alert> alerts;
};

// One result a block received.
struct Outcome {
    // Stays -1 until a block has been called, so an untouched outcome differs from status 0.
    int status = -1;
    std::optional<std::string> platform;
    pf::Id response;
    std::shared_ptr<pf::Error> error;
    // Lets a test notice a result that was reported twice or not at all.
    int calls = 0;
};

// The block shares ownership of the outcome, so a late call is still valid after the test has let
// go of it. Each call overwrites the fields, leaving the last result; only the call count adds up.
inline VDSocialResult recordInto(std::shared_ptr<Outcome> outcome) {
    return [outcome](int status, const std::optional<std::string>& platform, const pf::Id& response,
                     const std::shared_ptr<pf::Error>& error) {
        outcome->status = status;
        outcome->platform = platform;
        outcome->response = response;
        outcome->error = error;
        ++outcome->calls;
    };
}

// The pairs of a query or form body, in order, percent-unescaped.
inline std::vector<std::pair<std::string, std::string>> formPairs(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    // An empty text gives no pairs. After a trailing '&' start equals the size, which substr
    // accepts, and the empty piece is then skipped because it has no '='.
    while (start <= text.size() && !text.empty()) {
        std::size_t end = text.find('&', start);
        std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::size_t eq = piece.find('=');
        if (eq != std::string::npos) {
            // The split is at the first '=', so "k=a=b" gives the value "a=b". Pieces without '='
            // are dropped, names stay as sent, and a value that can't be unescaped becomes "?".
            pairs.emplace_back(piece.substr(0, eq), pf::percentUnescapeBytes(piece.substr(eq + 1)).value_or("?"));
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return pairs;
}

// The open API's side of a signed call: decodes the Base64 values, finds the sessions' secrets and recomputes
// "sign". Written apart from the kit's own signing.
class OpenAPIChecker {
public:
    // valid is also false for unsigned calls and unknown session keys, so read it together with
    // signedCall.
    struct Verdict {
        bool signedCall = false;
        bool valid = false;
        std::map<std::string, std::string> values; // decoded
        std::vector<std::string> order;            // names as sent
    };

    // Adding a key again replaces its secret.
    void addSession(const std::string& key, const std::string& secret) { mSecrets[key] = secret; }

    Verdict check(const std::vector<std::pair<std::string, std::string>>& sent) const {
        Verdict verdict;
        std::map<std::string, std::string> raw;
        for (const auto& [name, value] : sent) {
            // When a name is repeated the last value wins here, while order lists both
            // occurrences.
            raw[name] = value;
            verdict.order.push_back(name);
        }
        verdict.signedCall = raw.count("encode") && raw["encode"] == "base64";
        for (const auto& [name, value] : raw) {
            // In a signed call, "encode" itself and empty values are taken as sent. The rest must
            // be Base64, "sign" included.
            if (!verdict.signedCall || name == "encode" || value.empty()) {
                verdict.values[name] = value;
                continue;
            }
            auto decoded = ZRBase64::decodeString(value);
            verdict.values[name] = decoded ? std::string(decoded->begin(), decoded->end()) : "<not base64>";
        }
        if (!verdict.signedCall) {
            return verdict;
        }
        std::string secret;
        std::string keys =
            verdict.values.count("session_key") ? verdict.values["session_key"] : verdict.values["session_keys"];
        std::size_t start = 0;
        // Secrets are joined in the order of the keys: "k1,k2" gives the secret of k1 followed by
        // that of k2. An unknown key ends the check with valid still false.
        while (!keys.empty()) {
            std::size_t comma = keys.find(',', start);
            std::string key = keys.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            auto found = mSecrets.find(key);
            if (found == mSecrets.end()) {
                return verdict;
            }
            secret += found->second;
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
        std::vector<std::pair<std::string, std::string>> sorted;
        for (const auto& [name, value] : verdict.values) {
            if (name != "sign") {
                sorted.emplace_back(name, value);
            }
        }
        // The signature needs the names in an order that ignores case. The map alone would put "B"
        // before "a"; this sort puts "a" first.
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto& a, const auto& b) { return strcasecmp(a.first.c_str(), b.first.c_str()) < 0; });
        std::string text;
        for (const auto& [name, value] : sorted) {
            text += name + "=" + value;
        }
        // Pairs are joined without separators and the secret follows. With a=1, encode=base64,
        // session_key=k and the secret "s", the digest is taken over
        // "a=1encode=base64session_key=ks".
        verdict.valid = pf::md5Hex(text + secret) == verdict.values["sign"];
        return verdict;
    }

private:
    std::map<std::string, std::string> mSecrets;
};

// A fresh process for the social kit: its own home, virtual time on a fresh main run loop, a network that is up,
// the open API on a loopback server, the alerts recorded, and no shared objects of the kit left from before.
class SocialFixture {
public:
    // The members are already built at this point, so the fake network and the recorder are in
    // place before the kit is used.
    SocialFixture() {
        pf::ReachabilitySource::setShared(reachability);
        VDSocialUtility::setAlertPresenter(alerts);
        resetKit();
    }
    ~SocialFixture() {
        // Queued work may still use or recreate the kit's objects, so it runs before they are
        // destroyed.
        driver.drainMain();
        resetKit();
        VDSocialUtility::setAlertPresenter(nullptr);
        pf::ReachabilitySource::setShared(nullptr);
    }
    // Leaves the user defaults alone, so stored sessions survive it; that lets tests use it as
    // part of a simulated restart.
    static void resetKit() {
        VDSocialConfig::destroyConfig();
        VDSocialUserVector::destroyUserVector();
        VDSocialAPIRequest::destroyAPIRequest();
        VDSocialSSOManager::destroyManager();
        pf::OtherApps::removeAll();
    }
    // A stored session with a long life for the platform.
    void storeSession(const std::string& platform, const std::string& key, const std::string& secret,
                      long long expiresIn = 7776000) {
        // Takes the same path as a login reply. The default life of 7776000 seconds is 90 days,
        // and the other fields are derived from the platform, such as "token-renren".
        auto info = VDSocialUserInfo::create();
        info->storeTokenInfo(*pf::dict({{"access_token", pf::str("token-" + platform)},
                                        {"expires_in", pf::num(expiresIn)},
                                        {"session_key", pf::str(key)},
                                        {"session_secret", pf::str(secret)},
                                        {"name", pf::str("name-" + platform)},
                                        {"social_uid", pf::str("uid-" + platform)},
                                        {"media_uid", pf::str("media-" + platform)}}));
        VDSocialUserVector::defaultUserVector()->updateUserInfo(info, platform);
        // Without this the checker would not know the key and would find calls signed with this
        // session invalid.
        checker.addSession(key, secret);
    }
    // Waits for the server to answer `count` requests and the main thread to settle.
    bool settle(std::size_t count) {
        // The drain runs only if the wait succeeded; the comma expression then turns it into true.
        return driver.runMainUntil([&] { return server.answeredCount() >= count; }) && (driver.drainMain(), true);
    }

    // Declared first, so it exists before the other members and is destroyed after them.
    pf::TempHome home;
    pf::RunLoopDriver driver;
    std::shared_ptr<pf::InjectedReachabilitySource> reachability = std::make_shared<pf::InjectedReachabilitySource>(
        pf::kReachabilityFlagsReachable | pf::kReachabilityFlagsIsDirect);
    std::shared_ptr<AlertRecorder> alerts = std::make_shared<AlertRecorder>();
    pf::FakeHttpServer server;
    // Has to stay below server: members are initialised in declaration order, and this value
    // contains the server's port.
    InfoKey openAPI{VDSocialDeployment::kOpenAPIHostKey, "127.0.0.1:" + std::to_string(server.port())};
    InfoKey map{VDSocialDeployment::kMapHostKey, "127.0.0.1:" + std::to_string(server.port())};
    InfoKey oauth{VDSocialDeployment::kOAuthHostKey, "auth.example.test"};
    InfoKey results{VDSocialDeployment::kOAuthResultHostKey, "results.example.test"};
    OpenAPIChecker checker;
};

} // namespace socialtest
