/*
 * Drives the paged list models against a fake server and checks how replies turn into records. A
 * load first gets a position where the model needs one, then sends a request for one page; the
 * reply replaces the records for page 1, is appended for later pages, and the delegates are told.
 * Most tests use a fixture that is already signed in and script the replies by command number,
 * then run the main loop until the model stops loading. The last two need no server: they call the
 * model directly to check delegate order and the age limits.
 */
#include "core/commands/ZRPacketBlackListRecv.h"
#include "core/commands/ZRPacketDeleteVideoRecv.h"
#include "core/model/KMCampaignModel.h"
#include "core/model/ZRActivityDetailModel.h"
#include "core/model/ZRBlackListModel.h"
#include "core/model/ZRFollowingActivityModel.h"
#include "core/model/ZRModelRegistration.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRUser.h"
#include "core/model/ZRUserCenterModel.h"
#include "core/model/ZRUsersModel.h"
#include "core/services/ZRCoreServices.h"
#include "core/tests/commands/CommandTestKit.h"
#include "core/tests/model/ModelTestKit.h"
#include "platform/base/Clock.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/FakeClock.h"

namespace {

// "userList" of `count` users, each with one video whose id is 1000 + user id.
std::string usersPage(std::uint32_t page, int count, int firstId = 1) {
    std::string users;
    for (int i = 0; i < count; ++i) {
        const int id = firstId + i;
        if (i) users += ",";
        users += R"({"userId":)" + std::to_string(id) + R"(,"petName":"u)" + std::to_string(id) +
                 R"(","videoList":[{"videoId":)" + std::to_string(1000 + id) + R"(,"title":"t"}]})";
    }
    // totalPage is 9 in each page, yet the paging test expects no next page after a short one, so
    // the number of records decides and not this field.
    return envelope(0, R"({"pageInfo":{"currentPage":)" + std::to_string(page) + R"(,"totalPage":9},"userList":[)" +
                           users + "]}");
}

class ListModelTest : public ConnectedCentreTest {
protected:
    // Frames of the sign-in are cleared at the end, so index 0 of a command's frames is the test's
    // own first request.
    void SetUp() override {
        ConnectedCentreTest::SetUp();
        ZRModelRegistration::registerModel();
        ZRCoreServices::setPositionSource(position);
        signIn();
        server.clearFrames();
    }
    int pageAsked(std::size_t frame, std::uint32_t command) {
        return bodies(command).at(frame)->intForKey("currentPage");
    }

    std::shared_ptr<ScriptedPositionSource> position = std::make_shared<ScriptedPositionSource>();
    // Each test attaches it at the point where it wants to start listening, or clears its calls
    // there.
    std::shared_ptr<ModelLog> log = std::make_shared<ModelLog>();
};

} // namespace

