/*
 * Checks what records do with their requests: which frames go out, what a record shows at once,
 * after the reply and after a refusal or timeout, and what other records of the same id see of it.
 * The fixture signs in user 7 and answers frames with the current replyStatus and replyBody, so a
 * test sets these first, then acts, then calls settle() to let the reply in. Records come from
 * JSON text, and registerRecord() brings a record together with the others of its id. Directories,
 * cache files, distances and the sign-out are covered as well.
 */
#include "core/chat/ZRMessage.h"
#include "core/client/ZRMessageDatabaseInterface.h"
#include "core/client/ZRVideoTransferManagerInterface.h"
#include "core/model/KMPraiser.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRNotice.h"
#include "core/model/ZRUser.h"
#include "core/services/ZRCoreServices.h"
#include "core/tests/commands/CommandTestKit.h"
#include "core/tests/model/ModelTestKit.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"

namespace {

// One list for both fakes below, so that the order of calls across the two services can be
// compared as a whole.
struct Log {
    std::vector<std::string> entries;
};

struct LoggedTransfers : ZRVideoTransferManagerInterface {
    explicit LoggedTransfers(Log& log) : log(log) {}
    Log& log;
    void cleanup() override { log.entries.push_back("transfers cleanup"); }
    void createSharedManagerWithDirectory(const std::string& directory, std::uint32_t userId) override {
        // Looked up at the moment of the call, because the point is whether the users directory
        // already exists when the transfers are started, not whether it exists in the end.
        const bool usersReady = pf::FileUtil::isDirectory(directory + "/users");
        // Cutting the path at "clients/" removes the part that depends on the test's home, so user
        // 30 gives "transfers clients/30 30 users-ready". A path without that part would make
        // substr throw.
        log.entries.push_back("transfers " + directory.substr(directory.find("clients/")) + " " +
                              std::to_string(userId) + (usersReady ? " users-ready" : " users-missing"));
    }
};

struct LoggedMessages : ZRMessageDatabaseInterface {
    explicit LoggedMessages(Log& log) : log(log) {}
    Log& log;
    void closeDatabase() override { log.entries.push_back("messages close"); }
    void setupDatabase() override { log.entries.push_back("messages setup"); }
    // The two counts differ, 4 here and 3 below, so a test can tell which one a value came from
    // and recognise their sum, 7.
    std::uint32_t updateUnreadMsgCount() override {
        log.entries.push_back("messages unread");
        return 4;
    }
    std::uint32_t findUnreadMsgCount() override {
        log.entries.push_back("messages find unread");
        return 3;
    }
};

struct HeightLog : ZRRecordDelegate {
    int heights = 0;
    void recordDidChangeHeight(const std::shared_ptr<ZRRecord>&) override { ++heights; }
};

class RecordRequestsTest : public ConnectedCentreTest {
protected:
    void SetUp() override {
        ConnectedCentreTest::SetUp();
        // The fakes must be in place before the client is restored, since setting up its user
        // calls both services.
        ZRCoreServices::setVideoTransferManager(std::make_shared<LoggedTransfers>(log));
        ZRCoreServices::setMessageDatabase(std::make_shared<LoggedMessages>(log));
        ZRCoreServices::setPositionSource(position);
        // Position requests are answered on the spot, so no request in these tests has to wait for
        // a fix.
        position->immediate = ZRCoordinate{30, 120};
        scope.client = signedInClient(7);
        me = std::dynamic_pointer_cast<ZRClientUser>(scope.client->currentUser());
        // A fatal failure in SetUp keeps the test body from running, so the tests can use me
        // without checking it.
        ASSERT_TRUE(me);
        signIn();
        server.clearFrames();
        // The responder reads the two members each time it is called. A test can therefore change
        // the status between two actions without installing a new responder.
        server.setResponder([this](const pf::FakeAppServer::Frame&) -> std::optional<std::string> {
            return envelope(static_cast<int>(replyStatus), replyBody);
        });
    }
    // Frames still on their way once the connection closes find no responder that reads this test's members.
    void TearDown() override {
        ConnectedCentreTest::TearDown();
        server.setResponder(nullptr);
    }

