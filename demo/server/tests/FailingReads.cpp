// A library the process tests preload into demo_server (LD_PRELOAD) to make a disk's reads fail while it runs: once
// the file KM_FAILING_READS names exists, every read of the file KM_FAILING_READS_OF (by its path) that reaches past
// KM_FAILING_READS_PAST bytes answers an I/O error (EIO), as a failing disk does; until then, and for every other
// file, reads pass to the C library.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Read once at load, before the program's threads run.
char gTrigger[4096];
char gTarget[4096];
long long gPast = 0;

template <typename Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void loaded() {
    if (const char* trigger = std::getenv("KM_FAILING_READS")) {
        std::strncpy(gTrigger, trigger, sizeof gTrigger - 1);
    }
    if (const char* target = std::getenv("KM_FAILING_READS_OF")) {
        std::strncpy(gTarget, target, sizeof gTarget - 1);
    }
    if (const char* past = std::getenv("KM_FAILING_READS_PAST")) {
        gPast = std::atoll(past);
    }
}

// Whether a read of `count` bytes at `offset` of the descriptor fails.
bool fails(int fd, long long offset, size_t count) {
    if (!gTrigger[0] || !gTarget[0] || offset + static_cast<long long>(count) <= gPast ||
        ::access(gTrigger, F_OK) != 0) {
        return false;
    }
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0) {
        return false;
    }
    path[n] = '\0';
    return std::strcmp(path, gTarget) == 0;
}

} // namespace

extern "C" {

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    if (fails(fd, offset, count)) {
        errno = EIO;
        return -1;
    }
    return real<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off64_t offset) {
    if (fails(fd, offset, count)) {
        errno = EIO;
        return -1;
    }
    return real<ssize_t (*)(int, void*, size_t, off64_t)>("pread64")(fd, buffer, count, offset);
}

ssize_t read(int fd, void* buffer, size_t count) {
    if (gTrigger[0] && fails(fd, ::lseek(fd, 0, SEEK_CUR), count)) {
        errno = EIO;
        return -1;
    }
    return real<ssize_t (*)(int, void*, size_t)>("read")(fd, buffer, count);
}

} // extern "C"
