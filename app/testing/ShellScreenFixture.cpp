#include "app/testing/ShellScreenFixture.h"

#include "app/globals/ZRGlobals.h"
#include "app/shell/UINavigationBar+BackgroundImage.h"
#include "app/shell/ZRShellServices.h"
#include "core/chat/ZRChatServices.h"
#include "core/client/ZRClient.h"
#include "core/client/ZRClientHubAdapter.h"
#include "core/client/ZRClientUserInterface.h"
#include "core/commands/ZRCommandCatalogue.h"
#include "core/devicetoken/ZRDeviceTokenModel.h"
#include "core/model/KMRecordModel.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRModelRegistration.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRUser.h"
#include "core/network/NFNetworkCenter.h"
#include "core/network/NFSession.h"
#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketHeartbeatSend.h"
#include "core/services/ZRCoreServices.h"
#include "core/services/ZRWebImageCacheInterface.h"
#include "media/cache/MCWebCacheManager.h"
#include "media/cache/ZRWebImageCacheAdapter.h"
#include "media/playback/ZRPlayerView.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/MutableArray.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ReachabilitySource.h"
#include "platform/testing/ProxyEnvironment.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UINavigationBar.h"
#include "platform/ui/kit/UIWindow.h"
#include "sdk/analytics/telvan/TVStat.h"
#include "sdk/analytics/telvan/TVStatInternal.h"
#include "widgets/text/UIRichText.h"

#include <algorithm>
#include <chrono>

namespace apptest {

namespace {

constexpr const char* kAccount = "13800000000";
// The MD5 text of the account's password.
constexpr const char* kPasswordHash = "E1DB6F0379E148A24BE84916D1457BD0";

// The nickname goes into the JSON text as it is, so the constant must hold no quote or backslash.
std::string signInReply() {
    return R"({"response_header":{"status":0,"errorInfo":""},"response":{"userInfo":{"userId":)" +
           std::to_string(ShellScreenFixture::kSignedInUserId) + R"(,"petName":")" +
           ShellScreenFixture::kSignedInNickName + R"("}}})";
}

// What the shared hub wires when it is first made; the test programs forget registrations between tests, so a
// later test wires them again.
void wireSharedClient(const std::shared_ptr<ZRClient>& client) {
    // The hub stands for the whole set: once it is registered, the four other registrations are
    // taken as done too. A registration added below therefore runs only when the hub is absent.
    if (ZRCoreServices::clientHub()) {
        return;
    }
    ZRModelRegistration::registerModel();
    ZRCoreServices::setClientHub(std::make_shared<ZRClientHubAdapter>(client));
    ZRCommandCatalogue::registerCommandCatalogue();
    ZRDeviceTokenModel::registerWithClient();
    ZRChatServices::registerChat();
}

bool endsWith(const std::string& text, const std::string& tail) {
    // The size check has to come first: sizes are unsigned, so a text shorter than the tail would
    // make the subtraction wrap. For "/a.mp4" and ".mp4" the comparison starts at 6 - 4 = 2.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The match is case-sensitive: "/a.JPG" falls through to application/octet-stream.
std::string contentTypeOf(const std::string& path) {
    if (endsWith(path, ".mp4")) return "video/mp4";
    if (endsWith(path, ".jpg")) return "image/jpeg";
    if (endsWith(path, ".png")) return "image/png";
    if (endsWith(path, ".m4a")) return "audio/mp4";
    return "application/octet-stream";
}

} // namespace

// ---- the demo seed

std::string DemoSeed::seedPath() {
    return KM_DEMO_SEED;
}

std::string DemoSeed::mediaFolder() {
    return KM_DEMO_MEDIA_DIR;
}

pf::FakeHttpServer::Handler DemoSeed::mediaHandler(std::string folder) {
    // The handler owns its copy of the folder name, since the server calls it long after this
    // function has returned.
    return [folder = std::move(folder)](const pf::FakeHttpServer::Request& request) {
        const std::string& path = request.path;
        // Plain names below the folder: no way up, no empty or hidden segment.
        const bool plain = path.size() > 1 && path[0] == '/' && path.find("/.") == std::string::npos &&
                           path.find("//") == std::string::npos && path.back() != '/';
        // Another method, a path that is not plain and a file that cannot be read all end in the
        // same 404. "/a/../b" is refused because it contains "/.", and "/" because it names no
        // file.
        if ((request.method == "GET" || request.method == "HEAD") && plain) {
            if (auto bytes = pf::FileUtil::readFile(folder + path)) {
                auto response = pf::FakeHttpServer::Response::text(200, *bytes);
                response.headers.set("Content-Type", contentTypeOf(path));
                return response;
            }
        }
        return pf::FakeHttpServer::Response::text(404, "");
    };
}

