/*
 * Adds a campaign id to the page and coordinate state of the base class; packetBody() reads all of
 * them when called.
 */
#pragma once

#include "core/commands/ZRPacketQueryRecordsSend.h"
#include "core/packets/ZRCommand.h"

#include <cstdint>
#include <memory>

// Videos of one campaign, page by page (command 87).
class ZRPacketCampaignActivitiesSend : public ZRPacketQueryRecordsSend {
public:
    static std::shared_ptr<ZRPacketCampaignActivitiesSend> create() {
        // Needs new, because std::make_shared has no access to the protected constructor.
        return std::shared_ptr<ZRPacketCampaignActivitiesSend>(new ZRPacketCampaignActivitiesSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketCampaignActivitiesSend"; }

    std::uint32_t campaingId() const { return mCampaingId; }
    void setCampaingId(std::uint32_t value) { mCampaingId = value; }

protected:
    ZRPacketCampaignActivitiesSend()
        : ZRPacketQueryRecordsSend(ZRCommand::CampaignActivities, kResponsible | kAuthorizationRequired) {}

private:
    // 0 until setCampaingId() is called; packetBody() sends it without checking.
    std::uint32_t mCampaingId = 0;
};
