#pragma once

#include <string>

namespace pf {

// The app's directories, under a home directory that tests (and the app's start-up) may choose:
//   home/Library, home/Library/Caches, home/Library/Preferences, home/Documents, home/tmp.
// The home is $HOME unless setHome() chose one. Each directory is created when it is asked for.
class Paths {
public:
    Paths() = delete;

    // An empty path goes back to $HOME.
    static void setHome(const std::string& directory);

    static std::string homeDirectory();
    static std::string libraryDirectory();
    static std::string cachesDirectory();
    static std::string preferencesDirectory();
    static std::string documentsDirectory();
    static std::string temporaryDirectory();
};

} // namespace pf