bool DemoSeed::load(pf::FakeAppServer& appServer, pf::FakeHttpServer& mediaServer, std::string* error) {
    // The media server's port is known only at run time, so the seed gets the address through the
    // MEDIA value instead of holding it. The media server must therefore have its port before this
    // call.
    mediaServer.setDefaultHandler(mediaHandler(mediaFolder()));
    return appServer.loadSeed(seedPath(), {{"MEDIA", "http://127.0.0.1:" + std::to_string(mediaServer.port())}},
                              error);
}

// ---- the stand-ins

std::shared_ptr<StandInScreen> StandInScreen::make(std::string name, std::shared_ptr<ZRUser> user) {
    auto screen = pf::UIViewController::create<StandInScreen>();
    if (screen) {
        screen->mName = std::move(name);
        screen->mUser = std::move(user);
        screen->setTitle(screen->mName);
    }
    return screen;
}

std::shared_ptr<pf::UIViewController> RecordingScreenFactory::makeHomeScreen() {
    requests.push_back("home");
    return StandInScreen::make("KMHomeViewController");
}

std::shared_ptr<pf::UIViewController> RecordingScreenFactory::makeMineScreen() {
    requests.push_back("mine");
    return StandInScreen::make("KMMineViewController");
}

std::shared_ptr<pf::UIViewController> RecordingScreenFactory::makeMyUserCenter() {
    requests.push_back("my centre");
    std::shared_ptr<ZRUser> user = ZRCoreServices::currentUser();
    return StandInScreen::make("MyUserCenterViewController", user);
}

std::shared_ptr<pf::UIViewController> RecordingScreenFactory::makeOtherUserCenter(const std::shared_ptr<ZRUser>& user) {
    // An id of 0 counts as no id, and the nickname is recorded instead. A user with id 7 gives
    // "centre 7", one with id 0 and the nickname "ann" gives "centre @ann", and a null user or one
    // without a nickname gives "centre @".
    if (user && user->userId() != 0) {
        requests.push_back("centre " + std::to_string(user->userId()));
    } else {
        requests.push_back("centre @" + (user && user->nickName() ? *user->nickName() : std::string()));
    }
    return userCenter(user);
}

std::shared_ptr<pf::UIViewController> RecordingScreenFactory::makeTermsScreen() {
    requests.push_back("terms");
    return StandInScreen::make("TermsViewController");
}

std::shared_ptr<StandInScreen> RecordingScreenFactory::userCenter(const std::shared_ptr<ZRUser>& user) {
    return StandInScreen::make("OtherUserCenterViewController", user);
}

std::shared_ptr<ZRUser> RecordingScreenFactory::userOfUserCenter(const pf::UIViewController& controller) const {
    auto* standIn = dynamic_cast<const StandInScreen*>(&controller);
    return standIn ? standIn->user() : nullptr;
}

// ---- the fixture

ShellScreenFixture::Phone::Phone() {
    // The profile is process-wide: it applies from here until the destructor resets it, so
    // whatever reads the screen size has to run in between.
    pf::DeviceProfile profile;
    profile.machine = "iPhone6,1";
    profile.cpuCount = 2;
    profile.systemVersion = "7.0";
    profile.screenWidth = 320;
    profile.screenHeight = 568;
    pf::DeviceProfile::setCurrent(profile);
}

ShellScreenFixture::Phone::~Phone() {
    pf::DeviceProfile::resetCurrent();
}

