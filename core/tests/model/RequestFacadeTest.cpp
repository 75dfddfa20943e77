/*
 * Drives the request functions of KXAPI against a fake server and checks the command number and
 * JSON body that a call puts on the wire. The fixture signs in user 7 with known profile values,
 * because several bodies are completed from that user's state and not from the arguments. A frame
 * count is taken before a call and the server is read again after settling, so the frames it
 * caused can be cut out of the growing list. Bodies are compared as parsed dictionaries, so the
 * order of JSON keys does not matter. The second test covers calls that must send no frame.
 */
#include "core/commands/KXAPI.h"
#include "core/model/ZRUser.h"
#include "core/services/ZRCoreServices.h"
#include "core/tests/commands/CommandTestKit.h"
#include "core/tests/model/ModelTestKit.h"
#include "platform/foundation/PlatformJson.h"

namespace {

// The order in SetUp matters: profile values first, then sign-in, then clearing the frames, then
// the responder. A test body therefore starts with a signed-in user and without the frames that
// signing in produced.
class RequestFacadeTest : public ConnectedCentreTest {
protected:
    void SetUp() override {
        ConnectedCentreTest::SetUp();
        scope.client = signedInClient(7);
        me = std::dynamic_pointer_cast<ZRClientUser>(scope.client->currentUser());
        // The cast gives null if the current user is of another type. The fatal assertion stops
        // here, before the next statement dereferences it.
        ASSERT_TRUE(me);
        // These values reappear in the expected bodies. For example, modifyThemeURL passes just an
        // address, and its body still carries age 25, sex 2, "Me" and "sig" from here.
        me->updateValuesFromDictionary(parseDictionary(
            R"({"petName":"Me","sex":2,"signature":"sig","age":25,"backgroundUrl":"http://t/old.jpg"})"));
        signIn();
        server.clearFrames();
        // Every request from here on gets an envelope built with 0 as its reply. It is installed
        // after signIn(), so the sign-in exchange does not run against this uniform answer.
        server.setResponder([](const pf::FakeAppServer::Frame&) { return std::optional<std::string>(envelope(0)); });
    }
    // The one frame the server received after `before` frames; its command and body.
    std::vector<pf::FakeAppServer::Frame> framesAfter(std::size_t before) {
        // Settling must come before the snapshot, since frames() is read once and a frame arriving
        // later would be missed. With `before` = 5 and one new frame, the result holds just the
        // element at index 5. `before` must not exceed the present number of frames.
        settle();
        auto all = server.frames();
        return std::vector<pf::FakeAppServer::Frame>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    }

    ModelScope scope;
    std::shared_ptr<ZRClientUser> me;
};

} // namespace

// One table row per call, run in sequence on the same connection. A row is changed by editing its
// command number or body; the loop below needs no change.
TEST_F(RequestFacadeTest, EveryOperationSendsItsCommandAndBody) {
    auto position = std::make_shared<FakePositionSource>();
    // This position differs from `here` in both numbers, so a body shows which source it used:
    // 31.5/121.25 is the registered source, 30.5/120.25 is the argument.
    position->position = ZRCoordinate{31.5, 121.25};
    ZRCoreServices::setPositionSource(position);
    const ZRCoordinate here{30.5, 120.25};
    auto user = ZRUser::initWithDictionary(parseDictionary(R"({"userId":9,"petName":"Nine"})"));
    struct Case {
        const char* name;
        std::function<void()> call;
        std::uint32_t command;
        const char* body;
    };
    // Rows with surprising bodies: findUser is given 1.5 and 2.5 yet sends the registered
    // position; getAroundActivitiesWithPage sends -180 for both coordinates although a position is
    // registered; uploadVideo turns a missing title into "". The page size also differs by call,
    // for example 24 for nearby users, 20 for followers and 10 for comments.
    const Case cases[] = {
        {"setPrivacy", [] { KXAPI::setPrivacy(1, 2); }, 34, R"({"invisible":1,"video_invisible":2})"},
        {"getNearByUsersWithLocation", [&] { KXAPI::getNearByUsersWithLocation(here, 2, 1); }, 4,
         R"({"currentPage":2,"pageSize":24,"sex":1,"longitude":120.25,"latitude":30.5})"},
        {"getUserInfo", [] { KXAPI::getUserInfo(9); }, 5, R"({"userId":9,"longitude":121.25,"latitude":31.5})"},
        {"ModifyUserInformation", [] { KXAPI::ModifyUserInformation(7, std::string("New"), 1, std::string("s"), 30); },
         26, R"({"userId":7,"age":30,"sex":1,"petName":"New","signature":"s","backgroundUrl":"http://t/old.jpg"})"},
        {"modifyThemeURL", [] { KXAPI::modifyThemeURL(std::string("http://t/new.jpg")); }, 26,
         R"({"userId":7,"age":25,"sex":2,"petName":"Me","signature":"sig","backgroundUrl":"http://t/new.jpg"})"},
        {"uploadVideo without a title", [] { KXAPI::uploadVideo(std::string("http://v/1.mp4"), std::nullopt, 3); }, 24,
         R"({"title":"","url":"http://v/1.mp4","frame":3})"},
        {"ModifyUserInformation with picture",
         [] { KXAPI::ModifyUserInformation(7, std::string("http://p"), std::string("New"), std::string("s"), 30, 1); },
         26,
         R"({"userId":7,"age":30,"sex":1,"pic":"http://p","petName":"New","signature":"s",)"
         R"("backgroundUrl":"http://t/old.jpg"})"},
        {"ModifyUserPwd", [] { KXAPI::ModifyUserPwd(7, std::string("ABC")); }, 27, R"({"userId":7,"pwd":"ABC"})"},
        {"addFollow", [] { KXAPI::addFollow(9); }, 12, R"({"friendId":9})"},
        {"cancelFollow", [] { KXAPI::cancelFollow(9); }, 13, R"({"friendId":9})"},
        {"followListWithUserId", [&] { KXAPI::followListWithUserId(9, here, 2); }, 19,
         R"({"userId":9,"currentPage":2,"pageSize":20,"longitude":120.25,"latitude":30.5})"},
        {"getBlackListWithPage", [] { KXAPI::getBlackListWithPage(3); }, 28, R"({"currentPage":3,"pageSize":20})"},
        {"addToBlackListWithUserId", [] { KXAPI::addToBlackListWithUserId(9); }, 14, R"({"friendId":9})"},
        {"cancelBlackListWithUserId", [] { KXAPI::cancelBlackListWithUserId(9); }, 29, R"({"friendId":9})"},
        {"getAroundActivitiesWithPage", [] { KXAPI::getAroundActivitiesWithPage(2); }, 23,
         R"({"currentPage":2,"pageSize":20,"sex":0,"longitude":-180,"latitude":-180})"},
        {"getUserActivitiesWithUserInfo", [&] { KXAPI::getUserActivitiesWithUserInfo(user, 12, 2); }, 6,
         R"({"userId":9,"currentPage":2,"pageSize":12,"longitude":121.25,"latitude":31.5})"},
        {"getUserAttentionStateWithUserReceiverId", [] { KXAPI::getUserAttentionStateWithUserReceiverId(9); }, 77,
         R"({"receiverId":9})"},
        {"getUserBlackStateWithUserReceiverId", [] { KXAPI::getUserBlackStateWithUserReceiverId(9); }, 76,
         R"({"receiverId":9})"},
        {"getVideoCommentsWithID", [] { KXAPI::getVideoCommentsWithID(5, 2); }, 7,
         R"({"videoId":5,"currentPage":2,"pageSize":10})"},
        {"getPraiseStatisticsWithVideoID", [] { KXAPI::getPraiseStatisticsWithVideoID(5, 2); }, 8,
         R"({"videoId":5,"currentPage":2,"pageSize":20})"},
        {"getUserPraiseStatisticsWithUserId", [] { KXAPI::getUserPraiseStatisticsWithUserId(9, 2); }, 75,
         R"({"userId":9,"currentPage":2,"pageSize":20})"},
        {"getDislikeStatisticsWithVideoID", [] { KXAPI::getDislikeStatisticsWithVideoID(5, 2); }, 54,
         R"({"videoId":5,"currentPage":2,"pageSize":20})"},
        {"submitCommentWithVideoID", [] { KXAPI::submitCommentWithVideoID(5, std::string("nice")); }, 9,
         R"({"videoId":5,"content":"nice"})"},
        {"submitUserFeedbackWithContent",
         [] { KXAPI::submitUserFeedbackWithContent(std::string("text"), std::string("me@x")); }, 30,
         R"({"content":"text","linkMan":"me@x"})"},
        {"sendPraiseWithVideoID", [] { KXAPI::sendPraiseWithVideoID(5); }, 10, R"({"videoId":5})"},
        {"sendDislikeWithVideoID", [] { KXAPI::sendDislikeWithVideoID(5); }, 53, R"({"videoId":5})"},
        {"increaseVideoPlayTimesWithID", [] { KXAPI::increaseVideoPlayTimesWithID(5); }, 32, R"({"videoId":5})"},
        {"deleteVideoWithID", [] { KXAPI::deleteVideoWithID(5); }, 25, R"({"videoId":5})"},
        {"reportVideo", [] { KXAPI::reportVideo(5); }, 51, R"({"reportId":5,"type":0})"},
        {"reportUser", [] { KXAPI::reportUser(9); }, 51, R"({"reportId":9,"type":1})"},
        {"reportVUzudBindData",
         [] {
             // The keys are renamed on the way out: channel_id becomes vadez_channelId and user_id
             // becomes vadez_userId.
             KXAPI::reportVUzudBindData(pf::dict({{"channel_id", pf::str("c1")}, {"user_id", pf::str("u1")}}));
         },
         38, R"({"vadez_channelId":"c1","vadez_userId":"u1"})"},
        {"fansListWithUserId", [&] { KXAPI::fansListWithUserId(9, here, 2); }, 22,
         R"({"userId":9,"currentPage":2,"pageSize":20,"longitude":120.25,"latitude":30.5})"},
        {"findUser sends the latest position, page 1 of 1", [] { KXAPI::findUser(9, pf::num(1.5), pf::num(2.5)); }, 20,
         R"({"userId":9,"currentPage":1,"pageSize":1,"longitude":121.25,"latitude":31.5})"},
        {"getNearByVideoWithLocation", [&] { KXAPI::getNearByVideoWithLocation(here, 2, 1, 3); }, 11,
         R"({"currentPage":2,"pageSize":20,"sex":1,"longitude":120.25,"latitude":30.5,"type":3})"},
        {"getNoticesWithPage", [] { KXAPI::getNoticesWithPage(2); }, 36, R"({"currentPage":2,"pageSize":10})"},
        {"deleteNoticeWithId", [] { KXAPI::deleteNoticeWithId(4); }, 49, R"({"key":4})"},
        {"getFollowFansCount", [] { KXAPI::getFollowFansCount(); }, 18, "{}"},
        {"reportMovieState", [] { KXAPI::reportMovieState(2); }, 44, R"({"type":2})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each row, because the server keeps the frames of earlier rows.
        const std::size_t before = server.frameCount();
        c.call();
        auto frames = framesAfter(before);
        // Fatal, because frames[0] is read next. A row that sends nothing, or sends twice, ends
        // the whole test, so later rows do not run.
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].command, c.command);
        // A request without parameters may have an empty body; it is read as "{}" so that it
        // equals the expected empty dictionary of getFollowFansCount.
        auto body = parseDictionary(frames[0].body.empty() ? "{}" : frames[0].body);
        auto expected = parseDictionary(c.body);
        ASSERT_TRUE(expected);
        // The null test comes first, so a body that does not parse fails the row, and the raw text
        // is printed for diagnosis.
        EXPECT_TRUE(body && pf::isEqual(body, expected)) << "sent " << frames[0].body;
    }
    // The theme address changes only when the reply's observers store it.
    EXPECT_EQ(me->themeURL(), std::optional<std::string>("http://t/old.jpg"));
}

// The calls run back to back and are checked once at the end, so a failure here does not say which
// of them sent a frame.
TEST_F(RequestFacadeTest, RequestsThatSendNothing) {
    const std::size_t before = server.frameCount();
    KXAPI::checkAccount(std::string("13800000000"));
    KXAPI::resetPasswordWithEmailAddress(std::string("a@b.c"));
    // Bind data is sent when both ids are non-empty strings. The four calls break that in turn: an
    // empty user_id, a missing user_id, a number as channel_id, and an object that is not a
    // dictionary.
    KXAPI::reportVUzudBindData(pf::dict({{"channel_id", pf::str("c1")}, {"user_id", pf::str("")}}));
    KXAPI::reportVUzudBindData(pf::dict({{"channel_id", pf::str("c1")}}));
    KXAPI::reportVUzudBindData(pf::dict({{"channel_id", pf::num(1)}, {"user_id", pf::str("u")}}));
    KXAPI::reportVUzudBindData(pf::str("not a dictionary"));
    EXPECT_TRUE(framesAfter(before).empty());
}
