/*
 * Reads the new-account flag out of the user record, then runs the inherited response handling.
 */
#include "core/packets/ZRPacketThirdPartyLoginRecv.h"

#include "platform/foundation/Dictionary.h"

bool ZRPacketThirdPartyLoginRecv::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) {
    if (!ZRPacketRecvBase::initWithDictionary(dict)) return false;
    if (const auto& response = responseDictionary())
        if (auto userInfo = response->dictionaryForKey("userInfo")) mIsNewUser = userInfo->boolForKey("isRegit");
    // Runs last, so mIsNewUser is already set during the handling.
    handleResponse(responseDictionary());
    return true;
}
