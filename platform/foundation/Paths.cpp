/*
 * Builds the app's directory paths under one home, which is the mutex-guarded override if one is
 * set and the environment's answer otherwise, and creates the subdirectory that is asked for.
 */
#include "platform/foundation/Paths.h"

#include "platform/foundation/FileUtil.h"

#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace pf {

namespace {

std::mutex gMutex;
std::string gHome;

std::string environmentHome() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    // An unset or empty HOME leads to the user's password entry; /tmp is the last resort.
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/tmp";
}

std::string ensured(const std::string& path) {
    FileUtil::createDirectories(path);
    return path;
}

} // namespace

void Paths::setHome(const std::string& directory) {
    std::lock_guard<std::mutex> lock(gMutex);
    gHome = directory;
    // "/data//" becomes "/data", but a lone "/" keeps its slash: emptied, it would count as no
    // override.
    while (gHome.size() > 1 && gHome.back() == '/')
        gHome.pop_back();
}

std::string Paths::homeDirectory() {
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (!gHome.empty()) return gHome;
    }
    return environmentHome();
}

std::string Paths::libraryDirectory() {
    return ensured(FileUtil::join(homeDirectory(), "Library"));
}

std::string Paths::cachesDirectory() {
    return ensured(FileUtil::join(homeDirectory(), "Library/Caches"));
}

std::string Paths::preferencesDirectory() {
    return ensured(FileUtil::join(homeDirectory(), "Library/Preferences"));
}

std::string Paths::documentsDirectory() {
    return ensured(FileUtil::join(homeDirectory(), "Documents"));
}

std::string Paths::temporaryDirectory() {
    return ensured(FileUtil::join(homeDirectory(), "tmp"));
}

} // namespace pf
