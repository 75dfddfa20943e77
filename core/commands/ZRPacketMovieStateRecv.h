#pragma once

#include "core/packets/ZRPacketRecvBase.h"

// Reply to a recording's fate (command 44); announces nothing.
class ZRPacketMovieStateRecv : public ZRPacketRecvBase {
public:
    const char* className() const override { return "ZRPacketMovieStateRecv"; }
};
