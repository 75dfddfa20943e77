/*
 * Builds the publish body, sending the video address as "url", the snapshot address as "pic" and
 * the cover position as "frame".
 */
#include "core/commands/ZRPacketUploadVideoSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketUploadVideoSend::packetBody() const {
    return ZRPacketBodyBuilder()
        .addText("title", mVideoTitle)
        .addText("url", mVideoUrl)
        .addInt("frame", mVideoFrame)
        .addText("pic", mSnapshotUrl)
        .body();
}
