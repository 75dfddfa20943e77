/*
 * Walks a cache directory's tree to delete old files or add up sizes, and can also empty the
 * directory whole. The first two share forEachFile(), which hands a regular file's path and
 * lstat() result to a callback. Failures to open, examine or remove something are passed over
 * without a report.
 */
#include "media/cache/MCCacheFiles.h"

#include "platform/base/Clock.h"
#include "platform/foundation/FileUtil.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>

namespace MCCacheFiles {
namespace {

// Calls `visit` for every regular file under the directory, subdirectories included (symbolic links not followed).
void forEachFile(const std::string& directory, const std::function<void(const std::string&, const struct stat&)>& visit) {
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = pf::FileUtil::join(directory, name);
        struct stat info {};
        // An entry may vanish between readdir() and this call; it is skipped and the walk goes on.
        if (::lstat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode))
            forEachFile(path, visit);
        else if (S_ISREG(info.st_mode))
            visit(path, info);
    }
    ::closedir(dir);
}

} // namespace

void clearDirectory(const std::string& directory) {
    if (pf::FileUtil::exists(directory)) pf::FileUtil::remove(directory);
    pf::FileUtil::createDirectories(directory);
}

void removeFilesOlderThan(const std::string& directory, double maxAge) {
    const double expiry = pf::Clock::shared()->now() - maxAge;
    forEachFile(directory, [expiry](const std::string& path, const struct stat& info) {
        // File times count from 1970 and the shared clock from the reference date, so the
        // difference is taken off before they are compared.
        const double modified = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9 -
                                pf::kTimeIntervalBetween1970AndReferenceDate;
        // With the clock at 1000 and a `maxAge` of 300, expiry is 700: a file modified at 700
        // goes, one modified at 701 stays.
        if (modified <= expiry) std::remove(path.c_str());
    });
}

uint64_t totalSize(const std::string& directory) {
    uint64_t total = 0;
    forEachFile(directory, [&total](const std::string&, const struct stat& info) {
        total += static_cast<uint64_t>(info.st_size);
    });
    return total;
}

} // namespace MCCacheFiles
