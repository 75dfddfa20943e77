#include "core/network/NFNetworkCenter.h"
#include "core/network/NFReachability.h"
#include "core/network/NFSession.h"
#include "core/network/NFStreamSocket.h"
#include "core/packets/ZRPacketLoginSend.h"
#include "core/services/ZRCoreServices.h"
#include "core/tests/support/LoopbackCentre.h"
#include "core/tests/support/RecordingServices.h"
#include "core/tests/support/SessionTestKit.h"
#include "platform/base/Clock.h"
#include "platform/base/SequenceChecker.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ReachabilitySource.h"
#include "platform/testing/FakeAppServer.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/NotificationRecorder.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TableNameResolver.h"
#include "platform/testing/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr pf::ReachabilityFlags kReachable = pf::kReachabilityFlagsReachable;

std::shared_ptr<pf::Dictionary> account(const char* name = "13800000000") {
    return pf::dict({{"KMAccount", pf::str(name)}, {"KMPassword", pf::str("E10ADC3949BA59ABBE56E057F20F883E")}});
}

class NetworkCenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        services = std::make_unique<RecordingServices>();
        recorder = std::make_unique<pf::NotificationRecorder>(std::vector<std::string>{});
        reachability = prepareLoopbackCentre(driver, server.port());
        start = driver.now();
        center = NFNetworkCenter::alloc();
        ASSERT_TRUE(center);
        driver.waitUntilIdle();
    }
    void TearDown() override { closeLoopbackCentre(driver, center); }

    // Reads the centre's state on its thread.
    template <class T> T onNetworkThread(const std::function<T(NFNetworkCenter&)>& read) {
        T value{};
        center->performAndWait([&](NFNetworkCenter& c) { value = read(c); });
        return value;
    }
    bool hasSocket() {
        return onNetworkThread<bool>([](NFNetworkCenter& c) { return c.streamSocket() != nullptr; });
    }
    std::shared_ptr<NFSession> session() {
        return onNetworkThread<std::shared_ptr<NFSession>>([](NFNetworkCenter& c) { return c.session(); });
    }
    void signIn(const std::shared_ptr<pf::Dictionary>& info = account()) {
        server.setReply(1, envelope(0, R"({"userInfo":{"userId":7}})"));
        server.setReply(31, envelope(0, R"({"userInfo":{"userId":7}})"));
        const std::size_t before = recorder->count("kLoginOK");
        center->signInWithAuthorizationInfo(info);
        ASSERT_TRUE(driver.runMainUntil([&] { return recorder->count("kLoginOK") > before; }));
        driver.waitUntilIdle();
    }
    std::shared_ptr<TestSend> request() {
        auto packet = TestSend::create();
        packet->setDelegate(packetDelegate);
        return packet;
    }

    pf::RunLoopDriver driver;
    pf::TempHome home;
    std::unique_ptr<RecordingServices> services;
    std::unique_ptr<pf::NotificationRecorder> recorder;
    TestReplyClass testReplies;
    std::shared_ptr<pf::InjectedReachabilitySource> reachability;
    pf::FakeAppServer server;
    std::shared_ptr<NFNetworkCenter> center;
    std::shared_ptr<RecordingPacketDelegate> packetDelegate = std::make_shared<RecordingPacketDelegate>();
    double start = 0;
};

} // namespace

TEST_F(NetworkCenterTest, OneInstanceAtATime) {
    EXPECT_FALSE(NFNetworkCenter::alloc());
    EXPECT_EQ(NFNetworkCenter::sharedCenter(), center);
    EXPECT_EQ(center->networkThread()->name(), "com.kemmo.network");
}

TEST_F(NetworkCenterTest, NetworkThreadMethodsRefuseTheMainThread) {
    if (!pf::SequenceChecker::kEnabled) GTEST_SKIP() << "thread checks are compiled out in this build";
    struct Case {
        const char* method;
        std::function<void(NFNetworkCenter&)> call;
    };
    const Case cases[] = {
        {"checkRoutine", [](NFNetworkCenter& c) { c.checkRoutine(); }},
        {"doSendPacket", [](NFNetworkCenter& c) { c.doSendPacket(TestSend::create()); }},
        {"doCheckVersion", [](NFNetworkCenter& c) { c.doCheckVersion(); }},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        EXPECT_DEATH(c.call(*center), std::string("thread check failed: .*NFNetworkCenter::") + c.method +
                                          ".* belongs on thread \"com.kemmo.network\"");
    }
    // On the network thread the same calls pass.
    for (const auto& c : cases)
        center->performAndWait(c.call);
    driver.waitUntilIdle();
}

