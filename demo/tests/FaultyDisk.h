#pragma once

// A disk under SQLite (a VFS over the default one, made the default while it lives) on which a test can cut the
// power: every file loses what was written to it since its last flush, as a disk's cache loses it, and nothing
// written after the cut reaches the disk; and on which the flushes of a write-ahead log can be made to fail (their
// bytes on the disk all the same, as a disk whose flush reports an error may have written them).
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace demotest {

class FaultyDisk {
public:
    FaultyDisk() {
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

    // The power goes after `operations` more writes and flushes (0: at once); the one that reaches it fails.
    void cutAfter(int operations) {
        std::lock_guard<std::mutex> lock(mutex());
        mCutAfter = operations;
        if (operations == 0) {
            cutLocked();
        }
    }
    // The power back: the files as the cut left them, written through from now on.
    void restore() {
        std::lock_guard<std::mutex> lock(mutex());
        mCut = false;
        mCutAfter = -1;
        mUnflushed.clear();
    }
    bool isCut() const {
        std::lock_guard<std::mutex> lock(mutex());
        return mCut;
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
    // What a file held before the writes since its last flush: its size then, and each region's former bytes.
    struct Unflushed {
        sqlite3_int64 size = 0;
        std::vector<std::pair<sqlite3_int64, std::string>> former;
    };
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
        std::string* path;
        bool log; // a write-ahead log
    };
    static constexpr std::size_t kFileBytes = (sizeof(File) + 15) / 16 * 16;

    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static FaultyDisk* sInstance;

    static File* fileOf(sqlite3_file* file) { return reinterpret_cast<File*>(file); }

    void cutLocked() {
        mCut = true;
        for (auto& [path, unflushed] : mUnflushed) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            for (auto at = unflushed.former.rbegin(); at != unflushed.former.rend(); ++at) {
                [[maybe_unused]] auto n = ::pwrite(fd, at->second.data(), at->second.size(), at->first);
            }
            [[maybe_unused]] int truncated = ::ftruncate(fd, unflushed.size);
            ::close(fd);
        }
        mUnflushed.clear();
    }
    // Counts an operation that would reach the disk; false when the power is (or now goes) off.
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
    // Keeps what the region of the file held before a write or a truncation.
    void keepFormer(File* f, sqlite3_int64 offset, sqlite3_int64 length) {
        sqlite3_int64 size = 0;
        f->real->pMethods->xFileSize(f->real, &size);
        auto [entry, fresh] = mUnflushed.try_emplace(*f->path);
        if (fresh) {
            entry->second.size = size;
        }
        const sqlite3_int64 end = std::min(size, offset + length);
        if (end > offset) {
            std::string former(static_cast<std::size_t>(end - offset), '\0');
            f->real->pMethods->xRead(f->real, former.data(), static_cast<int>(former.size()), offset);
            entry->second.former.emplace_back(offset, std::move(former));
        }
    }

    static int close(sqlite3_file* file) {
        File* f = fileOf(file);
        const int rc = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
        delete f->path;
        return rc;
    }
    static int read(sqlite3_file* file, void* into, int amount, sqlite3_int64 offset) {
        File* f = fileOf(file);
        return f->real->pMethods->xRead(f->real, into, amount, offset);
    }
    static int write(sqlite3_file* file, const void* bytes, int amount, sqlite3_int64 offset) {
        File* f = fileOf(file);
        {
            std::lock_guard<std::mutex> lock(mutex());
            if (!sInstance->powered()) {
                return SQLITE_IOERR_WRITE;
            }
            sInstance->keepFormer(f, offset, amount);
        }
        return f->real->pMethods->xWrite(f->real, bytes, amount, offset);
    }
    static int truncate(sqlite3_file* file, sqlite3_int64 size) {
        File* f = fileOf(file);
        {
            std::lock_guard<std::mutex> lock(mutex());
            if (!sInstance->powered()) {
                return SQLITE_IOERR_TRUNCATE;
            }
            sqlite3_int64 now = 0;
            f->real->pMethods->xFileSize(f->real, &now);
            sInstance->keepFormer(f, size, now - size);
        }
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
            seen = f->log ? sInstance->mOnLogFlush : nullptr;
        }
        if (seen) {
            seen();
        }
        std::lock_guard<std::mutex> lock(mutex());
        if (f->log && sInstance->mFailFlushes > 0) {
            // Said to fail, its bytes on the disk all the same: a power cut from now on keeps them.
            --sInstance->mFailFlushes;
            sInstance->mUnflushed.erase(*f->path);
            return SQLITE_IOERR_FSYNC;
        }
        const int rc = f->real->pMethods->xSync(f->real, flags);
        if (rc == SQLITE_OK) {
            sInstance->mUnflushed.erase(*f->path);
        }
        return rc;
    }
    static int fileSize(sqlite3_file* file, sqlite3_int64* size) {
        return fileOf(file)->real->pMethods->xFileSize(fileOf(file)->real, size);
    }
    static int lock(sqlite3_file* file, int level) {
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
        const int rc = self->mReal->xOpen(self->mReal, name, f->real, flags, outFlags);
        if (rc != SQLITE_OK) {
            if (f->real->pMethods) {
                f->real->pMethods->xClose(f->real);
            }
            return rc;
        }
        f->path = new std::string(name ? name : "");
        f->log = (flags & SQLITE_OPEN_WAL) != 0;
        f->base.pMethods = &kMethods;
        return SQLITE_OK;
    }
    static int remove(sqlite3_vfs* vfs, const char* name, int syncDir) {
        auto* self = static_cast<FaultyDisk*>(vfs->pAppData);
        {
            std::lock_guard<std::mutex> lock(mutex());
            if (self->mCut) {
                return SQLITE_OK; // nothing reaches the disk
            }
            self->mUnflushed.erase(name);
        }
        return self->mReal->xDelete(self->mReal, name, syncDir);
    }

    sqlite3_vfs* mReal = nullptr;
    sqlite3_vfs mVfs{};
    std::map<std::string, Unflushed> mUnflushed;
    bool mCut = false;
    int mCutAfter = -1;
    int mFailFlushes = 0;
    std::function<void()> mOnLogFlush;
};

inline FaultyDisk* FaultyDisk::sInstance = nullptr;

} // namespace demotest
