/*
 * Parses the envelope first, then takes the video id from the response; a failed base parse
 * returns before mVideoId is touched.
 */
#include "core/commands/ZRPacketCancelPraiseRecv.h"

#include "core/commands/ZRReplyValues.h"
#include "platform/foundation/Dictionary.h"

bool ZRPacketCancelPraiseRecv::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) {
    if (!ZRPacketRecvBase::initWithDictionary(dict)) return false;
    mVideoId = static_cast<std::uint32_t>(ZRReplyValues::integerForKey(responseDictionary(), "videoId"));
    return true;
}
