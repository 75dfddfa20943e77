// How the run's connection ends: at the stop, its log copied into the database it still is; under a file moved,
// replaced, written by another or damaged, what it answered kept where a line says.
#include "demo/store/StateStore.h"

#include <sqlite3.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "demo/store/StoreFiles.h"
#include "demo/store/StoreStatements.h"
#include "platform/foundation/FileUtil.h"

namespace demo {

using namespace store;

namespace {

// A copy kept beside is written in a rollback journal, removed at its commit with its folder flushed after (EXTRA):
// a power cut never brings the journal back to roll the copy back.
constexpr const char* kCopySettings = "PRAGMA synchronous = EXTRA";

} // namespace

void StateStore::closeAsItIs() {
    if (!mDb) {
        return;
    }
    mPrepared.reset();
    // Neither a checkpoint nor the removal of the log at the close: what the files hold stays as it is.
    sqlite3_db_config(mDb, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    int persist = 1;
    sqlite3_file_control(mDb, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    sqlite3_close_v2(mDb);
    mDb = nullptr;
}

bool StateStore::writeCopyLocked(const std::string& kept, const std::string& snapshot) {
    sqlite3* copy = nullptr;
    bool written = false;
    if (sqlite3_open_v2(kept.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK &&
        sqlite3_exec(copy, kCopySettings, nullptr, nullptr, nullptr) == SQLITE_OK) {
        // Written by the same steps as the run's own database, on the copy's connection.
        std::swap(copy, mDb);
        auto prepared = std::move(mPrepared);
        written = !execLocked(kSchema) && !execLocked("BEGIN IMMEDIATE") && !writeMetaLocked(true) &&
                  !writeSnapshotLocked(snapshot) && !execLocked("COMMIT");
        mFolded.reset(); // the copy's, not the run's
        mPrepared = std::move(prepared);
        std::swap(copy, mDb);
    }
    sqlite3_close_v2(copy);
    if (!written) {
        ::unlink(kept.c_str());
        ::unlink((kept + "-journal").c_str());
    }
    return written;
}

void StateStore::endLocked(Identity identity, const std::function<std::string()>& snapshot,
                           const std::string& damaged, bool damagedPage) {
    if (!mDb) {
        return;
    }
    if (!damaged.empty() || identity == Identity::Same) {
        // A damaged page: first, whether the file is still this run's at all.
        const Identity now = identityLocked();
        identity = now == Identity::Same ? Identity::Unknown : now;
    }
    std::string kept, why;
    if (identity == Identity::Elsewhere || identity == Identity::LogGone) {
        // This run's own file where it lies now (at the path, its log gone from beside it), its log (open still)
        // copied into it whole (and flushed).
        const std::string where = identity == Identity::LogGone ? mPath : mWhere;
        int frames = 0, copied = 0;
        if (sqlite3_wal_checkpoint_v2(mDb, "main", SQLITE_CHECKPOINT_TRUNCATE, &frames, &copied) == SQLITE_OK) {
            kept = where;
        } else {
            why = std::string("its log could not be copied into it where it lies now, ") + where + ": " +
                  sqlite3_errmsg(mDb);
        }
    }
    if (kept.empty() &&
        (identity == Identity::Elsewhere || identity == Identity::Unlinked || identity == Identity::LogGone)) {
        // A copy beside, of the database as the connection still sees it (its file and this run's log).
        const std::string copy = freeName(mPath, ".kept");
        sqlite3* to = nullptr;
        bool written = false;
        if (!copy.empty() &&
            sqlite3_open_v2(copy.c_str(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK &&
            sqlite3_exec(to, kCopySettings, nullptr, nullptr, nullptr) == SQLITE_OK) {
            if (sqlite3_backup* backup = sqlite3_backup_init(to, "main", mDb, "main")) {
                written = sqlite3_backup_step(backup, -1) == SQLITE_DONE;
                written = sqlite3_backup_finish(backup) == SQLITE_OK && written;
            }
            if (!written) {
                why += (why.empty() ? "" : "; ") + std::string("a copy could not be written: ") + sqlite3_errmsg(to);
            }
        }
        sqlite3_close_v2(to);
        if (written) {
            kept = copy;
        } else if (!copy.empty()) {
            ::unlink(copy.c_str());
            ::unlink((copy + "-journal").c_str());
        }
    }
    if (kept.empty()) {
        // From the state in memory: the file's pages are another's (written over), damaged, or out of reach.
        const std::string copy = freeName(mPath, ".kept");
        if (!copy.empty() && writeCopyLocked(copy, snapshot())) {
            kept = copy;
        } else {
            why += (why.empty() ? "" : "; ") + std::string("a copy from the state in memory could not be written");
        }
    }
    if (!kept.empty()) {
        syncFolderOf(kept);
    }
    const bool ours = identity == Identity::Unknown; // the file at the path may still be this run's: left whole
    const auto keptWhere = [&](const std::string& logAside) {
        return kept.empty() ? "the state as this run kept it could not be written (" + why + ")" +
                                  (logAside.empty() ? std::string() : ": its write-ahead log is kept as " + logAside)
                            : "the state as this run kept it is in " + kept;
    };
    if (identity == Identity::Rewritten) {
        // Another program's commit lies in the log at the path, on this run's file. What this run answered is kept
        // and said first; then that commit is copied into the database by this connection's own checkpoint, so that
        // the next start loads what the program wrote from the file alone. (A kill between the two leaves it in the
        // log, which the next start sets aside with a line that says how to join it, where it does not follow the
        // database's stamps.)
        mEnded = StoreRefusal::Code::Replaced;
        noteLocked("the state was written by another program while the demo ran: " + mPath +
                   ": it is left as that program wrote it for the next start to load, and changes are refused until "
                   "then; " +
                   keptWhere({}));
        const Identity now = identityLocked();
        int frames = 0, copied = 0;
        if (now != Identity::Same && now != Identity::WrittenOver) {
            noteLocked("what another program wrote is left in " + mWalPath + ": the file at " + mPath +
                       " is no longer the one this run opened");
        } else if (sqlite3_wal_checkpoint_v2(mDb, "main", SQLITE_CHECKPOINT_TRUNCATE, &frames, &copied) !=
                   SQLITE_OK) {
            noteLocked("what another program wrote could not be copied from " + mWalPath + " into " + mPath + " (" +
                       sqlite3_errmsg(mDb) + "): it is left in that log for the next start");
        }
        closeAsItIs();
        syncFolderOf(mPath);
        return;
    }
    closeAsItIs();
    // This run's write-ahead log and index at the path (never those of a file put in its place): gone once what the
    // log holds is kept; else the log moves aside (beside the run's file where it lies, where SQLite takes it up),
    // so that it is never laid over the file now at the path.
    std::string logAside;
    for (const auto& [suffix, inode] : {std::pair<const char*, ino_t>{"-wal", mWalInode}, {"-shm", mShmInode}}) {
        const std::string file = std::string(suffix) == "-wal" ? mWalPath : mShmPath;
        if (ours || inode == 0 || inodeAt(file, mDevice) != inode) {
            continue;
        }
        if (!kept.empty() || std::string(suffix) == "-shm") {
            ::unlink(file.c_str());
            continue;
        }
        logAside = identity == Identity::Elsewhere && !taken(mWhere + suffix) ? mWhere + suffix
                                                                               : freeName(mPath, ".unkept") + suffix;
        if (!pf::FileUtil::moveWithoutReplacing(file, logAside)) {
            logAside.clear();
        }
    }
    syncFolderOf(mPath);
    const std::string where = keptWhere(logAside);
    if (!damaged.empty() && ours) {
        mEnded = StoreRefusal::Code::CannotWrite;
        noteLocked((damagedPage ? "the state's database is damaged: " : "the state's database cannot be read: ") +
                   mPath + " (" + damaged + "): it is left as it is, and changes are refused until the next start; " +
                   where);
    } else if (ours) {
        mEnded = StoreRefusal::Code::CannotWrite;
        noteLocked("whether " + mPath + " is still the state this run opened cannot be told (" + mWhere +
                   "): it is left as it is with its write-ahead log; " + where);
    } else if (identity == Identity::LogGone) {
        mEnded = StoreRefusal::Code::Replaced;
        noteLocked("the state's write-ahead log was removed or replaced while the demo ran: " + mWalPath +
                   ": changes are refused until the next start; " + where);
    } else {
        mEnded = StoreRefusal::Code::Replaced;
        noteLocked("the state was moved, removed or replaced while the demo ran: " + mPath +
                   ": it is left as it is for the next start to load, and changes are refused until then; " + where);
    }
}

void StateStore::close() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mDb) {
        return;
    }
    if (!mStarted || mEnded) {
        closeAsItIs();
        return;
    }
    auto snapshot = [this] { return mState ? mState->snapshot() : std::string(); };
    if (!mUnread.empty()) {
        endLocked(Identity::Same, snapshot, std::exchange(mUnread, std::string()), mUnreadDamaged);
        return;
    }
    if (otherWriterLocked()) {
        endLocked(Identity::Rewritten, snapshot);
        return;
    }
    const Identity identity = identityLocked();
    if (identity != Identity::Same) {
        // Kept as at a change: the file at the path is left as it is, what this run answered where the line says.
        endLocked(identity, snapshot);
        return;
    }
    // Still this run's: its log copied in and emptied through SQLite's own handles, and kept (SQLite's close would
    // remove it by its path, whatever lies there by then): an empty log and its index stay beside the database. The
    // file and its log are looked at again after the copy, right before a close that touches no path: one replaced
    // meanwhile is kept as at a change.
    int persist = 1;
    sqlite3_file_control(mDb, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    int frames = 0, copied = 0;
    sqlite3_wal_checkpoint_v2(mDb, "main", SQLITE_CHECKPOINT_TRUNCATE, &frames, &copied);
    if (const Identity again = identityLocked(); again != Identity::Same) {
        endLocked(again, snapshot);
        return;
    }
    mPrepared.reset();
    sqlite3_close_v2(mDb);
    mDb = nullptr;
}

} // namespace demo
