#pragma once

#include "core/commands/ZRPacketQueryRecordsRecv.h"

// Videos of the local chart (command 58); announces nothing.
class ZRPacketLocalChartRecv : public ZRPacketQueryRecordsRecv {
public:
    ZRRecordKind classForRecord() const override { return ZRRecordKind::ZRMovie; }
    const char* recordKey() const override { return "videoList"; }
    const char* className() const override { return "ZRPacketLocalChartRecv"; }
};
