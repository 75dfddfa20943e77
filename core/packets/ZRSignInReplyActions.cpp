/*
 * Passes sign-in results to the client hub and the music manager on the main thread. Each function
 * does nothing when its service is not registered, and otherwise blocks the caller until the call
 * has run.
 */
#include "core/packets/ZRSignInReplyActions.h"

#include "core/services/ZRClientHubInterface.h"
#include "core/services/ZRCoreServices.h"
#include "core/services/ZRMusicManagerInterface.h"
#include "platform/base/Thread.h"

namespace ZRSignInReplyActions {

void setAuthorizedWithUserInfo(const std::shared_ptr<pf::Dictionary>& userInfo) {
    auto hub = ZRCoreServices::clientHub();
    if (!hub) return;
    // The lambda holds its own reference to the hub, so replacing the registered one meanwhile
    // does not destroy it.
    pf::performOnMainThread([hub, userInfo] { hub->setAuthorizedWithUserInfo(userInfo); }, true);
}

void setExternalMusicListInfo(const std::shared_ptr<pf::Array>& musicList) {
    auto manager = ZRCoreServices::musicManager();
    if (!manager) return;
    pf::performOnMainThread([manager, musicList] { manager->setExternalMusicListInfo(musicList); }, true);
}

} // namespace ZRSignInReplyActions
