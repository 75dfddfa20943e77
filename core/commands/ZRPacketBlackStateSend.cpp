/*
 * Puts the id of the user asked about under "receiverId" as a signed int.
 */
#include "core/commands/ZRPacketBlackStateSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketBlackStateSend::packetBody() const {
    return ZRPacketBodyBuilder().addInt("receiverId", mReceiverId).body();
}
