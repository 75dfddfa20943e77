/*
 * Combines the id of the user whose fans are wanted with the base class's paging and coordinate.
 */
#include "core/commands/ZRPacketFansListSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketFansListSend::packetBody() const {
    return ZRPacketBodyBuilder()
        .addUInt("userId", mUserId)
        .addPageKeys(page(), pageSize())
        .addCoordinateKeys(coordinate())
        .body();
}
