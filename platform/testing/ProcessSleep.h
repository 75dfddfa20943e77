// Whether a process sleeps with nothing of its own to wake it, read from /proc: a test proves "no timer" by the state
// the process is in, without watching it for a while of real time.
#pragma once

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace pf {

namespace processsleep {

inline std::string readProcFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> procEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        }
        ::closedir(dir);
    }
    return names;
}

// The number after `field` in a /proc status text; -1 when absent.
inline long long statusField(const std::string& status, const std::string& field) {
    const auto at = status.find("\n" + field + ":");
    return at == std::string::npos ? -1 : std::atoll(status.c_str() + at + field.size() + 2);
}

// Whether the system call a thread is blocked in (a line of /proc/PID/task/TID/syscall: the number, six arguments,
// the stack and instruction pointers; "running" for a thread that runs) waits without a time-out; else what it is.
inline bool waitsWithoutTimeout(const std::string& line, std::string* what) {
    if (line.rfind("running", 0) == 0) {
        *what = "running";
        return false;
    }
    std::istringstream in(line);
    long number = -1;
    in >> number;
    std::uint64_t args[6] = {};
    for (auto& arg : args) {
        std::string word;
        in >> word;
        arg = std::strtoull(word.c_str(), nullptr, 0);
    }
    const auto timeoutMs = [](std::uint64_t arg) { return static_cast<std::int32_t>(arg); }; // an int argument
    std::ostringstream said;
    said << "system call " << number;
#if defined(__x86_64__)
    switch (number) {
    case 0:   // read
    case 45:  // recvfrom
    case 47:  // recvmsg
    case 43:  // accept
    case 288: // accept4
    case 34:  // pause
    case 130: // rt_sigsuspend
    case 61:  // wait4
    case 247: // waitid
        return true;
    case 7: // poll: the time-out in milliseconds, negative for none
        if (timeoutMs(args[2]) < 0) return true;
        said << " (poll) with a time-out of " << timeoutMs(args[2]) << " ms";
        break;
    case 232: // epoll_wait
    case 281: // epoll_pwait
        if (timeoutMs(args[3]) < 0) return true;
        said << " (epoll_wait) with a time-out of " << timeoutMs(args[3]) << " ms";
        break;
    case 441: // epoll_pwait2: a timespec, none when NULL
        if (args[3] == 0) return true;
        said << " (epoll_pwait2) with a time-out";
        break;
    case 271: // ppoll
    case 128: // rt_sigtimedwait
        if (args[2] == 0) return true;
        said << (number == 271 ? " (ppoll)" : " (rt_sigtimedwait)") << " with a time-out";
        break;
    case 23:  // select
    case 270: // pselect6
        if (args[4] == 0) return true;
        said << " (select) with a time-out";
        break;
    case 202: { // futex: the waiting operations take a time-out, none when NULL
        const std::uint64_t op = args[1] & ~std::uint64_t(128 | 256); // less FUTEX_PRIVATE_FLAG, FUTEX_CLOCK_REALTIME
        const bool waits = op == 0 || op == 6 || op == 9 || op == 11; // WAIT, LOCK_PI, WAIT_BITSET, WAIT_REQUEUE_PI
        if (waits && args[3] == 0) return true;
        said << " (futex operation " << op << ")" << (waits ? " with a time-out" : "");
        break;
    }
    case 449: // futex_waitv
        if (args[3] == 0) return true;
        said << " (futex_waitv) with a time-out";
        break;
    case 35:  // nanosleep
    case 230: // clock_nanosleep
        said << " (a sleep)";
        break;
    default:
        break;
    }
#else
    said << " (only x86_64's system calls are known)";
#endif
    *what = said.str();
    return false;
}

struct Look {
    std::map<std::string, long long> switches; // by thread: its context switches, voluntary or not
    std::string why;                           // empty when every thread waits without a time-out
};

inline Look look(pid_t pid, pid_t except) {
    Look seen;
    const std::string proc = "/proc/" + std::to_string(pid);
    for (const auto& tid : procEntries(proc + "/task")) {
        if (except != 0 && tid == std::to_string(except)) continue;
        const std::string task = proc + "/task/" + tid;
        const std::string status = readProcFile(task + "/status");
        const long long voluntary = statusField(status, "voluntary_ctxt_switches");
        const long long other = statusField(status, "nonvoluntary_ctxt_switches");
        std::string syscall = readProcFile(task + "/syscall");
        std::string what;
        if (voluntary < 0 || other < 0 || syscall.empty()) {
            what = "unreadable";
        } else if (waitsWithoutTimeout(syscall, &what)) {
            seen.switches[tid] = voluntary + other;
            continue;
        }
        if (seen.why.empty()) {
            std::string name = readProcFile(task + "/comm");
            if (!name.empty() && name.back() == '\n') name.pop_back();
            seen.why = "thread " + tid + " (" + name + "): " + what;
        }
    }
    if (seen.switches.empty() && seen.why.empty()) seen.why = "no thread";
    // A timer the threads do not wait on with a time-out: an armed timerfd, a POSIX timer.
    for (const auto& fd : procEntries(proc + "/fd")) {
        char target[256];
        const ssize_t n = ::readlink((proc + "/fd/" + fd).c_str(), target, sizeof target - 1);
        if (n <= 0 || std::string(target, static_cast<std::size_t>(n)) != "anon_inode:[timerfd]") continue;
        const std::string info = readProcFile(proc + "/fdinfo/" + fd);
        const std::string disarmed = "it_value: (0, 0)";
        const auto at = info.find("it_value: (");
        if (at != std::string::npos && info.compare(at, disarmed.size(), disarmed) != 0 && seen.why.empty())
            seen.why = "descriptor " + fd + ": an armed timerfd";
    }
    if (readProcFile(proc + "/timers").find("ID:") != std::string::npos && seen.why.empty()) seen.why = "a POSIX timer";
    return seen;
}

} // namespace processsleep

// Whether the process sleeps with nothing of its own to wake it: every thread (but `except`, the one looking when
// the process is the caller's) blocked in a system call that waits without a time-out (poll and epoll_wait with an
// infinite one, a futex or rt_sigtimedwait without one, accept, read, pause, ...), no timerfd armed, no POSIX timer.
// Such a process wakes only for something from outside (a connection, a signal, another process). The threads are
// looked at twice, and none may have switched in between, so they were all asleep at one time. When not, `why`
// tells the first thing seen that may wake it ("thread 1234 (name): system call 230 (a sleep)"). Not seen: an
// alarm() or setitimer() timer, and a descriptor's own time-out (SO_RCVTIMEO).
inline bool sleepsWithoutTimeout(pid_t pid, std::string* why = nullptr, pid_t except = 0) {
    const auto first = processsleep::look(pid, except);
    auto result = first;
    if (first.why.empty()) {
        const auto second = processsleep::look(pid, except);
        result = second;
        if (second.why.empty() && second.switches != first.switches) result.why = "a thread woke between two looks";
    }
    if (why) *why = result.why;
    return result.why.empty();
}

} // namespace pf