// The initialiser of serverPort reads appServer.port(), and members are initialised in the order
// of their declaration, so appServer has to be declared before serverPort.
ShellScreenFixture::ShellScreenFixture(AppData data)
    : serverHost(pf::Bundle::kServerHostKey, "127.0.0.1"),
      serverPort(pf::Bundle::kServerPortKey, std::to_string(appServer.port())), driver(pf::UIDriver::Measurer::Pango) {
    // The resets come before all registrations: the image provider and the screen factory set
    // further down belong to these two services and would be lost if the order were turned round.
    ZRCoreServices::reset();
    ZRShellServices::reset();
    TVStat::resetForTesting();
    ZRViewController::resetSharedActivityViewForTesting();
    // Records an earlier test left alive share nothing with this test's.
    ZRUser::forgetRegisteredRecords();
    ZRMovie::forgetRegisteredRecords();

    // What the app's start-up sets.
    ZRSetUpGlobals();
    registerRichTextLayout();
    // A name without a picture gives an empty ZRPicture, so the size of a null image is never
    // read.
    ZRCoreServices::setNamedImageProvider([](const std::string& name) {
        auto image = pf::UIImage::imageNamed(name);
        return image ? ZRPicture{image, image->size()} : ZRPicture{};
    });
    UINavigationBar_BackgroundImage::install();
    screens = std::make_shared<RecordingScreenFactory>();
    ZRShellServices::setScreenFactory(screens);

    // Pictures through the real image cache.
    pf::unsetProxyEnvironment();
    imageCache = MCWebCacheManager::create();
    MCWebCacheManager::setSharedManager(imageCache);
    ZRWebImageCacheAdapter::registerService();

    // The app server: reachable, no version check due, the sign-in accepted.
    pf::ReachabilitySource::setShared(
        std::make_shared<pf::InjectedReachabilitySource>(pf::kReachabilityFlagsReachable));
    // The date is taken from the driver's clock, not the real one, and lies 3600 s before it.
    pf::UserDefaults::standard()->setObject(pf::Date::dateWithTimeIntervalSinceReferenceDate(driver.now() - 3600),
                                            kLastCheckVersionDateKey);
    // Numbering restarts for each test, so the ids in its frames do not depend on how many
    // requests earlier tests sent.
    NFSession::setNextRequestId(NFSession::kFirstRequestId);
    // When alloc gives null, the shared centre is used instead. Later methods use networkCenter
    // without checking it.
    networkCenter = NFNetworkCenter::alloc();
    if (!networkCenter) {
        networkCenter = NFNetworkCenter::sharedCenter();
    }
    // Replies must be in place before the sign-in below is sent. The demo seed has to bring its
    // own sign-in reply, as only the other branch scripts one.
    if (data == AppData::DemoSeed) {
        std::string error;
        EXPECT_TRUE(DemoSeed::load(appServer, pictureServer, &error)) << error;
    } else {
        appServer.setReply(kSignInCommand, signInReply());
    }
    auto hub = ZRClient::sharedClient();
    wireSharedClient(hub);
    EXPECT_TRUE(hub->signInWithAccount(std::string(kAccount), std::string(kPasswordHash)));
    // An EXPECT, because gtest's fatal ASSERT macros cannot be used in a constructor. After a
    // failed sign-in the set-up goes on, so later failures may be mere consequences of this one.
    EXPECT_TRUE(driver.loop().runMainUntil([this] { return signedIn(); }, 0))
        << "the sign-in was not accepted: " << appServer.acceptedCount() << " connections, " << appServer.frameCount()
        << " frames, " << appServer.frames(kSignInCommand).size() << " sign-ins";

    forgetSignInFeed();
    // Taken after the feed has been forgotten and before the test can send anything: whatever is
    // still out now is skipped by waitForAnswers.
    mRequestsOutAtStart = requestsOut();

    window = pf::UIView::create<pf::UIWindow>(gScreenBounds);
    window->setBackgroundColor(gColorBackground);
    navigation = pf::UIViewController::create<ZRNavigationController>();
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    driver.drain();
}

ShellScreenFixture::~ShellScreenFixture() {
    // A waiting overlay left showing leaves the screen first (it and its window hold each other until then).
    if (auto activityView = ZRViewController::sharedActivityView()) {
        activityView->dismiss();
    }
    // Five virtual seconds let animations and delayed calls end while the window and its screens
    // still exist.
    driver.settle(5);
    if (window) {
        window->setRootViewController(nullptr);
        window->setHidden(true);
    }
    navigation.reset();
    window.reset();
    driver.drain();
    pf::UIAlertView::reset();
    ZRViewController::resetSharedActivityViewForTesting();
    ZRPlayerView::resetSharedForTesting();

    // Signing out needs the network centre and the driver's loop, so it comes before the centre is
    // released. The loop is then idle before the release, and the main queue is drained after it.
    signOut();
    driver.loop().waitUntilIdle();
    networkCenter.reset();
    driver.loop().drainMain();
    MCWebCacheManager::setSharedManager(nullptr);
    imageCache.reset();
    // Work on other threads may queue calls on the main thread, and those may start work again, so
    // one pass is not enough. The picture server stops only after these rounds, with the cache
    // already let go.
    for (int i = 0; i < 3; ++i) {
        driver.loop().waitUntilIdle();
        driver.loop().drainMain();
    }
    pictureServer.stop();
    pf::UINavigationBar::setDrawHook({});
    pf::ReachabilitySource::setShared(nullptr);
    ZRShellServices::reset();
    ZRCoreServices::reset();
    TVStat::resetForTesting();
}

