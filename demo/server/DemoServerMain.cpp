// demo_server: the demo fixture (the seeded app server, the media server and the SDK hosts) as a program of its
// own, for the app's window to talk to. It listens on loopback ports, writes the Info keys naming them to the file
// given, as the "KM_INFO_<Key>=value" lines the app reads from its environment, together with the demo's device
// position (unless the environment gives one), and answers until SIGTERM or SIGINT, logging each frame or request
// nothing answered on one line of the standard error. With --ports it takes the ports that file names when they are
// free (the addresses an app stored in a former run stay valid) and writes the ports it took there.
//   demo_server <info-file> [--seed <seed.json>] [--media <folder>] [--ports <file>]
#include <signal.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo/fixture/DemoServers.h"
#include "platform/foundation/FileUtil.h"

extern char** environ;

namespace {

int usage() {
    std::fprintf(stderr, "usage: demo_server <info-file> [--seed <seed.json>] [--media <folder>] [--ports <file>] "
                         "[--state <file>]\n");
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

// Logs the entries of the list past those logged before.
void logNew(const std::vector<std::string>& entries, std::size_t& logged, const char* what) {
    for (; logged < entries.size(); ++logged) {
        std::string line = entries[logged];
        for (char& c : line) {
            if (c == '\n' || c == '\r') {
                c = ' ';
            }
        }
        if (line.size() > 300) {
            line = line.substr(0, 300) + "...";
        }
        std::fprintf(stderr, "demo_server: unanswered %s: %s\n", what, line.c_str());
    }
    std::fflush(stderr);
}

} // namespace

int main(int argc, char** argv) {
    std::string infoFile;
    std::string seed = KM_DEMO_SEED;
    std::string media = KM_DEMO_MEDIA_DIR;
    std::string portsFile;
    std::string stateFile;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if ((arg == "--seed" || arg == "--media" || arg == "--ports" || arg == "--state") && i + 1 < argc) {
            (arg == "--seed"    ? seed
             : arg == "--media" ? media
             : arg == "--ports" ? portsFile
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
    // SIGTERM and SIGINT are taken by sigtimedwait below; every thread the servers start inherits the mask.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    demo::DemoServers servers(seed, media, readPorts(portsFile), stateFile);
    if (!servers.loadError().empty()) {
        std::fprintf(stderr, "demo_server: the seed %s did not load: %s\n", seed.c_str(), servers.loadError().c_str());
        return 1;
    }
    if (!portsFile.empty()) {
        const auto ports = servers.ports();
        const std::string line = std::to_string(ports.app) + " " + std::to_string(ports.media) + " " +
                                 std::to_string(ports.sdk) + " " + std::to_string(ports.sdkTLS) + "\n";
        if (!pf::FileUtil::writeFileAtomically(portsFile, line)) {
            std::fprintf(stderr, "demo_server: cannot write %s\n", portsFile.c_str());
        }
    }
    // The demo's device position, unless the environment gives one (or asks for none with an empty value).
    for (const auto& [key, value] : {std::pair{"KM_INFO_ZRSimulatedLatitude", demo::DemoServers::kLatitude},
                                     std::pair{"KM_INFO_ZRSimulatedLongitude", demo::DemoServers::kLongitude}}) {
        ::setenv(key, value, 0);
    }
    // The fixture pointed the Info keys at itself through the environment: those lines are the file.
    std::string lines;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "KM_INFO_", 8) == 0) {
            lines += *e;
            lines += '\n';
        }
    }
    if (!pf::FileUtil::writeFileAtomically(infoFile, lines)) {
        std::fprintf(stderr, "demo_server: cannot write %s\n", infoFile.c_str());
        return 1;
    }
    std::fprintf(stderr, "demo_server: app server on 127.0.0.1:%u, media on %s; Info keys in %s\n",
                 unsigned(servers.appServer.port()), servers.mediaURL().c_str(), infoFile.c_str());
    std::fflush(stderr);

    // What became of the state file: a line when it was set aside, for each entry left out of it, and when writes
    // fail and work again.
    std::size_t noted = 0;
    auto logState = [&] {
        const auto lines = servers.stateLog();
        for (; noted < lines.size(); ++noted) {
            std::fprintf(stderr, "demo_server: %s\n", lines[noted].c_str());
        }
        std::fflush(stderr);
    };
    logState();
    std::size_t frames = 0, requests = 0;
    timespec tick{0, 200 * 1000 * 1000};
    for (;;) {
        int sig = sigtimedwait(&stop, nullptr, &tick);
        logState();
        logNew(servers.unseeded(), frames, "frame");
        logNew(servers.unrouted(), requests, "request");
        if (sig == SIGTERM || sig == SIGINT) {
            break;
        }
    }
    std::fprintf(stderr, "demo_server: stopped\n");
    return 0;
}
