// The demo's app server as demo_server runs it (DemoServers::serveBounded), against hostile clients on loopback:
// - the time of a request's reply (command 91, "Recommended users") alone, and while silent readers connect one
//   after the other, each sending 4,000 requests and reading nothing until the server closes it;
// - the process's memory (resident set, /proc/self/statm) before and after 300 frames of 1 MB (each past the frame
//   bound, so each closes its connection at its header) and 300 frames of the bound's size for a command nothing
//   answers (logged, not kept), their connections closed;
// - the processor time the idle server takes in the second that follows;
// - the time of a change (a follow, then its cancel, each written to the state file before its reply) on a state
//   file of 1, 4 and 16 MB (comments of 3,900 bytes; 16 MB is the file's bound, so the largest is just under it).
// The figures are printed after the table.
#include "bench/BenchMain.h"
#include "demo/fixture/DemoServers.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/UniqueFd.h"
#include "platform/testing/TempHome.h"
#include "platform/testing/FakeAppServer.h"
#include "platform/testing/LoopbackConnection.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    double aloneMedianMs = 0, aloneWorstMs = 0, floodMedianMs = 0, floodWorstMs = 0;
    int silentReadersClosed = 0;
    double rssBeforeMiB = 0, rssAfterHugeMiB = 0, rssAfterBoundMiB = 0, idleCpuPercent = 0;
} gFigures;

std::atomic<int> gLines{0};
// A change's time by the state file's size in MB: median and worst, in milliseconds.
std::map<int, std::pair<double, double>> gChangeMs;

demo::DemoServers& servers() {
    static demo::DemoServers* s = [] {
        auto* made = new demo::DemoServers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR);
        made->serveBounded([](const std::string&) { ++gLines; });
        return made;
    }();
    return *s;
}

