// The process's open descriptors, threads and processor time, and a way to use its descriptors up, for tests of
// servers that must give back what they take and keep going when the system says no.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace pf {

// The entries of a folder of /proc/self ("fd", "task"); -1 when it cannot be read.
inline int procEntryCount(const char* folder) {
    DIR* dir = ::opendir((std::string("/proc/self/") + folder).c_str());
    if (!dir) return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(dir);
    return count;
}

// Open descriptors, not counting the one that reads them.
inline int openDescriptorCount() { return procEntryCount("fd") - 1; }
inline int threadCount() { return procEntryCount("task"); }

// What each of the process's descriptors points at ("/path/of/file", "socket:[inode]", ...); false when they cannot
// be read.
inline bool forEachDescriptorTarget(const std::function<void(const std::string& target)>& each) {
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return false;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        char target[PATH_MAX];
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        if (length > 0) each(std::string(target, static_cast<std::size_t>(length)));
    }
    ::closedir(dir);
    return true;
}

// How many of the process's descriptors are open on the file (a server may let go of a file it answered with a
// little after its client has read the last byte); -1 when they cannot be read.
inline int descriptorsOpenOn(const std::string& path) {
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) return -1;
    int count = 0;
    if (!forEachDescriptorTarget([&](const std::string& target) { count += target == resolved ? 1 : 0; })) return -1;
    return count;
}

// How many of the process's descriptors are TCP sockets of a connection with the port at either end (a server's
// connections and, in the same process, its clients' sockets), its listening socket left out: what a server's
// connections hold, whatever else the process opens or closes meanwhile. -1 when they cannot be read.
inline int connectionSocketsOn(int port) {
    std::set<unsigned long> sockets; // the inodes of the process's sockets
    const bool read = forEachDescriptorTarget([&](const std::string& target) {
        unsigned long inode = 0;
        if (std::sscanf(target.c_str(), "socket:[%lu]", &inode) == 1) sockets.insert(inode);
    });
    if (!read) return -1;
    // A line of the kernel's TCP tables: "sl local_address rem_address st ...", addresses as "ADDRESS:PORT" in hex,
    // the state 0A for a listening socket, the inode tenth.
    int count = 0;
    for (const char* table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
        std::ifstream lines(table);
        std::string line;
        std::getline(lines, line); // the heading
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
            unsigned long inode = 0;
            if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
                  inode)) {
                continue;
            }
            const auto portOf = [](const std::string& address) {
                return std::strtol(address.c_str() + address.rfind(':') + 1, nullptr, 16);
            };
            if (state != "0A" && sockets.count(inode) && (portOf(local) == port || portOf(remote) == port)) ++count;
        }
    }
    return count;
}

// Processor time the process took so far (user and system), in seconds.
inline double processorSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// While it lives, the process has no descriptor to spare: the soft limit is lowered to a little past the highest one
// open and every free one below it is taken. release() (or the end) gives them back and restores the limit.
class DescriptorsUsedUp {
public:
    DescriptorsUsedUp() {
        ::getrlimit(RLIMIT_NOFILE, &mLimit);
        int highest = 0;
        if (DIR* dir = ::opendir("/proc/self/fd")) {
            while (const dirent* entry = ::readdir(dir)) {
                highest = std::max(highest, std::atoi(entry->d_name));
            }
            ::closedir(dir);
        }
        rlimit lowered = mLimit;
        lowered.rlim_cur = static_cast<rlim_t>(highest + 32);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
            mTaken.push_back(fd);
        }
    }
    ~DescriptorsUsedUp() { release(); }
    DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
    DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;

    void release() {
        for (int fd : mTaken) ::close(fd);
        mTaken.clear();
        ::setrlimit(RLIMIT_NOFILE, &mLimit);
    }

private:
    rlimit mLimit{};
    std::vector<int> mTaken;
};

} // namespace pf
