/*
 * Names the receiver under "receiverId", not the "userId" key of the list requests.
 */
#include "core/commands/ZRPacketGiveCharmSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketGiveCharmSend::packetBody() const {
    return ZRPacketBodyBuilder().addInt("receiverId", static_cast<std::int32_t>(mUserId)).body();
}
