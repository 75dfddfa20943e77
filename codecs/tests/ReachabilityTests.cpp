/*
 * Tests three designs of reachability monitor against a source whose flags the test sets, and then
 * the source that reads the machine's own routes. The fixture installs the injected source as the
 * shared one before monitors are made; their status comes from its flags, and changing the flags
 * sets off the notifiers. The status numbers differ by design: the keyed and block designs use 1
 * for cellular and 2 for Wi-Fi, the logging design the reverse. Notifier tests must run the right
 * loop or queue before counting posts, and must drop recorded posts before checking that a monitor
 * is gone.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <string>
#include <vector>

#include "codecs/reachability/Reachability.h"
#include "codecs/reachability/VizadOdazoziDidoderadeza.h"
#include "codecs/reachability/ZCOSDKReachability.h"
#include "codecs/reachability/ZTA4QCReachability.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Thread.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/String.h"
#include "platform/net/ReachabilitySource.h"
#include "platform/testing/NotificationRecorder.h"
#include "platform/testing/RunLoopDriver.h"

namespace {

// These are the letters the monitors print in their flag text, so a row such as R | c can be read
// against a printed line.
constexpr std::uint32_t t = pf::kReachabilityFlagsTransientConnection;
constexpr std::uint32_t R = pf::kReachabilityFlagsReachable;
constexpr std::uint32_t c = pf::kReachabilityFlagsConnectionRequired;
constexpr std::uint32_t C = pf::kReachabilityFlagsConnectionOnTraffic;
constexpr std::uint32_t i = pf::kReachabilityFlagsInterventionRequired;
constexpr std::uint32_t D = pf::kReachabilityFlagsConnectionOnDemand;
constexpr std::uint32_t l = pf::kReachabilityFlagsIsLocalAddress;
constexpr std::uint32_t d = pf::kReachabilityFlagsIsDirect;
constexpr std::uint32_t W = pf::kReachabilityFlagsIsWWAN;

// inet_addr already answers in network byte order, so nothing is swapped here. The braces zero the
// remaining fields, the port included.
sockaddr_in addressOf(const char* dotted) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr(dotted);
    return address;
}

// Installs a source whose flags the test sets.
class ReachabilityTest : public ::testing::Test {
protected:
    // The source is shared by the whole process. TearDown takes it out again so that a later test
    // does not read the flags of this one.
    void SetUp() override { pf::ReachabilitySource::setShared(source); }
    void TearDown() override { pf::ReachabilitySource::setShared(nullptr); }

    // GoogleTest builds a new fixture object for each test, so flags, refusals and unreadable
    // state start afresh.
    std::shared_ptr<pf::InjectedReachabilitySource> source = std::make_shared<pf::InjectedReachabilitySource>();
};

// Passes only when the call throws a pf::Exception with the expected name and the exact reason.
// The failure line after the call is reached only if nothing was thrown; an exception of another
// type leaves this function and is reported by GoogleTest.
template <class T> void expectRaises(const T& call, const std::string& reason) {
    try {
        call();
        ADD_FAILURE() << "no exception, expected: " << reason;
    } catch (const pf::Exception& e) {
        EXPECT_EQ(e.name(), pf::kInternalInconsistencyException);
        EXPECT_EQ(e.reason(), reason);
    }
}

// --- Keyed design

TEST_F(ReachabilityTest, KeyedStatusFollowsTheFlagRules) {
    struct Case {
        std::uint32_t flags;
        // 0 is not reachable, 1 is cellular and 2 is Wi-Fi, as the three predicates in the loop
        // confirm.
        int internet;
        int localWiFi;
    };
    // Without R the answer is 0 whatever else is set, as the last row shows. For the internet, t
    // and c together give 0 although either alone gives 2, and C gives 0 unless c is there too.
    // Local Wi-Fi asks only for R and d, so R | t | c | d is 0 for the internet but 2 locally, and
    // R | d | W is 1 for the internet and 2 locally.
    const std::vector<Case> cases = {
        {R | W, 1, 0},
        {R, 2, 0},
        {R | t | c, 0, 0},
        {R | c, 2, 0},
        {R | C, 0, 0},
        {R | t, 2, 0},
        {R | c | C, 2, 0},
        {R | l | d, 2, 2},
        {R | d | W, 1, 2},
        {R | t | c | d, 0, 2},
        {W | c | d, 0, 0},
        {0, 0, 0},
        {t | c | C | i | D | l | d | W, 0, 0},
    };
    // The internet monitor comes from one copy of the keyed design and the local one from the
    // other, so the table exercises both classes.
    auto internet = Reachability::reachabilityForInternetConnection();
    auto localWiFi = ZCOSDKReachability::reachabilityForLocalWiFi();
    for (const auto& k : cases) {
        EXPECT_EQ(internet->networkStatusForFlags(k.flags), k.internet) << std::hex << k.flags;
        EXPECT_EQ(localWiFi->networkStatusForFlags(k.flags), k.localWiFi) << std::hex << k.flags;
        // So far the flags were passed as arguments. From here the same flags reach the monitor
        // through the source, and both ways must give the same status.
        source->setFlags(k.flags);
        EXPECT_EQ(internet->currentReachabilityStatus(), k.internet) << std::hex << k.flags;
        EXPECT_EQ(internet->isReachable(), k.internet != 0);
        EXPECT_EQ(internet->isReachableViaWWAN(), k.internet == 1);
        EXPECT_EQ(internet->isReachableViaWiFi(), k.internet == 2);
        EXPECT_EQ(internet->reachabilityFlags(), k.flags);
    }
}

TEST_F(ReachabilityTest, KeyedConnectionQueries) {
    struct Case {
        std::uint32_t flags;
        bool required, onDemand, intervention;
    };
    // Each answer depends on c. On demand needs c with C or D, and intervention needs c with i;
    // hence R | C | D | i, which lacks c, is false three times.
    const std::vector<Case> cases = {
        {R, false, false, false},       {R | c, true, false, false},          {R | c | C, true, true, false},
        {R | c | D, true, true, false}, {R | C | D | i, false, false, false}, {R | c | i, true, false, true},
    };
    auto monitor = ZCOSDKReachability::reachabilityWithHostName("example.test");
    for (const auto& k : cases) {
        source->setFlagsForHost("example.test", k.flags);
        EXPECT_EQ(monitor->isConnectionRequired(), k.required) << std::hex << k.flags;
        EXPECT_EQ(monitor->connectionRequired(), k.required);
        EXPECT_EQ(monitor->isConnectionOnDemand(), k.onDemand) << std::hex << k.flags;
        EXPECT_EQ(monitor->isInterventionRequired(), k.intervention) << std::hex << k.flags;
    }
    // Flags that cannot be read count as not reachable.
    source->setFlagsForHost("example.test", R | c | i);
    // The flags set just before would make the monitor reachable and both connection queries true,
    // so the negative answers below can only come from the failed read.
    source->setUnreadable(true);
    EXPECT_EQ(monitor->currentReachabilityStatus(), 0);
    EXPECT_FALSE(monitor->isReachable());
    EXPECT_FALSE(monitor->isConnectionRequired());
    EXPECT_FALSE(monitor->isInterventionRequired());
    EXPECT_EQ(monitor->reachabilityFlags(), 0u);
}

// A key is the host name, the dotted address or a fixed text, and the fixed texts differ between
// the two copies.
TEST_F(ReachabilityTest, KeysAndTheLocalWiFiKeyObject) {
    EXPECT_EQ(KeyedReachability::makeAddressKey(inet_addr("192.168.1.20")), "192.168.1.20");
    EXPECT_EQ(Reachability::reachabilityForInternetConnection()->key()->utf8(), "InternetConnection");
    EXPECT_EQ(Reachability::reachabilityForLocalWiFi()->key()->utf8(), "LocalWiFiConnection");
    EXPECT_EQ(ZCOSDKReachability::reachabilityForInternetConnection()->key()->utf8(), "ZCOSDKInternetConnection");
    EXPECT_EQ(ZCOSDKReachability::reachabilityForLocalWiFi()->key()->utf8(), "ZCOSDKLocalWiFiConnection");
    EXPECT_EQ(Reachability::reachabilityWithHostName("api.example.test")->key()->utf8(), "api.example.test");
    EXPECT_EQ(ZCOSDKReachability::reachabilityWithAddress(addressOf("10.0.0.7"))->key()->utf8(), "10.0.0.7");

    // Equality is by key text.
    auto a = Reachability::reachabilityWithHostName("h.test");
    auto b = Reachability::reachabilityWithAddress(addressOf("10.0.0.7"));
    EXPECT_FALSE(a->isEqual(*b));
    // One monitor was made for a host name and the other for an address, so after this the key
    // text is all that can make them equal.
    b->setKey(pf::String::create("h.test"));
    EXPECT_TRUE(a->isEqual(*b));

    // Only the very key object marks the local Wi-Fi monitor; an equal text does not.
    source->setFlags(R);
    // With R alone the two rules part: local Wi-Fi also needs d and answers 0, the internet rule
    // answers 2. The status therefore shows which rule a monitor has chosen.
    auto local = Reachability::reachabilityForLocalWiFi();
    EXPECT_EQ(local->currentReachabilityStatus(), 0);
    local->setKey(pf::String::create("LocalWiFiConnection"));
    EXPECT_EQ(local->currentReachabilityStatus(), 2);
    auto internet = Reachability::reachabilityForInternetConnection();
    // The reverse case: an internet monitor given the marking object switches to the local rule
    // and answers 0.
    internet->setKey(Reachability::localWiFiConnectionKey());
    EXPECT_EQ(internet->currentReachabilityStatus(), 0);
    // The other copy's key object is not this copy's.
    internet->setKey(ZCOSDKReachability::localWiFiConnectionKey());
    EXPECT_EQ(internet->currentReachabilityStatus(), 2);
}

// A target can fail for two reasons, an empty name or a source that refuses. The empty names are
// tried first, while the source still accepts targets, so the name is the only cause there.
TEST_F(ReachabilityTest, FactoriesAnswerNullWhenTheTargetCannotBeMade) {
    EXPECT_EQ(Reachability::reachabilityWithHostName(""), nullptr);
    EXPECT_EQ(ZTA4QCReachability::reachabilityWithHostname(""), nullptr);
    source->setRefusesTargets(true);
    EXPECT_EQ(Reachability::reachabilityWithHostName("h.test"), nullptr);
    EXPECT_EQ(Reachability::reachabilityWithAddress(addressOf("10.0.0.1")), nullptr);
    EXPECT_EQ(Reachability::reachabilityForInternetConnection(), nullptr);
    EXPECT_EQ(ZCOSDKReachability::reachabilityForLocalWiFi(), nullptr);
    EXPECT_EQ(VizadOdazoziDidoderadeza::reachabilityWithHostName("h.test"), nullptr);
    EXPECT_EQ(VizadOdazoziDidoderadeza::reachabilityForInternetConnection(), nullptr);
    EXPECT_EQ(ZTA4QCReachability::reachabilityWithAddress(addressOf("10.0.0.1")), nullptr);
    EXPECT_EQ(ZTA4QCReachability::reachabilityForLocalWiFi(), nullptr);
}

TEST_F(ReachabilityTest, PreconditionsOfTheCopiesThatCheckThem) {
    // Built straight from a null target, which the factories never hand out, to reach the checks
    // at the head of each query.
    auto checked = ZCOSDKReachability::create(nullptr);
    // Reasons are compared letter for letter, and some do not repeat the method's name:
    // connectionRequired reports isConnectionRequired in the keyed copy, isConnectionOnDemand
    // reports isConnectionIsOnDemand, and the logging design's currentReachabilityStatus reports
    // currentNetworkStatus. Changing a text in the classes breaks the matching row.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { checked->currentReachabilityStatus(); }, "currentReachabilityStatus called with NULL reachabilityRef"},
        {[&] { checked->isReachable(); }, "isReachable called with NULL reachabilityRef"},
        {[&] { checked->isConnectionRequired(); }, "isConnectionRequired called with NULL reachabilityRef"},
        {[&] { checked->connectionRequired(); }, "isConnectionRequired called with NULL reachabilityRef"},
        {[&] { checked->isConnectionOnDemand(); }, "isConnectionIsOnDemand called with NULL reachabilityRef"},
        {[&] { checked->isInterventionRequired(); }, "isInterventionRequired called with NULL reachabilityRef"},
        {[&] { checked->isReachableViaWWAN(); }, "isReachableViaWWAN called with NULL reachabilityRef"},
        {[&] { checked->isReachableViaWiFi(); }, "isReachableViaWiFi called with NULL reachabilityRef"},
        {[&] { checked->reachabilityFlags(); }, "reachabilityFlags called with NULL reachabilityRef"},
        {[] { VizadOdazoziDidoderadeza(nullptr, false).connectionRequired(); },
         "connectionRequired called with NULL reachabilityRef"},
        {[] { VizadOdazoziDidoderadeza(nullptr, false).currentReachabilityStatus(); },
         "currentNetworkStatus called with NULL reachabilityRef"},
        {[] { ZCOSDKReachability::ReachabilityCallback(*pf::ReachabilityTarget::createWithName("h"), 0, nullptr); },
         "info was NULL in ReachabilityCallback"},
        {[] {
             // The callback receives its monitor as a bare pointer and has to check the class
             // itself. Here it gets a live monitor of another class, kept alive by the local
             // variable during the call.
             auto other = Reachability::reachabilityWithHostName("h");
             ZCOSDKReachability::ReachabilityCallback(*other->reachabilityRef(), 0, other.get());
         },
         "info was the wrong class in ReachabilityCallback"},
        {[] {
             VizadOdazoziDidoderadeza::ReachabilityCallback(*pf::ReachabilityTarget::createWithName("h"), 0, nullptr);
         },
         "info was NULL in ReachabilityCallback"},
        {[] {
             auto other = Reachability::reachabilityWithHostName("h");
             VizadOdazoziDidoderadeza::ReachabilityCallback(*other->reachabilityRef(), 0, other.get());
         },
         "info was wrong class in ReachabilityCallback"},
    };
    for (const auto& [call, reason] : cases) {
        expectRaises(call, reason);
    }
    // The unchecked copy answers "not reachable".
    auto unchecked = Reachability::create(nullptr);
    EXPECT_EQ(unchecked->currentReachabilityStatus(), 0);
    EXPECT_FALSE(unchecked->isReachable());
    // With no target there is nothing to watch, so starting reports false and does not raise.
    EXPECT_FALSE(unchecked->startNotifier());
}

TEST_F(ReachabilityTest, KeyedNotifierPostsOnceForEachChangeOnTheStartingThread) {
    // Posts are delivered by the main run loop in this test, so each count is checked only after
    // drainMain has run it.
    pf::RunLoopDriver driver;
    // The two copies post under different names, which lets one recorder count them apart.
    pf::NotificationRecorder recorder({Reachability::kChangedNotification, ZCOSDKReachability::kChangedNotification});
    auto internet = Reachability::reachabilityForInternetConnection();
    auto host = ZCOSDKReachability::reachabilityWithHostName("qq.example.test");
    ASSERT_TRUE(internet->startNotifier());
    ASSERT_TRUE(host->startNotifier());

    // The host has no flags of its own yet and follows the general ones, so this one change
    // reaches both monitors.
    source->setFlags(R);
    driver.drainMain();
    ASSERT_EQ(recorder.count(Reachability::kChangedNotification), 1u);
    ASSERT_EQ(recorder.count(ZCOSDKReachability::kChangedNotification), 1u);
    auto record = recorder.last(Reachability::kChangedNotification);
    EXPECT_EQ(record->object, internet);
    EXPECT_TRUE(record->onMainThread);
    EXPECT_EQ(recorder.last(ZCOSDKReachability::kChangedNotification)->object, host);

    // Only the target whose flags changed announces it, and unchanged flags announce nothing.
    source->setFlagsForHost("qq.example.test", R | W);
    // R is already in force for the internet monitor, so setting it again must not raise its count
    // above 1.
    source->setFlags(R);
    driver.drainMain();
    EXPECT_EQ(recorder.count(Reachability::kChangedNotification), 1u);
    EXPECT_EQ(recorder.count(ZCOSDKReachability::kChangedNotification), 2u);

    // The flags do change after this, from R to 0, so an unchanged count shows that the stop took
    // effect.
    internet->stopNotifier();
    source->setFlags(0);
    driver.drainMain();
    EXPECT_EQ(recorder.count(Reachability::kChangedNotification), 1u);

    // A monitor that goes away stops watching (the recorder no longer holds it).
    recorder.clear();
    // A record holds a strong reference to the object it was posted for. Any record left over
    // would keep its monitor alive and spoil the expiry check.
    record.reset();
    std::weak_ptr<ZCOSDKReachability> weakHost = host;
    // The notifier is still running here. Destroying the monitor has to end the watch by itself,
    // or the next flag change would reach an object that is gone.
    host.reset();
    EXPECT_TRUE(weakHost.expired());
    source->setFlagsForHost("qq.example.test", 0);
    driver.drainMain();
    EXPECT_EQ(recorder.count(), 0u);
}

TEST_F(ReachabilityTest, NotifierStartedOnAnotherThreadPostsThere) {
    pf::RunLoopDriver driver;
    pf::NotificationRecorder recorder({VizadOdazoziDidoderadeza::kChangedNotification});
    auto worker = pf::Thread::createRunLoopThread();
    ASSERT_TRUE(worker->start());
    auto monitor = VizadOdazoziDidoderadeza::reachabilityForInternetConnection();
    bool started = false;
    // The second argument makes the call wait for the block to finish. Without the wait, started
    // could be read before the worker had set it.
    worker->perform([&] { started = monitor->startNotifier(); }, true);
    ASSERT_TRUE(started);

    source->setFlags(R | W);
    // The post comes from the worker's run loop, so draining the main loop would not bring it
    // about; the driver has to wait for the other thread.
    driver.waitUntilIdle();
    ASSERT_EQ(recorder.count(), 1u);
    EXPECT_EQ(recorder.records()[0].thread, worker);
    EXPECT_EQ(recorder.records()[0].object, monitor);

    // Stopped on the thread that started it, and before that thread is cancelled and joined, while
    // its run loop can still carry out the block.
    worker->perform([&] { monitor->stopNotifier(); }, true);
    worker->cancel();
    worker->join();
}

TEST_F(ReachabilityTest, NotifierRefusedByThePlatform) {
    // Only watching is refused. Targets can still be made, so the factories return monitors and
    // startNotifier is the call that fails.
    source->setRefusesWatching(true);
    EXPECT_FALSE(Reachability::reachabilityForInternetConnection()->startNotifier());
    EXPECT_FALSE(VizadOdazoziDidoderadeza::reachabilityForInternetConnection()->startNotifier());
    auto block = ZTA4QCReachability::reachabilityForInternetConnection();
    EXPECT_FALSE(block->startNotifier());
    // A failed start must leave neither the reference to itself nor the queue behind; with the
    // reference kept, the monitor would never be freed.
    EXPECT_EQ(block->reachabilityObject(), nullptr);
    EXPECT_EQ(block->reachabilitySerialQueue(), nullptr);
}

// --- Logging design

TEST_F(ReachabilityTest, LoggingStatusWritesOneLineForEachComputation) {
    std::vector<std::string> lines;
    // The handler belongs to the class, not to one monitor, and it writes to a local vector. It
    // has to be removed before the test returns, which the last line does.
    VizadOdazoziDidoderadeza::setLogHandler([&](const std::string& line) { lines.push_back(line); });
    auto internet = VizadOdazoziDidoderadeza::reachabilityForInternetConnection();
    auto local = VizadOdazoziDidoderadeza::reachabilityForLocalWiFi();
    struct Case {
        std::uint32_t flags;
        // Here 1 is Wi-Fi and 2 is cellular, the other way round from the keyed design.
        int network;
        int localWiFi;
    };
    // In this design R | c alone is 0, where the keyed one gives 2. Adding C or D makes it 1,
    // since the connection comes up on demand, and adding i takes it back to 0. Local Wi-Fi again
    // needs both R and d.
    const std::vector<Case> cases = {
        {R | W, 2, 0}, {R, 1, 0}, {R | c | D, 1, 0}, {R | c | C, 1, 0}, {R | c | D | i, 0, 0},
        {R | c, 0, 0}, {W, 0, 0}, {R | d, 1, 1},     {d, 0, 0},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(internet->networkStatusForFlags(k.flags), k.network) << std::hex << k.flags;
        EXPECT_EQ(internet->localWiFiStatusForFlags(k.flags), k.localWiFi) << std::hex << k.flags;
        source->setFlags(k.flags);
        EXPECT_EQ(internet->currentReachabilityStatus(), k.network);
        EXPECT_EQ(local->currentReachabilityStatus(), k.localWiFi);
        EXPECT_EQ(internet->connectionRequired(), (k.flags & c) != 0);
    }
    // Each row writes four lines: one from each of the two direct computations and one from each
    // current status. The connectionRequired call writes none.
    EXPECT_EQ(lines.size(), cases.size() * 4);
    // W and R come first, then the columns t c C i D l d, with a dash for a flag that is not set.
    EXPECT_EQ(lines[0], "Reachability Flag Status: WR ------- networkStatusForFlags\n");
    EXPECT_EQ(lines[1], "Reachability Flag Status: WR ------- localWiFiStatusForFlags\n");
    internet->networkStatusForFlags(t | R | c | C | i | D | l | d | W);
    EXPECT_EQ(lines.back(), "Reachability Flag Status: WR tcCiDld networkStatusForFlags\n");
    VizadOdazoziDidoderadeza::setLogHandler(nullptr);
}

// --- Block design

TEST_F(ReachabilityTest, BlockStatusStringsAndFlagText) {
    struct Case {
        std::uint32_t flags;
        // Whether a cellular connection counts as reachable. It matters only for rows with W.
        bool onWWAN;
        int status;
        const char* text;
    };
    const std::vector<Case> cases = {
        {R, true, 2, "WiFi"},
        {R | W, true, 1, "Cellular"},
        {R | W, false, 0, "No Connection"},
        {R | t | c, true, 0, "No Connection"},
        {R | c, true, 2, "WiFi"},
        {R | t, false, 2, "WiFi"},
        {W | d, true, 0, "No Connection"},
        {0, false, 0, "No Connection"},
    };
    auto monitor = ZTA4QCReachability::reachabilityForInternetConnection();
    EXPECT_TRUE(monitor->reachableOnWWAN());
    for (const auto& k : cases) {
        source->setFlags(k.flags);
        // One monitor serves all rows, so the setting is made anew each time.
        monitor->setReachableOnWWAN(k.onWWAN);
        EXPECT_EQ(monitor->isReachableWithFlags(k.flags), k.status != 0) << std::hex << k.flags;
        EXPECT_EQ(monitor->currentReachabilityStatus(), k.status) << std::hex << k.flags;
        EXPECT_EQ(monitor->currentReachabilityString(), k.text);
        // The two route queries look at R and W alone. For R | W with cellular switched off the
        // status is 0 but this is still true, and R | t | c is 0 while isReachableViaWiFi is true.
        EXPECT_EQ(monitor->isReachableViaWWAN(), (k.flags & R) && (k.flags & W));
        EXPECT_EQ(monitor->isReachableViaWiFi(), (k.flags & R) && !(k.flags & W));
    }
    source->setFlags(R | d | C);
    // The columns of this design run c t i C D l d, unlike the logging design, so C stands fourth
    // and d last.
    EXPECT_EQ(monitor->currentReachabilityFlags(), "-R ---C--d");
    source->setFlags(t | R | c | C | i | D | l | d | W);
    EXPECT_EQ(monitor->currentReachabilityFlags(), "WR ctiCDld");
    EXPECT_TRUE(monitor->isConnectionOnDemand());
    EXPECT_TRUE(monitor->isInterventionRequired());
}

TEST_F(ReachabilityTest, BlockNotifierCallsItsBlocksOnItsQueueAndPostsOnTheMainQueue) {
    pf::RunLoopDriver driver;
    pf::NotificationRecorder recorder({ZTA4QCReachability::kChangedNotification});
    auto monitor = ZTA4QCReachability::reachabilityForInternetConnection();
    // Atomic because the blocks run on the monitor's own queue while the test reads the values on
    // the main thread.
    std::atomic<int> reachable{0};
    std::atomic<int> unreachable{0};
    std::atomic<bool> offMain{true};
    // The monitor is captured by reference. A copied shared pointer would make the block own the
    // monitor that stores it, and the expiry check at the end would fail.
    monitor->setReachableBlock([&](const std::shared_ptr<ZTA4QCReachability>& r) {
        offMain = offMain && !pf::Thread::isMainThread() && r == monitor;
        ++reachable;
    });
    monitor->setUnreachableBlock([&](const std::shared_ptr<ZTA4QCReachability>&) { ++unreachable; });
    ASSERT_TRUE(monitor->startNotifier());
    // While it is started the monitor holds a strong reference to itself, so dropping the caller's
    // pointer would not end it.
    EXPECT_EQ(monitor->reachabilityObject(), monitor);
    ASSERT_NE(monitor->reachabilitySerialQueue(), nullptr);

    source->setFlags(R);
    // The change goes first to the monitor's queue and then to the main queue. A single drain
    // could come too early, so the main loop runs until the post has arrived.
    ASSERT_TRUE(driver.runMainUntil([&] { return recorder.count() == 1; }));
    EXPECT_EQ(reachable.load(), 1);
    EXPECT_TRUE(offMain.load());
    EXPECT_TRUE(recorder.records()[0].onMainThread);
    EXPECT_EQ(recorder.records()[0].object, monitor);

    source->setFlags(R | t | c);
    ASSERT_TRUE(driver.runMainUntil([&] { return recorder.count() == 2; }));
    EXPECT_EQ(unreachable.load(), 1);

    // Stopped, it lets itself go.
    driver.waitUntilIdle();
    // The wait just before lets work already queued finish. A pending block could otherwise still
    // hold the monitor when the expiry check is made.
    monitor->stopNotifier();
    EXPECT_EQ(monitor->reachabilityObject(), nullptr);
    EXPECT_EQ(monitor->reachabilitySerialQueue(), nullptr);
    // The recorded posts refer to the monitor and must go before the last pointer to it is
    // dropped.
    recorder.clear();
    std::weak_ptr<ZTA4QCReachability> weak = monitor;
    monitor.reset();
    EXPECT_TRUE(weak.expired());
    source->setFlags(0);
    driver.waitUntilIdle();
    driver.drainMain();
    EXPECT_EQ(recorder.count(), 0u);
}

// --- The routing table

TEST(ReachabilityRoutingTable, LoopbackIsALocalDirectRoute) {
    // This source reads the real routes of the machine, so only the loopback answers are known
    // beforehand.
    pf::RoutingTableReachabilitySource routes;
    const std::uint32_t local = R | l | d;
    EXPECT_EQ(routes.flagsForAddress(inet_addr("127.0.0.1")), local);
    EXPECT_EQ(routes.flagsForHost("localhost"), local);
    EXPECT_EQ(routes.flagsForHost("127.0.0.2"), local);
    EXPECT_FALSE(routes.canCreateTarget(std::string()));
    // The internet is readable; whether this machine has a default route is its own business.
    auto internet = routes.flagsForAddress(0);
    // An empty value would mean that the flags could not be read, which is not the same as 0 for
    // no route.
    ASSERT_TRUE(internet.has_value());
    EXPECT_TRUE(*internet == 0 || (*internet & R));
    // An ordinary host name is answered with the flags of the internet route.
    EXPECT_EQ(routes.flagsForHost("some.name.test"), internet);

    // Watching the kernel's announcements starts with the first listener and ends with the last.
    auto first = routes.addChangeListener([] {});
    auto second = routes.addChangeListener([] {});
    routes.removeChangeListener(first);
    routes.removeChangeListener(second);
    // A listener added after the last one was removed makes the watching start a second time. It
    // is left in place on purpose of the scope's end: the source is destroyed while still
    // watching.
    routes.addChangeListener([] {});
}

} // namespace
