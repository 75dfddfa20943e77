// A library the process tests preload into demo_server (LD_PRELOAD): it passes every write to the environment
// (setenv, unsetenv, putenv, clearenv) on to the C library and appends a line on it to the file that
// KM_ENVIRONMENT_WRITES names: "<call> <name> with <n> threads", n the threads the process had then. A write while
// more than one runs races with any thread reading the environment (a time-zone lookup, the TLS library). The file
// starts with "loaded", so a test tells an empty report from a library that was never loaded.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "demo/server/tests/Preloading.h"

namespace {

using preloading::real;

// The file's name, read once at load (before any write the program makes).
char gReport[4096];

// The process's threads: the 20th field of /proc/self/stat; 0 when it cannot be read.
long threadCount() {
    const int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    char stat[1024] = {};
    const ssize_t n = ::read(fd, stat, sizeof stat - 1);
    ::close(fd);
    const char* field = n > 0 ? std::strrchr(stat, ')') : nullptr; // the program's name may hold anything
    for (int i = 2; field && i < 20; ++i) {
        field = std::strchr(field + 1, ' ');
    }
    return field ? std::strtol(field + 1, nullptr, 10) : 0;
}

void report(const std::string& line) {
    if (!gReport[0]) {
        return;
    }
    const int fd = ::open(gReport, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        [[maybe_unused]] ssize_t n = ::write(fd, line.data(), line.size());
        ::close(fd);
    }
}

void written(const char* call, const char* name) {
    std::string key = name ? name : "";
    key = key.substr(0, key.find('='));
    report(std::string(call) + " " + key + " with " + std::to_string(threadCount()) + " threads\n");
}

__attribute__((constructor)) void loaded() {
    preloading::setting("KM_ENVIRONMENT_WRITES", gReport);
    report("loaded\n");
}

} // namespace

extern "C" {

int setenv(const char* name, const char* value, int overwrite) noexcept {
    written("setenv", name);
    return real<int (*)(const char*, const char*, int)>("setenv")(name, value, overwrite);
}

int unsetenv(const char* name) noexcept {
    written("unsetenv", name);
    return real<int (*)(const char*)>("unsetenv")(name);
}

int putenv(char* entry) noexcept {
    written("putenv", entry);
    return real<int (*)(char*)>("putenv")(entry);
}

int clearenv() noexcept {
    written("clearenv", "");
    return real<int (*)()>("clearenv")();
}

} // extern "C"
