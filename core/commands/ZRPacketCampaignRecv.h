/*
 * Points the inherited record query at the "themeList" key and at campaign records.
 */
#pragma once

#include "core/commands/ZRPacketQueryRecordsRecv.h"

// Campaigns (command 86); announces nothing.
class ZRPacketCampaignRecv : public ZRPacketQueryRecordsRecv {
public:
    ZRRecordKind classForRecord() const override { return ZRRecordKind::KMCampaign; }
    // Replaces the inherited key, which the user lists keep.
    const char* recordKey() const override { return "themeList"; }
    const char* className() const override { return "ZRPacketCampaignRecv"; }
};
