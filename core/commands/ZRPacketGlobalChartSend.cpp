/*
 * Sends page and page size alone, as the chart has no other parameter.
 */
#include "core/commands/ZRPacketGlobalChartSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketGlobalChartSend::packetBody() const {
    return ZRPacketBodyBuilder().addPageKeys(page(), pageSize()).body();
}
