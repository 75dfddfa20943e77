/*
 * Names the disliked video by writing its id under "videoId".
 */
#include "core/commands/ZRPacketGiveDislikeSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketGiveDislikeSend::packetBody() const {
    return ZRPacketBodyBuilder().addInt("videoId", mMovieId).body();
}
