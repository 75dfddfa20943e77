// The start: the database opened and checked, the state read from it, and the state the run keeps from then on
// written as its first transaction.
#include "demo/store/StateStore.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "demo/store/StoreFiles.h"
#include "demo/store/StoreStatements.h"
#include "demo/uploads/UploadNaming.h"
#include "platform/base/Clock.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/PlatformJson.h"

namespace demo {

using namespace store;

namespace {

// The write-ahead log is copied into the database and emptied after each commit (checkpointLocked); one a reader
// beside kept from being emptied is cut back to this when it starts again.
constexpr const char* kLogLimit = "PRAGMA journal_size_limit = 4194304";

// The database's application id, tables and integrity as one reads them: why it is no state of the demo's (`content`),
// the error that keeps it from being read, or nothing. `empty` when it holds nothing at all (no table, no id).
std::optional<std::string> checkDatabase(sqlite3* db, bool& content, bool& empty) {
    auto fault = [&](int code) -> std::optional<std::string> {
        content = contentFault(code);
        return std::string(content ? "it is no database: " : "it cannot be read now: ") + sqlite3_errstr(code) +
               " (" + sqlite3_errmsg(db) + ")";
    };
    Steps application(db, "PRAGMA application_id");
    if (!application.row()) {
        return fault(application.last);
    }
    const std::int64_t id = application.columnInteger(0);
    Steps tables(db, "SELECT count(*), count(CASE WHEN type = 'table' AND name IN ('meta', 'snapshot', 'changes', "
                     "'uploads') THEN 1 END) FROM sqlite_schema");
    if (!tables.row()) {
        return fault(tables.last);
    }
    const std::int64_t all = tables.columnInteger(0), ours = tables.columnInteger(1);
    empty = all == 0 && id == 0;
    if (empty) {
        return std::nullopt;
    }
    content = true;
    if (id != kApplicationId) {
        return std::string("it is no database of the demo's state");
    }
    if (ours != 4) {
        return std::string("it lacks the tables of the demo's state");
    }
    content = false;
    return std::nullopt;
}

// The database's integrity, checked after it was read: why it fails (`content`), or the error that kept it from being
// checked.
std::optional<std::string> checkIntegrity(sqlite3* db, bool& content) {
    auto fault = [&](int code) -> std::optional<std::string> {
        content = contentFault(code);
        return std::string(content ? "it is no database: " : "it cannot be read now: ") + sqlite3_errstr(code) +
               " (" + sqlite3_errmsg(db) + ")";
    };
    content = true;
    Steps integrity(db, "PRAGMA quick_check(1)");
    if (!integrity.row()) {
        return fault(integrity.last);
    }
    if (integrity.column(0) != "ok") {
        // The check writes what it met into its answer: a read that failed is the disk's fault, not the file's.
        const std::string found = integrity.column(0);
        const auto code = found.find("error code");
        if (code != std::string::npos) {
            const auto digits = found.find_first_of("0123456789", code);
            const int met = digits == std::string::npos ? SQLITE_CORRUPT : std::atoi(found.c_str() + digits);
            if (!contentFault(met)) {
                content = false;
                return "it cannot be read now: its check met " + found;
            }
        }
        return "it fails its integrity check: " + found;
    }
    content = false;
    return std::nullopt;
}

} // namespace

std::optional<std::string> StateStore::openAndCheck(bool& content) {
    content = false;
    const int opened = sqlite3_open_v2(mPath.c_str(), &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (opened != SQLITE_OK) {
        content = contentFault(opened);
        std::string why = std::string("it cannot be opened: ") + (mDb ? sqlite3_errmsg(mDb) : sqlite3_errstr(opened));
        sqlite3_close_v2(mDb);
        mDb = nullptr;
        return why;
    }
    sqlite3_busy_timeout(mDb, kBusyMilliseconds);
    // The store runs its own checkpoints (checkpointLocked), in place of SQLite's automatic one.
    sqlite3_wal_autocheckpoint(mDb, 0);
    bool empty = false;
    if (auto why = checkDatabase(mDb, content, empty)) {
        return why;
    }
    mNew = empty;
    // Write-ahead logging, as the answer says it is in force; every commit flushed before its answer.
    {
        Steps mode(mDb, "PRAGMA journal_mode = WAL");
        if (!mode.row()) {
            content = contentFault(mode.last);
            return std::string("its write-ahead log cannot be opened: ") + sqlite3_errmsg(mDb);
        }
        if (mode.column(0) != "wal") {
            return "it cannot keep a write-ahead log (its journal mode stays " + mode.column(0) + ")";
        }
    }
    if (auto why = execLocked("PRAGMA synchronous = FULL")) {
        return "it cannot be set to flush every commit: " + *why;
    }
    if (auto why = execLocked(kLogLimit)) {
        return "its write-ahead log's bound cannot be set: " + *why;
    }
    // The files this connection opened (the database, its write-ahead log and index, open from here to the end),
    // known by SQLite's own descriptors, never by what lies at their paths later.
    const char* name = sqlite3_db_filename(mDb, "main");
    mWalPath = name && *name ? sqlite3_filename_wal(name) : mPath + "-wal";
    mShmPath = (name && *name ? std::string(name) : mPath) + "-shm";
    mInode = mWalInode = mShmInode = 0;
    if (name && *name && openedAs(name, mDevice, mInode)) {
        logIdentityLocked();
    }
    return std::nullopt;
}

StateStore::AtStart StateStore::open() {
    AtStart at = openDatabase();
    if (!mUnreadable.empty()) {
        // Checked whole, yet not the demo's: set aside as any other it cannot read.
        setAsideUnreadable(std::exchange(mUnreadable, std::string()));
    }
    return at;
}

StateStore::AtStart StateStore::openDatabase() {
    std::lock_guard<std::mutex> lock(mMutex);
    AtStart at;
    if (mPath.empty()) {
        return at;
    }
    // What uploads cut off by the end of a former run left: files of this server's own, named so only while their
    // body came. Every other file stays.
    std::error_code error;
    std::size_t cutOff = 0;
    for (const auto& entry : std::filesystem::directory_iterator(mFolder, error)) {
        std::error_code type;
        if (entry.path().filename().string().rfind(kIncomingPrefix, 0) == 0 && entry.is_regular_file(type)) {
            std::error_code removal;
            cutOff += std::filesystem::remove(entry.path(), removal);
        }
    }
    if (cutOff > 0) {
        noteLocked("uploads cut off by the end of a former run removed: " + std::to_string(cutOff) + " in " + mFolder);
    }
    finishCutOffSetAside();
    std::optional<std::string> why = setAsideForeignLog();
    if (why) {
        mStartError = "the state " + mPath + " cannot be used now (" + *why +
                      "); nothing was changed or set aside: the demo stops until it can be";
        noteLocked(mStartError);
        return at;
    }
    struct stat status {};
    if (::stat(mPath.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        // Anything but a file (a symbolic link is followed to the one it names) is never opened: set aside whole,
        // as it is.
        setAsideDatabase("it is not a regular file");
    }
    bool content = false;
    why = openAndCheck(content);
    if (why && content) {
        // Opened, and not the demo's: set aside whole, its files as they were, and a new database in its place;
        // unless a read of them fails on the disk (SQLite takes some I/O errors for damage).
        closeAsItIs();
        if (auto fault = diskFault()) {
            why = *why + "; a read of it fails on the disk: " + *fault;
            content = false;
        } else {
            setAsideDatabase(*why);
            why = openAndCheck(content);
        }
    }
    if (why) {
        mStartError = "the state " + mPath + " cannot be used now (" + *why +
                      "); nothing was changed or set aside: the demo stops until it can be opened";
        noteLocked(mStartError);
        closeAsItIs();
        return at;
    }
    if (mNew) {
        if (!importFormer(at)) {
            mNextUpload = 0;
        }
        return at;
    }
    why = readDatabase(at, content);
    if (!why) {
        why = checkIntegrity(mDb, content);
    }
    if (why && content) {
        at = AtStart{};
        mUnreadable = *why; // set aside by the caller, once the lock is let go
    } else if (why) {
        at = AtStart{};
        mStartError = "the state " + mPath + " cannot be read now (" + *why +
                      "); nothing was changed or set aside: the demo stops until it can be read";
        noteLocked(mStartError);
        closeAsItIs();
    }
    return at;
}

std::optional<std::string> StateStore::readDatabase(AtStart& at, bool& content) {
    content = false;
    auto failed = [&](int code, const char* what) -> std::optional<std::string> {
        content = contentFault(code);
        return std::string(what) + ": " + sqlite3_errmsg(mDb);
    };
    std::string media;
    std::string imported;
    {
        Steps meta(mDb, "SELECT key, value FROM meta");
        while (meta.row()) {
            const std::string key = meta.column(0);
            if (key == "media") {
                media = meta.column(1);
            } else if (key == "nextUpload") {
                mNextUpload = static_cast<std::uint64_t>(std::max<std::int64_t>(0, meta.columnInteger(1)));
            } else if (key == "imported") {
                imported = meta.column(1);
            }
        }
        if (meta.last != SQLITE_DONE) {
            return failed(meta.last, "its settings cannot be read");
        }
    }
    Steps snapshot(mDb, "SELECT text FROM snapshot WHERE id = 1");
    if (!snapshot.row()) {
        if (snapshot.last != SQLITE_DONE) {
            return failed(snapshot.last, "its snapshot cannot be read");
        }
        content = true;
        return std::string("it holds no snapshot");
    }
    std::string why;
    at.file = readStateFile(snapshot.column(0), mMediaURL, why, &at.skipped);
    if (!at.file) {
        content = true;
        return "its snapshot cannot be read (" + why + ")";
    }
    mSnapshotBytes = static_cast<std::uint64_t>(sqlite3_column_bytes(snapshot.statement, 0));
    Steps uploads(mDb, "SELECT path, file FROM uploads ORDER BY seq");
    while (uploads.row()) {
        nameUpload(at.file->files, uploads.column(0), uploads.column(1));
    }
    if (uploads.last != SQLITE_DONE) {
        return failed(uploads.last, "its uploads cannot be read");
    }
    at.file->nextUpload = std::max(at.file->nextUpload.value_or(0), mNextUpload);
    Steps changes(mDb, "SELECT change FROM changes ORDER BY id");
    while (changes.row()) {
        std::string change = changes.column(0);
        mChangeBytes += change.size();
        if (!media.empty() && media != mMediaURL) {
            // Written on another media server's address: its values that hold the demo's addresses follow this one.
            if (auto record = pf::as<pf::Dictionary>(parseStateJson(change))) {
                pointMediaAt(*record, media, mMediaURL);
                if (std::string pointed = stateJsonText(record); !pointed.empty()) {
                    change = std::move(pointed);
                }
            }
        }
        at.changes.push_back(std::move(change));
    }
    if (changes.last != SQLITE_DONE) {
        // Never a shortened list: the start's fold would drop the rest.
        return failed(changes.last, "its changes cannot be read");
    }
    mWrittenMedia = media;
    // A former state file taken in by a start that ended before it was renamed aside.
    const std::string former = formerStatePath(mPath);
    if (!imported.empty() && (taken(former) || taken(formerJournalPath(mPath)))) {
        mImported = "the state of an earlier version was taken into the database by a former start: " + former;
    }
    return std::nullopt;
}

bool StateStore::adopt(double shift, std::shared_ptr<DemoState> state, StateFile kept, bool changesRead) {
    std::lock_guard<std::mutex> lock(mMutex);
    mShift = shift;
    mState = std::move(state);
    mFiles = std::move(kept.files);
    mLeftOut = std::move(kept.leftOut);
    mNextUpload = std::max(mNextUpload, kept.nextUpload.value_or(0));
    countUploadsLocked();
    {
        // The state file's text around its snapshot, for the bound: measured now, whatever the start writes.
        StateFile around;
        around.shift = mShift;
        around.snapshot = "{}";
        around.leftOut = mLeftOut;
        mWrapperBytes = stateFileText(around, mMediaURL).size() - 2;
    }
    if (mDb) {
        // The stamp the file holds as this run found it.
        const auto found = fileStampLocked();
        if (!found) {
            mStartError = "the state " + mPath +
                          " cannot be read now (its header cannot be read); nothing was set aside: the demo stops "
                          "until it can be read";
            noteLocked(mStartError);
            closeAsItIs();
            return false;
        }
        mFileStamp = *found;
        // The run's stamps follow the database's last commit (its log's, when it holds one), so that those committed
        // follow one another across runs too: a log of this run's left by a kill before its first checkpoint is
        // known as its database's at the next start.
        {
            Steps last(mDb, "PRAGMA user_version");
            const auto stamp = last.row() ? static_cast<std::uint32_t>(last.columnInteger(0)) : 0u;
            if (stamp != 0) {
                // Its count goes on; the tag is this run's, unlike the one found.
                std::uint32_t tag = stampTag(mStampBase);
                if (tag == stampTag(stamp)) {
                    tag = tag % (kStampTags - 1) + 1;
                }
                mStampBase = tag << kStampCountBits | (stamp & kStampCountMask);
            }
        }
        const bool importing = !mImported.empty() && mNew;
        auto refusal = transactionLocked([&]() -> std::optional<std::string> {
            if (auto why = execLocked(kSchema)) {
                return why;
            }
            if (auto why = writeMetaLocked(mNew)) {
                return why;
            }
            if (importing) {
                Steps mark(statementLocked("INSERT OR REPLACE INTO meta(key, value) VALUES ('imported', ?)"));
                mark.text(1, formerStatePath(mPath));
                if (!mark.done()) {
                    return errorLocked();
                }
            }
            if (mNew || changesRead || mWrittenMedia != mMediaURL) {
                return writeSnapshotLocked(mState ? mState->snapshot() : std::string());
            }
            return std::nullopt;
        }, [this] { return mState ? mState->snapshot() : std::string(); });
        if (refusal) {
            mStartError = "the state " + mPath + " cannot be written now (" + mLastError +
                          "); nothing was set aside: the demo stops until it can be written";
            noteLocked(mStartError);
            closeAsItIs();
            return false;
        }
        // A new database's log and index are made by its first transaction.
        logIdentityLocked();
        checkpointLocked();
        // From here on a change waits only briefly for another connection's lock (a person's write beside): every
        // request waits for the store's lock meanwhile.
        sqlite3_busy_timeout(mDb, kRunBusyMilliseconds);
        // Another connection's commits are told from here on by SQLite's data version.
        Steps version(statementLocked("PRAGMA data_version"));
        mDataVersion = version.row() ? version.columnInteger(0) : -1;
        if (!mImported.empty()) {
            // Renamed aside only once the database holding them is committed; a start cut off between finishes it.
            std::string kept;
            for (const std::string& file : {formerStatePath(mPath), formerJournalPath(mPath)}) {
                if (taken(file)) {
                    const std::string aside = setAside(file, ".imported");
                    kept += (kept.empty() ? "" : " and ") + (aside.empty() ? file : aside);
                }
            }
            // Its journal's records are applied whatever size they take the state to: one past the bound is said.
            const std::uint64_t bytes = stateBytesLocked(snapshotBytesLocked());
            const std::string past =
                bytes <= kMaxStateFileBytes
                    ? std::string()
                    : "; the state it makes holds " + std::to_string(bytes) + " bytes, past the " +
                          std::to_string(kMaxStateFileBytes) + " a state can: changes that grow it are refused";
            noteLocked(mImported + past +
                       (kept.empty() ? std::string() : "; the former files are kept as " + kept));
            mImported.clear();
        }
    }
    // The start's lines of one kind beyond the first few are counted in one line each; the run's lines follow.
    for (std::string& count : mKinds.due(pf::Clock::monotonicTime(), true)) {
        mLog.push_back(std::move(count));
    }
    mStartLines = mLog.size();
    mStarted = true;
    return true;
}

std::string StateStore::startError() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mStartError;
}

} // namespace demo
