#pragma once

#include "core/commands/ZRPacketQueryRecordsSend.h"
#include "core/packets/ZRCommand.h"

#include <memory>

// The campaign list (command 86). Page and page size are kept but not sent.
class ZRPacketCampaignSend : public ZRPacketQueryRecordsSend {
public:
    static std::shared_ptr<ZRPacketCampaignSend> create() {
        return std::shared_ptr<ZRPacketCampaignSend>(new ZRPacketCampaignSend());
    }
    const char* className() const override { return "ZRPacketCampaignSend"; }

protected:
    ZRPacketCampaignSend() : ZRPacketQueryRecordsSend(ZRCommand::Campaign, kResponsible | kAuthorizationRequired) {}
};
