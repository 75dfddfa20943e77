#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/shell/ZRScreenFactory.h"
#include "app/shell/ZRShellServices.h"
#include "app/testing/ShellScreenFixture.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRUser.h"
#include "core/network/NFNetworkCenter.h"
#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketCheckVersionSend.h"
#include "core/packets/ZRPacketSendDelegate.h"
#include "core/services/ZRCoreServices.h"
#include "core/services/ZRRichTextInterface.h"
#include "core/services/ZRWebImageCacheInterface.h"
#include "media/cache/MCWebCacheManager.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UINavigationBar.h"
#include "platform/ui/kit/UIWindow.h"
#include "sdk/analytics/telvan/TVStat.h"
#include "widgets/text/UIRichText.h"

using apptest::ShellScreenFixture;

namespace {

// The fixture sets the app up as its start-up does, on a signed-in hub.
TEST(ShellScreenFixture, SetsTheAppUpSignedInOnTheLoopbackServer) {
    ShellScreenFixture fx;
    EXPECT_TRUE(fx.signedIn());
    const auto signIns = fx.appServer.frames(ShellScreenFixture::kSignInCommand);
    ASSERT_EQ(signIns.size(), 1u);
    auto body = pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(signIns[0].body));
    ASSERT_TRUE(body);
    EXPECT_EQ(body->textForKey("userName"), "13800000000");
    auto user = ZRCoreServices::currentUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->userId(), ShellScreenFixture::kSignedInUserId);
    EXPECT_EQ(user->nickName().value_or(""), ShellScreenFixture::kSignedInNickName);

    // The start-up's globals, rich text, named pictures, bar drawing and screens.
    EXPECT_EQ(gScreenBounds, pf::CGRectMake(0, 0, 320, 568));
    EXPECT_TRUE(std::dynamic_pointer_cast<UIRichText>(ZRCoreServices::makeRichText("hello")));
    auto avatar = ZRCoreServices::imageNamed("mine_icon_avatar.png");
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar.image, pf::UIImage::imageNamed("mine_icon_avatar.png"));
    EXPECT_EQ(ZRShellServices::screenFactory(), fx.screens);
    EXPECT_EQ(fx.window->rootViewController(), fx.navigation);
    EXPECT_TRUE(fx.window->isKeyWindow());

    // Analytics read back: events, and no page view yet.
    TVStat::beginEvent("USER_LOGIN");
    fx.driver.advance(2);
    TVStat::endEvent("USER_LOGIN");
    fx.driver.drain();
    EXPECT_EQ(fx.events(), std::vector<std::string>{"USER_LOGIN"});
    EXPECT_TRUE(fx.pageViews().empty());

    fx.signOut();
    EXPECT_FALSE(fx.signedIn());
}

class PictureDelegate : public ZRWebImageDelegate {
public:
    void webImageManagerDidFinishWithImage(const ZRPicture& image) override { picture = image; }
    void webImageManagerDidFailWithError(const std::string& error) override { failure = error; }
    ZRPicture picture;
    std::string failure;
};

TEST(ShellScreenFixture, ServesPicturesThroughTheImageCache) {
    ShellScreenFixture fx;
    pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(40, 30), true, 1);
    pf::CGContextSetFillColorWithColor(pf::UIGraphicsGetCurrentContext(), pf::UIColor::colorWithRed(0, 0.5f, 1, 1));
    pf::CGContextFillRect(pf::UIGraphicsGetCurrentContext(), pf::CGRectMake(0, 0, 40, 30));
    auto url = fx.servePicture("/avatar/7.png", pf::UIGraphicsEndImageContextTakingImage());
    EXPECT_EQ(url.rfind("http://127.0.0.1:", 0), 0u);

    auto cache = ZRCoreServices::webImageCache();
    ASSERT_TRUE(cache);
    auto delegate = std::make_shared<PictureDelegate>();
    cache->loadImageWithURLString(url, delegate);
    ASSERT_TRUE(fx.driver.loop().runMainUntil([&] { return delegate->picture || !delegate->failure.empty(); }, 0));
    ASSERT_TRUE(delegate->picture) << delegate->failure;
    EXPECT_EQ(delegate->picture.size, pf::CGSizeMake(40, 30));
}

