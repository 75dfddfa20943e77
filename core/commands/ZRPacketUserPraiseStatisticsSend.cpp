/*
 * Builds the body from the user's id followed by the inherited page keys.
 */
#include "core/commands/ZRPacketUserPraiseStatisticsSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketUserPraiseStatisticsSend::packetBody() const {
    return ZRPacketBodyBuilder().addInt("userId", mUserId).addPageKeys(page(), pageSize()).body();
}
