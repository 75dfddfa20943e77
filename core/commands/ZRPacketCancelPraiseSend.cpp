/*
 * Sends the video id under "videoId", cast to the signed int that addInt() takes.
 */
#include "core/commands/ZRPacketCancelPraiseSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketCancelPraiseSend::packetBody() const {
    return ZRPacketBodyBuilder().addInt("videoId", static_cast<std::int32_t>(mVideoId)).body();
}
