#pragma once

#include "core/packets/ZRPacketRecvBase.h"

// Reply to the logout (command 16): the envelope only; it announces nothing.
class ZRPacketLogoutRecv : public ZRPacketRecvBase {
public:
    const char* className() const override { return "ZRPacketLogoutRecv"; }
};