// Runs one model through a chain of loads, each step starting from the state the step before it
// left.
TEST_F(ListModelTest, PagesMergeAndTellWhetherMoreIsAvailable) {
    auto model = ZRBlackListModel::init();
    model->attachDelegate(log);
    // Nothing loaded: no next page, nothing sent, the delegates hear the state.
    EXPECT_FALSE(model->loadNextPage());
    EXPECT_EQ(log->calls, std::vector<std::string>{"states"});
    settle();
    EXPECT_EQ(server.frames(28).size(), 0u);

    struct Step {
        const char* name;
        bool first;           // loadFirstPage, else loadNextPage
        std::string reply;    // the server's answer
        std::size_t records;  // records afterwards
        std::uint32_t page;   // currentPage afterwards
        bool more;            // nextPageIsAvailable afterwards
        std::uint32_t status; // statusCode afterwards
    };
    // A page is full at 21 records. 21 allows a next page; 20 more make 41 and end the list; a new
    // first page brings it back to 21. The failure changes only the status, so the next step loads
    // page 2 again and reaches 41. An empty page 3 still moves the page number on, while an empty
    // page 1 clears the list.
    const Step steps[] = {
        {"full first page", true, usersPage(1, 21), 21, 1, true, 0},
        {"short second page appends", false, usersPage(2, 20, 22), 41, 2, false, 0},
        {"first page replaces", true, usersPage(1, 21, 100), 21, 1, true, 0},
        {"server failure keeps the list", false, envelope(500), 21, 1, true, 500},
        {"one record fewer than a page", false, usersPage(2, 20, 200), 41, 2, false, 0},
        {"empty third page keeps the list", false, usersPage(3, 0), 41, 3, false, 0},
        {"empty first page empties the list", true, usersPage(1, 0), 0, 1, false, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        // Queued before the load, so each request of command 28 meets the reply meant for its
        // step.
        server.queueReply(28, s.reply);
        if (s.first)
            model->loadFirstPage();
        else
            EXPECT_TRUE(model->loadNextPage());
        // Loading is already on when the call returns, before any reply can have been handled, so
        // the wait below cannot end too early.
        EXPECT_TRUE(model->isLoading());
        ASSERT_TRUE(driver.runMainUntil([&] { return !model->isLoading(); }));
        EXPECT_EQ(model->records().size(), s.records);
        EXPECT_EQ(model->currentPage(), s.page);
        EXPECT_EQ(model->nextPageIsAvailable(), s.more);
        EXPECT_EQ(model->statusCode(), s.status);
        EXPECT_EQ(model->hasData(), s.records > 0);
    }
    // Each request asked for its page with the page size of the list.
    const auto sent = bodies(28);
    ASSERT_EQ(sent.size(), 7u);
    // Page 2 appears twice in a row because the failed load left currentPage at 1, and the next
    // call asked for the same page again.
    const int pages[] = {1, 2, 1, 2, 2, 3, 1};
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i]->intForKey("currentPage"), pages[i]) << i;
        EXPECT_EQ(sent[i]->intForKey("pageSize"), 21);
    }
}

// Checks both directions of one load: what the reply becomes, and what the request carried.
TEST_F(ListModelTest, AFeedReplyBecomesUsersCarryingTheirVideos) {
    position->immediate = ZRCoordinate{31.5, 121.25};
    auto model = ZRFollowingActivityModel::init();
    model->setGender(2);
    server.queueReply(23, usersPage(1, 2));
    model->loadFirstPage();
    ASSERT_TRUE(driver.runMainUntil([&] { return model->hasData(); }));
    ASSERT_EQ(model->records().size(), 2u);
    auto user = pf::as<ZRUser>(model->records()[1]);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->userId(), 2u);
    ASSERT_EQ(user->aryVideos().size(), 1u);
    // The second user has id 2, and usersPage numbers its video 1000 + 2.
    EXPECT_EQ(user->aryVideos()[0]->movieId(), 1002u);
    // The request carried the fix and the gender.
    auto body = bodies(23).at(0);
    // The sent values are compared at float precision, the model's own coordinate below at double
    // precision.
    EXPECT_FLOAT_EQ(static_cast<float>(body->doubleForKey("latitude")), 31.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(body->doubleForKey("longitude")), 121.25f);
    EXPECT_EQ(body->intForKey("sex"), 2);
    EXPECT_DOUBLE_EQ(model->coordinate().latitude, 31.5);
}

