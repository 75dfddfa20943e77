/*
 * Tests the QQ part of the social kit at two depths. The first fixture registers a recording
 * object as the QQ client interface, so a share ends at the request object and its fields can be
 * compared. The second prepares a bundle, a pasteboard directory and a local HTTP server, then
 * runs a whole login: a fake QQ app replies with a token, that token is posted to the server, and
 * the server's answer lands in the user store. Both depend on process-wide registrations and
 * singletons, which the constructors set up and the destructors take down again.
 */
#include "platform/base/OperationQueue.h"
#include "platform/device/OtherApps.h"
#include "platform/device/Pasteboard.h"
#include "platform/foundation/Literals.h"
#include "platform/net/ReachabilitySource.h"
#include "sdk/cloud/core/Nimbra.h"
#include "sdk/cloud/core/NimbraDomainManager.h"
#include "sdk/cloud/core/NimbraImpl.h"
#include "sdk/cloud/data/NimbraUser.h"
#include "sdk/cloud/stats/VUzudStatisticsManager.h"
#include "sdk/cloud/stats/VUzudStatisticsPoster.h"
#include "sdk/qq/Login/OpenApi.h"
#include "sdk/qq/Login/ZCWebViewLoadJs.h"
#include "sdk/qq/QQApi/QQApiInterfaceObject.h"
#include "sdk/qq/QQApi/QQApiObject.h"
#include "sdk/qq/ZCOSDKJSBridge.h"
#include "sdk/qq/tests/QQLoginFixture.h"
#include "sdk/social/login/VDSocialLoginSDK_mbaas.h"
#include "sdk/social/login/VDSocialSSOManager.h"
#include "sdk/social/module/NimbraAuthorization.h"
#include "sdk/social/qq/VDSocialQQAdapter.h"
#include "sdk/social/share/VDSocialShareQQ.h"
#include "sdk/social/store/VDSocialUserVector.h"
#include "sdk/social/tests/SocialClientShareSupport.h"

#include <gtest/gtest.h>

namespace {

using pf::FakeHttpServer;

// The QQ client interface, outside the system: it keeps the requests it is handed.
class RecordingQQApiInterfaceClass : public VDSocialQQApiInterfaceClass {
public:
    // Reports 0 and calls nothing back, so a test sees just what was handed over. Requests stay in
    // order of arrival, which lets a test pick the second share as sent[1].
    int sendReq(const std::shared_ptr<VDSocialQQBaseReq>& req) override {
        sent.push_back(req);
        return 0;
    }
    // Feeds the same vector as sendReq, so the size of sent counts both routes and does not tell
    // them apart.
    int SendReqToQZone(const std::shared_ptr<VDSocialQQBaseReq>& req) override { return sendReq(req); }
    bool handleOpenURL(const std::string&, std::weak_ptr<QQApiInterfaceDelegate>) override { return false; }
    std::vector<std::shared_ptr<VDSocialQQBaseReq>> sent;
};

// Unwraps in two steps: the adapter's request must be a VDSocialQQKitReq, and what it carries must
// be a SendMessageToQQReq. A mismatch at either step, or a null request, gives null, so the caller
// asserts on the result before using it.
std::shared_ptr<SendMessageToQQReq> kitRequest(const std::shared_ptr<VDSocialQQBaseReq>& req) {
    auto carried = std::dynamic_pointer_cast<VDSocialQQKitReq>(req);
    return carried ? std::dynamic_pointer_cast<SendMessageToQQReq>(carried->req()) : nullptr;
}

class SocialQQAdapterTest : public ::testing::Test, public socialtest::ClientShareFixture {
protected:
    SocialQQAdapterTest() {
        VDSocialQQAdapter::registerClasses();
        // Added after the adapter's own classes, so this object is the latest one registered under
        // its name when the test body starts.
        registered.add("QQApiInterface", qqInterface);
        VDSocialShareQQ::destroyQQ();
    }
    ~SocialQQAdapterTest() override {
        // Work still queued on the main loop runs first, while the sharer and the classes it may
        // use are still there.
        driver.drainMain();
        VDSocialShareQQ::destroyQQ();
        VDSocialQQAdapter::removeClasses();
    }
    std::shared_ptr<RecordingQQApiInterfaceClass> qqInterface = std::make_shared<RecordingQQApiInterfaceClass>();
};

TEST_F(SocialQQAdapterTest, QQShareBuildsTheKitsObjects) {
    // The data is the plain text "bytes", not an encoded picture. Finding it unchanged in the
    // image object shows that the caller's data is carried as given and not encoded anew from the
    // 20 x 10 picture. The preview is checked for presence alone.
    VDSocialShareQQ::shareQQ()->shareImageWithShareType("qqfriend", socialtest::noisePicture(20, 10),
                                                        pf::Data::create(std::string("bytes")), "t", "d", nullptr);
    ASSERT_EQ(qqInterface->sent.size(), 1u);
    auto request = kitRequest(qqInterface->sent[0]);
    ASSERT_TRUE(request);
    auto image = std::dynamic_pointer_cast<QQApiImageObject>(request->message());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->data(), "bytes");
    EXPECT_TRUE(image->previewImageData());
    EXPECT_EQ(image->title(), "t");
    EXPECT_EQ(image->description(), "d");

