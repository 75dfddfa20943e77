/*
 * Drives VDSocialShareQQ against fake QQ client classes registered under the names it looks up. A
 * share builds a request object and hands it to the fake client, which lists it in sent with its
 * route; the client's answer comes back later as an opened URL, and the stored block then fills an
 * Outcome. In between, the block and the handleApp switch are the state that ties the two halves
 * together. The tests cover both routes, the answer codes, refused requests, preview sizes,
 * fetched images and the application icon.
 */
#include "platform/foundation/Literals.h"
#include "sdk/social/core/VDSocialError.h"
#include "sdk/social/share/VDSocialShareImageTools.h"
#include "sdk/social/share/VDSocialShareQQ.h"
#include "sdk/social/share/VDSocialShareSDK_mbaas.h"
#include "sdk/social/tests/SocialClientShareSupport.h"

#include <gtest/gtest.h>

namespace {

using socialtest::Outcome;

class SocialShareQQTest : public ::testing::Test, public socialtest::ClientShareFixture {
protected:
    // shareQQ() hands out a shared instance, so it is destroyed before the fakes are registered
    // and again in the destructor; no block from another test can be left in it.
    SocialShareQQTest() {
        VDSocialShareQQ::destroyQQ();
        registered.add("QQApiInterface", qq)
            .add("QQApiImageObject", std::make_shared<socialtest::FakeQQImageObjectClass>())
            .add("QQApiNewsObject", std::make_shared<socialtest::FakeQQNewsObjectClass>())
            .add("SendMessageToQQReq", std::make_shared<socialtest::FakeSendMessageToQQReqClass>());
    }
    // Queued work runs before the instance goes, while the fixture's members are still there for
    // it.
    ~SocialShareQQTest() override {
        driver.drainMain();
        VDSocialShareQQ::destroyQQ();
    }
    // Shares and waits until the request reaches the QQ client (or the main thread settles without one).
    std::shared_ptr<Outcome> share(const std::string& platform, const std::shared_ptr<VDSocialShareContent>& content,
                                   bool expectSend = true) {
        auto outcome = std::make_shared<Outcome>();
        // sent is never cleared, so a new request shows as growth over the earlier count.
        std::size_t before = qq->sent.size();
        VDSocialShareQQ::shareQQ()->shareToQQWithPlatformType(platform, content, socialtest::recordInto(outcome));
        // With expectSend false there is no request to wait for; waiting would end in a failed
        // expectation.
        if (expectSend) {
            EXPECT_TRUE(driver.runMainUntil([&] { return qq->sent.size() > before; }));
        }
        // Lets the remaining main thread work finish, so a refusal or a HUD change is already
        // visible when the caller looks at the outcome.
        driver.drainMain();
        return outcome;
    }
    // The QQ client returns with that answer: through the facade's dispatch, or straight to the handler.
    void answer(int type, const char* result, bool viaFacade = false) {
        // A null result becomes an empty optional, which keeps a response without a result apart
        // from one with an empty text.
        qq->answer =
            std::make_shared<socialtest::FakeQQResp>(type, result ? std::optional<std::string>(result) : std::nullopt);
        if (viaFacade) {
            VDSocialShareSDK_mbaas::handleOpenURL("zozirov100000042://response");
        } else {
            VDSocialShareQQ::shareQQ()->handleOpenURL("zozirov100000042://response");
        }
        driver.drainMain();
    }
    // Needs at least one request in sent, since back() on an empty vector is undefined.
    std::shared_ptr<socialtest::FakeQQObject> lastObject() { return qq->sent.back().req->object; }
    // Starts from a web page content, so link, title and text are set as well; the image entry and
    // content type 1 turn it into an image share. Without a thumb the entry has no "thumb_image"
    // key at all.
    static std::shared_ptr<VDSocialShareContent> imageContent(pf::Id image,
                                                              std::shared_ptr<const pf::UIImage> thumb = nullptr) {
        auto content = webContent();
        auto entry = pf::mutableDict({{"source_image", std::move(image)}});
        if (thumb) {
            entry->setObject(std::const_pointer_cast<pf::UIImage>(thumb), "thumb_image");
        }
        content->imageObjects()->addObject(entry);
        content->setShareToAPPContentType(1);
        return content;
    }

