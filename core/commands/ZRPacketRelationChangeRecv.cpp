/*
 * Reads the friend id and the relation from the reply's response once the base class has accepted
 * it; when the base refuses, both fields keep their values.
 */
#include "core/commands/ZRPacketRelationChangeRecv.h"

#include "core/commands/ZRReplyValues.h"
#include "platform/foundation/Dictionary.h"

bool ZRPacketRelationChangeRecv::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) {
    if (!ZRPacketRecvBase::initWithDictionary(dict)) return false;
    mFriendId = static_cast<std::uint32_t>(ZRReplyValues::integerForKey(responseDictionary(), "friendId"));
    mRelation = static_cast<std::uint32_t>(ZRReplyValues::integerForKey(responseDictionary(), "relation"));
    return true;
}
