#include "core/commands/ZRPacketFindUserSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketFindUserSend::packetBody() const {
    return ZRPacketBodyBuilder()
        .addInt("userId", static_cast<std::int32_t>(mUserId))
        .addPageKeys(page(), pageSize())
        .addCoordinateKeys(coordinate())
        .body();
}
