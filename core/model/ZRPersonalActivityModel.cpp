/*
 * Supplies the personal videos request; no user id or filter is set here.
 */
#include "core/model/ZRPersonalActivityModel.h"

#include "core/commands/ZRPacketRetrievePersonalVideosSend.h"

std::shared_ptr<ZRPacketQueryRecordsSend> ZRPersonalActivityModel::queryPacket() {
    auto request = ZRPacketRetrievePersonalVideosSend::create();
    return request;
}
