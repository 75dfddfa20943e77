/*
 * Builds the comment request's body from the video id, sent as "videoId", and the comment text.
 */
#include "core/commands/ZRPacketSubmitCommentSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketSubmitCommentSend::packetBody() const {
    return ZRPacketBodyBuilder().addInt("videoId", mMovieId).addText("content", mContent).body();
}
