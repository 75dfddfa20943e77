/*
 * Reads the video id and the play count from two different places of the reply.
 */
#include "core/commands/ZRPacketIncreaseVideoPlayTimesRecv.h"

#include "core/commands/ZRReplyValues.h"
#include "platform/foundation/Dictionary.h"

bool ZRPacketIncreaseVideoPlayTimesRecv::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) {
    if (!ZRPacketRecvBase::initWithDictionary(dict)) return false;
    // The id comes from the echoed request, chosen with the help of the status, the count from the
    // response.
    const auto echo = ZRReplyValues::echoDictionary(dict, status());
    mMovieId = static_cast<std::int32_t>(ZRReplyValues::integerForKey(echo, "videoId"));
    mPlayTimes = static_cast<std::int32_t>(ZRReplyValues::integerForKey(responseDictionary(), "playtimes"));
    return true;
}