TEST_F(ListModelTest, AFirstPageIsRefusedOnlyWhileALaterPageLoads) {
    auto model = KMCampaignModel::init();
    model->attachDelegate(log);
    // Held replies keep a request pending for as long as the test needs, so a second call can be
    // made in the middle of the first.
    server.setHoldReplies(true);
    server.setReply(86, envelope(0, R"({"pageInfo":{"currentPage":1},"themeList":[{"themeId":1}]})"));
    model->loadFirstPage();
    model->loadFirstPage(); // page 1 pending: left to finish
    settle();
    // Two calls, one request and no alert: asking for page 1 while page 1 loads is silently let
    // go.
    EXPECT_EQ(server.frames(86).size(), 1u);
    EXPECT_EQ(services->alert->count(), 0u);
    server.releaseHeldReplies();
    ASSERT_TRUE(driver.runMainUntil([&] { return !model->isLoading(); }));
    EXPECT_EQ(model->currentPage(), 1u);

    server.setReply(86, envelope(0, R"({"pageInfo":{"currentPage":2},"themeList":[{"themeId":2}]})"));
    // One theme on page 1 is enough for this model to offer a next page, unlike the black list,
    // where 20 records out of 21 end the list.
    ASSERT_TRUE(model->loadNextPage());
    EXPECT_EQ(model->loadingPage(), 2u);
    model->loadFirstPage(); // page 2 pending: refused with the alert
    settle();
    // The two frames are page 1 and page 2; the refused call added none, and it left loadingPage
    // at 2 so the reply still finds its request.
    EXPECT_EQ(server.frames(86).size(), 2u);
    ASSERT_EQ(services->alert->count(), 1u);
    EXPECT_EQ(services->alert->titles[0], pf::localizedString("HANDLING_LAST_REQUEST"));
    EXPECT_EQ(model->loadingPage(), 2u);
    server.setHoldReplies(false);
    server.releaseHeldReplies();
    ASSERT_TRUE(driver.runMainUntil([&] { return !model->isLoading(); }));
    // One theme from each page: page 2 was appended as if the refused call had not been made.
    EXPECT_EQ(model->records().size(), 2u);
}

TEST_F(ListModelTest, AReplyForARequestNoLongerPendingChangesNothing) {
    auto model = ZRBlackListModel::init();
    server.setHoldReplies(true);
    server.setReply(28, usersPage(1, 3));
    model->loadFirstPage();
    settle();
    ASSERT_EQ(server.frames(28).size(), 1u);
    // Attached after the request went out, so the log holds nothing from the start of the load.
    model->attachDelegate(log);
    // Clearing also gives up the pending request. The delegates hear of the records first, then of
    // the state.
    model->clearAllData();
    EXPECT_FALSE(model->isLoading());
    EXPECT_EQ(log->calls, (std::vector<std::string>{"records", "states"}));
    // The server's answer with three users arrives only now. The model no longer waits for it, so
    // the records stay empty, the page stays 0 and the two earlier calls remain the only ones.
    server.releaseHeldReplies();
    settle();
    EXPECT_EQ(model->records().size(), 0u);
    EXPECT_EQ(model->currentPage(), 0u);
    EXPECT_EQ(log->calls.size(), 2u);
}

TEST_F(ListModelTest, AFailedFixAbandonsTheFirstPage) {
    // Nothing is set in position->immediate, so this model's request for a fix stays pending until
    // the test answers it.
    auto model = ZRUsersModel::initWithType(0, 0);
    model->attachDelegate(log);
    model->loadFirstPage();
    EXPECT_TRUE(model->isLoading()); // waiting for the fix
    ASSERT_EQ(position->pending.size(), 1u);
    // Forgets the calls made when loading began, so what follows is only the reaction to the
    // failed fix.
    log->calls.clear();
    // An invalid coordinate stands for a failed fix. The answer is handled within this call:
    // loading is off right after it, without a turn of the main loop, and no request goes out.
    position->answer(ZRCoordinate::invalid());
    EXPECT_FALSE(model->isLoading());
    EXPECT_EQ(log->calls, std::vector<std::string>{"states"});
    settle();
    EXPECT_EQ(server.frames(4).size(), 0u);

    // A later fix sends the first page with the position; the next page reuses it without asking again.
    server.setReply(4, usersPage(1, 21));
    model->loadFirstPage();
    position->answer(ZRCoordinate{10, 20});
    ASSERT_TRUE(driver.runMainUntil([&] { return model->hasData() && !model->isLoading(); }));
    // Noted after the first page, so an equal number after the second shows that loadNextPage
    // asked for no new fix.
    const int asked = position->requests;
    server.setReply(4, usersPage(2, 1, 50));
    ASSERT_TRUE(model->loadNextPage());
    ASSERT_TRUE(driver.runMainUntil([&] { return !model->isLoading(); }));
    EXPECT_EQ(position->requests, asked);
    const auto sent = bodies(4);
    ASSERT_EQ(sent.size(), 2u);
    // sent[1] is the request for page 2; it carries the latitude 10 that was given for page 1.
    EXPECT_FLOAT_EQ(static_cast<float>(sent[1]->doubleForKey("latitude")), 10.0f);
    // 21 users from the first page and one from the second.
    EXPECT_EQ(model->records().size(), 22u);
}

