/*
 * Runs the user query of the data API. A call passes the gates on the caller's thread, then a
 * block on the client's work queue builds the JSON body, sends it and parses the reply, and the
 * outcome returns through the client to the original thread. An error code of 0 selects the result
 * callback and any other value the failure callback. The class-level query goes through one shared
 * user.
 */
#include "sdk/cloud/data/NimbraUser.h"

#include "codecs/json/JSONCodec.h"
#include "platform/base/OperationQueue.h"
#include "platform/foundation/Literals.h"
#include "sdk/cloud/core/NimbraLog.h"
#include "sdk/cloud/core/NimbraValues.h"

#include <mutex>

namespace {
// Yields nothing for a value that is neither dictionary nor array; listUser then substitutes an
// empty string. The text is copied out because the encoded data ends with this function.
std::optional<std::string> jsonText(const std::shared_ptr<pf::Object>& value) {
    std::shared_ptr<pf::Data> data;
    if (auto dictionary = pf::as<pf::Dictionary>(value)) {
        data = JSONCodecSerializing::JSONData(*dictionary);
    } else if (auto array = pf::as<pf::Array>(value)) {
        data = JSONCodecSerializing::JSONData(*array);
    }
    if (!data) {
        return std::nullopt;
    }
    return std::string(data->view());
}

} // namespace

// The lock lets concurrent first calls agree on one instance. The first caller's thread creates
// it, and so decides where later class-level queries deliver.
std::shared_ptr<NimbraUser> NimbraUser::newInstance() {
    static std::mutex mutex;
    static std::shared_ptr<NimbraUser> instance;
    std::lock_guard lock(mutex);
    if (!instance) {
        instance = create();
    }
    return instance;
}

void NimbraUser::findUserWithQuery(const std::shared_ptr<NimbraQuery>& query, ResultListener onResult,
                                   NimbraFailureListener onFailure) {
    newInstance()->findUser(query, std::move(onResult), std::move(onFailure));
}

void NimbraUser::findUser(const std::shared_ptr<NimbraQuery>& query, ResultListener onResult,
                          NimbraFailureListener onFailure) {
    auto apiKey = NimbraDataClient::checkCallGates(onFailure);
    if (!apiKey) {
        return;
    }
    // Holding self keeps the user alive until the queued block has run. It requires a user owned
    // by a shared_ptr, as create() makes; otherwise shared_from_this() throws.
    auto self = shared_from_this();
    // The block reads the query later, on the work queue, so the caller must not change it after
    // the call.
    mClient.workQueue()->addOperationWithBlock([self, query, key = *apiKey, onResult, onFailure] {
        NimbraListUserResponse response = self->listUser(key, query);
        if (response.errorCode != 0) {
            self->mClient.sendErrorMessageBack(response.errorCode, response.errorMessage, onFailure);
        } else if (onResult) {
            self->mClient.executeOnOriginalThread([onResult, users = response.users] { onResult(users); });
        }
    });
}

// Returns only when the exchange is over, which is why findUser calls it from the work queue. A
// transport error supplies its own code and text; otherwise the reply body decides.
NimbraListUserResponse NimbraUser::listUser(const std::string& apiKey, const std::shared_ptr<NimbraQuery>& query) {
    auto criteria = query ? query->getQuery() : nullptr;
    std::string body = createQueryContent(criteria).value_or("");
    NIMBRA_LOG(" create list user body: " + body);
    auto reply = NimbraDataClient::send("user", apiKey, NimbraDataClient::HeaderOrder::AkBeforeAgent, body, kListAction,
                                        jsonText(criteria).value_or(""));
    NimbraListUserResponse response;
    if (reply.error) {
        response.errorCode = static_cast<int>(reply.error->code());
        response.errorMessage = reply.error->localizedDescription();
    } else {
        response = parseListUserResponse(reply.body);
    }
    return response;
}

std::string NimbraUser::createListUserUrl() {
    return NimbraDataClient::createResourceUrl("user");
}

// Without criteria the body is {"method":"list"}; with them, the object is nested under
// "criteria".
std::optional<std::string> NimbraUser::createQueryContent(const std::shared_ptr<pf::Object>& criteria) {
    auto body = pf::MutableDictionary::create();
    body->setObject(pf::String::create("list"), "method");
    if (criteria) {
        body->setObject(criteria, "criteria");
    }
    return jsonText(body);
}

NimbraListUserResponse NimbraUser::parseListUserResponse(const std::optional<std::string>& reply) {
    NimbraListUserResponse response;
    auto parsed =
        reply ? pf::as<pf::Dictionary>(JSONCodecDeserializing::objectFromJSONData(*pf::Data::create(*reply))) : nullptr;
    if (!parsed) {
        // Covers both a missing reply and text that does not decode to a JSON dictionary.
        response.errorCode = -1;
        return response;
    }
    // When this dictionary is present, error fields are not consulted: a missing "users" array
    // gives code 0 and an empty list.
    if (auto params = parsed->dictionaryForKey("response_params")) {
        auto users = params->arrayForKey("users");
        for (const auto& item : users ? users->allObjects() : std::vector<pf::Id>{}) {
            auto element = pf::as<pf::Dictionary>(item);
            if (!element) {
                continue;
            }
            NIMBRA_LOG("get list user response: " + element->description());
            auto detail = std::make_shared<NimbraUserDetail>();
            detail->setAccountName(nimbra::optionalText(*element, "username"));
            // The presence test leaves a missing id unset instead of giving it a number's text.
            // The 64-bit read keeps ids such as 4294967296, which a 32-bit int cannot hold.
            if (element->objectForKey("user_id")) {
                detail->setAccountId(std::to_string(element->longLongForKey("user_id")));
            }
            detail->birthday = nimbra::optionalText(*element, "birthday");
            detail->city = nimbra::optionalText(*element, "city");
            detail->province = nimbra::optionalText(*element, "province");
            detail->sex = nimbra::optionalText(*element, "sex");
            detail->headUrl = nimbra::optionalText(*element, "headurl");
            response.users.push_back(detail);
        }
        return response;
    }
    // Two spellings of the error pair are accepted, matched literally; the second is tried only
    // when the first is absent.
    if (parsed->objectForKey("erroCode")) {
        response.errorCode = parsed->intForKey("erroCode");
        response.errorMessage = nimbra::optionalText(*parsed, "errorMessage");
    } else if (parsed->objectForKey("error_code")) {
        response.errorCode = parsed->intForKey("error_code");
        response.errorMessage = nimbra::optionalText(*parsed, "error_msg");
    }
    // A reply of {"error_code":0} without parameters also lands here, so findUser reports it as a
    // failure.
    if (response.errorCode == 0) {
        // Neither parameters nor an error: not a reply of the service.
        response.errorCode = -1;
    }
    return response;
}
