/*
 * Supplies the fakes and fixtures that the command tests are built on. CatalogueScope registers
 * the commands and puts a fake user behind the core services, so replies write their counts into
 * an object the test can read. ConnectedCentreTest adds a fake server, a recorder and a network
 * centre joined to it over loopback, with sign-in left to the test. Work moves only while the
 * driver runs the loop, so tests wait through it before reading any result.
 */
#pragma once

#include "core/commands/ZRCommandCatalogue.h"
#include "core/commands/ZRPositionSource.h"
#include "core/commands/ZRSignedInUserInterface.h"
#include "core/network/NFNetworkCenter.h"
#include "core/network/NFSession.h"
#include "core/services/ZRCoreServices.h"
#include "core/tests/support/LoopbackCentre.h"
#include "core/tests/support/RecordingServices.h"
#include "core/tests/support/SessionTestKit.h"
#include "platform/base/Thread.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ReachabilitySource.h"
#include "platform/testing/FakeAppServer.h"
#include "platform/testing/NotificationRecorder.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

inline std::shared_ptr<pf::Dictionary> parseDictionary(const std::string& json) {
    return pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(json));
}

// The signed-in user as the replies see it: records every change and whether it came on the main thread.
struct FakeSignedInUser : ZRSignedInUserInterface {
    // Guards the plain fields inside the setters. Tests read those fields directly, so they should
    // do so only after the loop has handled the change.
    mutable std::mutex lock;
    std::atomic<bool> authorized{true};
    // -1 stands for a count that no reply has set yet, which keeps it apart from a real 0.
    std::int64_t followCount = -1;
    std::int64_t fansCount = -1;
    std::uint64_t noticeCount = 0;
    std::vector<std::shared_ptr<pf::Dictionary>> updates;
    // Nothing sets this back to false, so one change off the main thread marks the user for the
    // rest of the test.
    std::atomic<bool> changedOffMain{false};

    bool isAuthorized() const override { return authorized; }
    void setFollowCount(std::int64_t count) override {
        note();
        std::lock_guard<std::mutex> guard(lock);
        followCount = count;
    }
    void setFansCount(std::int64_t count) override {
        note();
        std::lock_guard<std::mutex> guard(lock);
        fansCount = count;
    }
    // Keeps the dictionary pointer itself in arrival order, so a later change to that dictionary
    // would show here too.
    void updateValuesFromDictionary(const std::shared_ptr<pf::Dictionary>& dictionary) override {
        note();
        std::lock_guard<std::mutex> guard(lock);
        updates.push_back(dictionary);
    }
    // Adds to the total, where the two setters above replace their value.
    void increaseNoticeCountBy(std::uint32_t count) override {
        note();
        std::lock_guard<std::mutex> guard(lock);
        noticeCount += count;
    }
    // Has to be called on the thread making the change, since it looks at the current thread. It
    // needs no lock because the flag is atomic.
    void note() {
        if (!pf::Thread::isMainThread()) changedOffMain = true;
    }
};

// Reports an invalid coordinate until the test assigns a position.
struct FakePositionSource : ZRPositionSource {
    ZRCoordinate position = ZRCoordinate::invalid();
    ZRCoordinate latestLocation() override { return position; }
};

// The catalogue registered, with a fake signed-in user.
struct CatalogueScope {
    std::shared_ptr<FakeSignedInUser> user = std::make_shared<FakeSignedInUser>();

    CatalogueScope() {
        ZRCommandCatalogue::registerCommandCatalogue();
        // The provider captures its own shared pointer, so the user stays alive for as long as the
        // provider is installed, even beyond this scope.
        ZRCoreServices::setSignedInUserProvider([u = user] { return u; });
    }
};

// A network centre connected to a FakeAppServer on 127.0.0.1, signed in on request.
class ConnectedCentreTest : public ::testing::Test {
protected:
    // The centre comes last: services, catalogue and recorder are in place before it starts, and
    // the server's port is already known. A failed assertion here keeps the test body from
    // running.
    void SetUp() override {
        services = std::make_unique<RecordingServices>();
        catalogue = std::make_unique<CatalogueScope>();
        // No names are listed, and the tests then count whichever announcement they like.
        recorder = std::make_unique<pf::NotificationRecorder>(std::vector<std::string>{});
        prepareLoopbackCentre(driver, server.port());
        center = NFNetworkCenter::alloc();
        ASSERT_TRUE(center);
        driver.waitUntilIdle();
    }
    // Runs before the members are destroyed, so the centre is closed while the driver and server
    // still exist.
    void TearDown() override { closeLoopbackCentre(driver, center); }

    // Both canned replies name user 7 and are set before the sign-in starts. The final idle wait
    // leaves the loop quiet, though the recorder already holds kLoginOK, so a test that signs in
    // should count by name.
    void signIn() {
        server.setReply(1, envelope(0, R"({"userInfo":{"userId":7}})"));
        server.setReply(31, envelope(0, R"({"userInfo":{"userId":7}})"));
        center->signInWithAuthorizationInfo(pf::dict(
            {{"KMAccount", pf::str("13800000000")}, {"KMPassword", pf::str("E1DB6F0379E148A24BE84916D1457BD0")}}));
        ASSERT_TRUE(driver.runMainUntil([&] { return recorder->count("kLoginOK") == 1; }));
        driver.waitUntilIdle();
    }
    // Lets what the centre sent reach the server and what the server answered be handled (settleAppServer).
    void settle() { ASSERT_TRUE(settleAppServer(driver, *center, server)) << "the app server never got the fence"; }
    // The bodies the server received for a command, parsed.
    std::vector<std::shared_ptr<pf::Dictionary>> bodies(std::uint32_t command) {
        std::vector<std::shared_ptr<pf::Dictionary>> result;
        for (const auto& frame : server.frames(command))
            result.push_back(parseDictionary(frame.body));
        return result;
    }

    // Members are destroyed in reverse order, so the centre pointer goes first and the driver
    // last.
    pf::RunLoopDriver driver;
    pf::TempHome home;
    std::unique_ptr<RecordingServices> services;
    std::unique_ptr<CatalogueScope> catalogue;
    std::unique_ptr<pf::NotificationRecorder> recorder;
    pf::FakeAppServer server;
    std::shared_ptr<NFNetworkCenter> center;
};
