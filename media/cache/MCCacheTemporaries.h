#pragma once

#include <string>

// The temporary files of the download caches (image, video, music): one directory of their own under the app's
// temporary directory, so a download's partial file never sits beside anything else and the files a crash left
// behind are found and removed.
class MCCacheTemporaries {
public:
    MCCacheTemporaries() = delete;

    // The caches' temporary directory, created when missing.
    static std::string directory();
    // A new path inside the directory that no other call has answered (the file itself is not made).
    static std::string newFile();
    // Empties the directory the first time it is called for it in this process (the first cache or music manager
    // made); later calls leave the running downloads' files alone.
    static void clearOnce();
};