    VDSocialShareQQ::shareQQ()->shareWebPageWithShareType("qqfriend", "http://v.example/1", "title", "text", nullptr,
                                                          nullptr);
    ASSERT_EQ(qqInterface->sent.size(), 2u);
    request = kitRequest(qqInterface->sent[1]);
    ASSERT_TRUE(request);
    auto news = std::dynamic_pointer_cast<QQApiNewsObject>(request->message());
    ASSERT_TRUE(news);
    EXPECT_EQ(news->url(), "http://v.example/1");
    EXPECT_EQ(news->title(), "title");
    EXPECT_EQ(news->description(), "text");
}

// The authorization module logging in with QQ through the adapter: the real login session, its scripts and the
// QQ app's reply on the pasteboard.
class SocialQQLoginTest : public ::testing::Test, public socialtest::SocialFixture {
protected:
    SocialQQLoginTest() {
        std::string resources = home.file("resources");
        ::setenv("KM_RESOURCES_DIR", resources.c_str(), 1);
        const std::string built = KM_QQ_BUILT_PACKAGE;
        // Copies the built package's files into the bundle directory under the test's home, so the
        // login runs the built scripts from a place this test owns.
        for (const char* name : {"js.zip", "public_key.der", "local.html"}) {
            QQScriptFixture::write(resources + "/RidovevArizAzi_RUV_Evoruz.irizez/" + name,
                                   QQScriptFixture::read(built + "/" + name));
        }
        // The digits in the URL scheme are the same 100200 that the login test passes as the key
        // and expects back as client_id, so they have to change together. The two hosts are
        // loopback addresses, which keeps such requests on this machine.
        std::vector<std::pair<pf::Id, pf::Id>> info{
            {pf::str("CFBundleIdentifier"), pf::str("com.example.kemmo")},
            {pf::str("CFBundleDisplayName"), pf::str("Kemmo")},
            {pf::str("ZozirovJsUpdateHost"), pf::str("127.0.0.1:9")},
            {pf::str(kZCWebPortalInfoKey), pf::str("http://127.0.0.1/")},
            {pf::str("CFBundleURLTypes"),
             pf::arr({pf::dict({{"CFBundleURLSchemes", pf::arr({pf::str("zozirov100200")})}})})}};
        EXPECT_TRUE(pf::PropertyList::writeToFile(pf::Dictionary::create(std::move(info)), resources + "/Info.plist"));
        // The directory variable and the plist are both in place before the reset, so the main
        // bundle seen from here on is the test's.
        pf::Bundle::resetMain();
        pf::Pasteboard::setDirectory(home.file("Pasteboards"));

        VUzudStatisticsManager::resetSharedInstance();
        nimbra::resetNimbraKeys();
        Nimbra::initWithApiKey(std::string("module-key"));
        NimbraAuthorization::registerModuleClass();
        VDSocialQQAdapter::registerClasses();
        // Stands for the conversion: whatever is posted, the answer is social-token for user 42.
        // Its expires_in of 7776000 seconds is 90 days (7776000 / 86400), so the token is far from
        // expiry when the test checks it.
        server.route("POST", "/social/oauth/2.0/token", [](const FakeHttpServer::Request&) {
            return FakeHttpServer::Response::text(
                200, R"({"access_token":"social-token","expires_in":7776000,"session_key":"sk",)"
                     R"("session_secret":"ss","name":"Nick","social_uid":"42","media_uid":"m42"})");
        });
        server.setDefaultHandler([](const FakeHttpServer::Request&) {
            return FakeHttpServer::Response::text(200, R"({"social_uid":"42","username":"Nick"})");
        });
        pf::OtherApps::setOwnAppHandler([](const std::string& url) { VDSocialLoginSDK_mbaas::handleOpenURL(url); });
    }
    ~SocialQQLoginTest() override {
        // The order counts: with the server stopped, background operations run out, and only then
        // is the main loop drained, so results they posted to it are handled before the singletons
        // go. Draining first could leave a callback for a later test.
        server.stop();
        NimbraImpl::backgroundQueue()->waitUntilAllOperationsAreFinished();
        driver.drainMain();
        VDSocialSSOManager::destroyManager();
        OpenApi::clearParam();
        ZCWebViewLoadJs::clear();
        if (auto shared = ZCOSDKJSBridge::shareInstance()) shared->deinit();
        NimbraAuthorization::resetSharedInstance();
        pf::ClassRegistry::removeClass("NimbraAuthorization");
        VDSocialQQAdapter::removeClasses();
        VUzudStatisticsManager::resetSharedInstance();
        nimbra::resetNimbraKeys();
        pf::Pasteboard::setDirectory("");
        ::unsetenv("KM_RESOURCES_DIR");
        pf::Bundle::resetMain();
    }

