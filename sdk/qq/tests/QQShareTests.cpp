/*
 * Runs a share to QQ end to end, from a message object to the address a fake QQ is opened with,
 * and then tests the pieces on their own. The outcome of a share comes back as a short text code,
 * while the opened address shows up in qq->opened and is looked for after driver.drainMain(). The
 * nativeApi calls that check or store message data work on the pending message, so setPending has
 * to come before them. The last two tests check image scaling without bridge or script.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Data.h"
#include "platform/foundation/Literals.h"
#include "sdk/qq/tests/QQShareFixture.h"

namespace {

TEST_F(QQShareTest, LinkShareFillsTheLargeDataPasteboardAndOpensQQ) {
    auto link = news(png(8, 8));
    link->setImageDataArray(pf::arr({pf::Data::create("one")}));
    EXPECT_EQ(bridge->shareMessageToQQ(QQApiMessage::messageWithObject(link)), "0");
    driver.drainMain();
    ASSERT_EQ(qq->opened.size(), 1u);
    const std::string& url = qq->opened[0];
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(url.rfind("mqqapi://share/to_fri?", 0), 0u) << url;
    EXPECT_NE(url.find("&file_type=news&"), std::string::npos);
    EXPECT_NE(url.find("callback_name=zozirov100"), std::string::npos);
    EXPECT_NE(url.find("&url=" + QQOpenApiUtility::base64EncodedStringWithData("https://e.x/watch?v=1")),
              std::string::npos);
    ASSERT_TRUE(qq->largeData) << "QQ reads the large data from the named pasteboard";
    EXPECT_EQ(qq->largeData->dataForKey("previewimagedata")->toString(), *link->previewImageData());
    EXPECT_EQ(qq->largeData->arrayForKey("image_data_list")->count(), 1u);
    // Taking begin() needs the outer map to keep its entry; what has gone is the content inside
    // it.
    EXPECT_TRUE(ZozirovDataMgr::getInstance().dataDic().begin()->second.empty()) << "the script removed its key";

    // The limits are checked before anything is sent: a title of 129 characters is refused.
    link->setTitle(std::string(129, 'T'));
    // The same link object is used again with only the title changed, so the answer 5 comes from
    // the title alone.
    EXPECT_EQ(bridge->shareMessageToQQ(QQApiMessage::messageWithObject(link)), "5");
    driver.drainMain();
    EXPECT_EQ(qq->opened.size(), 1u);

    // Without a registered scheme, or without QQ, nothing is sent either.
    link->setTitle("ok");
    // The scheme is put back before QQ is taken away, so that 6 and 1 each have a single cause: a
    // missing scheme gives 6, a missing QQ gives 1.
    QQApiDatastore::instance().setScheme("");
    EXPECT_EQ(bridge->shareMessageToQQ(QQApiMessage::messageWithObject(link)), "6");
    QQApiDatastore::instance().setScheme("zozirov100");
    qq.reset();
    EXPECT_EQ(bridge->shareMessageToQQ(QQApiMessage::messageWithObject(link)), "1");

    // A text share carries the text in the address.
    qq = std::make_unique<FakeQQApp>(std::vector<std::string>{"mqq", "mqqapi"});
    // The new fake starts with an empty list of opened addresses, which is why the count below is
    // one and not two.
    EXPECT_EQ(bridge->shareMessageToQQ(QQApiMessage::messageWithObject(QQApiTextObject::objectWithText("字 text"))),
              "0");
    driver.drainMain();
    ASSERT_EQ(qq->opened.size(), 1u);
    EXPECT_NE(qq->opened[0].find("&file_data=" + QQOpenApiUtility::base64EncodedStringWithData("字 text")),
              std::string::npos);
}

TEST_F(QQShareTest, TheShareObjectHandedToTheScript) {
    // From here on a share that reaches the script answers 42, and lastShared() gives back the
    // object it was handed.
    recordShares();
    struct Case {
        const char* name;
        std::function<std::shared_ptr<QQApiMessage>()> make;
        std::map<std::string, std::string> expected; // texts expected in the shared object
        bool hasKey;
        std::vector<std::string> storedKeys; // keys of the stored dictionary
    };
    const Case cases[] = {
        {"text",
         [] { return QQApiMessage::messageWithObject(QQApiTextObject::objectWithText("hi")); },
         {{"text_data", "hi"},
          {"isUrlObject", "NO"},
          {"object_type", "QQApiTextObject"},
          {"message_type", "5"},
          {"platform", "ios"},
          {"app_name", "Kemmo"},
          {"cflag", "0"},
          {"object_imageUrl", ""}},
         false,
         {}},
        {"link with a preview address and two image addresses",
         [] {
             auto link = news(std::nullopt, "https://e.x/p.jpg");
             link->setImageUrlArray(pf::arr({pf::str("https://e.x/1.jpg"), pf::str("https://e.x/2.jpg")}));
             // This is 2^64 - 1. Passed on as a floating-point number it would be rounded, and as
             // a signed one it would turn into -1; the expected text asks for all twenty digits.
             link->setCflag(18446744073709551615ull);
             return QQApiMessage::messageWithObject(link);
         },
         {{"object_imageUrl", "https://e.x/1.jpg,https://e.x/2.jpg"},
          {"isUrlObject", "YES"},
          {"object_targetUrl", "https://e.x/watch?v=1"},
          {"cflag", "18446744073709551615"},
          {"text_data", ""}},
         false,
         {}},
        {"link with an empty image address list",
         [] {
             auto link = news(std::nullopt, "https://e.x/p.jpg");
             // A list that is present but empty counts as no list: object_imageUrl falls back to
             // the preview address.
             link->setImageUrlArray(pf::arr({}));
             return QQApiMessage::messageWithObject(link);
         },
         {{"object_imageUrl", "https://e.x/p.jpg"}},
         false,
         {}},
        {"audio with a flash address and preview bytes",
         [] {
             // The bytes are stored natively under previewimagedata, and the shared object carries
             // a key to find them; the links above, with only addresses, get no key.
             auto audio = QQApiAudioObject::objectWithURLPreviewImageData("https://e.x/a", "A", "", std::string("p"));
             audio->setFlashURL("https://e.x/f.swf");
             return QQApiMessage::messageWithObject(audio);
         },
         {{"flash_url", "https://e.x/f.swf"}},
         true,
         {"previewimagedata"}},
        {"image holding only its data",
         [] {
             return QQApiMessage::messageWithObject(
                 QQApiImageObject::objectWithData(std::string("jpeg"), std::nullopt, "", ""));
         },
         {{"object_type", "QQApiImageObject"}},
         true,
         {"file_data"}},
        {"pay and talk-to-user objects",
         [] { return QQApiMessage::messageWithObject(QQApiPayObject::objectWithOrderNo("77"), 7); },
         {{"order_no", "77"}, {"uin", ""}, {"message_type", "7"}},
         false,
         {}},
        {"no object",
         [] { return QQApiMessage::messageWithObject(nullptr); },
         {{"object_title", ""}, {"object_type", ""}},
         false,
         {}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto message = entry.make();
        EXPECT_EQ(bridge->shareMessageToQQ(message), "42");
        EXPECT_EQ(JSQQApi::pendingMessage(), message);
        auto shared = lastShared();
        ASSERT_TRUE(shared);
        for (const auto& [key, value] : entry.expected)
            EXPECT_EQ(shared->textForKey(key), value) << key;
        // The key leads from the script's object to the native bytes: objByKey looks it up, and
        // what it finds has to be a dictionary. Where no bytes were given, the key must be missing
        // altogether.
        auto key = shared->stringForKey("key_ImageDataArray");
        EXPECT_EQ(key != nullptr, entry.hasKey);
        if (key) {
            auto stored = pf::as<pf::Dictionary>(ZozirovDataMgr::getInstance().objByKey(key->utf8()).object);
            ASSERT_TRUE(stored);
            std::vector<std::string> keys;
            for (const auto& k : stored->allKeys())
                keys.push_back(k->description());
            EXPECT_EQ(keys, entry.storedKeys);
        }
    }
    EXPECT_EQ(eval("typeof shared[shared.length - 1].shareType"), "number");
    // Indexes count back from the newest share, so this has to run before the shares below. The
    // pay message, made with 7 as its second argument, gives 1, and the message without an object
    // gives 0.
    EXPECT_EQ(eval("shared[shared.length - 2].shareType + ',' + shared[shared.length - 1].shareType"), "1,0");

    // A request that is not exactly a send request answers -1 and stays in the pool.
    auto other = ShowMessageFromQQReq::reqWithContent(QQApiTextObject::objectWithText("x"));
    EXPECT_EQ(bridge->shareToQQ(other), "-1");
    EXPECT_EQ(ZozirovPoolObject<QQBaseReq>::unbox(bridge->getPoolObject("shareToQQ_Request")), other);
    EXPECT_EQ(bridge->shareToQQ(SendMessageToQQReq::reqWithContent(QQApiTextObject::objectWithText("y"))), "42");
    EXPECT_EQ(JSQQApi::pendingMessage()->type(), 5u);
    EXPECT_EQ(lastShared()->textForKey("text_data"), "y");
    EXPECT_EQ(JSQQApi::js_sendMessageToQQ(QQApiMessage::messageWithObject(nullptr)), 42);
}

TEST_F(QQShareTest, Natives) {
    struct SizeCase {
        const char* kind;
        std::size_t data;
        std::size_t preview;
        const char* answer;
        const char* logged;
    };
    const SizeCase sizes[] = {
        {"img", 5242880, 1048576, "YES", nullptr},
        {"img", 5242881, 0, "NO", "param error: image data is too big"},
        {"img", 0, 0, "NO", "param error: image data is nil"},
        {"img", 1, 1048577, "NO", "param error: preview image data is too big"},
        {"file", 5242880, 0, "YES", nullptr},
        {"file", 5242881, 0, "NO", "param error: data is too big"},
        {"file", 0, 0, "NO", "param error: data is nil"},
        {"text", 0, 0, "YES", nullptr},
    };
    for (const SizeCase& entry : sizes) {
        SCOPED_TRACE(::testing::Message() << entry.kind << " " << entry.data << " " << entry.preview);
        // A size of 0 becomes missing data, not an empty string, and that is what the nil messages
        // in the table stand for.
        QQBytes data = entry.data ? QQBytes(std::string(entry.data, 'd')) : std::nullopt;
        QQBytes preview = entry.preview ? QQBytes(std::string(entry.preview, 'p')) : std::nullopt;
        setPending(QQApiMessage::messageWithObject(QQApiImageObject::objectWithData(data, preview, "t", "")));
        EXPECT_EQ(eval("nativeApi.isLargeDataLengthLegal('" + std::string(entry.kind) + "')"), entry.answer);
        std::string log = pf::FileUtil::readFile(home.documents() + "/QQApi.log").value_or("");
        if (entry.logged) {
            // Earlier cases may have logged too, so the last param in the log is sought. Comparing
            // up to the end of the file also proves that nothing was written after this message.
            EXPECT_EQ(log.substr(log.rfind("param")), std::string(entry.logged) + "\n");
        }
    }
    // The kind given to the call picks the checks, not the type of the pending object: this one
    // message fails as url for its preview of 1048577 bytes and passes as text.
    setPending(QQApiMessage::messageWithObject(news(std::string(1048577, 'p'))));
    EXPECT_EQ(eval("nativeApi.isLargeDataLengthLegal('url')"), "NO");
    EXPECT_EQ(eval("nativeApi.isLargeDataLengthLegal('text')"), "YES");

    EXPECT_EQ(eval("nativeApi.openURL('not a url')"), "5");
    EXPECT_EQ(eval("nativeApi.openURL('weixin://nobody')"), "-1");
    EXPECT_EQ(eval("nativeApi.openURL('mqq://im')"), "0");
    EXPECT_EQ(eval("nativeApi.isRegistScheme() + nativeApi.getQQScheme()"), "YESzozirov100");
    EXPECT_EQ(eval("nativeApi.getAppName()"), "Kemmo");
    setInfo("");
    EXPECT_EQ(eval("nativeApi.getAppName()"), "返回");
    EXPECT_EQ(eval("nativeApi.appCanOpenURL(JSON.stringify({url: 'mqqapi://x'}))"), "YES");
    EXPECT_NE(eval("nativeApi.getSDKInfo()").find('{'), std::string::npos);
    EXPECT_EQ(eval("nativeApi.openH5QQ('weixin://x')"), "1");

    // Common content puts the archive of its dictionary as the file data.
    setPending(QQApiMessage::messageWithObject(
        QQApiCommonContentObject::objectWithLayoutType(2, pf::arr({pf::str("a")}), nullptr, std::nullopt)));
    eval("nativeApi.setCommonObjectPasteBoardDatas()");
    auto large = QQApiDatastore::instance().getApiLargeData();
    ASSERT_TRUE(large);
    EXPECT_EQ(large->count(), 1u);
    // Undoing the steps in reverse, from bytes to plain object to content object, shows that the
    // layout type 2 survived the archive.
    auto content = QQApiCommonContentObject::objectWithDictionary(
        QQArchive::unarchivedPlainObject(large->dataForKey("file_data")->toString()));
    ASSERT_TRUE(content);
    EXPECT_EQ(content->layoutType(), 2u);

    // Preview bytes already there: no download.
    setPending(QQApiMessage::messageWithObject(news(std::string("p"), "https://e.x/p.jpg")));
    EXPECT_EQ(eval("nativeApi.resendUrlObjectSyncShare()"), "123");
    EXPECT_EQ(JSQQApi::isPureInt("-12"), true);
    EXPECT_EQ(JSQQApi::isPureInt("12a"), false);
}

TEST(QQImageDownscale, ShorterSideFittedLongerSideCropped) {
    struct Case {
        int width, height;
        int resultWidth, resultHeight;
        bool same;
    };
    // Worked through: 280 x 420 is halved to 140 x 210 and then cut to 140 x 140. In 100 x 300 the
    // shorter side already fits, so nothing is scaled and only the height is cut to 140. 120 x 80
    // fits both ways and is left alone.
    const Case cases[] = {{280, 420, 140, 140, false},
                          {100, 300, 100, 140, false},
                          {120, 80, 120, 80, true},
                          {420, 280, 140, 140, false}};
    for (const Case& entry : cases) {
        SCOPED_TRACE(::testing::Message() << entry.width << "x" << entry.height);
        auto image = pf::UIImage::imageWithData(pf::Data::create(png(entry.width, entry.height)));
        ASSERT_TRUE(image);
        auto scaled = QQApiImageScaledToFit(image, 140, 140);
        ASSERT_TRUE(scaled);
        // Pointers are compared: an image that fits comes back as the same object, not as a
        // redrawn copy.
        EXPECT_EQ(scaled == image, entry.same);
        EXPECT_EQ(static_cast<int>(scaled->size().width), entry.resultWidth);
        EXPECT_EQ(static_cast<int>(scaled->size().height), entry.resultHeight);
    }
    EXPECT_EQ(QQApiImageScaledToFit(nullptr, 140, 140), nullptr);
    auto image = pf::UIImage::imageWithData(pf::Data::create(png(10, 10)));
    EXPECT_EQ(QQApiImageScaledToFit(image, -1, 140), nullptr);
    // The middle of 280 x 420 (scaled to 140 x 210): left half red, right half blue.
    auto scaled = QQApiImageScaledToFit(pf::UIImage::imageWithData(pf::Data::create(png(280, 420))), 140, 140);
    auto jpeg = pf::UIImageJPEGRepresentation(scaled, 0.8);
    ASSERT_TRUE(jpeg);
    EXPECT_TRUE(QQApiBytesAreImage(jpeg->toString()));
    EXPECT_FALSE(QQApiBytesAreImage("not an image"));
    EXPECT_FALSE(QQApiBytesAreImage(""));
}

} // namespace

namespace {

// Both cases use the same pixels, red on the left and blue on the right, and differ only in the
// orientation attached to them. Up leaves red at the left edge. Down is a half turn, so blue must
// arrive there; a scaler that ignored the orientation would fail the second case.
TEST(QQImageDownscale, TheCanvasTurnsByTheSourceOrientation) {
    auto upright = pf::UIImage::imageWithData(pf::Data::create(png(280, 420)));
    ASSERT_TRUE(upright);
    struct Case {
        pf::UIImageOrientation orientation;
        uint32_t left; // the colour at the left edge of the result
    };
    const Case cases[] = {{pf::UIImageOrientationUp, 0xffff0000u}, {pf::UIImageOrientationDown, 0xff0000ffu}};
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.orientation);
        auto turned = pf::UIImage::imageWithCGImage(upright->CGImage(), 1, entry.orientation);
        auto scaled = QQApiImageScaledToFit(turned, 140, 140);
        ASSERT_TRUE(scaled);
        ASSERT_EQ(scaled->CGImage()->width(), 140);
        EXPECT_EQ(scaled->CGImage()->pixel(5, 70), entry.left);
        EXPECT_NE(scaled->CGImage()->pixel(134, 70), entry.left);
    }
}

} // namespace
