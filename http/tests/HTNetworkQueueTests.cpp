/*
 * Runs batches of requests through a network queue against the fake server and checks their order,
 * the progress totals and the calls to the queue's delegate. SetUp() ties behaviour to paths and
 * installs selectors that note each event in a QueueDelegate. Tests add operations while the queue
 * is suspended, start it with go(), often by way of runQueue(), and then compare the noted calls,
 * the server's log and the progress values.
 */
#include "HTTestSupport.h"

#include "http/HTNetworkQueue.h"
#include "platform/foundation/Exception.h"

using pf::FakeHttpServer;

namespace {

// The queue's delegate: records the selectors it is called with.
class QueueDelegate : public HTRequestDelegate {
public:
    // The selectors write a verb and a path, such as "finish /a", so tests can count by prefix or
    // by the whole text.
    std::vector<std::string> calls;
    int queueFinished = 0;
};

class Bar : public HTProgressDelegate {
public:
    // Values are kept in order of arrival, which lets a test check the first, the last and that
    // none goes back.
    std::vector<float> values;
    bool respondsToSetProgress() const override { return true; }
    void setProgress(float p) override { values.push_back(p); }
};

// An operation that is not an HTRequest, for the test of what the queue refuses.
class Op : public pf::Operation {};

} // namespace

class HTNetworkQueueTest : public HTTestBase {
protected:
    void SetUp() override {
        HTTestBase::SetUp();
        // The path picks the outcome: "/fail" closes the connection and "/stall" holds the answer
        // back. "/big" gives 3000 bytes and other paths 1000, and the progress tests build their
        // sums from these sizes.
        server.setDefaultHandler([](const FakeHttpServer::Request& q) {
            if (q.path == "/fail") {
                FakeHttpServer::Response r;
                r.action = FakeHttpServer::Action::Close;
                return r;
            }
            if (q.path == "/stall") {
                FakeHttpServer::Response r;
                r.action = FakeHttpServer::Action::Stall;
                return r;
            }
            size_t size = q.path == "/big" ? 3000 : 1000;
            return FakeHttpServer::Response::text(200, std::string(size, 'b'));
        });
        queue->setDelegate(qd);
        queue->requestDidStartSelector = [](HTRequestDelegate& d, HTRequest& r) {
            // The static_cast here and in the other selectors needs the queue's delegate to be a
            // QueueDelegate or a class derived from it; with another type the behaviour is
            // undefined.
            static_cast<QueueDelegate&>(d).calls.push_back("start " + r.url()->path());
        };
        queue->requestDidFinishSelector = [](HTRequestDelegate& d, HTRequest& r) {
            static_cast<QueueDelegate&>(d).calls.push_back("finish " + r.url()->path());
        };
        queue->requestDidFailSelector = [](HTRequestDelegate& d, HTRequest& r) {
            static_cast<QueueDelegate&>(d).calls.push_back("fail " + r.url()->path());
        };
        queue->queueDidFinishSelector = [](HTRequestDelegate& d, HTNetworkQueue&) {
            ++static_cast<QueueDelegate&>(d).queueFinished;
        };
    }
    void TearDown() override {
        // The operations must be over before the base class takes down what they run on.
        queue->waitUntilAllOperationsAreFinished();
        HTTestBase::TearDown();
    }
    std::shared_ptr<HTRequest> req(const std::string& path) {
        return HTRequest::requestWithURL(pf::URL::create(server.url(path)));
    }
    // Both conditions are needed: the finish call alone does not show that the operations have
    // left the queue. queueFinished is not cleared here, so a second batch in one test would find
    // the count of the first.
    bool runQueue() {
        queue->go();
        return driver.runMainUntil([&] { return qd->queueFinished > 0 && queue->operationCount() == 0; }, 0);
    }

    std::shared_ptr<HTNetworkQueue> queue = HTNetworkQueue::queue();
    std::shared_ptr<QueueDelegate> qd = std::make_shared<QueueDelegate>();
};

