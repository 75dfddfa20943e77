// demo_server and scripts/run as processes, as an operator and a hostile client on loopback meet them: one server
// and one launch per state, a client that reads nothing or claims a huge frame costs only its own connection, what
// a client sends reaches the log escaped, and a server that does not start is named with its log.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demo/servers/DemoServers.h"
#include "demo/server/tests/ChildProcess.h"
#include "demo/server/tests/DemoServerProcess.h"
#include "demo/tests/LoopbackHttp.h"
#include "platform/appserving/AppFrame.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/String.h"
#include "platform/foundation/UniqueFd.h"
#include "platform/testing/FrameClient.h"
#include "platform/testing/LoopbackConnection.h"
#include "platform/testing/ProcessSleep.h"
#include "platform/testing/RealTimeWait.h"

namespace {

using namespace demo_tests;

// Whether the server ends the connection (a read gets its end, or a reset) within the safety limit.
bool endsConnection(int fd) {
    timeval limit{kSafetyLimit, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET)) {
            return true;
        }
        if (n < 0) {
            return false;
        }
    }
}

} // namespace

TEST_F(DemoServerProcess, ASecondServerOnTheSameStateIsRefusedUntilTheFirstEnds) {
    const pid_t first = start(dir + "/first.info", dir + "/first.log");
    ASSERT_NE(appPort(dir + "/first.info"), 0);

    const pid_t second = start(dir + "/second.info", dir + "/second.log");
    EXPECT_EQ(waitExit(second, kSafetyLimit), 3);
    EXPECT_NE(read(dir + "/second.log").find("is in use by another demo_server (process " + std::to_string(first) +
                                             "): one server per state; stop that one"),
              std::string::npos)
        << read(dir + "/second.log");
    EXPECT_FALSE(pf::FileUtil::exists(dir + "/second.info"));

    // A kill -9 lets go of the lock with the process.
    ::kill(first, SIGKILL);
    EXPECT_EQ(waitExit(first, kSafetyLimit), 128 + SIGKILL);
    start(dir + "/third.info", dir + "/third.log");
    EXPECT_NE(appPort(dir + "/third.info"), 0) << read(dir + "/third.log");
}

// A state in a folder the server cannot write (read-only, or none at all) is not served: the server says so and exits
// with status 3, writing no Info keys. The read-only folder is a read-only bind mount in a mount namespace of the
// server's own, where the machine allows one.
TEST_F(DemoServerProcess, AStateInAFolderItCannotWriteIsNotServed) {
    ASSERT_TRUE(pf::FileUtil::createDirectories(dir + "/ro"));
    const std::string readOnly = "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" || exit 99; "
                                 "exec \"$1\" \"$2\" --state \"$0/demo_state.db\"";
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* why;
    } cases[] = {
        {"read-only", {"/usr/bin/unshare", "-m", "/bin/sh", "-c", readOnly, dir + "/ro", KM_DEMO_SERVER_PATH,
                       dir + "/ro.info"}, "Read-only file system"},
        {"missing", {KM_DEMO_SERVER_PATH, "--state", dir + "/none/demo_state.db", dir + "/missing.info"},
         "No such file or directory"},
    };
    std::vector<std::string> ran;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = dir + "/" + c.name + ".log";
        const pid_t pid = spawn(c.args, log);
        ASSERT_GT(pid, 0);
        started.push_back(pid);
        const int status = waitExit(pid, kSafetyLimit);
        if (status == 99 || (status != 3 && read(log).find("unshare") != std::string::npos)) {
            continue; // no mount namespace here: the case cannot be made
        }
        EXPECT_EQ(status, 3) << read(log);
        EXPECT_NE(read(log).find(std::string(c.why) +
                                 " (a state is served only from a folder the server can write"),
                  std::string::npos)
            << read(log);
        EXPECT_FALSE(pf::FileUtil::exists(c.args.back())) << "Info keys written";
        ran.push_back(c.name);
    }
    EXPECT_NE(std::find(ran.begin(), ran.end(), std::string("missing")), ran.end());
}

// Started with a shell's soft limit on descriptors, the server raises it to the hard one.
TEST_F(DemoServerProcess, RaisesItsSoftLimitOnDescriptorsToTheHardOne) {
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit own = limit;
    limit.rlim_cur = std::min<rlim_t>(256, limit.rlim_max);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    const pid_t pid = start(dir + "/info", dir + "/server.log", false); // inherits the lowered limit
    ::setrlimit(RLIMIT_NOFILE, &own);
    ASSERT_NE(appPort(dir + "/info"), 0);
    // "Max open files  <soft>  <hard>  files" in /proc/<pid>/limits.
    const std::string limits = read("/proc/" + std::to_string(pid) + "/limits");
    const auto at = limits.find("Max open files");
    ASSERT_NE(at, std::string::npos) << limits;
    unsigned long long soft = 0, hard = 0;
    ASSERT_EQ(std::sscanf(limits.c_str() + at + 14, "%llu %llu", &soft, &hard), 2) << limits;
    EXPECT_EQ(soft, static_cast<unsigned long long>(limit.rlim_max));
    EXPECT_EQ(hard, static_cast<unsigned long long>(limit.rlim_max));
}

