/*
 * Sends the campaign id under "themeId" as unsigned, so 4294967295 keeps its value, then the page
 * keys and the coordinate.
 */
#include "core/commands/ZRPacketCampaignActivitiesSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketCampaignActivitiesSend::packetBody() const {
    return ZRPacketBodyBuilder()
        .addUInt("themeId", mCampaingId)
        .addPageKeys(page(), pageSize())
        .addCoordinateKeys(coordinate())
        .body();
}
