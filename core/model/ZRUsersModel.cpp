/*
 * Fills the request with the user id and gender for every type, and the searched name only for
 * type 3.
 */
#include "core/model/ZRUsersModel.h"

#include "core/commands/ZRPacketUserRecordsSend.h"

std::shared_ptr<ZRPacketQueryRecordsSend> ZRUsersModel::queryPacket() {
    auto request = ZRPacketUserRecordsSend::initWithType(mType);
    request->setUserId(mUserId);
    request->setGender(static_cast<std::int32_t>(mGender));
    if (mType == 3) request->setNickName(mSearchingName);
    return request;
}
