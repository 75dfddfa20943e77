#pragma once

#include "core/commands/ZRPacketQueryRecordsRecv.h"

// Users with their videos of one campaign (command 87); announces nothing.
class ZRPacketCampaignActivitiesRecv : public ZRPacketQueryRecordsRecv {
public:
    ZRRecordKind classForRecord() const override { return ZRRecordKind::ZRUser; }
    const char* className() const override { return "ZRPacketCampaignActivitiesRecv"; }
};
