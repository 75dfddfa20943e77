#pragma once

#include "core/commands/ZRPacketQueryRecordsRecv.h"

// Recommended users with their videos (command 92); announces nothing.
class ZRPacketRecommendActivitiesRecv : public ZRPacketQueryRecordsRecv {
public:
    ZRRecordKind classForRecord() const override { return ZRRecordKind::ZRUser; }
    const char* className() const override { return "ZRPacketRecommendActivitiesRecv"; }
};
