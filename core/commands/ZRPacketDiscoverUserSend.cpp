/*
 * Writes the gender under "sex" and the position as two separate floats, without the
 * addCoordinateKeys() step of the list requests.
 */
#include "core/commands/ZRPacketDiscoverUserSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketDiscoverUserSend::packetBody() const {
    return ZRPacketBodyBuilder()
        .addInt("sex", static_cast<std::int32_t>(mGender))
        .addFloat("longitude", mCoordinate.longitude)
        .addFloat("latitude", mCoordinate.latitude)
        .body();
}
