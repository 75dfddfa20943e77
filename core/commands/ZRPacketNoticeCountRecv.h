#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

#include <cstdint>

// The unread-notice count that the server pushes (command 48). While the reply is built, the count is added to
// the signed-in user's notice count on the main thread; the reply announces itself whatever the status.
class ZRPacketNoticeCountRecv : public ZRPacketRecvBase {
public:
    bool initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) override;
    std::optional<std::string> notificationName() const override { return ZRNotificationName::noticeCount; }
    const char* className() const override { return "ZRPacketNoticeCountRecv"; }

    std::uint32_t count() const { return mCount; }

private:
    std::uint32_t mCount = 0;
};
