/*
 * Builds the body from the paging values only; no user id is put into it.
 */
#include "core/commands/ZRPacketRetrievePersonalVideosSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketRetrievePersonalVideosSend::packetBody() const {
    return ZRPacketBodyBuilder().addPageKeys(page(), pageSize()).body();
}
