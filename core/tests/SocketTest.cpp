/*
 * Tests NFStreamSocket in two settings: against in-memory streams whose events are emitted by
 * hand, and over loopback against a FakeAppServer. The fixture registers a HandNetwork and creates
 * the socket, so connectToHost receives the fixture's own streams; a test then moves the socket on
 * by emitting stream events or calling checkTimeout. What the socket reports lands in a
 * RecordingSocketDelegate, whose counters and lists the tests compare. Tests over loopback clear
 * the environment before connecting and pump the main run loop through the driver, because opens,
 * reads, completions and closes arrive there later.
 */
#include "core/network/NFNetworkEnvironment.h"
#include "core/network/NFReadCache.h"
#include "core/network/NFStream.h"
#include "core/network/NFStreamSocket.h"
#include "core/network/NFStreamSocketDelegate.h"
#include "core/network/NFWriteCache.h"
#include "core/packets/ZRPacketCheckVersionSend.h"
#include "core/packets/ZRPacketHeartbeatSend.h"
#include "core/services/ZRCoreServices.h"
#include "platform/testing/FakeAppServer.h"
#include "platform/testing/RunLoopDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Streams whose events the test sends by hand.
struct HandStream {
    NFStream::Client client;
    bool opened = false, closed = false;
    // Set by the derived constructor, because the socket ignores an event whose stream is not one
    // of its own.
    NFStream* self = nullptr;
    void emit(NFStreamEvent event) {
        // Until setClient has run there is nobody to tell, so an event emitted before
        // connectToHost is dropped.
        if (client) client(self, event);
    }
};

class HandReadStream : public NFReadStream, public HandStream {
public:
    std::string pending;
    HandReadStream() { self = this; }
    void open() override { opened = true; }
    void close() override { closed = true; }
    NFStreamStatus status() const override { return NFStreamStatus::Open; }
    int error() const override { return 0; }
    bool setClient(Client c) override {
        client = std::move(c);
        return true;
    }
    void scheduleInRunLoop(pf::RunLoop*) override {}
    void unscheduleFromRunLoop(pf::RunLoop*) override {}
    bool hasBytesAvailable() override { return !pending.empty(); }
    // Moves at most max bytes out of pending: with "abcdef" and a max of 4 it returns 4 and leaves
    // "ef". An empty pending gives 0.
    long read(std::uint8_t* buffer, std::size_t max) override {
        const std::size_t n = std::min(max, pending.size());
        std::memcpy(buffer, pending.data(), n);
        pending.erase(0, n);
        return static_cast<long>(n);
    }
};

class HandWriteStream : public NFWriteStream, public HandStream {
public:
    // Bytes the stream will still accept. Each write takes the smaller of length and budget and
    // lowers the budget by it, so a budget of 5 cuts a 12-byte frame after its fifth byte and
    // makes hasSpaceAvailable false until the test raises it.
    std::size_t budget = 1 << 20;
    std::string taken;
    HandWriteStream() { self = this; }
    void open() override { opened = true; }
    void close() override { closed = true; }
    NFStreamStatus status() const override { return NFStreamStatus::Open; }
    int error() const override { return 0; }
    bool setClient(Client c) override {
        client = std::move(c);
        return true;
    }
    void scheduleInRunLoop(pf::RunLoop*) override {}
    void unscheduleFromRunLoop(pf::RunLoop*) override {}
    bool hasSpaceAvailable() override { return budget > 0; }
    long write(const std::uint8_t* buffer, std::size_t length) override {
        const std::size_t n = std::min(length, budget);
        taken.append(reinterpret_cast<const char*>(buffer), n);
        budget -= n;
        return static_cast<long>(n);
    }
};

// Hands every socket the test's own streams.
struct HandNetwork : NFNetworkEnvironment {
    std::shared_ptr<HandReadStream> read = std::make_shared<HandReadStream>();
    std::shared_ptr<HandWriteStream> write = std::make_shared<HandWriteStream>();
    // Shares the test's pointers instead of making new streams, so the flags and bytes a test
    // inspects are those the socket works on. Resetting either pointer beforehand makes the call
    // fail.
    bool createStreamPair(const std::string&, std::uint32_t, std::shared_ptr<NFReadStream>& r,
                          std::shared_ptr<NFWriteStream>& w) const override {
        r = read;
        w = write;
        return read && write;
    }
};

