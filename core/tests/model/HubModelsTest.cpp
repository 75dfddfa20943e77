/*
 * Follows one signed-in client from its stored sign-in through the server's acceptance to pushed
 * notice counts. It checks that the client's general accessors hand out the concrete data models,
 * and that acceptance updates the existing user object in place. The notice count is then followed
 * on the user and in the sign-in file, so the order of the steps matters: later numbers build on
 * earlier ones.
 */
#include "core/commands/ZRClientSignedInUser.h"
#include "core/model/KMCampaignModel.h"
#include "core/model/ZRFollowingActivityModel.h"
#include "core/model/ZRPopActivityModel.h"
#include "core/model/ZRUserCenterModel.h"
#include "core/services/ZRCoreServices.h"
#include "core/tests/commands/CommandTestKit.h"
#include "core/tests/model/ModelTestKit.h"

namespace {

class HubModelsTest : public ConnectedCentreTest {
protected:
    // The base class sets up the server first. An immediate position lets feeds that need a fix
    // send their request at once, and the responder answers with status 0.
    void SetUp() override {
        ConnectedCentreTest::SetUp();
        ZRCoreServices::setPositionSource(position);
        position->immediate = ZRCoordinate{30, 120};
        server.setResponder([](const pf::FakeAppServer::Frame&) { return std::optional<std::string>(envelope(0)); });
    }
    std::shared_ptr<ScriptedPositionSource> position = std::make_shared<ScriptedPositionSource>();
    ModelScope scope;
};

} // namespace

TEST_F(HubModelsTest, TheHubsUserAndListModelsAreTheDataModels) {
    scope.client = signedInClient(7);
    auto& client = *scope.client;
    EXPECT_TRUE(std::dynamic_pointer_cast<ZRFollowingActivityModel>(client.followingActivitiesModel()));
    EXPECT_TRUE(std::dynamic_pointer_cast<KMCampaignModel>(client.campaignModel()));
    auto week = std::dynamic_pointer_cast<ZRPopActivityModel>(client.weekPopActivitiesModel());
    ASSERT_TRUE(week);
    EXPECT_EQ(week->popType(), 1);
    auto me = std::dynamic_pointer_cast<ZRClientUser>(client.currentUser());
    ASSERT_TRUE(me);
    EXPECT_EQ(me->nickName(), std::optional<std::string>("Me"));

    // The server's acceptance: the user-centre model of this user, and the first pages of two feeds.
    signIn();
    // Drops the frames of the sign-in, so the counts of commands 23 and 86 below include only what
    // acceptance sends.
    server.clearFrames();
    client.setAuthorizedWithUserInfo(parseDictionary(R"({"userId":7,"petName":"Me again","noticeCount":2})"));
    EXPECT_TRUE(me->isAuthorized());
    EXPECT_EQ(me->nickName(), std::optional<std::string>("Me again"));
    auto center = std::dynamic_pointer_cast<ZRUserCenterModel>(client.currentUserCenterModel());
    ASSERT_TRUE(center);
    EXPECT_EQ(center->user(), me);
    ASSERT_TRUE(server.waitFor([&] { return server.frames(23).size() == 1 && server.frames(86).size() == 1; }));
    // The stored sign-in holds the user's own record.
    auto stored =
        pf::as<pf::Dictionary>(pf::PropertyList::propertyListWithContentsOfFile(ZRClient::authorizationFilePath()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->intForKey("noticeCount"), 2);
    // The account is not in the dictionary passed to setAuthorizedWithUserInfo, so finding it here
    // shows that the new fields were added to the record and did not replace it.
    EXPECT_EQ(stored->textForKey("KMAccount"), "13800000000");

    // Pushed notice counts reach the user unless the notice screens ignore them.
    ZRClientSignedInUser pushed(scope.client, me);
    pushed.increaseNoticeCountBy(3);
    // The 2 from acceptance plus the pushed 3.
    EXPECT_EQ(me->noticeCount(), 5u);
    me->setIgnoreNoticeCount(true);
    // Neither way in may count while notices are ignored, through the pushed wrapper or on the
    // user directly, so the total stays 5.
    pushed.increaseNoticeCountBy(3);
    me->increaseNoticeCountBy(3);
    EXPECT_EQ(me->noticeCount(), 5u);
    // Clearing works although ignoring is still on, and it reaches the sign-in file as well as the
    // object.
    me->clearNoticeCount();
    EXPECT_EQ(me->noticeCount(), 0u);
    stored =
        pf::as<pf::Dictionary>(pf::PropertyList::propertyListWithContentsOfFile(ZRClient::authorizationFilePath()));
    EXPECT_EQ(stored->intForKey("noticeCount"), 0);
}
