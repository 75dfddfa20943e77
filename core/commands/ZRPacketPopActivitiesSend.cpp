/*
 * Builds one and the same body for all three commands; the pop type shows only in the command id,
 * not here.
 */
#include "core/commands/ZRPacketPopActivitiesSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketPopActivitiesSend::packetBody() const {
    return ZRPacketBodyBuilder()
        .addPageKeys(page(), pageSize())
        .addInt("sex", mGender)
        .addCoordinateKeys(coordinate())
        .body();
}
