// The demo's app server serving as a program that runs for long does: it keeps no frame, logs the unanswered ones
// escaped, closes a connection whose frame or unread replies pass the bound, and answers the others meanwhile; its
// seed's pushes still arrive. Connections already taken are answered before new ones come in.
#include "demo/servers/DemoAppServer.h"
#include "demo/tests/KeptLines.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/testing/FakeClock.h"
#include "platform/foundation/UniqueFd.h"
#include "platform/testing/FrameClient.h"
#include "platform/testing/LoopbackConnection.h"
#include "platform/testing/ProcessResources.h"
#include "platform/testing/RealTimeWait.h"

namespace {

// A seed of one rule: every frame of the command gets the reply (JSON), then the pushes (JSON objects of the seed's
// "pushes").
void answer(demo::DemoAppServer& server, std::uint32_t command, const std::string& reply,
            const std::string& pushes = "[]") {
    std::string error;
    ASSERT_TRUE(server.loadSeedText(R"({"rules": [{"command": )" + std::to_string(command) + R"(, "reply": )" + reply +
                                        R"(, "pushes": )" + pushes + "}]}",
                                    {}, &error))
        << error;
}

// The lines the server logs, and a wait for one.
struct ServerLines : KeptLines {
    // Waits until a line holds the text.
    bool logged(const demo::DemoAppServer& server, const std::string& text) {
        return server.waitFor([&] { return with(text) > 0; }, pf::realTimeSafetyLimit());
    }
};

struct BoundedServing : ::testing::Test {
    demo::DemoAppServer server;
    ServerLines kept;

    void SetUp() override { server.serveBounded({1024, 64 * 1024}, kept.keep()); }
    int linesWith(const std::string& text) { return kept.with(text); }
    bool logged(const std::string& text) { return kept.logged(server, text); }
};

TEST_F(BoundedServing, KeepsNoFrameAndLogsTheUnansweredOnesEscaped) {
    answer(server, 5, R"({"ok":1})", R"([{"command": 9, "body": {}}])");
    pf::FrameClient client(server.port());
    client.send(6, 1, std::string("\x01\n") + std::string(300, 'z'));
    EXPECT_EQ(client.ask(5, 2, "{}")->intForKey("ok"), 1);
    EXPECT_EQ(client.next(), "9/0 {}"); // the rule's push goes out through the connection's queue after the reply
    EXPECT_TRUE(logged("unanswered frame: command 6, 314 bytes: \\x01\\x0a" + std::string(198, 'z') +
                       "... (302 bytes)"));
    EXPECT_TRUE(server.frames().empty());
    EXPECT_TRUE(server.unseededFrames().empty());
}

TEST_F(BoundedServing, AConnectionPastABoundIsClosedAndTheOthersAreAnswered) {
    answer(server, 5, "{\"pad\":\"" + std::string(60000, 'p') + "\"}");
    pf::FrameClient silent(server.port());
    pf::FrameClient huge(server.port());
    pf::FrameClient other(server.port());
    // Reads nothing: 400 replies of 60 kB pass the bound of 64 kB with all the sockets can hold.
    std::string frames;
    for (std::uint32_t rid = 1; rid <= 400; ++rid) {
        frames += pf::AppFrame::encode(5, rid, "{}");
    }
    silent.sendRaw(frames);
    EXPECT_TRUE(logged("bytes of replies unread (the bound is 65536)"));
    std::string header = pf::AppFrame::encode(5, 1);
    header[1] = 0x10; // 4108 bytes
    huge.sendRaw(header);
    EXPECT_TRUE(logged("closed: a frame of 4108 bytes (frames are 12 to 1024)"));
    EXPECT_EQ(huge.next(), "");
    EXPECT_NE(other.ask(5, 7, "{}"), nullptr);
    EXPECT_TRUE(server.waitFor([&] { return server.openConnectionCount() == 1; }, pf::realTimeSafetyLimit()));
}

} // namespace

