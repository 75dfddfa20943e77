#include "media/cache/MCCacheTemporaries.h"

#include "platform/crypto/Digest.h"
#include "platform/foundation/AsciiText.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <vector>

namespace {

std::mutex gMutex;
std::set<std::string> gCleared; // directories emptied so far (guarded by gMutex)

} // namespace

std::string MCCacheTemporaries::directory() {
    const std::string path = pf::FileUtil::join(pf::Paths::temporaryDirectory(), "MCCacheTemporaries");
    pf::FileUtil::createDirectories(path);
    return path;
}

std::string MCCacheTemporaries::newFile() {
    const std::string folder = directory();
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string suffix = pf::hexString(pf::randomBytes(8));
        if (suffix.empty()) suffix = std::to_string(::getpid()) + "-" + std::to_string(attempt);
        const std::string path = pf::FileUtil::join(folder, "download-" + suffix);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) return {};
    }
    return {};
}

void MCCacheTemporaries::clearOnce() {
    const std::string folder = directory();
    std::lock_guard<std::mutex> guard(gMutex);
    if (!gCleared.insert(folder).second) return;
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    for (const auto& name : names)
        pf::FileUtil::remove(pf::FileUtil::join(folder, name));
}
