// The app server serving as a program that runs for long does: it keeps no frame, logs the unanswered ones escaped,
// closes a connection whose frame or unread replies pass the bound, and answers the others meanwhile; its pushes
// and held replies still arrive.
#include "platform/testing/FakeAppServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/UniqueFd.h"
#include "platform/testing/FrameClient.h"
#include "platform/testing/ProcessResources.h"
#include "platform/testing/RealTimeWait.h"

namespace {

struct BoundedServing : ::testing::Test {
    pf::FakeAppServer server;
    std::mutex mutex;
    std::vector<std::string> lines;

    void SetUp() override {
        server.serveBounded({1024, 64 * 1024}, [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(line);
        });
    }
    int linesWith(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        }));
    }
    bool logged(const std::string& text) {
        return server.waitFor([&] {
            std::lock_guard<std::mutex> lock(mutex);
            for (const auto& line : lines) {
                if (line.find(text) != std::string::npos) {
                    return true;
                }
            }
            return false;
        });
    }
};

TEST_F(BoundedServing, KeepsNoFrameAndLogsTheUnansweredOnesEscaped) {
    server.setReply(5, R"({"ok":1})");
    pf::FrameClient client(server.port());
    client.send(6, 1, std::string("\x01\n") + std::string(300, 'z'));
    EXPECT_EQ(client.ask(5, 2, "{}")->intForKey("ok"), 1);
    EXPECT_TRUE(logged("unanswered frame: command 6, 314 bytes: \\x01\\x0a" + std::string(198, 'z') +
                       "... (302 bytes)"));
    EXPECT_TRUE(server.frames().empty());
    EXPECT_TRUE(server.unseededFrames().empty());

    // Held replies and pushes go out through the connection's queue.
    server.setHoldReplies(true);
    client.send(5, 3, "{}");
    client.send(7, 4, "{}"); // logged once the frame before it is held
    ASSERT_TRUE(logged("unanswered frame: command 7"));
    server.releaseHeldReplies();
    EXPECT_EQ(client.next(), R"(5/3 {"ok":1})");
    ASSERT_TRUE(server.push(9, 0, "{}"));
    EXPECT_EQ(client.next(), "9/0 {}");
}

TEST_F(BoundedServing, AConnectionPastABoundIsClosedAndTheOthersAreAnswered) {
    server.setReply(5, "{\"pad\":\"" + std::string(60000, 'p') + "\"}");
    pf::FrameClient silent(server.port());
    pf::FrameClient huge(server.port());
    pf::FrameClient other(server.port());
    // Reads nothing: 400 replies of 60 kB pass the bound of 64 kB with all the sockets can hold.
    std::string frames;
    for (std::uint32_t rid = 1; rid <= 400; ++rid) {
        frames += pf::FakeAppServer::frame(5, rid, "{}");
    }
    silent.sendRaw(frames);
    EXPECT_TRUE(logged("bytes of replies unread (the bound is 65536)"));
    std::string header = pf::FakeAppServer::frame(5, 1);
    header[1] = 0x10; // 4108 bytes
    huge.sendRaw(header);
    EXPECT_TRUE(logged("closed: a frame of 4108 bytes (frames are 12 to 1024)"));
    EXPECT_EQ(huge.next(), "");
    EXPECT_NE(other.ask(5, 7, "{}"), nullptr);
    EXPECT_TRUE(server.waitFor([&] { return server.openConnectionCount() == 1; }));
}

} // namespace

namespace {

// Without a descriptor to accept with, the server leaves its listener alone for a while instead of spinning on it,
// says so once, and answers the connection that waited as soon as descriptors are free.
TEST_F(BoundedServing, OutOfDescriptorsTheListenerRestsAndLogsOnceThenTheWaitingClientIsAnswered) {
    server.setReply(5, R"({"ok":1})");
    pf::UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)); // made while there are descriptors
    ASSERT_TRUE(client);
    pf::DescriptorsUsedUp usedUp;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(pf::FileUtil::writeAll(client.get(), pf::FakeAppServer::frame(5, 1, "{}")));
    ASSERT_TRUE(logged("accepting connections fails (Too many open files)"));
    // The listener rests after each accept that fails: a loop spinning on it would try again and again meanwhile
    // (and is seen as soon as it does).
    pf::FakeAppServer::ListenerCounts counts;
    ASSERT_TRUE(pf::waitInRealTime([&] {
        counts = server.listenerCounts();
        return counts.rests >= 3 || counts.acceptAttempts > counts.rests + 1;
    }));
    EXPECT_GE(counts.rests, 3);
    EXPECT_LE(counts.acceptAttempts, counts.rests + 1)
        << counts.acceptAttempts << " accepts tried in " << counts.rests << " rests";
    EXPECT_EQ(linesWith("accepting connections fails"), 1);

    usedUp.release();
    timeval limit{30, 0}; // a safety limit only
    ::setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char header[12];
    EXPECT_EQ(::recv(client.get(), header, sizeof header, MSG_WAITALL), 12);
    EXPECT_EQ(header[4], 5);
    EXPECT_TRUE(logged("accepting connections works again"));
}

} // namespace
