#include "http/HTRequest.h"
#include "http/tests/HTTestSupport.h"
#include "platform/testing/TableNameResolver.h"

using pf::FakeHttpServer;

namespace {

class HTNameLookupTest : public HTTestBase {
protected:
    std::string urlOn(const std::string& host, const std::string& path) const {
        return "http://" + host + ":" + std::to_string(server.port()) + path;
    }
    pf::LoopbackOnlyNames names;
};

} // namespace

TEST_F(HTNameLookupTest, ANamedHostIsLookedUpAndReached) {
    names.resolver().add("api.example.test", {"127.0.0.1"});
    server.route("/named", FakeHttpServer::Response::text(200, "found"));
    auto r = HTRequest::requestWithURL(pf::URL::create(urlOn("api.example.test", "/named")));
    // This request does not come from make(), so the delegate has to be attached by hand.
    r->setDelegate(delegate);
    ASSERT_TRUE(run(r));
    ASSERT_TRUE(delegate->finished) << errorText(r);
    EXPECT_EQ(r->responseString(), "found");
    // Exactly one lookup is expected, for the bare host name without port or path.
    EXPECT_EQ(names.resolver().lookups(), std::vector<std::string>{"api.example.test"});
}

TEST_F(HTNameLookupTest, AnUnknownNameFailsAsAHostThatCannotBeFound) {
    auto r = HTRequest::requestWithURL(pf::URL::create(urlOn("nowhere.example.test", "/")));
    r->setDelegate(delegate);
    ASSERT_TRUE(run(r));
    ASSERT_TRUE(delegate->failed);
    EXPECT_EQ(errorCode(r), HTConnectionFailureErrorType) << errorText(r);
}

// A resolver that never answers holds only its own request: others on the same thread go on, and the waiting one
// times out after its time-out, as a silent server would.
TEST_F(HTNameLookupTest, ALookupThatNeverAnswersTimesOutWhileOtherRequestsGoOn) {
    names.resolver().setHolding(true);
    auto waiting = std::make_shared<RecordingDelegate>();
    auto stuck = HTRequest::requestWithURL(pf::URL::create(urlOn("slow.example.test", "/stuck")));
    stuck->setDelegate(waiting);
    stuck->startAsynchronous();
    // Waiting for the lookup to be asked for makes sure that the quick request runs while the
    // other one is held there.
    ASSERT_TRUE(driver.runMainUntil([&] { return !names.resolver().lookups().empty(); }, 0));

    server.route("/quick", FakeHttpServer::Response::text(200, "quick"));
    auto quick = make("/quick");
    ASSERT_TRUE(run(quick));
    ASSERT_TRUE(delegate->finished) << errorText(quick);
    EXPECT_FALSE(waiting->done());

    // The two steps pin the time-out between 10 and 10.25 on the driver's clock: nothing at 10, a
    // failure once 0.25 more has passed.
    driver.advance(10);
    driver.drainMain();
    EXPECT_FALSE(waiting->done()) << "timed out too early";
    driver.advance(0.25);
    driver.drainMain();
    ASSERT_TRUE(waiting->failed) << "timed out too late";
    EXPECT_EQ(errorCode(stuck), HTRequestTimedOutErrorType);
    names.resolver().release(); // a late answer finds nobody waiting
    driver.waitUntilIdle();
}
