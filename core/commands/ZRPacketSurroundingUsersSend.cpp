/*
 * Builds a paged user query: page keys, gender under the key "sex", then the keys of the inherited
 * coordinate.
 */
#include "core/commands/ZRPacketSurroundingUsersSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketSurroundingUsersSend::packetBody() const {
    return ZRPacketBodyBuilder()
        .addPageKeys(page(), pageSize())
        .addInt("sex", mGender)
        .addCoordinateKeys(coordinate())
        .body();
}
