/*
 * Supplies the request that the base record model sends for black-list queries.
 */
#include "core/model/ZRBlackListModel.h"

#include "core/commands/ZRPacketBlackListSend.h"

std::shared_ptr<ZRPacketQueryRecordsSend> ZRBlackListModel::queryPacket() {
    auto request = ZRPacketBlackListSend::create();
    return request;
}
