/*
 * Exposes the notice id next to the status-based notification name, so a listener can tell which
 * deletion a reply belongs to.
 */
#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

#include <cstdint>

// Reply to a deleted notice (command 49); names the notice also on failure.
class ZRPacketDeleteNoticeRecv : public ZRPacketRecvBase {
public:
    bool initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) override;
    std::optional<std::string> notificationName() const override {
        // The failed name covers every non-zero status.
        return status() == 0 ? ZRNotificationName::kDeleteNoticeOK : ZRNotificationName::kDeleteNoticeFailed;
    }
    const char* className() const override { return "ZRPacketDeleteNoticeRecv"; }

    std::uint32_t noticeId() const { return mNoticeId; }

private:
    // Stays 0 when the base parse fails.
    std::uint32_t mNoticeId = 0;
};
