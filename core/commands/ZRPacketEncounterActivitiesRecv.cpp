/*
 * Turns the "videoList" of an encounter reply into an array of movie records.
 */
#include "core/commands/ZRPacketEncounterActivitiesRecv.h"

#include "core/commands/ZRRecordFactory.h"
#include "core/commands/ZRReplyValues.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"

bool ZRPacketEncounterActivitiesRecv::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) {
    if (!ZRPacketRecvBase::initWithDictionary(dict)) return false;
    const auto& response = responseDictionary();
    // The test leaves activities() null when the key is absent, so callers can tell that case from
    // a list that is present but empty.
    if (response && response->arrayForKey("videoList"))
        mActivities = pf::Array::create(ZRReplyValues::recordsForKey(response, "videoList", ZRRecordKind::ZRMovie));
    return true;
}
