/*
 * Holds the relation number of the reply next to a notification name chosen from the status.
 */
#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

#include <cstdint>

// The black-list relation to a user (command 76), read whatever the status.
class ZRPacketBlackStateRecv : public ZRPacketRecvBase {
public:
    bool initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) override;
    std::optional<std::string> notificationName() const override {
        // Every non-zero status ends in the failed name, whatever its value.
        return status() == 0 ? ZRNotificationName::blackStateOK : ZRNotificationName::kBlackStateFailed;
    }
    const char* className() const override { return "ZRPacketBlackStateRecv"; }

    std::int32_t relation() const { return mRelation; }

private:
    // Starts at 0, so a 0 alone does not show that a reply has been read.
    std::int32_t mRelation = 0;
};