    Log log;
    // Provides the client to the records and, when it is destroyed with the fixture, takes the
    // provider back.
    ModelScope scope;
    std::shared_ptr<ScriptedPositionSource> position = std::make_shared<ScriptedPositionSource>();
    std::shared_ptr<ZRClientUser> me;
    // 0 is success. The tests also use 204 for something the server already had and 500 for a
    // refusal.
    std::uint32_t replyStatus = 0;
    std::string replyBody;
};

// One optimistic request: its record, the action, the flag seen at once and the values after the reply.
struct Optimistic {
    const char* name;
    std::uint32_t status; // 302: the request times out
    // Records travel as pf::Id so that videos and users fit in one table; the state functions cast
    // them back.
    std::function<pf::Id()> make;
    std::function<void(const pf::Id&)> act;
    std::function<std::string(const pf::Id&)> state; // flag and counters, as text
    // Compared only over its own length, so a row may leave out the counters behind it. The text
    // after the reply is compared whole.
    std::string atOnce;
    std::string after;
};

// The letters are the flags for praise and dislike. The number after the slash is the length of
// the praiser list, which can differ from the count: "P- praises 0/1" is a praised video with
// count 0 and one praiser listed.
std::string movieState(const pf::Id& record) {
    auto m = pf::as<ZRMovie>(record);
    return std::string(m->praiseSent() ? "P" : "-") + (m->dislikeSent() ? "D" : "-") + " praises " +
           std::to_string(m->praiseCount()) + "/" + std::to_string(m->praisers().size()) + " dislikes " +
           std::to_string(m->dislikeCount()) + " plays " + std::to_string(m->playCount()) + " forwards " +
           std::to_string(m->forwardCount());
}

// The number after the slash is the charm state: "charm 5/1" is a value of 5 with the state set.
std::string userState(const pf::Id& record) {
    auto u = pf::as<ZRUser>(record);
    return "relation " + std::to_string(u->relation()) + " charm " + std::to_string(u->charm()) + "/" +
           std::to_string(u->charmState());
}

std::shared_ptr<ZRMovie> movie(const std::string& json) {
    return ZRMovie::initWithDictionary(parseDictionary(json));
}

} // namespace

