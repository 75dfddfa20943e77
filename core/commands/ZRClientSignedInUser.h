#pragma once

#include "core/commands/ZRSignedInUserInterface.h"

#include <memory>

class ZRClient;
class ZRClientUserInterface;

// The client hub's current user seen as the signed-in user of the replies. The counts travel as the keys of the
// server's user record ("attentions", "fans", "noticeCount"), which the user record decodes.
class ZRClientSignedInUser : public ZRSignedInUserInterface {
public:
    ZRClientSignedInUser(std::shared_ptr<ZRClient> client, std::shared_ptr<ZRClientUserInterface> user)
        : mClient(std::move(client)), mUser(std::move(user)) {}

    // Makes the hub's current user (ZRClient) the signed-in user of the command catalogue.
    static void install();

    bool isAuthorized() const override;
    void setFollowCount(std::int64_t count) override;
    void setFansCount(std::int64_t count) override;
    void updateValuesFromDictionary(const std::shared_ptr<pf::Dictionary>& dictionary) override;
    // Adds to the user's notice count and has the hub store the signed-in user's record.
    void increaseNoticeCountBy(std::uint32_t count) override;

private:
    std::shared_ptr<ZRClient> mClient;
    std::shared_ptr<ZRClientUserInterface> mUser;
};
