#pragma once

#include <memory>
#include <optional>
#include <string>

// An account of the data API: a user (type 0) or a role (type 1).
class NimbraAccount {
public:
    static constexpr int kUserType = 0;
    static constexpr int kRoleType = 1;

    virtual ~NimbraAccount() = default;

    int accounType() const { return mAccounType; }
    void setAccounType(int type) { mAccounType = type; }
    const std::optional<std::string>& mediaUid() const { return mMediaUid; }
    void setMediaUid(std::optional<std::string> value) { mMediaUid = std::move(value); }
    const std::optional<std::string>& accountId() const { return mAccountId; }
    void setAccountId(std::optional<std::string> value) { mAccountId = std::move(value); }
    const std::optional<std::string>& accountName() const { return mAccountName; }
    void setAccountName(std::optional<std::string> value) { mAccountName = std::move(value); }

private:
    int mAccounType = kUserType;
    std::optional<std::string> mMediaUid;
    std::optional<std::string> mAccountId;
    std::optional<std::string> mAccountName;
};
