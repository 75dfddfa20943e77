/*
 * Creates, removes, changes and fetches roles through one path. Each public call goes to run,
 * which checks the gates on the calling thread and queues a request method. That method builds the
 * JSON body, sends it and parses the reply into a response whose error code decides which listener
 * is called, back on the creator's queue. Id and name are one value for a role, and members are
 * kept as "user:<id>" or "role:<name>" texts, the same form the service sends back.
 */
#include "sdk/cloud/data/NimbraRole.h"

#include "codecs/json/JSONCodec.h"
#include "platform/base/OperationQueue.h"
#include "platform/foundation/Literals.h"
#include "sdk/cloud/core/NimbraLog.h"
#include "sdk/cloud/core/NimbraValues.h"

namespace {
// These codes name the call in the statistics record; the service itself is told the operation by
// the body's "method".
constexpr const char* kCreateAction = "010801";
constexpr const char* kRemoveAction = "010802";
constexpr const char* kModifyAction = "010803";
constexpr const char* kDescribeAction = "010805";

std::string body(const NimbraRole& role, const char* method, bool members, const char* membersKey) {
    auto object = pf::MutableDictionary::create();
    object->setObject(pf::str(method), "method");
    // A role without an id is sent without "role_id" rather than with a null.
    if (role.accountId()) {
        object->setObject(pf::str(*role.accountId()), "role_id");
    }
    // Create and modify send the member list even when it is empty, under different keys. A role
    // "admins" with user 7 gives method "create", role_id "admins" and child ["user:7"]; modify
    // sends the same list as "set_child".
    if (members) {
        auto keys = pf::MutableArray::create();
        for (const auto& key : role.getMembers()) {
            keys->addObject(pf::str(key));
        }
        object->setObject(keys, membersKey);
        // The list may be null, as initWithName passes on whatever it is given. A null or empty
        // one is left out of the body.
        auto acl = role.acl() ? role.acl()->toJSONObject() : nullptr;
        if (acl && acl->count() > 0) {
            object->setObject(acl, "_acl");
        }
    }
    auto data = JSONCodecSerializing::JSONData(*object);
    return data ? std::string(data->view()) : std::string();
}

// The reply as a dictionary; an error response when it is none, or carries neither parameters nor an error code.
std::shared_ptr<pf::Dictionary> parseReply(const std::optional<std::string>& reply,
                                           NimbraRoleOperationResponse& result) {
    auto parsed =
        reply ? pf::as<pf::Dictionary>(JSONCodecDeserializing::objectFromJSONData(*pf::Data::create(*reply))) : nullptr;
    // Covers a missing body as well as text that is not a JSON object.
    if (!parsed) {
        result.errorCode = -1;
        return nullptr;
    }
    // The presence of "response_params" alone marks success; an "error_code" next to it is not
    // read.
    if (parsed->objectForKey("response_params")) {
        return parsed;
    }
    result.errorCode = parsed->intForKey("error_code");
    result.errorMessage = nimbra::optionalText(*parsed, "error_msg");
    // Without parameters the reply is a failure even if it claims code 0, so {"error_code":0}
    // becomes -1. Otherwise run would take it for success.
    if (result.errorCode == 0) {
        result.errorCode = -1;
    }
    return parsed;
}
} // namespace

NimbraRole::NimbraRole() {
    // The base class starts as a user; with this type getAccountId builds "role:<name>" keys.
    mAccounType = kRoleType;
}

std::shared_ptr<NimbraRole> NimbraRole::initWithName(const std::optional<std::string>& name,
                                                     std::shared_ptr<NimbraACL> acl) {
    auto role = create();
    role->setAccountName(name);
    role->setAcl(std::move(acl));
    return role;
}

void NimbraRole::setAccountId(std::optional<std::string> value) {
    // Both fields get the same value, copied first and moved second. After
    // setAccountName("admins") the id is "admins" too, and that is what goes out as "role_id".
    mAccountId = value;
    mAccountName = std::move(value);
}

void NimbraRole::setAccountName(std::optional<std::string> value) {
    setAccountId(std::move(value));
}

void NimbraRole::addUserId(const std::optional<std::string>& userId) {
    // A missing or empty id is skipped, so no bare "user:" entry is stored. Duplicates are not
    // filtered here.
    if (userId && !userId->empty()) {
        mUsers.push_back("user:" + *userId);
    }
}

