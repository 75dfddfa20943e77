/*
 * Turns the status of a password reset reply into one of two notification names, zero meaning
 * success and anything else failure.
 */
#pragma once

#include "core/packets/ZRPacketRecvBase.h"

// Reply to the password reset (command 3).
class ZRPacketRetrievePasswordRecv : public ZRPacketRecvBase {
public:
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? "kRetrievePasswordOK" : "kRetrievePasswordFailed";
    }
    const char* className() const override { return "ZRPacketRetrievePasswordRecv"; }
};
