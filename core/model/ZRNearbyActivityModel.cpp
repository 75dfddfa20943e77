/*
 * Builds a fresh request on each call, so a changed gender or sort type reaches only later
 * requests.
 */
#include "core/model/ZRNearbyActivityModel.h"

#include "core/commands/ZRPacketNearbyActivitiesSend.h"

std::shared_ptr<ZRPacketQueryRecordsSend> ZRNearbyActivityModel::queryPacket() {
    auto request = ZRPacketNearbyActivitiesSend::create();
    request->setGender(mGender);
    request->setType(mSortType);
    return request;
}