namespace {

// Without a descriptor to accept with, the server leaves its listener alone for a while instead of spinning on it,
// says so once, and answers the connection that waited as soon as descriptors are free.
TEST_F(BoundedServing, OutOfDescriptorsTheListenerRestsAndLogsOnceThenTheWaitingClientIsAnswered) {
    answer(server, 5, R"({"ok":1})");
    pf::UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)); // made while there are descriptors
    ASSERT_TRUE(client);
    pf::DescriptorsUsedUp usedUp;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(pf::FileUtil::writeAll(client.get(), pf::AppFrame::encode(5, 1, "{}")));
    ASSERT_TRUE(logged("accepting connections fails (Too many open files)"));
    // The listener rests after each accept that fails: a loop spinning on it would try again and again meanwhile
    // (and is seen as soon as it does).
    demo::DemoAppServer::ListenerCounts counts;
    ASSERT_TRUE(pf::waitInRealTime([&] {
        counts = server.listenerCounts();
        return counts.rests >= 3 || counts.acceptAttempts > counts.rests + 1;
    }));
    EXPECT_GE(counts.rests, 3);
    EXPECT_LE(counts.acceptAttempts, counts.rests + 1)
        << counts.acceptAttempts << " accepts tried in " << counts.rests << " rests";
    EXPECT_EQ(linesWith("accepting connections fails"), 1);

    usedUp.release();
    pf::limitReads(client.get()); // a safety limit only
    char header[12];
    EXPECT_EQ(::recv(client.get(), header, sizeof header, MSG_WAITALL), 12);
    EXPECT_EQ(header[4], 5);
    EXPECT_TRUE(logged("accepting connections works again"));
}

} // namespace

namespace {

// Nobody can hold the server shut: the connections, the time a frame takes to come whole and the bytes of frames under
// way are bounded, on the shared clock (a virtual one here, moved by the test).
struct HeldShut : ::testing::Test {
    std::shared_ptr<pf::FakeClock> clock = pf::FakeClock::install();
    std::unique_ptr<demo::DemoAppServer> server = std::make_unique<demo::DemoAppServer>();
    ServerLines kept;

    void serve(demo::DemoAppServer::Bounds bounds) {
        answer(*server, 5, R"({"ok":1})");
        server->serveBounded(bounds, kept.keep());
    }
    ~HeldShut() override {
        server.reset();
        pf::Clock::setShared(nullptr);
    }
    std::string log() { return kept.all(); }
    bool logged(const std::string& text) { return kept.logged(*server, text); }
    // A client the server has accepted.
    std::unique_ptr<pf::FrameClient> accepted() {
        const int before = server->acceptedCount();
        auto client = std::make_unique<pf::FrameClient>(server->port());
        EXPECT_TRUE(server->waitFor([&] { return server->acceptedCount() > before; }));
        return client;
    }
    // Lets time pass and has the server look at it: the exchange after it starts once the server has looked.
    void pass(double seconds, pf::FrameClient& probe) {
        clock->advance(seconds);
        server->lookAtTheClock();
        EXPECT_NE(probe.ask(5, 9, "{}"), nullptr);
    }
};

TEST_F(HeldShut, PastTheBoundTheConnectionIdleLongestMakesRoomAndWithNoneIdleTheSlowestFrame) {
    demo::DemoAppServer::Bounds bounds;
    bounds.connections = 3;
    serve(bounds);
    // A frame answered with the first bytes of the next behind it: the server has read them once the answer comes.
    const auto underWay = [](pf::FrameClient& client) {
        client.sendRaw(pf::AppFrame::encode(5, 1, "{}") + pf::AppFrame::encode(5, 2, "{}").substr(0, 4));
        EXPECT_EQ(client.next(), R"(5/1 {"ok":1})");
    };
    auto first = accepted();
    clock->advance(1);
    auto busy = accepted();
    underWay(*busy); // a frame under way since 1 s: not idle
    clock->advance(1);
    auto second = accepted();
    clock->advance(1);
    EXPECT_NE(first->ask(5, 1, "{}"), nullptr); // idle again from now on, the least long

    auto newcomer = std::make_unique<pf::FrameClient>(server->port());
    EXPECT_NE(newcomer->ask(5, 2, "{}"), nullptr);
    EXPECT_TRUE(logged("connection 3 closed: idle the longest (1 s) when a new one came past the bound of 3"))
        << log();
    EXPECT_EQ(second->next(), "");
    EXPECT_EQ(server->openConnectionCount(), 3);

    // None idle: the frame under way the longest goes.
    underWay(*first);
    underWay(*newcomer);
    clock->advance(1);
    pf::FrameClient third(server->port());
    EXPECT_NE(third.ask(5, 3, "{}"), nullptr);
    EXPECT_TRUE(logged("connection 2 closed: its frame under way began the longest ago (3 s) when a new one came past "
                       "the bound of 3"))
        << log();
    EXPECT_EQ(busy->next(), "");
    first->sendRaw(pf::AppFrame::encode(5, 2, "{}").substr(4));
    EXPECT_EQ(first->next(), R"(5/2 {"ok":1})");
    EXPECT_EQ(server->acceptedCount(), 5);
}

// The server's thread held in the responder of a frame (command 7) until the gate opens: what clients do meanwhile
// waits for the server's next turn, all of it at once.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;

