// The store's transactions: each stamped and committed whole or not at all, a change's record and its checkpoint, the
// fold of the changes into the snapshot, and the sizes the state's bound is held to.
#include "demo/store/StateStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "demo/store/StoreStatements.h"
#include "demo/uploads/UploadNaming.h"

namespace demo {

using namespace store;

namespace {

// The snapshot is folded anew once the changes since hold more than it, and at least this much: a start then takes
// at most as much again as the snapshot, and a small state is not rewritten at every few changes.
constexpr std::uint64_t kFoldFloorBytes = 1u << 20;

// Whether SQLite's result (extended) says a read of the file failed: the disk's fault, met at a change, a checkpoint or
// a fold, where what the file holds can no longer be told.
bool readFault(int code) {
    return code == SQLITE_IOERR_READ || code == SQLITE_IOERR_SHORT_READ;
}

} // namespace

std::optional<std::string> StateStore::execLocked(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(mDb, sql, nullptr, nullptr, &message) == SQLITE_OK) {
        return std::nullopt;
    }
    mFaultCode = sqlite3_extended_errcode(mDb);
    std::string why = message ? message : sqlite3_errmsg(mDb);
    sqlite3_free(message);
    return why;
}

std::string StateStore::errorLocked() {
    // Taken as the error comes: the statements reset after it clear the connection's own.
    mFaultCode = sqlite3_extended_errcode(mDb);
    return sqlite3_errmsg(mDb);
}

sqlite3_stmt* StateStore::statementLocked(const char* sql) {
    if (!mDb) {
        return nullptr;
    }
    if (!mPrepared) {
        mPrepared = std::make_unique<Prepared>(mDb);
    }
    return (*mPrepared)(sql);
}

