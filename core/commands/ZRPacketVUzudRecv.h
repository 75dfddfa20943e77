#pragma once

#include "core/packets/ZRPacketRecvBase.h"

// Reply to the cloud push binding (command 38); announces nothing.
class ZRPacketVUzudRecv : public ZRPacketRecvBase {
public:
    const char* className() const override { return "ZRPacketVUzudRecv"; }
};
