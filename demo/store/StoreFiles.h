#pragma once

// The store's files as its own files share them: whether a name is taken, a free name to set one aside under, a move
// aside that keeps a database with its write-ahead log, a folder's entries flushed, and which file a descriptor of
// SQLite's has open.
#include <sys/types.h>

#include <string>

namespace demo::store {

// Whether anything is at the path (a link, even one to nothing).
bool taken(const std::string& path);
// "<path><tag>-<UTC time>", "-2", "-3"...: the first name free, with its "-wal", "-shm" and "-journal" beside it; empty
// when none is.
std::string freeName(const std::string& path, const std::string& tag);
// Flushes the folder's entries (a file made, moved or removed in it), as a power cut would otherwise undo them.
void syncFolderOf(const std::string& path);
// Moves the file to "<path><tag>-<UTC time>" (see freeName); the name it took, or empty when it could not be moved.
// With `withLog` its write-ahead log and index go with it, so that a kill at any point leaves either nothing moved
// or the set-aside name holding the database, which StateStore::finishCutOffSetAside() then finishes.
std::string setAside(const std::string& path, const std::string& tag, bool withLog = false);
// The file (device, inode) a descriptor of the process has open under the path now (SQLite's own), looked at by its
// name in /proc, never opened; false when none has.
bool openedAs(const std::string& path, dev_t& device, ino_t& inode);
// The inode at the path on the device, or 0.
ino_t inodeAt(const std::string& path, dev_t device);

} // namespace demo::store
