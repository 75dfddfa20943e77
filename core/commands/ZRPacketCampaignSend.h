#pragma once

#include "core/commands/ZRPacketQueryRecordsSend.h"

#include <memory>

// The campaign list (command 86). Page and page size are kept but not sent.
class ZRPacketCampaignSend : public ZRPacketQueryRecordsSend {
public:
    static std::shared_ptr<ZRPacketCampaignSend> create() {
        return std::shared_ptr<ZRPacketCampaignSend>(new ZRPacketCampaignSend());
    }
    const char* className() const override { return "ZRPacketCampaignSend"; }

protected:
    ZRPacketCampaignSend() : ZRPacketQueryRecordsSend(86, kResponsible | kAuthorizationRequired) {}
};
