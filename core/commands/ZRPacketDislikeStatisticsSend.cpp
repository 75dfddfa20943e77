/*
 * Asks for one page of a video's dislikes, taking page and page size from the base class.
 */
#include "core/commands/ZRPacketDislikeStatisticsSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketDislikeStatisticsSend::packetBody() const {
    return ZRPacketBodyBuilder().addInt("videoId", mMovieId).addPageKeys(page(), pageSize()).body();
}
