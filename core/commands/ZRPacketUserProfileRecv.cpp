/*
 * Keeps the "userInfo" object once the base class has accepted the reply; a refused reply leaves
 * the member unchanged.
 */
#include "core/commands/ZRPacketUserProfileRecv.h"

#include "core/commands/ZRReplyValues.h"
#include "platform/foundation/Dictionary.h"

bool ZRPacketUserProfileRecv::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) {
    if (!ZRPacketRecvBase::initWithDictionary(dict)) return false;
    mUserInfo = ZRReplyValues::dictionaryForKey(responseDictionary(), "userInfo");
    return true;
}
