/*
 * Takes the user's record from the reply, or makes a minimal one from the request when the reply
 * has none.
 */
#include "core/commands/ZRPacketUserActivitiesRecv.h"

#include "core/commands/ZRPacketUserActivitiesSend.h"
#include "core/commands/ZRReplyValues.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Number.h"

bool ZRPacketUserActivitiesRecv::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) {
    if (!ZRPacketQueryRecordsRecv::initWithDictionary(dict)) return false;
    auto userInfo = ZRReplyValues::dictionaryForKey(responseDictionary(), "userInfo");
    // An empty object is dropped so that mUserInfo stays null and userInfo() can use its fallback.
    if (userInfo && !userInfo->empty()) mUserInfo = std::move(userInfo);
    return true;
}

std::shared_ptr<pf::Dictionary> ZRPacketUserActivitiesRecv::userInfo() const {
    if (mUserInfo) return mUserInfo;
    // Only a user-activities request is taken as the request of this reply.
    const auto request = std::dynamic_pointer_cast<ZRPacketUserActivitiesSend>(outPacket());
    if (!request) return nullptr;
    // Built on the first call and kept, so later calls return the same dictionary. A request for
    // user 42 gives {"userId": 42}.
    if (!mRequestUserInfo)
        mRequestUserInfo = pf::Dictionary::create(
            {{"userId", pf::Number::numberWithUnsignedInt(static_cast<std::uint32_t>(request->userId()))}});
    return mRequestUserInfo;
}
