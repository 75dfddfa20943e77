/*
 * Acts on a login reply while it is being built, passing the user record and the music list on
 * before any notification can be posted for it.
 */
#include "core/packets/ZRPacketLoginRecv.h"

#include "core/packets/ZRSignInReplyActions.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"

bool ZRPacketLoginRecv::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) {
    if (!ZRPacketRecvBase::initWithDictionary(dict)) return false;
    // Needs the base call above to have set the status, which handleResponse tests before it
    // passes on the user record.
    handleResponse(responseDictionary());
    return true;
}

void ZRPacketLoginRecv::handleResponse(const std::shared_ptr<pf::Dictionary>& response) {
    if (!response) return;
    // Only an accepted login may mark the user authorized.
    if (auto userInfo = response->dictionaryForKey("userInfo"); userInfo && userInfo->count() > 0 && status() == 0)
        ZRSignInReplyActions::setAuthorizedWithUserInfo(userInfo);
    if (auto musicList = response->arrayForKey("musicList"); musicList && musicList->count() > 0)
        ZRSignInReplyActions::setExternalMusicListInfo(musicList);
}
