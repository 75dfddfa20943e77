/*
 * Pairs a video id with its forward count, and tells listeners through the notification name
 * whether the count request worked.
 */
#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

#include <cstdint>

// Reply to a counted forward (command 65), with the forward count the server returns.
class ZRPacketTransmitStatisticsRecv : public ZRPacketRecvBase {
public:
    bool initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) override;
    // Status 0 gives the OK name, all other values the failed one.
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kVideoTransmitTimesOK
                             : ZRNotificationName::kVideoTransmitTimesFailed;
    }
    const char* className() const override { return "ZRPacketTransmitStatisticsRecv"; }

    std::int32_t movieId() const { return mMovieId; }
    std::int32_t forward() const { return mForward; }

private:
    // Both numbers start at 0, so a 0 alone does not show that the server sent one.
    std::int32_t mMovieId = 0;
    std::int32_t mForward = 0;
};
