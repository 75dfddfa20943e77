/*
 * Adds a single user record to what the paged base class reads from the same reply.
 */
#include "core/commands/ZRPacketFindUserRecv.h"

#include "core/commands/ZRReplyValues.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Dictionary.h"

bool ZRPacketFindUserRecv::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) {
    if (!ZRPacketQueryRecordsRecv::initWithDictionary(dict)) return false;
    if (const auto& response = responseDictionary()) {
        auto userInfo = ZRReplyValues::dictionaryForKey(response, "userInfo");
        // An empty dictionary replaces a missing "userInfo" so that a record is still requested;
        // without a response this step is skipped.
        mUser =
            ZRCoreServices::recordWithDictionary(ZRRecordKind::ZRUser, userInfo ? userInfo : pf::Dictionary::create());
    }
    return true;
}
