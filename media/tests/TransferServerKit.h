/*
 * Puts a publishing test between two loopback servers, the storage service for files and the app
 * server for commands, and records what observers and the share module are told. The fixture's
 * SetUp builds on TransferTest, then brings up the network centre and the client and signs in, so
 * a test body starts with an authorised connection. Tests set replies on the app server, run the
 * main thread, then read the frames sent, the stored objects and the logs. TearDown undoes this
 * before the base class resets the services underneath.
 */
#pragma once

#include "core/chat/ZRChatServices.h"
#include "core/client/ZRClient.h"
#include "core/commands/ZRCommandCatalogue.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRModelRegistration.h"
#include "core/network/NFNetworkCenter.h"
#include "core/packets/ZRCommand.h"
#include "core/tests/support/LoopbackCentre.h"
#include "core/tests/support/RecordingServices.h"
#include "media/tests/TransferTestKit.h"
#include "media/transfer/ZRShareInterface.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/PropertyList.h"
#include "platform/testing/FakeAppServer.h"
#include "platform/ui/graphics/CGImage.h"
#include "platform/ui/graphics/UIImage.h"

#include <memory>
#include <string>
#include <vector>

namespace transfertest {

// The app server's reply envelope.
inline std::string serverReply(int status, const std::string& info, const std::string& response = "{}") {
    // Both texts are pasted in unescaped: info must need no JSON escaping and response must itself
    // be JSON. serverReply(0, "") gives
    // {"response_header":{"status":0,"errorInfo":""},"response":{}}.
    return R"({"response_header":{"status":)" + std::to_string(status) + R"(,"errorInfo":")" + info +
           R"("},"response":)" + response + "}";
}

inline std::shared_ptr<pf::Dictionary> jsonDictionary(const std::string& text) {
    return pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(text));
}

// A flat picture of the size, in pixels at scale 1.
inline pf::UIImageRef flatPicture(int width, int height, std::uint8_t grey = 128) {
    // Four bytes a pixel, so 30 x 20 takes 2400. The cast comes first so that the product is
    // worked out in size_t, not int.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, grey);
    // Bytes 3, 7, 11 and so on are alpha; they are set to 0xFF to keep the picture opaque whatever
    // the grey.
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 0xFF;
    return pf::UIImage::imageWithCGImage(pf::CGImage::adopt(width, height, std::move(pixels), false));
}

// Everything observers hear, named by observer, in order.
struct EventLog {
    // There is no lock, so observers must be called on the thread that reads the log.
    std::vector<std::string> events;
    // Matches the full text, observer name included, as in "A failed".
    std::size_t count(const std::string& event) const {
        return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
    }
};

// Several observers may share one log, which then shows the order of calls between them as well as
// within each.
struct RecordingObserver : ZRVideoTransferItemDelegate {
    RecordingObserver(std::string name, std::shared_ptr<EventLog> log) : name(std::move(name)), log(std::move(log)) {}
    void note(const char* what) { log->events.push_back(name + " " + what); }
    void transferItemDidUploadFile(const std::shared_ptr<ZRVideoTransferItemInterface>& item) override {
        note("uploaded");
        // The hook runs after the note, so anything it sets off is logged behind "uploaded".
        if (onUploaded) onUploaded(item);
    }
    void transferItemDidFinishUploading(const std::shared_ptr<ZRVideoTransferItemInterface>&) override {
        note("finished");
    }
    void transferItemDidFail(const std::shared_ptr<ZRVideoTransferItemInterface>&) override { note("failed"); }
    void transferItemDidUpdate(const std::shared_ptr<ZRVideoTransferItemInterface>&) override { note("updated"); }
    void transferItemDidClose(const std::shared_ptr<ZRVideoTransferItemInterface>&) override { note("closed"); }

    std::string name;
    std::shared_ptr<EventLog> log;
    std::function<void(const std::shared_ptr<ZRVideoTransferItemInterface>&)> onUploaded;
};

// The share module: records what it was asked to share.
struct RecordingShare : ZRShareInterface {
    struct Shared {
        std::vector<std::string> platforms;
        ZRShareContent content;
    };
    std::vector<Shared> shared;
    void shareToCommunitiesWithPlatforms(const std::vector<std::string>& platforms, const ZRShareContent& content,
                                         CancelListener, FailureListener, ResultListener onResult) override {
        // Recorded before the callback, so a result listener already finds the entry. The result
        // comes before this call returns, and the cancel and failure listeners are left uncalled.
        shared.push_back({platforms, content});
        if (onResult) onResult();
    }
    void shareWithPlatform(const std::string& platform, const ZRShareContent& content, int, bool, CancelListener,
                           FailureListener, ResultListener onResult) override {
        // One platform is kept as a list of one, so tests read both ways of sharing alike.
        shared.push_back({{platform}, content});
        if (onResult) onResult();
    }
};

