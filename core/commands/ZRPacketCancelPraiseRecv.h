#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

#include <cstdint>

// Reply to taking a praise back (command 88); the video is read from "response" only.
class ZRPacketCancelPraiseRecv : public ZRPacketRecvBase {
public:
    bool initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) override;
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kCancelPraiseOK : ZRNotificationName::kCancelPraiseFailed;
    }
    const char* className() const override { return "ZRPacketCancelPraiseRecv"; }

    std::uint32_t videoId() const { return mVideoId; }
    void setVideoId(std::uint32_t value) { mVideoId = value; }

private:
    std::uint32_t mVideoId = 0;
};
