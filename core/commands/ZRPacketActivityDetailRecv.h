#pragma once

#include "core/commands/ZRPacketQueryRecordsRecv.h"

// One video with its owner (command 60): the one object under "videoInfo" describes both. On success the reply
// holds one user record whose only video is built from the same object; it announces nothing.
class ZRPacketActivityDetailRecv : public ZRPacketQueryRecordsRecv {
public:
    bool initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) override;
    ZRRecordKind classForRecord() const override { return ZRRecordKind::ZRUser; }
    const char* recordKey() const override { return "videoInfo"; }
    const char* className() const override { return "ZRPacketActivityDetailRecv"; }
};