TEST_F(RecordRequestsTest, OptimisticRequestsAndTheirUndo) {
    // Each case acts on a video or user of its own: records of one id share their state, and the timed-out cases
    // are pending together.
    static int lastId = 100;
    // The id is raised when the factory runs, not when the table is built, so every record gets a
    // new one, starting at 101.
    auto plain = [] { return movie(R"({"videoId":)" + std::to_string(++lastId) + "}"); };
    // The count is 0 although user 7 is in the list. A withdrawal that succeeds must then empty
    // the list, from 0/1 to 0/0, without taking the count below zero.
    auto praisedByMe = [] {
        return movie(R"({"videoId":)" + std::to_string(++lastId) +
                     R"(,"flower_state":1,"flower_total":0,"flowerList":[{"userId":7}]})");
    };
    // Returns a factory and not a user: user(0, 4) remembers the two values, and the record with
    // its own id is made when the row's turn comes.
    auto user = [](int relation, int charm) {
        return [=] {
            return pf::Id(ZRUser::initWithDictionary(
                parseDictionary(R"({"userId":)" + std::to_string(++lastId) + R"(,"relation":)" +
                                std::to_string(relation) + R"(,"charmValue":)" + std::to_string(charm) + "}")));
        };
    };
    // Turns an action on a video or a user into one on pf::Id, the form the table stores.
    auto mv = [](auto fn) { return [fn](const pf::Id& r) { fn(*pf::as<ZRMovie>(r)); }; };
    auto us = [](auto fn) { return [fn](const pf::Id& r) { fn(*pf::as<ZRUser>(r)); }; };
    auto praise = mv([](ZRMovie& m) { m.sendPraise(); });
    auto unpraise = mv([](ZRMovie& m) { m.cancelPraise(); });
    auto dislike = mv([](ZRMovie& m) { m.sendDislike(); });
    auto follow = us([](ZRUser& u) { u.addFollowing(); });
    auto unfollow = us([](ZRUser& u) { u.cancelFollowing(); });
    // Status 0 keeps the flag and moves the counter. 204 keeps the flag but leaves the counter, as
    // the praise was there before. 500 and 302 put the flag back. Counters wait for the reply: a
    // charm of 4 still reads 4/0 at once and 5/1 afterwards. Relation 2 counts as followed too, so
    // following does nothing there, but an unfollow that fails goes back to relation 1, not to 2.
    const Optimistic cases[] = {
        {"praise ok", 0, plain, praise, movieState, "P- praises 0/0", "P- praises 1/1 dislikes 0 plays 0 forwards 0"},
        {"praise already done", 204, plain, praise, movieState, "P- praises 0/0",
         "P- praises 0/0 dislikes 0 plays 0 forwards 0"},
        {"praise refused", 500, plain, praise, movieState, "P- praises 0/0",
         "-- praises 0/0 dislikes 0 plays 0 forwards 0"},
        {"praise timed out", 302, plain, praise, movieState, "P- praises 0/0",
         "-- praises 0/0 dislikes 0 plays 0 forwards 0"},
        {"withdraw ok, count stays at 0", 0, praisedByMe, unpraise, movieState, "-- praises 0/1",
         "-- praises 0/0 dislikes 0 plays 0 forwards 0"},
        {"withdraw refused", 500, praisedByMe, unpraise, movieState, "-- praises 0/1",
         "P- praises 0/1 dislikes 0 plays 0 forwards 0"},
        {"withdraw timed out", 302, praisedByMe, unpraise, movieState, "-- praises 0/1",
         "P- praises 0/1 dislikes 0 plays 0 forwards 0"},
        {"dislike ok", 0, plain, dislike, movieState, "-D praises 0/0", "-D praises 0/0 dislikes 1 plays 0 forwards 0"},
        {"dislike already done", 204, plain, dislike, movieState, "-D praises 0/0",
         "-D praises 0/0 dislikes 0 plays 0 forwards 0"},
        {"dislike refused", 500, plain, dislike, movieState, "-D praises 0/0",
         "-- praises 0/0 dislikes 0 plays 0 forwards 0"},
        {"dislike timed out", 302, plain, dislike, movieState, "-D praises 0/0",
         "-- praises 0/0 dislikes 0 plays 0 forwards 0"},
        {"play ok", 0, plain, mv([](ZRMovie& m) { m.increasePlayTimes(); }), movieState, "-- praises 0/0",
         "-- praises 0/0 dislikes 0 plays 1 forwards 0"},
        {"play refused", 500, plain, mv([](ZRMovie& m) { m.increasePlayTimes(); }), movieState, "-- praises 0/0",
         "-- praises 0/0 dislikes 0 plays 0 forwards 0"},
        {"forward ok", 0, plain, mv([](ZRMovie& m) { m.increaseTransmitTimes(); }), movieState, "-- praises 0/0",
         "-- praises 0/0 dislikes 0 plays 0 forwards 1"},
        {"follow ok", 0, user(0, 0), follow, userState, "relation 1 charm 0/0", "relation 1 charm 0/0"},
        {"follow refused", 500, user(0, 0), follow, userState, "relation 1 charm 0/0", "relation 0 charm 0/0"},
        {"follow timed out", 302, user(0, 0), follow, userState, "relation 1 charm 0/0", "relation 0 charm 0/0"},
        {"follow when followed does nothing", 0, user(2, 0), follow, userState, "relation 2 charm 0/0",
         "relation 2 charm 0/0"},
        {"unfollow ok", 0, user(2, 0), unfollow, userState, "relation 0 charm 0/0", "relation 0 charm 0/0"},
        {"unfollow refused", 500, user(2, 0), unfollow, userState, "relation 0 charm 0/0", "relation 1 charm 0/0"},
        {"unfollow timed out", 302, user(2, 0), unfollow, userState, "relation 0 charm 0/0", "relation 1 charm 0/0"},
        {"unfollow when not followed does nothing", 0, user(0, 0), unfollow, userState, "relation 0 charm 0/0",
         "relation 0 charm 0/0"},
        {"charm ok", 0, user(0, 4), us([](ZRUser& u) { u.sendCharm(); }), userState, "relation 0 charm 4/0",
         "relation 0 charm 5/1"},
        {"charm refused", 500, user(0, 4), us([](ZRUser& u) { u.sendCharm(); }), userState, "relation 0 charm 4/0",
         "relation 0 charm 4/0"},
        {"cancel charm at 0 stays at 0", 0, user(0, 0), us([](ZRUser& u) { u.cancelCharm(); }), userState,
         "relation 0 charm 0/0", "relation 0 charm 0/0"},
    };
    // Answered cases one by one; the timed-out ones together, held until the session gives them up.
    std::vector<std::pair<const Optimistic*, pf::Id>> timedOut;
    // By reference, because the postponed cases keep a pointer to their row, and that pointer must
    // lead into the table and not to a copy.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = c.make();
        // Put aside with its record, so that a single advance of the clock serves all timeouts
        // instead of one for each.
        if (c.status == 302) {
            timedOut.emplace_back(&c, record);
            continue;
        }
        replyStatus = c.status;
        const std::size_t before = server.frameCount();
        c.act(record);
        EXPECT_EQ(c.state(record).substr(0, c.atOnce.size()), c.atOnce);
        settle();
        EXPECT_EQ(c.state(record), c.after);
        // The row's name switches this check on: the words "does nothing" also demand that no
        // frame was sent. Renaming such a row would silently drop the check.
        if (std::string(c.name).find("does nothing") != std::string::npos) {
            EXPECT_EQ(server.frameCount(), before);
        }
    }
    server.setHoldReplies(true);
    for (auto& [c, record] : timedOut) {
        SCOPED_TRACE(c->name);
        c->act(record);
        // Every record has to show its own change while the other requests are still pending.
        EXPECT_EQ(c->state(record).substr(0, c->atOnce.size()), c->atOnce);
    }
    settle();
    // The held requests have to be out before the clock moves, hence the settle above; the one
    // below lets the failures reach the records.
    driver.advance(35);
    settle();
    for (auto& [c, record] : timedOut) {
        SCOPED_TRACE(c->name);
        EXPECT_EQ(c->state(record), c->after);
    }
    server.setHoldReplies(false);
}