    // Members are initialised before the constructor body but after the base classes, so the
    // inherited server already has its port here, and both keys are set before Nimbra is
    // initialised.
    socialtest::InfoKey nimbraDomain{NimbraDomainManager::kNimbraDomainKey, server.url("/")};
    socialtest::InfoKey statistics{VUzudStatisticsPoster::kReceiverHostKey,
                                   "127.0.0.1:" + std::to_string(server.port())};
};

TEST_F(SocialQQLoginTest, LoginThroughTheQQAppStoresTheConvertedToken) {
    FakeLoginApp qq({"mqqOpensdkSSoLogin", "mqqopensdkapiV2"});
    // These values differ from the server's 42 and social-token, so the checks below can tell
    // which side a value came from.
    qq.reply = pf::dict({{"openid", pf::str("QQOPEN")}, {"access_token", pf::str("QQTOKEN")}});
    auto module = std::dynamic_pointer_cast<NimbraAuthorization>(Nimbra::getAuthorization());
    ASSERT_TRUE(module);
    driver.drainMain();
    module->enableQQSSOWithQQApiKey(std::string("100200"));

    std::vector<std::shared_ptr<NimbraUser>> users;
    std::vector<std::pair<int, std::string>> failures;
    module->authorizeWithPlatform(
        std::string("qqdenglu"), std::nullopt, 2, false, [] {},
        [&](int code, const std::string& message) { failures.emplace_back(code, message); },
        [&](const std::shared_ptr<NimbraUser>& user) { users.push_back(user); });
    // Waits for either outcome, so a failed login ends the wait at once and is reported by the
    // next check instead of by a timeout.
    ASSERT_TRUE(driver.runMainUntil([&] { return !users.empty() || !failures.empty(); }));
    EXPECT_TRUE(failures.empty());
    ASSERT_EQ(qq.opened.size(), 1u);
    ASSERT_TRUE(qq.request);
    EXPECT_EQ(qq.request->textForKey("client_id"), "100200");
    // Position 0 means the scope begins with get_user_info; a scope without it would give npos.
    EXPECT_EQ(qq.request->textForKey("scope").find("get_user_info"), 0u);

    // The session's token went to the conversion; the converted one is stored.
    FakeHttpServer::Request conversion;
    // Keeps the last matching request. If none was made, the body stays empty and both searches
    // below fail.
    for (const auto& request : server.requests())
        if (request.path == "/social/oauth/2.0/token") conversion = request;
    EXPECT_NE(conversion.body.find("media_token=QQTOKEN"), std::string::npos);
    EXPECT_NE(conversion.body.find("media_uid=QQOPEN"), std::string::npos);
    EXPECT_TRUE(module->isAuthorizationInfoValidWithPlatform(std::string("qqdenglu")));
    auto stored = VDSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType("qqdenglu");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->access_token, "social-token");
}

} // namespace
