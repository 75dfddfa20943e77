/*
 * Builds the body from the inherited paging and position plus this class's gender filter, which
 * travels under the key "sex".
 */
#include "core/commands/ZRPacketNearbyUsersSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketNearbyUsersSend::packetBody() const {
    return ZRPacketBodyBuilder()
        .addPageKeys(page(), pageSize())
        .addInt("sex", mGender)
        .addCoordinateKeys(coordinate())
        .body();
}
