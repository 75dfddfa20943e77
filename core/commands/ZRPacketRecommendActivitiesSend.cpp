/*
 * Builds the body from the inherited paging values and position, the same keys as the local chart
 * request sends.
 */
#include "core/commands/ZRPacketRecommendActivitiesSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketRecommendActivitiesSend::packetBody() const {
    return ZRPacketBodyBuilder().addPageKeys(page(), pageSize()).addCoordinateKeys(coordinate()).body();
}