// A client that sends frame after frame and reads nothing: the server keeps answering the others, then closes that
// client's connection once its unread replies pass the bound, saying so in its log.
TEST_F(DemoServerProcess, ASilentReaderDoesNotStallTheOthers) {
    const std::string log = dir + "/server.log";
    const std::uint16_t port = startPlain(log);
    ASSERT_NE(port, 0);
    pf::UniqueFd silent = pf::connectLoopback(port);
    timeval limit{kSafetyLimit, 0}; // a server that stops reading must not hold the test
    ::setsockopt(silent.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    const std::string nearby = pf::AppFrame::encode(4, 1, R"({"currentPage":1,"pageSize":24,"sex":0})");
    std::string flood;
    for (int i = 0; i < 4000; ++i) {
        flood += nearby;
    }
    for (std::size_t sent = 0; sent < flood.size();) {
        const ssize_t n = ::send(silent.get(), flood.data() + sent, flood.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            break; // closed by the server already
        }
        sent += static_cast<std::size_t>(n);
    }

    pf::FrameClient other(port);
    auto reply = other.ask(91, 7, R"({"currentPage":1,"pageSize":20})");
    ASSERT_NE(reply, nullptr) << "no reply while a silent reader was connected";
    EXPECT_NE(reply->dictionaryForKey("response"), nullptr);
    EXPECT_TRUE(logHasOnceWorkedFor(started.back(), log, "bytes of replies unread (the bound is 4194304)"))
        << read(log);
    EXPECT_TRUE(endsConnection(silent.get()));
    EXPECT_NE(other.ask(91, 8, R"({"currentPage":1,"pageSize":20})"), nullptr);
}

// A header claiming 2^31 bytes closes its connection at once; a frame nothing answers is logged in one line, cut,
// its control characters escaped; the server answers on.
TEST_F(DemoServerProcess, HostileFramesCostOnlyTheirConnectionAndReachTheLogEscaped) {
    const std::string log = dir + "/server.log";
    const std::uint16_t port = startPlain(log);
    ASSERT_NE(port, 0);

    pf::UniqueFd huge = pf::connectLoopback(port);
    std::string header = pf::AppFrame::encode(999, 1);
    header[3] = static_cast<char>(0x80); // the length 2^31 + 12
    ASSERT_TRUE(pf::FileUtil::writeAll(huge.get(), header + std::string(65536, 'x')));
    EXPECT_TRUE(endsConnection(huge.get()));
    EXPECT_TRUE(logHas(log, "closed: a frame of 2147483660 bytes (frames are 12 to 262144)")) << read(log);

    pf::FrameClient client(port);
    client.send(998, 2, "\x1b[2J\r\nforged line\x07" + std::string(5000, 'y'));
    EXPECT_NE(client.ask(91, 3, R"({"currentPage":1,"pageSize":20})"), nullptr);
    ASSERT_TRUE(logHas(log, "unanswered frame: command 998, 5030 bytes: \\x1b[2J\\x0d\\x0aforged line\\x07yyy"))
        << read(log);
    const std::string text = read(log);
    for (const char c : text) {
        EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << "a raw control character in the log";
    }
    const auto line = text.find("unanswered frame: command 998");
    EXPECT_LT(text.find('\n', line) - line, 400u);
}

// Under a limit of 1,024 descriptors, connections that send nothing cannot take them all: beside 1,015 of them on
// each server a picture and an app request are answered, and neither server runs out of descriptors.
TEST_F(DemoServerProcess, IdleHoldersUnderATightDescriptorLimitHoldNeitherServerShut) {
    constexpr int kHolders = 1015;
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    if (own.rlim_max < 2 * kHolders + 256) {
        GTEST_SKIP() << "the test holds more connections than its hard limit on descriptors allows";
    }
    struct Raised {
        rlimit own;
        explicit Raised(rlimit limit) : own(limit) {
            rlimit raised = own;
            raised.rlim_cur = raised.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &raised);
        }
        ~Raised() { ::setrlimit(RLIMIT_NOFILE, &own); }
    } raised(own);
    const std::string log = dir + "/server.log";
    const pid_t pid =
        spawn({"/bin/sh", "-c", "ulimit -n 1024 && exec \"$0\" \"$@\"", KM_DEMO_SERVER_PATH, dir + "/info"}, log);
    ASSERT_GT(pid, 0);
    started.push_back(pid);
    const std::uint16_t appServer = appPort(dir + "/info");
    ASSERT_NE(appServer, 0) << read(log);
    const std::string mediaAt = ", media on http://127.0.0.1:";
    ASSERT_TRUE(logHas(log, mediaAt));
    const std::string first = read(log);
    const auto media = static_cast<std::uint16_t>(std::atoi(first.c_str() + first.find(mediaAt) + mediaAt.size()));
    // Connected without waiting, then waited for together (under the safety limit: a server that takes no more
    // leaves some unconnected).
    std::vector<pf::UniqueFd> holders;
    std::vector<pollfd> connecting;
    for (int i = 0; i < 2 * kHolders; ++i) {
        holders.emplace_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(i % 2 ? media : appServer);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(holders.back().get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        connecting.push_back({holders.back().get(), POLLOUT, 0});
    }
    waitFor([&] {
        ::poll(connecting.data(), connecting.size(), 0);
        return std::all_of(connecting.begin(), connecting.end(), [](const pollfd& p) { return p.revents != 0; });
    });
    // Each was taken in (those closed to make room as well).
    EXPECT_EQ(std::count_if(connecting.begin(), connecting.end(),
                            [](const pollfd& p) {
                                int error = -1;
                                socklen_t length = sizeof error;
                                ::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &length);
                                return p.revents != 0 && error == 0;
                            }),
              2 * kHolders);

    pf::FrameClient app(appServer);
    EXPECT_NE(app.ask(91, 1, R"({"currentPage":1,"pageSize":20})"), nullptr) << read(log);
    pf::UniqueFd picture = pf::connectLoopback(media);
    ASSERT_TRUE(pf::FileUtil::writeAll(picture.get(), "GET /a/avatar21.jpg HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                      "Connection: close\r\n\r\n"));
    timeval limit{kSafetyLimit, 0};
    ::setsockopt(picture.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char head[12] = {};
    EXPECT_EQ(::recv(picture.get(), head, sizeof head, MSG_WAITALL), 12);
    EXPECT_EQ(std::string(head, 12), "HTTP/1.1 200") << read(log);
    const std::string text = read(log);
    EXPECT_EQ(text.find("accepting connections fails"), std::string::npos) << text;
    EXPECT_NE(text.find("making room past the bound of 256 connections"), std::string::npos) << text;
}

// An idle server sleeps: once it has served, every thread of it waits without a time-out (the state a process with
// no timer is in, and from which it cannot wake on its own).
TEST_F(DemoServerProcess, AnIdleServerDoesNotWake) {
    const pid_t pid = start(dir + "/info", dir + "/server.log");
    ASSERT_NE(appPort(dir + "/info"), 0) << read(dir + "/server.log");
    ASSERT_NE(pf::FrameClient(appPort(dir + "/info")).ask(91, 1, R"({"currentPage":1,"pageSize":20})"), nullptr);
    std::string why;
    EXPECT_TRUE(waitFor([&] { return pf::sleepsWithoutTimeout(pid, &why); }))
        << "an idle server keeps a timer: " << why;
}

// A client sending frame after frame that nothing answers: the log keeps the first few of them and then says how
// many more came, in one line, when the server stops.
TEST_F(DemoServerProcess, AFloodOfUnansweredFramesTakesAFewLinesOfTheLog) {
    const std::string log = dir + "/demo_server.log";
    const pid_t pid = start(dir + "/info", dir + "/out.log", false, log);
    const std::uint16_t port = appPort(dir + "/info");
    ASSERT_NE(port, 0) << read(dir + "/out.log");
    pf::FrameClient client(port);
    for (std::uint32_t rid = 1; rid <= 3000; ++rid) {
        client.send(900 + rid % 50, rid, "");
    }
    ASSERT_NE(client.ask(91, 9999, R"({"currentPage":1,"pageSize":20})"), nullptr);
    ::kill(pid, SIGTERM);
    EXPECT_EQ(waitExit(pid, kSafetyLimit), 0);
    const std::string text = read(log);
    EXPECT_EQ(occurrences(text, "unanswered frame: command"), 5u) << text.substr(0, 2000);
    EXPECT_NE(text.find("demo_server: unanswered frame: ... and 2995 more like it"), std::string::npos)
        << text.substr(0, 2000);
    EXPECT_LT(text.size(), 4000u);
    EXPECT_NE(text.find("demo_server: stopped"), std::string::npos);
}

// A state of many entries left out (3,000 ids of nobody, in a state file of an earlier version taken in) starts as any
// other, and their lines keep the rule of lines of one kind: the first few kept as the start's, the others counted in
// one line.
TEST_F(DemoServerProcess, ManyEntriesLeftOutTakeAFewLinesOfTheLog) {
    std::string ids;
    for (int i = 0; i < 3000; ++i) {
        ids += (i ? "," : "") + std::to_string(1000000 + i);
    }
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(
        dir + "/demo_state.json",
        R"({"format":1,"seedShift":0,"uploads":[],"state":{"format":1,"followed":[)" + ids +
            R"(],"liked":[],"blocked":[],"charmed":[],"deletedVideos":[],"deletedNotices":[],"comments":[],)"
            R"("account":{},"profileVideo":{},"published":[]}})"));
    const std::string log = dir + "/demo_server.log";
    const pid_t pid = start(dir + "/info", dir + "/out.log", true, log);
    ASSERT_NE(appPort(dir + "/info"), 0) << read(dir + "/out.log");
    ::kill(pid, SIGTERM);
    EXPECT_EQ(waitExit(pid, kSafetyLimit), 0);
    const std::string text = read(log);
    EXPECT_EQ(occurrences(text, "(nobody has that number) left out"), 5u) << text.substr(0, 4000);
    EXPECT_NE(text.find(": ... and 2995 more like it"), std::string::npos) << text.substr(0, 4000);
    EXPECT_NE(text.find("demo_server: stopped"), std::string::npos);
}

// A client's bytes never make a kind of log line: refused uploads to as many paths take the few lines of one kind,
// the rest counted in one line when the server stops.
TEST_F(DemoServerProcess, RefusedUploadsToManyPathsAreOneKindOfLine) {
    const std::string log = dir + "/demo_server.log";
    const pid_t pid = start(dir + "/info", dir + "/out.log", false, log);
    ASSERT_NE(appPort(dir + "/info"), 0) << read(dir + "/out.log");
    // The log line may come after the Info keys.
    ASSERT_TRUE(logHas(log, "media on http://127.0.0.1:")) << read(log);
    const std::string text = read(log);
    const auto at = text.find("media on http://127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << text;
    const int media = std::atoi(text.c_str() + at + 26);
    for (int i = 0; i < 30; ++i) {
        const std::string reply = demotest::exchange(
            media, "PUT /x" + std::to_string(i) + "/refused HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1\r\n\r\nx");
        EXPECT_EQ(reply.rfind("HTTP/1.1 403", 0), 0u) << reply;
    }
    ::kill(pid, SIGTERM);
    EXPECT_EQ(waitExit(pid, kSafetyLimit), 0);
    const std::string all = read(log);
    EXPECT_EQ(occurrences(all, "demo_server: an upload refused: /x"), 5u) << all;
    EXPECT_NE(all.find("demo_server: an upload refused: ... and 25 more like it"), std::string::npos) << all;
}

// Whatever a person writes (a title, a comment) and whatever path an upload takes, a double quote among them, the
// start after a kill serves every upload: the state of six videos, then the text with the quote, a video's uploads
// and its publishing.
TEST_F(DemoServerProcess, AQuoteInAPersonsTextOrAnUploadPathCostsNoUploadAfterAKill) {
    enum What { kTitle, kComment, kUploadPath };
    struct Case {
        const char* name;
        What what;
    };
    const Case cases[] = {{"title", kTitle}, {"comment", kComment}, {"upload-path", kUploadPath}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string state = dir + "/" + c.name + ".db";
        std::vector<std::pair<std::string, std::string>> uploads;
        {
            const Run first = run(std::string(c.name) + "-first", state);
            ASSERT_NE(first.app, 0) << read(first.log);
            for (int i = 1; i <= 6; ++i) {
                const std::string n = std::to_string(i);
                ASSERT_NO_FATAL_FAILURE(
                    publish(first, "video " + n, "/up/clip" + n + ".mp4", "/up/cover" + n + ".jpg", &uploads));
            }
            stop(first);
        }
        {
            const Run second = run(std::string(c.name) + "-second", state);
            ASSERT_NE(second.app, 0) << read(second.log);
            switch (c.what) {
            case kTitle:
                ASSERT_NO_FATAL_FAILURE(publish(second, "a 5\" screen", "/up/q.mp4", "/up/q.jpg", &uploads));
                break;
            case kComment:
                ASSERT_EQ(status(pf::FrameClient(second.app).ask(9, 1, R"({"videoId":511,"content":"a 5\" screen"})")),
                          0);
                break;
            case kUploadPath:
                ASSERT_EQ(put(second.media, "/up/a\"b.mp4", "a quoted path's bytes").rfind("HTTP/1.1 200", 0), 0u);
                uploads.emplace_back("/up/a\"b.mp4", "a quoted path's bytes");
                break;
            }
            ASSERT_NO_FATAL_FAILURE(publish(second, "plain", "/up/plain.mp4", "/up/plain.jpg", &uploads));
            kill(second);
        }
        const Run third = run(std::string(c.name) + "-third", state);
        ASSERT_NE(third.app, 0) << read(third.log);
        for (const auto& [path, bytes] : uploads) {
            EXPECT_EQ(get(third.media, path), bytes) << path;
        }
        EXPECT_EQ(read(third.log).find("removed"), std::string::npos) << read(third.log);
        stop(third);
    }
}

// An older copy of the state put back (a person's own backup, copied with the server stopped) names fewer uploads than
// the folder holds: its start removes none of them, and once the newer copy is back every upload is served again.
TEST_F(DemoServerProcess, AnOlderCopyOfTheStatePutBackCostsNoUploadOfTheNewer) {
    const std::string state = dir + "/demo_state.db", older = dir + "/older.db", newer = dir + "/newer.db";
    std::vector<std::pair<std::string, std::string>> first, second;
    {
        const Run r = run("first");
        ASSERT_NE(r.app, 0) << read(r.log);
        ASSERT_NO_FATAL_FAILURE(publish(r, "Sea", "/up/sea.mp4", "/up/sea.jpg", &first));
        stop(r);
    }
    ASSERT_TRUE(pf::FileUtil::copy(state, older));
    {
        const Run r = run("second");
        ASSERT_NE(r.app, 0) << read(r.log);
        ASSERT_NO_FATAL_FAILURE(publish(r, "Hills", "/up/hills.mp4", "/up/hills.jpg", &second));
        stop(r);
    }
    ASSERT_TRUE(pf::FileUtil::copy(state, newer));
    // The older copy put back in its place.
    ASSERT_TRUE(pf::FileUtil::remove(state));
    ASSERT_TRUE(pf::FileUtil::copy(older, state));
    {
        const Run r = run("older");
        ASSERT_NE(r.app, 0) << read(r.log);
        for (const auto& [path, bytes] : first) {
            EXPECT_EQ(get(r.media, path), bytes) << path;
        }
        for (const auto& [path, bytes] : second) {
            EXPECT_EQ(get(r.media, path), "") << path << " is no upload of the older state";
        }
        const std::string log = read(r.log);
        EXPECT_EQ(log.find("removed"), std::string::npos) << log;
        stop(r);
    }
    // The newer copy put back.
    ASSERT_TRUE(pf::FileUtil::remove(state));
    ASSERT_TRUE(pf::FileUtil::copy(newer, state));
    const Run r = run("newer");
    ASSERT_NE(r.app, 0) << read(r.log);
    for (const auto& uploads : {first, second}) {
        for (const auto& [path, bytes] : uploads) {
            EXPECT_EQ(get(r.media, path), bytes) << path;
        }
    }
    stop(r);
}

// Killed (SIGKILL) at random moments while a client makes changes, tens of times over thousands of changes answered,
// it loses none of them and doubles none: after each kill the database holds the comments "change 0" onwards in order,
// every one answered among them, and none past those sent.
TEST_F(DemoServerProcess, KilledAtRandomDuringChangesItLosesAndDoublesNoChangeAnswered) {
    const std::string state = dir + "/demo_state.db";
    std::mt19937 random(20261216u);
    auto body = [](int n) { return R"({"videoId":505,"content":"change )" + std::to_string(n) + "\"}"; };
    int answered = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const Run r = run("run" + std::to_string(round));
        ASSERT_NE(r.app, 0) << read(r.log);
        pf::FrameClient client(r.app);
        // Changes sent one after the other without waiting; the kill comes once a random number of them are answered,
        // the rest under way at whatever point of them the server is.
        const int target = answered + std::uniform_int_distribution<int>(60, 140)(random);
        const int sent = target + 20;
        std::string frames;
        for (int n = answered; n < sent; ++n) {
            frames += pf::AppFrame::encode(9, static_cast<std::uint32_t>(n + 1), body(n));
        }
        client.sendRaw(frames);
        for (int n = answered; n < target; ++n) {
            ASSERT_NE(client.receive().body.find(R"("status":0)"), std::string::npos) << n;
        }
        kill(r);
        const std::vector<int> numbers = changesIn(state);
        ASSERT_GE(numbers.size(), static_cast<std::size_t>(target));
        ASSERT_LE(numbers.size(), static_cast<std::size_t>(sent));
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            ASSERT_EQ(numbers[i], static_cast<int>(i));
        }
        answered = static_cast<int>(numbers.size());
    }
    EXPECT_GE(answered, 20 * 60);
}

