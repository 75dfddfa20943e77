#include "HTTestSupport.h"

#include "http/HTInputStream.h"
#include "platform/net/ReachabilitySource.h"

#include <cmath>

using pf::FakeHttpServer;

class HTBandwidthTest : public HTTestBase {
protected:
    void SetUp() override {
        HTTestBase::SetUp();
        pf::ReachabilitySource::setShared(reachability);
        HTRequest::resetBandwidthMeterForTesting();
    }
    void TearDown() override {
        HTTestBase::TearDown();
        HTRequest::resetBandwidthMeterForTesting();
        pf::ReachabilitySource::setShared(nullptr);
    }
    static constexpr uint32_t kWiFi = pf::kReachabilityFlagsReachable;
    static constexpr uint32_t kWWAN = pf::kReachabilityFlagsReachable | pf::kReachabilityFlagsIsWWAN;
    std::shared_ptr<pf::InjectedReachabilitySource> reachability =
        std::make_shared<pf::InjectedReachabilitySource>(kWiFi);

    // Sends a throttled upload of `size` bytes: the virtual seconds its body took to go out. The figure is read when
    // the last byte has gone; then virtual time stands until the loopback server has written its answer (long on a busy
    // machine), so that the clock does not run on to the request's time-out meanwhile.
    double secondsToSendThrottled(const std::shared_ptr<HTRequest>& r, std::size_t size) {
        r->appendPostData(std::string(size, 'u'));
        const std::size_t answered = server.answeredCount();
        const double start = driver.now();
        r->startAsynchronous();
        EXPECT_TRUE(driver.runMainUntil([&] { return r->totalBytesSent() >= size; }, 60));
        const double took = driver.now() - start;
        EXPECT_TRUE(driver.runMainUntil([&] { return server.answeredCount() > answered; }, 0));
        EXPECT_TRUE(driver.runMainUntil([&] { return delegate->done(); }, 60));
        EXPECT_TRUE(delegate->finished) << errorText(r);
        return took;
    }
};

TEST_F(HTBandwidthTest, BodyReadsKeepToAQuarterOfTheMaximumThenWhatIsLeftThenOneByte) {
    HTRequest::setMaxBandwidthPerSecond(10000);
    HTRequest::measureBandwidthUsage(); // opens a measurement second
    HTRequest::incrementBandwidthUsedInLastSecond(500);
    auto request = HTRequest::requestWithURL(pf::URL::create(server.url("/")));
    auto body = std::make_shared<const std::string>(100000, 'x');
    auto stream = HTInputStream::inputStreamWithData(body, request);
    ASSERT_TRUE(stream->open());
    std::vector<long> lengths;
    std::vector<uint8_t> buffer(65536);
    for (int i = 0; i < 6; ++i)
        lengths.push_back(stream->read(buffer.data(), buffer.size()));
    EXPECT_EQ(lengths, (std::vector<long>{2500, 2500, 2500, 2000, 1, 1}));
    // The allowance is used up: throttled connections sleep until the measurement second ends.
    EXPECT_DOUBLE_EQ(HTRequest::throttleWakeUpTime(), driver.now() + 1);

    // A new second brings a new allowance.
    driver.advance(1.5);
    HTRequest::measureBandwidthUsage();
    EXPECT_EQ(stream->read(buffer.data(), buffer.size()), 2500);
}

TEST_F(HTBandwidthTest, MeterAveragesRecentSecondsAndForgetsGaps) {
    HTRequest::incrementBandwidthUsedInLastSecond(1000);
    HTRequest::measureBandwidthUsage();
    EXPECT_EQ(HTRequest::averageBandwidthUsedPerSecond(), 1000u);
    // Within the second nothing closes.
    HTRequest::incrementBandwidthUsedInLastSecond(3000);
    driver.advance(0.5);
    HTRequest::measureBandwidthUsage();
    EXPECT_EQ(HTRequest::averageBandwidthUsedPerSecond(), 1000u);
    // Once the second has ended it closes; the time since it ended takes the older value away.
    driver.advance(0.6);
    HTRequest::measureBandwidthUsage();
    EXPECT_EQ(HTRequest::averageBandwidthUsedPerSecond(), 3000u);
    // A quiet second empties the history.
    driver.advance(1.1);
    HTRequest::measureBandwidthUsage();
    EXPECT_EQ(HTRequest::averageBandwidthUsedPerSecond(), 0u);
    // Seconds without measurement: one value goes for each second since the last one ended.
    HTRequest::incrementBandwidthUsedInLastSecond(600);
    driver.advance(3);
    HTRequest::measureBandwidthUsage();
    EXPECT_EQ(HTRequest::averageBandwidthUsedPerSecond(), 600u);
}

TEST_F(HTBandwidthTest, ThrottledUploadTakesItsSizeOverTheMaximumInVirtualSeconds) {
    server.route("/up", FakeHttpServer::Response::text(200, "ok"));
    HTRequest::setMaxBandwidthPerSecond(10000);
    auto r = make("/up");
    const double took = secondsToSendThrottled(r, 40000);
    EXPECT_EQ(server.requests().back().bodySize, 40000u);
    EXPECT_GE(took, 3.0);
    EXPECT_LE(took, 6.5);
}

