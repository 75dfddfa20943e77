/*
 * Supplies the request that the base activity model sends for local chart queries.
 */
#include "core/model/ZRLocalChartModel.h"

#include "core/commands/ZRPacketLocalChartSend.h"

std::shared_ptr<ZRPacketQueryRecordsSend> ZRLocalChartModel::queryPacket() {
    auto request = ZRPacketLocalChartSend::create();
    return request;
}