// demo_server writes nothing to its environment once a thread runs (one reading it meanwhile, for a time zone or in
// the TLS library, would race with the write), however it ends: it hands the Info keys to the app in its Info file
// alone, which names every key naming a host, a port or a URL (pointed at the demo's servers) and the device position.
TEST_F(DemoServerProcess, WritesNoEnvironmentWhileItsThreadsRunAndItsInfoFileNamesEveryKey) {
    const std::string writes = dir + "/environment-writes";
    const Run r = run("server", {}, {"LD_PRELOAD=" KM_ENVIRONMENT_WRITES_PATH, "KM_ENVIRONMENT_WRITES=" + writes});
    ASSERT_NE(r.app, 0) << read(r.log);
    const std::string info = read(dir + "/server.info");
    stop(r);
    const std::string report = read(writes);
    EXPECT_EQ(report.rfind("loaded\n", 0), 0u) << report;
    std::istringstream lines(report);
    std::vector<std::string> whileThreadsRun;
    for (std::string line; std::getline(lines, line);) {
        if (line != "loaded" && line.find(" with 1 threads") == std::string::npos) {
            whileThreadsRun.push_back(line);
        }
    }
    EXPECT_TRUE(whileThreadsRun.empty()) << ::testing::PrintToString(whileThreadsRun);

    std::vector<std::string> expected{"KM_INFO_ZRServerHost=127.0.0.1\n",
                                      "KM_INFO_ZRServerPort=" + std::to_string(r.app) + "\n",
                                      "KM_INFO_ZRSimulatedLatitude=31.23\n", "KM_INFO_ZRSimulatedLongitude=121.47\n"};
    for (const std::string& line : expected) {
        EXPECT_NE(info.find(line), std::string::npos) << line << " in " << info;
    }
    auto plist = pf::Bundle::bundleWithPath(KM_SOURCE_DIR "/resources")->infoDictionary();
    std::size_t hostKeys = 0;
    for (const auto& name : plist->allKeys()) {
        const std::string key = name->stringValue();
        if (!demo::DemoServers::isHostKey(key)) {
            continue;
        }
        ++hostKeys;
        const auto at = info.find("KM_INFO_" + key + "=");
        ASSERT_NE(at, std::string::npos) << key << " in " << info;
        const std::string value = info.substr(at + key.size() + 9, info.find('\n', at) - at - key.size() - 9);
        const bool port = key.size() >= 4 && key.compare(key.size() - 4, 4, "Port") == 0;
        EXPECT_NE(value.find(port ? "" : "127.0.0.1"), std::string::npos) << key << " = " << value;
    }
    EXPECT_GT(hostKeys, 5u);
}

