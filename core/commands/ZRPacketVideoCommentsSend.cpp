/*
 * Builds the body of a comment request from the video id and the base class's paging values.
 */
#include "core/commands/ZRPacketVideoCommentsSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketVideoCommentsSend::packetBody() const {
    return ZRPacketBodyBuilder().addInt("videoId", mMovieId).addPageKeys(page(), pageSize()).body();
}
