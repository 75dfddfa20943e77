/*
 * Names the praised video by writing its id under "videoId".
 */
#include "core/commands/ZRPacketGivePraiseSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketGivePraiseSend::packetBody() const {
    return ZRPacketBodyBuilder().addInt("videoId", mMovieId).body();
}