// A change sent the moment the app server's port takes connections, while the server still reads its state and its
// seed, waits until the server answers and is kept like any other: it is answered, and in the database after a kill -9.
TEST_F(DemoServerProcess, AChangeSentTheMomentThePortTakesConnectionsIsKept) {
    // A free port, named in the ports file: the server takes it, and the client knows it before the server says.
    const std::vector<std::uint16_t> unused = pf::unusedLoopbackPorts(1);
    ASSERT_EQ(unused.size(), 1u);
    const std::uint16_t port = unused[0];
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(dir + "/ports", std::to_string(port) + " 0 0 0\n"));
    const std::string state = dir + "/demo_state.db", info = dir + "/info";
    const pid_t pid = spawn({KM_DEMO_SERVER_PATH, info, "--ports", dir + "/ports", "--state", state, "--log",
                             dir + "/demo_server.log"},
                            dir + "/out.log");
    ASSERT_GT(pid, 0);
    started.push_back(pid);
    ASSERT_TRUE(pf::waitInRealTime([&] { return static_cast<bool>(pf::connectLoopback(port)); }, kSafetyLimit, 0))
        << read(dir + "/demo_server.log");
    pf::FrameClient client(port);
    client.send(9, 1, R"({"videoId":505,"content":"the first moment"})");
    const pf::FrameClient::Reply reply = client.receive();
    EXPECT_NE(reply.body.find(R"("status":0)"), std::string::npos) << reply.body;
    ASSERT_EQ(appPort(info), port) << read(dir + "/demo_server.log");
    ::kill(pid, SIGKILL);
    EXPECT_EQ(waitExit(pid, kSafetyLimit), 128 + SIGKILL);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(state.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT (SELECT count(*) FROM changes WHERE change LIKE '%the first moment%') + "
                                 "(SELECT count(*) FROM snapshot WHERE text LIKE '%the first moment%')",
                                 -1, &statement, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), 1);
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
}

