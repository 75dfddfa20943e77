/*
 * Builds the body of a follow list request from the user id, then the base class's paging and
 * coordinate.
 */
#include "core/commands/ZRPacketFollowListSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketFollowListSend::packetBody() const {
    return ZRPacketBodyBuilder()
        .addUInt("userId", mUserId)
        .addPageKeys(page(), pageSize())
        .addCoordinateKeys(coordinate())
        .body();
}
