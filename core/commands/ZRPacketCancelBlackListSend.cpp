/*
 * Sends the peer's id under "friendId", cast to a signed int: 4294967295 would go out as -1.
 */
#include "core/commands/ZRPacketCancelBlackListSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketCancelBlackListSend::packetBody() const {
    return ZRPacketBodyBuilder().addInt("friendId", static_cast<std::int32_t>(mPeerUserId)).body();
}
