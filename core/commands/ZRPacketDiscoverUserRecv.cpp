/*
 * Builds the user record of a nearby-user reply once the base class has accepted the dictionary.
 */
#include "core/commands/ZRPacketDiscoverUserRecv.h"

#include "core/commands/ZRRecordFactory.h"
#include "core/commands/ZRReplyValues.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Dictionary.h"

bool ZRPacketDiscoverUserRecv::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) {
    if (!ZRPacketRecvBase::initWithDictionary(dict)) return false;
    // The status is not consulted, and a reply without "userInfo" still counts as initialised.
    mUser = ZRCoreServices::recordWithDictionary(ZRRecordKind::ZRUser,
                                                 ZRReplyValues::dictionaryForKey(responseDictionary(), "userInfo"));
    return true;
}
