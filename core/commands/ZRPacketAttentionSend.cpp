/*
 * Sends the other user's id as a signed int under "receiverId", without a cast.
 */
#include "core/commands/ZRPacketAttentionSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketAttentionSend::packetBody() const {
    return ZRPacketBodyBuilder().addInt("receiverId", mReceiverId).body();
}
