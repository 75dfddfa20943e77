// Moving files aside, never removing them: a database that is no state of the demo's, a setting aside a kill cut off,
// and a write-ahead log found beside a database it was not written on.
#include "demo/store/StateStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "demo/store/StoreFiles.h"
#include "demo/store/StoreStatements.h"
#include "platform/base/Clock.h"
#include "platform/foundation/FileUtil.h"

namespace demo {

using namespace store;

namespace {

// "20261215T014614Z": the UTC time now, for the names of files set aside.
std::string timeStamp() {
    const auto now = static_cast<time_t>(
        std::floor(pf::Clock::currentTime() + pf::kTimeIntervalBetween1970AndReferenceDate));
    std::tm utc{};
    char stamp[32] = "";
    if (::gmtime_r(&now, &utc)) {
        std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    }
    return stamp;
}

// What a write-ahead log holds, read as the file's plain bytes (before any connection opens it): its frames up to the
// last commit that SQLite would take (their salts its header's, their checksums chained), and the stamps the store's
// transactions among them wrote in the header of page 1, oldest first.
struct LogFile {
    std::size_t committed = 0;
    std::vector<std::uint32_t> stamps;
};

std::uint32_t bigEndian(const unsigned char* bytes) {
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

// The whole file read with a descriptor of its own; nothing, with the reason in *error, when a read fails (a failing
// disk), empty when there is no file.
std::optional<std::string> plainBytes(const std::string& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return std::string();
        }
        *error = "it cannot be opened: " + std::string(std::strerror(errno));
        return std::nullopt;
    }
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            *error = "a read at byte " + std::to_string(bytes.size()) + " failed: " + std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

// The frames of a write-ahead log's bytes SQLite would apply, as SQLite checks them (its file format).
LogFile readLog(const std::string& bytes) {
    LogFile log;
    constexpr std::size_t kHeader = 32, kFrameHeader = 24;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < kHeader) {
        return log;
    }
    const std::uint32_t magic = bigEndian(data);
    const std::uint32_t pageSize = bigEndian(data + 8);
    if ((magic & 0xfffffffeu) != 0x377f0682u || pageSize < 512 || pageSize > 65536 ||
        (pageSize & (pageSize - 1)) != 0) {
        return log;
    }
    // The checksums sum 32-bit words read in the byte order the magic number names.
    const bool big = magic & 1;
    auto sum = [&](const unsigned char* from, std::size_t count, std::uint32_t& s1, std::uint32_t& s2) {
        for (std::size_t i = 0; i + 8 <= count; i += 8) {
            const std::uint32_t a = big ? bigEndian(from + i)
                                        : std::uint32_t(from[i]) | std::uint32_t(from[i + 1]) << 8 |
                                              std::uint32_t(from[i + 2]) << 16 | std::uint32_t(from[i + 3]) << 24;
            const std::uint32_t b = big ? bigEndian(from + i + 4)
                                        : std::uint32_t(from[i + 4]) | std::uint32_t(from[i + 5]) << 8 |
                                              std::uint32_t(from[i + 6]) << 16 | std::uint32_t(from[i + 7]) << 24;
            s1 += a + s2;
            s2 += b + s1;
        }
    };
    std::uint32_t s1 = 0, s2 = 0;
    sum(data, 24, s1, s2);
    if (s1 != bigEndian(data + 24) || s2 != bigEndian(data + 28)) {
        return log;
    }
    std::vector<std::uint32_t> stamps;
    std::size_t frames = 0;
    for (std::size_t at = kHeader; at + kFrameHeader + pageSize <= bytes.size(); at += kFrameHeader + pageSize) {
        const unsigned char* frame = data + at;
        if (bigEndian(frame + 8) != bigEndian(data + 16) || bigEndian(frame + 12) != bigEndian(data + 20)) {
            break; // a frame of an earlier round of the log
        }
        sum(frame, 8, s1, s2);
        sum(frame + kFrameHeader, pageSize, s1, s2);
        if (s1 != bigEndian(frame + 16) || s2 != bigEndian(frame + 20)) {
            break;
        }
        ++frames;
        if (bigEndian(frame) == 1) {
            stamps.push_back(bigEndian(frame + kFrameHeader + kStampOffset));
        }
        if (bigEndian(frame + 4) != 0) {
            // A commit: what came before it is the log's.
            log.committed = frames;
            log.stamps = stamps;
        }
    }
    return log;
}

// The path SQLite opens for the database's: a symbolic link followed (its write-ahead log lies beside the file it
// names); the path itself when it names nothing.
std::string databaseFile(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

} // namespace

namespace store {

bool taken(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

std::string freeName(const std::string& path, const std::string& tag) {
    const std::string base = path + tag + "-" + timeStamp();
    for (int n = 1; n < 10000; ++n) {
        const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
        if (!taken(name) && !taken(name + "-wal") && !taken(name + "-shm") && !taken(name + "-journal")) {
            return name;
        }
    }
    return {};
}

void syncFolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::string setAside(const std::string& path, const std::string& tag, bool withLog) {
    const std::string name = freeName(path, tag);
    if (name.empty()) {
        return {};
    }
    if (!withLog || ::link(path.c_str(), name.c_str()) != 0) {
        // A file system without hard links (or a file alone): one move.
        if (withLog && (taken(path + "-wal") || taken(path + "-shm"))) {
            return {}; // the database is never parted from its log
        }
        if (!pf::FileUtil::moveWithoutReplacing(path, name)) {
            return {};
        }
        syncFolderOf(path);
        return name;
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        if (taken(path + suffix) && !pf::FileUtil::moveWithoutReplacing(path + suffix, name + suffix)) {
            if (taken(name + "-wal")) {
                pf::FileUtil::moveWithoutReplacing(name + "-wal", path + "-wal");
            }
            ::unlink(name.c_str()); // the second name only: nothing is set aside
            return {};
        }
    }
    ::unlink(path.c_str());
    syncFolderOf(path);
    return name;
}

} // namespace store

void StateStore::setAsideDatabase(const std::string& why) {
    mSetAside = setAside(mPath, ".unreadable", true);
    noteLocked("the state could not be read: " + mPath + " (" + why + "); " +
               (mSetAside.empty() ? std::string("it could not be set aside, nothing is kept")
                                  : "set aside whole as " + mSetAside) +
               ", starting from the seed");
}

void StateStore::finishCutOffSetAside() {
    // A database linked under a set-aside name that still has the path's name too: its setting aside was cut off.
    const std::filesystem::path path(mPath);
    struct stat atPath {};
    if (::lstat(mPath.c_str(), &atPath) != 0 || !S_ISREG(atPath.st_mode) || atPath.st_nlink < 2) {
        return;
    }
    const std::string prefix = path.filename().string() + ".unreadable-";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(
             path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path(), error)) {
        const std::string aside = entry.path().string();
        struct stat status {};
        if (entry.path().filename().string().rfind(prefix, 0) != 0 || ::lstat(aside.c_str(), &status) != 0 ||
            status.st_dev != atPath.st_dev || status.st_ino != atPath.st_ino) {
            continue;
        }
        for (const char* suffix : {"-wal", "-shm"}) {
            if (taken(mPath + suffix) && !taken(aside + suffix)) {
                pf::FileUtil::moveWithoutReplacing(mPath + suffix, aside + suffix);
            }
        }
        ::unlink(mPath.c_str());
        syncFolderOf(mPath);
        mSetAside = aside;
        noteLocked("the state's setting aside, cut off by the end of a former run, is finished: " + mPath +
                   " is set aside whole as " + aside + ", starting from the seed");
        return;
    }
}

std::optional<std::string> StateStore::setAsideForeignLog() {
    const std::string database = databaseFile(mPath);
    const std::string wal = database + "-wal";
    if (!taken(wal)) {
        return std::nullopt;
    }
    std::string error;
    const auto bytes = plainBytes(wal, &error);
    if (!bytes) {
        return "its write-ahead log " + wal + " cannot be read: " + error;
    }
    const LogFile log = readLog(*bytes);
    if (log.committed == 0) {
        return std::nullopt; // no change SQLite would take from it: nothing to keep
    }
    std::string why;
    struct stat status {};
    if (::stat(database.c_str(), &status) != 0 && errno != ENOENT) {
        return "it cannot be looked at: " + std::string(std::strerror(errno));
    }
    if (!taken(database) || status.st_size == 0) {
        // SQLite would remove it as it makes a new database there.
        why = "without its database (moved or removed while a run kept changes in the log)";
    } else {
        unsigned char header[100] = {};
        const int fd = ::open(database.c_str(), O_RDONLY | O_CLOEXEC);
        ssize_t n = -1;
        if (fd >= 0) {
            do {
                n = ::pread(fd, header, sizeof header, 0);
            } while (n < 0 && errno == EINTR);
            const int readError = errno;
            ::close(fd);
            errno = readError;
        }
        if (n < 0) {
            return "its header cannot be read: " + std::string(std::strerror(errno));
        }
        if (n < static_cast<ssize_t>(sizeof header) || std::memcmp(header, "SQLite format 3", 16) != 0) {
            return std::nullopt; // no database: set aside whole with its log by the check that follows
        }
        // A database the store never stamped is new, and the log its first; else the log holds the transaction the
        // database was last written by or the one right after it (its first, SQLite's log having started again).
        const std::uint32_t stamp = bigEndian(header + kStampOffset);
        if (stamp == 0 || log.stamps.empty() ||
            std::find(log.stamps.begin(), log.stamps.end(), stamp) != log.stamps.end() ||
            followsDirectly(stamp, log.stamps.front())) {
            return std::nullopt;
        }
        why = "beside a database it was not written on (the database's stamp " + std::to_string(stamp) +
              " is none of the log's " + std::to_string(log.stamps.front()) + " to " +
              std::to_string(log.stamps.back()) + ", nor the one before them)";
    }
    const std::string name = freeName(database, ".unjoined");
    std::string moveError;
    if (name.empty() || !pf::FileUtil::moveWithoutReplacing(wal, name + "-wal", &moveError)) {
        return "its write-ahead log " + wal + ", found " + why + ", cannot be set aside" +
               (moveError.empty() ? std::string() : " (" + moveError + ")") +
               ": it is never laid over another database";
    }
    if (taken(database + "-shm")) {
        pf::FileUtil::moveWithoutReplacing(database + "-shm", name + "-shm");
    }
    syncFolderOf(wal);
    noteLocked("the state's write-ahead log " + wal + " was found " + why + ": set aside whole as " + name + "-wal (" +
               std::to_string(log.committed) +
               " frames); to join it to the database it was written on, copy that database to " + name +
               " and open it once with sqlite3 (sqlite3 " + name +
               " 'PRAGMA quick_check'), which takes the log into it");
    return std::nullopt;
}

std::optional<std::string> StateStore::diskFault() const {
    const std::string database = databaseFile(mPath);
    for (const std::string& file : {database, database + "-wal"}) {
        std::string error;
        if (!plainBytes(file, &error)) {
            return file + ": " + error;
        }
    }
    return std::nullopt;
}

void StateStore::setAsideUnreadable(const std::string& why) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mPath.empty()) {
        return;
    }
    if (!mImported.empty() && mNew) {
        // The former state file read, but its state did not: set aside as one that cannot be parsed.
        mImported.clear();
        const std::string former = formerStatePath(mPath), journal = formerJournalPath(mPath);
        mSetAside = setAside(former, ".unreadable");
        const std::string journalAside = pf::FileUtil::exists(journal) ? setAside(journal, ".unreadable") : "";
        noteLocked("the state file of an earlier version could not be read: " + former + " (" + why + "); " +
                   (mSetAside.empty() ? std::string("it could not be set aside") : "set aside as " + mSetAside) +
                   (journalAside.empty() ? "" : ", its journal as " + journalAside) + ", starting from the seed");
        return;
    }
    mImported.clear();
    closeAsItIs();
    if (auto fault = diskFault()) {
        // What looked like damage is a disk that fails a read (SQLite takes some I/O errors for damage).
        mStartError = "the state " + mPath + " cannot be read now (" + why + "; a read of it fails on the disk: " +
                      *fault + "); nothing was changed or set aside: the demo stops until it can be read";
        noteLocked(mStartError);
        return;
    }
    setAsideDatabase(why);
    mChangeBytes = 0;
    bool content = false;
    if (auto error = openAndCheck(content)) {
        mStartError = "the state " + mPath + " cannot be used now (" + *error + "): the demo stops until it can";
        noteLocked(mStartError);
        closeAsItIs();
    }
}

} // namespace demo