std::string ShellScreenFixture::goldens() {
    return std::string(KM_SOURCE_DIR) + "/app/tests/goldens";
}

void ShellScreenFixture::show(const std::shared_ptr<pf::UIViewController>& root) {
    navigation->setViewControllers({root}, false);
    driver.drain();
}

// Each turn first gives the servers up to 0.05 s of real time with the virtual clock standing, and
// moves that clock by 0.05 s only if the predicate still fails. With seconds at 0.1 there are at
// most two turns.
bool ShellScreenFixture::waitForServers(const std::function<bool()>& predicate, double seconds) {
    for (double waited = 0; waited < seconds && !predicate(); waited += 0.05) {
        if (!driver.loop().runMainUntil(predicate, 0, 0.05)) {
            driver.advance(0.05);
        }
    }
    // Virtual time is used up here, but a server thread may just be slow, so a last wait runs on
    // real time alone. The result is read again after the drain, which can change it.
    if (!predicate()) {
        waitForOutside(predicate);
    }
    driver.drain();
    return predicate();
}

// The condition has to hold after the main queue has been drained, not just once. All rounds share
// one real-time limit: with 10 s given and 4 s used when the drain undoes the condition, the next
// round gets 6 s.
bool ShellScreenFixture::waitForOutside(const std::function<bool()>& done, double realSeconds) {
    const auto start = std::chrono::steady_clock::now();
    const auto left = [&] {
        return realSeconds - std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (;;) {
        if (!driver.loop().runMainUntil(done, 0, std::max(0.0, left()))) {
            return false;
        }
        // What the other threads handed to the main thread meanwhile runs now; it may start more.
        driver.drain();
        if (done()) {
            return true;
        }
    }
}

bool ShellScreenFixture::waitForPictures(double realSeconds) {
    auto manager = imageCache ? imageCache->imageManager() : nullptr;
    if (!manager) {
        return true;
    }
    // A download stops counting once its answers are on their way to the main thread.
    const auto picturesIn = [&manager] { return manager->picturesIn(); };
    const auto start = std::chrono::steady_clock::now();
    // Settling can bring up views that start further downloads, so the manager is asked again
    // after it. The time already spent is taken off each round's allowance, so the rounds do not
    // each get the full time.
    do {
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!waitForOutside(picturesIn, realSeconds - spent)) {
            return false;
        }
        driver.settle(1);
    } while (!picturesIn());
    return true;
}

std::set<std::pair<std::uint32_t, std::uint32_t>> ShellScreenFixture::requestsOut() {
    std::set<std::pair<std::uint32_t, std::uint32_t>> out;
    // The lambda fills a local by reference, which holds only because performAndWait returns after
    // the lambda has run. Requests still unsent count as well as those on the route; without a
    // session the set is empty.
    networkCenter->performAndWait([&out](NFNetworkCenter& center) {
        if (const auto& session = center.session()) {
            for (const auto* packets : {&session->routingPackets(), &session->unsentPackets()}) {
                for (const auto& packet : *packets) {
                    out.emplace(packet->commandId(), packet->rid());
                }
            }
        }
    });
    return out;
}

bool ShellScreenFixture::waitForAnswers(double realSeconds) {
    // A request waits for its answer until the app server has taken its frame without answering it (nothing
    // scripted for it) or it was out before the test began (the sign-in's feed, forgotten). The pass of the network
    // thread that takes a request off the route hands its answer to the main thread.
    return waitForOutside(
        [this] {
            // The server's lists are read before the requests. A request whose frame arrives in
            // between is merely taken as still waiting, and the next check sees it.
            const auto unanswered = appServer.unseededFrames();
            const auto frames = appServer.frames();
            for (const auto& request : requestsOut()) {
                if (mRequestsOutAtStart.count(request)) {
                    continue;
                }
                const auto same = [&request](const pf::FakeAppServer::Frame& frame) {
                    return frame.command == request.first && frame.rid == request.second;
                };
                const bool arrived = std::any_of(frames.begin(), frames.end(), same);
                // Take request (40, 12). Not yet among the frames, it is waited for; among the
                // frames but not the unanswered ones, its reply is still to come, so it is waited
                // for too; in both lists, no reply will come and it is passed over.
                if (!arrived || std::none_of(unanswered.begin(), unanswered.end(), same)) {
                    return false;
                }
            }
            return true;
        },
        realSeconds);
}

