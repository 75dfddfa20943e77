/*
 * Sends the wanted user id together with the base class's paging and coordinate, like the list
 * requests.
 */
#include "core/commands/ZRPacketFindUserSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketFindUserSend::packetBody() const {
    return ZRPacketBodyBuilder()
        .addUInt("userId", mUserId)
        .addPageKeys(page(), pageSize())
        .addCoordinateKeys(coordinate())
        .body();
}