TEST_F(HTNetworkQueueTest, SuspendedUntilGoAndCountsEachRequestAsOneUnitWithoutAccurateProgress) {
    auto bar = std::make_shared<Bar>();
    queue->setDownloadProgressDelegate(bar);
    queue->addOperation(req("/a"));
    queue->addOperation(req("/b"));
    EXPECT_EQ(queue->requestsCount(), 2);
    EXPECT_EQ(queue->totalBytesToDownload(), 2u);
    EXPECT_EQ(queue->totalBytesToUpload(), 2u);
    // Runs what is waiting on the main thread, so that a request started too early could show
    // itself before the count is checked.
    driver.drainMain();
    EXPECT_EQ(server.requestCount(), 0u);
    ASSERT_TRUE(runQueue());
    EXPECT_EQ(qd->queueFinished, 1);
    EXPECT_EQ(queue->requestsCount(), 0);
    // Still 2 after two bodies of 1000 bytes: the units are requests here, not bytes.
    EXPECT_EQ(queue->bytesDownloadedSoFar(), 2u);
    ASSERT_FALSE(bar->values.empty());
    EXPECT_FLOAT_EQ(bar->values.back(), 1.0f);
    // rfind() with position 0 can match only at the start, so this counts the entries that begin
    // with "finish".
    EXPECT_EQ(std::count_if(qd->calls.begin(), qd->calls.end(), [](auto& c) { return c.rfind("finish", 0) == 0; }), 2);
}

TEST_F(HTNetworkQueueTest, AccurateProgressSendsHeadRequestsFirstAndSumsTheSizes) {
    queue->setShowAccurateProgress(true);
    auto bar = std::make_shared<Bar>();
    queue->setDownloadProgressDelegate(bar);
    queue->addOperation(req("/a"));
    queue->addOperation(req("/big"));
    EXPECT_EQ(queue->operationCount(), 4u); // two HEAD requests and their GET requests
    ASSERT_TRUE(runQueue());
    auto log = server.requests();
    ASSERT_EQ(log.size(), 4u);
    // Each GET request waits for its own HEAD request.
    auto at = [&](const std::string& method, const std::string& path) {
        // Gives the index of the first log entry with this method and path, or the size of the log
        // when there is none.
        return std::find_if(log.begin(), log.end(), [&](auto& q) { return q.method == method && q.path == path; }) -
               log.begin();
    };
    EXPECT_EQ(log[0].method, "HEAD");
    EXPECT_LT(at("HEAD", "/a"), at("GET", "/a"));
    EXPECT_LT(at("HEAD", "/big"), at("GET", "/big"));
    // 1000 bytes for "/a" and 3000 for "/big".
    EXPECT_EQ(queue->totalBytesToDownload(), 4000u);
    EXPECT_EQ(queue->bytesDownloadedSoFar(), 4000u);
    EXPECT_FLOAT_EQ(bar->values.front(), 0.0f);
    EXPECT_FLOAT_EQ(bar->values.back(), 1.0f);
    // Starts at 1 because each value is compared with the one before it; progress may stand still
    // but not fall.
    for (size_t i = 1; i < bar->values.size(); ++i)
        EXPECT_GE(bar->values[i], bar->values[i - 1]);
    // HEAD requests report nothing of their own.
    EXPECT_EQ(qd->calls.size(), 4u);
}

TEST_F(HTNetworkQueueTest, APostCountsItsWholeBodyAtOnce) {
    queue->setShowAccurateProgress(true);
    auto bar = std::make_shared<Bar>();
    queue->setUploadProgressDelegate(bar);
    auto post = req("/a");
    post->appendPostData(std::string(5000, 'p'));
    queue->addOperation(post);
    // The 5000 bytes are in the total as soon as the request is added, before go().
    EXPECT_EQ(queue->totalBytesToUpload(), 5000u);
    ASSERT_TRUE(runQueue());
    EXPECT_EQ(server.requests().back().bodySize, 5000u);
    EXPECT_FLOAT_EQ(bar->values.back(), 1.0f);
}

