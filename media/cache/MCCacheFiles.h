#pragma once

#include <cstdint>
#include <string>

// Disk upkeep shared by the download caches: every file under a cache directory, its age and size.
namespace MCCacheFiles {

// Deletes the directory with everything in it and creates it empty.
void clearDirectory(const std::string& directory);
// Deletes every regular file under the directory last modified `maxAge` seconds ago or earlier, by the shared clock.
void removeFilesOlderThan(const std::string& directory, double maxAge);
// The bytes of every regular file under the directory.
uint64_t totalSize(const std::string& directory);

} // namespace MCCacheFiles
