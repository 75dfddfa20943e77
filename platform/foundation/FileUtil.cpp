/*
 * File helpers over POSIX calls, built around one pattern: new contents are written in full to a
 * temporary in the target's own directory, which then takes the final name in a single directory
 * operation. A named temporary is held under an flock until it has been renamed or linked. The
 * sweep deletes only files whose lock it can take, so writers and sweeps in different processes
 * keep out of each other's way. Failures travel as errno values until setError turns them into
 * text.
 */
#include "platform/foundation/FileUtil.h"

#include "platform/base/Clock.h"
#include "platform/foundation/AsciiText.h"
#include "platform/foundation/UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace pf {

namespace {

// The code is a parameter so that callers read errno before the string building here, which may
// change it.
void setError(std::string* error, const std::string& what, const std::string& path, int code) {
    if (error) *error = what + " " + path + ": " + std::strerror(code);
}

std::string randomSuffix() {
    unsigned char bytes[6];
    // With GRND_NONBLOCK the call fails early in boot instead of waiting for the entropy pool; the
    // process id and a counter then stand in for random bytes.
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != ssize_t(sizeof bytes)) {
        // Uniqueness comes from O_EXCL; the suffix only has to differ most of the time.
        static unsigned counter = 0;
        unsigned value = unsigned(getpid()) * 2654435761u + ++counter;
        std::memcpy(bytes, &value, sizeof value);
        // The value fills four of the six bytes; the rest are zeroed so that the suffix keeps its
        // length.
        bytes[4] = bytes[5] = 0;
    }
    return hexString(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

// Makes a rename or link durable: flushing a file does not flush the directory entry that names
// it.
bool fsyncDirectory(const std::string& directory) {
    UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return false;
    int rc = ::fsync(fd.get());
    return rc == 0 || errno == EINVAL; // some file systems cannot sync directories
}

bool removeTree(const std::string& path, std::string* error) {
    struct stat st;
    // lstat rather than stat, so a symbolic link is itself removed and the tree it points to is
    // left alone.
    if (::lstat(path.c_str(), &st) != 0) {
        setError(error, "cannot remove", path, errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        DIR* dir = ::opendir(path.c_str());
        if (!dir) {
            setError(error, "cannot open directory", path, errno);
            return false;
        }
        // The names are collected and the directory closed before anything is deleted, so that
        // deletions do not disturb a running readdir and a deep tree does not hold one descriptor
        // open per level.
        std::vector<std::string> names;
        while (dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            names.emplace_back(entry->d_name);
        }
        ::closedir(dir);
        for (const auto& name : names) {
            // The first failure ends the whole removal; what was deleted before it stays deleted.
            if (!removeTree(FileUtil::join(path, name), error)) return false;
        }
        if (::rmdir(path.c_str()) != 0) {
            setError(error, "cannot remove", path, errno);
            return false;
        }
        return true;
    }
    if (::unlink(path.c_str()) != 0) {
        setError(error, "cannot remove", path, errno);
        return false;
    }
    return true;
}

// Six bytes at two hex digits each. Change it together with the array in randomSuffix, or the
// sweep no longer recognises the temporaries.
constexpr std::size_t kSuffixLength = 12;

std::string temporaryPrefix(const std::string& base) {
    return "." + base + ".tmp-";
}

// A writer holds an exclusive lock on its temporary until it has renamed it, and the system drops the lock of a
// process that dies, so a temporary whose lock can be taken belongs to a writer that crashed. Those of `base` are
// removed; they may hold an older copy of the target (credentials among them), readable by nobody else but no use
// to anyone.
// Without a base, those of every target.
void removeStaleTemporaries(const std::string& directory, const std::optional<std::string>& base) {
    const std::string prefix = base ? temporaryPrefix(*base) : std::string();
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name(entry->d_name);
        // With a base the length must match exactly: for "a.txt" the prefix ".a.txt.tmp-" has 11
        // characters, so only names of 23 qualify. Without one, the name needs a leading dot, at
        // least one character of base, ".tmp-" and the suffix, hence more than 18 characters.
        const bool ours = base ? name.size() == prefix.size() + kSuffixLength && name.substr(0, prefix.size()) == prefix
                               : name.size() > kSuffixLength + 6 && name.front() == '.' &&
                                     name.substr(name.size() - kSuffixLength - 5, 5) == ".tmp-";
        if (ours) names.emplace_back(name);
    }
    ::closedir(dir);
    for (const auto& name : names) {
        const std::string path = FileUtil::join(directory, name);
        // O_NOFOLLOW makes the open fail on a symbolic link with a matching name, which is then
        // skipped.
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd) continue;
        struct stat held, named;
        // LOCK_NB skips a file whose writer is still at work instead of waiting for it. Between
        // the open and the lock that writer may have renamed its file, and the name may since
        // belong to a different one, so the name is deleted only if it still leads to the inode
        // that was locked.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && ::fstat(fd.get(), &held) == 0 &&
            ::lstat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino && held.st_dev == named.st_dev)
            ::unlink(path.c_str());
    }
}

