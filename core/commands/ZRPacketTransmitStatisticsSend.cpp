/*
 * Builds a body from one value, the id of the forwarded video, under "videoId".
 */
#include "core/commands/ZRPacketTransmitStatisticsSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketTransmitStatisticsSend::packetBody() const {
    return ZRPacketBodyBuilder().addInt("videoId", mMovieId).body();
}