// With the replies held, the first call of each kind stays pending, so the second call must not
// send another frame.
TEST_F(RecordRequestsTest, OnePendingRequestOfEachKind) {
    server.setHoldReplies(true);
    auto m = movie(R"({"videoId":5})");
    m->sendPraise();
    m->sendPraise();
    m->cancelPraise(); // the praise is pending
    m->increasePlayTimes();
    m->increasePlayTimes();
    m->increaseTransmitTimes();
    m->increaseTransmitTimes();
    m->discard();
    m->discard();
    m->sendDislike();
    m->sendDislike();
    auto u = ZRUser::initWithDictionary(parseDictionary(R"({"userId":9})"));
    // Sending and cancelling a charm do not block each other, unlike praise and its withdrawal:
    // both requests go out, once each.
    u->sendCharm();
    u->sendCharm();
    u->cancelCharm();
    u->cancelCharm();
    u->requestUserInfo();
    u->requestUserInfo();
    ZRUser::initWithUserId(0)->sendCharm(); // no user id: nothing
    settle();
    // Eight commands for the eight kinds of action that may go out. The withdrawn praise is not
    // among them; its command, 88, must have no frame at all.
    for (std::uint32_t command : {10u, 32u, 65u, 25u, 53u, 70u, 71u, 6u})
        EXPECT_EQ(server.frames(command).size(), 1u) << command;
    EXPECT_EQ(server.frames(88).size(), 0u);
    auto info = bodies(6).at(0);
    EXPECT_EQ(info->intForKey("userId"), 9);
    EXPECT_EQ(info->intForKey("pageSize"), 1);
    server.setHoldReplies(false);
    // Only once the replies arrive may the pending mark go away, even though this reply carries no
    // profile.
    server.releaseHeldReplies();
    settle();
    EXPECT_FALSE(u->isRequestingUserInfo());
}

// The height depends on whether there are praisers, not on how many, so only a change between none
// and some is worth a new layout.
TEST_F(RecordRequestsTest, HeightChangesAreAnnouncedOnlyWhenThePraiseListEmptiesOrFills) {
    auto m = movie(R"({"videoId":5,"title":"t"})");
    auto observer = std::make_shared<HeightLog>();
    m->attachDelegate(observer);
    // Taken before the praise, as the later checks measure against it: 39 more with the first
    // praiser, and exactly this value again without one.
    const float before = m->height();
    m->sendPraise();
    settle();
    EXPECT_EQ(observer->heights, 1);
    EXPECT_FLOAT_EQ(m->height(), before + 39);
    ASSERT_EQ(m->praisers().size(), 1u);
    EXPECT_EQ(m->praisers()[0]->userId(), 7u);

    // This list goes from one praiser to two, so the shared observer must stay at 1.
    auto other = movie(R"({"videoId":6,"flowerList":[{"userId":3}]})");
    other->attachDelegate(observer);
    other->sendPraise();
    settle();
    EXPECT_EQ(observer->heights, 1); // the list was not empty
    EXPECT_EQ(other->praisers().size(), 2u);

    // Back from one praiser to none, which is the second change the observer hears of.
    m->cancelPraise();
    settle();
    EXPECT_EQ(observer->heights, 2);
    EXPECT_FLOAT_EQ(m->height(), before);
}

TEST_F(RecordRequestsTest, DeletingAVideoTakesOneFromMyVideosButNeverBelowZero) {
    me->updateValuesFromDictionary(parseDictionary(R"({"videoUserState":1})"));
    // The own count starts at 1. The first deletion takes it to 0, and the second must leave it
    // there rather than go below.
    for (std::uint32_t expected : {0u, 0u}) {
        auto m = movie(R"({"videoId":5})");
        m->discard();
        settle();
        EXPECT_EQ(me->activityCount(), expected);
    }
    // A notice with id 0 sends nothing, so the one frame found below has to be that of notice 12.
    auto notice = ZRNotice::initWithDictionary(parseDictionary(R"({"id":0})"));
    notice->discard();
    ZRNotice::initWithDictionary(parseDictionary(R"({"id":12})"))->discard();
    settle();
    ASSERT_EQ(server.frames(49).size(), 1u);
    EXPECT_EQ(bodies(49).at(0)->intForKey("key"), 12);
}

TEST_F(RecordRequestsTest, TheSignedInUsersSetUpInOrderWhenItsIdIsKnownOrChanges) {
    pf::NotificationRecorder setup({"kUpdateLatestMsg", "kHostUserDidSetup"});
    // The notifications are added behind the entries of the fakes. The list therefore shows the
    // order within each group, but not whether a post came before a service call.
    auto record = [&] {
        for (const auto& r : setup.records())
            log.entries.push_back("post " + r.name);
        setup.clear();
    };
    // Drops what the setup of user 7 wrote, so that the entries below belong to user 30 alone.
    log.entries.clear();
    auto user = ZRClientUser::initWithDictionary(parseDictionary(R"({"userId":30,"petName":"Thirty"})"));
    EXPECT_TRUE(log.entries.empty()); // not before the next turn of the main run loop
    driver.drainMain();
    record();
    const std::vector<std::string> forThirty = {"transfers clients/30 30 users-ready",
                                                "messages setup",
                                                "messages unread",
                                                "messages find unread",
                                                "post kUpdateLatestMsg",
                                                "post kHostUserDidSetup"};
    EXPECT_EQ(log.entries, forThirty);
    EXPECT_EQ(user->usersDirectory(), home.caches() + "/clients/30/users");
    EXPECT_EQ(user->draftDirectory(), home.caches() + "/clients/30/draft");
    // The draft directory has a path from the start but is not created by the setup, unlike the
    // users directory.
    EXPECT_FALSE(pf::FileUtil::exists(user->draftDirectory()));
    EXPECT_EQ(user->unreadMessageCount(), 4u);
    // The 4 of the first count and the 3 of the second, added up.
    EXPECT_EQ(user->totalUnreadCount(), 7u);

    log.entries.clear();
    // Neither the same id nor a dictionary without an id may start the setup again, since that
    // would set up the services a second time for the same user.
    user->updateValuesFromDictionary(parseDictionary(R"({"userId":30,"petName":"Same"})"));
    user->updateValuesFromDictionary(parseDictionary(R"({"petName":"No id"})"));
    driver.drainMain();
    EXPECT_TRUE(log.entries.empty());
    // A different id runs the whole sequence once more, with all six entries, now for the
    // directory of user 31.
    user->updateValuesFromDictionary(parseDictionary(R"({"userId":31})"));
    driver.drainMain();
    record();
    ASSERT_EQ(log.entries.size(), 6u);
    EXPECT_EQ(log.entries[0], "transfers clients/31 31 users-ready");
    EXPECT_TRUE(pf::FileUtil::isDirectory(home.caches() + "/clients/31/users"));
    // The hub's own user was set up the same way when it was restored.
    EXPECT_EQ(me->usersDirectory(), home.caches() + "/clients/7/users");
}