// The model listens to app-wide notifications by name. It changes its records on a later turn of
// the main loop, not inside the post, so each check comes once before and once after a drain.
TEST_F(ListModelTest, DeletedVideosAndNewCommentsArriveThroughNotifications) {
    position->immediate = ZRCoordinate{1, 2};
    auto model = ZRFollowingActivityModel::init();
    // Users 1..3 with videos 1001..1003, then user 4 again with video 1002, and a user without videos.
    server.queueReply(23, envelope(0, R"({"pageInfo":{"currentPage":1},"userList":[)"
                                      R"({"userId":1,"videoList":[{"videoId":1001}]},)"
                                      R"({"userId":2,"videoList":[{"videoId":1002}]},)"
                                      R"({"userId":3,"videoList":[{"videoId":1003}]},)"
                                      R"({"userId":4,"videoList":[{"videoId":1002}]},)"
                                      R"({"userId":5}]})"));
    model->loadFirstPage();
    ASSERT_TRUE(driver.runMainUntil([&] { return model->records().size() == 5; }));
    model->attachDelegate(log);

    // Builds the packet a successful delete would bring back, which is the object the notification
    // carries.
    auto deleted = [](int videoId) {
        return ZRPacketRecvBase::createWithDictionary<ZRPacketDeleteVideoRecv>(parseDictionary(
            R"({"response_header":{"status":0},"response":{"videoId":)" + std::to_string(videoId) + "}}"));
    };
    struct Case {
        int videoId;
        std::vector<std::uint32_t> usersLeft;
        int notifications;
    };
    // Video 1002 belongs to users 2 and 4, so both go, with a single call to the delegates. User 5
    // had no videos to begin with and stays. Video 4242 is in no record, so nothing changes and
    // nobody is told.
    const Case cases[] = {{1002, {1, 3, 5}, 1}, {4242, {1, 3, 5}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.videoId);
        log->calls.clear();
        pf::NotificationCenter::defaultCenter().postNotification("kDeleteMovieOK", deleted(c.videoId));
        // Before the drain the list is as the previous case left it: 5 records for video 1002,
        // then 5 - 2 = 3 for 4242.
        EXPECT_EQ(model->records().size(), 5u - (c.videoId == 1002 ? 0 : 2)); // not before the next turn
        driver.drainMain();
        std::vector<std::uint32_t> ids;
        for (const auto& r : model->records())
            ids.push_back(pf::as<ZRUser>(r)->userId());
        EXPECT_EQ(ids, c.usersLeft);
        EXPECT_EQ(log->count("records"), c.notifications);
    }
    log->calls.clear();
    // Video 1001 is in the list, but its deletion failed, so user 1 must stay. The one "records"
    // call after the drain belongs to the new comment, which refreshes the delegates without
    // changing the records.
    pf::NotificationCenter::defaultCenter().postNotification("kDeleteMovieFailed", deleted(1001));
    pf::NotificationCenter::defaultCenter().postNotification("kSubmitCommentOK");
    EXPECT_TRUE(log->calls.empty());
    driver.drainMain();
    EXPECT_EQ(log->calls, std::vector<std::string>{"records"});
    EXPECT_EQ(model->records().size(), 3u);
}