    demo::DemoAppServer::Responder responder() {
        return [this](const demo::DemoAppServer::Frame&) -> std::optional<std::string> {
            std::unique_lock<std::mutex> lock(mutex);
            entered = true;
            changed.notify_all();
            changed.wait(lock, [this] { return open; });
            return "{}";
        };
    }
    // Sends the frame that holds the server's thread, and waits until it does.
    void hold(pf::FrameClient& client) {
        client.send(7, 1, "{}");
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::duration<double>(pf::realTimeSafetyLimit()),
                                     [this] { return entered; }));
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
    ~Gate() { release(); }
};

// At the bound, a connection whose request waits unread is not idle: it is answered in the same turn that takes the
// newcomer in, and the connection idle the longest after it makes the room.
TEST_F(HeldShut, AConnectionTakenIsAnsweredBeforeANewOneMakesRoom) {
    demo::DemoAppServer::Bounds bounds;
    bounds.connections = 4;
    serve(bounds);
    Gate gate;
    server->setResponder(gate.responder());
    auto asking = accepted(); // idle the longest, until its request is read
    clock->advance(1);
    auto idle = accepted();
    clock->advance(1);
    auto other = accepted();
    clock->advance(1);
    auto holder = accepted();
    gate.hold(*holder);
    asking->send(5, 2, "{}");
    pf::FrameClient newcomer(server->port());
    gate.release();
    EXPECT_EQ(holder->next(), "7/1 {}");
    EXPECT_EQ(asking->next(), R"(5/2 {"ok":1})") << log();
    EXPECT_NE(newcomer.ask(5, 3, "{}"), nullptr);
    EXPECT_TRUE(logged("connection 2 closed: idle the longest (2 s) when a new one came past the bound of 4")) << log();
    EXPECT_EQ(idle->next(), "");
    EXPECT_NE(other->ask(5, 4, "{}"), nullptr);
}

// Clients that come all at once while the server is busy wait in its queue and are all taken in once it is free:
// none has its connection dropped, to be tried again only a second later.
TEST_F(HeldShut, AllOfACrowdThatConnectsAtOnceWaitInTheQueue) {
    serve({});
    Gate gate;
    server->setResponder(gate.responder());
    auto holder = accepted();
    gate.hold(*holder);
    constexpr int kCrowd = 300; // past the queue a listener is given by default (128)
    std::vector<pf::UniqueFd> crowd;
    std::vector<pollfd> connecting;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server->port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < kCrowd; ++i) {
        crowd.emplace_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        ASSERT_TRUE(crowd.back());
        ::connect(crowd.back().get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        connecting.push_back({crowd.back().get(), POLLOUT, 0});
    }
    // Each is connected once the server's system has queued it, before the server takes any in.
    int connected = 0;
    EXPECT_TRUE(pf::waitInRealTime([&] {
        ::poll(connecting.data(), connecting.size(), 0);
        connected = static_cast<int>(std::count_if(connecting.begin(), connecting.end(), [](const pollfd& p) {
            int error = -1;
            socklen_t length = sizeof error;
            return (p.revents & POLLOUT) && ::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
                   error == 0;
        }));
        return connected == kCrowd;
    })) << connected << " of " << kCrowd << " connected";
    gate.release();
    EXPECT_EQ(holder->next(), "7/1 {}");
    for (auto& client : crowd) {
        const int flags = ::fcntl(client.get(), F_GETFL);
        ::fcntl(client.get(), F_SETFL, flags & ~O_NONBLOCK);
        pf::limitReads(client.get()); // a safety limit only
        ASSERT_TRUE(pf::FileUtil::writeAll(client.get(), pf::AppFrame::encode(5, 1, "{}")));
        char header[12];
        ASSERT_EQ(::recv(client.get(), header, sizeof header, MSG_WAITALL), 12);
    }
    EXPECT_EQ(server->acceptedCount(), kCrowd + 1);
}

