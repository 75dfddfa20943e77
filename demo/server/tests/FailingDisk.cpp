// A library the process tests preload into demo_server (LD_PRELOAD) to make its disk fail as a failing or a full disk
// does, below SQLite and the log. It fails the files whose path (as the kernel names an open descriptor, links
// followed) starts with KM_FAILING_DISK_UNDER (a folder, the start of a name, or one file's whole path):
// - reads that reach past KM_FAILING_DISK_READS_PAST bytes (read, pread, pread64) with EIO, as a damaged disk does;
// - with KM_FAILING_DISK_FULL set, every write (write, pwrite, pwrite64, writev, fallocate, posix_fallocate) with
//   ENOSPC, as a full one does;
// from the start or, with KM_FAILING_DISK_TRIGGER set, only while the file it names exists (a disk that fails while
// the server runs). Every other file (the standard error going to a file of the test's elsewhere, say) is left alone.
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "demo/server/tests/Preloading.h"

namespace {

using preloading::real;

// Read once at load, before the program's threads run.
char gUnder[PATH_MAX];
char gTrigger[PATH_MAX];
long long gReadsPast = -1;
bool gFull = false;

__attribute__((constructor)) void loaded() {
    if (const char* under = std::getenv("KM_FAILING_DISK_UNDER")) {
        if (!::realpath(under, gUnder)) {
            std::strncpy(gUnder, under, sizeof gUnder - 1);
        }
    }
    preloading::setting("KM_FAILING_DISK_TRIGGER", gTrigger);
    if (const char* past = std::getenv("KM_FAILING_DISK_READS_PAST")) {
        gReadsPast = std::atoll(past);
    }
    gFull = std::getenv("KM_FAILING_DISK_FULL") != nullptr;
}

// Whether the disk fails now for the descriptor: it names a file under the path, and the trigger (where one is named)
// exists.
bool failing(int fd) {
    if (!gUnder[0] || fd < 0 || (gTrigger[0] && ::access(gTrigger, F_OK) != 0)) {
        return false;
    }
    char link[64], target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) {
        return false;
    }
    target[n] = '\0';
    return std::strncmp(target, gUnder, std::strlen(gUnder)) == 0;
}

bool readFails(int fd, long long offset, size_t count) {
    return gReadsPast >= 0 && offset + static_cast<long long>(count) > gReadsPast && failing(fd);
}

bool writeFails(int fd) {
    return gFull && failing(fd);
}

} // namespace

extern "C" {

ssize_t read(int fd, void* buffer, size_t count) {
    if (gReadsPast >= 0 && readFails(fd, ::lseek(fd, 0, SEEK_CUR), count)) {
        errno = EIO;
        return -1;
    }
    return real<ssize_t (*)(int, void*, size_t)>("read")(fd, buffer, count);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    if (readFails(fd, offset, count)) {
        errno = EIO;
        return -1;
    }
    return real<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off64_t offset) {
    if (readFails(fd, offset, count)) {
        errno = EIO;
        return -1;
    }
    return real<ssize_t (*)(int, void*, size_t, off64_t)>("pread64")(fd, buffer, count, offset);
}

ssize_t write(int fd, const void* buffer, size_t count) {
    if (writeFails(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return real<ssize_t (*)(int, const void*, size_t)>("write")(fd, buffer, count);
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    if (writeFails(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(fd, buffer, count, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off64_t offset) {
    if (writeFails(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return real<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64")(fd, buffer, count, offset);
}

ssize_t writev(int fd, const iovec* parts, int count) {
    if (writeFails(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return real<ssize_t (*)(int, const iovec*, int)>("writev")(fd, parts, count);
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
    if (writeFails(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return real<int (*)(int, int, off_t, off_t)>("fallocate")(fd, mode, offset, length);
}

int posix_fallocate(int fd, off_t offset, off_t length) {
    if (writeFails(fd)) {
        return ENOSPC;
    }
    return real<int (*)(int, off_t, off_t)>("posix_fallocate")(fd, offset, length);
}

} // extern "C"
