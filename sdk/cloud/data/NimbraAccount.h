/*
 * Holds the identity and access list that users and roles have in common. The type decides which
 * field names the account in an access list: the id for a user, the name for a role.
 */
#pragma once

#include "sdk/cloud/data/NimbraACL.h"

#include <memory>
#include <optional>
#include <string>

// A data object of the cloud service: it carries an access-control list.
class NimbraObject {
public:
    virtual ~NimbraObject() = default;
    const std::shared_ptr<NimbraACL>& acl() const { return mAcl; }
    void setAcl(std::shared_ptr<NimbraACL> acl) { mAcl = std::move(acl); }

private:
    // Each object starts with its own empty list, but setAcl also accepts null, so readers must
    // check the pointer before using it.
    std::shared_ptr<NimbraACL> mAcl = std::make_shared<NimbraACL>();
};

// An account of the data API: a user (type 0) or a role (type 1).
class NimbraAccount : public NimbraObject {
public:
    static constexpr int kUserType = 0;
    static constexpr int kRoleType = 1;

    int accounType() const { return mAccounType; }
    void setAccounType(int type) { mAccounType = type; }
    const std::optional<std::string>& mediaUid() const { return mMediaUid; }
    void setMediaUid(std::optional<std::string> value) { mMediaUid = std::move(value); }
    virtual const std::optional<std::string>& accountId() const { return mAccountId; }
    // The id and name setters are virtual because a role keeps both fields equal, also when it is
    // changed through a base pointer.
    virtual void setAccountId(std::optional<std::string> value) { mAccountId = std::move(value); }
    virtual const std::optional<std::string>& accountName() const { return mAccountName; }
    virtual void setAccountName(std::optional<std::string> value) { mAccountName = std::move(value); }

protected:
    int mAccounType = kUserType;
    std::optional<std::string> mMediaUid;
    std::optional<std::string> mAccountId;
    std::optional<std::string> mAccountName;
};