// Creates and locks a fresh temporary for `base`; none, with errno set, on failure.
UniqueFd createTemporary(const std::string& directory, const std::string& base, unsigned mode, std::string& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = FileUtil::join(directory, temporaryPrefix(base) + randomSuffix());
        UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (!fd) {
            // A taken name only costs another suffix; any other error would repeat, so it goes
            // back to the caller through errno.
            if (errno == EEXIST) continue;
            return fd;
        }
        // A writer cleaning up at the same moment may have taken the file for stale before the lock was ours.
        struct stat st;
        // A link count of 0 means a sweep deleted the file between the open and the lock. Writing
        // on would fill a file without a name, so the loop starts again with a new one.
        if (::flock(fd.get(), LOCK_EX) == 0 && ::fstat(fd.get(), &st) == 0 && st.st_nlink > 0) return fd;
    }
    // Set explicitly, because callers build their error text from errno and the last attempt may
    // have left something else there.
    errno = EEXIST;
    return UniqueFd();
}

// Writes `contents` to `path` through a file without a name until it is whole (O_TMPFILE), which then takes the
// path: one change of the directory instead of a named temporary's two, and nothing left behind by a crash. A path
// already taken gets the file through a locked temporary name renamed over it. Answers 0, an error number, or -1
// when the file system or /proc offers no such file (the caller writes through a named temporary instead).
int writeThroughUnnamedFile(const std::string& directory, const std::string& path, const std::string& base,
                            std::string_view contents, std::optional<unsigned> mode, bool durable) {
    UniqueFd fd(::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode ? *mode : 0666));
    if (!fd) return -1;
    // open reduces the mode by the umask: 0666 under a umask of 022 starts as 0644. fchmod is not
    // subject to it, so the requested bits are set exactly.
    if (mode && ::fchmod(fd.get(), *mode) != 0) return errno;
    // writeAll also fails when write returns 0, which sets no errno; EIO keeps such a failure from
    // being returned as 0, which means success here.
    if (!FileUtil::writeAll(fd.get(), contents)) return errno ? errno : EIO;
    if (durable && ::fsync(fd.get()) != 0) return errno;
    const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    // Following the /proc link gives the open file its first name. linkat does not replace an
    // existing entry, so this succeeds only when the path is free, and EEXIST leads on to the
    // rename below.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return fd.close();
    if (errno != EEXIST) return -1;
    // Locked before it has a name, so that a sweep never takes it for a crashed writer's.
    if (::flock(fd.get(), LOCK_EX) != 0) return -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = FileUtil::join(directory, temporaryPrefix(base) + randomSuffix());
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        // link cannot replace a file but rename can, in one step, so a reader of the path finds
        // either the old file or the whole new one.
        int code = ::rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
        if (code != 0) ::unlink(temporary.c_str());
        // An error from closing counts only when nothing failed earlier, so the first cause is the
        // one reported.
        if (int closed = fd.close(); closed != 0 && code == 0) code = closed;
        return code;
    }
    return EEXIST;
}

} // namespace

bool FileUtil::exists(const std::string& path) {
    struct stat st;
    // stat follows symbolic links, so a dangling link counts as missing, here and in the two
    // checks below.
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool FileUtil::isDirectory(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileUtil::isRegularFile(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileUtil::createDirectories(const std::string& path, std::string* error) {
    if (path.empty()) {
        if (error) *error = "cannot create a directory with an empty path";
        return false;
    }
    if (isDirectory(path)) return true;
    size_t pos = 0;
    // Creates one level per round. For "/a/b" the search from index 1 finds the slash at 2 and
    // gives "/a"; the next search finds none, so the prefix is the whole path and the loop ends
    // after it.
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        std::string prefix = path.substr(0, pos);
        if (prefix.empty() || isDirectory(prefix)) continue;
        // EEXIST is accepted because another process may have created the directory since the
        // check. If something other than a directory stands at the full path, the check after the
        // loop reports it.
        if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
            setError(error, "cannot create directory", prefix, errno);
            return false;
        }
    }
    if (!isDirectory(path)) {
        setError(error, "cannot create directory", path, ENOTDIR);
        return false;
    }
    return true;
}

bool FileUtil::remove(const std::string& path, std::string* error) {
    if (path.empty() || path == "/") {
        if (error) *error = "refusing to remove \"" + path + "\"";
        return false;
    }
    return removeTree(path, error);
}

bool FileUtil::move(const std::string& from, const std::string& to, std::string* error) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    // Saved at once, since the stat inside isRegularFile may overwrite errno.
    int code = errno;
    if (code != EXDEV || !isRegularFile(from)) {
        setError(error, "cannot move " + from + " to", to, code);
        return false;
    }
    auto contents = readFile(from, error);
    if (!contents) return false;
    auto mode = permissions(from);
    // The source is deleted only after the copy has been flushed and named, so a failure up to
    // here leaves it untouched. If the deletion itself fails, the answer is false although `to`
    // already holds the contents.
    if (!writeFileAtomically(to, *contents, mode, error)) return false;
    return removeTree(from, error);
}

