#pragma once

#include "core/commands/ZRPacketQueryRecordsSend.h"
#include "core/packets/ZRCommand.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// One user's videos, page by page, with the user's record (command 6). A user known only by nick name is asked
// for with user id 0 and the nick name.
class ZRPacketUserActivitiesSend : public ZRPacketQueryRecordsSend {
public:
    static std::shared_ptr<ZRPacketUserActivitiesSend> create() {
        return std::shared_ptr<ZRPacketUserActivitiesSend>(new ZRPacketUserActivitiesSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketUserActivitiesSend"; }

    std::int32_t userId() const { return mUserId; }
    void setUserId(std::int32_t value) { mUserId = value; }
    const std::optional<std::string>& nickName() const { return mNickName; }
    void setNickName(std::optional<std::string> value) { mNickName = std::move(value); }

protected:
    ZRPacketUserActivitiesSend()
        : ZRPacketQueryRecordsSend(ZRCommand::UserActivities, kResponsible | kAuthorizationRequired) {}

private:
    std::int32_t mUserId = 0;
    std::optional<std::string> mNickName;
};
