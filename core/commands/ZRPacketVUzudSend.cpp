/*
 * Writes the two push ids, both optional, into the request body under their fixed keys.
 */
#include "core/commands/ZRPacketVUzudSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketVUzudSend::packetBody() const {
    return ZRPacketBodyBuilder().addText("vadez_channelId", mChannelId).addText("vadez_userId", mVadezUserId).body();
}
