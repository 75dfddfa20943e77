// demo_server: the demo fixture (the seeded app server, the media server and the SDK hosts) as a program of its own,
// for the app's window to talk to. It listens on loopback ports, writes the Info keys naming them to the file given, as
// the "KM_INFO_<Key>=value" lines the app reads from its environment, together with the demo's device position (unless
// the environment gives one) and the other KM_INFO_ entries of its own environment, and answers until SIGTERM, SIGINT,
// SIGHUP (a terminal closed) or SIGQUIT, each a stop, logging each frame or request nothing answered on one line of the
// standard error; SIGPIPE never ends it. With --ports it takes the ports that file names when they are free (the
// addresses an app stored in a former run stay valid) and writes the ports it took there. With --state it keeps what
// people change in that SQLite database, and only one demo_server at a time runs on a state: the first holds a lock on
// "<state>.lock" (the kernel lets go of it when the process ends, however it ends), and a second one says who holds it
// and exits with status 3, as does one whose lock cannot be made (a read-only folder: a state is served only where its
// changes can be kept). It serves as a small real server does: no frame or request is kept, frames and unread replies
// are bounded (DemoServers::serveBounded), and what it logs from a client is escaped. With --log its log goes to that
// file (made anew, the logs of the five launches before kept as <file>.1 to <file>.5; the standard error goes there
// too), bounded in size and in lines of one kind a minute (ServerLog); a start that fails says why on the standard
// error it was started with first (whoever started it sees it even when the log's folder is full), then in the log.
// Idle, it sleeps: the main thread wakes for a signal, or when a count of lines left out of the log is due. It never
// writes its environment (a thread of its servers may read it meanwhile): the Info file is made from the values
// themselves.
//   demo_server <info-file> [--seed <seed.json>] [--media <folder>] [--ports <file>] [--state <file>] [--log <file>]
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "demo/servers/DemoServers.h"
#include "demo/servers/ServerLog.h"
#include "platform/base/Clock.h"
#include "platform/foundation/FileUtil.h"

extern char** environ;

namespace {

int usage() {
    std::fprintf(stderr, "usage: demo_server <info-file> [--seed <seed.json>] [--media <folder>] [--ports <file>] "
                         "[--state <file>] [--log <file>]\n");
    return 2;
}

// The ports file: "app media sdk sdk-tls", four numbers on one line. Missing or unreadable: any ports.
demo::DemoServers::Ports readPorts(const std::string& file) {
    demo::DemoServers::Ports ports;
    if (file.empty()) {
        return ports;
    }
    if (auto text = pf::FileUtil::readFile(file)) {
        int app = 0, media = 0, sdk = 0, tls = 0;
        if (std::sscanf(text->c_str(), "%d %d %d %d", &app, &media, &sdk, &tls) == 4) {
            ports = {app, media, sdk, tls};
        }
    }
    return ports;
}

// The signals that stop it, each as SIGTERM does: what the run answered is kept, its file looked at first.
constexpr int kStops[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// The log once it is open; the standard error before.
demo::ServerLog* gLog = nullptr;

void logLine(const std::string& line) {
    if (gLog) {
        gLog->write(line);
        return;
    }
    std::fprintf(stderr, "demo_server: %s\n", line.c_str());
    std::fflush(stderr);
}

// Takes the state's lock, or says who holds it: the descriptor that holds it (kept open for the whole run), or -1.
int lockState(const std::string& stateFile) {
    const std::string path = stateFile + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        logLine("cannot open the lock " + path + ": " + std::strerror(errno) +
                " (a state is served only from a folder the server can write: its changes are kept there)");
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        char pid[32] = {};
        [[maybe_unused]] ssize_t n = ::pread(fd, pid, sizeof pid - 1, 0);
        const std::string holder = pid[0] ? std::string(" (process ") + std::strtok(pid, "\n") + ")" : "";
        logLine(held ? "the state " + stateFile + " is in use by another demo_server" + holder +
                           ": one server per state; stop that one to start another on it"
                     : "cannot lock " + path + ": " + std::strerror(errno));
        ::close(fd);
        return -1;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        // The pid only names the holder in a refusal; the lock holds without it.
    }
    return fd;
}

} // namespace

