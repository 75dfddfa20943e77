// What the file at the path is to this run, looked at through SQLite alone: the files its connection opened, the
// stamp in the database's header, another connection's commit, and whether a change may go on.
#include "demo/store/StateStore.h"

#include <dirent.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include "demo/store/StoreFiles.h"
#include "demo/store/StoreStatements.h"

namespace demo {

using namespace store;

namespace {

// Where the process has the file (device and inode) open now: its path, " (deleted)" after it once it has no name;
// empty when no descriptor of the process names it. Each descriptor is looked at by its name in /proc, never opened.
std::string openPathOf(dev_t device, ino_t inode) {
    DIR* fds = ::opendir("/proc/self/fd");
    std::string found;
    while (fds && found.empty()) {
        const dirent* entry = ::readdir(fds);
        if (!entry) {
            break;
        }
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        struct stat status {};
        if (entry->d_name[0] == '.' || ::stat(link.c_str(), &status) != 0 || status.st_dev != device ||
            status.st_ino != inode) {
            continue;
        }
        char target[4096];
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0) {
            found.assign(target, static_cast<std::size_t>(n));
        }
    }
    if (fds) {
        ::closedir(fds);
    }
    return found;
}

} // namespace

namespace store {

bool openedAs(const std::string& path, dev_t& device, ino_t& inode) {
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) {
        return false;
    }
    DIR* fds = ::opendir("/proc/self/fd");
    bool found = false;
    while (fds && !found) {
        const dirent* entry = ::readdir(fds);
        if (!entry) {
            break;
        }
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        char target[PATH_MAX];
        const ssize_t n = entry->d_name[0] == '.' ? -1 : ::readlink(link.c_str(), target, sizeof target - 1);
        struct stat status {};
        if (n > 0 && std::string_view(target, static_cast<std::size_t>(n)) == resolved &&
            ::stat(link.c_str(), &status) == 0) {
            device = status.st_dev;
            inode = status.st_ino;
            found = true;
        }
    }
    if (fds) {
        ::closedir(fds);
    }
    return found;
}

ino_t inodeAt(const std::string& path, dev_t device) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && status.st_dev == device ? status.st_ino : 0;
}

} // namespace store

void StateStore::logIdentityLocked() {
    dev_t device = 0;
    if (mInode != 0 && mWalInode == 0 && (!openedAs(mWalPath, device, mWalInode) || device != mDevice)) {
        mWalInode = 0;
    }
    if (mInode != 0 && mShmInode == 0 && (!openedAs(mShmPath, device, mShmInode) || device != mDevice)) {
        mShmInode = 0;
    }
}

std::optional<std::uint32_t> StateStore::fileStampLocked() {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(mDb, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods) {
        return std::nullopt;
    }
    // Read through the connection's own handle: no descriptor of the file is opened or closed beside SQLite's.
    unsigned char header[4] = {};
    const int read = file->pMethods->xRead(file, header, sizeof header, kStampOffset);
    if (read == SQLITE_IOERR_SHORT_READ) {
        return 0; // a file too short to hold a header holds no stamp
    }
    if (read != SQLITE_OK) {
        return std::nullopt;
    }
    return std::uint32_t(header[0]) << 24 | std::uint32_t(header[1]) << 16 | std::uint32_t(header[2]) << 8 |
           header[3];
}

