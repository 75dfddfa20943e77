/*
 * Builds the body from the video's id, under the key "videoId", and the inherited paging values.
 */
#include "core/commands/ZRPacketPraiseStatisticsSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketPraiseStatisticsSend::packetBody() const {
    return ZRPacketBodyBuilder().addInt("videoId", mMovieId).addPageKeys(page(), pageSize()).body();
}
