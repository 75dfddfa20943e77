/*
 * Builds the profile video's body from its address and snapshot frame.
 */
#include "core/commands/ZRPacketUploadPersonalVideoSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

// The frame is cast to signed for addInt(); values up to 2147483647 keep their meaning.
std::shared_ptr<pf::Dictionary> ZRPacketUploadPersonalVideoSend::packetBody() const {
    return ZRPacketBodyBuilder()
        .addText("url", mURLString)
        .addInt("frame", static_cast<std::int32_t>(mSnapshotFrame))
        .body();
}
