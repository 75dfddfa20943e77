#pragma once

#include "core/commands/ZRPacketQueryRecordsRecv.h"

// Reply class of the user lists that no command is routed to; it announces nothing.
class ZRPacketUserRecordsRecv : public ZRPacketQueryRecordsRecv {
public:
    ZRRecordKind classForRecord() const override { return ZRRecordKind::ZRUser; }
    const char* className() const override { return "ZRPacketUserRecordsRecv"; }
};