// scripts/run from a copy of the tree whose build steps are stand-ins (install-deps and cmake do nothing, demo_server
// and the app are small scripts), so that only its own steps run.
struct ScriptsRun : Folder {
    std::string root, build, output;
    void SetUp() override {
        Folder::SetUp();
        root = dir + "/tree";
        build = root + "/build/run";
        output = dir + "/run.out";
        ASSERT_TRUE(pf::FileUtil::createDirectories(root + "/scripts"));
        ASSERT_TRUE(pf::FileUtil::createDirectories(build + "/demo/server"));
        ASSERT_TRUE(pf::FileUtil::createDirectories(dir + "/bin"));
        ASSERT_TRUE(pf::FileUtil::copy(KM_SOURCE_DIR "/scripts/run", root + "/scripts/run"));
        script(root + "/scripts/install-deps", "touch '" + dir + "/installed'");
        script(dir + "/bin/cmake", "exit 0");
    }
    void script(const std::string& path, const std::string& body) {
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(path, "#!/usr/bin/env bash\n" + body + "\n", 0755));
    }
    // scripts/run started with a display (window mode unless the arguments say otherwise), `extraEnv` added to its
    // environment.
    pid_t start(const std::vector<std::string>& args = {}, const std::vector<std::string>& extraEnv = {}) {
        std::vector<std::string> argv{root + "/scripts/run"};
        argv.insert(argv.end(), args.begin(), args.end());
        const char* path = std::getenv("PATH");
        std::vector<std::string> env{"DISPLAY=:km-test", "PATH=" + dir + "/bin:" + (path ? path : "")};
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        const pid_t pid = spawn(argv, output, env);
        if (pid > 0) {
            started.push_back(pid);
        }
        return pid;
    }
    // scripts/run to its end; its exit status.
    int run(const std::vector<std::string>& args = {}, const std::vector<std::string>& extraEnv = {}) {
        const pid_t pid = start(args, extraEnv);
        return pid > 0 ? waitExit(pid, kSafetyLimit) : -1;
    }
    // A lock as scripts/run, the app (on run.lock) or a demo_server (on the state's lock) holds it, naming the pid.
    pf::UniqueFd hold(const std::string& lock, pid_t pid = ::getpid()) {
        pf::UniqueFd fd(::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
        EXPECT_EQ(::flock(fd.get(), LOCK_EX | LOCK_NB), 0) << lock;
        const std::string text = std::to_string(pid) + "\n";
        EXPECT_EQ(::pwrite(fd.get(), text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
        return fd;
    }
};

// A launch while the first one's app runs, while the first one still builds it (the lock names no app yet), or with
// a folder where the lock goes: refused, saying which, and nothing changes.
TEST_F(ScriptsRun, ASecondLaunchIsRefusedWhileTheFirstRunsOrBuildsAndChangesNothing) {
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(build + "/demo_state.db", "{}"));
    const std::string lock = build + "/run.lock";
    const struct {
        const char* first;
        std::string said;
        const char* notSaid;
    } cases[] = {
        {"runs", "the app is already running from " + build + " (another scripts/run holds " + lock, nullptr},
        {"builds", "the app is being built from " + build + ": another scripts/run (it holds " + lock + ")",
         "already running"},
        {"left a folder", "cannot open the lock " + lock + ": it is a folder, not the lock file", "already running"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(output, ""));
        pf::UniqueFd held;
        if (std::string(c.first) == "left a folder") {
            ASSERT_TRUE(pf::FileUtil::createDirectories(lock));
        } else {
            held = hold(lock);
            if (std::string(c.first) == "builds") {
                ASSERT_EQ(::ftruncate(held.get(), 0), 0); // the app's process is named once it runs
            }
        }
        EXPECT_NE(run({"--fresh"}), 0);
        const std::string said = read(output);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        if (c.notSaid) {
            EXPECT_EQ(said.find(c.notSaid), std::string::npos) << said;
        }
        EXPECT_TRUE(pf::FileUtil::exists(build + "/demo_state.db"));
        EXPECT_FALSE(pf::FileUtil::exists(dir + "/installed"));
        held.reset();
        ASSERT_TRUE(std::filesystem::remove(lock)) << lock;
    }
}

// --server without an app running from the folder, or with the app's servers still running: nothing starts.
TEST_F(ScriptsRun, TheServerOptionStartsNothingWithoutAnAppOrBesideItsServers) {
    script(build + "/demo/server/demo_server", "touch '" + dir + "/server-started'");
    {
        SCOPED_TRACE("no app");
        EXPECT_NE(run({"--server"}), 0);
        EXPECT_NE(read(output).find("--server: no app runs from " + build), std::string::npos) << read(output);
    }
    {
        SCOPED_TRACE("the app's servers run");
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(output, ""));
        pf::UniqueFd app = hold(build + "/run.lock");
        pf::UniqueFd server = hold(build + "/demo_state.db.lock");
        EXPECT_NE(run({"--server"}), 0);
        EXPECT_NE(read(output).find("--server: the app's demo servers run already (process " +
                                    std::to_string(::getpid())),
                  std::string::npos)
            << read(output);
    }
    EXPECT_FALSE(pf::FileUtil::exists(dir + "/server-started"));
    EXPECT_FALSE(pf::FileUtil::exists(dir + "/installed"));
}

