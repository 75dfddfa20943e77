#pragma once

#include "core/packets/ZRPacketLoginRecv.h"

// Reply to the other-platform login (command 39): as the login's, and whether the server made a new account.
class ZRPacketThirdPartyLoginRecv : public ZRPacketLoginRecv {
public:
    bool initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) override;
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? "kThirdPartyLoginOK" : "kThirdPartyLoginFailed";
    }
    const char* className() const override { return "ZRPacketThirdPartyLoginRecv"; }

    bool isNewUser() const { return mIsNewUser; }

private:
    bool mIsNewUser = false;
};