// The user centre fills in the user object it was given, and the detail model shows such a user
// before it has loaded anything.
TEST_F(ListModelTest, UserCenterUpdatesItsUserAndDetailStartsWithItsUser) {
    position->immediate = ZRCoordinate{1, 2};
    auto owner = ZRUser::initWithUserId(9);
    auto model = ZRUserCenterModel::initWithUser(owner);
    server.queueReply(6, envelope(0, R"({"pageInfo":{"currentPage":1},"userInfo":{"userId":9,"petName":"Nine"},)"
                                     R"("videoList":[{"videoId":5},{"videoId":6}]})"));
    model->loadFirstPage();
    ASSERT_TRUE(driver.runMainUntil([&] { return model->hasData(); }));
    // The name is read from the caller's own object, so the reply was written into that object and
    // not into a copy.
    EXPECT_EQ(owner->nickName(), std::optional<std::string>("Nine"));
    ASSERT_TRUE(pf::as<ZRMovie>(model->records()[1]));
    // This list asks for 18 records a page, where the black list asks for 21.
    EXPECT_EQ(bodies(6).at(0)->intForKey("pageSize"), 18);

    // The detail model needs a video to show; for a user without any, initWithUser returns null,
    // so callers have to check it.
    EXPECT_FALSE(ZRActivityDetailModel::initWithUser(ZRUser::initWithUserId(3)));
    owner->setAryVideos({pf::as<ZRMovie>(model->records()[1])});
    auto detail = ZRActivityDetailModel::initWithUser(owner);
    ASSERT_TRUE(detail);
    // The id comes from the user's video, here the second one of the reply, with id 6.
    EXPECT_EQ(detail->movieId(), 6u);
    ASSERT_EQ(detail->records().size(), 1u);
    // The first record is the very same user object, there before any request.
    EXPECT_EQ(detail->records()[0], owner);
}

// A reply's user record updates the user only when it names that user: another id, or an id that does not read as
// one, leaves it as it was; a user known by nick name takes the id the reply gives.
TEST_F(ListModelTest, UserCenterTakesOnlyTheRecordOfItsUser) {
    position->immediate = ZRCoordinate{1, 2};
    struct Case {
        const char* userInfo;
        std::uint32_t id;
        const char* nickName;
    };
    // The records name another user, text for an id, a negative id, no id, and at last the right
    // user. Only the last one may change the name, to "Nine again"; -9 must not pass for 9.
    for (const Case& row :
         {Case{R"({"userId":10,"petName":"Ten"})", 9, "Nine"}, Case{R"({"userId":"x","petName":"Ex"})", 9, "Nine"},
          Case{R"({"userId":-9,"petName":"Minus"})", 9, "Nine"}, Case{R"({"petName":"Nobody"})", 9, "Nine"},
          Case{R"({"userId":9,"petName":"Nine again"})", 9, "Nine again"}}) {
        SCOPED_TRACE(row.userInfo);
        auto owner = ZRUser::initWithUserId(9);
        owner->setNickName(std::string("Nine"));
        auto model = ZRUserCenterModel::initWithUser(owner);
        server.queueReply(6, envelope(0, std::string(R"({"pageInfo":{"currentPage":1},"userInfo":)") + row.userInfo +
                                             R"(,"videoList":[{"videoId":5}]})"));
        model->loadFirstPage();
        // The video list is taken over in each case, so hasData turns true even where the user
        // record is left aside.
        ASSERT_TRUE(driver.runMainUntil([&] { return model->hasData(); }));
        EXPECT_EQ(owner->userId(), row.id);
        EXPECT_EQ(owner->nickName(), std::optional<std::string>(row.nickName));
    }
    auto byName = ZRUser::initWithNickName(std::string("Ann"));
    auto model = ZRUserCenterModel::initWithUser(byName);
    server.queueReply(6, envelope(0, R"({"pageInfo":{"currentPage":1},"userInfo":{"userId":21,"petName":"Ann"},)"
                                     R"("videoList":[]})"));
    model->loadFirstPage();
    // The reply has no videos, so hasData would stay false; the test waits for the end of loading
    // and for the id instead.
    ASSERT_TRUE(driver.runMainUntil([&] { return !model->isLoading() && byName->userId() != 0; }));
    EXPECT_EQ(byName->userId(), 21u);
}