// --server while another scripts/run still builds (it holds run.lock, which names no app yet, a former run's app
// cleared): no app runs yet, and nothing starts.
TEST_F(ScriptsRun, TheServerOptionStartsNothingWhileAnotherRunBuilds) {
    script(build + "/demo/server/demo_server", "touch '" + dir + "/server-started'");
    script(dir + "/bin/cmake", "touch '" + dir + "/building'\nexec sleep 600"); // ends with the test
    hold(build + "/run.lock").reset(); // a former run's app, named in the lock
    start();
    ASSERT_TRUE(waitFor([&] { return pf::FileUtil::exists(dir + "/building"); })) << read(output);
    output = dir + "/server.out";

    EXPECT_NE(run({"--server"}), 0);
    EXPECT_NE(read(output).find("--server: no app runs from " + build +
                                " yet: another scripts/run is building it and starts it with its servers"),
              std::string::npos)
        << read(output);
    EXPECT_FALSE(pf::FileUtil::exists(dir + "/server-started"));
}

// A server that starts but never writes its Info keys: the script names the wait and what the log said last.
TEST_F(ScriptsRun, AServerThatDoesNotStartIsNamedWithItsLog) {
    script(build + "/demo/server/demo_server",
           "echo 'demo_server: reading the state file (100 MB)' >&2\nexec sleep 600");
    EXPECT_NE(run(), 0);
    const std::string said = read(output);
    EXPECT_NE(said.find("demo_server: reading the state file (100 MB)"), std::string::npos) << said;
    EXPECT_NE(said.find("demo_server wrote no Info keys within 30 s"), std::string::npos) << said;
}

TEST_F(ScriptsRun, AServerThatEndsAtStartIsNamedWithItsStatusAndLog) {
    script(build + "/demo/server/demo_server", "echo 'demo_server: the seed did not load' >&2\nexit 4");
    EXPECT_NE(run(), 0);
    const std::string said = read(output);
    EXPECT_NE(said.find("demo_server: the seed did not load"), std::string::npos) << said;
    EXPECT_NE(said.find("demo_server ended at start with status 4"), std::string::npos) << said;
}

// scripts/run with a demo_server that writes its Info keys and then runs until stopped (or does what `then` says),
// and an app that does what `app` says.
struct ScriptsRunWithApp : ScriptsRun {
    void SetUp() override {
        ScriptsRun::SetUp();
        ASSERT_TRUE(pf::FileUtil::createDirectories(build + "/app/main"));
    }
    void stubs(const std::string& app, const std::string& then = "exec sleep 600") {
        script(build + "/demo/server/demo_server",
               "echo KM_INFO_ZRServerPort=1 > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"\n" + then);
        script(build + "/app/main/app", app);
    }
    // A stub demo_server's body in Python: it writes its pid to `pidFile` (whole, by a rename) and sleeps; the signal
    // (SIGINT, SIGHUP) runs `onSignal`, a Python expression.
    static std::string signalledServer(const std::string& pidFile, const std::string& signal,
                                       const std::string& onSignal) {
        return "exec python3 -c 'import os, signal, sys, time\n"
               "signal.signal(signal." + signal + ", lambda *_: " + onSignal + ")\n"
               "open(\"" + pidFile + ".new\", \"w\").write(str(os.getpid()))\n"
               "os.rename(\"" + pidFile + ".new\", \"" + pidFile + "\")\n"
               "time.sleep(600)'";
    }
    // Whether the stub server of signalledServer wrote its pid and the app was opened (waited for).
    bool serverAndAppUp(const std::string& pidFile) {
        return waitFor([&] {
            return pf::FileUtil::exists(pidFile) && read(output).find("the app is open") != std::string::npos;
        });
    }
    // A stub's wait for a condition (a safety limit only a fault reaches).
    static std::string waitUntil(const std::string& condition) {
        return "for _ in $(seq 600); do " + condition + " && break; sleep 0.05; done\n";
    }
    // Writes the files (by their paths in the build folder) with their texts.
    void writeFiles(const std::map<std::string, std::string>& files) {
        for (const auto& [name, text] : files) {
            ASSERT_TRUE(pf::FileUtil::createDirectories(build + "/" + name.substr(0, name.rfind('/') + 1)));
            ASSERT_TRUE(pf::FileUtil::writeFileAtomically(build + "/" + name, text));
        }
    }
    // The folders --fresh moved the former state into.
    std::vector<std::string> asides() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(build)) {
            if (entry.path().filename().string().rfind("former-", 0) == 0) {
                found.push_back(entry.path().string());
            }
        }
        return found;
    }
};

// An app that ends by a signal or with a failure is said in words, without the shell's own notice.
TEST_F(ScriptsRunWithApp, AnAppThatEndsBadlyIsSaidInWords) {
    const struct {
        const char* app;
        int status;
        const char* said;
    } cases[] = {
        {"kill -9 $$", 128 + SIGKILL, "scripts/run: the app ended (killed by signal 9, SIGKILL)"},
        {"kill -SEGV $$", 128 + SIGSEGV, "scripts/run: the app ended (killed by signal 11, SIGSEGV)"},
        {"exit 3", 3, "scripts/run: the app ended (status 3)"},
        {"exit 0", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.app);
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(output, ""));
        stubs(c.app);
        EXPECT_EQ(run(), c.status);
        const std::string said = read(output);
        if (c.said) {
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
        } else {
            EXPECT_EQ(said.find("the app ended"), std::string::npos) << said;
        }
        EXPECT_EQ(said.find("Killed"), std::string::npos) << said;
        EXPECT_EQ(said.find("line "), std::string::npos) << said;
    }
}

// demo_server ending while the app runs is said at once, naming its log; the app runs on.
TEST_F(ScriptsRunWithApp, AServerThatEndsWhileTheAppRunsIsSaidAtOnce) {
    stubs("touch '" + dir + "/app-started'\n" +
              waitUntil("grep -q 'demo_server ended while the app runs' '" + output + "'") +
              "grep -q 'demo_server ended while the app runs' '" + output + "' && touch '" + dir + "/app-saw-it'",
          waitUntil("[ -e '" + dir + "/app-started' ]") + "exit 5");
    EXPECT_EQ(run(), 0);
    const std::string said = read(output);
    EXPECT_TRUE(pf::FileUtil::exists(dir + "/app-saw-it")) << "not said while the app ran: " << said;
    EXPECT_NE(said.find("demo_server ended while the app runs (status 5)"), std::string::npos) << said;
    EXPECT_NE(said.find("see " + build + "/demo_server.log; scripts/run --server starts the servers again"),
              std::string::npos)
        << said;
}

