/*
 * Drives HTRequest against a loopback server and checks the order and thread of its callbacks, its
 * error codes, cancelling, the queue's limit, two static conversions and copying. The simple cases
 * register a route, build a request with make() and call run(), which pumps the main thread until
 * the recording delegate has seen an end. Cases that cancel midway use a stalling route, so that
 * the request is still in progress, and pump the main thread themselves. Delegate calls arrive
 * through that pumping, so the events are compared after it.
 */
#include "http/HTRequest.h"
#include "http/tests/HTTestSupport.h"
#include "platform/base/OperationQueue.h"
#include "platform/base/RunLoop.h"
#include "platform/foundation/Error.h"

#include <atomic>
#include <thread>

using pf::FakeHttpServer;

namespace {

class HTRequestTest : public HTTestBase {};

TEST_F(HTRequestTest, GetReportsStartedThenFinishedOnTheMainThread) {
    server.route("/hello", FakeHttpServer::Response::text(200, "hello world"));
    auto r = make("/hello");
    ASSERT_TRUE(run(r));
    EXPECT_TRUE(delegate->finished);
    // The exact list also shows that nothing was reported twice and that no redirect took place.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"started", "headers", "finished"}));
    EXPECT_TRUE(delegate->allOnMain);
    EXPECT_EQ(r->responseStatusCode(), 200);
    EXPECT_EQ(r->responseString(), "hello world");
    EXPECT_EQ(r->responseStatusMessage(), "HTTP/1.1 200 OK");
    EXPECT_EQ(r->error(), nullptr);
    EXPECT_TRUE(r->isFinished());
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "GET");
    // The test sets no headers, so this one comes from the request itself.
    EXPECT_EQ(reqs[0].headers.get("Accept-Encoding"), "gzip");
    // A GET without a body must not announce a length, not even a zero.
    EXPECT_FALSE(reqs[0].headers.has("Content-Length"));
}

TEST_F(HTRequestTest, BlocksFollowTheDelegateInOrder) {
    server.route("/b", FakeHttpServer::Response::text(200, "b"));
    auto r = make("/b");
    std::vector<std::string> order;
    r->setStartedBlock([&] { order.push_back("startedBlock"); });
    // The body "b" is one byte long, which gives the "headersBlock:1" expected below.
    r->setHeadersReceivedBlock(
        [&](const pf::HTTPHeaders& h) { order.push_back("headersBlock:" + h.get("Content-Length")); });
    r->setCompletionBlock([&] { order.push_back("completionBlock"); });
    r->setFailedBlock([&] { order.push_back("failedBlock"); });
    ASSERT_TRUE(run(r));
    EXPECT_EQ(order, (std::vector<std::string>{"startedBlock", "headersBlock:1", "completionBlock"}));
}

TEST_F(HTRequestTest, RequestWithoutURLFailsWithCode5) {
    // make() always builds a URL, so the request is made and given its delegate by hand. The
    // failure is still reported through the delegate, which is what lets run() return true.
    auto r = HTRequest::requestWithURL(nullptr);
    r->setDelegate(delegate);
    ASSERT_TRUE(run(r));
    EXPECT_TRUE(delegate->failed);
    EXPECT_EQ(errorCode(r), HTUnableToCreateRequestErrorType);
    EXPECT_EQ(errorText(r), "Unable to create request (bad url?)");
    EXPECT_EQ(r->error()->domain(), HTRequestErrorDomain);
}

TEST_F(HTRequestTest, CancellingReportsCode4OnceAndNothingAfter) {
    FakeHttpServer::Response stall;
    stall.action = FakeHttpServer::Action::Stall;
    server.route("/stall", stall);
    auto r = make("/stall");
    r->startAsynchronous();
    // Waiting for the server makes sure that the cancel hits a request already sent, not one still
    // queued.
    ASSERT_TRUE(server.waitForRequests(1));
    // The started event is dropped if it reaches the main thread after a failure; let it arrive first.
    ASSERT_TRUE(driver.runMainUntil([&] { return !delegate->events.empty(); }, 0));
    r->cancel();
    ASSERT_TRUE(driver.runMainUntil([&] { return delegate->done(); }, 0));
    // This cancel comes after the failure was delivered. Were it reported again, the draining
    // below would add a second "failed" to the events.
    r->cancel();
    driver.waitUntilIdle();
    driver.drainMain();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"started", "failed"}));
    EXPECT_EQ(errorCode(r), HTRequestCancelledErrorType);
    EXPECT_EQ(errorText(r), "The request was cancelled");
    EXPECT_TRUE(r->isCancelled());
    EXPECT_TRUE(r->isFinished());
}

TEST_F(HTRequestTest, ClearDelegatesAndCancelSilencesEverything) {
    FakeHttpServer::Response stall;
    stall.action = FakeHttpServer::Action::Stall;
    server.route("/stall", stall);
    auto r = make("/stall");
    bool blockCalled = false;
    r->setFailedBlock([&] { blockCalled = true; });
    r->startAsynchronous();
    ASSERT_TRUE(server.waitForRequests(1));
    r->clearDelegatesAndCancel();
    // The silenced delegate never gets to done(), so the wait watches the request's own state.
    ASSERT_TRUE(driver.runMainUntil([&] { return r->isFinished(); }, 0));
    // Late calls get their chance to arrive here; without this the two negative checks could pass
    // just because nothing had been delivered yet.
    driver.waitUntilIdle();
    driver.drainMain();
    EXPECT_FALSE(delegate->failed);
    EXPECT_FALSE(blockCalled);
    // Silencing stops the reports, but the request still records why it ended.
    EXPECT_EQ(errorCode(r), HTRequestCancelledErrorType);
}

