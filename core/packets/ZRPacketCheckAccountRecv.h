#pragma once

#include "core/packets/ZRPacketRecvBase.h"

// Reply to the account and nick-name check (command 40).
class ZRPacketCheckAccountRecv : public ZRPacketRecvBase {
public:
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? "kCheckAccountOK" : "kCheckAccountFailed";
    }
    const char* className() const override { return "ZRPacketCheckAccountRecv"; }
};
