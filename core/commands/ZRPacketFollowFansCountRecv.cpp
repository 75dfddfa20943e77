/*
 * Copies the follow and fans counts of a reply to the signed-in user, on the main thread.
 */
#include "core/commands/ZRPacketFollowFansCountRecv.h"

#include "core/commands/ZRSignedInUserInterface.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Dictionary.h"

bool ZRPacketFollowFansCountRecv::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) {
    if (!ZRPacketRecvBase::initWithDictionary(dict)) return false;
    const auto response = responseDictionary();
    if (!response) return true;
    // The lambda captures the shared_ptr by value, so the dictionary stays alive even if this
    // packet is gone.
    ZRCoreServices::applyOnMainThread([response] {
        auto user = ZRCoreServices::signedInUser();
        if (!user) return;
        // A count of 0 is applied, while a missing key keeps the old count.
        if (response->objectForKey("attentions")) user->setFollowCount(response->longLongForKey("attentions"));
        if (response->objectForKey("fans")) user->setFansCount(response->longLongForKey("fans"));
    });
    return true;
}