TEST_F(NetworkCenterTest, WithoutASessionARequestIsOnlyAnnounced) {
    auto packet = request();
    center->sendPacket(packet);
    center->sendPacket(ZRPacketLoginSend::create()); // key requests are never sent for a caller
    ASSERT_TRUE(driver.runMainUntil([&] { return recorder->count("kTestFailed") == 1; }));
    driver.waitUntilIdle();
    auto reply = pf::as<ZRPacketRecvBase>(recorder->last("kTestFailed")->object);
    EXPECT_EQ(reply->status(), 302u);
    EXPECT_EQ(reply->outPacket(), packet);
    EXPECT_TRUE(reply->isNotConnected());
    EXPECT_EQ(packetDelegate->count(), 0u);
    EXPECT_EQ(recorder->count("kLoginFailed"), 0u);
    // Without a session nothing ever connects.
    driver.advance(100);
    EXPECT_EQ(server.acceptedCount(), 0);
}

TEST_F(NetworkCenterTest, SignInRequestReplyAndPush) {
    auto log = std::make_shared<EventLog>();
    packetDelegate->log = log;
    signIn();
    ASSERT_EQ(server.frames(1).size(), 1u);
    EXPECT_TRUE(recorder->last("kLoginOK")->onMainThread);
    ASSERT_EQ(services->hub->authorizedCount(), 1u);
    EXPECT_TRUE(services->hub->authorizedOnMain[0]);

    server.setReply(kTestCommand, envelope(0, R"({"successInfo":"done"})"));
    auto packet = request();
    center->sendPacket(packet);
    ASSERT_TRUE(driver.runMainUntil([&] { return recorder->count("kTestOK") == 1; }));
    ASSERT_EQ(packetDelegate->count(), 1u);
    const auto delivery = packetDelegate->all()[0];
    EXPECT_TRUE(delivery.onMain);
    EXPECT_EQ(pf::stringValue(delivery.reply->responseInfo()), "done");
    EXPECT_EQ(server.frames(kTestCommand)[0].rid, 100u);
    EXPECT_TRUE(recorder->last("kTestOK")->onMainThread);

    server.push(kTestCommand, 0, envelope(0)); // a push: announced, delivered to nobody
    ASSERT_TRUE(driver.runMainUntil([&] { return recorder->count("kTestOK") == 2; }));
    EXPECT_EQ(packetDelegate->count(), 1u);
}

TEST_F(NetworkCenterTest, CallsRunInCallOrder) {
    server.setHoldReplies(true);
    center->signInWithAuthorizationInfo(account());
    auto packet = request();
    center->sendPacket(packet); // reaches the session before the sign-out below
    center->signOut();
    ASSERT_TRUE(driver.runMainUntil([&] { return packetDelegate->count() == 1; }));
    EXPECT_EQ(packetDelegate->all()[0].reply->status(), 302u);
    EXPECT_FALSE(session());
}

TEST_F(NetworkCenterTest, HeartbeatAtThe19thTick) {
    signIn();
    driver.advance(90); // ticks 1..18
    EXPECT_TRUE(server.frames(0).empty());
    driver.advance(5); // tick 19
    ASSERT_TRUE(driver.runMainUntil([&] { return server.frames(0).size() == 1; }));
    EXPECT_EQ(server.frames(0)[0].time, start + 95);
    EXPECT_NE(server.frames(0)[0].rid, 0u);
    driver.waitUntilIdle();
    driver.advance(90); // a written heartbeat resets the idle clock
    EXPECT_EQ(server.frames(0).size(), 1u);
    driver.advance(5);
    ASSERT_TRUE(driver.runMainUntil([&] { return server.frames(0).size() == 2; }));
    EXPECT_EQ(server.openConnectionCount(), 1);
}