bool FileUtil::moveWithoutReplacing(const std::string& from, const std::string& to, std::string* error) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    int code = errno;
    if (code == EINVAL && isRegularFile(from)) {
        // A file system without the flag: a hard link takes the name only when it is free.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return true;
        }
        // The error of the link replaces that of the rename, so a name already taken is reported
        // as EEXIST.
        code = errno;
    }
    if (code != EXDEV || !isRegularFile(from)) {
        setError(error, "cannot move " + from + " to", to, code);
        return false;
    }
    // Spares copying a file that could not be placed anyway. The link further down is what
    // decides, since something may appear at `to` during the copy.
    if (exists(to)) {
        setError(error, "cannot move " + from + " to", to, EEXIST);
        return false;
    }
    auto contents = readFile(from, error);
    if (!contents) return false;
    const std::string directory = directoryOf(to);
    const std::string base = to.substr(to.find_last_of('/') == std::string::npos ? 0 : to.find_last_of('/') + 1);
    std::string temporary;
    auto mode = permissions(from);
    // Created beside `to` because a hard link cannot cross file systems.
    UniqueFd fd = createTemporary(directory, base, mode ? *mode : 0666, temporary);
    if (!fd) {
        setError(error, "cannot create a temporary file for", to, errno);
        return false;
    }
    // Each step runs only while code is 0, so the first error is kept and the cleanup still
    // happens. Once linked, the file has two names and the unlink drops just the temporary one;
    // after a failure it drops the only one.
    code = 0;
    if (mode && ::fchmod(fd.get(), *mode) != 0) code = errno;
    if (code == 0 && !writeAll(fd.get(), *contents)) code = errno;
    if (code == 0 && ::fsync(fd.get()) != 0) code = errno;
    // Linked while still locked (see writeFileAtomically).
    if (code == 0 && ::link(temporary.c_str(), to.c_str()) != 0) code = errno;
    ::unlink(temporary.c_str());
    if (int closed = fd.close(); closed != 0 && code == 0) code = closed;
    if (code != 0) {
        setError(error, "cannot move " + from + " to", to, code);
        return false;
    }
    fsyncDirectory(directory);
    return removeTree(from, error);
}

bool FileUtil::copy(const std::string& from, const std::string& to, std::string* error) {
    UniqueFd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source) {
        setError(error, "cannot open", from, errno);
        return false;
    }
    struct stat st;
    // Asked of the open descriptor, not the path, so that the file checked is the very file read,
    // even if the path is replaced meanwhile.
    if (::fstat(source.get(), &st) != 0) {
        setError(error, "cannot read", from, errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        setError(error, "cannot copy", from, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        return false;
    }
    // An early answer before any bytes are copied; the naming step below repeats the check
    // atomically.
    if (exists(to)) {
        setError(error, "cannot copy " + from + " to", to, EEXIST);
        return false;
    }
    const std::string directory = directoryOf(to);
    const auto slash = to.find_last_of('/');
    const std::string base = slash == std::string::npos ? to : to.substr(slash + 1);
    const unsigned mode = unsigned(st.st_mode) & 07777;
    std::string temporary;
    UniqueFd target = createTemporary(directory, base, mode, temporary);
    if (!target) {
        setError(error, "cannot create a temporary file for", to, errno);
        return false;
    }
    int code = 0;
    // Undoes the effect of the umask on the mode given to open.
    if (::fchmod(target.get(), mode) != 0) code = errno;
    char buffer[65536];
    // A fixed buffer keeps memory use independent of the file's size. A read cut short by a signal
    // is repeated; a result of 0 is the end of the file.
    while (code == 0) {
        ssize_t got = ::read(source.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            code = errno;
            break;
        }
        if (got == 0) break;
        if (!writeAll(target.get(), std::string_view(buffer, size_t(got)))) code = errno ? errno : EIO;
    }
    // Flushed before it is named, so that a system crash cannot leave `to` standing with only part
    // of the bytes.
    if (code == 0 && ::fsync(target.get()) != 0) code = errno;
    // Named while still locked (see writeFileAtomically).
    if (code == 0 && ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        code = errno;
        // A file system without the flag: a hard link takes the name only when it is free.
        if (code == EINVAL) code = ::link(temporary.c_str(), to.c_str()) == 0 ? 0 : errno;
    }
    ::unlink(temporary.c_str());
    if (int closed = target.close(); closed != 0 && code == 0) code = closed;
    if (code != 0) {
        setError(error, "cannot copy " + from + " to", to, code);
        return false;
    }
    fsyncDirectory(directory);
    return true;
}

std::optional<std::string> FileUtil::readFile(const std::string& path, std::string* error) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        setError(error, "cannot open", path, errno);
        return std::nullopt;
    }
    struct stat st;
    // Opening a directory for reading succeeds and only the read would fail, so it is turned away
    // here.
    if (::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode)) {
        setError(error, "cannot read", path, EISDIR);
        return std::nullopt;
    }
    std::string out;
    if (st.st_size > 0) out.reserve(size_t(st.st_size));
    char buffer[65536];
    // Reads to the end of the file instead of trusting st_size, which is 0 for files such as those
    // in /proc and out of date when the file grows.
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            setError(error, "cannot read", path, errno);
            return std::nullopt;
        }
        if (got == 0) break;
        out.append(buffer, size_t(got));
    }
    return out;
}