// Ctrl+C in the terminal reaches the script's whole group: demo_server stops on it at once and the script ends the
// app, which takes longer (here it ends only once the server is gone), by its own handler or, when the TERM comes
// after the app let go of it, by the signal's default. A stop asked for is not said as a server that failed under
// the app nor as an app that failed, and the script ends with status 0.
TEST_F(ScriptsRunWithApp, CtrlCStopsBothWithoutSayingEitherFailed) {
    const std::string serverPid = dir + "/server-pid";
    const struct {
        const char* name;
        const char* end; // how the app ends once the server is gone
    } cases[] = {
        {"an app that stops on the signal", "exit 0"},
        {"an app that the TERM ends by its default", "trap - TERM\nkill -TERM $$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(output, ""));
        ::unlink(serverPid.c_str());
        stubs("on_term() {\n" + waitUntil("! kill -0 \"$(cat '" + serverPid + "')\" 2>/dev/null") + "kill $!\n" +
                  c.end + "\n}\ntrap on_term TERM\nsleep 600 &\nwait",
              signalledServer(serverPid, "SIGINT", "sys.exit(0)"));
        const pid_t pid = start();
        ASSERT_GT(pid, 0);
        // The app starts once the server has said its port, before it stops on Ctrl+C.
        ASSERT_TRUE(serverAndAppUp(serverPid)) << read(output);
        ASSERT_EQ(::kill(-pid, SIGINT), 0);
        EXPECT_EQ(waitExit(pid, kSafetyLimit), 0) << read(output);
        const std::string said = read(output);
        EXPECT_EQ(said.find("demo_server ended while the app runs"), std::string::npos) << said;
        EXPECT_EQ(said.find("the app ended"), std::string::npos) << said;
    }
}

// A hang-up (the terminal closed) that reaches the script alone is passed on to both the app and demo_server, each of
// which stops on it; a stop asked for, the script ends with status 0.
TEST_F(ScriptsRunWithApp, AHangUpIsPassedOnToTheAppAndTheServer) {
    const std::string serverPid = dir + "/server-pid";
    stubs("trap 'touch \"" + dir + "/app-hung-up\"; exit 0' HUP\nsleep 600 &\nwait",
          signalledServer(serverPid, "SIGHUP", "(open(\"" + dir + "/server-hung-up\", \"w\"), sys.exit(0))"));
    const pid_t pid = start();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(serverAndAppUp(serverPid)) << read(output);
    ASSERT_EQ(::kill(pid, SIGHUP), 0);
    EXPECT_EQ(waitExit(pid, kSafetyLimit), 0) << read(output);
    EXPECT_TRUE(pf::FileUtil::exists(dir + "/app-hung-up")) << read(output);
    EXPECT_TRUE(pf::FileUtil::exists(dir + "/server-hung-up")) << read(output);
    const std::string said = read(output);
    EXPECT_EQ(said.find("demo_server ended while the app runs"), std::string::npos) << said;
    EXPECT_EQ(said.find("the app ended"), std::string::npos) << said;
}

// --server while the app runs and its servers do not: the servers start again on the app's state, ports and log,
// and stop when the app ends.
TEST_F(ScriptsRunWithApp, TheServerOptionStartsTheServersForTheRunningAppUntilItEnds) {
    stubs("exit 0", "echo \"$$ $*\" > '" + dir + "/server-args'\nexec sleep 600");
    pf::UniqueFd app = hold(build + "/run.lock");
    const pid_t pid = start({"--server"});
    ASSERT_TRUE(waitFor([&] { return read(output).find("the demo servers run again") != std::string::npos; }))
        << read(output);
    // The stand-in writes its arguments once it runs, which the script need not have waited for.
    const std::string argsFile = dir + "/server-args";
    ASSERT_TRUE(waitFor([&] {
        const std::string written = read(argsFile);
        return !written.empty() && written.back() == '\n';
    })) << read(argsFile);
    const std::string args = read(argsFile);
    // The stand-in server is the script's child: stopped here should the script leave it running.
    struct StopAtEnd {
        pid_t pid;
        ~StopAtEnd() {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
            }
        }
    } server{std::atoi(args.c_str())};
    ASSERT_GT(server.pid, 0) << args;
    EXPECT_NE(args.find(" --ports " + build + "/demo_server.ports --state " + build + "/demo_state.db --log " +
                        build + "/demo_server.log"),
              std::string::npos)
        << args;
    EXPECT_FALSE(pf::FileUtil::exists(dir + "/installed"));
    EXPECT_EQ(::kill(server.pid, 0), 0);

    app.reset(); // the app ends
    EXPECT_EQ(waitExit(pid, kSafetyLimit), 0) << read(output);
    EXPECT_NE(read(output).find("the app has ended; the demo servers stop"), std::string::npos) << read(output);
    if (::kill(server.pid, 0) != 0) {
        server.pid = 0;
    }
    EXPECT_EQ(server.pid, 0) << "the server outlived the app";
}

// --fresh starts afresh and removes nothing: the former state (its database, a copy set aside, a state file taken in,
// the uploads) and the app's home move into one folder named with the time, and it says where.
TEST_F(ScriptsRunWithApp, FreshMovesTheFormerStateAsideAndRemovesNothing) {
    stubs("exit 0");
    const std::map<std::string, std::string> files{
        {"demo_state.db", "the database"},
        {"demo_state.db.unreadable-20261215T014614Z", "the only copy"},
        {"demo_state.json.imported-20261215T014614Z", "a former state file"},
        {"demo_state.uploads/upload-0.mp4", "an upload"},
        {"home/Library/chats", "the app's chats"},
    };
    ASSERT_NO_FATAL_FAILURE(writeFiles(files));
    EXPECT_EQ(run({"--fresh"}), 0);
    const std::vector<std::string> asides = this->asides();
    ASSERT_EQ(asides.size(), 1u);
    for (const auto& [name, text] : files) {
        EXPECT_EQ(read(asides[0] + "/" + name), text) << name;
        if (name.rfind("home/", 0) != 0) {
            EXPECT_FALSE(pf::FileUtil::exists(build + "/" + name)) << name;
        }
    }
    EXPECT_NE(read(output).find("--fresh moved the former state, its uploads and the app's home into " + asides[0]),
              std::string::npos)
        << read(output);
}

