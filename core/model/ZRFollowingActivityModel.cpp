/*
 * Builds the query for followed users' videos, reading the gender filter anew at each call.
 */
#include "core/model/ZRFollowingActivityModel.h"

#include "core/commands/ZRPacketFollowedActivitiesSend.h"

std::shared_ptr<ZRPacketQueryRecordsSend> ZRFollowingActivityModel::queryPacket() {
    auto request = ZRPacketFollowedActivitiesSend::create();
    request->setGender(static_cast<std::uint32_t>(mGender));
    return request;
}
