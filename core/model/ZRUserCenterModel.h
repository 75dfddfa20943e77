#pragma once

#include "core/model/ZRActivityModel.h"

#include <memory>
#include <optional>
#include <string>

class ZRUser;
namespace pf {
class Dictionary;
}

// One user's videos (18 a page, after a fix). Keeps the user and updates it from each reply's user record when
// that record names the user.
class ZRUserCenterModel : public ZRActivityModel {
public:
    static std::shared_ptr<ZRUserCenterModel> initWithUser(std::shared_ptr<ZRUser> user) {
        return make<ZRUserCenterModel>(std::move(user));
    }
    static std::shared_ptr<ZRUserCenterModel> initWithUserId(std::uint32_t userId);
    static std::shared_ptr<ZRUserCenterModel> initWithNickName(std::optional<std::string> nickName);

    std::shared_ptr<ZRPacketQueryRecordsSend> queryPacket() override;
    void handleQueryResponse(const std::shared_ptr<ZRPacketQueryRecordsRecv>& response) override;
    const std::shared_ptr<ZRUser>& user() const { return mUser; }
    const char* className() const override { return "ZRUserCenterModel"; }

public:
    // Made through the init functions.
    explicit ZRUserCenterModel(std::shared_ptr<ZRUser> user) : mUser(std::move(user)) {
        mPageSize = 18;
        mNeedsLocating = true;
    }

private:
    // The reply's user record names this user: a positive id equal to the user's, or any positive id while the user
    // has none yet (known by nick name).
    bool describesUser(const std::shared_ptr<pf::Dictionary>& userInfo) const;

    std::shared_ptr<ZRUser> mUser;
};
