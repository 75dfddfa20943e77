/*
 * Sends the user's id under "friendId", the same body layout as the follow request.
 */
#include "core/commands/ZRPacketCancelFollowSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketCancelFollowSend::packetBody() const {
    return ZRPacketBodyBuilder().addInt("friendId", static_cast<std::int32_t>(mFollowingId)).body();
}