// Runs the action on the main thread once virtual time has moved `seconds` on.
std::shared_ptr<pf::Timer> after(ShellScreenFixture& fx, double seconds, std::function<void()> action) {
    auto timer = pf::Timer::create(fx.driver.now() + seconds, 0, false,
                                   [action = std::move(action)](pf::Timer&) { action(); });
    pf::RunLoop::main()->addTimer(timer, pf::kRunLoopCommonModes);
    return timer;
}

// Counts the answers.
class AnswerRecorder : public ZRPacketSendDelegate {
public:
    void packetDidReceiveResponse(const std::shared_ptr<ZRPacketSendBase>&,
                                  const std::shared_ptr<ZRPacketRecvBase>&) override {
        ++answers;
    }
    int answers = 0;
};

// A request that a timer sends within the fence's time has arrived when the fence returns, however long the app
// server takes to read it; the fence's own heartbeat is not left among the frames.
TEST(ShellScreenFixture, AFenceReturnsOnlyOnceEveryRequestSentBeforeItHasArrived) {
    ShellScreenFixture fx;
    fx.appServer.setHoldReplies(true);
    auto timer = after(fx, 0.8, [&] { fx.networkCenter->sendPacket(ZRPacketCheckVersionSend::create()); });
    ASSERT_TRUE(fx.fence());
    EXPECT_EQ(fx.appServer.frames(ZRCommand::CheckVersion).size(), 1u);
    EXPECT_TRUE(fx.appServer.frames(ZRCommand::Heartbeat).empty());
    fx.appServer.setHoldReplies(false);
    fx.appServer.releaseHeldReplies();
}

// The answer to a request is handled when the wait ends.
TEST(ShellScreenFixture, WaitingForAnswersEndsOnceEveryAnswerIsHandled) {
    ShellScreenFixture fx;
    fx.appServer.setReply(ZRCommand::CheckVersion, R"({"response_header":{"status":0,"errorInfo":""},"response":{}})");
    auto recorder = std::make_shared<AnswerRecorder>();
    const auto ask = [&] {
        auto packet = ZRPacketCheckVersionSend::create();
        packet->setDelegate(recorder);
        fx.networkCenter->sendPacket(packet);
    };
    ask();
    ASSERT_TRUE(fx.waitForAnswers());
    EXPECT_EQ(recorder->answers, 1);
    EXPECT_EQ(fx.appServer.frames(ZRCommand::CheckVersion).size(), 1u);
}

// An answer still on its way once the virtual time given has passed (a busy machine's sockets and threads) is waited
// for in real time, virtual time standing: here no virtual time is given, and the answer leaves the server only when
// the wait has begun.
TEST(ShellScreenFixture, WaitingForServersGoesOnPastItsVirtualTimeForAnAnswerOnItsWay) {
    ShellScreenFixture fx;
    fx.appServer.setReply(ZRCommand::CheckVersion, R"({"response_header":{"status":0,"errorInfo":""},"response":{}})");
    fx.appServer.setHoldReplies(true);
    auto recorder = std::make_shared<AnswerRecorder>();
    auto packet = ZRPacketCheckVersionSend::create();
    packet->setDelegate(recorder);
    fx.networkCenter->sendPacket(packet);
    ASSERT_TRUE(fx.appServer.waitFor([&] { return fx.appServer.frames(ZRCommand::CheckVersion).size() == 1; }));
    const double start = fx.driver.loop().now();
    bool released = false;
    EXPECT_TRUE(fx.waitForServers(
        [&] {
            if (!released) {
                released = true;
                fx.appServer.setHoldReplies(false);
                fx.appServer.releaseHeldReplies();
            }
            return recorder->answers == 1;
        },
        0));
    EXPECT_EQ(fx.driver.loop().now(), start);
}

