/*
 * Supplies the campaign list request; the base class adds paging and sends it.
 */
#include "core/model/KMCampaignModel.h"

#include "core/commands/ZRPacketCampaignSend.h"

std::shared_ptr<ZRPacketQueryRecordsSend> KMCampaignModel::queryPacket() {
    auto request = ZRPacketCampaignSend::create();
    return request;
}
