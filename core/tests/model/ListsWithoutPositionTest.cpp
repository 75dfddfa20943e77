// The list models when the device has no position: location refused, or no fix in time. A list that only shows
// distances still asks for its first page, at 0 and 0; a list that exists for the position asks for nothing, says
// so, and a later first page that gets a position clears that.
#include "core/location/ZRLocationManager.h"
#include "core/model/KMCampaignActivitiesModel.h"
#include "core/model/KMRecommendActivitiesModel.h"
#include "core/model/ZRActivityDetailModel.h"
#include "core/model/ZRFollowingActivityModel.h"
#include "core/model/ZRLocalChartModel.h"
#include "core/model/ZRModelRegistration.h"
#include "core/model/ZRNearbyActivityModel.h"
#include "core/model/ZRPopActivityModel.h"
#include "core/model/ZRUser.h"
#include "core/model/ZRUserCenterModel.h"
#include "core/model/ZRUsersModel.h"
#include "core/services/ZRCoreServices.h"
#include "core/tests/commands/CommandTestKit.h"
#include "core/tests/model/ModelTestKit.h"
#include "platform/testing/TestLocationProvider.h"

#include <functional>
#include <string>

namespace {

// One row of the table. make builds a new model on every call, so no list starts with the state an
// earlier situation left behind. command is the number under which the list's request is looked
// up, and requiresPosition is both the expected answer of the model and the choice of which checks
// apply.
struct ListCase {
    const char* name;
    std::function<std::shared_ptr<KMRecordModel>()> make;
    std::uint32_t command;
    bool requiresPosition;
};

std::vector<ListCase> lists() {
    // The campaign id must be set before the first page is asked for, and the loop that loads the
    // lists only knows KMRecordModel, so the id is set here.
    auto campaign = [] {
        auto model = KMCampaignActivitiesModel::init();
        model->setCampaignId(301);
        return std::static_pointer_cast<KMRecordModel>(model);
    };
    // Whether a list needs a position depends on how it is made, not on its class alone: pop types
    // 0 and 1 load without one while pop type 2 does not, and ZRUsersModel needs one for type 0
    // but not for types 1 and 5.
    return {
        {"followed", [] { return ZRFollowingActivityModel::init(); }, 23, false},
        {"recommended", [] { return KMRecommendActivitiesModel::init(); }, 92, false},
        {"popular of the day", [] { return ZRPopActivityModel::initWithPopType(0); }, 74, false},
        {"popular of the week", [] { return ZRPopActivityModel::initWithPopType(1); }, 83, false},
        {"a user's videos", [] { return ZRUserCenterModel::initWithUserId(21); }, 6, false},
        {"a video's comments", [] { return ZRActivityDetailModel::initWithMovieId(501); }, 60, false},
        {"an event's videos", campaign, 87, false},
        {"recommended users", [] { return ZRUsersModel::initWithType(1, 0); }, 91, false},
        {"users by nick name", [] { return ZRUsersModel::initWithSearchingName(std::string("Ann")); }, 21, false},
        {"followings", [] { return ZRUsersModel::initWithType(5, 7); }, 19, false},
        {"nearby videos", [] { return ZRNearbyActivityModel::init(); }, 11, true},
        {"popular nearby", [] { return ZRPopActivityModel::initWithPopType(2); }, 85, true},
        {"people nearby", [] { return ZRUsersModel::initWithType(0, 0); }, 4, true},
        {"local chart", [] { return ZRLocalChartModel::init(); }, 58, true},
    };
}

class ListsWithoutPositionTest : public ConnectedCentreTest {
protected:
    void SetUp() override {
        ConnectedCentreTest::SetUp();
        ZRModelRegistration::registerModel();
        provider = pf::TestLocationProvider::install();
        signIn();
        // Every command gets the same empty first page. That is enough, because these tests look
        // at the requests and the loading state and not at rows.
        server.setResponder([](const pf::FakeAppServer::Frame&) {
            return std::optional<std::string>(envelope(0, R"({"pageInfo":{"currentPage":1},"userList":[]})"));
        });
        manager = ZRLocationManager::create();
        ZRCoreServices::setPositionSource(manager);
        settle();
        // The frames of the sign-in are dropped, so that what a test finds later was sent by its
        // own models.
        server.clearFrames();
    }
    void TearDown() override {
        // Taken down in the reverse order of SetUp: the services let go of the manager first, then
        // the fixture does, and the provider is uninstalled last.
        ZRCoreServices::setPositionSource(nullptr);
        manager.reset();
        pf::TestLocationProvider::uninstall();
        ConnectedCentreTest::TearDown();
    }
    // Asks for the first page and lets the position request end: at once when refused, after its 10 seconds
    // when no fix comes.
    void loadWithoutPosition(KMRecordModel& model) {
        model.loadFirstPage();
        // One second past the limit, so the wait for a fix has surely ended. The request of a list
        // that loads without a position may go out only now, hence the settle that follows.
        driver.advance(ZRLocationManager::kAnswerWithin + 1);
        settle();
    }

