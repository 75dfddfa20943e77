/*
 * Sends the followed user's id under "friendId", cast from unsigned to the body's signed int.
 */
#include "core/commands/ZRPacketAddFollowingSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketAddFollowingSend::packetBody() const {
    return ZRPacketBodyBuilder().addInt("friendId", static_cast<std::int32_t>(mFollowingId)).body();
}