bool ShellScreenFixture::fence(double seconds) {
    driver.advance(seconds);
    // Counted after the advance, which may itself send heartbeats: with 2 there already, the wait
    // ends at the third. All heartbeats are then cleared, so that a test looking at the frames
    // does not find this one.
    const std::size_t before = appServer.frames(ZRCommand::Heartbeat).size();
    networkCenter->sendPacket(ZRPacketHeartbeatSend::create());
    const bool arrived = waitForOutside([&] { return appServer.frames(ZRCommand::Heartbeat).size() > before; });
    appServer.clearFrames(ZRCommand::Heartbeat);
    return arrived;
}

void ShellScreenFixture::settle(double seconds) {
    driver.settle(seconds);
}

std::shared_ptr<ZRClient> ShellScreenFixture::client() const {
    return ZRClient::sharedClient();
}

void ShellScreenFixture::forgetSignInFeed() {
    // A model of another class makes the cast null; its data is then left alone, but the frames
    // are cleared all the same.
    auto feed = std::dynamic_pointer_cast<KMRecordModel>(client()->followingActivitiesModel());
    // The replies wait meanwhile, so the feed's is not handled before its request is dropped; virtual time stands.
    appServer.setHoldReplies(true);
    driver.loop().runMainUntil([this] { return !appServer.frames(kFollowedActivitiesCommand).empty(); }, 0);
    if (feed) {
        feed->clearAllData();
    }
    // Cleared only after the request has arrived, so a test that counts these frames starts from
    // none. Holding is switched off before the held replies go out, so replies to the test's own
    // requests are not kept back.
    appServer.clearFrames(kFollowedActivitiesCommand);
    appServer.setHoldReplies(false);
    appServer.releaseHeldReplies();
}

bool ShellScreenFixture::signedIn() const {
    const auto& user = ZRClient::sharedClient()->currentUser();
    // Having a user is not enough: it must also be authorised. The constructor waits on this.
    return user && user->isAuthorized();
}

void ShellScreenFixture::signOut() {
    auto hub = ZRClient::sharedClient();
    // Either one left over is reason to sign out. The wait below runs in both cases, so a test
    // that signed out by itself also gets its connection closed.
    if (hub->currentUser() || hub->authorizationInfo()) {
        hub->signOut();
    }
    // The network centre closes its connection a moment after a sign-out.
    driver.advance(2);
    driver.loop().waitUntilIdle();
    driver.loop().drainMain();
}

std::string ShellScreenFixture::servePicture(const std::string& path,
                                             const std::shared_ptr<const pf::UIImage>& picture) {
    auto png = pf::UIImagePNGRepresentation(picture);
    // The length is passed along because PNG data contains zero bytes, at which a plain C string
    // would end. A picture that cannot be encoded is served as an empty body with status 200.
    pictureServer.route(
        path, pf::FakeHttpServer::Response::text(
                  200, png ? std::string(reinterpret_cast<const char*>(png->bytes()), png->length()) : std::string()));
    return pictureServer.url(path);
}

std::vector<std::pair<std::string, int>> ShellScreenFixture::pageViews() const {
    std::vector<std::pair<std::string, int>> views;
    auto recorded = TVStat::telvanPageViews();
    if (!recorded) {
        return views;
    }
    for (size_t i = 0; i < recorded->count(); ++i) {
        auto entry = pf::as<pf::Array>(recorded->objectAtIndex(i));
        // Entries that are not a pair are left out, so positions may differ from the recorded
        // list. The number is cut to a whole one: 4.9 becomes 4.
        if (entry && entry->count() == 2) {
            views.emplace_back(entry->objectAtIndex(0)->stringValue(), int(entry->objectAtIndex(1)->doubleValue()));
        }
    }
    return views;
}

std::vector<std::string> ShellScreenFixture::events() const {
    std::vector<std::string> ids;
    // The lock is held for the whole loop, as the list is shared. A record that is not a
    // dictionary adds an empty text, which keeps positions equal to the recorded ones.
    std::lock_guard<std::recursive_mutex> guard(TVStatInternal::lock());
    for (const auto& record : TVStat::sharedInternal().lists.events) {
        auto dictionary = pf::as<pf::Dictionary>(record);
        ids.push_back(dictionary ? dictionary->textForKey("tag") : std::string());
    }
    return ids;
}

void ShellScreenFixture::expectGoldens(const std::string& name) {
    // This runs what is queued but does not settle, so a test that wants an animation finished
    // calls settle first. The text and the pixels are then taken from the same state.
    driver.drain();
    KM_EXPECT_TEXT_GOLDEN(goldens(), name, driver.describe());
    KM_EXPECT_GOLDEN(goldens(), name + "@2", pf::Renderer::render(2));
    driver.screenshot(name, 2);
}

} // namespace apptest