// Tells of one picture's load, and asks for a second picture once the first is in.
class ChainedPictures : public ZRWebImageDelegate, public std::enable_shared_from_this<ChainedPictures> {
public:
    void webImageManagerDidFinishWithImage(const ZRPicture& image) override {
        pictures.push_back(image);
        if (!next.empty()) {
            ZRCoreServices::webImageCache()->loadImageWithURLString(std::exchange(next, std::string()),
                                                                     weak_from_this());
        }
    }
    void webImageManagerDidFailWithError(const std::string&) override { ++failures; }
    std::vector<ZRPicture> pictures;
    int failures = 0;
    std::string next;
};

// The wait for pictures ends once every view that asked has its answer: also a picture asked for when another came
// in, and a missing one.
TEST(ShellScreenFixture, WaitingForPicturesEndsOnceEveryLoadIsAnswered) {
    ShellScreenFixture fx;
    const auto picture = [](pf::CGFloat width) {
        pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(width, 10), true, 1);
        return pf::UIGraphicsEndImageContextTakingImage();
    };
    auto cache = ZRCoreServices::webImageCache();
    ASSERT_TRUE(cache);
    auto chained = std::make_shared<ChainedPictures>();
    chained->next = fx.servePicture("/second.png", picture(30));
    auto missing = std::make_shared<ChainedPictures>();
    cache->loadImageWithURLString(fx.servePicture("/first.png", picture(20)), chained);
    cache->loadImageWithURLString(fx.pictureServer.url("/missing.png"), missing);
    ASSERT_TRUE(fx.waitForPictures());
    ASSERT_EQ(chained->pictures.size(), 2u);
    EXPECT_EQ(chained->pictures[0].size, pf::CGSizeMake(20, 10));
    EXPECT_EQ(chained->pictures[1].size, pf::CGSizeMake(30, 10));
    EXPECT_TRUE(missing->pictures.empty());
    EXPECT_EQ(missing->failures, 1);
    EXPECT_EQ(fx.imageCache->imageManager()->waitingLoads(), 0u);
    EXPECT_EQ(fx.imageCache->imageManager()->runningDownloads(), 0u);
}