// A frame must be whole within its time from its first byte, however the bytes trickle in; a frame that is whole in
// time is answered, and the next frame's time starts with its own first byte.
TEST_F(HeldShut, AFrameNotWholeWithinItsTimeClosesItsConnection) {
    demo::DemoAppServer::Bounds bounds;
    bounds.frameSeconds = 10;
    serve(bounds);
    const std::string frame = pf::AppFrame::encode(5, 1, R"({"pad":"0123456789"})");
    struct Case {
        const char* name;
        bool trickle; // a byte each second, else the first five bytes only
    };
    for (const Case& c : {Case{"a header begun", false}, Case{"a byte each second", true}}) {
        SCOPED_TRACE(c.name);
        auto slow = accepted();
        auto timely = accepted();
        // Accepted last, so the server reads what the others sent before it answers the probe.
        auto probe = accepted();
        slow->sendRaw(frame.substr(0, c.trickle ? 1 : 5));
        timely->sendRaw(frame.substr(0, 5));
        EXPECT_NE(probe->ask(5, 9, "{}"), nullptr);
        for (std::size_t second = 1; second < 10; ++second) {
            if (c.trickle) slow->sendRaw(frame.substr(second, 1));
            pass(1, *probe);
        }
        timely->sendRaw(frame.substr(5));
        EXPECT_EQ(timely->next(), R"(5/1 {"ok":1})");
        timely->sendRaw(frame.substr(0, 5));
        EXPECT_NE(probe->ask(5, 9, "{}"), nullptr);
        pass(1, *probe);
        EXPECT_EQ(slow->next(), "");
        EXPECT_TRUE(logged("closed: no whole frame 10 s after its first byte")) << log();
        pass(8, *probe);
        timely->sendRaw(frame.substr(5));
        EXPECT_EQ(timely->next(), R"(5/1 {"ok":1})");
        kept.clear();
    }
}

// Frames under way hold at most so many bytes over all connections: past it the connection holding the most goes.
TEST_F(HeldShut, TheBytesOfFramesUnderWayAreBoundedOverAllConnections) {
    demo::DemoAppServer::Bounds bounds;
    bounds.unfinishedBytes = 1 << 20;
    serve(bounds);
    const std::string large = pf::AppFrame::encode(5, 1, std::string(250000, 'x'));
    const auto sendAll = [](int fd, const std::string& bytes) {
        for (std::size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    };
    std::vector<pf::UniqueFd> holders;
    for (int i = 0; i < 12; ++i) {
        holders.push_back(pf::connectLoopback(server->port()));
        pf::limitReads(holders.back().get()); // a safety limit only
        sendAll(holders.back().get(), large.substr(0, 200000));
    }
    EXPECT_TRUE(logged("bytes of frames under way when all connections' passed 1048576")) << log();
    // Once the server has taken every connection in and read all: 200,000 bytes take 262,144 in a connection's buffer,
    // and four of them fill the bound (the server reads those it has taken before it takes in more).
    EXPECT_TRUE(server->waitFor([&] {
        return server->acceptedCount() == static_cast<int>(holders.size()) && server->openConnectionCount() <= 4;
    })) << log();
    const int open = server->openConnectionCount();
    int answered = 0;
    for (auto& holder : holders) {
        sendAll(holder.get(), large.substr(200000));
        char header[12];
        answered += ::recv(holder.get(), header, sizeof header, MSG_WAITALL) == 12 ? 1 : 0;
    }
    EXPECT_GE(answered, 1) << log();
    EXPECT_EQ(answered, open) << log();
}

// The bound on connections leaves the descriptors named in reserve beside them.
TEST(BoundedServingDescriptors, TheConnectionBoundLeavesTheReservedDescriptors) {
    demo::DemoAppServer server;
    demo::DemoAppServer::Bounds bounds;
    bounds.connections = 512;
    bounds.reservedDescriptors = 400;
    server.serveBounded(bounds, nullptr);
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    struct Case {
        rlim_t softLimit;
        std::size_t bound;
    };
    for (const Case& c : {Case{4096, 512}, Case{1024, 512}, Case{800, 400}, Case{200, 8}}) {
        if (c.softLimit > own.rlim_max) continue;
        rlimit lowered = own;
        lowered.rlim_cur = c.softLimit;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        EXPECT_EQ(server.connectionBound(), c.bound) << c.softLimit;
    }
    ::setrlimit(RLIMIT_NOFILE, &own);
}

} // namespace
