/*
 * Builds a request from the fixed pop type and the gender held at that moment.
 */
#include "core/model/ZRPopActivityModel.h"

#include "core/commands/ZRPacketPopActivitiesSend.h"

std::shared_ptr<ZRPacketQueryRecordsSend> ZRPopActivityModel::queryPacket() {
    auto request = ZRPacketPopActivitiesSend::create();
    request->setPopType(mPopType);
    request->setGender(mGender);
    return request;
}