// The storage service and the app server on loopback, user 7 signed in with the server and set up as the hub's
// current user, the share module recorded, and the download base and web site named.
class PublishTest : public TransferTest {
protected:
    void SetUp() override {
        // The base goes first because it resets the core services, which would wipe the providers
        // set below.
        TransferTest::SetUp();
        services = std::make_unique<RecordingServices>();
        ZRCommandCatalogue::registerCommandCatalogue();
        // The catalogue installs the hub's own sources; the test keeps its signed-in user 7 and no hub user.
        ZRSignedInUserIdInterface::setShared(std::make_shared<FixedUserId>(kUserId));
        ZRCoreServices::setSignedInUserProvider([] { return nullptr; });
        // The centre is pointed at the app server's port before it is allocated.
        prepareLoopbackCentre(driver, app.port());
        center = NFNetworkCenter::alloc();
        ASSERT_TRUE(center);
        client = signedInClient();
        ZRCoreServices::setClientProvider([this] { return client; });
        ZRShareInterface::setShared(share);
        // Work started by the set-up is finished before the sign-in begins.
        driver.waitUntilIdle();
        driver.drainMain();
        signIn();
    }
    void TearDown() override {
        ZRShareInterface::setShared(nullptr);
        closeLoopbackCentre(driver, center);
        // The provider set in SetUp captures this fixture, so it is replaced before the client
        // goes.
        ZRCoreServices::setClientProvider([] { return nullptr; });
        client.reset();
        TransferTest::TearDown();
    }

    std::shared_ptr<ZRClient> signedInClient() {
        ZRModelRegistration::registerModel();
        // The account file must exist before loadAuthorizationInfo reads it. EXPECT is used
        // because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(pf::PropertyList::writeToFile(pf::dict({{"KMAccount", pf::str("13800000000")},
                                                            {"KMPassword", pf::str("E1DB6F0379E148A24BE84916D1457BD0")},
                                                            {"userId", pf::num(kUserId)}}),
                                                  ZRClient::authorizationFilePath()));
        auto c = ZRClient::create();
        c->loadAuthorizationInfo();
        return c;
    }
    void signIn() {
        // The reply has to be in place before the request goes out.
        app.setReply(ZRCommand::Login, serverReply(0, "", R"({"userInfo":{"userId":7}})"));
        center->signInWithAuthorizationInfo(pf::dict(
            {{"KMAccount", pf::str("13800000000")}, {"KMPassword", pf::str("E1DB6F0379E148A24BE84916D1457BD0")}}));
        // Waits for a count of exactly 1, which suits the single sign-in that SetUp makes.
        ASSERT_TRUE(runUntil([&] { return services->hub->authorizedCount() == 1; }));
        driver.waitUntilIdle();
    }
    // The parsed bodies of the command's frames, in the order the app server lists them.
    std::vector<std::shared_ptr<pf::Dictionary>> bodies(std::uint32_t command) {
        std::vector<std::shared_ptr<pf::Dictionary>> result;
        for (const auto& frame : app.frames(command))
            result.push_back(jsonDictionary(frame.body));
        return result;
    }
    std::uint32_t activityCount() const {
        auto user = std::dynamic_pointer_cast<ZRClientUser>(client->currentUser());
        // Zero also stands for no current user or one of another type.
        return user ? user->activityCount() : 0;
    }
    std::shared_ptr<RecordingObserver> observer(const std::string& name) {
        return std::make_shared<RecordingObserver>(name, log);
    }

    // As members, these settings are in place before SetUp runs.
    pf::InfoKey publicBase{"ZRPublicBucketBaseURL", "http://dl.example/pub/"};
    pf::InfoKey webSite{"ZRWebSiteBaseURL", "http://www.example"};
    // Takes over the storage server's default handler on construction; the server belongs to the
    // base class and so outlives it.
    FakeBucket bucket{storage};
    pf::FakeAppServer app;
    std::unique_ptr<RecordingServices> services;
    std::shared_ptr<NFNetworkCenter> center;
    std::shared_ptr<ZRClient> client;
    std::shared_ptr<RecordingShare> share = std::make_shared<RecordingShare>();
    std::shared_ptr<EventLog> log = std::make_shared<EventLog>();
};

} // namespace transfertest
