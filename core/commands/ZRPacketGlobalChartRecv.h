#pragma once

#include "core/commands/ZRPacketQueryRecordsRecv.h"

// Videos of the country-wide chart (command 59); announces nothing.
class ZRPacketGlobalChartRecv : public ZRPacketQueryRecordsRecv {
public:
    ZRRecordKind classForRecord() const override { return ZRRecordKind::ZRMovie; }
    const char* recordKey() const override { return "videoList"; }
    const char* className() const override { return "ZRPacketGlobalChartRecv"; }
};
