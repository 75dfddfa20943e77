/*
 * Drives a WeChat share from the request to the client's answer, with fake classes registered in
 * place of the WeChat SDK. share() starts a share, runs the main loop until the fake API has
 * recorded a request, and returns an Outcome that the result block fills in later. answer() then
 * plays the client's return by opening a URL through the facade, which makes the block run. Tests
 * therefore call share(), look at lastReq(), call answer() and only then read the outcome. The
 * sharing object is process-wide, so the fixture destroys it on both sides of each test.
 */
#include "platform/foundation/Literals.h"
#include "sdk/social/core/VDSocialError.h"
#include "sdk/social/share/VDSocialShareSDK_mbaas.h"
#include "sdk/social/share/VDSocialShareWX.h"
#include "sdk/social/tests/SocialClientShareSupport.h"

#include <gtest/gtest.h>

namespace {

using socialtest::Outcome;

class SocialShareWXTest : public ::testing::Test, public socialtest::ClientShareFixture {
protected:
    SocialShareWXTest() {
        // Drops a sharing object left by an earlier test, so that the first shareWX() call here
        // comes after the fakes below are registered.
        VDSocialShareWX::destroyWX();
        registered.add("WXApi", wx)
            .add("WXMediaMessage", std::make_shared<socialtest::FakeWXMessageClass>())
            .add("WXWebpageObject", std::make_shared<socialtest::FakeWXWebpageClass>())
            .add("WXImageObject", std::make_shared<socialtest::FakeWXImageClass>())
            .add("WXEmoticonObject", std::make_shared<socialtest::FakeWXEmoticonClass>())
            .add("SendMessageToWXReq", std::make_shared<socialtest::FakeWXReqClass>())
            .add("SendMessageToWXResp", std::make_shared<socialtest::FakeWXRespClass>());
    }
    ~SocialShareWXTest() override {
        // Work still queued on the main loop may use the sharing object or the fixture's members.
        // It has to run now, because members and base classes are destroyed right after this body.
        driver.drainMain();
        VDSocialShareWX::destroyWX();
    }
    // Returns as soon as the request is out, so the outcome normally still has no calls; answer()
    // brings the result. Pass expectSend as false when no request should go out, because the wait
    // would otherwise fail the test.
    std::shared_ptr<Outcome> share(const std::string& platform, const std::shared_ptr<VDSocialShareContent>& content,
                                   bool expectSend = true) {
        auto outcome = std::make_shared<Outcome>();
        // Taken before the call so that a request sent at once is counted too: with 2 requests
        // already recorded, the wait ends when the size reaches 3.
        std::size_t before = wx->sent.size();
        VDSocialShareWX::shareWX()->shareToWXWithPlatformType(platform, content, socialtest::recordInto(outcome));
        if (expectSend) {
            EXPECT_TRUE(driver.runMainUntil([&] { return wx->sent.size() > before; }));
        }
        driver.drainMain();
        return outcome;
    }
    // The WeChat client returns with that answer through the facade's dispatch.
    void answer(std::shared_ptr<VDSocialWXBaseResp> resp) {
        // The answer has to be in place before the URL is opened, since opening the URL is what
        // delivers it. The drain afterwards lets the result block run before the caller reads the
        // outcome.
        wx->answer = std::move(resp);
        VDSocialShareSDK_mbaas::handleOpenURL("zozirov200000017://response");
        driver.drainMain();
    }
    // Needs at least one recorded request, as back() on an empty container is undefined.
    std::shared_ptr<socialtest::FakeWXReq> lastReq() { return wx->sent.back(); }
    // Builds content for an image share. The image may be a picture, raw data, a link as text, or
    // an unsupported kind such as a number; without a thumb the entry has no "thumb_image" key at
    // all.
    static std::shared_ptr<VDSocialShareContent> imageContent(pf::Id image,
                                                              std::shared_ptr<const pf::UIImage> thumb = nullptr) {
        auto content = webContent();
        auto entry = pf::mutableDict({{"source_image", std::move(image)}});
        if (thumb) {
            // The cast only drops const so that the picture can be stored as a dictionary value.
            entry->setObject(std::const_pointer_cast<pf::UIImage>(thumb), "thumb_image");
        }
        content->imageObjects()->addObject(entry);
        content->setShareToAPPContentType(1);
        return content;
    }