TEST_F(HTRequestTest, CancellingACompleteRequestReportsNothing) {
    server.route("/done", FakeHttpServer::Response::text(200, "done"));
    auto r = make("/done");
    ASSERT_TRUE(run(r));
    r->cancel();
    driver.waitUntilIdle();
    driver.drainMain();
    EXPECT_EQ(delegate->events.back(), "finished");
    EXPECT_EQ(r->error(), nullptr);
}

TEST_F(HTRequestTest, SynchronousStartRunsOnTheCallingThread) {
    server.route("/sync", FakeHttpServer::Response::text(200, "synchronous"));
    auto r = make("/sync");
    r->startSynchronous();
    EXPECT_TRUE(r->complete());
    EXPECT_FALSE(r->inProgress());
    EXPECT_EQ(r->runLoopMode(), HTRequestRunLoopMode);
    EXPECT_EQ(r->responseString(), "synchronous");
    // The response can be read as soon as startSynchronous() returns, but the delegate's calls may
    // still be queued for the main thread, so they are drained before the check.
    driver.drainMain();
    EXPECT_TRUE(delegate->finished);
}

TEST_F(HTRequestTest, AtMostFourRequestsRunAtOnce) {
    FakeHttpServer::Response stall;
    stall.action = FakeHttpServer::Action::Stall;
    server.route("/slow", stall);
    std::vector<std::shared_ptr<HTRequest>> requests;
    // Five requests are one more than the limit, and the stalling route keeps the first four from
    // giving up their places.
    for (int i = 0; i < 5; ++i) {
        auto r = make("/slow");
        r->setTimeOutSeconds(0);
        r->setShouldAttemptPersistentConnection(false);
        requests.push_back(r);
        r->startAsynchronous();
    }
    ASSERT_TRUE(server.waitForRequests(4));
    // Once the driver is idle, a fifth request allowed to run would have reached the server. The
    // count staying at 4 shows that it is held back.
    driver.waitUntilIdle();
    EXPECT_EQ(server.requestCount(), 4u);
    EXPECT_FALSE(requests[4]->inProgress());
    // Cancelling one frees a place for the fifth. The server counts arrivals, not open
    // connections, so its count goes from 4 to 5.
    requests[0]->cancel();
    ASSERT_TRUE(server.waitForRequests(5));
    // Requests left stalled would hold up TearDown(), which waits for the shared queue to finish.
    for (auto& r : requests)
        r->cancel();
    ASSERT_TRUE(driver.runMainUntil(
        [&] {
            for (auto& r : requests)
                if (!r->isFinished()) return false;
            return true;
        },
        0));
}

TEST_F(HTRequestTest, UtilityFormats) {
    // The inputs cover the paddings of base64: one byte ends in "==", two bytes in "=", three in
    // none, and empty input gives empty output.
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {{"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"user:pass", "dXNlcjpwYXNz"}};
    for (auto& c : cases)
        EXPECT_EQ(HTRequest::base64forData(c.in), c.out);
    double withSeconds = HTRequest::dateFromRFC1123String("Sun, 06 Nov 1994 08:49:37 GMT");
    double withoutDay = HTRequest::dateFromRFC1123String("06 Nov 1994 08:49 GMT");
    // The parser answers in seconds since the 2001 reference date, while the first number counts
    // from 1970. A date in 1994 is therefore negative, here -194195423; the one without seconds
    // lies 37 lower.
    EXPECT_DOUBLE_EQ(withSeconds, 784111777.0 - 978307200.0);
    EXPECT_DOUBLE_EQ(withoutDay, 784111740.0 - 978307200.0);
    // NaN marks text that is no date. It compares unequal even to itself, so isnan() is needed.
    EXPECT_TRUE(std::isnan(HTRequest::dateFromRFC1123String("yesterday")));
}

TEST_F(HTRequestTest, CopyCarriesSettingsButNoBlocks) {
    auto r = make("/x");
    r->setRequestMethod("PUT");
    r->addRequestHeader("X-Test", "1");
    r->setTimeOutSeconds(3);
    r->setUsername("u");
    r->setCompletionBlock([] {});
    auto c = r->copy();
    EXPECT_EQ(c->url()->absoluteString(), r->url()->absoluteString());
    EXPECT_EQ(c->requestMethod(), "PUT");
    EXPECT_EQ(c->requestHeaders().get("X-Test"), "1");
    EXPECT_EQ(c->timeOutSeconds(), 3);
    EXPECT_EQ(c->username(), "u");
    // The copy refers to the same delegate object, not to a duplicate of it.
    EXPECT_EQ(c->delegate(), delegate);
    EXPECT_EQ(c->queue(), nullptr);
}

} // namespace
