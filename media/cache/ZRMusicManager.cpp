/*
 * Turns a server track list into ZRMusicItem objects that all share one cache directory. The
 * constructor settles and creates that directory first, and setExternalMusicListInfo then passes
 * its path to each item it builds. The shared manager is a function-local static, and
 * registerSharedManager hands that same instance to ZRCoreServices.
 */
#include "media/cache/ZRMusicManager.h"

#include "app/globals/ZRGlobals.h"
#include "core/services/ZRCoreServices.h"
#include "media/cache/MCCacheTemporaries.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Paths.h"

#include <sys/stat.h>

std::shared_ptr<ZRMusicManager> ZRMusicManager::sharedManager() {
    static std::shared_ptr<ZRMusicManager> shared = create();
    return shared;
}

void ZRMusicManager::registerSharedManager() {
    ZRCoreServices::setMusicManager(sharedManager());
}

std::shared_ptr<ZRMusicManager> ZRMusicManager::create() {
    return std::shared_ptr<ZRMusicManager>(new ZRMusicManager());
}

ZRMusicManager::ZRMusicManager() {
    // The path is chosen once, here: a later change of gCachesPath does not move this manager's
    // directory.
    const std::string caches = gCachesPath.empty() ? pf::Paths::cachesDirectory() : gCachesPath;
    mCacheDirectory = pf::FileUtil::join(caches, kCacheDirectoryName);
    if (!pf::FileUtil::isDirectory(mCacheDirectory)) {
        // A plain file under this name would make mkdir fail, so it is removed first.
        if (pf::FileUtil::exists(mCacheDirectory)) pf::FileUtil::remove(mCacheDirectory);
        ::mkdir(mCacheDirectory.c_str(), 0755);
    }
    MCCacheTemporaries::clearOnce();
}

void ZRMusicManager::setExternalMusicListInfo(const std::shared_ptr<pf::Array>& musicList) {
    // Cleared before the null test, so a null list leaves the manager with no tracks instead of
    // the previous ones.
    mExternalMusicItems.clear();
    if (!musicList) return;
    for (std::size_t i = 0; i < musicList->count(); ++i) {
        auto entry = std::dynamic_pointer_cast<pf::Dictionary>(musicList->objectAtIndex(i));
        if (!entry) continue;
        auto item = ZRMusicItem::createWithDictionary(entry);
        item->setupWithCacheDirectory(mCacheDirectory);
        mExternalMusicItems.push_back(item);
    }
}