    std::shared_ptr<pf::TestLocationProvider> provider;
    std::shared_ptr<ZRLocationManager> manager;
};

} // namespace

TEST_F(ListsWithoutPositionTest, RefusedOrMissingTheDistanceListsLoadAtZeroAndTheNearbyListsSaySo) {
    struct Situation {
        const char* name;
        std::function<void(pf::TestLocationProvider&)> apply;
    };
    const Situation situations[] = {
        {"location refused",
         [](pf::TestLocationProvider& p) { p.setAuthorizationStatus(pf::kCLAuthorizationStatusDenied); }},
        {"no position", [](pf::TestLocationProvider&) {}}, // authorized, but no fix ever comes
    };
    for (const Situation& situation : situations) {
        SCOPED_TRACE(situation.name);
        // Each situation starts from an authorized device. The second one changes nothing itself,
        // so without this line it would still run with the refusal of the first.
        provider->setAuthorizationStatus(pf::kCLAuthorizationStatusAuthorized);
        situation.apply(*provider);
        for (const ListCase& list : lists()) {
            SCOPED_TRACE(list.name);
            // Both situations use the same commands. Without clearing, a list such as the followed
            // one would find two requests for 23 in the second round instead of one.
            server.clearFrames();
            auto model = list.make();
            auto log = std::make_shared<ModelLog>();
            model->attachDelegate(log);
            EXPECT_EQ(model->requiresPosition(), list.requiresPosition);
            loadWithoutPosition(*model);

            // Loading has to end in both kinds of list, also in one that never sent a request, and
            // the delegate must have heard of a state change at least once.
            EXPECT_FALSE(model->isLoading());
            EXPECT_EQ(model->isWithoutPosition(), list.requiresPosition);
            EXPECT_GE(log->count("states"), 1);
            const auto sent = bodies(list.command);
            if (list.requiresPosition) {
                EXPECT_TRUE(sent.empty());
                // No page arrived, so the page number stays at its starting value and the next
                // load is again a first page.
                EXPECT_EQ(model->currentPage(), 0u);
                continue;
            }
            // Exactly one request: the end of the wait must neither lose the page nor ask for it
            // twice. The assertion also guards the index used below.
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0]->doubleForKey("latitude"), 0.0);
            EXPECT_EQ(sent[0]->doubleForKey("longitude"), 0.0);
        }
    }
    // A denied permission said so once per request, through the location manager's own alert.
    EXPECT_FALSE(services->alert->titles.empty());
}

TEST_F(ListsWithoutPositionTest, APullWithAPositionAsksAgainAndClearsTheState) {
    provider->setAuthorizationStatus(pf::kCLAuthorizationStatusDenied);
    auto model = ZRNearbyActivityModel::init();
    loadWithoutPosition(*model);
    ASSERT_TRUE(model->isWithoutPosition());
    EXPECT_TRUE(server.frames(11).empty());

    // Location allowed again: the next first page waits for the fix and carries it.
    provider->setAuthorizationStatus(pf::kCLAuthorizationStatusAuthorized);
    model->loadFirstPage();
    // Authorized but still without a fix: the model counts as loading while it waits for the
    // position, before any request can carry one.
    EXPECT_TRUE(model->isLoading());
    provider->injectFix(31.23, 121.47);
    driver.drainMain();
    settle();
    ASSERT_TRUE(driver.runMainUntil([&] { return !model->isLoading(); }));
    EXPECT_FALSE(model->isWithoutPosition());
    const auto sent = bodies(11);
    // The refused first attempt sent nothing, so the only request for 11 belongs to the second
    // load.
    ASSERT_EQ(sent.size(), 1u);
    // Compared as floats, because a coordinate that went through single precision differs from the
    // double 31.23 in its last digits.
    EXPECT_FLOAT_EQ(static_cast<float>(sent[0]->doubleForKey("latitude")), 31.23f);
    EXPECT_EQ(model->currentPage(), 1u);
}

TEST_F(ListsWithoutPositionTest, AUserProfileAskedWithoutAPositionCarriesZeroNotTheInvalidCoordinate) {
    provider->setAuthorizationStatus(pf::kCLAuthorizationStatusDenied);
    auto user = ZRUser::initWithUserId(21);
    user->requestUserInfo();
    // No time is advanced here: with the permission refused, the profile request leaves without
    // the wait for a fix.
    settle();
    const auto sent = bodies(6);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->doubleForKey("latitude"), 0.0);
    EXPECT_EQ(sent[0]->doubleForKey("longitude"), 0.0);
}
