/*
 * Builds the body from the page and page size alone; no position is sent.
 */
#include "core/commands/ZRPacketNoticesSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketNoticesSend::packetBody() const {
    return ZRPacketBodyBuilder().addPageKeys(page(), pageSize()).body();
}
