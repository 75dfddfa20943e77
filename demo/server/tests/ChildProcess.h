// Processes a test starts, tied to the test: each leads a process group of its own, which the test ends at its
// tear-down (endGroup), and gets SIGKILL from the kernel when the test's process ends in any other way (a crash, an
// exit inside a library, a signal, SIGKILL) through the parent-death signal, so none outlives the test. Start them
// from the test's main thread: the parent-death signal follows the thread that started the process.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/RealTimeWait.h"

extern char** environ;

namespace demo_tests {

// The program's path: a name without a slash is looked up in PATH.
inline std::string programPath(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        return name;
    }
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= dirs.size();) {
        std::size_t end = dirs.find(':', at);
        end = end == std::string::npos ? dirs.size() : end;
        std::string candidate = dirs.substr(at, end - at) + "/" + name;
        if (end > at && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        at = end + 1;
    }
    return name;
}

// The process with `args` (args[0] a path or a name in PATH), the environment with each of extraEnv's names given its value (a second
// entry of a name would not count: a program reads the first). Its standard input is /dev/null; its standard output
// and error go to `output` (appended) when one is named, to the pipe `outputPipe` when that is not -1, else where the
// test's go. -1 when it could not be started.
inline pid_t startChild(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
                        const std::string& output = {}, int outputPipe = -1) {
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env(extraEnv);
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const auto& extra : extraEnv) {
            replaced = replaced || nameOf(extra) == nameOf(entry);
        }
        if (!replaced) {
            env.push_back(std::move(entry));
        }
    }
    if (args.empty()) {
        return -1;
    }
    const std::string program = programPath(args[0]);
    std::vector<char*> argv, envp;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    for (auto& e : env) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);
    // The child says through this pipe why it could not run the program; a pipe closed by exec says it runs.
    int failure[2];
    if (::pipe2(failure, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls safe after a fork in a threaded process from here on.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(127); // the test ended before the signal was armed
        }
        int in = ::open("/dev/null", O_RDONLY);
        if (in >= 0) {
            ::dup2(in, 0);
        }
        int out = !output.empty() ? ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644) : outputPipe;
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::execve(program.c_str(), argv.data(), envp.data());
        int error = errno;
        [[maybe_unused]] ssize_t n = ::write(failure[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(failure[1]);
    if (pid < 0) {
        ::close(failure[0]);
        return -1;
    }
    // The leader's group set from here too, so that endGroup reaches it even before the child has run.
    ::setpgid(pid, pid);
    int error = 0;
    ssize_t n;
    do {
        n = ::read(failure[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(failure[0]);
    if (n > 0) {
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

// The exit status (128 + the signal for one that ended it), or -1 when it still runs after `seconds` (a safety
// limit: the wait ends as soon as the process has).
inline int waitExit(pid_t pid, double seconds) {
    int status = 0;
    pid_t got = 0;
    pf::waitInRealTime([&] { return (got = ::waitpid(pid, &status, WNOHANG)) != 0; }, seconds);
    if (got != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Ends the process group a started process leads (what it started in turn included), and reaps the leader if it is
// still the test's (a killed process ends at once: the fixed limit holds when the program's own is spent).
inline void endGroup(pid_t pid) {
    if (pid <= 0) {
        return;
    }
    ::kill(-pid, SIGKILL);
    waitExit(pid, pf::kRealTimeSafetyLimit);
}

// Runs a program to its end and answers its exit status (-1 when it did not end within `seconds`: it is ended), its
// standard output and error in `output` when asked.
inline int runChild(const std::vector<std::string>& args, double seconds, std::string* output = nullptr) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t pid = startChild(args, {}, {}, pipe[1]);
    ::close(pipe[1]);
    if (pid < 0) {
        ::close(pipe[0]);
        return -1;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    bool open = true;
    while (open) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd p{pipe[0], POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready > 0) {
            char buf[4096];
            ssize_t n = ::read(pipe[0], buf, sizeof buf);
            if (n > 0 && output) {
                output->append(buf, static_cast<std::size_t>(n));
            }
            open = n > 0 || (n < 0 && errno == EINTR);
        }
    }
    ::close(pipe[0]);
    // Its output ended: it is ending (waited for up to the safety limit, which a busy machine does not reach).
    int status = open ? -1 : waitExit(pid, pf::realTimeSafetyLimit());
    if (status < 0) {
        endGroup(pid);
    }
    return status;
}

} // namespace demo_tests
