#pragma once

#include "sdk/cloud/data/NimbraAccount.h"
#include "sdk/cloud/data/NimbraDataClient.h"
#include "sdk/cloud/data/NimbraQuery.h"

#include <memory>
#include <vector>

namespace pf {
class Object;
}
class NimbraUserDetail;

struct NimbraListUserResponse {
    int errorCode = 0;
    std::optional<std::string> errorMessage;
    std::vector<std::shared_ptr<NimbraUserDetail>> users;
};

// A logged-in user of a social platform (platform key, access token, expiry), and the user query of the data API.
// Make users on the thread whose operation queue is to receive their results (the main one).
class NimbraUser : public NimbraAccount, public std::enable_shared_from_this<NimbraUser> {
public:
    using ResultListener = std::function<void(const std::vector<std::shared_ptr<NimbraUserDetail>>& users)>;
    static constexpr const char* kListAction = "010806";

    NimbraUser() = default;
    static std::shared_ptr<NimbraUser> create() { return std::make_shared<NimbraUser>(); }
    // The process-wide user of the class-level query.
    static std::shared_ptr<NimbraUser> newInstance();
    static void findUserWithQuery(const std::shared_ptr<NimbraQuery>& query, ResultListener onResult,
                                  NimbraFailureListener onFailure);

    // The user query: failures without a key or network at once; the rest on the creator's queue.
    void findUser(const std::shared_ptr<NimbraQuery>& query, ResultListener onResult, NimbraFailureListener onFailure);
    NimbraListUserResponse listUser(const std::string& apiKey, const std::shared_ptr<NimbraQuery>& query);
    static std::string createListUserUrl();
    static std::optional<std::string> createQueryContent(const std::shared_ptr<pf::Object>& criteria);
    static NimbraListUserResponse parseListUserResponse(const std::optional<std::string>& reply);

    const std::optional<std::string>& platform() const { return mPlatform; }
    void setPlatform(std::optional<std::string> value) { mPlatform = std::move(value); }
    const std::optional<std::string>& accessToken() const { return mAccessToken; }
    void setAccessToken(std::optional<std::string> value) { mAccessToken = std::move(value); }
    // Seconds since the reference date; nothing when unknown.
    const std::optional<double>& experidDate() const { return mExperidDate; }
    void setExperidDate(std::optional<double> value) { mExperidDate = value; }

    const NimbraDataClient& client() const { return mClient; }

private:
    std::optional<std::string> mPlatform;
    std::optional<std::string> mAccessToken;
    std::optional<double> mExperidDate;
    NimbraDataClient mClient;
};

// A user's social profile.
class NimbraUserDetail : public NimbraUser {
public:
    std::optional<std::string> birthday, city, province, sex, headUrl;
};