// A --fresh killed at any point of its move (each database's -wal and -shm move before it) leaves no -wal beside a main
// file that is not its own, and the next launch, plain or --fresh, finishes the move into the same folder before it
// starts anything: every file is there as it was.
TEST_F(ScriptsRunWithApp, AFreshCutOffAnywhereIsFinishedByTheNextLaunchBeforeItStartsAnything) {
    stubs("exit 0");
    // The first step a launch starts: what the folder holds then.
    script(root + "/scripts/install-deps", "ls -A '" + build + "' > '" + dir + "/at-start'");
    const std::map<std::string, std::string> files{
        {"demo_state.db", "the database"},
        {"demo_state.db-wal", "its write-ahead log"},
        {"demo_state.db-shm", "its index"},
        {"demo_state.db.unreadable-20261215T014614Z", "a copy set aside"},
        {"demo_state.db.unreadable-20261215T014614Z-wal", "the copy's write-ahead log"},
        {"demo_state.uploads/upload-0.mp4", "an upload"},
        {"home/Library/chats", "the app's chats"},
    };
    const int moves = 7; // a folder moves whole
    for (int killedAfter = 0; killedAfter <= moves; ++killedAfter) {
        SCOPED_TRACE("killed after " + std::to_string(killedAfter) + " moves");
        for (const std::string& aside : asides()) {
            std::filesystem::remove_all(aside);
        }
        ASSERT_NO_FATAL_FAILURE(writeFiles(files));
        ASSERT_EQ(run({"--fresh"}, {"KM_TEST_FRESH_KILLED_AFTER=" + std::to_string(killedAfter)}), 128 + SIGKILL)
            << read(output);
        for (const auto& entry : std::filesystem::directory_iterator(build)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with("-wal") || name.ends_with("-shm")) {
                EXPECT_TRUE(pf::FileUtil::exists(build + "/" + name.substr(0, name.size() - 4)))
                    << name << " left beside no main file of its own";
            }
        }

        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(output, ""));
        const bool fresh = killedAfter % 2 == 1;
        EXPECT_EQ(run(fresh ? std::vector<std::string>{"--fresh"} : std::vector<std::string>{}), 0) << read(output);
        EXPECT_EQ(read(dir + "/at-start").find("demo_state."), std::string::npos) << read(dir + "/at-start");
        EXPECT_FALSE(pf::FileUtil::exists(build + "/fresh.moving"));
        const std::vector<std::string> asides = this->asides();
        ASSERT_EQ(asides.size(), 1u);
        for (const auto& [name, text] : files) {
            EXPECT_EQ(read(asides[0] + "/" + name), text) << name;
        }
        EXPECT_NE(read(output).find("an earlier --fresh was cut off while it moved the former state, its uploads and "
                                    "the app's home into " +
                                    asides[0] + ": the move is finished"),
                  std::string::npos)
            << read(output);
    }
}

// A database the demo cannot read at start is set aside, and scripts/run says so in the terminal, not only in the
// log, naming where that start's log is kept: the next launch keeps it.
TEST_F(ScriptsRunWithApp, AStateSetAsideAtStartIsSaidInTheTerminal) {
    script(build + "/app/main/app", "exit 0");
    ASSERT_EQ(::symlink(KM_DEMO_SERVER_PATH, (build + "/demo/server/demo_server").c_str()), 0);
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(build + "/demo_state.db", "no database"));
    EXPECT_EQ(run({}), 0) << read(output);
    EXPECT_NE(read(output).find("scripts/run: demo_server: the state could not be read: " + build + "/demo_state.db"),
              std::string::npos)
        << read(output);
    const std::string log = build + "/demo_server.log";
    EXPECT_NE(read(output).find("scripts/run: see " + log + "; the next five launches keep it, as " + log + ".1 to " +
                                log + ".5"),
              std::string::npos)
        << read(output);
    // The next launch keeps that start's log.
    EXPECT_EQ(run({}), 0) << read(output);
    EXPECT_NE(read(log + ".1").find("the state could not be read: " + build + "/demo_state.db"), std::string::npos)
        << read(log + ".1");
    EXPECT_EQ(read(log).find("the state could not be read"), std::string::npos) << read(log);
}

// A full disk under build/run at start, where the log is too: the terminal shows why demo_server did not start, though
// its log is empty.
TEST_F(ScriptsRunWithApp, AFullDiskAtStartIsSaidInTheTerminal) {
    script(build + "/app/main/app", "touch '" + dir + "/app-started'");
    ASSERT_EQ(::symlink(KM_DEMO_SERVER_PATH, (build + "/demo/server/demo_server").c_str()), 0);
    // The disk fills under the demo's files alone (the script's own lock is written first).
    EXPECT_NE(run({}, {std::string("LD_PRELOAD=") + KM_FAILING_DISK_PATH, "KM_FAILING_DISK_UNDER=" + build + "/demo_",
                       "KM_FAILING_DISK_FULL=1"}),
              0);
    const std::string said = read(output);
    EXPECT_NE(said.find("demo_server: the state " + build + "/demo_state.db cannot "), std::string::npos) << said;
    EXPECT_NE(said.find("demo_server ended at start with status 1"), std::string::npos) << said;
    EXPECT_FALSE(pf::FileUtil::exists(dir + "/app-started"));
}

// A launch while a demo_server started by hand holds the state: refused, naming that process, and none of the running
// server's files (its state, log, Info keys and ports) is touched; the app is not started.
TEST_F(ScriptsRunWithApp, ALaunchOnAStateInUseLeavesTheRunningServersFilesAlone) {
    script(build + "/app/main/app", "touch '" + dir + "/app-started'");
    ASSERT_EQ(::symlink(KM_DEMO_SERVER_PATH, (build + "/demo/server/demo_server").c_str()), 0);
    const std::vector<std::string> files{build + "/demo_state.db", build + "/demo_server.log",
                                         build + "/demo_server.info", build + "/demo_server.ports"};
    const pid_t server = spawn({KM_DEMO_SERVER_PATH, files[2], "--ports", files[3], "--state", files[0], "--log",
                                files[1]},
                               dir + "/server.out");
    ASSERT_GT(server, 0);
    started.push_back(server);
    ASSERT_TRUE(waitFor([&] { return read(files[1]).find("app server on") != std::string::npos; })) << read(files[1]);
    std::vector<std::string> before;
    for (const auto& file : files) {
        before.push_back(read(file));
        ASSERT_NE(before.back(), "") << file;
    }
    // Named with its process and how to stop it, --fresh removing nothing either.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--fresh"}}) {
        SCOPED_TRACE(args.empty() ? "plain" : args[0]);
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(output, ""));
        EXPECT_NE(run(args), 0);
        const std::string said = read(output);
        EXPECT_NE(said.find("no app runs from " + build + ", but its demo state " + files[0] +
                            " is in use by another demo_server (process " + std::to_string(server) +
                            "), started as: " + KM_DEMO_SERVER_PATH),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("Stop that server (kill " + std::to_string(server) + ") and run again"), std::string::npos)
            << said;
        EXPECT_EQ(said.find("already running"), std::string::npos) << said;
    }
    EXPECT_FALSE(pf::FileUtil::exists(dir + "/installed"));
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(read(files[i]), before[i]) << files[i];
    }
    EXPECT_FALSE(pf::FileUtil::exists(dir + "/app-started"));
    ::kill(server, SIGTERM);
    EXPECT_EQ(waitExit(server, kSafetyLimit), 0);
}