    // Initialised before the constructor body runs, which is why the body can already register it
    // as "WXApi".
    std::shared_ptr<socialtest::FakeWXApiClass> wx = std::make_shared<socialtest::FakeWXApiClass>();
};

// Each row gives the scene expected for a platform and how the client's errCode is reported. The
// -2 answer ends with status 2 and no error, while -3 ends with status 1 and an error whose code
// is 1005.
TEST_F(SocialShareWXTest, WebPageScenesAndAnswers) {
    struct Case {
        const char* platform;
        int scene;
        int errCode;
        int status;
        long code;
    };
    const std::vector<Case> cases = {
        {"weixin_session", 0, 0, 0, 0},
        {"weixin_timeline", 1, -2, 2, 0},
        {"weixin_timeline", 1, -3, 1, 1005},
    };
    for (const auto& c : cases) {
        auto thumb = socialtest::noisePicture(20, 10);
        auto content = webContent();
        content->addImageWithThumbImageImageUrl(thumb, std::string("http://127.0.0.1:1/unused.jpg"));
        auto outcome = share(c.platform, content);
        auto req = lastReq();
        EXPECT_EQ(req->scene, c.scene) << c.platform;
        EXPECT_FALSE(req->bText);
        ASSERT_TRUE(req->message);
        EXPECT_EQ(req->message->title, "title");
        EXPECT_EQ(req->message->desc, "text");
        auto page = std::dynamic_pointer_cast<socialtest::FakeWXWebpage>(req->message->media);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->url, "http://s.example/c");
        // A picture as small as 20x10 travels as JPEG data at quality 1.0. Larger ones go out as
        // thumbImage instead, which ImageSharesAndThumbnails checks.
        EXPECT_EQ(req->message->thumbData->view(), pf::UIImageJPEGRepresentation(thumb, 1.0)->view());
        // The switch names WeChat sharing from the moment the request is sent until the answer has
        // been handled, and then goes back to none.
        EXPECT_EQ(VDSocialConfig::currentConfig()->handleApp, VDSocialHandleAppWeixinShare);
        answer(std::make_shared<socialtest::FakeWXResp>(c.errCode));
        EXPECT_EQ(VDSocialConfig::currentConfig()->handleApp, VDSocialHandleAppNone);
        ASSERT_EQ(outcome->calls, 1) << c.errCode;
        EXPECT_EQ(outcome->status, c.status) << c.errCode;
        EXPECT_EQ(outcome->platform, c.platform);
        // A missing error reads as code 0, so one check serves the rows with and without an error.
        EXPECT_EQ(outcome->error ? outcome->error->code() : 0, c.code);
        if (outcome->error) {
            EXPECT_EQ(outcome->error->localizedDescription(), "微信分享发生错误");
        }
    }
    // Only the success is counted, with the content's own link.
    ASSERT_TRUE(driver.runMainUntil([&] { return statisticsLinks().size() == 1; }));
    driver.drainMain();
    EXPECT_EQ(statisticsLinks(), std::vector<std::string>{"http://v.example/1"});
    // An answer of another kind reports nothing and drops the block.
    auto outcome = share("weixin_session", webContent());
    answer(std::make_shared<socialtest::FakeWXOtherResp>());
    // This success would reach the block if it were still held; calls staying at 0 shows that the
    // previous answer dropped it.
    answer(std::make_shared<socialtest::FakeWXResp>(0));
    EXPECT_EQ(outcome->calls, 0);
    EXPECT_FALSE(VDSocialShareWX::shareWX()->hasCallback());
}

