/*
 * Builds the body as the video id in a signed int, followed by longitude and latitude as floats.
 */
#include "core/commands/ZRPacketActivityDetailSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketActivityDetailSend::packetBody() const {
    return ZRPacketBodyBuilder()
        .addInt("videoId", static_cast<std::int32_t>(mMovieId))
        .addCoordinateKeys(coordinate())
        .body();
}
