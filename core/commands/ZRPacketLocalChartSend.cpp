/*
 * Builds the request body from the inherited paging values and the caller's position; the class
 * adds no key of its own.
 */
#include "core/commands/ZRPacketLocalChartSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketLocalChartSend::packetBody() const {
    return ZRPacketBodyBuilder().addPageKeys(page(), pageSize()).addCoordinateKeys(coordinate()).body();
}
