#pragma once

// A disk under SQLite (a VFS over the default one, made the default while it lives) on which a test can cut the power
// and make chosen operations fail.
//
// A power cut comes at a chosen flush of a database or its write-ahead log (the n-th from then), or after a chosen
// number of operations that change the disk (writes, truncations, flushes, files created and removed); the one that
// reaches it fails, and nothing after it reaches the disk. What was not flushed is
// lost in whole or in part, as the disk's seed picks:
//  - each write since its file's last flush is gone, there whole, or torn: its first K bytes there (K a multiple of
//    512 below its length), the rest as before it; a truncation since is made or not;
//  - of the directory entries changed since their directory's last flush (a file created, a file removed), in the
//    order they were made, the first few stay and the rest are undone (a journaling file system keeps them in order):
//    a file created is gone, a file removed is back with what it held at its last flush.
// What the model assumes of the VFS below, of which it sees the calls alone:
//  - a file's flush (xSync) keeps its bytes, never its directory entry;
//  - a directory is flushed only when SQLite asks for it: after a removal whose syncDir is set, and at the first
//    flush of a write-ahead log or a journal this disk saw created, by whichever connection (the unix VFS flushes
//    the directory of a log or journal it made then); nothing flushes a database file's entry but such a flush of
//    its directory after it;
//  - a directory's flush keeps every change of its entries made before it;
//  - a write changes no byte outside it (the unix VFS declares powersafe overwrite, which SQLite relies on);
//  - the write-ahead log's index (-shm, mapped, not written) is not modelled: the first open after a cut builds it
//    anew from the log.
// Files are known by their paths. Files created, renamed or removed without SQLite (by the test or the code under
// test) are out of its sight: a cut keeps those changes, and the bytes of a file renamed away are not restored.
//
// Faults: chosen operations answer an error and do nothing (fail()); and the flushes of a write-ahead log can be made
// to fail with their bytes on the disk all the same, as a disk whose flush reports an error may have written them
// (failLogFlushes()).
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace demotest {

class FaultyDisk {
public:
    // The seed picks, at a cut, what of the writes and directory entries not yet flushed reached the disk.
    explicit FaultyDisk(std::uint32_t seed = 1) : mRandom(seed) {
        std::lock_guard<std::mutex> lock(mutex());
        sInstance = this;
        mReal = sqlite3_vfs_find(nullptr);
        mVfs = *mReal;
        mVfs.zName = "faulty-disk";
        mVfs.szOsFile = static_cast<int>(kFileBytes) + mReal->szOsFile;
        mVfs.xOpen = open;
        mVfs.xDelete = remove;
        mVfs.pAppData = this;
        sqlite3_vfs_register(&mVfs, 1);
    }
    ~FaultyDisk() {
        sqlite3_vfs_register(mReal, 1);
        sqlite3_vfs_unregister(&mVfs);
        std::lock_guard<std::mutex> lock(mutex());
        sInstance = nullptr;
    }
    FaultyDisk(const FaultyDisk&) = delete;
    FaultyDisk& operator=(const FaultyDisk&) = delete;

    // The power goes after `operations` more operations that change the disk (0: at once); the one that reaches it
    // fails.
    void cutAfter(int operations) {
        std::lock_guard<std::mutex> lock(mutex());
        mCutAfter = operations;
        if (operations == 0) {
            cutLocked();
        }
    }
    // The power goes at the `flushes`-th flush from now of a database or its write-ahead log (1: the next one), which
    // fails; none pending when 0.
    void cutAtFlush(int flushes) {
        std::lock_guard<std::mutex> lock(mutex());
        mCutAtFlush = flushes;
    }
    // The power back: the files as the cut left them, written through from now on.
    void restore() {
        std::lock_guard<std::mutex> lock(mutex());
        mCut = false;
        mCutAfter = -1;
        mCutAtFlush = 0;
        mUnflushed.clear();
        mEntries.clear();
        mNewLogs.clear();
    }
    bool isCut() const {
        std::lock_guard<std::mutex> lock(mutex());
        return mCut;
    }

    enum class Op { Open, Read, Write, Sync, Lock }; // xOpen, xRead, xWrite, xSync, xLock
    // Operations of a kind that fail: after `skip` of them that pass, `count` answer `code` (SQLITE_FULL,
    // SQLITE_IOERR_READ, SQLITE_BUSY...) and do nothing; only those on files opened as `files` (SQLITE_OPEN_MAIN_DB,
    // SQLITE_OPEN_WAL...) when it is set.
    struct Fault {
        Op op = Op::Write;
        int code = SQLITE_IOERR;
        int skip = 0;
        int count = -1; // -1: every one from then on
        int files = 0;
    };
    void fail(Fault fault) {
        std::lock_guard<std::mutex> lock(mutex());
        mFaults.push_back(fault);
    }
    // No operation fails from now on but by a cut.
    void failNoMore() {
        std::lock_guard<std::mutex> lock(mutex());
        mFaults.clear();
        mFailFlushes = 0;
    }
    // The next `count` flushes of a write-ahead log fail, after their writes went to the file.
    void failLogFlushes(int count) {
        std::lock_guard<std::mutex> lock(mutex());
        mFailFlushes = count;
    }
    // Called at each flush of a write-ahead log (a commit), before it is made.
    void onLogFlush(std::function<void()> seen) {
        std::lock_guard<std::mutex> lock(mutex());
        mOnLogFlush = std::move(seen);
    }

private:
    // A write or a truncation since the file's last flush: where, what it replaced (within the file's size then) and
    // what it wrote.
    struct Change {
        sqlite3_int64 offset = 0;
        std::string former;
        std::string written;
        bool truncation = false; // to `offset`
    };
    // What a file held at its last flush (its size then, and the changes since to undo), and the changes to replay.
    struct Unflushed {
        sqlite3_int64 size = 0;
        std::vector<Change> changes;
    };
    // A directory entry changed since its directory's last flush.
    struct Entry {
        std::string path;
        bool created = false;
        std::string held; // a file removed: what it held at its last flush
    };
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
        std::string* path;
        int type; // the SQLITE_OPEN_* kind it was opened as
        // A write-ahead log.
        bool log() const { return (type & SQLITE_OPEN_WAL) != 0; }
    };
    static constexpr std::size_t kFileBytes = (sizeof(File) + 15) / 16 * 16;
    static constexpr int kTypes = SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TRANSIENT_DB |
                                  SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_SUBJOURNAL |
                                  SQLITE_OPEN_SUPER_JOURNAL | SQLITE_OPEN_WAL;

    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static FaultyDisk* sInstance;

    static File* fileOf(sqlite3_file* file) { return reinterpret_cast<File*>(file); }
    static std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

    static std::string readAll(const std::string& path) {
        std::string bytes;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        char block[1 << 16];
        for (ssize_t n = 0; fd >= 0 && (n = ::read(fd, block, sizeof block)) > 0;) {
            bytes.append(block, static_cast<std::size_t>(n));
        }
        if (fd >= 0) {
            ::close(fd);
        }
        return bytes;
    }
    static void writeAll(const std::string& path, const std::string& bytes, int flags) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | flags, 0644);
        if (fd >= 0) {
            [[maybe_unused]] auto n = ::pwrite(fd, bytes.data(), bytes.size(), 0);
            ::close(fd);
        }
    }
    // Lays `bytes` at `offset`, the file grown with zeros to reach it.
    static void lay(std::string& file, sqlite3_int64 offset, const std::string& bytes) {
        const auto at = static_cast<std::size_t>(offset);
        file.resize(std::max(file.size(), at + bytes.size()));
        file.replace(at, bytes.size(), bytes);
    }
    // What the file held at its last flush, from what it holds now.
    static std::string flushedBytes(std::string bytes, const Unflushed& unflushed) {
        for (auto change = unflushed.changes.rbegin(); change != unflushed.changes.rend(); ++change) {
            lay(bytes, change->offset, change->former);
        }
        bytes.resize(static_cast<std::size_t>(unflushed.size));
        return bytes;
    }

    // Each file as the seed has the power leave it, then the directory entries.
    void cutLocked() {
        mCut = true;
        for (auto& [path, unflushed] : mUnflushed) {
            if (::access(path.c_str(), F_OK) != 0) {
                continue;
            }
            std::string bytes = flushedBytes(readAll(path), unflushed);
            for (const Change& change : unflushed.changes) {
                const int fate = pick(3); // gone, there whole, torn
                if (change.truncation) {
                    if (fate != 0) {
                        bytes.resize(static_cast<std::size_t>(change.offset));
                    }
                } else if (fate == 1 || (fate == 2 && change.written.size() > 512)) {
                    const std::size_t kept =
                        fate == 1 ? change.written.size() : 512 * (1 + pick((change.written.size() - 1) / 512));
                    lay(bytes, change.offset, change.written.substr(0, kept));
                }
            }
            writeAll(path, bytes, 0);
        }
        mUnflushed.clear();
        for (std::size_t stay = pick(mEntries.size() + 1); mEntries.size() > stay; mEntries.pop_back()) {
            const Entry& entry = mEntries.back();
            if (entry.created) {
                ::unlink(entry.path.c_str());
            } else {
                writeAll(entry.path, entry.held, O_CREAT);
            }
        }
    }
    // A number below `n` (0 for none), as the seed has it.
    std::size_t pick(std::size_t n) {
        return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(mRandom);
    }
    // Counts an operation that would change the disk; false when the power is (or now goes) off.
    bool powered() {
        if (mCut) {
            return false;
        }
        if (mCutAfter > 0 && --mCutAfter == 0) {
            cutLocked();
            return false;
        }
        return true;
    }
    // The error a fault gives the operation, or SQLITE_OK; every fault of its kind counts it.
    int faultOn(Op op, int type) {
        int code = SQLITE_OK;
        for (Fault& fault : mFaults) {
            if (fault.op != op || (fault.files != 0 && fault.files != type) || fault.count == 0) {
                continue;
            }
            if (fault.skip > 0) {
                --fault.skip;
            } else {
                fault.count -= fault.count > 0 ? 1 : 0;
                code = code == SQLITE_OK ? fault.code : code;
            }
        }
        return code;
    }
    static int faultOn(Op op, sqlite3_file* file) {
        std::lock_guard<std::mutex> lock(mutex());
        return sInstance->faultOn(op, fileOf(file)->type);
    }
    // Keeps a change to the file before it is made: what the region held, and what it will hold.
    void keep(File* f, Change change, sqlite3_int64 length) {
        sqlite3_int64 size = 0;
        f->real->pMethods->xFileSize(f->real, &size);
        auto [entry, fresh] = mUnflushed.try_emplace(*f->path);
        if (fresh) {
            entry->second.size = size;
        }
        const sqlite3_int64 end = std::min(size, change.offset + length);
        if (end > change.offset) {
            change.former.assign(static_cast<std::size_t>(end - change.offset), '\0');
            f->real->pMethods->xRead(f->real, change.former.data(), static_cast<int>(change.former.size()),
                                     change.offset);
        }
        entry->second.changes.push_back(std::move(change));
    }
    // The directory's entries flushed: a cut keeps them.
    void flushFolderLocked(const std::string& folder) {
        std::erase_if(mEntries, [&](const Entry& entry) { return folderOf(entry.path) == folder; });
    }

    static int close(sqlite3_file* file) {
        File* f = fileOf(file);
        const int rc = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
        delete f->path;
        return rc;
    }
    static int read(sqlite3_file* file, void* into, int amount, sqlite3_int64 offset) {
        if (const int code = faultOn(Op::Read, file)) {
            std::fill_n(static_cast<char*>(into), amount, '\0');
            return code;
        }
        return fileOf(file)->real->pMethods->xRead(fileOf(file)->real, into, amount, offset);
    }
    static int write(sqlite3_file* file, const void* bytes, int amount, sqlite3_int64 offset) {
        File* f = fileOf(file);
        // Held through the write, so that a cut made meanwhile by another connection finds it made.
        std::lock_guard<std::mutex> lock(mutex());
        if (!sInstance->powered()) {
            return SQLITE_IOERR_WRITE;
        }
        if (const int code = sInstance->faultOn(Op::Write, f->type)) {
            return code;
        }
        sInstance->keep(f, {offset, {}, std::string(static_cast<const char*>(bytes), amount), false}, amount);
        return f->real->pMethods->xWrite(f->real, bytes, amount, offset);
    }
    static int truncate(sqlite3_file* file, sqlite3_int64 size) {
        File* f = fileOf(file);
        std::lock_guard<std::mutex> lock(mutex());
        if (!sInstance->powered()) {
            return SQLITE_IOERR_TRUNCATE;
        }
        sqlite3_int64 now = 0;
        f->real->pMethods->xFileSize(f->real, &now);
        sInstance->keep(f, {size, {}, {}, true}, now - size);
        return f->real->pMethods->xTruncate(f->real, size);
    }
    static int sync(sqlite3_file* file, int flags) {
        File* f = fileOf(file);
        std::function<void()> seen;
        {
            std::lock_guard<std::mutex> lock(mutex());
            if (!sInstance->powered()) {
                return SQLITE_IOERR_FSYNC;
            }
            if ((f->type & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL)) && sInstance->mCutAtFlush > 0 &&
                --sInstance->mCutAtFlush == 0) {
                sInstance->cutLocked();
                return SQLITE_IOERR_FSYNC;
            }
            if (const int code = sInstance->faultOn(Op::Sync, f->type)) {
                return code;
            }
            seen = f->log() ? sInstance->mOnLogFlush : nullptr;
        }
        if (seen) {
            seen();
        }
        std::lock_guard<std::mutex> lock(mutex());
        if (f->log() && sInstance->mFailFlushes > 0) {
            // Said to fail, its bytes on the disk all the same: a power cut from now on keeps them.
            --sInstance->mFailFlushes;
            sInstance->mUnflushed.erase(*f->path);
            return SQLITE_IOERR_FSYNC;
        }
        const int rc = f->real->pMethods->xSync(f->real, flags);
        if (rc == SQLITE_OK) {
            sInstance->mUnflushed.erase(*f->path);
            if (sInstance->mNewLogs.erase(*f->path) > 0) {
                sInstance->flushFolderLocked(folderOf(*f->path));
            }
        }
        return rc;
    }
    static int fileSize(sqlite3_file* file, sqlite3_int64* size) {
        return fileOf(file)->real->pMethods->xFileSize(fileOf(file)->real, size);
    }
    static int lock(sqlite3_file* file, int level) {
        if (const int code = faultOn(Op::Lock, file)) {
            return code;
        }
        return fileOf(file)->real->pMethods->xLock(fileOf(file)->real, level);
    }
    static int unlock(sqlite3_file* file, int level) {
        return fileOf(file)->real->pMethods->xUnlock(fileOf(file)->real, level);
    }
    static int checkReservedLock(sqlite3_file* file, int* out) {
        return fileOf(file)->real->pMethods->xCheckReservedLock(fileOf(file)->real, out);
    }
    static int fileControl(sqlite3_file* file, int op, void* arg) {
        return fileOf(file)->real->pMethods->xFileControl(fileOf(file)->real, op, arg);
    }
    static int sectorSize(sqlite3_file* file) { return fileOf(file)->real->pMethods->xSectorSize(fileOf(file)->real); }
    static int deviceCharacteristics(sqlite3_file* file) {
        return fileOf(file)->real->pMethods->xDeviceCharacteristics(fileOf(file)->real);
    }
    static int shmMap(sqlite3_file* file, int page, int size, int extend, void volatile** into) {
        return fileOf(file)->real->pMethods->xShmMap(fileOf(file)->real, page, size, extend, into);
    }
    static int shmLock(sqlite3_file* file, int offset, int n, int flags) {
        return fileOf(file)->real->pMethods->xShmLock(fileOf(file)->real, offset, n, flags);
    }
    static void shmBarrier(sqlite3_file* file) { fileOf(file)->real->pMethods->xShmBarrier(fileOf(file)->real); }
    static int shmUnmap(sqlite3_file* file, int deleteFlag) {
        return fileOf(file)->real->pMethods->xShmUnmap(fileOf(file)->real, deleteFlag);
    }

    static int open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
        static const sqlite3_io_methods kMethods = {
            2,          close,    read,        write,        truncate,          sync,          fileSize,
            lock,       unlock,   checkReservedLock, fileControl, sectorSize, deviceCharacteristics,
            shmMap,     shmLock,  shmBarrier,  shmUnmap,     nullptr,           nullptr,
        };
        auto* self = static_cast<FaultyDisk*>(vfs->pAppData);
        File* f = fileOf(file);
        f->base.pMethods = nullptr;
        f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kFileBytes);
        const int type = flags & kTypes;
        // Held through the open of a file it may make, so that the one that makes it is known.
        std::lock_guard<std::mutex> lock(mutex());
        if (const int code = self->faultOn(Op::Open, type)) {
            return code;
        }
        const bool creates = name && (flags & SQLITE_OPEN_CREATE) && ::access(name, F_OK) != 0;
        if (creates && !self->powered()) {
            return SQLITE_CANTOPEN;
        }
        const int rc = self->mReal->xOpen(self->mReal, name, f->real, flags, outFlags);
        if (rc != SQLITE_OK) {
            if (f->real->pMethods) {
                f->real->pMethods->xClose(f->real);
            }
            return rc;
        }
        f->path = new std::string(name ? name : "");
        f->type = type;
        if (creates && ::access(name, F_OK) == 0) {
            self->mEntries.push_back({*f->path, true, {}});
            if (type & (SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL)) {
                self->mNewLogs.insert(*f->path);
            }
        }
        f->base.pMethods = &kMethods;
        return SQLITE_OK;
    }
    static int remove(sqlite3_vfs* vfs, const char* name, int syncDir) {
        auto* self = static_cast<FaultyDisk*>(vfs->pAppData);
        std::lock_guard<std::mutex> lock(mutex());
        if (!self->powered()) {
            return SQLITE_IOERR_DELETE;
        }
        const std::string path = name;
        std::string held = readAll(path);
        if (auto unflushed = self->mUnflushed.find(path); unflushed != self->mUnflushed.end()) {
            held = flushedBytes(std::move(held), unflushed->second);
            self->mUnflushed.erase(unflushed);
        }
        const int rc = self->mReal->xDelete(self->mReal, name, syncDir);
        if (rc == SQLITE_OK) {
            self->mNewLogs.erase(path);
            self->mEntries.push_back({path, false, std::move(held)});
            if (syncDir) {
                self->flushFolderLocked(folderOf(path));
            }
        }
        return rc;
    }

    sqlite3_vfs* mReal = nullptr;
    sqlite3_vfs mVfs{};
    std::mt19937 mRandom;
    std::map<std::string, Unflushed> mUnflushed;
    std::vector<Entry> mEntries;    // oldest first
    std::set<std::string> mNewLogs; // logs and journals made, their directory not flushed since
    std::vector<Fault> mFaults;
    bool mCut = false;
    int mCutAfter = -1;
    int mCutAtFlush = 0;
    int mFailFlushes = 0;
    std::function<void()> mOnLogFlush;
};

inline FaultyDisk* FaultyDisk::sInstance = nullptr;

} // namespace demotest
