/*
 * Makes the request for one campaign's videos; the id must be set before loading starts.
 */
#include "core/model/KMCampaignActivitiesModel.h"

#include "core/commands/ZRPacketCampaignActivitiesSend.h"

std::shared_ptr<ZRPacketQueryRecordsSend> KMCampaignActivitiesModel::queryPacket() {
    auto request = ZRPacketCampaignActivitiesSend::create();
    request->setCampaingId(mCampaignId);
    return request;
}
