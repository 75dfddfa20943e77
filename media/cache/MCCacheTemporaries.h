#pragma once

#include <string>

// The download caches' temporary files: one directory of their own under the app's temporary directory, so that
// what a crash leaves behind can be found and removed as a whole.
class MCCacheTemporaries {
public:
    MCCacheTemporaries() = delete;

    // "<temporary directory>/MCCacheTemporaries", created when missing.
    static std::string directory();
    // A new, empty file of its own in the directory (made exclusively, mode 0600); its path, or "" when none could be
    // made. The caller removes it once done with it (on success, failure, cancellation and release alike).
    static std::string newFile();
    // Empties the directory, once per directory for the life of the process: the first cache (or the music manager)
    // to be made calls it, so what an earlier run left is gone before any new download starts.
    static void clearOnce();
};
