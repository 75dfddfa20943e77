#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

#include <cstdint>

// Reply to a published video (command 24): the video's address and its new id. A reply without an address that is
// attached to its request names the request's video address, so failures and locally made replies still say
// which video they were about.
class ZRPacketUploadVideoRecv : public ZRPacketRecvBase {
public:
    bool initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) override;
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kUploadVideoOK : ZRNotificationName::kUploadVideoFail;
    }
    const char* className() const override { return "ZRPacketUploadVideoRecv"; }

    std::optional<std::string> URLString() const;
    std::uint32_t movieId() const { return mMovieId; }

private:
    std::optional<std::string> mURLString;
    std::uint32_t mMovieId = 0;
};