TEST_F(RecordRequestsTest, AFileAtTheUsersPathGoesAloneAndTheClientDirectoryStays) {
    const std::string client = home.caches() + "/clients/21";
    ASSERT_TRUE(pf::FileUtil::createDirectories(client + "/draft"));
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(client + "/draft/draft.plist", "drafts"));
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(client + "/uploads.plist", "queue"));
    // A plain file lies where the users directory belongs. It has to make way, but the drafts and
    // the upload queue beside it must survive.
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(client + "/users", "not a directory"));
    // Called directly, the setup works at once; no turn of the run loop is needed before the
    // checks.
    me->setupWithUserId(21);
    EXPECT_TRUE(pf::FileUtil::isDirectory(client + "/users"));
    EXPECT_EQ(pf::FileUtil::readFile(client + "/draft/draft.plist"), std::optional<std::string>("drafts"));
    EXPECT_EQ(pf::FileUtil::readFile(client + "/uploads.plist"), std::optional<std::string>("queue"));
    // Id 0 means no user, and the directory becomes empty instead of keeping that of user 21.
    me->setupWithUserId(0);
    EXPECT_TRUE(me->usersDirectory().empty());
}

TEST_F(RecordRequestsTest, PerUserCacheFiles) {
    auto peer = ZRUser::initWithDictionary(parseDictionary(R"({"userId":12,"petName":"Twelve","age":30})"));
    // Saved while the signed-in user's users directory is not known, or before it exists: no file.
    me->setupWithUserId(0);
    peer->saveData();
    const std::string file = home.caches() + "/clients/7/users/12.plist";
    EXPECT_FALSE(pf::FileUtil::exists(file));
    // With the directory known again, the same call writes the file, so the missing directory was
    // what held it back before.
    me->setupWithUserId(7);
    peer->saveData();
    ASSERT_TRUE(pf::FileUtil::isRegularFile(file));
    ZRUser::initWithUserId(13)->saveData(); // no nick name: nothing
    EXPECT_FALSE(pf::FileUtil::exists(home.caches() + "/clients/7/users/13.plist"));

    // A list's record of the user, from a reply that came before the file is read.
    auto listed = ZRUser::initWithDictionary(parseDictionary(R"({"userId":12,"age":31,"relation":1})"));
    auto again = ZRUser::initWithUserId(12);
    // Read from the file without any request. The age is the stored 30 and not the 31 of the
    // list's record, because the two have not been registered yet.
    again->loadData();
    EXPECT_EQ(again->nickName(), std::optional<std::string>("Twelve"));
    EXPECT_EQ(again->age(), 30u);
    EXPECT_TRUE(again->hasDistance()); // a stored distance always counts
    // The file is older than what the reply told: the list's record keeps it and the cached one takes it.
    listed->registerRecord();
    // Registered last, yet it does not win: values from the file give way to those of a reply, so
    // the age goes from 30 to 31 and not the other way round.
    again->registerRecord();
    EXPECT_EQ(again->age(), 31u);
    EXPECT_EQ(again->relation(), 1u);
    EXPECT_EQ(listed->age(), 31u);

    // A corrupt file asks the server, whose answer is saved in its place.
    const std::string corrupt = home.caches() + "/clients/7/users/14.plist";
    // The text breaks off inside the dictionary, so it cannot be read as a property list and the
    // loading turns to the server.
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(corrupt, "<plist><dict><key>userId</key>"));
    replyBody = R"({"userInfo":{"userId":14,"petName":"Fourteen"}})";
    auto stranger = ZRUser::initWithUserId(14);
    stranger->loadData();
    settle();
    ASSERT_EQ(server.frames(6).size(), 1u);
    EXPECT_EQ(bodies(6).at(0)->intForKey("userId"), 14);
    EXPECT_EQ(stranger->nickName(), std::optional<std::string>("Fourteen"));
    // The answer was written over the broken file at the same path, which the next load can read
    // again.
    auto stored = pf::as<pf::Dictionary>(pf::PropertyList::propertyListWithContentsOfFile(corrupt));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->textForKey("petName"), "Fourteen");

    // A failed answer decodes what it carries and writes nothing for a user still without a name.
    replyStatus = 500;
    replyBody.clear();
    auto unknown = ZRUser::initWithUserId(15);
    unknown->loadData();
    settle();
    // The frames were not cleared, so this is the request for user 14 plus the new one for user
    // 15.
    EXPECT_EQ(server.frames(6).size(), 2u);
    EXPECT_EQ(unknown->userId(), 15u);
    EXPECT_FALSE(pf::FileUtil::exists(home.caches() + "/clients/7/users/15.plist"));
}

