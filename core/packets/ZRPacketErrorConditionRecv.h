#pragma once

#include "core/packets/ZRPacketRecvBase.h"

// The reply of command 404: the envelope only; it announces nothing.
class ZRPacketErrorConditionRecv : public ZRPacketRecvBase {
public:
    const char* className() const override { return "ZRPacketErrorConditionRecv"; }
};