void NimbraRole::addRole(const std::optional<std::string>& roleName) {
    if (roleName && !roleName->empty()) {
        mUsers.push_back("role:" + *roleName);
    }
}

// Runs one request method on the work queue and delivers its response. The role must be owned by a
// shared_ptr, since shared_from_this throws otherwise; the reference taken keeps the role alive
// until the request and its delivery are done.
template <class Response>
void NimbraRole::run(Response (NimbraRole::*request)(const std::string&),
                     std::function<void(const Response&)> onSuccess, NimbraFailureListener onFailure) {
    // A failed gate has already been reported to onFailure here, on the calling thread, and
    // nothing is queued.
    auto apiKey = NimbraDataClient::checkCallGates(onFailure);
    if (!apiKey) {
        return;
    }
    auto self = shared_from_this();
    mClient.workQueue()->addOperationWithBlock([self, request, key = *apiKey, onSuccess, onFailure] {
        // The body is built inside this call, on the work queue, so it reflects the role's fields
        // at that moment and not at the time of the public call.
        Response response = ((*self).*request)(key);
        const NimbraRoleOperationResponse* result;
        // A fetch response carries its status in a nested result, while the other operations'
        // response is the status itself.
        if constexpr (std::is_same_v<Response, NimbraFetchRoleResponse>) {
            result = &response.result;
        } else {
            result = &response;
        }
        if (result->errorCode != 0) {
            self->mClient.sendErrorMessageBack(result->errorCode, result->errorMessage, onFailure);
        } else if (onSuccess) {
            // The response is copied into the block because the local one ends with this worker
            // block.
            self->mClient.executeOnOriginalThread([onSuccess, response] { onSuccess(response); });
        }
    });
}

void NimbraRole::createRole(IdListener onResult, NimbraFailureListener onFailure) {
    // The id is copied now, so the listener gets the one the call was made with even if the role
    // is renamed before the reply.
    auto id = accountId();
    // An empty onResult is passed on as an empty function, which run skips; wrapping it in the
    // lambda would call an empty function and throw.
    run<NimbraRoleOperationResponse>(&NimbraRole::saveUser,
                                     onResult ? [onResult, id](const NimbraRoleOperationResponse&) { onResult(id); }
                                              : std::function<void(const NimbraRoleOperationResponse&)>(),
                                     std::move(onFailure));
}

void NimbraRole::deleteRole(IdListener onResult, NimbraFailureListener onFailure) {
    auto id = accountId();
    run<NimbraRoleOperationResponse>(&NimbraRole::removeRole,
                                     onResult ? [onResult, id](const NimbraRoleOperationResponse&) { onResult(id); }
                                              : std::function<void(const NimbraRoleOperationResponse&)>(),
                                     std::move(onFailure));
}

void NimbraRole::update(DoneListener onResult, NimbraFailureListener onFailure) {
    run<NimbraRoleOperationResponse>(&NimbraRole::modifyRole,
                                     onResult ? [onResult](const NimbraRoleOperationResponse&) { onResult(); }
                                              : std::function<void(const NimbraRoleOperationResponse&)>(),
                                     std::move(onFailure));
}

void NimbraRole::describe(FetchListener onResult, NimbraFailureListener onFailure) {
    // The listener receives a newly built role; this one is only used to say which role to fetch
    // and is not updated.
    run<NimbraFetchRoleResponse>(&NimbraRole::fetchRole, std::move(onResult), std::move(onFailure));
}

std::string NimbraRole::roleRequestParam() const {
    return "role name " + accountName().value_or("(null)");
}

NimbraDataClient::Reply NimbraRole::sendRoleRequest(const std::string& apiKey, const std::string& content,
                                                    const char* action, const char* logName) const {
    NIMBRA_LOG(std::string(" create ") + logName + " role body: " + content);
    // AgentBeforeAk is the order the core request already has, so no header is moved.
    return NimbraDataClient::send("role", apiKey, NimbraDataClient::HeaderOrder::AgentBeforeAk, content, action,
                                  roleRequestParam());
}

NimbraRoleOperationResponse NimbraRole::operation(const std::string& apiKey, const std::string& content,
                                                  const char* action, const char* logName) const {
    auto reply = sendRoleRequest(apiKey, content, action, logName);
    // A transport error goes first: its code and description are returned and the body is not
    // parsed.
    if (reply.error) {
        return {static_cast<int>(reply.error->code()), reply.error->localizedDescription()};
    }
    return parseUserOperationResponse(reply.body);
}

