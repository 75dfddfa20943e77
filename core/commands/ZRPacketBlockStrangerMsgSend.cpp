/*
 * Sends the switch as "msg_invisible": 1 when mBlock is true, 0 when false.
 */
#include "core/commands/ZRPacketBlockStrangerMsgSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketBlockStrangerMsgSend::packetBody() const {
    return ZRPacketBodyBuilder().addBool("msg_invisible", mBlock).body();
}
