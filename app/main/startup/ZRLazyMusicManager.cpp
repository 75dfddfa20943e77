/*
 * Looks up the shared manager inside the call, so construction leaves it alone.
 */
#include "app/main/startup/ZRLazyMusicManager.h"

#include "media/cache/ZRMusicManager.h"

void ZRLazyMusicManager::setExternalMusicListInfo(const std::shared_ptr<pf::Array>& musicList) {
    ZRMusicManager::sharedManager()->setExternalMusicListInfo(musicList);
}
