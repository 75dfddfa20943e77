/*
 * Runs whole sign-ins over a loopback connection: the hub has the network centre log in, the
 * server gives a prepared reply, and the outcome comes back to the hub as an acceptance or as a
 * sign-out notification. A test sets the reply, starts the attempt and turns the main loop until
 * the expected state appears, since answers arrive asynchronously. It then checks the frames the
 * server received, the hub's state and what is stored.
 */
#include "core/client/ZRClient.h"
#include "core/client/ZRClientHubAdapter.h"
#include "core/network/NFNetworkCenter.h"
#include "core/network/NFSession.h"
#include "core/services/ZRCoreServices.h"
#include "core/settings/ZRUserDefaultsManager.h"
#include "core/tests/client/ClientFakes.h"
#include "core/tests/support/LoopbackCentre.h"
#include "core/tests/support/SessionTestKit.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ReachabilitySource.h"
#include "platform/testing/FakeAppServer.h"
#include "platform/testing/NotificationRecorder.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"

#include <gtest/gtest.h>

using pf::dict;
using pf::num;
using pf::str;

namespace {

const std::string kAccount = "13800000000";
const std::string kHash = "E10ADC3949BA59ABBE56E057F20F883E";
// The command number under which the server keeps its prepared reply and the login frames it has
// received.
constexpr std::uint32_t kLoginCommand = 1;

// The app against a real server on loopback: the hub, the network centre and the settings store are real; the
// subsystems above the client core are fakes.
class ClientSignInTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The loopback set-up gets the server's port before the network centre is created, so that
        // the centre connects there.
        prepareLoopbackCentre(driver, server.port());
        center = NFNetworkCenter::alloc();
        ASSERT_TRUE(center);
        client = ZRClient::create();
        fakes.log.watch(client);
        // The way back from the network: no test here calls setAuthorizedWithUserInfo itself, so
        // an acceptance reaches the hub through this adapter.
        ZRCoreServices::setClientHub(std::make_shared<ZRClientHubAdapter>(client));
        driver.waitUntilIdle();
    }
    // Runs before the members are destroyed, while the driver and the server still exist for the
    // centre to close down with.
    void TearDown() override { closeLoopbackCentre(driver, center); }

    // Asks for the user first, as there is none before the first acceptance or after a sign-out.
    bool authorized() { return client->currentUser() && client->currentUser()->isAuthorized(); }
    // Compares the beginning only, because entries end in the hub's state, such as "[user file]".
    // With position 0, rfind can match nowhere but at the start.
    bool logged(const std::string& prefix) {
        for (const auto& entry : fakes.log.entries)
            if (entry.rfind(prefix, 0) == 0) return true;
        return false;
    }

    // Members go in reverse order: the hub and the centre are released before the server, and the
    // driver is destroyed last.
    pf::RunLoopDriver driver;
    pf::TempHome home;
    ClientFakes fakes{false};
    pf::FakeAppServer server;
    std::shared_ptr<NFNetworkCenter> center;
    std::shared_ptr<ZRClient> client;
};

} // namespace