namespace {

struct UpdateCount : ZRRecordDelegate {
    int updates = 0;
    void recordDidUpdate(const std::shared_ptr<ZRRecord>&) override { ++updates; }
};

// Only decodes the record. A test decides itself when to register it, since several of them depend
// on that order.
std::shared_ptr<ZRUser> userRecord(const std::string& json) {
    return ZRUser::initWithDictionary(parseDictionary(json));
}

} // namespace

TEST_F(RecordRequestsTest, EveryRecordOfAUserShowsAFollowAtOnceAndItsFansCountOnceItSucceeded) {
    // The centre's record and a feed row's record of the same user; the row's list said nothing of the relation.
    auto centre = userRecord(R"({"userId":40,"relation":0,"fans":5,"attentions":2})");
    auto row = userRecord(R"({"userId":40,"petName":"Ivy"})");
    auto stale = userRecord(R"({"userId":40,"relation":0})"); // decoded before the follow, shown after it
    auto observer = std::make_shared<UpdateCount>();
    row->attachDelegate(observer);
    centre->registerRecord();
    // The row knew neither the relation nor the fans; registering fills in what the centre's
    // record has.
    row->registerRecord();
    EXPECT_EQ(row->fansCount(), 5u);
    const std::uint32_t myFollows = me->followCount();

    centre->addFollowing();
    EXPECT_EQ(row->relation(), 1u); // before the request is answered
    // The observer hangs on the row while the follow was made on the centre, so the news has to
    // cross from one record to the other.
    EXPECT_GT(observer->updates, 0);
    settle();
    for (const auto& user : {centre, row}) {
        EXPECT_EQ(user->relation(), 1u);
        EXPECT_EQ(user->fansCount(), 6u);
    }
    EXPECT_EQ(me->followCount(), myFollows + 1);
    // Its relation 0 was decoded before the follow. Registering it late must not undo the follow
    // for the others; it takes over their 1 and 6 instead.
    stale->registerRecord();
    EXPECT_EQ(stale->relation(), 1u);
    EXPECT_EQ(stale->fansCount(), 6u);

    // A refused unfollow shows at once everywhere and is taken back everywhere; the count stays.
    replyStatus = 500;
    row->cancelFollowing();
    // Now the other direction: the row acts and the centre shows it before the refusal arrives.
    EXPECT_EQ(centre->relation(), 0u);
    settle();
    for (const auto& user : {centre, row, stale}) {
        EXPECT_EQ(user->relation(), 1u);
        EXPECT_EQ(user->fansCount(), 6u);
    }
    replyStatus = 0;
    row->cancelFollowing();
    // This time the unfollow succeeds, so the fans go from 6 to 5 and the own follow count returns
    // to where it began.
    settle();
    for (const auto& user : {centre, row, stale}) {
        EXPECT_EQ(user->relation(), 0u);
        EXPECT_EQ(user->fansCount(), 5u);
    }
    EXPECT_EQ(me->followCount(), myFollows);

    // A later reply that carries the relation is the server's word for every record.
    auto fresh = userRecord(R"({"userId":40,"relation":1,"fans":9})");
    // Decoded after all the changes, in contrast to the stale record above, so here the new
    // record's values go out to the others.
    fresh->registerRecord();
    for (const auto& user : {centre, row, stale}) {
        EXPECT_EQ(user->relation(), 1u);
        EXPECT_EQ(user->fansCount(), 9u);
    }
    // Another user's records are left alone.
    auto other = userRecord(R"({"userId":41,"relation":0})");
    other->registerRecord();
    EXPECT_EQ(other->relation(), 0u);
}

