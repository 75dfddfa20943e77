/*
 * Builds the campaign record from the reply's "activityInfo" object.
 */
#include "core/commands/ZRPacketGetCampaignRecv.h"

#include "core/commands/ZRRecordFactory.h"
#include "core/commands/ZRReplyValues.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Dictionary.h"

bool ZRPacketGetCampaignRecv::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) {
    if (!ZRPacketRecvBase::initWithDictionary(dict)) return false;
    // Must follow the base class call, which takes in the dictionary; the result is true with or
    // without a campaign.
    mCampaign = ZRCoreServices::recordWithDictionary(
        ZRRecordKind::ZRCampaign, ZRReplyValues::dictionaryForKey(responseDictionary(), "activityInfo"));
    return true;
}