    // Both the registered client and the test's handle on it: tests set code, answer and accepts
    // to steer it and read sent to see what arrived.
    std::shared_ptr<socialtest::FakeQQApiInterfaceClass> qq = std::make_shared<socialtest::FakeQQApiInterfaceClass>();
};

TEST_F(SocialShareQQTest, WebPageRoutesAndTheClientsAnswer) {
    struct Case {
        const char* platform;
        const char* route;
    };
    // The platform picks the route: qqdenglu goes out through SendReqToQZone, qqfriend through
    // sendReq.
    for (const Case& c : {Case{"qqdenglu", "SendReqToQZone"}, Case{"qqfriend", "sendReq"}}) {
        // Cleared per round, so the journal compared below holds the HUD steps of one share.
        hud->journal->clear();
        auto outcome = share(c.platform, webContent());
        ASSERT_EQ(qq->sent.back().route, c.route) << c.platform;
        auto news = lastObject();
        EXPECT_EQ(news->kind, "news");
        EXPECT_EQ(news->url, "http://s.example/c");
        EXPECT_EQ(news->title, "title");
        EXPECT_EQ(news->description, "text");
        EXPECT_FALSE(news->preview); // no thumbnail and no icon
        EXPECT_EQ(*hud->journal,
                  (std::vector<std::string>{"label 请稍后", "add", "show animated", "hide animated", "remove"}));
        EXPECT_EQ(VDSocialConfig::currentConfig()->handleApp, VDSocialHandleAppQQShare);
        // Handing over the request is not yet a result: the block waits until the client returns.
        EXPECT_EQ(outcome->calls, 0);
        // Goes through the facade while handleApp is still set to the QQ share; afterwards the
        // switch is back to none.
        answer(2, "0", true);
        EXPECT_EQ(VDSocialConfig::currentConfig()->handleApp, VDSocialHandleAppNone);
        ASSERT_EQ(outcome->calls, 1) << c.platform;
        EXPECT_EQ(outcome->status, 0);
        // The outcome names qqfriend on both routes, also when the share was started for qqdenglu.
        EXPECT_EQ(outcome->platform, "qqfriend");
    }
    ASSERT_TRUE(driver.runMainUntil([&] { return statisticsLinks().size() == 2; }));
    // The statistics carry the content's own link, not the converted one.
    EXPECT_EQ(statisticsLinks(), (std::vector<std::string>{"http://v.example/1", "http://v.example/1"}));
}

TEST_F(SocialShareQQTest, AnswersTable) {
    // When calls is 0 no outcome exists, so status and code of that row are not compared; counted
    // tells whether the row's first answer adds a statistics link.
    struct Case {
        int type;
        const char* result;
        int calls, status;
        long code;
        bool counted;
    };
    // For an answer of type 2, "0" is success with status 0, "-4" is a cancel with status 2 and no
    // error, and "-3" is a failure with status 1 and error 1008.
    const std::vector<Case> cases = {
        {2, "0", 1, 0, 0, true},
        {2, "-4", 1, 2, 0, false},
        {2, "-3", 1, 1, 1008, false},
        {1, "0", 0, -1, 0, false}, // not an answer to a send: nothing reported, the block dropped all the same
    };
    std::size_t counted = 0;
    for (const auto& c : cases) {
        auto outcome = share("qqfriend", webContent());
        answer(c.type, c.result);
        answer(2, "0"); // a second answer finds no block
        ASSERT_EQ(outcome->calls, c.calls) << c.result;
        if (c.calls) {
            EXPECT_EQ(outcome->status, c.status) << c.result;
            EXPECT_EQ(outcome->platform, "qqfriend");
            // A missing error is compared as 0, so success and cancel must come without an error.
            EXPECT_EQ(outcome->error ? outcome->error->code() : 0, c.code) << c.result;
        }
        // The first row adds 2, its own success and the late one; the other three rows add 1 each,
        // so 5 links are awaited in the end.
        counted += c.counted ? 1 : 0;
        counted += 1; // the late "0" is still counted by the statistics
    }
    ASSERT_TRUE(driver.runMainUntil([&] { return statisticsLinks().size() == counted; }));
    EXPECT_TRUE(alerts->alerts.empty());
}

TEST_F(SocialShareQQTest, RefusedHandOverAnswersOnce) {
    struct Case {
        int code;
        const char* message;
    };
    // Codes 5 and -1 both end in error 1008 and differ in the message alone.
    for (const Case& c : {Case{5, "分享的内容是无效的"}, Case{-1, "QQ分享发生错误"}}) {
        qq->code = c.code;
        auto outcome = share("qqdenglu", webContent());
        // The outcome is there before any answer is played: a refusal is reported at once. The
        // fake still lists the refused request in sent, so share() does not wait in vain.
        ASSERT_EQ(outcome->calls, 1) << c.code;
        EXPECT_EQ(outcome->status, 1);
        EXPECT_EQ(outcome->platform, "qqfriend");
        EXPECT_EQ(outcome->error->code(), 1008);
        EXPECT_EQ(outcome->error->localizedDescription(), c.message);
        // A later answer of the client reports nothing more.
        answer(2, "0");
        EXPECT_EQ(outcome->calls, 1) << c.code;
        EXPECT_FALSE(VDSocialShareQQ::shareQQ()->hasCallback());
    }
    EXPECT_TRUE(alerts->alerts.empty());
    // Without a block the failure is shown.
    qq->code = 5;
    // Called on the instance directly with a null block, which leaves an alert as the way to
    // report the refusal.
    VDSocialShareQQ::shareQQ()->shareWebPageWithShareType("qqfriend", "http://v", "t", "d", nullptr, nullptr);
    ASSERT_EQ(alerts->alerts.size(), 1u);
    EXPECT_EQ(alerts->alerts[0].message, "错误ID:1008\n错误信息:分享的内容是无效的");
    // Any other code means the client has the request.
    qq->code = 3;
    auto waiting = share("qqfriend", webContent());
    EXPECT_EQ(waiting->calls, 0);
    // The block stays stored because no answer follows; the fixture's destructor drops it with the
    // instance.
    EXPECT_TRUE(VDSocialShareQQ::shareQQ()->hasCallback());
}

TEST_F(SocialShareQQTest, OpenURLAlwaysResetsTheSwitch) {
    // Installed depends on the "QQApi" class being found: false before it is registered, true
    // after. API support is a separate question and stays false here.
    EXPECT_FALSE(VDSocialShareQQ::shareQQ()->isQQInstalled());
    registered.add("QQApi", std::make_shared<socialtest::FakeQQApiClass>());
    EXPECT_TRUE(VDSocialShareQQ::shareQQ()->isQQInstalled());
    EXPECT_FALSE(VDSocialShareQQ::shareQQ()->isQQSupportApi());
    for (bool accepts : {true, false}) {
        qq->accepts = accepts;
        // Set again in each round, because the call resets it; otherwise the second round would
        // find the switch already at none and prove nothing.
        VDSocialConfig::currentConfig()->handleApp = VDSocialHandleAppQQShare;
        EXPECT_EQ(VDSocialShareQQ::shareQQ()->handleOpenURL("zozirov100000042://x"), accepts);
        EXPECT_EQ(VDSocialConfig::currentConfig()->handleApp, VDSocialHandleAppNone);
    }
}

TEST_F(SocialShareQQTest, PreviewLimitAndScaling) {
    // A picture whose JPEG is exactly 32768 bytes, the largest preview that an image share passes
    // on unscaled.
    auto exact = socialtest::pictureWithJpegSize(32768);
    ASSERT_TRUE(exact);
    // An image share keeps a preview of exactly the limit; a web page scales it.
    VDSocialShareQQ::shareQQ()->shareImageWithShareType("qqfriend", exact, pf::Data::create(std::string("x")), "t", "d",
                                                        nullptr);
    EXPECT_EQ(lastObject()->preview->length(), 32768u);
    EXPECT_EQ(socialtest::pictureSize(lastObject()->preview), (pf::CGSize{128, 128}));
    // The same picture in a web page share is brought to 200 by 200, up from 128 by 128, so this
    // path scales even at the limit.
    VDSocialShareQQ::shareQQ()->shareWebPageWithShareType("qqfriend", "http://v", "t", "d", exact, nullptr);
    EXPECT_EQ(socialtest::pictureSize(lastObject()->preview), (pf::CGSize{200, 200}));

    struct Case {
        int width, height;
        pf::CGSize scaled;
    };
    // The longer side becomes 200 and the other follows in proportion: 400 by 300 is halved to 200
    // by 150, and 300 by 600 is divided by three to 100 by 200.
    for (const Case& c : {Case{400, 300, {200, 150}}, Case{300, 600, {100, 200}}}) {
        auto thumb = socialtest::noisePicture(c.width, c.height);
        // Noise compresses badly, which puts the JPEG over the limit; a smaller one would be kept
        // as it is and the scaling would go untested.
        ASSERT_GT(socialtest::jpegSize(thumb), 32768u);
        auto outcome = share("qqfriend", imageContent(std::const_pointer_cast<pf::UIImage>(thumb)));
        EXPECT_EQ(lastObject()->kind, "image");
        // The image itself keeps its full size; scaling touches the preview alone. The casts are
        // needed because braces do not allow narrowing an int to float.
        EXPECT_EQ(socialtest::pictureSize(lastObject()->data), (pf::CGSize{float(c.width), float(c.height)}));
        EXPECT_EQ(socialtest::pictureSize(lastObject()->preview), c.scaled) << c.width;
    }
    // A small thumbnail goes as it is.
    auto small = socialtest::noisePicture(20, 10);
    share("qqfriend", imageContent(pf::Data::create(std::string("bytes")), small));
    // Equal bytes, not just equal size: the preview is the thumbnail's JPEG at quality 1.0.
    EXPECT_EQ(lastObject()->preview->view(), pf::UIImageJPEGRepresentation(small, 1.0)->view());
    EXPECT_EQ(lastObject()->data->view(), "bytes");
    EXPECT_EQ(lastObject()->title, "title");
}

TEST_F(SocialShareQQTest, GifGoesToQZoneAsJpegAndToAFriendUnchanged) {
    auto gif = socialtest::pixelGif();
    share("qqfriend", imageContent(gif));
    // A friend gets the GIF byte for byte, and the preview is made from it.
    EXPECT_EQ(lastObject()->data->view(), gif->view());
    EXPECT_EQ(socialtest::pictureSize(lastObject()->preview), (pf::CGSize{1, 1}));
    share("qqdenglu", imageContent(gif));
    ASSERT_TRUE(lastObject()->data);
    // FF D8 FF is how a JPEG begins, so the GIF was converted for this route; its size of 1 by 1
    // is kept.
    EXPECT_EQ(lastObject()->data->view().substr(0, 3), "\xFF\xD8\xFF");
    EXPECT_EQ(socialtest::pictureSize(lastObject()->data), (pf::CGSize{1, 1}));
    EXPECT_EQ(qq->sent.back().route, "SendReqToQZone");
}

TEST_F(SocialShareQQTest, ImageEntriesFetchesAndFailures) {
    // A picture fetched by its link gives the data and the thumbnail.
    hud->journal->clear();
    // The entry holds a link instead of data, so the picture has to be loaded before the request
    // can be built.
    share("qqfriend", imageContent(pf::str(imageURL("/img/pic.gif"))));
    EXPECT_EQ(lastObject()->data->view(), socialtest::pixelGif()->view());
    EXPECT_TRUE(lastObject()->preview);
    // Here the HUD ends with a plain hide, whereas the web page share ends with an animated one.
    EXPECT_EQ(*hud->journal, (std::vector<std::string>{"label 请稍后", "add", "show animated", "hide", "remove"}));
    // A failed fetch goes on without data.
    share("qqfriend", imageContent(pf::str("http://127.0.0.1:1/none.jpg")));
    // The request was still sent, as share() waited for it; just the image data and the preview
    // are missing.
    EXPECT_FALSE(lastObject()->data);
    EXPECT_FALSE(lastObject()->preview);
    // A web page whose thumbnail has to be fetched, and whose conversion failed: the own link, no preview.
    setConversionReply(R"({"error_code":5,"error_msg":"no"})");
    auto page = webContent();
    // No thumbnail picture is given, so the preview depends on the link, which cannot be loaded.
    page->addImageWithThumbImageImageUrl(nullptr, std::string("http://127.0.0.1:1/none.jpg"));
    share("qqfriend", page);
    EXPECT_EQ(lastObject()->kind, "news");
    EXPECT_EQ(lastObject()->url, "http://v.example/1");
    EXPECT_FALSE(lastObject()->preview);
    // An entry of another kind, or an image share without entries: nothing sent, nothing reported.
    std::size_t sent = qq->sent.size();
    // The third argument is false in these three shares, because none of them is expected to reach
    // the client.
    auto other = share("qqfriend", imageContent(pf::num(7)), false);
    auto pageOther = webContent();
    pageOther->imageObjects()->addObject(pf::mutableDict({{"source_image", pf::num(7)}}));
    auto otherPage = share("qqfriend", pageOther, false);
    auto bare = webContent();
    // Declares an image share while imageObjects stays empty.
    bare->setContentType(1);
    auto none = share("qqfriend", bare, false);
    // Compared once after the three shares, so a request from any of them would show.
    EXPECT_EQ(qq->sent.size(), sent);
    EXPECT_EQ(other->calls + otherPage->calls + none->calls, 0);
}

TEST_F(SocialShareQQTest, ApplicationIconAsPreview) {
    EXPECT_EQ(VDSocialShareImageTools::applicationIconNames(*pf::Bundle::main()), std::vector<std::string>{});
    // files are the icons that exist in the bundle, names the candidates expected from the info
    // dictionary in lookup order; the two differ when a listed icon is absent.
    struct Case {
        const char* name;
        std::shared_ptr<pf::Dictionary> info;
        std::vector<std::string> files;
        std::vector<std::string> names;
        bool found;
    };
    // The first row puts the primary icon's files before CFBundleIconFile, the second puts
    // CFBundleIconFile before CFBundleIconFiles. In the second row gone.png is absent, so the
    // search moves on and c.png gives the preview.
    const std::vector<Case> cases = {
        {"primary icon",
         pf::dict({{"CFBundleIcons", pf::dict({{"CFBundlePrimaryIcon",
                                                pf::dict({{"CFBundleIconFiles", pf::arr({pf::str("a.png")})}})}})},
                   {"CFBundleIconFile", pf::str("b.png")}}),
         {"a.png"},
         {"a.png", "b.png"},
         true},
        {"first missing, second loads",
         pf::dict({{"CFBundleIconFile", pf::str("gone.png")}, {"CFBundleIconFiles", pf::arr({pf::str("c.png")})}}),
         {"c.png"},
         {"gone.png", "c.png"},
         true},
        {"listed but absent", pf::dict({{"CFBundleIconFile", pf::str("gone.png")}}), {}, {"gone.png"}, false},
    };
    for (const auto& c : cases) {
        // Has to live through the whole round, as both the name lookup and the share read the main
        // bundle.
        socialtest::OwnBundle bundle(home, c.info, c.files);
        EXPECT_EQ(VDSocialShareImageTools::applicationIconNames(*pf::Bundle::main()), c.names) << c.name;
        share("qqfriend", webContent());
        // Without a loadable icon the web page is still sent, just without a preview.
        EXPECT_EQ(lastObject()->preview != nullptr, c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(socialtest::pictureSize(lastObject()->preview), (pf::CGSize{6, 4})) << c.name;
        }
    }
}

} // namespace