int main(int argc, char** argv) {
    std::string infoFile;
    std::string seed = KM_DEMO_SEED;
    std::string media = KM_DEMO_MEDIA_DIR;
    std::string portsFile;
    std::string stateFile;
    std::string logFile;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if ((arg == "--seed" || arg == "--media" || arg == "--ports" || arg == "--state" || arg == "--log") &&
            i + 1 < argc) {
            (arg == "--seed"    ? seed
             : arg == "--media" ? media
             : arg == "--ports" ? portsFile
             : arg == "--log"   ? logFile
                                : stateFile) = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && infoFile.empty()) {
            infoFile = arg;
        } else {
            return usage();
        }
    }
    if (infoFile.empty()) {
        return usage();
    }
    // A server for many clients: every descriptor the system allows it, not a shell's default of 1,024.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    // SIGTERM, SIGINT, SIGHUP (the terminal closed) and SIGQUIT (stop) and SIGUSR1 (the log has a count due) are
    // taken by the wait below; every thread the servers start inherits the mask. SIGPIPE never ends it: a write to a
    // connection or a pipe whose reader is gone fails instead.
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t waits;
    sigemptyset(&waits);
    for (const int stop : kStops) {
        sigaddset(&waits, stop);
    }
    sigaddset(&waits, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &waits, nullptr);

    // One server per state: a second one would keep a copy of its own, and the last to write would win. (Its log is
    // opened after the lock, so that a second one leaves the first's log alone.)
    if (!stateFile.empty() && lockState(stateFile) < 0) {
        return 3;
    }
    demo::ServerLog log(logFile, demo::ServerLog::Limits(), true);
    if (!log.error().empty()) {
        std::fprintf(stderr, "demo_server: %s; logging to the standard error\n", log.error().c_str());
    }
    gLog = &log;
    const pthread_t mainThread = pthread_self();
    log.onPending([mainThread] { pthread_kill(mainThread, SIGUSR1); });

    demo::DemoServers servers(seed, media, readPorts(portsFile), stateFile, demo::DemoServers::InfoKeys::ValuesOnly);
    // A start that fails says why on the standard error it was started with first, before anything is written to the
    // log (whose folder may be full), then in the log.
    const std::string stateError = servers.stateError();
    const std::string seedError =
        servers.loadError().empty() ? std::string() : "the seed " + seed + " did not load: " + servers.loadError();
    if (!stateError.empty() || !seedError.empty()) {
        log.tellStarter(!stateError.empty() ? stateError : seedError);
    }
    // What became of the state at start: a line when it was set aside or taken in from a former state file, for
    // each entry left out of it (held to the rule of lines of one kind already: many entries left out take a few
    // lines and a count); later lines (writes failing and working again) come through serveBounded's log. The first
    // few are kept past the trim as the start's.
    const auto stateLines = servers.stateLog();
    for (std::size_t i = 0; i < stateLines.size(); ++i) {
        log.write(stateLines[i], i < demo::ServerLog::Limits().perKind);
    }
    servers.serveBounded(logLine);
    if (!stateError.empty()) {
        return 1; // its line is the state's, in the log already: the files are left as they were
    }
    if (!seedError.empty()) {
        logLine(seedError);
        return 1;
    }
    if (!portsFile.empty()) {
        const auto ports = servers.ports();
        const std::string line = std::to_string(ports.app) + " " + std::to_string(ports.media) + " " +
                                 std::to_string(ports.sdk) + " " + std::to_string(ports.sdkTLS) + "\n";
        if (!pf::FileUtil::writeFileAtomically(portsFile, line)) {
            logLine("cannot write " + portsFile);
        }
    }
    // The file: the KM_INFO_ entries of the environment (read only), the demo's device position unless the
    // environment gives one (or asks for none with an empty value), and the keys the fixture pointed at itself.
    std::vector<std::pair<std::string, std::string>> keys;
    auto set = [&keys](const std::string& key, const std::string& value, bool replace) {
        auto known = std::find_if(keys.begin(), keys.end(), [&](const auto& entry) { return entry.first == key; });
        if (known == keys.end()) {
            keys.emplace_back(key, value);
        } else if (replace) {
            known->second = value;
        }
    };
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const auto equals = entry.find('=');
        if (entry.rfind("KM_INFO_", 0) == 0 && equals != std::string::npos && equals > 8) {
            set(entry.substr(8, equals - 8), entry.substr(equals + 1), false); // a program reads the first
        }
    }
    set("ZRSimulatedLatitude", demo::DemoServers::kLatitude, false);
    set("ZRSimulatedLongitude", demo::DemoServers::kLongitude, false);
    for (const auto& [key, value] : servers.infoValues()) {
        set(key, value, true);
    }
    std::string lines;
    for (const auto& [key, value] : keys) {
        lines += "KM_INFO_" + key + "=" + value + "\n";
    }
    if (!pf::FileUtil::writeFileAtomically(infoFile, lines)) {
        log.tellStarter("cannot write " + infoFile);
        logLine("cannot write " + infoFile);
        return 1;
    }
    // Kept past the log's trim, as the state's lines at start are.
    log.write("app server on 127.0.0.1:" + std::to_string(servers.appServer.port()) + ", media on " +
                  servers.mediaURL() + "; Info keys in " + infoFile,
              true);

    // Asleep until a signal: a stop, or a count of left-out log lines that came due (its time is waited for).
    for (;;) {
        int sig = 0;
        if (auto due = log.nextDue()) {
            const double wait = std::max(0.0, *due - pf::Clock::monotonicTime());
            timespec until{static_cast<time_t>(wait), static_cast<long>((wait - std::floor(wait)) * 1e9)};
            sig = sigtimedwait(&waits, nullptr, &until);
        } else {
            sig = sigwaitinfo(&waits, nullptr);
        }
        log.writeDue();
        if (std::find(std::begin(kStops), std::end(kStops), sig) != std::end(kStops)) {
            break;
        }
    }
    logLine("stopped");
    return 0;
}
