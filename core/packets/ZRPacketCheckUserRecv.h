#pragma once

#include "core/packets/ZRPacketRecvBase.h"

// Reply to the single name check (command 56): one name for both outcomes; observers read the status.
class ZRPacketCheckUserRecv : public ZRPacketRecvBase {
public:
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? "kCheckUserResponse" : "kCheckUserResponse";
    }
    const char* className() const override { return "ZRPacketCheckUserRecv"; }
};
