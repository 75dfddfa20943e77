/*
 * Announces the result of a praise and exposes the id of the video it concerned, so that observers
 * can match the reply to a video.
 */
#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

#include <cstdint>

// Reply to a praise (command 10); names the video also on failure.
class ZRPacketGivePraiseRecv : public ZRPacketRecvBase {
public:
    bool initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) override;
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kGivePraiseOK : ZRNotificationName::kGivePraiseFailed;
    }
    const char* className() const override { return "ZRPacketGivePraiseRecv"; }

    std::int32_t movieId() const { return mMovieId; }

private:
    // Has no setter, so code outside the class can only read it.
    std::int32_t mMovieId = 0;
};