// The black list and a follow agree on every record of the user: putting a followed user on the black list ends
// the follow (the counts move as for an unfollow), nobody on the black list is followed, and a record decoded
// later learns the black list from the others.
TEST_F(RecordRequestsTest, TheBlackListEndsAFollowAndRefusesANewOneOnEveryRecord) {
    auto centre = userRecord(R"({"userId":43,"petName":"Ivy","relation":1,"fans":5})");
    auto row = userRecord(R"({"userId":43,"petName":"Ivy","relation":1})");
    auto observer = std::make_shared<UpdateCount>();
    row->attachDelegate(observer);
    centre->registerRecord();
    row->registerRecord();
    // Gives the own count room to fall: it must go from 3 to 2 below.
    me->setFollowCount(3);
    const std::uint32_t myFollows = me->followCount();

    // The checks follow without a settle, as the black list takes effect on the records at once
    // and not with a reply.
    centre->setBlackListed(true);
    EXPECT_GT(observer->updates, 0);
    for (const auto& user : {centre, row}) {
        EXPECT_TRUE(user->isblack());
        EXPECT_TRUE(user->isBlocked());
        EXPECT_EQ(user->relation(), 0u);
        // The fans fall from 5 to 4 on both records, although the row's own data never named a
        // number.
        EXPECT_EQ(user->fansCount(), 4u);
        EXPECT_FALSE(user->canFollow());
    }
    EXPECT_EQ(me->followCount(), myFollows - 1);
    auto later = userRecord(R"({"userId":43,"petName":"Ivy"})");
    later->registerRecord();
    EXPECT_TRUE(later->isblack());

    // No follow goes out for any record of her.
    row->addFollowing();
    // This record never had the black list in its data, so it refuses the follow only through what
    // it learned from the others.
    later->addFollowing();
    settle();
    EXPECT_EQ(row->relation(), 0u);
    EXPECT_TRUE(server.frames(12).empty());

    // Off the list: followed again, from any record.
    centre->setBlackListed(false);
    EXPECT_FALSE(later->isblack());
    EXPECT_TRUE(row->canFollow());
    row->addFollowing();
    settle();
    // One frame shows that 12 is the command a follow uses, which gives the empty check above its
    // meaning.
    EXPECT_EQ(server.frames(12).size(), 1u);
    EXPECT_EQ(centre->relation(), 1u);
    // Black-listing a user one does not follow moves no count.
    auto other = userRecord(R"({"userId":44,"petName":"Jo","relation":0,"fans":3})");
    const std::uint32_t follows = me->followCount();
    // There was no follow to end, so the 3 fans and the own follow count both stay.
    other->setBlackListed(true);
    EXPECT_EQ(other->fansCount(), 3u);
    EXPECT_EQ(me->followCount(), follows);
}

TEST_F(RecordRequestsTest, ACentreMadeFromAnIdShowsWhatTheListsKnowUntilTheProfileComes) {
    // A distance is shown only while the device has a position of its own, so one is needed for
    // the check on the text.
    position->latest = ZRCoordinate{30, 120};
    auto listed = userRecord(R"({"userId":42,"petName":"Bo","age":27,"relation":1,"distance":2.4})");
    listed->registerRecord();
    auto centre = ZRUser::initWithUserId(42);
    centre->registerRecord();
    EXPECT_EQ(centre->ageForDisplay(), "27");
    EXPECT_EQ(centre->relation(), 1u);
    EXPECT_EQ(centre->distanceForDisplay(), "2.40km");
    // The profile's counts reach the list's record too.
    replyBody = R"({"userInfo":{"userId":42,"petName":"Bo","fans":12,"attentions":3,"flowers":40}})";
    centre->requestUserInfo();
    settle();
    for (const auto& user : {centre, listed}) {
        EXPECT_EQ(user->fansCount(), 12u);
        EXPECT_EQ(user->followCount(), 3u);
        EXPECT_EQ(user->praiseCount(), 40u);
        EXPECT_EQ(user->ageForDisplay(), "27");
    }
}

TEST_F(RecordRequestsTest, EveryRecordOfAVideoAgreesOnItsPraiseAndCommentCounts) {
    // A row's record from a list without counts, and the video page's from the detail, which has them.
    auto row = movie(R"({"videoId":60,"title":"t"})");
    auto page = movie(R"({"videoId":60,"title":"t","flower_total":3,"reply_total":3,"flowerList":[{"userId":3}]})");
    auto observer = std::make_shared<HeightLog>();
    row->attachDelegate(observer);
    // Registered first, without counts; the page's registration then has to reach back and fill
    // this record in.
    row->registerRecord();
    page->registerRecord();
    EXPECT_EQ(row->praiseCount(), 3u);
    EXPECT_EQ(row->commentCount(), 3u);
    EXPECT_EQ(row->praisers().size(), 1u);
    EXPECT_FLOAT_EQ(row->height(), page->height());
    EXPECT_EQ(observer->heights, 0); // told on the next turn: the row may be laying out
    settle();
    EXPECT_EQ(observer->heights, 1); // the row now has a praiser strip

    row->sendPraise();
    EXPECT_TRUE(page->praiseSent());
    settle();
    for (const auto& video : {row, page}) {
        EXPECT_TRUE(video->praiseSent());
        EXPECT_EQ(video->praiseCount(), 4u);
        ASSERT_EQ(video->praisers().size(), 2u);
        // The signed-in user is put in front of the praiser who was there before. The count goes
        // from 3 to 4 and the list from 1 to 2, each on its own.
        EXPECT_EQ(video->praisers()[0]->userId(), 7u);
    }
    // No request is involved: the count rises from 3 to 4 on both records before the run loop
    // turns.
    page->didAddComment();
    EXPECT_EQ(row->commentCount(), 4u);
    EXPECT_EQ(page->commentCount(), 4u);

    // A refused withdrawal is taken back on both.
    replyStatus = 500;
    page->cancelPraise();
    // Only the flag drops at once. The count waits for the reply, so after the refusal it is still
    // 4.
    EXPECT_FALSE(row->praiseSent());
    settle();
    for (const auto& video : {row, page}) {
        EXPECT_TRUE(video->praiseSent());
        EXPECT_EQ(video->praiseCount(), 4u);
    }
    replyStatus = 0;
    page->cancelPraise();
    settle();
    for (const auto& video : {row, page}) {
        EXPECT_FALSE(video->praiseSent());
        EXPECT_EQ(video->praiseCount(), 3u);
        EXPECT_EQ(video->praisers().size(), 1u);
    }
}

