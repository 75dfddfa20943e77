/*
 * Names the video to delete by writing its id under the key "videoId".
 */
#include "core/commands/ZRPacketDeleteVideoSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketDeleteVideoSend::packetBody() const {
    return ZRPacketBodyBuilder().addInt("videoId", mMovieId).body();
}
