// The demo's app server as demo_server runs it (DemoServers::serveBounded), against hostile clients on loopback:
// - the time of a request's reply (command 91, "Recommended users") alone, and while silent readers connect one
//   after the other, each sending 4,000 requests and reading nothing until the server closes it;
// - the process's memory (resident set, /proc/self/statm) before and after 300 frames of 1 MB (each past the frame
//   bound, so each closes its connection at its header) and 300 frames of the bound's size for a command nothing
//   answers (logged, not kept), their connections closed;
// - the processor time the idle server takes in the second that follows;
// - the floor of a change: a bare fsync of a 200-byte append to a file in the temporary folder the databases are
//   made in, 2,000 times, median and worst; each change's time below is printed as a ratio to its median, the worst
//   of the changes past the bound to its worst as well;
// - the time of a change (a follow, then its cancel, each committed to the database before its reply) on a state
//   of 1, 4 and 16 MB (comments of 3,900 bytes; 16 MB is the state's bound, so the largest is just under it);
// - on a state read from its database at start, of 1, 4 and 16 MB of one bulk each (comments of 3,900 or of 40
//   characters spread over 16 videos, every user followed and every video liked): the start's time (on the ports of
//   the run before, as demo_server starts again), its processor time (the target: under a second) and resident
//   memory, the time of a like (then its cancel), and the time of another client's read sent while the like is under
//   way;
// - the start on a state whose "followed" holds 60,000, 120,000 and 240,000 ids of nobody (each left out with a
//   line, the lines written to a log as demo_server writes them), its processor time (the target: under a second),
//   and the next start once a fold wrote the snapshot anew with those entries kept; the same for 240,000 written as
//   another program writes them, with a space after each comma;
// - on a state of 16 MB read at start, comments of 4 KB until the state is full, then 2,000 likes and cancels past
//   the bound, each with another client's read beside it (the target: 50 ms at worst for each), then as many
//   comments refused as were kept: the median and worst time of each; then the time and processor time of a fold
//   of its changes into its snapshot (the target: under a second);
// and its media server (libmicrohttpd):
// - 100,000 short connections one after another (a picture each, "Connection: close"), then the descriptors and
//   threads against their start;
// - under a soft limit of 1,024 descriptors, 1,000 connections held at once to the media server and 1,000 to the
//   app server (from a child process: its descriptors are its own): the peak of the server's descriptors and its
//   processor time meanwhile; once they go, a picture and an app request answered, descriptors and threads back;
// - under the same limit, beside 1,000 holders on each server that send nothing, and beside 1,000 that send a request's
//   head (or a frame) one byte every 5 s: five pictures and five app requests, each on a connection of its own and
//   timed from its connect to its reply;
// - under the same limit, beside 1,000 clients on each server that send a request once connected, read what comes and
//   connect again as soon as the server closes them: twenty pictures and twenty app requests, each timed from its
//   connect to its reply;
// - the resident memory while 1,000 connections each hold an unfinished frame of 255,000 bytes (the frame bound is
//   256 KiB);
// - a 300 MB upload refused (413 from its head, and a chunked one cut at the bound) while pictures are served;
// - the resident memory after 50 uploads of the largest size the app sends.
// and its SDK hosts (libmicrohttpd, plain and TLS), under a soft limit of 1,024 descriptors:
// - 5,000 ordinary requests to each (a small POST /log, "Connection: close"), then a picture and a change (a follow
//   on the app server) answered: descriptors and resident memory before, at most during, and after;
// - 2,000 connections held to each (from a child process), then the same: a picture and a change answered while
//   they are held, descriptors and resident memory before, during and after.
// The figures are printed after the table.
#include "bench/BenchMain.h"
#include "demo/servers/DemoServers.h"
#include "demo/servers/ServerLog.h"
#include "demo/store/StateStore.h"
#include "platform/appserving/AppFrame.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/UniqueFd.h"
#include "platform/testing/LoopbackConnection.h"
#include "platform/testing/ProcessResources.h"
#include "platform/testing/TempHome.h"

#include <benchmark/benchmark.h>
#include <openssl/ssl.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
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
    // The media server.
    int shortFailed = 0, shortFdsBefore = 0, shortFdsAfter = 0, shortThreadsBefore = 0, shortThreadsAfter = 0;
    double shortSeconds = 0;
    int heldMedia = 0, heldApp = 0, heldPeakFds = 0, heldFdsBefore = 0, heldFdsAfter = 0, heldThreadsBefore = 0,
        heldThreadsAfter = 0, heldPictureStatus = 0;
    double heldCpuPercent = 0, heldPictureMs = 0, heldAppMs = 0, heldBackSeconds = 0;
    int hugeStatus = 0, chunkedStatus = 0, picturesDuringUpload = 0, slowPictures = 0;
    double hugeRefusedMs = 0, chunkedSentMiB = 0, pictureMedianMs = 0, pictureWorstMs = 0;
    double uploadRssBeforeMiB = 0, uploadRssAfterMiB = 0, uploadSeconds = 0;
    int uploadsAnswered = 0;
    double unfinishedRssBeforeMiB = 0, unfinishedRssHeldMiB = 0, unfinishedRssAfterMiB = 0;
    int unfinishedOpen = 0;
} gFigures;

// Pictures and app requests beside holders.
struct BesideHolders {
    double pictureWorstMs = 0, appWorstMs = 0;
    int picturesAnswered = 0, appAnswered = 0, mediaOpen = 0, appOpen = 0, descriptors = 0;
    int probes = 5; // pictures, and app requests, asked for
};
BesideHolders gBesideIdle, gBesideSlow;
// Beside reconnecting clients a connection is now and then dropped from a full queue and tried again a second
// later: more probes show whether any is.
BesideHolders gBesideReconnecting{.probes = 20};

constexpr const char* kPicture = "/a/avatar21.jpg";

std::atomic<int> gLines{0};
// A change's time by the state file's size in MB: median and worst, in milliseconds.
std::map<int, std::pair<double, double>> gChangeMs;

// The floor of a change: a bare fsync of a 200-byte append, median and worst, in milliseconds.
struct Floor {
    double medianMs = 0, worstMs = 0;
    int appends = 0;
} gFloor;
// As many as the changes past the bound: the worst of each is of as many flushes.
constexpr int kFloorAppends = 2000;
// The targets of a start's or a fold's processor time, and of a change's time past the bound.
constexpr double kStartCpuTargetSeconds = 1.0;
constexpr double kPastTheBoundTargetMs = 50.0;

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

