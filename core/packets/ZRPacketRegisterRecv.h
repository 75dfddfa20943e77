#pragma once

#include "core/packets/ZRPacketRecvBase.h"

// Reply to the sign-up (command 2): an accepted sign-up hands the user's record to the client hub on the main
// thread while the reply is being built.
class ZRPacketRegisterRecv : public ZRPacketRecvBase {
public:
    bool initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) override;
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? "kRegisterOK" : "kRegisterFail";
    }
    const char* className() const override { return "ZRPacketRegisterRecv"; }

    // "response"."userInfo" to the client hub when present and the reply succeeded.
    void updateMyUserInfoWithDictionary(const std::shared_ptr<pf::Dictionary>& response);
};
