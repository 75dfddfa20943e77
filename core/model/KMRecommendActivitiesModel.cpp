/*
 * Supplies the recommended videos request; the base class adds paging and coordinate and sends it.
 */
#include "core/model/KMRecommendActivitiesModel.h"

#include "core/commands/ZRPacketRecommendActivitiesSend.h"

std::shared_ptr<ZRPacketQueryRecordsSend> KMRecommendActivitiesModel::queryPacket() {
    auto request = ZRPacketRecommendActivitiesSend::create();
    return request;
}
