/*
 * Declares a role account whose create, delete, update and describe calls report through
 * callbacks, next to four methods that take an API key and return the outcome directly. The
 * private run() takes a pointer to a method of that second shape, so one routine can carry either
 * response type to its callbacks. Static builders turn a role into request text and static parsers
 * turn an optional reply into a response, so both work without sending anything.
 */
#pragma once

#include "sdk/cloud/data/NimbraAccount.h"
#include "sdk/cloud/data/NimbraDataClient.h"

#include <memory>
#include <vector>

struct NimbraRoleOperationResponse {
    int errorCode = 0;
    std::optional<std::string> errorMessage;
};

// A forward declaration is enough here: the fetch response holds the role through a shared_ptr,
// which accepts an incomplete type.
class NimbraRole;

struct NimbraFetchRoleResponse {
    NimbraRoleOperationResponse result;
    std::shared_ptr<NimbraRole> role;
};

// A named group account of the data API: member users and roles and an access-control list. Make roles on the
// thread whose operation queue is to receive their results (the main one).
class NimbraRole : public NimbraAccount, public std::enable_shared_from_this<NimbraRole> {
public:
    using IdListener = std::function<void(const std::optional<std::string>& roleId)>;
    using DoneListener = std::function<void()>;
    using FetchListener = std::function<void(const NimbraFetchRoleResponse& response)>;

    NimbraRole();
    static std::shared_ptr<NimbraRole> create() { return std::make_shared<NimbraRole>(); }
    // The default argument is evaluated anew for each call, so roles made without an explicit list
    // do not share one.
    static std::shared_ptr<NimbraRole> initWithName(const std::optional<std::string>& name,
                                                    std::shared_ptr<NimbraACL> acl = std::make_shared<NimbraACL>());

    void setAccountId(std::optional<std::string> value) override;
    void setAccountName(std::optional<std::string> value) override;
    void addUserId(const std::optional<std::string>& userId);
    void addRole(const std::optional<std::string>& roleName);
    const std::vector<std::string>& getMembers() const { return mUsers; }

    void createRole(IdListener onResult, NimbraFailureListener onFailure);
    void deleteRole(IdListener onResult, NimbraFailureListener onFailure);
    void update(DoneListener onResult, NimbraFailureListener onFailure);
    void describe(FetchListener onResult, NimbraFailureListener onFailure);

    // These four must keep the signature that run() expects, one key string in and a response out,
    // non-const.
    NimbraRoleOperationResponse saveUser(const std::string& apiKey);
    NimbraRoleOperationResponse removeRole(const std::string& apiKey);
    NimbraRoleOperationResponse modifyRole(const std::string& apiKey);
    NimbraFetchRoleResponse fetchRole(const std::string& apiKey);

    static std::string createRoleSaveContent(const NimbraRole& role);
    static std::string createRoleRemoveContent(const NimbraRole& role);
    static std::string createRoleModifyContent(const NimbraRole& role);
    static std::string createRoleFetchContent(const NimbraRole& role);
    static std::string createRoleUrl();
    static NimbraRoleOperationResponse parseUserOperationResponse(const std::optional<std::string>& reply);
    static NimbraFetchRoleResponse parseFetchUserResponse(const std::optional<std::string>& reply);

    const NimbraDataClient& client() const { return mClient; }

private:
    // Response is deduced from the member pointer, but a lambda passed as onSuccess defeats
    // deduction: name the type explicitly or pass a std::function.
    template <class Response>
    void run(Response (NimbraRole::*request)(const std::string&), std::function<void(const Response&)> onSuccess,
             NimbraFailureListener onFailure);
    std::string roleRequestParam() const;
    NimbraDataClient::Reply sendRoleRequest(const std::string& apiKey, const std::string& content, const char* action,
                                            const char* logName) const;
    NimbraRoleOperationResponse operation(const std::string& apiKey, const std::string& content, const char* action,
                                          const char* logName) const;

    std::vector<std::string> mUsers;
    NimbraDataClient mClient;
};
