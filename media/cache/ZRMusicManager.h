#pragma once

#include "core/services/ZRMusicManagerInterface.h"
#include "media/cache/ZRMusicItem.h"

#include <memory>
#include <string>
#include <vector>

namespace pf {
class Array;
} // namespace pf

// The server's list of background-music tracks, which arrives with the sign-in, and the directory "musics" in the
// Caches directory where downloaded tracks stay across launches. Main thread only.
class ZRMusicManager : public ZRMusicManagerInterface {
public:
    static constexpr const char* kCacheDirectoryName = "musics";

    // The app's manager, made on first use.
    static std::shared_ptr<ZRMusicManager> sharedManager();
    // Registers the shared manager as the one the client core hands sign-in music lists to.
    static void registerSharedManager();
    // A manager of its own (the shared one is one of these). Makes the music directory when it is not one, and
    // empties the caches' temporary directory the first time a cache or music manager is made.
    static std::shared_ptr<ZRMusicManager> create();

    // Replaces the list: one item per dictionary, in order; entries that are not dictionaries are skipped.
    void setExternalMusicListInfo(const std::shared_ptr<pf::Array>& musicList) override;
    const std::vector<std::shared_ptr<ZRMusicItem>>& externalMusicItems() const { return mExternalMusicItems; }
    const std::string& cacheDirectory() const { return mCacheDirectory; }

private:
    ZRMusicManager();

    std::string mCacheDirectory;
    std::vector<std::shared_ptr<ZRMusicItem>> mExternalMusicItems;
};