std::optional<std::string> StateStore::writeSnapshotLocked(std::string snapshot) {
    const std::size_t snapshotBytes = snapshot.size();
    StateFile file;
    file.shift = mShift;
    file.snapshot = std::move(snapshot);
    file.leftOut = mLeftOut;
    const std::string text = stateFileText(file, mMediaURL);
    file.snapshot.clear();
    if (text.empty()) {
        return std::string("the state cannot be written as text");
    }
    Steps write(statementLocked("INSERT OR REPLACE INTO snapshot(id, text) VALUES (1, ?)"));
    Steps media(statementLocked("INSERT OR REPLACE INTO meta(key, value) VALUES ('media', ?)"));
    Steps drop(statementLocked("DELETE FROM changes"));
    if (!write || !media || !drop) {
        return errorLocked();
    }
    // The text lives until the statement is reset (Steps' end): SQLite reads it in place, uncopied.
    sqlite3_bind_text(write.statement, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    media.text(1, mMediaURL);
    if (!write.done() || !media.done() || !drop.done()) {
        return errorLocked();
    }
    // The store's sizes follow once the transaction commits (transactionLocked).
    mFolded = Folded{text.size(), text.size() - snapshotBytes};
    return std::nullopt;
}

std::optional<StoreRefusal> StateStore::transactionLocked(const std::function<std::optional<std::string>()>& body,
                                                          const std::function<std::string()>& snapshot) {
    std::optional<std::string> why;
    int code = SQLITE_OK;
    mFaultCode = SQLITE_OK;
    mFolded.reset();
    bool committing = false; // the COMMIT was under way: its frames may be in the log
    if (!mDb) {
        why = "the state is not open";
    } else {
        Steps begin(statementLocked("BEGIN IMMEDIATE"));
        if (!begin.done()) {
            why = errorLocked();
            code = mFaultCode;
        }
    }
    if (!why && mStarted && otherWriterLocked()) {
        // Another connection's commit (a person's sqlite3, a `.restore`): the run ends as at a replacement.
        execLocked("ROLLBACK");
        endLocked(Identity::Rewritten, snapshot);
        return StoreRefusal{mEnded.value_or(StoreRefusal::Code::Replaced)};
    }
    if (!why) {
        // This transaction's stamp in the header: a checkpoint that copies any of it copies the stamp of its last
        // transaction, by which the file is known as this run's (identityLocked).
        ++mStamps;
        const std::string stamp =
            "PRAGMA user_version = " + std::to_string(static_cast<std::int32_t>(stampAfter(mStampBase, mStamps)));
        why = execLocked(stamp.c_str());
        if (!why) {
            why = body();
        }
        if (!why) {
            committing = true;
            Steps commit(statementLocked("COMMIT"));
            if (!commit.done()) {
                why = errorLocked();
            }
        }
        code = why ? mFaultCode : SQLITE_OK;
        if (why && !sqlite3_get_autocommit(mDb)) {
            execLocked("ROLLBACK");
        }
        if (why) {
            // Given back: the next transaction takes it, so that the stamps committed follow one another (a start
            // knows a write-ahead log as its database's by them).
            --mStamps;
        }
    }
    if (!why) {
        mCommittedStamp = stampAfter(mStampBase, mStamps);
        if (mFolded) {
            mSnapshotBytes = mFolded->snapshotBytes;
            mWrapperBytes = mFolded->wrapperBytes;
            mChangeBytes = 0;
            mWrittenMedia = mMediaURL;
            mFolded.reset();
        }
        if (mFailing) {
            noteLocked("the state is written again: " + mPath + ": changes are kept");
        }
        mFailing = false;
        return std::nullopt;
    }
    if (contentFault(code) || readFault(code)) {
        // A damaged page or a read that failed: the connection ends, what it answered kept beside from the state the
        // caller has (never asked of the state again: its lock may be the caller's).
        endLocked(Identity::Same, snapshot, *why, contentFault(code));
        return StoreRefusal{StoreRefusal::Code::CannotWrite};
    }
    mLastError = *why;
    if (!mFailing && mStarted) {
        noteLocked("the state cannot be written: " + mPath + " (" + *why + "): changes are refused until it can");
    }
    mFailing = mStarted;
    mFolded.reset();
    if (committing && mDb && sqlite3_get_autocommit(mDb)) {
        // A commit whose flush failed may have left its frames in the write-ahead log: a transaction written over
        // them at once drops them, so that a change refused stays refused at the next start (a later commit would do
        // the same; this one spares a start in between). It takes the stamp the failed one gave back.
        ++mStamps;
        const std::string voiding = "BEGIN IMMEDIATE; PRAGMA user_version = " +
                                    std::to_string(static_cast<std::int32_t>(stampAfter(mStampBase, mStamps))) +
                                    "; INSERT OR REPLACE INTO meta(key, value) VALUES ('voided', " +
                                    std::to_string(mStamps) + "); COMMIT";
        if (!execLocked(voiding.c_str())) {
            mCommittedStamp = stampAfter(mStampBase, mStamps);
        } else {
            if (!sqlite3_get_autocommit(mDb)) {
                execLocked("ROLLBACK");
            }
            --mStamps;
        }
    }
    return StoreRefusal{StoreRefusal::Code::CannotWrite};
}

std::optional<std::string> StateStore::writeMetaLocked(bool whole) {
    if (whole) {
        if (auto why = execLocked(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str())) {
            return why;
        }
        for (const auto& [path, name] : mFiles) {
            Steps upload(statementLocked("INSERT OR REPLACE INTO uploads(path, file) VALUES (?, ?)"));
            upload.text(1, path);
            upload.text(2, name);
            if (!upload.done()) {
                return errorLocked();
            }
        }
    }
    Steps next(statementLocked("INSERT OR REPLACE INTO meta(key, value) VALUES ('nextUpload', ?)"));
    if (!next) {
        return errorLocked();
    }
    next.integer(1, static_cast<std::int64_t>(mNextUpload));
    return next.done() ? std::nullopt : std::optional<std::string>(errorLocked());
}

void StateStore::checkpointLocked() {
    if (!mDb || mEnded || identityLocked() != Identity::Same) {
        return; // this run's log is never copied into a file that is not (or may not be) its own
    }
    // The whole log copied into the database, flushed, and emptied: between changes the file at the path holds every
    // change answered, and a move, a removal of the log or a kill leaves none in the log alone. A reader beside (a
    // person's sqlite3) is never waited for: what it still reads is copied at the next change.
    int frames = 0, copied = 0;
    sqlite3_busy_timeout(mDb, 0);
    const int done = sqlite3_wal_checkpoint_v2(mDb, "main", SQLITE_CHECKPOINT_TRUNCATE, &frames, &copied);
    sqlite3_busy_timeout(mDb, mStarted ? kRunBusyMilliseconds : kBusyMilliseconds);
    if (done != SQLITE_OK && (contentFault(done) || readFault(sqlite3_extended_errcode(mDb)))) {
        // What the log holds is committed and answered: the connection ends at the next change or the stop, from
        // the state that holds it.
        mUnread = sqlite3_errmsg(mDb);
        mUnreadDamaged = contentFault(done);
        return;
    }
    // The stamp of the last transaction the checkpoint copied is the file's now.
    if (const auto stamp = fileStampLocked()) {
        mFileStamp = *stamp;
    }
}

StoreRefusal StateStore::fullLocked(std::uint64_t bytes) {
    noteLocked("the state is full: " + mPath + ": a change would take it to " + std::to_string(bytes) +
               " bytes, past the " + std::to_string(kMaxStateFileBytes) + " it can hold; the change is refused");
    return StoreRefusal{StoreRefusal::Code::Full};
}

void StateStore::countUploadsLocked() {
    mUploadBytes = 0;
    for (const auto& [path, name] : mFiles) {
        mUploadBytes += path.size() + name.size() + 20;
    }
}

std::uint64_t StateStore::snapshotBytesLocked() const {
    return mState ? mState->snapshotBytes() : 0;
}

std::uint64_t StateStore::stateBytesLocked(std::uint64_t snapshotBytes) const {
    return mWrapperBytes + snapshotBytes + mUploadBytes;
}

std::optional<StoreRefusal> StateStore::recordLocked(const std::string& change,
                                                     const std::function<std::string()>& snapshot,
                                                     std::uint64_t snapshotBytes, std::uint64_t growth) {
    if (mPath.empty()) {
        return std::nullopt;
    }
    if (auto refusal = refuseIfEndedLocked(snapshot)) {
        return refusal;
    }
    // The state's size as it stands, kept by the state as it changes, and the most this change grows it by (the
    // state's size after it less before: nothing for one that shrinks it).
    const std::uint64_t bytes = stateBytesLocked(snapshotBytes);
    if (growth > 0 && bytes + growth > kMaxStateFileBytes) {
        return fullLocked(bytes + growth);
    }
    const bool fold = mChangeBytes + change.size() > std::max(mSnapshotBytes, kFoldFloorBytes);
    auto refusal = transactionLocked([&]() -> std::optional<std::string> {
        if (fold) {
            if (auto why = writeSnapshotLocked(snapshot())) {
                return why;
            }
        }
        Steps insert(statementLocked("INSERT INTO changes(change) VALUES (?)"));
        insert.text(1, change);
        return insert.done() ? std::nullopt : std::optional<std::string>(errorLocked());
    }, snapshot);
    if (!refusal) {
        mChangeBytes += change.size();
        checkpointLocked();
    }
    return refusal;
}

std::optional<StoreRefusal> StateStore::nameLocked(const std::string& uploadPath, const std::string& name) {
    if (mPath.empty()) {
        nameUpload(mFiles, uploadPath, name);
        return std::nullopt;
    }
    if (auto refusal = refuseIfEndedLocked([this] { return mState ? mState->snapshot() : std::string(); })) {
        return refusal;
    }
    // Checked against the bound as every change is: the state's size as it stands and this record's.
    const std::uint64_t growth = uploadPath.size() + name.size() + 20;
    const std::uint64_t bytes = stateBytesLocked(snapshotBytesLocked());
    if (bytes + growth > kMaxStateFileBytes) {
        return fullLocked(bytes + growth);
    }
    auto refusal = transactionLocked([&]() -> std::optional<std::string> {
        Steps drop(statementLocked("DELETE FROM uploads WHERE path = ?"));
        Steps insert(statementLocked("INSERT INTO uploads(path, file) VALUES (?, ?)"));
        Steps next(statementLocked("INSERT OR REPLACE INTO meta(key, value) VALUES ('nextUpload', ?)"));
        if (!drop || !insert || !next) {
            return errorLocked();
        }
        drop.text(1, uploadPath);
        insert.text(1, uploadPath);
        insert.text(2, name);
        next.integer(1, static_cast<std::int64_t>(mNextUpload));
        if (!drop.done() || !insert.done() || !next.done()) {
            return errorLocked();
        }
        return std::nullopt;
    }, [this] { return mState ? mState->snapshot() : std::string(); });
    if (!refusal) {
        nameUpload(mFiles, uploadPath, name);
        countUploadsLocked();
        checkpointLocked();
    }
    return refusal;
}

bool StateStore::save() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mPath.empty() || !mState) {
        return true;
    }
    if (refuseIfEndedLocked([this] { return mState->snapshot(); })) {
        return false;
    }
    if (transactionLocked([&] { return writeSnapshotLocked(mState->snapshot()); },
                          [this] { return mState->snapshot(); })) {
        return false;
    }
    checkpointLocked();
    return true;
}

} // namespace demo