TEST_F(HTNetworkQueueTest, AFailureCancelsTheRestAndTheBatchEndsOnce) {
    // The stalled requests get no answer, so it takes the failure of "/fail" to end them.
    queue->addOperation(req("/stall"));
    queue->addOperation(req("/stall"));
    queue->addOperation(req("/fail"));
    ASSERT_TRUE(runQueue());
    EXPECT_EQ(std::count(qd->calls.begin(), qd->calls.end(), "fail /fail"), 1);
    // Cancelled requests are reported through the fail selector too, once for each of the two.
    EXPECT_EQ(std::count(qd->calls.begin(), qd->calls.end(), "fail /stall"), 2);
    EXPECT_EQ(qd->queueFinished, 1);
    EXPECT_EQ(queue->requestsCount(), 0);
    EXPECT_EQ(queue->totalBytesToDownload(), 0u);
}

TEST_F(HTNetworkQueueTest, RefusesWhatIsNotARequest) {
    try {
        queue->addOperation(std::make_shared<Op>());
        // Reached only when addOperation() does not throw; FAIL() then ends the test.
        FAIL();
    } catch (const pf::Exception& e) {
        EXPECT_EQ(e.name(), "AttemptToAddInvalidRequest");
        EXPECT_EQ(e.reason(), "Attempted to add an object that was not an HTRequest to an HTNetworkQueue");
    }
    // The refusal must leave the count of requests untouched.
    EXPECT_EQ(queue->requestsCount(), 0);
}

TEST_F(HTNetworkQueueTest, ResetSilencesTheQueueAndCopiesKeepTheSettings) {
    queue->setShowAccurateProgress(true);
    queue->setShouldCancelAllRequestsOnFailure(false);
    // Taken before the reset below, so the settings and the delegate are still there to be copied.
    // The copy starts suspended and without requests.
    auto copy = queue->copy();
    EXPECT_TRUE(copy->showAccurateProgress());
    EXPECT_FALSE(copy->shouldCancelAllRequestsOnFailure());
    EXPECT_EQ(copy->delegate(), qd);
    EXPECT_TRUE(copy->isSuspended());
    EXPECT_EQ(copy->requestsCount(), 0);

    queue->reset();
    EXPECT_TRUE(queue->isSuspended());
    EXPECT_FALSE(queue->delegate());
    auto r = req("/a");
    queue->addOperation(r);
    queue->go();
    // The queue works on after a reset but no longer calls qd, so the wait looks at the request
    // itself instead of queueFinished.
    ASSERT_TRUE(driver.runMainUntil([&] { return r->isFinished(); }, 0));
    driver.drainMain();
    EXPECT_TRUE(qd->calls.empty());
}

TEST_F(HTNetworkQueueTest, CredentialQuestionsGoToTheQueuesDelegate) {
    // Answers from inside the callback. The name and password must be set before the retry is
    // asked for, since the retry uses them.
    class Answering : public QueueDelegate {
    public:
        bool respondsToAuthenticationNeeded() const override { return true; }
        void authenticationNeededForRequest(HTRequest& r) override {
            calls.push_back("credentials");
            r.setUsername("ann");
            r.setPassword("pw");
            r.retryUsingSuppliedCredentials();
        }
    };
    auto answering = std::make_shared<Answering>();
    // This takes the place of qd, so runQueue(), which watches qd, would never see the batch end;
    // the test calls go() and waits on its own delegate.
    queue->setDelegate(answering);
    FakeHttpServer::Challenge c;
    c.user = "ann";
    c.password = "pw";
    server.requireAuthentication("/a", c);
    auto r = req("/a");
    // With this off, the first attempt carries no credentials, and the server's challenge is what
    // leads to the question.
    r->setShouldPresentCredentialsBeforeChallenge(false);
    queue->addOperation(r);
    queue->go();
    ASSERT_TRUE(driver.runMainUntil([&] { return answering->queueFinished > 0; }, 0));
    // One question is enough: the retry with the supplied credentials is accepted.
    EXPECT_EQ(std::count(answering->calls.begin(), answering->calls.end(), "credentials"), 1);
    EXPECT_EQ(r->responseStatusCode(), 200);
}
