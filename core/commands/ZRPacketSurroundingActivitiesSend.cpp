/*
 * Builds a paged query body: page keys, gender under the key "sex", coordinate keys and finally
 * the type number.
 */
#include "core/commands/ZRPacketSurroundingActivitiesSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketSurroundingActivitiesSend::packetBody() const {
    return ZRPacketBodyBuilder()
        .addPageKeys(page(), pageSize())
        .addInt("sex", mGender)
        .addCoordinateKeys(coordinate())
        .addInt("type", mType)
        .body();
}
