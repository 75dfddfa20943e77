/*
 * Supplies the request that the base activity model sends for global chart queries.
 */
#include "core/model/ZRGlobalChartModel.h"

#include "core/commands/ZRPacketGlobalChartSend.h"

std::shared_ptr<ZRPacketQueryRecordsSend> ZRGlobalChartModel::queryPacket() {
    auto request = ZRPacketGlobalChartSend::create();
    return request;
}
