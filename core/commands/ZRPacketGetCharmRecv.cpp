/*
 * Passes the reply's "userInfo" to the signed-in user on the main thread.
 */
#include "core/commands/ZRPacketGetCharmRecv.h"

#include "core/commands/ZRReplyValues.h"
#include "core/commands/ZRSignedInUserInterface.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Dictionary.h"

bool ZRPacketGetCharmRecv::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) {
    if (!ZRPacketRecvBase::initWithDictionary(dict)) return false;
    const auto userInfo = ZRReplyValues::dictionaryForKey(responseDictionary(), "userInfo");
    // Nothing to apply is not an error: the packet stays valid and still announces itself by
    // status.
    if (!userInfo) return true;
    ZRCoreServices::applyOnMainThread([userInfo] {
        // The user is looked up when the block runs and may be null by then.
        if (auto user = ZRCoreServices::signedInUser()) user->updateValuesFromDictionary(userInfo);
    });
    return true;
}