TEST_F(HTBandwidthTest, ThrottledDownloadIsPausedBetweenSeconds) {
    server.route("/down", FakeHttpServer::Response::text(200, std::string(30000, 'd')));
    HTRequest::setMaxBandwidthPerSecond(10000);
    auto r = make("/down");
    double start = driver.now();
    r->startAsynchronous();
    // Virtual time stays until the server has written its whole reply (on loopback, into the client's socket): on a
    // busy machine the clock would otherwise run ahead of a server that has not answered yet.
    ASSERT_TRUE(driver.runMainUntil([&] { return server.answeredCount() >= 1; }, 0));
    ASSERT_TRUE(driver.runMainUntil([&] { return delegate->done(); }, 60));
    ASSERT_TRUE(delegate->finished) << errorText(r);
    EXPECT_EQ(r->responseData().size(), 30000u);
    double took = driver.now() - start;
    EXPECT_GE(took, 2.0);
    EXPECT_LE(took, 5.5);
}

TEST_F(HTBandwidthTest, UnthrottledTransfersTakeNoVirtualTime) {
    server.route("/down", FakeHttpServer::Response::text(200, std::string(30000, 'd')));
    auto r = make("/down");
    r->appendPostData(std::string(40000, 'u'));
    double start = driver.now();
    ASSERT_TRUE(run(r));
    EXPECT_TRUE(delegate->finished);
    EXPECT_EQ(driver.now(), start);
}

TEST_F(HTBandwidthTest, WWANLimitAppliesOnlyOnTheCellularNetwork) {
    HTRequest::setShouldThrottleBandwidthForWWAN(true);
    EXPECT_EQ(HTRequest::maxBandwidthPerSecond(), 14800u);
    EXPECT_FALSE(HTRequest::isBandwidthThrottled()); // on Wi-Fi
    reachability->setFlags(kWWAN);
    ASSERT_TRUE(driver.runMainUntil([] { return HTRequest::isBandwidthThrottled(); }, 0));
    EXPECT_EQ(HTRequest::maxUploadReadLength(), 14800u / 4);
    reachability->setFlags(kWiFi);
    ASSERT_TRUE(driver.runMainUntil([] { return !HTRequest::isBandwidthThrottled(); }, 0));
    reachability->setFlags(kWWAN);
    ASSERT_TRUE(driver.runMainUntil([] { return HTRequest::isBandwidthThrottled(); }, 0));
    // Switching the limit off removes it at once, and changes no longer matter.
    HTRequest::setShouldThrottleBandwidthForWWAN(false);
    EXPECT_FALSE(HTRequest::isBandwidthThrottled());
    EXPECT_EQ(HTRequest::maxBandwidthPerSecond(), 0u);
    reachability->setFlags(kWiFi);
    reachability->setFlags(kWWAN);
    driver.drainMain();
    EXPECT_FALSE(HTRequest::isBandwidthThrottled());
}

TEST_F(HTBandwidthTest, WWANLimitThrottlesAnUploadOnceTheNetworkTurnsCellular) {
    server.route("/up", FakeHttpServer::Response::text(200, "ok"));
    HTRequest::setShouldThrottleBandwidthForWWAN(true);
    reachability->setFlags(kWWAN);
    ASSERT_TRUE(driver.runMainUntil([] { return HTRequest::isBandwidthThrottled(); }, 0));
    auto r = make("/up");
    const double took = secondsToSendThrottled(r, 3 * 14800);
    EXPECT_GE(took, 2.0);
    EXPECT_LE(took, 5.5);
}

namespace {

// Records every progress report, in order.
class ProgressRecorder : public HTProgressDelegate {
public:
    std::vector<std::string> calls;
    std::vector<float> fractions;
    bool respondsToSetProgress() const override { return true; }
    void setProgress(float f) override { fractions.push_back(f); }
    void requestDidReceiveBytes(HTRequest&, long long n) override { calls.push_back("received " + std::to_string(n)); }
    void requestDidSendBytes(HTRequest&, long long n) override { calls.push_back("sent " + std::to_string(n)); }
    void requestIncrementDownloadSizeBy(HTRequest&, long long n) override {
        calls.push_back("download size " + std::to_string(n));
    }
    void requestIncrementUploadSizeBy(HTRequest&, long long n) override {
        calls.push_back("upload size " + std::to_string(n));
    }
};

} // namespace

TEST_F(HTBandwidthTest, ABodySentBeforeTheFirstTickIsReportedWhole) {
    server.route("/up", FakeHttpServer::Response::text(200, "ok"));
    auto progress = std::make_shared<ProgressRecorder>();
    auto r = make("/up");
    r->appendPostData(std::string(5000, 'u'));
    r->setUploadProgressDelegate(progress);
    ASSERT_TRUE(run(r));
    EXPECT_EQ(progress->calls, (std::vector<std::string>{"upload size 5000", "sent 5000"}));
    EXPECT_EQ(r->uploadBufferSize(), 0u);
    ASSERT_FALSE(progress->fractions.empty());
    EXPECT_FLOAT_EQ(progress->fractions.front(), 0.0f);
    EXPECT_FLOAT_EQ(progress->fractions.back(), 1.0f);
}

TEST_F(HTBandwidthTest, WithoutAccurateProgressOneUnitIsReportedAtTheEnd) {
    server.route("/up", FakeHttpServer::Response::text(200, std::string(3000, 'd')));
    auto up = std::make_shared<ProgressRecorder>(), down = std::make_shared<ProgressRecorder>();
    auto r = make("/up");
    r->appendPostData(std::string(5000, 'u'));
    r->setShowAccurateProgress(false);
    r->setUploadProgressDelegate(up);
    r->setDownloadProgressDelegate(down);
    ASSERT_TRUE(run(r));
    EXPECT_EQ(up->calls, (std::vector<std::string>{"upload size 1", "sent 1"}));
    EXPECT_EQ(down->calls, (std::vector<std::string>{"received 1"}));
}
