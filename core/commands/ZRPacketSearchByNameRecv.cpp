/*
 * Builds the user record from a name search reply through the core services.
 */
#include "core/commands/ZRPacketSearchByNameRecv.h"

#include "core/commands/ZRRecordFactory.h"
#include "core/commands/ZRReplyValues.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Dictionary.h"

bool ZRPacketSearchByNameRecv::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) {
    if (!ZRPacketRecvBase::initWithDictionary(dict)) return false;
    if (const auto& response = responseDictionary()) {
        // The status is not consulted: a failed reply that has a response yields a record too.
        // Without a response mUserInfo keeps its initial value.
        auto userInfo = ZRReplyValues::dictionaryForKey(response, "userInfo");
        mUserInfo =
            ZRCoreServices::recordWithDictionary(ZRRecordKind::ZRUser, userInfo ? userInfo : pf::Dictionary::create());
    }
    return true;
}
