/*
 * Sends paging, gender and coordinate but no user id, since the list belongs to the signed-in
 * user.
 */
#include "core/commands/ZRPacketFollowedActivitiesSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketFollowedActivitiesSend::packetBody() const {
    return ZRPacketBodyBuilder()
        .addPageKeys(page(), pageSize())
        .addInt("sex", static_cast<std::int32_t>(mGender))
        .addCoordinateKeys(coordinate())
        .body();
}
