/*
 * Sends the notice id under "key", whereas the reply names it "id".
 */
#include "core/commands/ZRPacketDeleteNoticeSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketDeleteNoticeSend::packetBody() const {
    return ZRPacketBodyBuilder().addInt("key", static_cast<std::int32_t>(mNoticeId)).body();
}