// Reads one reply to its end (its frame in *frame); false when the connection closed first.
bool readReply(int fd, std::string* frame = nullptr) {
    std::string reply;
    if (!readFully(fd, reply, 12)) {
        return false;
    }
    const std::uint32_t length = static_cast<unsigned char>(reply[0]) | static_cast<unsigned char>(reply[1]) << 8 |
                                 static_cast<unsigned char>(reply[2]) << 16 |
                                 static_cast<std::uint32_t>(static_cast<unsigned char>(reply[3])) << 24;
    const bool whole = readFully(fd, reply, length);
    if (frame) {
        *frame = std::move(reply);
    }
    return whole;
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One request and its reply on the connection: the time it took, in milliseconds.
double ask(int fd, const std::string& request = pf::AppFrame::encode(91, 1, R"({"currentPage":1,"pageSize":20})")) {
    const auto start = Clock::now();
    return sendAll(fd, request) && readReply(fd) ? msSince(start) : -1;
}

std::pair<double, double> medianAndWorst(std::vector<double> times) {
    if (times.empty()) {
        return {0, 0};
    }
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
    const std::string nearby = pf::AppFrame::encode(4, 1, R"({"currentPage":1,"pageSize":24,"sex":0})");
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
        const std::string huge = pf::AppFrame::encode(999, 1, std::string((1 << 20) - 12, 'h'));
        for (int i = 0; i < 300; ++i) {
            pf::UniqueFd client = pf::connectLoopback(port);
            sendAll(client.get(), huge);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        gFigures.rssAfterHugeMiB = residentMiB();
        const int linesBefore = gLines;
        const std::string largest = pf::AppFrame::encode(999, 1, std::string(bound - 12, 'b'));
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
                                                     demo::kMaxStateFileBytes - (64u << 10));
    const std::string comment = R"({"content":")" + std::string(3900, 'c') + R"(","update_time":"2014-01-01 00:00:00"})";
    std::string comments;
    while (comments.size() + comment.size() + 400 < target) {
        comments += (comments.empty() ? "" : ",") + comment;
    }
    demo::StateFile file;
    file.shift = 0;
    file.snapshot = R"({"format":1,"followed":[],"liked":[],"blocked":[],"charmed":[],"deletedVideos":[],)"
                    R"("deletedNotices":[],"comments":[{"videoId":505,"comments":[)" +
                    comments + R"(]}],"account":{},"profileVideo":{},"published":[]})";
    return demo::stateFileText(file, "http://127.0.0.1:9");
}

// The database of the state file's text, as a first start takes it in from a state file of an earlier version; the
// ports that start served on in *ports.
std::string databaseOf(pf::TempHome& home, const std::string& text, demo::DemoServers::Ports* ports = nullptr) {
    const std::string path = home.file("demo_state.db");
    benchRequire(pf::FileUtil::writeFileAtomically(demo::StateStore::formerStatePath(path), text), "the state file");
    demo::DemoServers taking(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    benchRequire(taking.setAsidePath().empty() && taking.loadError().empty(), "the state file taken in");
    if (ports) {
        *ports = taking.ports();
    }
    return path;
}

// Appends 200 bytes to a file in a temporary folder and flushes it to the disk, again and again: what a change kept
// before its reply cannot take less.
void FsyncFloor(benchmark::State& state) {
    pf::TempHome home;
    pf::UniqueFd file(::open(home.file("floor").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    benchRequire(file.valid(), "the floor's file");
    const std::string bytes(200, 'f');
    for (auto _ : state) {
        std::vector<double> times;
        for (int i = 0; i < kFloorAppends; ++i) {
            const auto start = Clock::now();
            benchRequire(::write(file.get(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                             ::fsync(file.get()) == 0,
                         "an append flushed");
            times.push_back(msSince(start));
        }
        std::tie(gFloor.medianMs, gFloor.worstMs) = medianAndWorst(times);
        gFloor.appends = kFloorAppends;
    }
}

void ChangeOnALargeState(benchmark::State& state) {
    const int megabytes = static_cast<int>(state.range(0));
    pf::TempHome home;
    const std::string path = databaseOf(home, stateOf(megabytes));
    demo::DemoServers changed(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    benchRequire(changed.stateLog().empty(), "the state loads whole");
    changed.serveBounded([](const std::string&) {});
    pf::UniqueFd client = pf::connectLoopback(changed.appServer.port());
    const std::string follow = pf::AppFrame::encode(12, 1, R"({"friendId":25})");
    const std::string cancel = pf::AppFrame::encode(13, 2, R"({"friendId":25})");
    std::vector<double> times;
    for (auto _ : state) {
        times.push_back(ask(client.get(), times.size() % 2 ? cancel : follow));
    }
    benchRequire(pf::FileUtil::readFile(path).value_or("").size() > (std::size_t(megabytes) << 20) * 9 / 10,
                 "the database kept its size");
    gChangeMs[megabytes] = medianAndWorst(times);
}

// A state file of about `megabytes` MB (just under the bound for 16) of one bulk, spread over 16 of the seed's videos:
// comments of 3,900 characters (some outside ASCII, as people write), or of 40 (many more of them). Every user of the
// seed is followed and every video liked: the state holds no more follows and likes than requests could make.
enum Bulk { kLongComments, kShortComments };
constexpr const char* kBulkNames[] = {"comments of 3,900 characters", "comments of 40 characters"};

std::string stateOf(Bulk bulk, int megabytes) {
    const std::size_t target = std::min<std::size_t>(std::size_t(megabytes) << 20,
                                                     demo::kMaxStateFileBytes - (64u << 10));
    const std::uint32_t videos[] = {501, 502, 503, 504, 505, 506, 507, 508, 509, 511, 512, 513, 514, 521, 522, 523};
    const std::size_t length = bulk == kLongComments ? 3900 : 40;
    std::string text;
    for (int i = 0; text.size() < length - 30; ++i) {
        text += i % 3 == 0 ? "Lovely roofs at dusk, " : i % 3 == 1 ? "caf\\u00e9 au lait \\u5c4b\\u9876 " : "and sea; ";
    }
    const std::string comment = R"({"content":")" + text + R"(","update_time":"2014-01-01 00:00:00","userId":7,)"
                                R"("petName":"Demo","pic":"http://127.0.0.1:9/a/avatar7.jpg"})";
    std::vector<std::string> lists(std::size(videos));
    for (std::size_t size = 600, n = 0; size < target; ++n) {
        std::string& list = lists[n % lists.size()];
        list += (list.empty() ? "" : ",") + comment;
        size += comment.size() + 1;
    }
    std::string comments;
    for (std::size_t i = 0; i < lists.size(); ++i) {
        comments += std::string(i ? "," : "") + R"({"videoId":)" + std::to_string(videos[i]) + R"(,"comments":[)" +
                    lists[i] + "]}";
    }
    demo::StateFile file;
    file.shift = 0;
    file.snapshot = R"({"format":1,"followed":[21,22,23,24,25,26,27,28,29,30],"liked":[)"
                    R"(501,502,503,504,505,506,507,508,509,512,513,514,521,522,523,701,702,703],"blocked":[],)"
                    R"("charmed":[],"deletedVideos":[],"deletedNotices":[],"comments":[)" +
                    comments + R"(],"account":{},"profileVideo":{},"published":[]})";
    return demo::stateFileText(file, "http://127.0.0.1:9");
}

// The processor time of the process so far, in seconds.
double processorSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A state file served as demo_server serves it, with two clients: one that likes, one that reads beside it.
struct Served {
    demo::DemoServers servers;
    pf::UniqueFd liker, reader;
    const std::string like = pf::AppFrame::encode(10, 1, R"({"videoId":511})");
    const std::string cancel = pf::AppFrame::encode(88, 2, R"({"videoId":511})");
    const std::string read = pf::AppFrame::encode(91, 3, R"({"currentPage":1,"pageSize":20})");
    explicit Served(const std::string& path, demo::DemoServers::Ports ports = {})
        : servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, ports, path) {
        benchRequire(servers.stateLog().empty(), "the state loads whole");
        servers.serveBounded([](const std::string&) {});
        liker = pf::connectLoopback(servers.appServer.port());
        reader = pf::connectLoopback(servers.appServer.port());
    }
};

struct LikeFigures {
    double startSeconds = 0, startCpuSeconds = 0, residentMiB = 0;
    bool formerPorts = false; // the start served on the ports of the run before, as demo_server does
    std::pair<double, double> likeMs, readMs;
};
// By bulk and size in MB.
std::map<std::pair<int, int>, LikeFigures> gLikes;

void LikeOnAStateReadAtStart(benchmark::State& state) {
    const auto bulk = static_cast<Bulk>(state.range(0));
    const int megabytes = static_cast<int>(state.range(1));
    pf::TempHome home;
    demo::DemoServers::Ports former;
    const std::string path = databaseOf(home, stateOf(bulk, megabytes), &former);
    LikeFigures& figures = gLikes[{bulk, megabytes}];
    const auto start = Clock::now();
    const double processor = processorSeconds();
    // As demo_server starts again: on the ports of the run before while they are free.
    Served served(path, former);
    figures.formerPorts = served.servers.ports().media == former.media;
    figures.startCpuSeconds = processorSeconds() - processor;
    figures.startSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    figures.residentMiB = residentMiB();
    const int liker = served.liker.get(), reader = served.reader.get();
    const std::string &like = served.like, &cancel = served.cancel, &read = served.read;
    std::vector<double> likes, reads;
    for (auto _ : state) {
        // The like goes first; the read follows at once on the other connection and waits behind it.
        const auto likeSent = Clock::now();
        benchRequire(sendAll(liker, likes.size() % 2 ? cancel : like), "the like sent");
        const auto readSent = Clock::now();
        benchRequire(sendAll(reader, read), "the read sent");
        benchRequire(readReply(liker), "the like answered");
        likes.push_back(msSince(likeSent));
        benchRequire(readReply(reader), "the read answered");
        reads.push_back(msSince(readSent));
    }
    figures.likeMs = medianAndWorst(likes);
    figures.readMs = medianAndWorst(reads);
}

// Starts on a state file whose "followed" holds ids of nobody, by their count and whether a space follows each comma
// (as another program writes the list).
struct LeftOutFigures {
    double startSeconds = 0, startCpuSeconds = 0, logSeconds = 0, foldedStartSeconds = 0, residentMiB = 0;
    std::size_t lines = 0, fileBytes = 0;
};
std::map<std::pair<int, bool>, LeftOutFigures> gLeftOut;

void StartWithLeftOutEntries(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    const bool spaced = state.range(1) != 0;
    pf::TempHome home;
    std::string ids;
    for (int i = 0; i < entries; ++i) {
        ids += (i ? (spaced ? ", " : ",") : "") + std::to_string(1000000 + i);
    }
    demo::StateFile file;
    file.shift = 0;
    file.snapshot = R"({"format":1,"followed":[)" + ids + R"(],"liked":[],"blocked":[],"charmed":[],"deletedVideos":[],)"
                    R"("deletedNotices":[],"comments":[],"account":{},"profileVideo":{},"published":[]})";
    const std::string text = demo::stateFileText(file, "http://127.0.0.1:9");
    const std::string path = databaseOf(home, text);
    LeftOutFigures& figures = gLeftOut[{entries, spaced}];
    figures.fileBytes = text.size();
    for (auto _ : state) {
        auto start = Clock::now();
        {
            const double processor = processorSeconds();
            demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
            figures.startSeconds = std::chrono::duration<double>(Clock::now() - start).count();
            figures.startCpuSeconds = processorSeconds() - processor;
            // The state's lines, as demo_server writes them before it serves.
            const auto written = Clock::now();
            {
                demo::ServerLog log(home.file("demo_server.log"));
                const auto lines = servers.stateLog();
                for (std::size_t i = 0; i < lines.size(); ++i) {
                    log.write(lines[i], i < demo::ServerLog::Limits().perKind);
                }
            }
            figures.logSeconds = std::chrono::duration<double>(Clock::now() - written).count();
            figures.lines = servers.stateLog().size();
            figures.residentMiB = residentMiB();
            benchRequire(servers.saveState(), "the fold");
        }
        start = Clock::now();
        demo::DemoServers again(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        figures.foldedStartSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        benchRequire(again.stateLog().size() == figures.lines, "the entries kept by the fold left out again");
    }
}

// A state of 16 MB (just under the bound) read at start, then changes: comments of 4 KB until the state is full;
// likes and their cancels (each like a change of its own that fits, or not, in what room is left), each with another
// client's read sent while it is under way; then as many comments again as were kept, each refused; then a fold of
// the changes into the snapshot.
struct PastTheBound {
    int likes = 0, refusedLikes = 0, comments = 0, refusedComments = 0;
    std::pair<double, double> likeMs, readMs, commentMs, refusedMs;
    double foldMs = 0, foldCpuSeconds = 0;
} gPastTheBound;
constexpr int kLikesPastTheBound = 2000;

void ChangesPastTheBound(benchmark::State& state) {
    pf::TempHome home;
    const std::string path = databaseOf(home, stateOf(kLongComments, 16));
    Served served(path);
    const int liker = served.liker.get(), reader = served.reader.get();
    const std::string &like = served.like, &cancel = served.cancel, &read = served.read;
    const std::string comment =
        pf::AppFrame::encode(9, 4, R"({"videoId":505,"content":")" + std::string(4000, 'w') + "\"}");
    auto kept = [](const std::string& reply) { return reply.find(R"("status":0)") != std::string::npos; };
    PastTheBound& f = gPastTheBound;
    for (auto _ : state) {
        std::vector<double> likes, reads, comments, refused;
        while (refused.empty() && comments.size() < 10000) {
            const auto sent = Clock::now();
            std::string reply;
            benchRequire(sendAll(liker, comment) && readReply(liker, &reply), "the comment answered");
            (kept(reply) ? comments : refused).push_back(msSince(sent));
        }
        for (int i = 0; i < kLikesPastTheBound; ++i) {
            const auto likeSent = Clock::now();
            benchRequire(sendAll(liker, i % 2 ? cancel : like), "the like sent");
            const auto readSent = Clock::now();
            benchRequire(sendAll(reader, read), "the read sent");
            std::string reply;
            benchRequire(readReply(liker, &reply), "the like answered");
            likes.push_back(msSince(likeSent));
            f.refusedLikes += kept(reply) ? 0 : 1;
            benchRequire(readReply(reader), "the read answered");
            reads.push_back(msSince(readSent));
        }
        while (refused.size() < comments.size()) {
            const auto sent = Clock::now();
            std::string reply;
            benchRequire(sendAll(liker, comment) && readReply(liker, &reply), "the comment answered");
            benchRequire(!kept(reply), "a comment past the bound refused");
            refused.push_back(msSince(sent));
        }
        const auto fold = Clock::now();
        const double processor = processorSeconds();
        benchRequire(served.servers.saveState(), "the fold");
        f.foldCpuSeconds = processorSeconds() - processor;
        f.foldMs = msSince(fold);
        f.likes = static_cast<int>(likes.size());
        f.comments = static_cast<int>(comments.size());
        f.refusedComments = static_cast<int>(refused.size());
        f.likeMs = medianAndWorst(likes);
        f.readMs = medianAndWorst(reads);
        f.commentMs = medianAndWorst(comments);
        f.refusedMs = medianAndWorst(refused);
    }
}

// ---- the media server

// The status of an HTTP reply read to its end (the server closes after it); 0 for none.
int statusOfReply(int fd, std::string* body = nullptr) {
    std::string reply;
    char buffer[65536];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    if (body) {
        const auto end = reply.find("\r\n\r\n");
        *body = end == std::string::npos ? std::string() : reply.substr(end + 4);
    }
    return reply.size() > 12 ? std::atoi(reply.c_str() + 9) : 0;
}

// One picture on a connection of its own: its status, and the time it took in *ms.
int picture(std::uint16_t port, double* ms = nullptr) {
    const auto start = Clock::now();
    pf::UniqueFd client = pf::connectLoopback(port);
    timeval limit{30, 0};
    ::setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const int status = sendAll(client.get(), std::string("GET ") + kPicture +
                                                 " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
                           ? statusOfReply(client.get())
                           : 0;
    if (ms) {
        *ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    return status;
}

// Waits until the process is back to the descriptors and threads given (or a minute passed); the seconds it took.
double backTo(int descriptors, int threads) {
    const auto start = Clock::now();
    while ((pf::openDescriptorCount() > descriptors || pf::threadCount() > threads) &&
           Clock::now() - start < std::chrono::minutes(1)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void MediaShortConnections(benchmark::State& state) {
    const auto port = static_cast<std::uint16_t>(servers().mediaServer.port());
    picture(port); // the first one opens what stays open
    for (auto _ : state) {
        Figures& f = gFigures;
        f.shortFdsBefore = pf::openDescriptorCount();
        f.shortThreadsBefore = pf::threadCount();
        const auto start = Clock::now();
        for (int i = 0; i < 100000; ++i) {
            f.shortFailed += picture(port) == 200 ? 0 : 1;
        }
        f.shortSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        backTo(f.shortFdsBefore, f.shortThreadsBefore);
        f.shortFdsAfter = pf::openDescriptorCount();
        f.shortThreadsAfter = pf::threadCount();
    }
}

// A child process whose soft limit on descriptors is raised to the hard one: its pid in the parent, 0 in the child.
pid_t forkWithAllDescriptors() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    return pid;
}

// In a child process: `mediaCount` connections to the media port and `appCount` to the app port, each sending its
// request once connected: whole, or with `trickle` its first byte, then one more every 5 s and never the last. One
// byte on `ready` once they are all made and sent (twenty seconds at most: a connection the server's queue dropped
// stays unsent, held all the same), then held until a byte comes on `release`. The child's descriptors are its own.
pid_t holdConnections(std::uint16_t mediaPort, std::uint16_t appPort, int mediaCount, int appCount, int ready,
                      int release, const std::string& mediaRequest, const std::string& appRequest,
                      bool trickle = false) {
    const auto total = static_cast<std::size_t>(mediaCount + appCount);
    std::vector<int> fds(total, -1); // made before the fork: the child only calls the system
    std::vector<pollfd> watched(total);
    std::vector<std::size_t> sent(total, 0);
    if (const pid_t pid = forkWithAllDescriptors(); pid != 0) {
        return pid;
    }
    const auto media = [&](std::size_t i) { return i < static_cast<std::size_t>(mediaCount); };
    for (std::size_t i = 0; i < total; ++i) {
        fds[i] = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(media(i) ? mediaPort : appPort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fds[i], reinterpret_cast<sockaddr*>(&address), sizeof address);
        watched[i] = {fds[i], POLLOUT, 0};
    }
    const auto goal = [&](std::size_t i) {
        const std::size_t size = (media(i) ? mediaRequest : appRequest).size();
        return trickle ? std::min<std::size_t>(1, size) : size;
    };
    std::size_t pending = total;
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (pending > 0 && Clock::now() < until) {
        ::poll(watched.data(), watched.size(), 100);
        for (std::size_t i = 0; i < total; ++i) {
            if (watched[i].fd < 0 || !(watched[i].revents & (POLLOUT | POLLERR | POLLHUP))) {
                continue;
            }
            const std::string& request = media(i) ? mediaRequest : appRequest;
            const ssize_t n = sent[i] < goal(i) && !(watched[i].revents & (POLLERR | POLLHUP))
                                  ? ::send(fds[i], request.data() + sent[i], goal(i) - sent[i], MSG_NOSIGNAL)
                                  : 0;
            sent[i] += n > 0 ? static_cast<std::size_t>(n) : 0;
            if (sent[i] >= goal(i) || (n < 0 && errno != EAGAIN) || (watched[i].revents & (POLLERR | POLLHUP))) {
                watched[i].fd = -1;
                --pending;
            }
        }
    }
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(ready, &byte, 1);
    pollfd released{release, POLLIN, 0};
    while (::poll(&released, 1, trickle ? 5000 : -1) == 0) {
        for (std::size_t i = 0; i < total; ++i) {
            const std::string& request = media(i) ? mediaRequest : appRequest;
            if (sent[i] + 1 < request.size() && ::send(fds[i], request.data() + sent[i], 1, MSG_NOSIGNAL) == 1) {
                ++sent[i];
            }
        }
    }
    n = ::read(release, &byte, 1);
    for (int fd : fds) {
        ::close(fd);
    }
    ::_exit(0);
}

// The pipes a holding child is told and answers through, and the soft limit on descriptors lowered meanwhile.
struct Holding {
    int ready[2] = {-1, -1};
    int release[2] = {-1, -1};
    rlimit own{};
    pid_t child = -1;

    explicit Holding(rlim_t softLimit = 0) {
        ::getrlimit(RLIMIT_NOFILE, &own);
        if (softLimit) {
            rlimit lowered = own;
            lowered.rlim_cur = softLimit;
            ::setrlimit(RLIMIT_NOFILE, &lowered);
        }
        benchRequire(::pipe(ready) == 0 && ::pipe(release) == 0, "pipes");
    }
    void start(pid_t pid) {
        child = pid;
        char byte = 0;
        [[maybe_unused]] ssize_t n = ::read(ready[0], &byte, 1);
    }
    ~Holding() {
        char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(release[1], &byte, 1);
        if (child > 0) {
            ::waitpid(child, nullptr, 0);
        }
        for (int fd : {ready[0], ready[1], release[0], release[1]}) {
            ::close(fd);
        }
        ::setrlimit(RLIMIT_NOFILE, &own);
    }
};

const std::string kPictureRequest = std::string("GET ") + kPicture + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
const std::string kAppRequest = pf::AppFrame::encode(91, 1, R"({"currentPage":1,"pageSize":20})");

// Pictures and app requests, each on a connection of its own timed from its connect to its reply, then what is open.
void probe(std::uint16_t mediaPort, std::uint16_t appPort, BesideHolders& f) {
    for (int i = 0; i < f.probes; ++i) {
        double ms = 0;
        f.picturesAnswered += picture(mediaPort, &ms) == 200 ? 1 : 0;
        f.pictureWorstMs = std::max(f.pictureWorstMs, ms);
        const auto start = Clock::now();
        pf::UniqueFd client = pf::connectLoopback(appPort);
        timeval limit{30, 0};
        ::setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        f.appAnswered += ask(client.get()) >= 0 ? 1 : 0;
        f.appWorstMs =
            std::max(f.appWorstMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    f.mediaOpen = servers().mediaServer.openConnectionCount();
    f.appOpen = servers().appServer.openConnectionCount();
    f.descriptors = pf::openDescriptorCount();
}

void AnsweredBesideHolders(benchmark::State& state) {
    const bool slow = state.range(0) != 0;
    const auto mediaPort = static_cast<std::uint16_t>(servers().mediaServer.port());
    const std::uint16_t appPort = servers().appServer.port();
    for (auto _ : state) {
        BesideHolders& f = slow ? gBesideSlow : gBesideIdle;
        Holding holding(1024);
        holding.start(holdConnections(mediaPort, appPort, 1000, 1000, holding.ready[1], holding.release[0],
                                      slow ? kPictureRequest : "", slow ? kAppRequest : "", slow));
        probe(mediaPort, appPort, f);
    }
}

// In a child process: `count` clients of the media port and `count` of the app port, each sending its request once
// connected and reading what comes; one the server closes connects again at once and sends its request anew. One byte
// on `ready` after two seconds of it, then on until a byte comes on `release`. The child's descriptors are its own.
pid_t reconnectClients(std::uint16_t mediaPort, std::uint16_t appPort, int count, int ready, int release,
                       const std::string& mediaRequest, const std::string& appRequest) {
    const auto total = static_cast<std::size_t>(2 * count);
    struct Client {
        int fd = -1;
        std::size_t sent = 0;
    };
    std::vector<Client> clients(total); // made before the fork: the child only calls the system
    std::vector<pollfd> watched(total + 1);
    if (const pid_t pid = forkWithAllDescriptors(); pid != 0) {
        return pid;
    }
    const auto media = [&](std::size_t i) { return i < static_cast<std::size_t>(count); };
    const auto connect = [&](std::size_t i) {
        if (clients[i].fd >= 0) {
            ::close(clients[i].fd);
        }
        clients[i] = {::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0), 0};
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(media(i) ? mediaPort : appPort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(clients[i].fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    };
    for (std::size_t i = 0; i < total; ++i) {
        connect(i);
    }
    const auto start = Clock::now();
    bool signalled = false;
    char buffer[65536];
    while (true) {
        for (std::size_t i = 0; i < total; ++i) {
            const std::string& request = media(i) ? mediaRequest : appRequest;
            watched[i] = {clients[i].fd, static_cast<short>(clients[i].sent < request.size() ? POLLOUT : POLLIN), 0};
        }
        watched[total] = {release, POLLIN, 0};
        ::poll(watched.data(), watched.size(), 100);
        if (watched[total].revents != 0) {
            break;
        }
        for (std::size_t i = 0; i < total; ++i) {
            const short events = watched[i].revents;
            if (events == 0) {
                continue;
            }
            const std::string& request = media(i) ? mediaRequest : appRequest;
            Client& client = clients[i];
            ssize_t n = 0;
            if (events & POLLOUT) {
                n = ::send(client.fd, request.data() + client.sent, request.size() - client.sent, MSG_NOSIGNAL);
                client.sent += n > 0 ? static_cast<std::size_t>(n) : 0;
            } else if (events & POLLIN) {
                n = ::recv(client.fd, buffer, sizeof buffer, 0);
            }
            if ((events & (POLLERR | POLLHUP)) || n == 0 || (n < 0 && errno != EAGAIN)) {
                connect(i);
            }
        }
        if (!signalled && Clock::now() - start > std::chrono::seconds(2)) {
            char byte = 1;
            [[maybe_unused]] ssize_t w = ::write(ready, &byte, 1);
            signalled = true;
        }
    }
    for (const Client& client : clients) {
        ::close(client.fd);
    }
    ::_exit(0);
}

void AnsweredBesideReconnectingClients(benchmark::State& state) {
    const auto mediaPort = static_cast<std::uint16_t>(servers().mediaServer.port());
    const std::uint16_t appPort = servers().appServer.port();
    for (auto _ : state) {
        BesideHolders& f = gBesideReconnecting;
        Holding holding(1024);
        holding.start(reconnectClients(mediaPort, appPort, 1000, holding.ready[1], holding.release[0],
                                       kPictureRequest, kAppRequest));
        probe(mediaPort, appPort, f);
    }
}

void MemoryWithUnfinishedFrames(benchmark::State& state) {
    const auto mediaPort = static_cast<std::uint16_t>(servers().mediaServer.port());
    const std::uint16_t appPort = servers().appServer.port();
    const std::size_t bound = demo::DemoServers::kBounds.frameLength;
    const std::string unfinished = pf::AppFrame::encode(999, 1, std::string(bound - 12, 'u')).substr(0, 255000);
    for (auto _ : state) {
        Figures& f = gFigures;
        f.unfinishedRssBeforeMiB = residentMiB();
        {
            Holding holding;
            holding.start(
                holdConnections(mediaPort, appPort, 0, 1000, holding.ready[1], holding.release[0], "", unfinished));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            f.unfinishedRssHeldMiB = residentMiB();
            f.unfinishedOpen = servers().appServer.openConnectionCount();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        f.unfinishedRssAfterMiB = residentMiB();
    }
}

void HeldUnderTheDescriptorLimit(benchmark::State& state) {
    const auto mediaPort = static_cast<std::uint16_t>(servers().mediaServer.port());
    const std::uint16_t appPort = servers().appServer.port();
    constexpr int kHeld = 1000;
    for (auto _ : state) {
        Figures& f = gFigures;
        f.heldFdsBefore = pf::openDescriptorCount();
        f.heldThreadsBefore = pf::threadCount();
        {
            Holding holding(1024);
            holding.start(holdConnections(mediaPort, appPort, kHeld, kHeld, holding.ready[1], holding.release[0],
                                          kPictureRequest, kAppRequest));
            // Held: the server's descriptors and processor time for two seconds.
            const double cpu = cpuSeconds();
            const auto start = Clock::now();
            while (Clock::now() - start < std::chrono::seconds(2)) {
                f.heldPeakFds = std::max(f.heldPeakFds, pf::openDescriptorCount());
                f.heldMedia = std::max(f.heldMedia, servers().mediaServer.openConnectionCount());
                f.heldApp = std::max(f.heldApp, servers().appServer.openConnectionCount());
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            f.heldCpuPercent = (cpuSeconds() - cpu) / 2 * 100;
        }
        // Gone: a picture and an app request, then the descriptors and threads.
        f.heldPictureStatus = picture(mediaPort, &f.heldPictureMs);
        {
            pf::UniqueFd client = pf::connectLoopback(appPort);
            f.heldAppMs = ask(client.get());
        }
        f.heldBackSeconds = backTo(f.heldFdsBefore, f.heldThreadsBefore);
        f.heldFdsAfter = pf::openDescriptorCount();
        f.heldThreadsAfter = pf::threadCount();
    }
}

void HugeUploadBesidePictures(benchmark::State& state) {
    const auto port = static_cast<std::uint16_t>(servers().mediaServer.port());
    constexpr std::uint64_t kHuge = 300ull * 1000 * 1000;
    for (auto _ : state) {
        Figures& f = gFigures;
        {
            const auto start = Clock::now();
            pf::UniqueFd client = pf::connectLoopback(port);
            sendAll(client.get(), "PUT /up/huge.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                                      std::to_string(kHuge) + "\r\n\r\n");
            f.hugeStatus = statusOfReply(client.get());
            f.hugeRefusedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
        // A chunked one sends on until the server cuts it; pictures are asked for meanwhile.
        std::atomic<bool> sending{true};
        std::thread uploader([&] {
            pf::UniqueFd client = pf::connectLoopback(port);
            sendAll(client.get(), "PUT /up/huge.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n");
            const std::string chunk = "100000\r\n" + std::string(0x100000, 'h') + "\r\n";
            std::uint64_t sent = 0;
            while (sent < kHuge && sendAll(client.get(), chunk)) {
                sent += 0x100000;
            }
            if (sent < kHuge) {
                f.chunkedStatus = 0; // cut off
            } else {
                sendAll(client.get(), "0\r\n\r\n");
                f.chunkedStatus = statusOfReply(client.get());
            }
            f.chunkedSentMiB = double(sent) / (1 << 20);
            sending = false;
        });
        std::vector<double> times;
        while (sending) {
            double ms = 0;
            if (picture(port, &ms) == 200) {
                times.push_back(ms);
            }
        }
        uploader.join();
        f.picturesDuringUpload = static_cast<int>(times.size());
        f.slowPictures = static_cast<int>(std::count_if(times.begin(), times.end(), [](double t) { return t > 50; }));
        if (!times.empty()) {
            std::tie(f.pictureMedianMs, f.pictureWorstMs) = medianAndWorst(times);
        }
    }
}

// The largest upload the app sends: a picture of 2048 x 2048 as JPEG (under its 3 bytes a pixel), as the cloud
// store's form.
constexpr std::size_t kLargestAppUpload = 2048 * 2048 * 3;

void MemoryAfterLargestUploads(benchmark::State& state) {
    const auto port = static_cast<std::uint16_t>(servers().mediaServer.port());
    const std::string form = "--XB\r\nContent-Disposition: form-data; name=\"key\"\r\n\r\nk-bench.jpg\r\n"
                             "--XB\r\nContent-Disposition: form-data; name=\"file\"; filename=\"f\"\r\n\r\n" +
                             std::string(kLargestAppUpload, 'j') + "\r\n--XB--\r\n";
    const std::string request = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; "
                                "boundary=XB\r\nConnection: close\r\nContent-Length: " +
                                std::to_string(form.size()) + "\r\n\r\n" + form;
    for (auto _ : state) {
        Figures& f = gFigures;
        f.uploadRssBeforeMiB = residentMiB();
        const auto start = Clock::now();
        for (int i = 0; i < 50; ++i) {
            pf::UniqueFd client = pf::connectLoopback(port);
            f.uploadsAnswered += sendAll(client.get(), request) && statusOfReply(client.get()) == 200 ? 1 : 0;
        }
        f.uploadSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        f.uploadRssAfterMiB = residentMiB();
    }
}

// ---- the SDK hosts

struct SdkFigures {
    int requests = 0, answered = 0, held = 0, openDuring = 0;
    int fdsBefore = 0, fdsDuring = 0, fdsAfter = 0;
    double rssBeforeMiB = 0, rssDuringMiB = 0, rssAfterMiB = 0, seconds = 0;
    int pictureStatus = 0, changeAnswered = 0;
    double pictureMs = 0, changeMs = 0;
};
// By host (plain, TLS): 5,000 requests, then 2,000 held.
SdkFigures gSdkRequests[2], gSdkHeld[2];
constexpr const char* kSdkHostNames[] = {"plain", "TLS"};

const std::string kSdkBody = R"({"event":"launch","n":1})";
const std::string kSdkRequest = "POST /log HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                "Connection: close\r\nContent-Length: " +
                                std::to_string(kSdkBody.size()) + "\r\n\r\n" + kSdkBody;

// One request to an SDK host on a connection of its own (over TLS, the certificate unchecked, for `tls`); its status.
int sdkRequest(std::uint16_t port, bool tls, SSL_CTX* context) {
    pf::UniqueFd client = pf::connectLoopback(port);
    timeval limit{30, 0};
    ::setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // The request's record follows the handshake's last at once, not after the server's delayed acknowledgement.
    const int one = 1;
    ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (!tls) {
        return sendAll(client.get(), kSdkRequest) ? statusOfReply(client.get()) : 0;
    }
    SSL* ssl = SSL_new(context);
    std::string reply;
    if (ssl && SSL_set_fd(ssl, client.get()) == 1 && SSL_connect(ssl) == 1 &&
        SSL_write(ssl, kSdkRequest.data(), static_cast<int>(kSdkRequest.size())) ==
            static_cast<int>(kSdkRequest.size())) {
        char buffer[4096];
        for (int n; (n = SSL_read(ssl, buffer, sizeof buffer)) > 0;) {
            reply.append(buffer, static_cast<std::size_t>(n));
        }
    }
    SSL_free(ssl);
    return reply.size() > 12 ? std::atoi(reply.c_str() + 9) : 0;
}

// A picture and a change (a follow, then its cancel the next time) on the app server: their times into `f`.
void pictureAndChange(SdkFigures& f) {
    static int changes = 0;
    f.pictureStatus = picture(static_cast<std::uint16_t>(servers().mediaServer.port()), &f.pictureMs);
    pf::UniqueFd client = pf::connectLoopback(servers().appServer.port());
    const auto start = Clock::now();
    const std::string follow = pf::AppFrame::encode(12, 1, R"({"friendId":25})");
    const std::string cancel = pf::AppFrame::encode(13, 2, R"({"friendId":25})");
    f.changeAnswered = ask(client.get(), changes++ % 2 ? cancel : follow) >= 0 ? 1 : 0;
    f.changeMs = msSince(start);
}

void SdkRequests(benchmark::State& state, int host) {
    demo::DemoHttpServer& server = host ? servers().sdkTLSServer : servers().sdkServer;
    const auto port = static_cast<std::uint16_t>(server.port());
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    sdkRequest(port, host != 0, context); // the first one opens what stays open
    for (auto _ : state) {
        SdkFigures& f = gSdkRequests[host];
        Holding limit(1024);
        f.fdsBefore = pf::openDescriptorCount();
        f.rssBeforeMiB = residentMiB();
        const int threads = pf::threadCount();
        const auto start = Clock::now();
        for (f.requests = 0; f.requests < 5000; ++f.requests) {
            f.answered += sdkRequest(port, host != 0, context) == 200 ? 1 : 0;
            if (f.requests % 100 == 0) {
                f.fdsDuring = std::max(f.fdsDuring, pf::openDescriptorCount());
                f.rssDuringMiB = std::max(f.rssDuringMiB, residentMiB());
                f.openDuring = std::max(f.openDuring, server.openConnectionCount());
            }
        }
        f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        pictureAndChange(f);
        backTo(f.fdsBefore, threads);
        f.fdsAfter = pf::openDescriptorCount();
        f.rssAfterMiB = residentMiB();
    }
    SSL_CTX_free(context);
}

void SdkHeld(benchmark::State& state, int host) {
    demo::DemoHttpServer& server = host ? servers().sdkTLSServer : servers().sdkServer;
    const auto port = static_cast<std::uint16_t>(server.port());
    constexpr int kHeld = 2000;
    for (auto _ : state) {
        SdkFigures& f = gSdkHeld[host];
        f.fdsBefore = pf::openDescriptorCount();
        f.rssBeforeMiB = residentMiB();
        const int threads = pf::threadCount();
        {
            Holding holding(1024);
            // Each connects and sends nothing.
            holding.start(holdConnections(port, port, kHeld, 0, holding.ready[1], holding.release[0], "", ""));
            f.held = kHeld;
            const auto start = Clock::now();
            while (Clock::now() - start < std::chrono::seconds(2)) {
                f.fdsDuring = std::max(f.fdsDuring, pf::openDescriptorCount());
                f.rssDuringMiB = std::max(f.rssDuringMiB, residentMiB());
                f.openDuring = std::max(f.openDuring, server.openConnectionCount());
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            pictureAndChange(f);
        }
        f.seconds = backTo(f.fdsBefore, threads);
        f.fdsAfter = pf::openDescriptorCount();
        f.rssAfterMiB = residentMiB();
    }
}

// 5,000 requests (held 0) or 2,000 connections held (held 1) on the plain host (tls 0) or the TLS one (tls 1).
void SdkHosts(benchmark::State& state) {
    const int host = static_cast<int>(state.range(1));
    if (state.range(0)) {
        SdkHeld(state, host);
    } else {
        SdkRequests(state, host);
    }
}

} // namespace

BENCHMARK(FsyncFloor)
    ->Name("demo_server/fsync_floor_of_a_200_byte_append")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(ChangeOnALargeState)
    ->Name("demo_server/change_on_a_state_of_MB")
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(LikeOnAStateReadAtStart)
    ->Name("demo_server/like_on_a_state_read_at_start/bulk/MB")
    ->ArgsProduct({{kLongComments, kShortComments}, {1, 4, 16}})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(StartWithLeftOutEntries)
    ->Name("demo_server/start_with_ids_of_nobody/ids/spaced")
    ->Args({60000, 0})
    ->Args({120000, 0})
    ->Args({240000, 0})
    ->Args({240000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(ChangesPastTheBound)
    ->Name("demo_server/changes_past_the_bound_on_a_16MB_state")
    ->Iterations(1)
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

BENCHMARK(MediaShortConnections)
    ->Name("demo_server/media_100000_short_connections")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(HeldUnderTheDescriptorLimit)
    ->Name("demo_server/1000_held_each_under_1024_descriptors")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(AnsweredBesideHolders)
    ->Name("demo_server/answered_beside_1000_holders_each_under_1024_descriptors")
    ->Arg(0)
    ->Arg(1)
    ->ArgName("slow")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(AnsweredBesideReconnectingClients)
    ->Name("demo_server/answered_beside_1000_reconnecting_clients_each_under_1024_descriptors")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(MemoryWithUnfinishedFrames)
    ->Name("demo_server/memory_with_1000_unfinished_frames")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(HugeUploadBesidePictures)
    ->Name("demo_server/300MB_upload_beside_pictures")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(MemoryAfterLargestUploads)
    ->Name("demo_server/memory_after_50_largest_uploads")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(SdkHosts)
    ->Name("demo_server/sdk_5000_requests_or_2000_held_under_1024_descriptors")
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"held", "tls"})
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
    // A change's times against the floor, a processor time against its target.
    auto floorRatio = [](double ms) { return gFloor.medianMs > 0 ? ms / gFloor.medianMs : 0.0; };
    auto againstTarget = [](double value, double target) { return value <= target ? "within" : "PAST"; };
    if (gFloor.appends > 0) {
        std::printf("The floor of a change, a bare fsync of a 200-byte append in the databases' folder: median %.2f "
                    "ms, worst %.2f ms of %d\n",
                    gFloor.medianMs, gFloor.worstMs, gFloor.appends);
    }
    for (const auto& [megabytes, ms] : gChangeMs) {
        std::printf("A change on a state of %d MB, committed before its reply: median %.1f ms (%.1fx the floor), "
                    "worst %.1f ms (%.1fx)\n",
                    megabytes, ms.first, floorRatio(ms.first), ms.second, floorRatio(ms.second));
    }
    for (const auto& [key, like] : gLikes) {
        std::printf("A state of %d MB read at start (%s; %s): start %.2f s, %.2f s of processor time (%.2fx the "
                    "target of %.0f s: %s), resident %.0f MiB; a like median %.1f ms (%.1fx the floor), worst %.1f "
                    "ms; another client's read meanwhile median %.1f ms, worst %.1f ms\n",
                    key.second, kBulkNames[key.first],
                    like.formerPorts ? "on the former run's ports"
                                     : "on other ports: the snapshot written anew for the media address",
                    like.startSeconds, like.startCpuSeconds, like.startCpuSeconds / kStartCpuTargetSeconds,
                    kStartCpuTargetSeconds, againstTarget(like.startCpuSeconds, kStartCpuTargetSeconds),
                    like.residentMiB, like.likeMs.first, floorRatio(like.likeMs.first), like.likeMs.second,
                    like.readMs.first, like.readMs.second);
    }
    for (const auto& [shape, f] : gLeftOut) {
        std::printf("A start on a state of %zu bytes whose \"followed\" holds %d ids of nobody%s: %.2f s, %.2f s "
                    "of processor time (%.2fx the target of %.0f s: %s), resident %.0f MiB, %zu lines written to the "
                    "log in %.2f s; the next start, the fold having kept them: %.2f s\n",
                    f.fileBytes, shape.first, shape.second ? " (a space after each comma)" : "", f.startSeconds,
                    f.startCpuSeconds, f.startCpuSeconds / kStartCpuTargetSeconds, kStartCpuTargetSeconds,
                    againstTarget(f.startCpuSeconds, kStartCpuTargetSeconds), f.residentMiB, f.lines, f.logSeconds,
                    f.foldedStartSeconds);
    }
    if (const PastTheBound& p = gPastTheBound; p.likes > 0) {
        std::printf("A state of 16 MB read at start, just under its bound: %d comments of 4 KB kept until it was "
                    "full, median %.1f ms (%.1fx the floor), worst %.1f ms\n",
                    p.comments, p.commentMs.first, floorRatio(p.commentMs.first), p.commentMs.second);
        std::printf("  then %d likes and cancels past the bound (%d refused): median %.1f ms (%.1fx the floor), worst "
                    "%.1f ms (%.2fx the target of %.0f ms at worst: %s; %.1fx the floor's worst); another client's "
                    "read meanwhile median %.1f ms, worst %.1f ms\n",
                    p.likes, p.refusedLikes, p.likeMs.first, floorRatio(p.likeMs.first), p.likeMs.second,
                    p.likeMs.second / kPastTheBoundTargetMs, kPastTheBoundTargetMs,
                    againstTarget(p.likeMs.second, kPastTheBoundTargetMs),
                    gFloor.worstMs > 0 ? p.likeMs.second / gFloor.worstMs : 0.0, p.readMs.first, p.readMs.second);
        std::printf("  then %d comments refused, median %.1f ms, worst %.1f ms (%.2fx the target of %.0f ms at worst: "
                    "%s); a fold of its changes into its snapshot %.0f ms, %.2f s of processor time (%.2fx the "
                    "target of %.0f s: %s)\n",
                    p.refusedComments, p.refusedMs.first, p.refusedMs.second,
                    p.refusedMs.second / kPastTheBoundTargetMs, kPastTheBoundTargetMs,
                    againstTarget(p.refusedMs.second, kPastTheBoundTargetMs), p.foldMs, p.foldCpuSeconds,
                    p.foldCpuSeconds / kStartCpuTargetSeconds, kStartCpuTargetSeconds,
                    againstTarget(p.foldCpuSeconds, kStartCpuTargetSeconds));
    }
    std::printf("Media server, 100,000 short connections one after another: %.1f s, %d failed; descriptors %d -> %d, "
                "threads %d -> %d\n",
                f.shortSeconds, f.shortFailed, f.shortFdsBefore, f.shortFdsAfter, f.shortThreadsBefore,
                f.shortThreadsAfter);
    std::printf("1,000 held to each server under a soft limit of 1,024 descriptors: at most %d media and %d app "
                "connections open, %d descriptors, %.1f%% of a core meanwhile; then a picture %d in %.1f ms, an app "
                "request in %.1f ms; descriptors %d -> %d, threads %d -> %d (back after %.2f s)\n",
                f.heldMedia, f.heldApp, f.heldPeakFds, f.heldCpuPercent, f.heldPictureStatus, f.heldPictureMs,
                f.heldAppMs, f.heldFdsBefore, f.heldFdsAfter, f.heldThreadsBefore, f.heldThreadsAfter,
                f.heldBackSeconds);
    for (const auto& [name, b] : {std::pair<const char*, const BesideHolders&>{"that send nothing", gBesideIdle},
                                  {"that send a request one byte every 5 s", gBesideSlow},
                                  {"that send a request and connect again as soon as they are closed",
                                   gBesideReconnecting}}) {
        std::printf("Beside 1,000 holders on each server %s, under a soft limit of 1,024 descriptors: %d of %d "
                    "pictures answered, the slowest in %.1f ms; %d of %d app requests, the slowest in %.1f ms; %d media "
                    "and %d app connections open, %d descriptors\n",
                    name, b.picturesAnswered, b.probes, b.pictureWorstMs, b.appAnswered, b.probes, b.appWorstMs,
                    b.mediaOpen, b.appOpen, b.descriptors);
    }
    std::printf("Resident memory: %.1f MiB before, %.1f MiB while 1,000 connections each hold an unfinished frame of "
                "255,000 bytes (%d of them still open), %.1f MiB after\n",
                f.unfinishedRssBeforeMiB, f.unfinishedRssHeldMiB, f.unfinishedOpen, f.unfinishedRssAfterMiB);
    std::printf("A 300 MB upload: %d after %.1f ms; sent chunked: %s after %.0f MiB; meanwhile %d pictures, median "
                "%.2f ms, worst %.2f ms, %d over 50 ms\n",
                f.hugeStatus, f.hugeRefusedMs, f.chunkedStatus ? "answered" : "cut off", f.chunkedSentMiB,
                f.picturesDuringUpload, f.pictureMedianMs, f.pictureWorstMs, f.slowPictures);
    std::printf("Resident memory: %.1f MiB before, %.1f MiB after 50 uploads of %zu bytes (%d answered 200, %.1f s)\n",
                f.uploadRssBeforeMiB, f.uploadRssAfterMiB, kLargestAppUpload, f.uploadsAnswered, f.uploadSeconds);
    for (int held = 0; held < 2; ++held) {
        for (int host = 0; host < 2; ++host) {
            const SdkFigures& f = held ? gSdkHeld[host] : gSdkRequests[host];
            const std::string what =
                held ? std::to_string(f.held) + " connections held (descriptors back " + std::to_string(f.seconds) +
                           " s after they went)"
                     : std::to_string(f.requests) + " requests (" + std::to_string(f.answered) + " answered 200 in " +
                           std::to_string(f.seconds) + " s)";
            std::printf("SDK host (%s), %s under a soft limit of 1,024 descriptors: at most %d connections open; "
                        "descriptors %d before, at most %d during, %d after; resident memory %.1f MiB before, at most "
                        "%.1f during, %.1f after; %s a picture %d in %.1f ms, a change %s in %.1f ms\n",
                        kSdkHostNames[host], what.c_str(), f.openDuring, f.fdsBefore, f.fdsDuring, f.fdsAfter, f.rssBeforeMiB,
                        f.rssDuringMiB, f.rssAfterMiB, held ? "while held" : "then", f.pictureStatus, f.pictureMs,
                        f.changeAnswered ? "answered" : "not answered", f.changeMs);
        }
    }
    delete &servers(); // its uploads' folder goes with it
    return 0;
}
