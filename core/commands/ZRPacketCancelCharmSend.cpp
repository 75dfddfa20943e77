/*
 * Sends mUserId under "receiverId", the key for the user whose charm is taken back.
 */
#include "core/commands/ZRPacketCancelCharmSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketCancelCharmSend::packetBody() const {
    return ZRPacketBodyBuilder().addInt("receiverId", static_cast<std::int32_t>(mUserId)).body();
}
