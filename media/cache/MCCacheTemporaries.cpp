/*
 * Keeps one directory for partial downloads, gives out random paths in it and empties it once per
 * process. clearOnce() must come before the first download opens its file there, since it removes
 * whatever it finds.
 */
#include "media/cache/MCCacheTemporaries.h"

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Uuid.h"

#include <dirent.h>

#include <mutex>
#include <set>
#include <vector>

namespace {

constexpr const char* kDirectoryName = "MCCacheTemporaries";

// Names are gathered before anything is removed, so the directory does not change under readdir().
// One that cannot be opened gives an empty list.
std::vector<std::string> entriesOf(const std::string& directory) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(directory.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

} // namespace

std::string MCCacheTemporaries::directory() {
    const std::string path = pf::FileUtil::join(pf::Paths::temporaryDirectory(), kDirectoryName);
    if (!pf::FileUtil::isDirectory(path)) {
        // A plain file under this name would keep the directory from being made.
        if (pf::FileUtil::exists(path)) pf::FileUtil::remove(path);
        pf::FileUtil::createDirectories(path);
    }
    return path;
}

std::string MCCacheTemporaries::newFile() {
    return pf::FileUtil::join(directory(), pf::Uuid::random().string() + ".part");
}

void MCCacheTemporaries::clearOnce() {
    // Once per directory: the app has one home, tests make a home of their own per case.
    static std::mutex lock;
    static std::set<std::string> cleared;
    const std::string path = directory();
    std::lock_guard<std::mutex> guard(lock);
    // The lock is held until the removal ends, so a second caller returns only once the directory
    // has been gone through.
    if (!cleared.insert(path).second) return;
    for (const auto& name : entriesOf(path))
        pf::FileUtil::remove(pf::FileUtil::join(path, name));
}