struct RecordingSocketDelegate : NFStreamSocketDelegate {
    int opened = 0, closed = 0, reads = 0;
    std::vector<std::shared_ptr<ZRPacketSendBase>> written;
    std::vector<std::uint32_t> commandsRead;
    void streamSocketDidOpen(const std::shared_ptr<NFStreamSocket>&) override { ++opened; }
    void streamSocketDidClose(const std::shared_ptr<NFStreamSocket>&) override { ++closed; }
    // One call may find several complete frames or none, so reads counts passes while commandsRead
    // counts frames. Only the command is parsed; finishDecoding ends the frame, and the next turn
    // of the loop starts at the one after it.
    void streamSocketDidReadCache(const std::shared_ptr<NFStreamSocket>&, NFReadCache& cache) override {
        ++reads;
        while (cache.canDecode()) {
            cache.beginDecoding();
            std::uint32_t command = 0;
            cache.parseInt32(command);
            commandsRead.push_back(command);
            cache.finishDecoding();
        }
    }
    void streamSocketDidWritePacket(const std::shared_ptr<NFStreamSocket>&,
                                    const std::shared_ptr<ZRPacketSendBase>& packet) override {
        written.push_back(packet);
    }
};

class StreamSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZRCoreServices::setNetworkEnvironment(hands);
        socket = NFStreamSocket::create();
        delegate = std::make_shared<RecordingSocketDelegate>();
        socket->setDelegate(delegate);
    }
    void TearDown() override { socket.reset(); }
    // Completes both streams, since one alone does not connect the socket. A failed ASSERT in here
    // returns from this helper only, not from the test that called it.
    void open() {
        ASSERT_TRUE(socket->connectToHost("server", 8013));
        hands->read->emit(NFStreamEvent::OpenCompleted);
        hands->write->emit(NFStreamEvent::OpenCompleted);
        ASSERT_TRUE(socket->isConnected());
    }

    // Declared first and so destroyed last, after the socket and the delegate that are used on its
    // run loop.
    pf::RunLoopDriver driver;
    std::shared_ptr<HandNetwork> hands = std::make_shared<HandNetwork>();
    std::shared_ptr<NFStreamSocket> socket;
    std::shared_ptr<RecordingSocketDelegate> delegate;
};

} // namespace

TEST_F(StreamSocketTest, ConnectsOnceAndOpensAfterBothStreamsInEitherOrder) {
    for (bool readFirst : {true, false}) {
        // The fixture has already run SetUp once. Running it again gives each order a new socket
        // and a delegate counting from 0, while the streams in hands stay the same objects.
        SetUp();
        ASSERT_TRUE(socket->connectToHost("server", 8013));
        EXPECT_EQ(socket->streamFlags(), NFStreamSocket::kOpening);
        EXPECT_EQ(socket->idleTimeInterval(), -2.5);
        EXPECT_TRUE(hands->read->opened && hands->write->opened);
        EXPECT_FALSE(socket->connectToHost("server", 8013)); // streams exist already
        (readFirst ? static_cast<HandStream&>(*hands->read) : *hands->write).emit(NFStreamEvent::OpenCompleted);
        EXPECT_EQ(delegate->opened, 0);
        EXPECT_FALSE(socket->isConnected());
        EXPECT_FALSE(socket->isWritable());
        (readFirst ? static_cast<HandStream&>(*hands->write) : *hands->read).emit(NFStreamEvent::OpenCompleted);
        EXPECT_EQ(delegate->opened, 1);
        EXPECT_TRUE(socket->isConnected());
        EXPECT_TRUE(socket->isWritable());
        EXPECT_EQ(socket->streamFlags(), 6);
        TearDown();
    }
}

// With a budget of 5 the first 12-byte frame stays half written, and a second packet is refused
// with 0 until the remaining 7 bytes have gone out.
TEST_F(StreamSocketTest, OneFrameInFlightAndTheCompletionComesOnALaterPass) {
    open();
    hands->write->budget = 5; // the stream takes only part of the frame
    auto first = ZRPacketCheckVersionSend::create();
    first->setRid(100);
    EXPECT_EQ(socket->writePacket(first), 2);
    EXPECT_EQ(hands->write->taken.size(), 5u);
    EXPECT_FALSE(socket->isWritable());
    // A copy, taken before the refused write, to prove that the refusal leaves the unfinished
    // frame in the write cache untouched.
    const std::string inBuffer(reinterpret_cast<const char*>(socket->writeCache().bytes()),
                               socket->writeCache().length());
    EXPECT_EQ(socket->writePacket(ZRPacketCheckVersionSend::create()), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(socket->writeCache().bytes()), socket->writeCache().length()),
              inBuffer);

    hands->write->budget = 100;
    hands->write->emit(NFStreamEvent::CanAcceptBytes);
    // Three little-endian 32-bit fields: the length 12 (0x0c), which counts the header itself, the
    // command 37 (0x25) and the rid 100 (0x64). The explicit size of 12 keeps the string from
    // ending at its first zero byte.
    EXPECT_EQ(hands->write->taken, std::string("\x0c\0\0\0\x25\0\0\0\x64\0\0\0", 12));
    EXPECT_TRUE(delegate->written.empty()); // not inside the write
    EXPECT_TRUE(socket->isWritable());
    // The socket is writable again before the delegate has heard of the first packet; the report
    // waits on the main queue until this call runs it.
    driver.drainMain();
    ASSERT_EQ(delegate->written.size(), 1u);
    EXPECT_EQ(delegate->written[0], first);
}