NimbraRoleOperationResponse NimbraRole::saveUser(const std::string& apiKey) {
    return operation(apiKey, createRoleSaveContent(*this), kCreateAction, "save");
}

NimbraRoleOperationResponse NimbraRole::removeRole(const std::string& apiKey) {
    return operation(apiKey, createRoleRemoveContent(*this), kRemoveAction, "remove");
}

NimbraRoleOperationResponse NimbraRole::modifyRole(const std::string& apiKey) {
    return operation(apiKey, createRoleModifyContent(*this), kModifyAction, "modify");
}

NimbraFetchRoleResponse NimbraRole::fetchRole(const std::string& apiKey) {
    auto reply = sendRoleRequest(apiKey, createRoleFetchContent(*this), kDescribeAction, "fetch");
    if (reply.error) {
        // The same rule as in operation, but the error goes into the nested result and the role
        // stays unset.
        NimbraFetchRoleResponse response;
        response.result = {static_cast<int>(reply.error->code()), reply.error->localizedDescription()};
        return response;
    }
    NIMBRA_LOG(reply.body.value_or(""));
    return parseFetchUserResponse(reply.body);
}

std::string NimbraRole::createRoleSaveContent(const NimbraRole& role) {
    return body(role, "create", true, "child");
}
std::string NimbraRole::createRoleRemoveContent(const NimbraRole& role) {
    return body(role, "remove", false, "");
}
std::string NimbraRole::createRoleModifyContent(const NimbraRole& role) {
    return body(role, "modify", true, "set_child");
}
std::string NimbraRole::createRoleFetchContent(const NimbraRole& role) {
    return body(role, "describe", false, "");
}

std::string NimbraRole::createRoleUrl() {
    return NimbraDataClient::createResourceUrl("role");
}

NimbraRoleOperationResponse NimbraRole::parseUserOperationResponse(const std::optional<std::string>& reply) {
    NimbraRoleOperationResponse response;
    // Create, remove and modify share this parser. They need only the status that parseReply fills
    // in; the dictionary is used for the log.
    auto parsed = parseReply(reply, response);
    NIMBRA_LOG("get save role response: " + pf::description(parsed));
    if (response.errorCode != 0) {
        NIMBRA_LOG("save role errror: " + std::to_string(response.errorCode) +
                   " with message: " + response.errorMessage.value_or("(null)"));
    }
    return response;
}

NimbraFetchRoleResponse NimbraRole::parseFetchUserResponse(const std::optional<std::string>& reply) {
    NimbraFetchRoleResponse response;
    auto parsed = parseReply(reply, response.result);
    auto params = parsed ? parsed->dictionaryForKey("response_params") : nullptr;
    if (!params || response.result.errorCode != 0) {
        return response;
    }
    auto role = create();
    if (auto id = nimbra::optionalText(*params, "role_id")) {
        // Sets the id as well, so the fetched role can be passed straight to update or deleteRole.
        role->setAccountName(*id);
    }
    auto children = params->arrayForKey("child");
    // A reply without a "child" array gives an empty loop and a role without members.
    for (const auto& child : children ? children->allObjects() : std::vector<pf::Id>{}) {
        auto text = pf::as<pf::String>(child);
        if (!text) {
            continue;
        }
        std::string value = text->stringValue();
        auto colon = value.find(':');
        // Exactly one colon is required: "user:7" splits into "user" and "7", while "admins" and
        // "user:7:8" are skipped. One bad entry does not fail the whole fetch.
        if (colon == std::string::npos || value.find(':', colon + 1) != std::string::npos) {
            continue;
        }
        std::string kind = value.substr(0, colon);
        // Adding through these methods puts the prefix back and drops an empty id, as in "user:".
        // Other kinds are ignored.
        if (kind == "user") {
            role->addUserId(value.substr(colon + 1));
        } else if (kind == "role") {
            role->addRole(value.substr(colon + 1));
        }
    }
    // Without "_acl" the role keeps the empty list it was created with.
    if (auto acl = params->dictionaryForKey("_acl")) {
        role->setAcl(std::make_shared<NimbraACL>(*acl));
    }
    response.role = role;
    return response;
}