TEST_F(NetworkCenterTest, SilentConnectionIsGivenUpAtThe25thTickThenReconnectedSevenTicksLater) {
    server.setHoldReplies(true); // the login is never answered: no heartbeat can be written
    center->signInWithAuthorizationInfo(account());
    ASSERT_TRUE(driver.runMainUntil([&] { return server.frames(1).size() == 1; }));
    driver.waitUntilIdle();
    driver.advance(30); // the login times out at the sixth tick, without a sign-out
    ASSERT_TRUE(driver.runMainUntil([&] { return recorder->count("kLoginFailed") == 1; }));
    EXPECT_EQ(recorder->count("kDidSignOut"), 0u);
    driver.advance(90); // tick 24
    EXPECT_EQ(server.openConnectionCount(), 1);
    driver.advance(5); // tick 25
    ASSERT_TRUE(server.waitFor([&] { return server.openConnectionCount() == 0; }));
    ASSERT_TRUE(driver.runMainUntil([&] { return services->hub->unauthorized == 1; }));
    EXPECT_FALSE(services->hub->unauthorizedOffMain);
    EXPECT_FALSE(hasSocket());
    server.setHoldReplies(false);
    server.releaseHeldReplies();
    driver.advance(25); // ticks 26..30
    EXPECT_EQ(server.acceptedCount(), 1);
    server.setReply(31, envelope(0));
    driver.advance(5); // tick 31: the seventh without a socket
    ASSERT_TRUE(driver.runMainUntil([&] { return server.frames(31).size() == 1; }));
    EXPECT_EQ(server.acceptedCount(), 2);
    EXPECT_EQ(server.frames(31)[0].time, start + 155);
}

namespace {

// The loopback server, noting the virtual time of every connection attempt.
class RecordingNetwork : public LoopbackNetwork {
public:
    using LoopbackNetwork::LoopbackNetwork;
    bool createStreamPair(const std::string& host, std::uint32_t port, std::shared_ptr<NFReadStream>& r,
                          std::shared_ptr<NFWriteStream>& w) const override {
        {
            std::lock_guard<std::mutex> guard(mLock);
            mAttempts.push_back(pf::Clock::currentTime());
        }
        return LoopbackNetwork::createStreamPair(host, port, r, w);
    }
    std::vector<double> attempts() const {
        std::lock_guard<std::mutex> guard(mLock);
        return mAttempts;
    }

private:
    mutable std::mutex mLock;
    mutable std::vector<double> mAttempts;
};

} // namespace

TEST_F(NetworkCenterTest, FailingServerSeesAnAttemptEvery35Seconds) {
    const auto network = std::make_shared<RecordingNetwork>(server.port());
    ZRCoreServices::setNetworkEnvironment(network);
    const auto attempts = [&] { return network->attempts(); };
    server.setCloseOnAccept(true);
    center->signInWithAuthorizationInfo(account());
    driver.waitUntilIdle();
    // Tick by tick; after each attempt the closed connection is given time (real time) to be noticed.
    std::size_t seen = 0;
    for (int tick = 0; tick <= 15; ++tick) {
        if (tick > 0) driver.advance(5);
        if (attempts().size() > seen) {
            seen = attempts().size();
            ASSERT_TRUE(server.waitFor([&] { return server.acceptedCount() == static_cast<int>(seen); }));
            ASSERT_TRUE(driver.runMainUntil([&] { return !hasSocket(); }));
        }
    }
    EXPECT_EQ(attempts(), (std::vector<double>{start, start + 35, start + 70}));
}

TEST_F(NetworkCenterTest, AfterAManualDisconnectReachabilityOnlyDisconnects) {
    signIn();
    center->disconnect();
    ASSERT_TRUE(server.waitFor([&] { return server.openConnectionCount() == 0; }));
    driver.advance(100);
    reachability->setFlags(kReachable | pf::kReachabilityFlagsIsWWAN);
    driver.waitUntilIdle();
    reachability->setFlags(0);
    driver.waitUntilIdle();
    reachability->setFlags(kReachable);
    driver.advance(100);
    EXPECT_EQ(server.acceptedCount(), 1);
    EXPECT_TRUE(onNetworkThread<bool>([](NFNetworkCenter& c) { return c.disconnectedManually(); }));
    // The next sign-in connects again (same dictionary: the same session signs in on the new socket).
    const auto before = session();
    signIn();
    EXPECT_EQ(server.acceptedCount(), 2);
    EXPECT_EQ(session(), before);
}

