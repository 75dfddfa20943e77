/*
 * Passes the user record of an accepted sign-up on while the reply is being built;
 * ZRPacketAutoLoginRecv inherits the same steps.
 */
#include "core/packets/ZRPacketRegisterRecv.h"

#include "core/packets/ZRSignInReplyActions.h"
#include "platform/foundation/Dictionary.h"

bool ZRPacketRegisterRecv::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) {
    if (!ZRPacketRecvBase::initWithDictionary(dict)) return false;
    updateMyUserInfoWithDictionary(responseDictionary());
    return true;
}

void ZRPacketRegisterRecv::updateMyUserInfoWithDictionary(const std::shared_ptr<pf::Dictionary>& response) {
    if (!response || status() != 0) return;
    // Unlike the login reply, this passes on a record that has no entries too.
    if (auto userInfo = response->dictionaryForKey("userInfo"))
        ZRSignInReplyActions::setAuthorizedWithUserInfo(userInfo);
}
