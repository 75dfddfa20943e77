/*
 * Keeps the API key, the current account and one shared instance behind a global lock, and builds
 * and sends the requests that carry the key. Registration needs a key stored with setApiKey first;
 * verification runs without one too, with an empty key. Both move to the background queue, because
 * their requests block the thread they run on. Registration drops its reply, while verification
 * carries its result to the main queue, where success stores a new text in the instance under the
 * instance's own lock.
 */
#include "sdk/cloud/core/NimbraImpl.h"

#include "codecs/json/JSONCodec.h"
#include "platform/base/Clock.h"
#include "platform/base/OperationQueue.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/net/URL.h"
#include "platform/net/URLConnection.h"
#include "sdk/cloud/core/Base64NSDataHelper.h"
#include "sdk/cloud/core/NimbraDomainManager.h"
#include "sdk/cloud/core/NimbraLog.h"
#include "sdk/cloud/core/VerifyAKResponse.h"

#include <cmath>
#include <cstdio>

namespace {
// Guards the three globals below. It is not recursive, so code holding it must not call
// newInstance(), getApiKey() or another function that locks it.
std::mutex gMutex;
std::optional<std::string> gApiKey;
std::shared_ptr<NimbraAccount> gCurrentUser;
std::shared_ptr<NimbraImpl> gInstance;

// Posts "{}" as JSON to the cloud service; answers the reply body, or nothing (then `error` tells why).
std::optional<std::string> postEmptyObject(pf::URLRequest& request, std::shared_ptr<pf::Error>* error) {
    request.setValueForHTTPHeaderField("application/json", "Content-Type");
    request.setHTTPMethod("POST");
    request.setHTTPBody("{}");
    std::shared_ptr<pf::HTTPURLResponse> response;
    return pf::URLConnection::sendSynchronousRequest(request, &response, error);
}
} // namespace

std::shared_ptr<NimbraImpl> NimbraImpl::newInstance() {
    std::lock_guard lock(gMutex);
    // Check and creation happen under one lock, so threads racing on the first call still get the
    // same object.
    if (!gInstance) {
        gInstance = std::make_shared<NimbraImpl>();
    }
    return gInstance;
}

bool NimbraImpl::setApiKey(const std::optional<std::string>& apiKey) {
    // A missing or empty key is refused and leaves the stored one as it was.
    if (!apiKey || apiKey->empty()) {
        return false;
    }
    {
        // This scope ends before newInstance() is called, because that call locks gMutex again and
        // would deadlock.
        std::lock_guard lock(gMutex);
        gApiKey = apiKey;
    }
    newInstance()->setVerifyApiKey(*apiKey);
    return true;
}

std::optional<std::string> NimbraImpl::getApiKey() {
    std::lock_guard lock(gMutex);
    return gApiKey;
}

std::shared_ptr<NimbraAccount> NimbraImpl::currentUser() {
    std::lock_guard lock(gMutex);
    return gCurrentUser;
}

void NimbraImpl::setCurrentUser(std::shared_ptr<NimbraAccount> user) {
    std::lock_guard lock(gMutex);
    gCurrentUser = std::move(user);
}

void NimbraImpl::registerUser(const std::string& token) {
    newInstance()->registerUserToken(token);
}

void NimbraImpl::forgetApiKey() {
    std::lock_guard lock(gMutex);
    gApiKey.reset();
}

void NimbraImpl::verifyAK() {
    newInstance()->asyncVerifyApiKey();
}

std::shared_ptr<pf::OperationQueue> NimbraImpl::backgroundQueue() {
    static std::shared_ptr<pf::OperationQueue> queue = [] {
        auto q = pf::OperationQueue::create();
        q->setName("Nimbra background");
        return q;
    }();
    return queue;
}

std::optional<pf::URLRequest> NimbraImpl::createUrlRequest(const std::optional<std::string>& urlString,
                                                           const std::string& apiKey) const {
    if (!urlString) {
        return std::nullopt;
    }
    // The requester value arrives already escaped, so "%" is exempt here: an escape such as %2F
    // stays as it is instead of turning into %252F, which would decode to a different text.
    auto url = pf::URL::create(pf::percentEscape(*urlString, {}, "%"));
    if (!url) {
        return std::nullopt;
    }
    pf::URLRequest request(url, pf::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kRequestTimeout);
    request.setValueForHTTPHeaderField("gzip, deflate", "Accept-Encoding");
    request.setValueForHTTPHeaderField(createAuthorization(apiKey), "authorization");
    request.setValueForHTTPHeaderField("platform=ios", "X-Nimbra-Agent");
    request.setValueForHTTPHeaderField(apiKey, "ak");
    return request;
}