TEST_F(NetworkCenterTest, ReachabilityDrivesTheConnection) {
    signIn();
    reachability->setFlags(0);
    ASSERT_TRUE(server.waitFor([&] { return server.openConnectionCount() == 0; }));
    driver.waitUntilIdle();
    reachability->setFlags(kReachable);
    ASSERT_TRUE(driver.runMainUntil([&] { return server.frames(31).size() == 1; }));
    EXPECT_EQ(server.acceptedCount(), 2);
}

TEST_F(NetworkCenterTest, SocketClosesOneSecondAfterTheSignOut) {
    signIn();
    center->signOut();
    ASSERT_TRUE(driver.runMainUntil([&] { return server.frames(16).size() == 1; }));
    driver.waitUntilIdle();
    EXPECT_FALSE(session());
    EXPECT_FALSE(hasSocket());
    driver.advance(0.9);
    EXPECT_EQ(server.openConnectionCount(), 1);
    driver.advance(0.1);
    ASSERT_TRUE(server.waitFor([&] { return server.openConnectionCount() == 0; }));
    EXPECT_EQ(server.frames(16)[0].time, start);
}

TEST_F(NetworkCenterTest, SameAuthorizationKeepsTheSessionAnotherSignsItOutFirst) {
    signIn();
    const auto first = session();
    server.setHoldReplies(true);
    auto waiting = request();
    center->sendPacket(waiting);
    ASSERT_TRUE(driver.runMainUntil([&] { return server.frames(kTestCommand).size() == 1; }));
    driver.waitUntilIdle();

    center->signInWithAuthorizationInfo(account()); // an equal dictionary
    ASSERT_TRUE(driver.runMainUntil([&] { return server.frames(1).size() == 2; }));
    driver.waitUntilIdle();
    EXPECT_EQ(session(), first);
    EXPECT_EQ(first->routingPackets().size(), 2u); // the request and the new login
    EXPECT_EQ(packetDelegate->count(), 0u);

    center->signInWithAuthorizationInfo(account("13900000000"));
    ASSERT_TRUE(driver.runMainUntil([&] { return packetDelegate->count() == 1; }));
    EXPECT_EQ(packetDelegate->all()[0].reply->status(), 302u);
    driver.waitUntilIdle();
    EXPECT_NE(session(), first);
    EXPECT_EQ(first->state(), NFSession::kStateSignedOut);
    EXPECT_TRUE(server.waitFor([&] { return server.frames(16).size() == 1; }));
}

TEST_F(NetworkCenterTest, DroppedConnectionReconnectsAndSignsInAgain) {
    signIn();
    server.closeConnections();
    ASSERT_TRUE(driver.runMainUntil([&] { return services->hub->unauthorized == 1; }));
    driver.waitUntilIdle();
    EXPECT_EQ(session()->state(), NFSession::kStateNone);
    driver.advance(35);
    ASSERT_TRUE(driver.runMainUntil([&] { return recorder->count("kLoginOK") == 2; }));
    EXPECT_EQ(server.frames(31).size(), 1u);
    EXPECT_EQ(server.acceptedCount(), 2);
    driver.waitUntilIdle();
    EXPECT_EQ(session()->state(), NFSession::kStateSignedIn);
}

TEST_F(NetworkCenterTest, AccountCheckOnATemporarySession) {
    server.setReply(40, envelope(0));
    center->checkAccount(std::string("a@b.c"), std::string("Nick"));
    ASSERT_TRUE(driver.runMainUntil([&] { return server.acceptedCount() == 1; }));
    driver.waitUntilIdle();
    EXPECT_TRUE(server.frames(40).empty()); // waits for the next tick
    driver.advance(5);
    ASSERT_TRUE(driver.runMainUntil([&] { return recorder->count("kCheckAccountOK") == 1; }));
    EXPECT_EQ(server.frames(40)[0].body, R"({"userName":"a@b.c","petName":"Nick"})");
    driver.waitUntilIdle();
    driver.advance(5); // the signed-out temporary session is dropped at the next tick
    EXPECT_FALSE(session());
    ASSERT_TRUE(server.waitFor([&] { return server.openConnectionCount() == 0; }));
    EXPECT_EQ(recorder->count("kDidSignOut"), 0u);
}

