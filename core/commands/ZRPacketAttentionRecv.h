/*
 * Keeps the relation number from the reply and picks one of two notification names by status.
 */
#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

#include <cstdint>

// The follow relation to a user (command 77), read whatever the status.
class ZRPacketAttentionRecv : public ZRPacketRecvBase {
public:
    bool initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) override;
    std::optional<std::string> notificationName() const override {
        // Status 0 gives the OK name; any other value, say 5, gives the failed one.
        return status() == 0 ? ZRNotificationName::userAttentionStateOK : ZRNotificationName::userAttentionStateFailed;
    }
    const char* className() const override { return "ZRPacketAttentionRecv"; }

    std::int32_t relation() const { return mRelation; }

private:
    // Also 0 before a successful parse, so check that first.
    std::int32_t mRelation = 0;
};
