/*
 * Pairs a video with its new play count, both filled in by initWithDictionary() and read-only
 * afterwards.
 */
#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

#include <cstdint>

// Reply to a counted play (command 32), with the play count the server returns.
class ZRPacketIncreaseVideoPlayTimesRecv : public ZRPacketRecvBase {
public:
    bool initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) override;
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kVideoPlayTimesOK : ZRNotificationName::kVideoPlayTimesFailed;
    }
    const char* className() const override { return "ZRPacketIncreaseVideoPlayTimesRecv"; }

    std::int32_t movieId() const { return mMovieId; }
    // Check the status before using this: 0 is also the starting value, so it need not be a count
    // from the server.
    std::int32_t playTimes() const { return mPlayTimes; }

private:
    std::int32_t mMovieId = 0;
    std::int32_t mPlayTimes = 0;
};