// With neither a picture in the content nor an app icon, the share falls back to a text request
// made of the text, a space and the link.
TEST_F(SocialShareWXTest, WithoutAnyThumbnailATextRequest) {
    setConversionReply(R"({"error_code":9,"error_msg":"down"})");
    share("weixin_session", webContent());
    EXPECT_TRUE(lastReq()->bText);
    EXPECT_EQ(lastReq()->text, "text http://v.example/1"); // the conversion failed: the own link
    EXPECT_FALSE(lastReq()->message);
    EXPECT_EQ(lastReq()->scene, 0);

    // The bundle now names an icon file, so the same content becomes a media message with that 6x4
    // icon as its thumbnail.
    socialtest::OwnBundle bundle(home, pf::dict({{"CFBundleIconFile", pf::str("icon.png")}}), {"icon.png"});
    setConversionReply(R"({"url":"http://s.example/c"})");
    share("weixin_timeline", webContent());
    EXPECT_FALSE(lastReq()->bText);
    ASSERT_TRUE(lastReq()->message->thumbImage);
    EXPECT_EQ(lastReq()->message->thumbImage->size(), (pf::CGSize{6, 4}));
}

// The platform decides how the same GIF is sent: as an emoticon object to a session, as an image
// object to the timeline. The bytes are passed on unchanged in both cases.
TEST_F(SocialShareWXTest, ImageSharesAndThumbnails) {
    auto gif = socialtest::pixelGif();
    struct Case {
        const char* platform;
        bool emoticon;
        int scene;
    };
    for (const Case& c : {Case{"weixin_session", true, 0}, Case{"weixin_timeline", false, 1}}) {
        share(c.platform, imageContent(gif));
        auto req = lastReq();
        EXPECT_EQ(req->scene, c.scene);
        EXPECT_FALSE(req->bText);
        EXPECT_EQ(req->message->desc, "text,http://v.example/1");
        if (c.emoticon) {
            auto emoticon = std::dynamic_pointer_cast<socialtest::FakeWXEmoticon>(req->message->media);
            ASSERT_TRUE(emoticon) << c.platform;
            EXPECT_EQ(emoticon->data->view(), gif->view());
        } else {
            auto image = std::dynamic_pointer_cast<socialtest::FakeWXImage>(req->message->media);
            ASSERT_TRUE(image) << c.platform;
            EXPECT_EQ(image->data->view(), gif->view());
        }
        // The entry has no thumbnail of its own, so a 1x1 one is made from the GIF data.
        EXPECT_EQ(socialtest::pictureSize(req->message->thumbData), (pf::CGSize{1, 1}));
    }
    // Large thumbnails are set as scaled pictures.
    struct Size {
        int width, height;
        pf::CGSize scaled;
    };
    // Both sizes end with a longer side of 200 and keep their proportions: 400x300 is divided by 2
    // and 300x600 by 3.
    for (const Size& s : {Size{400, 300, {200, 150}}, Size{300, 600, {100, 200}}}) {
        auto picture = socialtest::noisePicture(s.width, s.height);
        share("weixin_timeline", imageContent(std::const_pointer_cast<pf::UIImage>(picture)));
        auto message = lastReq()->message;
        ASSERT_TRUE(message->thumbImage);
        EXPECT_FALSE(message->thumbData);
        EXPECT_EQ(message->thumbImage->size(), s.scaled);
        auto image = std::dynamic_pointer_cast<socialtest::FakeWXImage>(message->media);
        // Only the thumbnail is scaled; the shared picture keeps its full size.
        EXPECT_EQ(socialtest::pictureSize(image->data), (pf::CGSize{float(s.width), float(s.height)}));
    }
    // A picture fetched by its link keeps the share's platform.
    auto outcome = share("weixin_session", imageContent(pf::str(imageURL("/img/pic.gif"))));
    EXPECT_EQ(lastReq()->scene, 0);
    EXPECT_TRUE(std::dynamic_pointer_cast<socialtest::FakeWXEmoticon>(lastReq()->message->media));
    answer(std::make_shared<socialtest::FakeWXResp>(0));
    EXPECT_EQ(outcome->platform, "weixin_session");
    // A failed fetch goes on without image data.
    share("weixin_timeline", imageContent(pf::str("http://127.0.0.1:1/none.gif")));
    auto image = std::dynamic_pointer_cast<socialtest::FakeWXImage>(lastReq()->message->media);
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->data);
    // An entry of another kind, or no entry: nothing sent, nothing reported.
    std::size_t sent = wx->sent.size();
    auto other = share("weixin_session", imageContent(pf::num(1)), false);
    auto bare = webContent();
    bare->setContentType(1);
    auto none = share("weixin_session", bare, false);
    auto page = webContent();
    page->imageObjects()->addObject(pf::mutableDict({{"source_image", pf::num(1)}}));
    auto otherPage = share("weixin_session", page, false);
    EXPECT_EQ(wx->sent.size(), sent);
    EXPECT_EQ(other->calls + none->calls + otherPage->calls, 0);
}

TEST_F(SocialShareWXTest, OpenURLAlwaysResetsTheSwitch) {
    EXPECT_TRUE(VDSocialShareWX::shareWX()->isWXAppInstalled());
    EXPECT_TRUE(VDSocialShareWX::shareWX()->isWXAppSupportApi());
    // The return value is the fake API's own answer, and the switch is reset even when the API
    // refuses the URL.
    for (bool accepts : {true, false}) {
        wx->accepts = accepts;
        VDSocialConfig::currentConfig()->handleApp = VDSocialHandleAppWeixinShare;
        EXPECT_EQ(VDSocialShareWX::shareWX()->handleOpenURL("zozirov200000017://x"), accepts);
        EXPECT_EQ(VDSocialConfig::currentConfig()->handleApp, VDSocialHandleAppNone);
    }
    // Without a block a failed answer is shown.
    VDSocialShareWX::shareWX()->onResp(std::make_shared<socialtest::FakeWXResp>(-5));
    ASSERT_EQ(alerts->alerts.size(), 1u);
    EXPECT_EQ(alerts->alerts[0].message, "错误ID:1005\n错误信息:微信分享发生错误");
}

} // namespace