TEST_F(NetworkCenterTest, RequestsToASignedOutSessionAreAnsweredAtOnce) {
    signIn();
    server.setReply(kTestCommand, envelope(301));
    center->sendPacket(request());
    ASSERT_TRUE(driver.runMainUntil([&] { return recorder->count("kDidSignOut") == 1; }));
    EXPECT_EQ(services->alert->count(), 1u);
    // Until the next tick drops it, the signed-out session takes no requests: they are answered locally.
    ASSERT_TRUE(driver.runMainUntil([&] { return recorder->count("kTestFailed") == 1; })); // the 301 itself
    center->sendPacket(request());
    ASSERT_TRUE(driver.runMainUntil([&] { return recorder->count("kTestFailed") == 2; }));
    EXPECT_EQ(pf::as<ZRPacketRecvBase>(recorder->last("kTestFailed")->object)->status(), 302u);
    EXPECT_EQ(packetDelegate->count(), 1u);
    driver.advance(5);
    EXPECT_FALSE(session());
}

TEST(NFReachabilityRules, FlagsToStatus) {
    using namespace pf;
    struct Case {
        ReachabilityFlags flags;
        std::int32_t status;
    } cases[] = {
        {0, 0},
        {kReachabilityFlagsReachable, 1},
        {kReachabilityFlagsReachable | kReachabilityFlagsConnectionRequired, 0},
        {kReachabilityFlagsReachable | kReachabilityFlagsConnectionRequired | kReachabilityFlagsConnectionOnDemand, 1},
        {kReachabilityFlagsReachable | kReachabilityFlagsConnectionRequired | kReachabilityFlagsConnectionOnTraffic, 1},
        {kReachabilityFlagsReachable | kReachabilityFlagsConnectionRequired | kReachabilityFlagsConnectionOnTraffic |
             kReachabilityFlagsInterventionRequired,
         0},
        {kReachabilityFlagsReachable | kReachabilityFlagsIsWWAN, 2},
        {kReachabilityFlagsReachable | kReachabilityFlagsConnectionRequired | kReachabilityFlagsIsWWAN, 2},
        {kReachabilityFlagsIsWWAN, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NFReachability::networkStatusForFlags(c.flags), c.status) << c.flags;
    EXPECT_EQ(NFReachability::localWiFiStatusForFlags(kReachabilityFlagsReachable | kReachabilityFlagsIsDirect), 1);
    EXPECT_EQ(NFReachability::localWiFiStatusForFlags(kReachabilityFlagsReachable), 0);
    EXPECT_EQ(NFReachability::localWiFiStatusForFlags(kReachabilityFlagsIsDirect), 0);
}

namespace {

// Resident memory of the process, read without allocating (the measurement must not grow what it measures).
long residentBytes() {
    char text[128] = {0};
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    long pages = 0, resident = 0;
    if (n <= 0 || std::sscanf(text, "%ld %ld", &pages, &resident) != 2) return 0;
    return resident * ::sysconf(_SC_PAGESIZE);
}

} // namespace

// A hostile server declares a 100 MB frame and streams 64 MiB: the network thread keeps its tick (the heartbeat is
// written on time), memory stays flat, and a reply sent after the junk is delivered.
TEST_F(NetworkCenterTest, AServerStreamingJunkHoldsNeitherTheTickNorMemory) {
    signIn();
    const double signedIn = driver.now();
    server.clearFrames();
    constexpr std::size_t kJunk = 64u << 20, kCap = 512u << 20;
    std::atomic<std::size_t> sent{0};
    std::atomic<bool> heartbeatWritten{false};
    std::atomic<long> peakGrowth{0};
    const std::string piece(64 << 10, 'j');
    const long baseline = residentBytes();
    std::thread sender([&] {
        server.sendRaw(std::string("\x00\x00\x40\x06\x01\x00\x00\x00\x00\x00\x00\x00", 12)); // 100 MiB declared
        while (sent < kCap && (sent < kJunk || !heartbeatWritten)) {
            if (!server.sendRaw(piece)) break;
            sent += piece.size();
            peakGrowth = std::max(peakGrowth.load(), residentBytes() - baseline);
        }
    });
    // Tick by tick: each step waits for the network thread to take a whole pass after the clock moved, and reads the
    // socket's idle clock there, which a written heartbeat sets back. A pass fires the timers due when it begins and
    // runs the queued work after them, so the first wait may land in a pass that began before the clock moved (the
    // thread is busy reading the junk); the work queued after it runs in the next pass, after the tick.
    double idle = 0, writtenAt = 0;
    for (int tick = 0; tick < 30 && !heartbeatWritten; ++tick) {
        driver.clock().advance(NFNetworkCenter::kTickInterval);
        double now = 0;
        center->performAndWait([](NFNetworkCenter&) {});
        center->performAndWait(
            [&](NFNetworkCenter& c) { now = c.streamSocket() ? c.streamSocket()->idleTimeInterval() : 0; });
        if (now < idle) {
            writtenAt = driver.now();
            heartbeatWritten = true;
        }
        idle = now;
    }
    const std::size_t sentWhenWritten = sent.load();
    sender.join();
    ASSERT_TRUE(heartbeatWritten);
    EXPECT_GE(sent.load(), kJunk);
    EXPECT_LT(sentWhenWritten, kCap) << "the heartbeat came only after the server stopped streaming";
    // The time the client wrote it, not the time the server read it: the server's reading waits behind its own
    // sender, which holds it while the client's buffer is full, so it can stamp the frame a tick late.
    EXPECT_NEAR(writtenAt - signedIn, 95, 5);
    ASSERT_TRUE(server.waitFor([&] { return !server.frames(0).empty(); }));
    RecordProperty("peak_resident_growth_kib", static_cast<int>(peakGrowth.load() / 1024));
    EXPECT_LT(peakGrowth.load(), 8l << 20);

    // The rest of the junk is read and dropped: all of it is in the client's receive buffer once the server holds
    // none unacknowledged, so the reply below cannot be read in one piece with the junk's tail.
    ASSERT_TRUE(server.waitFor([&] { return server.unacknowledgedBytes() == 0; }));
    driver.waitUntilIdle();
    server.setReply(kTestCommand, envelope(0, R"({"successInfo":"after the junk"})"));
    center->sendPacket(request());
    ASSERT_TRUE(driver.runMainUntil([&] { return recorder->count("kTestOK") == 1; }));
    EXPECT_EQ(pf::stringValue(packetDelegate->all()[0].reply->responseInfo()), "after the junk");
}

// A resolver that never answers the server's name holds nothing up: the sign-in times out on the tick, and the
// tick goes on to give the silent attempt up and try again.
TEST_F(NetworkCenterTest, AServerNameThatNeverResolvesHoldsNeitherTheTickNorTheRequests) {
    const auto names = std::make_shared<pf::TableNameResolver>();
    names->setHolding(true);
    ZRCoreServices::setNetworkEnvironment(std::make_shared<LoopbackNetwork>(server.port(), "app.server.test", names));
    center->signInWithAuthorizationInfo(account());
    ASSERT_TRUE(driver.runMainUntil([&] { return recorder->count("kLoginFailed") == 1; }, 60));
    EXPECT_EQ(names->lookups(), std::vector<std::string>{"app.server.test"});
    ASSERT_TRUE(driver.runMainUntil([&] { return names->lookups().size() == 2; }, 300));
    EXPECT_EQ(server.acceptedCount(), 0);
}

namespace {

enum class LostServer { Closes, Refuses, Silent };

class NetworkCenterLostServerTest : public NetworkCenterTest, public ::testing::WithParamInterface<LostServer> {};

std::string lostServerName(const ::testing::TestParamInfo<LostServer>& info) {
    switch (info.param) {
    case LostServer::Closes:
        return "Closes";
    case LostServer::Refuses:
        return "Refuses";
    case LostServer::Silent:
        return "Silent";
    }
    return "Unknown";
}

} // namespace

// The server goes away under a signed-in session with a request waiting for its reply. When it closes the connection
// (and when it also refuses new ones) the waiting request, and every request sent while there is no connection, is
// answered at once as not connected; a reconnect the server refuses is known at once too. A server that stays
// connected and keeps silent is given the time-out (25 to 30 seconds).
TEST_P(NetworkCenterLostServerTest, AWaitingRequestIsAnsweredAtOnceOrAtTheTimeOut) {
    const LostServer lost = GetParam();
    signIn();
    server.setHoldReplies(true);
    center->sendPacket(request());
    ASSERT_TRUE(driver.runMainUntil([&] { return server.frames(kTestCommand).size() == 1; }));
    driver.waitUntilIdle();
    const auto answered = [&](std::size_t count) { return [this, count] { return packetDelegate->count() >= count; }; };
    const auto lastReply = [&] { return packetDelegate->all().back().reply; };
    const double sent = driver.now();
    if (lost == LostServer::Silent) {
        driver.advance(ZRPacketSendBase::kTimeoutLimit - ZRPacketSendBase::kTickStep);
        driver.drainMain();
        EXPECT_EQ(packetDelegate->count(), 0u);
        ASSERT_TRUE(driver.runMainUntil(answered(1), 2 * ZRPacketSendBase::kTickStep));
        EXPECT_GT(driver.now() - sent, ZRPacketSendBase::kTimeoutLimit - ZRPacketSendBase::kTickStep);
        EXPECT_LE(driver.now() - sent, ZRPacketSendBase::kTimeoutLimit + ZRPacketSendBase::kTickStep);
        EXPECT_EQ(lastReply()->status(), 302u);
        EXPECT_FALSE(lastReply()->isNotConnected());
        EXPECT_EQ(server.openConnectionCount(), 1);
        return;
    }
    if (lost == LostServer::Refuses) server.setRefuseConnections(true);
    server.closeConnections();
    // Virtual time stands: the answer comes from the closed connection alone.
    ASSERT_TRUE(driver.runMainUntil(answered(1), 0));
    EXPECT_EQ(driver.now(), sent);
    EXPECT_EQ(lastReply()->status(), 302u);
    EXPECT_TRUE(lastReply()->isNotConnected());
    ASSERT_TRUE(driver.runMainUntil([&] { return recorder->count("kTestFailed") == 1; }));
    EXPECT_TRUE(pf::as<ZRPacketRecvBase>(recorder->last("kTestFailed")->object)->isNotConnected());
    ASSERT_TRUE(driver.runMainUntil([&] { return services->hub->unauthorized == 1; }));

    // A request sent while there is no connection.
    center->sendPacket(request());
    ASSERT_TRUE(driver.runMainUntil(answered(2), 0));
    EXPECT_TRUE(lastReply()->isNotConnected());
    EXPECT_TRUE(server.frames(kTestCommand).size() == 1);

    // The seventh tick without a connection tries again.
    server.setHoldReplies(false);
    server.releaseHeldReplies();
    server.setReply(kTestCommand, envelope(0));
    driver.advance(35);
    if (lost == LostServer::Closes) {
        ASSERT_TRUE(driver.runMainUntil([&] { return recorder->count("kLoginOK") == 2; }));
        driver.waitUntilIdle();
        center->sendPacket(request());
        ASSERT_TRUE(driver.runMainUntil(answered(3), 0));
        EXPECT_EQ(lastReply()->status(), 0u);
        return;
    }
    // A refused attempt: a request sent with it is answered at once.
    center->sendPacket(request());
    ASSERT_TRUE(driver.runMainUntil(answered(3), 0));
    EXPECT_TRUE(lastReply()->isNotConnected());
    driver.waitUntilIdle();
    EXPECT_FALSE(hasSocket());
    EXPECT_EQ(server.acceptedCount(), 1);
    server.setRefuseConnections(false);
}

INSTANTIATE_TEST_SUITE_P(Servers, NetworkCenterLostServerTest,
                         ::testing::Values(LostServer::Closes, LostServer::Refuses, LostServer::Silent),
                         lostServerName);
