/*
 * Supplies the notices request, which needs no filters set here.
 */
#include "core/model/ZRNoticeModel.h"

#include "core/commands/ZRPacketNoticesSend.h"

std::shared_ptr<ZRPacketQueryRecordsSend> ZRNoticeModel::queryPacket() {
    auto request = ZRPacketNoticesSend::create();
    return request;
}