TEST_F(ClientSignInTest, StartUpWithAStoredSignInSignsInByItself) {
    ASSERT_TRUE(pf::PropertyList::writeToFile(
        dict({{"KMAccount", str(kAccount)}, {"KMPassword", str(kHash)}, {"userId", num(7)}, {"petName", str("Old")}}),
        ZRClient::authorizationFilePath()));
    // The petName differs from the stored "Old", so finding "Nick" in the file later proves that
    // the server's record was saved. The null signature must not keep the file from being written.
    server.setReply(kLoginCommand, envelope(0, R"({"userInfo":{"userId":7,"petName":"Nick","signature":null}})"));

    client->loadAuthorizationInfo();
    EXPECT_TRUE(client->canSignInAutomatically()); // the app shell shows the main screens
    ASSERT_TRUE(client->signIn());
    // The reply is handled on the main loop, so the hub's state means nothing until the loop has
    // run.
    ASSERT_TRUE(driver.runMainUntil([&] { return authorized(); }, 10));

    const auto logins = server.frames(kLoginCommand);
    // Exactly one: a repeated login for the same attempt would fail here.
    ASSERT_EQ(logins.size(), 1u);
    const auto body = pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(logins[0].body));
    ASSERT_TRUE(body);
    // The names change on the wire: KMAccount travels as userName and KMPassword as pwd.
    EXPECT_EQ(body->textForKey("userName"), kAccount);
    EXPECT_EQ(body->textForKey("pwd"), kHash);

    const auto stored =
        pf::as<pf::Dictionary>(pf::PropertyList::propertyListWithContentsOfFile(ZRClient::authorizationFilePath()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->textForKey("petName"), "Nick");
    EXPECT_EQ(stored->textForKey("KMPassword"), kHash);
    EXPECT_EQ(pf::FileUtil::permissions(ZRClient::authorizationFilePath()), 0600u);
    EXPECT_TRUE(logged("token bind"));

    // A closed connection leaves the user unauthorized until the next sign-in.
    server.closeConnections();
    ASSERT_TRUE(driver.runMainUntil([&] { return !authorized(); }));
    // The authorization outlives the connection, so the hub can sign in again without asking for
    // the account.
    EXPECT_TRUE(client->canSignInAutomatically());
}

TEST_F(ClientSignInTest, StartUpWithoutAStoredSignInSendsNothing) {
    client->loadAuthorizationInfo();
    EXPECT_FALSE(client->canSignInAutomatically()); // the app shell shows the boot screen
    EXPECT_FALSE(client->signIn());
    // Lets time pass before counting, so that a connection opened after a delay would be noticed
    // too.
    driver.advance(100);
    EXPECT_EQ(server.acceptedCount(), 0);
    EXPECT_EQ(server.frameCount(), 0u);
}

// A refusal reaches the hub by a detour: kDidSignOut is posted, and its handler is what clears the
// settings and signs the hub out.
TEST_F(ClientSignInTest, RefusedLoginEndsInTheAppShellsSignOut) {
    auto settings = ZRUserDefaultsManager::sharedInstance();
    settings->setMyAccount(kAccount);
    settings->setMyPassword(kHash);
    // The app shell's sign-out handler: the settings store first, then the hub.
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName(kDidSignOut, nullptr, nullptr,
                                                                            [&](const pf::Notification&) {
                                                                                // Both have to be cleared. After the hub's signOut
                                                                                // alone the settings would still hold the account
                                                                                // and password, which the hub falls back to when it
                                                                                // has no valid file.
                                                                                settings->cleanup();
                                                                                client->signOut();
                                                                            });
    pf::NotificationRecorder recorder({kDidSignOut, ZRClient::kHostUserAuthorizedNotification});
    // A code other than 0 refuses the login; the accepted logins here use envelope(0, ...) with a
    // userInfo.
    server.setReply(kLoginCommand, envelope(200));

    ASSERT_TRUE(client->signInWithAccount(kAccount, kHash));
    ASSERT_TRUE(driver.runMainUntil([&] { return recorder.count(kDidSignOut) == 1; }, 10));
    // Gives work still queued by the sign-out time to finish before the handler is removed and the
    // state is read.
    driver.waitUntilIdle();
    pf::NotificationCenter::defaultCenter().removeObserver(token);

    EXPECT_EQ(recorder.count(ZRClient::kHostUserAuthorizedNotification), 0u);
    EXPECT_FALSE(client->authorizationInfo());
    EXPECT_FALSE(client->currentUser());
    EXPECT_FALSE(pf::FileUtil::exists(ZRClient::authorizationFilePath()));
    EXPECT_EQ(settings->myAccount(), "");
    EXPECT_EQ(settings->myPassword(), "");
    EXPECT_TRUE(logged("token unbind"));
    // Signed out, the hub takes the next attempt.
    server.setReply(kLoginCommand, envelope(0, R"({"userInfo":{"userId":7}})"));
    // Would answer false if the refused attempt were still held.
    ASSERT_TRUE(client->signInWithAccount(kAccount, kHash));
    ASSERT_TRUE(driver.runMainUntil([&] { return authorized(); }, 10));
}