bool FileUtil::writeFileAtomically(const std::string& path, std::string_view contents, std::optional<unsigned> mode,
                                   std::string* error, bool durable, bool removesStaleTemporaries) {
    // Such a path has no last component to name the file or its temporary.
    if (path.empty() || path.back() == '/') {
        if (error) *error = "cannot write a file at \"" + path + "\"";
        return false;
    }
    std::string directory = directoryOf(path);
    std::string base = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    if (removesStaleTemporaries) pf::removeStaleTemporaries(directory, base);
    // A result of 0 or more is final: 0 is success, anything above is an error number. Only -1
    // falls through to the named temporary below, which starts over with the full contents.
    if (int code = writeThroughUnnamedFile(directory, path, base, contents, mode, durable); code >= 0) {
        if (code != 0) {
            setError(error, "cannot write", path, code);
            return false;
        }
        if (durable) fsyncDirectory(directory);
        return true;
    }
    std::string temporary;
    UniqueFd fd = createTemporary(directory, base, mode ? *mode : 0666, temporary);
    if (!fd) {
        setError(error, "cannot create a temporary file for", path, errno);
        return false;
    }
    int code = 0;
    if (mode && ::fchmod(fd.get(), *mode) != 0) code = errno;
    if (code == 0 && !FileUtil::writeAll(fd.get(), contents)) code = errno;
    if (code == 0 && durable && ::fsync(fd.get()) != 0) code = errno;
    // The temporary takes its name while still locked, so that a sweep never takes it for a crashed writer's.
    if (code == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) code = errno;
    // Closing releases the lock, so it has to come after the rename.
    if (int closed = fd.close(); closed != 0 && code == 0) code = closed;
    if (code != 0) {
        ::unlink(temporary.c_str());
        setError(error, "cannot write", path, code);
        return false;
    }
    if (durable) fsyncDirectory(directory);
    return true;
}

void FileUtil::removeStaleTemporaries(const std::string& directory) {
    // The pf:: qualifier selects the free function above; the plain name would find this
    // one-parameter method instead and fail to compile.
    pf::removeStaleTemporaries(directory, std::nullopt);
}

std::optional<unsigned> FileUtil::permissions(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // The mask drops the file type: a regular file's st_mode of 0100644 gives 0644.
    return unsigned(st.st_mode & 07777);
}

std::optional<double> FileUtil::modificationDate(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // The whole seconds are moved to the reference date first and the fraction added last;
    // 500000000 nanoseconds add 0.5.
    return double(st.st_mtim.tv_sec) - kTimeIntervalBetween1970AndReferenceDate + double(st.st_mtim.tv_nsec) / 1e9;
}

std::string FileUtil::join(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    if (name.empty()) return directory;
    bool slashEnd = directory.back() == '/';
    bool slashStart = name.front() == '/';
    // Drops one slash only: "a/" and "/b" give "a/b", while "a//" and "/b" give "a//b".
    if (slashEnd && slashStart) return directory + name.substr(1);
    if (slashEnd || slashStart) return directory + name;
    return directory + "/" + name;
}

// A trailing slash counts as the last one, so "a/b/" gives "a/b" and not "a".
std::string FileUtil::directoryOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool FileUtil::writeAll(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    size_t size = bytes.size();
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as failure, since repeating it could loop forever. After a
        // short write, say 4 of 10 bytes, the next round offers the remaining 6.
        if (written <= 0) return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace pf
