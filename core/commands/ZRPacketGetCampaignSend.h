/*
 * Asks for the current campaign by command alone; there is no campaign id to set, so a packet is
 * ready as soon as create() returns it.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <memory>

// The current campaign of the banner view (command 52).
class ZRPacketGetCampaignSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketGetCampaignSend> create() {
        return std::shared_ptr<ZRPacketGetCampaignSend>(new ZRPacketGetCampaignSend());
    }
    const char* className() const override { return "ZRPacketGetCampaignSend"; }

protected:
    ZRPacketGetCampaignSend()
        : ZRPacketSendBase(ZRCommand::GetCampaign, kResponsible | kAuthorizationRequired | kExclusive) {}
};
