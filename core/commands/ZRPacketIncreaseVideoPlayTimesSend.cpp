/*
 * Names the played video under "videoId"; no count is sent along.
 */
#include "core/commands/ZRPacketIncreaseVideoPlayTimesSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketIncreaseVideoPlayTimesSend::packetBody() const {
    return ZRPacketBodyBuilder().addInt("videoId", mMovieId).body();
}