// The clock starts at -2.5 and each checkTimeout adds 5, so three ticks give 12.5. A completed
// packet of another kind leaves it there; a heartbeat puts it back to -2.5.
TEST_F(StreamSocketTest, OnlyACompletedHeartbeatResetsTheIdleClock) {
    open();
    for (int i = 0; i < 3; ++i)
        socket->checkTimeout();
    EXPECT_EQ(socket->idleTimeInterval(), 12.5);
    socket->writePacket(ZRPacketCheckVersionSend::create());
    EXPECT_EQ(socket->idleTimeInterval(), 12.5);
    socket->writePacket(ZRPacketHeartbeatSend::create());
    EXPECT_EQ(socket->idleTimeInterval(), -2.5);
}

TEST_F(StreamSocketTest, HeartbeatDueFromThe19thTickAndGiveUpAtThe25th) {
    EXPECT_EQ(socket->checkTimeout(), 0); // closed
    open();
    for (int tick = 1; tick <= 25; ++tick) {
        // By the same steps of 5, tick 18 stands at 87.5 and answers 0, tick 19 at 92.5 and
        // answers 1, tick 24 at 117.5 still answers 1, and tick 25 at 122.5 answers 2. No
        // heartbeat is written here, so nothing resets the clock.
        const int expected = tick < 19 ? 0 : (tick < 25 ? 1 : 2);
        EXPECT_EQ(socket->checkTimeout(), expected) << tick;
    }
}

// No CanAcceptBytes event is emitted, so checkTimeout alone has to push the frame on: 4 bytes on
// the first tick, the other 8 on the second.
TEST_F(StreamSocketTest, AStalledWriteIsRetriedOnEachTick) {
    open();
    hands->write->budget = 0;
    socket->writePacket(ZRPacketCheckVersionSend::create());
    EXPECT_TRUE(hands->write->taken.empty());
    hands->write->budget = 4;
    socket->checkTimeout();
    EXPECT_EQ(hands->write->taken.size(), 4u);
    hands->write->budget = 100;
    socket->checkTimeout();
    EXPECT_EQ(hands->write->taken.size(), 12u);
    EXPECT_TRUE(socket->isWritable());
}

TEST_F(StreamSocketTest, CloseIsReportedOnceAndOnlyFromOpeningOrOpen) {
    socket->close();
    EXPECT_EQ(delegate->closed, 0);
    ASSERT_TRUE(socket->connectToHost("server", 8013));
    // An error while still opening takes the same path as a close: both streams are closed, the
    // flags drop to 0 and the delegate hears of it once, even when close is called again.
    hands->read->emit(NFStreamEvent::ErrorOccurred);
    EXPECT_EQ(delegate->closed, 1);
    EXPECT_TRUE(hands->read->closed && hands->write->closed);
    EXPECT_EQ(socket->streamFlags(), 0);
    socket->close();
    EXPECT_EQ(delegate->closed, 1);
    EXPECT_EQ(socket->checkTimeout(), 0);
}

// The handler compares the stream it is given with its own, so the end of an unrelated stream does
// not close the socket, while the end of its own write stream does.
TEST_F(StreamSocketTest, EventsOfOtherStreamsAreIgnored) {
    open();
    HandReadStream stranger;
    socket->readStreamHandleEvent(&stranger, NFStreamEvent::EndEncountered);
    EXPECT_EQ(delegate->closed, 0);
    hands->write->emit(NFStreamEvent::EndEncountered);
    EXPECT_EQ(delegate->closed, 1);
}

TEST_F(StreamSocketTest, FailedStreamsAnswerNoAndReportNothing) {
    // createStreamPair now fills in the read stream but answers false, and the socket must stay
    // closed without telling the delegate.
    hands->write.reset();
    EXPECT_FALSE(socket->connectToHost("server", 8013));
    EXPECT_EQ(socket->streamFlags(), 0);
    EXPECT_EQ(delegate->closed, 0);
}

TEST_F(StreamSocketTest, RealConnectionCarriesFramesBothWays) {
    ZRCoreServices::setNetworkEnvironment(nullptr); // the real network
    pf::FakeAppServer server;
    server.setReply(37, R"({"response_header":{"status":0}})");
    ASSERT_TRUE(socket->connectToHost("127.0.0.1", server.port()));
    ASSERT_TRUE(driver.runMainUntil([&] { return delegate->opened == 1; }));
    auto packet = ZRPacketCheckVersionSend::create();
    packet->setRid(4242);
    EXPECT_EQ(socket->writePacket(packet), 2);
    // The server's reply and the local completion may come in either order, so the wait needs
    // both.
    ASSERT_TRUE(driver.runMainUntil([&] { return !delegate->commandsRead.empty() && !delegate->written.empty(); }));
    EXPECT_EQ(delegate->commandsRead, std::vector<std::uint32_t>{37});
    const auto frames = server.frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].length, 12u);
    EXPECT_EQ(frames[0].rid, 4242u);

    server.closeConnections();
    ASSERT_TRUE(driver.runMainUntil([&] { return delegate->closed == 1; }));
    EXPECT_FALSE(socket->isConnected());
}

