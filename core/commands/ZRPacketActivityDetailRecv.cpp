/*
 * Turns the one object under recordKey() into a page of a single user, with a movie built from the
 * same object attached as its video.
 */
#include "core/commands/ZRPacketActivityDetailRecv.h"

#include "core/commands/ZRReplyValues.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Dictionary.h"

bool ZRPacketActivityDetailRecv::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) {
    // The envelope is read here rather than by the paged algorithm.
    if (!ZRPacketRecvBase::initWithDictionary(dict)) return false;
    // A missing header, a non-zero status or an absent object still returns true, with no records
    // set here; a base parse that fails returns false.
    if (!ZRReplyValues::dictionaryForKey(dict, "response_header") || status() != 0) return true;
    const auto videoInfo = ZRReplyValues::dictionaryForKey(responseDictionary(), recordKey());
    if (!videoInfo) return true;
    auto user = ZRCoreServices::recordWithDictionary(ZRRecordKind::ZRUser, videoInfo);
    if (!user) return true;
    setPageValues(1, 1, 1);
    if (auto movie = ZRCoreServices::recordWithDictionary(ZRRecordKind::ZRMovie, videoInfo))
        ZRCoreServices::setVideosOfUser(user, {movie});
    setRecords({user});
    return true;
}
