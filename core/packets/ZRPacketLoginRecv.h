#pragma once

#include "core/packets/ZRPacketRecvBase.h"

// Reply to the login (command 1): an accepted login hands the user's record to the client hub and the server's
// music list to the music manager, on the main thread, while the reply is being built.
class ZRPacketLoginRecv : public ZRPacketRecvBase {
public:
    bool initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) override;
    std::optional<std::string> notificationName() const override { return status() == 0 ? "kLoginOK" : "kLoginFailed"; }
    const char* className() const override { return "ZRPacketLoginRecv"; }

    // "userInfo" (when it has entries and the login succeeded) to the client hub, "musicList" (when it has
    // entries) to the music manager.
    void handleResponse(const std::shared_ptr<pf::Dictionary>& response);
};