StateStore::Identity StateStore::identityLocked() {
    mWhere.clear();
    int moved = 0;
    if (sqlite3_file_control(mDb, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) {
        mWhere = "SQLite cannot tell whether the path still names it";
        return Identity::Unknown;
    }
    if (moved) {
        struct stat status {};
        const bool there = ::stat(mPath.c_str(), &status) == 0;
        if (!there && errno != ENOENT) {
            mWhere = std::string("its path cannot be looked at: ") + std::strerror(errno);
            return Identity::Unknown;
        }
        if (there && status.st_dev == mDevice && status.st_ino == mInode) {
            mWhere = "it was moved and put back meanwhile";
            return Identity::Unknown;
        }
        // Where the file lies now, by the descriptor SQLite holds (its name in /proc, never opened).
        const std::string now = openPathOf(mDevice, mInode);
        if (now.empty() || now.ends_with(" (deleted)")) {
            return Identity::Unlinked;
        }
        mWhere = now;
        return Identity::Elsewhere;
    }
    // Its write-ahead log and index, open for the whole run: one removed or replaced at its path would part the next
    // connection (a start, a person's sqlite3) from this one.
    if ((mWalInode != 0 && inodeAt(mWalPath, mDevice) != mWalInode) ||
        (mShmInode != 0 && inodeAt(mShmPath, mDevice) != mShmInode)) {
        return Identity::LogGone;
    }
    const auto stamp = fileStampLocked();
    if (!stamp) {
        mWhere = "its header cannot be read";
        return Identity::Unknown;
    }
    // Only checkpoints of this run's log write the file: its own, or another connection's (a person's
    // `PRAGMA wal_checkpoint`), which copies a later stamp of this run's. Any other stamp is another file's bytes
    // written over it, even a copy of this run's own database (a backup put back holds the stamp of the transaction
    // it was taken at, never a later one).
    // This run's own: under its tag, one of the counts it committed (how far after its base, counted round).
    const auto after = [this](std::uint32_t s) { return (s - mStampBase) & kStampCountMask; };
    const auto own = [&](std::uint32_t s) {
        return stampTag(s) == stampTag(mStampBase) && after(s) >= 1 && after(s) <= mStamps;
    };
    if (*stamp == mFileStamp || (own(*stamp) && (!own(mFileStamp) || after(*stamp) > after(mFileStamp)))) {
        mFileStamp = *stamp;
        return Identity::Same;
    }
    return Identity::WrittenOver;
}

bool StateStore::otherWriterLocked() {
    Steps version(statementLocked("PRAGMA data_version"));
    if (!version.row() || version.columnInteger(0) == mDataVersion) {
        return false;
    }
    const std::int64_t now = version.columnInteger(0);
    // Another connection committed, or emptied the log (a checkpoint that restarts it, which commits nothing): the
    // latter leaves this run's last commit whole in the file, its stamp there and the log empty; a commit leaves
    // frames in the log, or (a backup put back) another stamp.
    Steps stamp(statementLocked("PRAGMA user_version"));
    if (!stamp.row()) {
        return false;
    }
    struct stat log {};
    const bool emptied = ::stat(mWalPath.c_str(), &log) == 0 && log.st_ino == mWalInode && log.st_size == 0;
    const auto fileStamp = emptied ? fileStampLocked() : std::nullopt;
    if (static_cast<std::uint32_t>(stamp.columnInteger(0)) == mCommittedStamp && fileStamp &&
        *fileStamp == mCommittedStamp) {
        mDataVersion = now;
        mFileStamp = *fileStamp;
        return false;
    }
    return true;
}

std::optional<StoreRefusal> StateStore::refuseIfEndedLocked(const std::function<std::string()>& snapshot) {
    if (mEnded) {
        return StoreRefusal{*mEnded};
    }
    if (!mDb) {
        return StoreRefusal{StoreRefusal::Code::CannotWrite};
    }
    if (!mUnread.empty()) {
        endLocked(Identity::Same, snapshot, std::exchange(mUnread, std::string()), mUnreadDamaged);
        return StoreRefusal{mEnded.value_or(StoreRefusal::Code::CannotWrite)};
    }
    switch (const Identity identity = identityLocked()) {
    case Identity::Same:
        mUntold = false;
        return std::nullopt;
    case Identity::Unknown:
        // Cannot be told now: the change goes to this run's own log (its files open), and nothing is checkpointed
        // until it can be told.
        if (!mUntold) {
            noteLocked("whether " + mPath + " is still the state this run opened cannot be told now (" + mWhere +
                       "): changes are kept in its write-ahead log until it can be");
        }
        mUntold = true;
        return std::nullopt;
    default:
        endLocked(identity, snapshot);
        return StoreRefusal{mEnded.value_or(StoreRefusal::Code::CannotWrite)};
    }
}

} // namespace demo