// With the demo seed the hub signs in as the seed's account, the seed answers every frame the sign-in brings, and the
// picture server serves the seed's media from the build's media folder.
TEST(ShellScreenFixture, TheDemoSeedSignsInItsAccountAndServesItsMedia) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    ASSERT_TRUE(fx.signedIn());
    auto user = ZRCoreServices::currentUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->userId(), ShellScreenFixture::kSignedInUserId);
    EXPECT_EQ(user->nickName().value_or(""), apptest::DemoSeed::kNickName);
    ASSERT_TRUE(user->avatarURL());
    EXPECT_EQ(*user->avatarURL(), fx.pictureServer.url("/a/avatar7.jpg")) << "the media server's address filled in";
    fx.settle();
    EXPECT_TRUE(fx.appServer.unseededFrames().empty());

    // A sized picture address loads through the image cache (the query is the picture service's, not a path).
    auto delegate = std::make_shared<PictureDelegate>();
    ZRCoreServices::webImageCache()->loadImageWithURLString(user->avatarURLForSize(40).value_or(""), delegate);
    ASSERT_TRUE(fx.driver.loop().runMainUntil([&] { return delegate->picture || !delegate->failure.empty(); }, 0));
    ASSERT_TRUE(delegate->picture) << delegate->failure;
    EXPECT_EQ(delegate->picture.size, pf::CGSizeMake(160, 160));

    // The handler reads files below the folder, and nothing else.
    const auto handler = apptest::DemoSeed::mediaHandler(apptest::DemoSeed::mediaFolder());
    const auto clip = pf::FileUtil::readFile(apptest::DemoSeed::mediaFolder() + "/v/clip1.mp4");
    ASSERT_TRUE(clip && !clip->empty());
    const struct {
        const char* method;
        const char* path;
        int status;
        const char* type; // of a file found
    } cases[] = {
        {"GET", "/v/clip1.mp4", 200, "video/mp4"},
        {"HEAD", "/a/avatar21.jpg", 200, "image/jpeg"},
        {"GET", "/m/calm.m4a", 200, "audio/mp4"},
        {"GET", "/v/missing.mp4", 404, ""},
        {"GET", "/", 404, ""},
        {"GET", "/v", 404, ""},
        {"GET", "/v/", 404, ""},
        {"GET", "/v/../../../demo/seed.json", 404, ""},
        {"GET", "/..", 404, ""},
        {"GET", "//v/clip1.mp4", 404, ""},
        {"GET", "v/clip1.mp4", 404, ""},
        {"PUT", "/v/clip1.mp4", 404, ""},
        {"POST", "/a/avatar21.jpg", 404, ""},
    };
    for (const auto& c : cases) {
        pf::FakeHttpServer::Request request;
        request.method = c.method;
        request.path = c.path;
        const auto response = handler(request);
        EXPECT_EQ(response.status, c.status) << c.method << " " << c.path;
        if (c.status == 200) {
            EXPECT_EQ(response.headers.get("Content-Type"), c.type) << c.method << " " << c.path;
        }
    }
    pf::FakeHttpServer::Request get;
    get.method = "GET";
    get.path = "/v/clip1.mp4";
    EXPECT_EQ(handler(get).body, *clip);
}

// The shell's registrations are forgotten between tests: this one leaves a factory behind, the next finds none.
TEST(ShellServices, ATestMayLeaveItsScreenFactory) {
    auto factory = std::make_shared<apptest::RecordingScreenFactory>();
    ZRShellServices::setScreenFactory(factory);
    EXPECT_EQ(ZRShellServices::screenFactory(), factory);
}

TEST(ShellServices, TheNextTestFindsNoScreenFactory) {
    EXPECT_FALSE(ZRShellServices::screenFactory());
}

TEST(ShellServices, TheRecordingFactoryMakesEveryScreenAndKnowsItsUserCentres) {
    ShellScreenFixture fx;
    auto& screens = *fx.screens;
    auto home = screens.makeHomeScreen();
    auto mine = screens.makeMineScreen();
    auto own = screens.makeMyUserCenter();
    auto other = screens.makeOtherUserCenter(ZRUser::initWithUserId(12));
    auto named = screens.makeOtherUserCenter(ZRUser::initWithNickName("Ann"));
    auto terms = screens.makeTermsScreen();
    EXPECT_EQ(screens.requests,
              (std::vector<std::string>{"home", "mine", "my centre", "centre 12", "centre @Ann", "terms"}));
    EXPECT_STREQ(home->className(), "KMHomeViewController");
    EXPECT_STREQ(mine->className(), "KMMineViewController");
    EXPECT_STREQ(own->className(), "MyUserCenterViewController");
    EXPECT_STREQ(other->className(), "OtherUserCenterViewController");
    EXPECT_STREQ(terms->className(), "TermsViewController");
    EXPECT_FALSE(screens.userOfUserCenter(*home));
    EXPECT_FALSE(screens.userOfUserCenter(*fx.navigation));
    ASSERT_TRUE(screens.userOfUserCenter(*own));
    EXPECT_EQ(screens.userOfUserCenter(*own)->userId(), ShellScreenFixture::kSignedInUserId);
    EXPECT_EQ(screens.userOfUserCenter(*other)->userId(), 12u);
    EXPECT_EQ(screens.userOfUserCenter(*named)->nickName().value_or(""), "Ann");
}

} // namespace