std::string NimbraImpl::createAuthorization(const std::string& apiKey) const {
    return "Basic " + Base64NSDataHelper::base64EncodedLine("Application:" + apiKey);
}

void NimbraImpl::registerUserToken(const std::string& token) {
    auto self = newInstance();
    // The block owns a reference to the instance and its own copy of the token, so neither depends
    // on the caller once this returns.
    backgroundQueue()->addOperationWithBlock([self, token] { self->registerAction(token); });
}

void NimbraImpl::registerAction(const std::string& token) {
    // The key is read when the block runs, not when it was queued; if it was forgotten in between,
    // the registration ends silently.
    auto apiKey = getApiKey();
    if (!apiKey) {
        return;
    }
    std::string url = NimbraDomainManager::getNimbraDomain() + "/" + "user" +
                      "?requester=user:" + pf::percentEscape(token, pf::kPercentEscapeReservedCharacters);
    auto request = createUrlRequest(url, *apiKey);
    if (!request) {
        return;
    }
    std::shared_ptr<pf::Error> error;
    postEmptyObject(*request, &error);
}

void NimbraImpl::asyncVerifyApiKey() {
    auto self = newInstance();
    backgroundQueue()->addOperationWithBlock([self] {
        // Blocks the background queue's thread until the reply is in. The result is shared so that
        // the main-queue block can still use it after this one ends.
        auto response = std::make_shared<VerifyAKResponse>(self->verifyApiKeyRequest());
        pf::OperationQueue::mainQueue()->addOperationWithBlock([self, response] {
            if (response->errorCode() == 0) {
                char text[32];
                // Whole seconds since 1970 as text. The floor comes first because "%.0f" alone
                // rounds: 1700000000.9 gives "1700000000" here, not "1700000001".
                std::snprintf(text, sizeof text, "%.0f",
                              std::floor(pf::Clock::currentTime() + pf::kTimeIntervalBetween1970AndReferenceDate));
                self->setVerifyApiKey(text);
            }
        });
    });
}

VerifyAKResponse NimbraImpl::verifyApiKeyRequest() {
    // The response starts with error code -1, so a URL that gives no request counts as a failed
    // verification.
    VerifyAKResponse response;
    std::string url = NimbraDomainManager::getNimbraDomain() + "/" + "verify" + "?method=" + "verifyAk";
    auto request = createUrlRequest(url, getApiKey().value_or(""));
    if (!request) {
        return response;
    }
    std::shared_ptr<pf::Error> error;
    auto body = postEmptyObject(*request, &error);
    if (error) {
        response.setErrorCode(static_cast<int>(error->code()));
        response.setMessage(error->localizedDescription());
    }
    // A body that parses as a dictionary has the last word: its code and message replace those of
    // a transport error set above.
    if (body && !body->empty()) {
        auto parsed = JSONCodecDeserializing::objectFromJSONData(*pf::Data::create(*body));
        NIMBRA_LOG("verify ak result is" + pf::description(parsed));
        if (auto reply = pf::as<pf::Dictionary>(parsed)) {
            response.setErrorCode(reply->intForKey("error_code"));
            auto text = [&](const char* key) -> std::optional<std::string> {
                auto value = reply->objectForKey(key);
                if (!value) {
                    return std::nullopt;
                }
                return pf::stringValue(value);
            };
            response.setMessage(text("error_msg"));
            // On success the message carries the request id instead of an error text.
            if (response.errorCode() == 0) {
                response.setMessage(text("request_id"));
            }
        }
    }
    return response;
}

std::string NimbraImpl::verifyApiKey() const {
    std::lock_guard lock(mMutex);
    return mVerifyApiKey;
}

void NimbraImpl::setVerifyApiKey(std::string value) {
    std::lock_guard lock(mMutex);
    mVerifyApiKey = std::move(value);
}