TEST_F(RecordRequestsTest, ARecordWithTheCountsButNoPraisersLeavesEveryRecordItsPraisers) {
    // A feed row with its praisers, then a newer record of the same video from a list that gives only the counts.
    auto row = movie(R"({"videoId":61,"title":"t","flower_total":2,"flowerList":[{"userId":3},{"userId":4}]})");
    row->registerRecord();
    auto counted = movie(R"({"videoId":61,"title":"t","flower_total":5,"reply_total":1})");
    // A missing praiser list is not an empty one: the new count of 5 is taken, but the two known
    // praisers stay.
    counted->registerRecord();
    settle();
    for (const auto& video : {row, counted}) {
        EXPECT_EQ(video->praiseCount(), 5u) << "the newest count";
        ASSERT_EQ(video->praisers().size(), 2u) << "the only praisers anyone knows";
        EXPECT_EQ(video->praisers()[1]->userId(), 4u);
    }
    EXPECT_FLOAT_EQ(counted->height(), row->height());

    // A newer list of praisers reaches the older records.
    auto page = movie(R"({"videoId":61,"title":"t","flowerList":[{"userId":9}]})");
    // The reverse case: praisers without a count. The list is replaced by the single new praiser
    // while the count remains 5.
    page->registerRecord();
    for (const auto& video : {row, counted, page}) {
        ASSERT_EQ(video->praisers().size(), 1u);
        EXPECT_EQ(video->praisers()[0]->userId(), 9u);
        EXPECT_EQ(video->praiseCount(), 5u);
    }
}

TEST_F(RecordRequestsTest, OwnItemsLieAtTheDevicesPositionAndWithoutAPositionNoDistanceIsShown) {
    const std::string unknown = pf::localizedString("UNKNOWN");
    auto other = userRecord(R"({"userId":43,"distance":0.85,"loginDate":"2013-12-31 23:40:00"})");
    auto own = userRecord(R"({"userId":7})");
    // The stored 3.2 must not appear. An own record always shows the same distance as one without
    // any, 0.01km, as long as there is a position.
    auto ownWithDistance = userRecord(R"({"userId":7,"distance":3.2})");
    auto ownMessage = ZRMessage::create();
    ownMessage->setSenderId(7);
    ownMessage->setReceiverId(43);
    ownMessage->setDistance(0.85f); // the chat gives every message the partner's distance
    ownMessage->setHasDistance(true);
    auto peerMessage = ZRMessage::create();
    peerMessage->setSenderId(43);
    peerMessage->setReceiverId(7);
    peerMessage->setDistance(0.85f);
    peerMessage->setHasDistance(true);

    struct Case {
        bool position;
        std::string other, own, ownMessage, peerMessage;
    };
    const Case cases[] = {
        {true, "0.85km", "0.01km", "0.01km", "0.85km"},
        {false, unknown, unknown, unknown, unknown},
    };
    // The records are made once, outside the loop. Only the position changes, so the text has to
    // be worked out from it at each call.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position ? "with a position" : "without a position");
        // The fixture's immediate answer stays set in both rounds; what decides about the display
        // is the latest known location.
        position->latest = c.position ? ZRCoordinate{30, 120} : ZRCoordinate::invalid();
        EXPECT_EQ(other->distanceForDisplay(), c.other);
        EXPECT_EQ(own->distanceForDisplay(), c.own);
        EXPECT_EQ(ownWithDistance->distanceForDisplay(), c.own);
        EXPECT_EQ(ownMessage->distanceForDisplay(), c.ownMessage);
        EXPECT_EQ(peerMessage->distanceForDisplay(), c.peerMessage);
        // With a position the distance and the date are joined by two spaces. Without one the
        // unknown text stands alone and the date is left out too.
        EXPECT_EQ(other->lbsInfoForDisplay(), c.position ? "0.85km  " + other->dateForDisplay() : unknown);
    }
}

TEST_F(RecordRequestsTest, AfterASignOutTheNextAccountsRecordsShareNothingWithTheLastOnes) {
    auto followed = userRecord(R"({"userId":44,"relation":1,"fans":3})");
    followed->registerRecord();
    auto praised = movie(R"({"videoId":61,"flower_total":2,"flower_state":1})");
    praised->registerRecord();
    // The old records are still held by this test, so only the sign-out itself can end the
    // sharing.
    scope.client->signOut();
    settle();
    // Carries nothing but the id. Any relation or fans it showed could only come from the previous
    // account's record.
    auto user = userRecord(R"({"userId":44})");
    user->registerRecord();
    EXPECT_EQ(user->relation(), 0u);
    EXPECT_EQ(user->fansCount(), 0u);
    auto video = movie(R"({"videoId":61})");
    video->registerRecord();
    EXPECT_FALSE(video->praiseSent());
    EXPECT_EQ(video->praiseCount(), 0u);
}