// Writes what the server takes; false once it has closed the connection.
bool sendAll(int fd, const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool readFully(int fd, std::string& into, std::size_t count) {
    char buffer[65536];
    while (into.size() < count) {
        const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, count - into.size()), 0);
        if (n <= 0) {
            return false;
        }
        into.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

// One request and its reply on the connection: the time it took, in milliseconds.
double ask(int fd, const std::string& request = pf::FakeAppServer::frame(91, 1, R"({"currentPage":1,"pageSize":20})")) {
    const auto start = Clock::now();
    std::string reply;
    if (!sendAll(fd, request) || !readFully(fd, reply, 12)) {
        return -1;
    }
    const std::uint32_t length = static_cast<unsigned char>(reply[0]) | static_cast<unsigned char>(reply[1]) << 8 |
                                 static_cast<unsigned char>(reply[2]) << 16 |
                                 static_cast<std::uint32_t>(static_cast<unsigned char>(reply[3])) << 24;
    if (!readFully(fd, reply, length)) {
        return -1;
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::pair<double, double> medianAndWorst(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

double residentMiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

constexpr int kAsks = 200;

void ReplyAlone(benchmark::State& state) {
    const std::uint16_t port = servers().appServer.port();
    for (auto _ : state) {
        pf::UniqueFd client = pf::connectLoopback(port);
        std::vector<double> times;
        for (int i = 0; i < kAsks; ++i) {
            times.push_back(ask(client.get()));
        }
        std::tie(gFigures.aloneMedianMs, gFigures.aloneWorstMs) = medianAndWorst(times);
    }
}

void ReplyBesideSilentReaders(benchmark::State& state) {
    const std::uint16_t port = servers().appServer.port();
    const std::string nearby = pf::FakeAppServer::frame(4, 1, R"({"currentPage":1,"pageSize":24,"sex":0})");
    std::string flood;
    for (int i = 0; i < 4000; ++i) {
        flood += nearby;
    }
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<int> closed{0};
        std::thread silent([&] {
            while (!stop) {
                pf::UniqueFd reader = pf::connectLoopback(port);
                if (!sendAll(reader.get(), flood)) {
                    ++closed;
                    continue;
                }
                // Waits for the server to close it, reading nothing.
                pollfd end{reader.get(), POLLRDHUP, 0};
                while (!stop && ::poll(&end, 1, 50) == 0) {
                }
                ++closed;
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        pf::UniqueFd client = pf::connectLoopback(port);
        std::vector<double> times;
        for (int i = 0; i < kAsks; ++i) {
            times.push_back(ask(client.get()));
        }
        stop = true;
        silent.join();
        std::tie(gFigures.floodMedianMs, gFigures.floodWorstMs) = medianAndWorst(times);
        gFigures.silentReadersClosed = closed;
    }
}

// 300 frames on connections of their own; then the server's memory once they are closed and it is idle again.
void MemoryAfterLargeFrames(benchmark::State& state) {
    const std::uint16_t port = servers().appServer.port();
    const std::size_t bound = demo::DemoServers::kBounds.frameLength;
    for (auto _ : state) {
        gFigures.rssBeforeMiB = residentMiB();
        const std::string huge = pf::FakeAppServer::frame(999, 1, std::string((1 << 20) - 12, 'h'));
        for (int i = 0; i < 300; ++i) {
            pf::UniqueFd client = pf::connectLoopback(port);
            sendAll(client.get(), huge);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        gFigures.rssAfterHugeMiB = residentMiB();
        const int linesBefore = gLines;
        const std::string largest = pf::FakeAppServer::frame(999, 1, std::string(bound - 12, 'b'));
        for (int i = 0; i < 300; ++i) {
            pf::UniqueFd client = pf::connectLoopback(port);
            sendAll(client.get(), largest);
        }
        while (gLines < linesBefore + 300) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        gFigures.rssAfterBoundMiB = residentMiB();
        const double cpu = cpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        gFigures.idleCpuPercent = (cpuSeconds() - cpu) * 100;
    }
}

// A state file of about `megabytes` MB (just under the bound for 16): comments on one video.
std::string stateOf(int megabytes) {
    const std::size_t target = std::min<std::size_t>(std::size_t(megabytes) << 20,
                                                     demo::DemoServers::kMaxStateFileBytes - (64u << 10));
    const std::string comment = R"({"content":")" + std::string(3900, 'c') + R"(","update_time":"2014-01-01 00:00:00"})";
    std::string comments;
    while (comments.size() + comment.size() + 400 < target) {
        comments += (comments.empty() ? "" : ",") + comment;
    }
    demo::DemoServers::StateFile file;
    file.shift = 0;
    file.snapshot = R"({"format":1,"followed":[],"liked":[],"blocked":[],"charmed":[],"deletedVideos":[],)"
                    R"("deletedNotices":[],"comments":[{"videoId":505,"comments":[)" +
                    comments + R"(]}],"account":{},"profileVideo":{},"published":[]})";
    return demo::DemoServers::stateFileText(file, "http://127.0.0.1:9");
}

void ChangeOnALargeState(benchmark::State& state) {
    const int megabytes = static_cast<int>(state.range(0));
    pf::TempHome home;
    const std::string path = home.file("demo_state.json");
    benchRequire(pf::FileUtil::writeFileAtomically(path, stateOf(megabytes)), "the state file");
    demo::DemoServers changed(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    benchRequire(changed.stateLog().empty(), "the state file loads whole");
    changed.serveBounded([](const std::string&) {});
    pf::UniqueFd client = pf::connectLoopback(changed.appServer.port());
    const std::string follow = pf::FakeAppServer::frame(12, 1, R"({"friendId":25})");
    const std::string cancel = pf::FakeAppServer::frame(13, 2, R"({"friendId":25})");
    std::vector<double> times;
    for (auto _ : state) {
        times.push_back(ask(client.get(), times.size() % 2 ? cancel : follow));
    }
    benchRequire(pf::FileUtil::readFile(path).value_or("").size() > (std::size_t(megabytes) << 20) * 9 / 10,
                 "the state file kept its size");
    gChangeMs[megabytes] = medianAndWorst(times);
}

} // namespace

BENCHMARK(ChangeOnALargeState)
    ->Name("demo_server/change_on_a_state_of_MB")
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(ReplyAlone)->Name("demo_server/reply_alone")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReplyBesideSilentReaders)
    ->Name("demo_server/reply_beside_silent_readers")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(MemoryAfterLargeFrames)
    ->Name("demo_server/memory_after_600_large_frames")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    servers();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const Figures& f = gFigures;
    std::printf("\nA reply (command 91) alone: median %.2f ms, worst %.2f ms of %d\n", f.aloneMedianMs,
                f.aloneWorstMs, kAsks);
    std::printf("Beside silent readers (%d closed by the server meanwhile): median %.2f ms, worst %.2f ms\n",
                f.silentReadersClosed, f.floodMedianMs, f.floodWorstMs);
    std::printf("Resident memory: %.1f MiB before, %.1f MiB after 300 frames of 1 MB, %.1f MiB after 300 more of "
                "%zu bytes (the bound), their connections closed\n",
                f.rssBeforeMiB, f.rssAfterHugeMiB, f.rssAfterBoundMiB, demo::DemoServers::kBounds.frameLength);
    std::printf("Processor time of the idle server in the next second: %.2f%% of a core\n", f.idleCpuPercent);
    for (const auto& [megabytes, ms] : gChangeMs) {
        std::printf("A change on a state file of %d MB, written before its reply: median %.1f ms, worst %.1f ms\n",
                    megabytes, ms.first, ms.second);
    }
    return 0;
}