TEST(ListModelObserversTest, TheNewestFirstAndDetachingDuringACallSkipsNobody) {
    pf::RunLoopDriver driver;
    auto model = ZRBlackListModel::init();
    std::vector<std::string> order;
    auto a = std::make_shared<ModelLog>();
    auto b = std::make_shared<ModelLog>();
    auto c = std::make_shared<ModelLog>();
    a->onCall = [&] { order.push_back("a"); };
    // b removes itself while the model is going through its delegates. The round already under way
    // must still reach a, which comes after b, and b is missing only from the next round.
    b->onCall = [&] {
        order.push_back("b");
        model->detachDelegate(b);
    };
    c->onCall = [&] { order.push_back("c"); };
    model->attachDelegate(a);
    model->attachDelegate(b);
    model->attachDelegate(b); // once only
    model->attachDelegate(c);
    model->notifyDelegatesForStates();
    // Attached as a, b, c and called in reverse. The second attach of b added no second entry, so
    // it is called once and one detach removes it.
    EXPECT_EQ(order, (std::vector<std::string>{"c", "b", "a"}));
    order.clear();
    model->notifyDelegatesForStates();
    EXPECT_EQ(order, (std::vector<std::string>{"c", "a"}));
}

// Two age limits count from the last merged reply: the data is timed out after one, and a new
// first page is due only after the later one. A model that has merged nothing counts as past both.
TEST(ListModelAgeTest, FirstPageAndTimeoutFollowTheLastMerge) {
    pf::RunLoopDriver driver;
    auto model = ZRBlackListModel::init();
    EXPECT_TRUE(model->shouldLoadFirstPage()); // empty
    EXPECT_TRUE(model->isTimeout());
    // A reply without page information or records changes nothing.
    model->handleQueryResponse(ZRPacketRecvBase::createWithDictionary<ZRPacketBlackListRecv>(
        parseDictionary(R"({"response_header":{"status":0},"response":{}})")));
    EXPECT_EQ(model->lastUpdateTime(), 0);
    // This reply has no page information either, but it has a record, and that is enough to count
    // as a merge and set the time.
    model->handleQueryResponse(ZRPacketRecvBase::createWithDictionary<ZRPacketBlackListRecv>(
        parseDictionary(R"({"response_header":{"status":0},"response":{"userList":[{"userId":1}]}})")));
    // lastUpdateTime counts from 1970 while the driver's clock counts from the reference date, so
    // the constant brings the two to the same start.
    EXPECT_DOUBLE_EQ(model->lastUpdateTime(), driver.now() + pf::kTimeIntervalBetween1970AndReferenceDate);
    struct Case {
        // Seconds since the merge, not since the case before.
        double after;
        bool timeout, reload;
    };
    double elapsed = 0;
    // The cases sit on both sides of each limit, and the limit itself already counts: 59.5 is
    // fresh and 60 is timed out, 179.9 needs no reload and 180 does.
    for (const Case c :
         {Case{59.5, false, false}, Case{60, true, false}, Case{179.9, true, false}, Case{180, true, true}}) {
        // Moves the clock by the difference only, for example 60 - 59.5 = 0.5, because the same
        // model and clock serve all the cases.
        driver.clock().advance(c.after - elapsed);
        elapsed = c.after;
        SCOPED_TRACE(c.after);
        EXPECT_EQ(model->isTimeout(), c.timeout);
        EXPECT_EQ(model->shouldLoadFirstPage(), c.reload);
    }
}
