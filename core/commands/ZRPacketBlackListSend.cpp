/*
 * Sends the inherited page number and page size, and nothing else, as the body.
 */
#include "core/commands/ZRPacketBlackListSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketBlackListSend::packetBody() const {
    return ZRPacketBodyBuilder().addPageKeys(page(), pageSize()).body();
}