TEST_F(StreamSocketTest, RefusedConnectionIsReportedAsAClose) {
    ZRCoreServices::setNetworkEnvironment(nullptr); // the real network
    pf::FakeAppServer server;
    server.setRefuseConnections(true);
    // The connect call itself still succeeds; the refusal shows up later, as a close with no open
    // before it.
    ASSERT_TRUE(socket->connectToHost("127.0.0.1", server.port()));
    ASSERT_TRUE(driver.runMainUntil([&] { return delegate->closed == 1; }));
    EXPECT_EQ(delegate->opened, 0);
}

namespace {

class RealSocketTest : public StreamSocketTest {
protected:
    void connect() {
        ZRCoreServices::setNetworkEnvironment(nullptr); // the real network
        ASSERT_TRUE(socket->connectToHost("127.0.0.1", server.port()));
        // The client can see its connection open before the server has accepted it, and the tests
        // send from the server at once, so both sides must be ready.
        ASSERT_TRUE(driver.runMainUntil([&] { return delegate->opened == 1 && server.openConnectionCount() == 1; }));
    }
    pf::FakeAppServer server;
};

} // namespace

// One write carries 200 frames: the socket reads them in bounded passes, its read source firing again while bytes
// remain, and every frame is decoded in order.
TEST_F(RealSocketTest, TwoHundredFramesInOneWriteAreAllDecodedInOrder) {
    connect();
    std::string burst;
    std::vector<std::uint32_t> expected;
    for (std::uint32_t command = 1; command <= 200; ++command) {
        // Bodies grow from 103 to 700 bytes, 80,300 in total. That is more than one 64 KiB pass
        // can take, which is why more than one read is expected below.
        burst += pf::FakeAppServer::frame(command, command, std::string(100 + command * 3, 'f'));
        expected.push_back(command);
    }
    ASSERT_TRUE(server.sendRaw(burst));
    ASSERT_TRUE(driver.runMainUntil([&] { return delegate->commandsRead.size() >= 200; }));
    EXPECT_EQ(delegate->commandsRead, expected);
    EXPECT_GT(delegate->reads, 1);
    EXPECT_EQ(delegate->closed, 0);
}

// A bad length followed by 10 MiB of junk: every pass reads a bounded piece and drops it, and a frame sent after the
// junk is delivered.
TEST_F(RealSocketTest, JunkAfterABadLengthIsDroppedPieceByPieceAndLaterFramesArrive) {
    connect();
    std::atomic<bool> sent{false};
    // Sends from a second thread because the main thread has to keep the run loop turning for the
    // client to read. The flag is atomic as both threads use it.
    std::thread sender([&] {
        // Overwrites the length field; read as little-endian, these bytes are 0x06400000, a
        // claimed length of 100 MiB.
        server.sendRaw(pf::FakeAppServer::frame(5, 1).replace(0, 4, std::string("\x00\x00\x40\x06", 4)));
        const std::string junk(1 << 20, '\0');
        for (int i = 0; i < 10; ++i)
            server.sendRaw(junk);
        sent = true;
    });
    // The junk is all in the client's receive buffer once the server's side holds none of it unacknowledged; the
    // frame below must not be read in one piece with the junk's tail (a dropped buffer takes what it holds with it).
    const bool allSent = driver.runMainUntil([&] { return sent.load() && server.unacknowledgedBytes() == 0; });
    // Joined before the assertion, since a failed ASSERT returns at once and destroying a joinable
    // thread ends the program.
    sender.join();
    ASSERT_TRUE(allSent);
    driver.drainMain();
    EXPECT_TRUE(delegate->commandsRead.empty());
    // 10 MiB divided by 64 KiB is 160 passes, and the bad frame in front of the junk makes it more
    // than that.
    EXPECT_GT(delegate->reads, 10 * 1024 / 64); // no pass read more than 64 KiB
    ASSERT_TRUE(server.push(77, 1, R"({"ok":1})"));
    ASSERT_TRUE(driver.runMainUntil([&] { return !delegate->commandsRead.empty(); }));
    EXPECT_EQ(delegate->commandsRead, std::vector<std::uint32_t>{77});
    EXPECT_LE(socket->readCache().capacity(), NFReadCache::kKeptCapacity);
    EXPECT_EQ(delegate->closed, 0);
}
