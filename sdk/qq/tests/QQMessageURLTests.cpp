/*
 * Feeds literal URLs to the QQ message code and compares the message type, object class and fields
 * that come back, then checks the pieces in the other direction, from values to URLs and query
 * items. Image and file bytes travel beside the URL, through pasteboard entries reached by the
 * shared QQApiDatastore. Steps inside a test therefore build on what earlier lines stored there,
 * and their order matters. The last test covers web share return addresses, which are matched
 * against the app id and the host from the bundle's Info entries.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Literals.h"
#include "sdk/qq/QQApi/QQApiInterfaceObject.h"
#include "sdk/qq/QQApi/QQApiObject.h"
#include "sdk/qq/QQApi/QQWebViewKit.h"
#include "sdk/qq/tests/QQMessagingFixture.h"

namespace {

// Adds nothing to the fixture beyond a suite name. The inherited SetUp empties the datastore's
// scheme, app id, open id and app name, so a test that depends on one has to set it itself.
class QQMessageURLTest : public QQMessagingFixture {};

// Encodes with the SDK's own utility, so expected values follow whatever alphabet and padding it
// uses; these tests do not pin the encoding itself.
std::string b64(const std::string& text) {
    return QQOpenApiUtility::base64EncodedStringWithData(text);
}

TEST_F(QQMessageURLTest, MessagesFromQQ) {
    // Must come before the URLs are handled: the image URL near the end carries no bytes and gets
    // them from here. The preview is the first argument, the file the second.
    QQApiMessageAndUrlConverter::setPasteBoardPrevImageData(std::string("preview"), std::string("file"), nullptr);
    struct Case {
        std::string url;
        int type;              // -1: no message
        const char* className; // the object's class; nullptr: no object
    };
    // A message without an object differs from no message at all. An unmatched file_type, such as
    // IMAGE in capitals, still gives type 1 but no object, while a wrong host or a pick without a
    // query gives no message.
    const Case cases[] = {
        {"zozirov1://request_from_qq/pick?x=1", 3, nullptr},
        {"zozirov1://request_from_qq/pick", -1, nullptr},
        {"zozirov1://request_from_qq/other?x=1", -1, nullptr},
        {"zozirov1://elsewhere/pick?x=1", -1, nullptr},
        {"zozirov1:///pick?x=1", -1, nullptr},
        {"zozirov1://request_from_qq/view?file_type=IMAGE", 1, nullptr},
        {"zozirov1://request_from_qq/view?file_type=image", 1, "QQApiImageObject"},
        {"zozirov1://request_from_qq/view?file_type=img", 1, "QQApiImageObject"},
        {"zozirov1://request_from_qq/view?file_type=file", 1, "QQApiExtendObject"},
        {"zozirov1://request_from_qq/view?file_type=news&url=" + b64("https://e.x/n"), 1, "QQApiNewsObject"},
        {"zozirov1://request_from_qq/view?file_type=audio", 1, "QQApiAudioObject"},
        {"zozirov1://request_from_qq/view?file_type=video", 1, "QQApiVideoObject"},
        {"zozirov1://request_from_qq/view?file_type=url", 1, "QQApiURLObject"},
        {"zozirov1://request_from_qq/view?file_type=common", 1, nullptr},
        {"zozirov1://request_from_qq/view?title=" + b64("x"), 1, nullptr},
        {"zozirov1://response_from_qq?error=-4", 6, "QQApiResultObject"},
        {"not a url", -1, nullptr},
        {"", -1, nullptr},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.url);
        auto message = QQApi::handleOpenURL(entry.url);
        // Has to leave before the type comparison, where -1 cast to unsigned would become the
        // largest unsigned value.
        if (entry.type < 0) {
            EXPECT_EQ(message, nullptr);
            continue;
        }
        // Stops the test here on a null message, since the lines below dereference it.
        ASSERT_TRUE(message);
        EXPECT_EQ(message->type(), static_cast<unsigned>(entry.type));
        if (!entry.className) {
            EXPECT_EQ(message->object(), nullptr);
        } else {
            ASSERT_TRUE(message->object());
            EXPECT_STREQ(message->object()->className(), entry.className);
        }
    }

    // Parameters missing from the URL come back as nullopt, not as empty strings, and the error
    // stays text instead of becoming a number.
    auto response = QQApi::handleOpenURL("zozirov1://response_from_qq?error=-4");
    auto result = std::dynamic_pointer_cast<QQApiResultObject>(response->object());
    EXPECT_EQ(result->error(), std::optional<std::string>("-4"));
    EXPECT_EQ(result->errorDescription(), std::nullopt);
    EXPECT_EQ(result->extendInfo(), std::nullopt);

    // Text fields travel base64-encoded in the query. Padding may put '=' inside a value, which
    // works because the decoder splits a pair at its first '='.
    auto view = QQApi::handleOpenURL("zozirov1://request_from_qq/view?file_type=text&title=" + b64("标题") +
                                     "&file_data=" + b64("the text") + "&description=" + b64("d"));
    auto text = std::dynamic_pointer_cast<QQApiTextObject>(view->object());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "the text");
    EXPECT_EQ(text->title(), "标题");
    EXPECT_EQ(text->description(), "d");

    auto image = std::dynamic_pointer_cast<QQApiImageObject>(
        QQApi::handleOpenURL("zozirov1://request_from_qq/view?file_type=img")->object());
    // The bytes stored at the top are still available after all the URLs handled in between.
    EXPECT_EQ(image->data(), std::optional<std::string>("file"));
    EXPECT_EQ(image->previewImageData(), std::optional<std::string>("preview"));
}

TEST_F(QQMessageURLTest, DecoderAndEncoder) {
    // Traced by item: a=1=2 is replaced by the later a=3, plain has no '=' and is dropped, b=
    // stays as an empty value, and x%20y is kept without percent-decoding.
    auto decoder = QQApiURLDecoder::decoderWithUrl("s://h/p?a=1=2&plain&b=&a2=x%20y&a=3");
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->scheme(), "s");
    EXPECT_EQ(decoder->host(), "h");
    EXPECT_EQ(decoder->path(), "/p");
    EXPECT_EQ(decoder->queryItem(), (std::map<std::string, std::string>{{"a", "3"}, {"b", ""}, {"a2", "x%20y"}}));
    EXPECT_EQ(QQApiURLDecoder::decoderWithUrl("s://h/p?k=a=b")->value("k"), std::optional<std::string>("a=b"));
    EXPECT_EQ(QQApiURLDecoder::decoderWithUrl(""), nullptr);

    // The encoder does not escape values: the space in "v w" reaches the URL as it is, so callers
    // must encode beforehand.
    EXPECT_EQ(QQApiURLEncoder::urlWithScheme(std::string("mqqapi"), std::string("share"), std::string("/to_fri"),
                                             {{"k", "v w"}}),
              std::optional<std::string>("mqqapi://share/to_fri?k=v w"));
    // With neither host nor path the query follows the slashes directly. With no items, as in the
    // next check, the question mark is left out too.
    EXPECT_EQ(QQApiURLEncoder::urlWithScheme(std::string("s"), std::nullopt, std::nullopt, {{"a", "1"}, {"b", "2"}}),
              std::optional<std::string>("s://?a=1&b=2"));
    EXPECT_EQ(QQApiURLEncoder::urlWithScheme(std::string("s"), std::string("h"), std::nullopt, {}),
              std::optional<std::string>("s://h"));
    // The scheme is the one part that cannot be missing here; a host alone gives no URL.
    EXPECT_EQ(QQApiURLEncoder::urlWithScheme(std::nullopt, std::string("h"), std::nullopt, {}), std::nullopt);

    auto message = QQApiMessage::messageWithObject(QQApiTextObject::objectWithText("t"));
    // Callers must be ready for nullopt: a text message, its object and a plain item map all yield
    // no URL here.
    EXPECT_EQ(QQApiMessageUtil::URLWithMessage(message), std::nullopt);
    EXPECT_EQ(QQApiMessageAndUrlConverter::urlWithObject(message->object(), 5), std::nullopt);
    EXPECT_EQ(QQApiMessageAndUrlConverter::urlWithQueryItem({{"a", "b"}}, 5), std::nullopt);

    // The setters add to the map passed in and skip what is absent. The missing second title
    // argument leaves no entry, and neither does the string "s", which comes without a key.
    QQQueryItems items;
    QQApiMessageAndUrlConverter::setTitle(std::string("T"), std::nullopt, std::string("App"), items);
    QQApiMessageAndUrlConverter::setPreviewImageData(std::string("p"), items);
    QQApiMessageAndUrlConverter::setString(std::string("s"), std::nullopt, items);
    QQApiMessageAndUrlConverter::setURL(std::string("https://e.x"), std::string("url"), items);
    EXPECT_EQ(items, (QQQueryItems{{"title", b64("T")},
                                   {"thirdAppDisplayName", b64("App")},
                                   {"previewimageData", b64("p")},
                                   {"url", b64("https://e.x")}}));
}

TEST_F(QQMessageURLTest, MessageWaitingOnThePasteboard) {
    QQApiDatastore::instance().setApiMessage(QQApiMessage::messageWithObject(QQApiTextObject::objectWithText("x")));
    // The message comes from the datastore; the URL merely signals that one is waiting. The
    // spelling TRUE gets nothing, and neither does handleOpenURL with the accepted spelling.
    EXPECT_TRUE(QQApiMessageAndUrlConverter::messageWithUrlUsedClipboard("z://h?NeedToGetData=true"));
    EXPECT_EQ(QQApiMessageAndUrlConverter::messageWithUrlUsedClipboard("z://h?NeedToGetData=TRUE"), nullptr);
    EXPECT_EQ(QQApi::handleOpenURL("z://h?NeedToGetData=true"), nullptr);
    QQApiDatastore::instance().clearApiMessage();
    EXPECT_EQ(QQApiDatastore::instance().getApiMessage(), nullptr);
}

TEST_F(QQMessageURLTest, LargeDataGoesToTheGeneralPasteboardWhenQQSupportsIt) {
    auto list = pf::arr({pf::Data::create("a")});
    // No app is registered under a QQ scheme yet, so the data is readable through getApiLargeData
    // while the general pasteboard has none.
    QQApiMessageAndUrlConverter::setPasteBoardPrevImageData(std::nullopt, std::string("f"), list);
    EXPECT_TRUE(QQApiDatastore::instance().getApiLargeData());
    EXPECT_EQ(QQApiDatastore::instance().getApiLargeDataByGeneralPastboard(), nullptr);
    // Registering this scheme is what makes QQ count as supporting the general pasteboard. The
    // object must live through the checks, as its destructor unregisters the scheme.
    FakeQQApp qq({"mqqopensdkapiV2"});
    QQApiMessageAndUrlConverter::setPasteBoardPrevImageData(std::string("p"), std::nullopt, nullptr);
    auto general = QQApiDatastore::instance().getApiLargeDataByGeneralPastboard();
    ASSERT_TRUE(general);
    // The absent file and the null list leave no entries, so the preview is alone. Its key here is
    // all lower case, unlike previewimageData in the query items.
    EXPECT_EQ(general->count(), 1u);
    EXPECT_TRUE(general->dataForKey("previewimagedata"));
    // One clear empties both places.
    QQApiDatastore::instance().clearApiLargeData();
    EXPECT_EQ(QQApiDatastore::instance().getApiLargeData(), nullptr);
    EXPECT_EQ(QQApiDatastore::instance().getApiLargeDataByGeneralPastboard(), nullptr);
}

TEST_F(QQMessageURLTest, RequestsResponsesAndWebShareReturnAddresses) {
    // The numbers overlap: 0, 1 and 2 are each shared by a request and a response, so a type alone
    // does not identify the class.
    EXPECT_EQ(ShowMessageFromQQResp::respWithResult(std::string("0"), std::nullopt)->type(), 0);
    EXPECT_EQ(GetMessageFromQQReq::req()->type(), 0);
    EXPECT_EQ(GetMessageFromQQResp::respWithContent(nullptr)->type(), 1);
    EXPECT_EQ(SendMessageToQQReq::reqWithContent(nullptr)->type(), 1);
    EXPECT_EQ(SendMessageToQQResp::respWithResult(std::nullopt, std::nullopt, std::nullopt)->type(), 2);
    EXPECT_EQ(ShowMessageFromQQReq::reqWithContent(nullptr)->type(), 2);

    QQApiDatastore::instance().setAppId("100");
    // Rewrites the whole Info.plist, so the display name from SetUp is gone. The app id above and
    // this host are what a return address has to match.
    setInfo({{"CFBundleIdentifier", "com.example.kemmo"}, {"ZozirovQQOAuthHost", "openmobile.qq.com"}});
    const std::string base = "zozirov100://openmobile.qq.com/?#";
    struct Case {
        std::string url;
        std::optional<std::string> error; // nullopt: no message
        std::optional<std::string> description;
    };
    // The escaped response decodes to {"ret":0,"msg":"ok"}, giving error "0" and description "ok";
    // text that is not JSON gives the literal "(null)". A pair with two '=' signs is dropped, so
    // result=cancel=x counts as no known result and ends in -5. A wrong scheme, a wrong host or a
    // missing '#' gives no message.
    const Case cases[] = {
        {base + "action=share&result=cancel", "-4", "the user give up the current operation"},
        {base + "action=shareToQQ&result=cancel", "-4", "the user give up the current operation"},
        {base + "action=login&result=cancel", std::nullopt, std::nullopt},
        {base + "action=share&result=other", "-5", "unknown error"},
        {base + "action=share&result=complete&response=%7B%22ret%22%3A0%2C%22msg%22%3A%22ok%22%7D", "0", "ok"},
        {base + "action=share&result=complete&response=not%20json", "(null)", std::nullopt},
        {base + "action=share&=cancel&result=cancel", "-4", "the user give up the current operation"},
        {base + "action=share&result=cancel=x", "-5", "unknown error"},
        {"zozirov100://openmobile.qq.com/?action=share&result=cancel", std::nullopt, std::nullopt},
        {"zozirov999://openmobile.qq.com/?#action=share&result=cancel", std::nullopt, std::nullopt},
        {"zozirov100://elsewhere.example/?#action=share&result=cancel", std::nullopt, std::nullopt},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.url);
        auto message = QQApi::handleOpenURL(entry.url);
        if (!entry.error) {
            // Not a web share result: the ordinary converter finds nothing either.
            EXPECT_EQ(message, nullptr);
            continue;
        }
        ASSERT_TRUE(message);
        // The same type as a response_from_qq URL, so receivers handle both kinds of result alike.
        EXPECT_EQ(message->type(), 6u);
        auto result = std::dynamic_pointer_cast<QQApiResultObject>(message->object());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->error(), entry.error);
        EXPECT_EQ(result->errorDescription(), entry.description);
    }
    // Stricter than QQApiURLDecoder: a pair needs a non-empty key and exactly one '=', and both
    // sides must percent-decode to valid UTF-8. Of all these items k alone passes, decoded to "v
    // w".
    EXPECT_EQ(QQWebViewKit::dictionaryByParseUrlFromSeparator("a?#k=v%20w&=x&y==&z=1=2&u&bad=%E4&%FF=v", "?#"),
              (std::map<std::string, std::string>{{"k", "v w"}}));
    EXPECT_TRUE(QQWebViewKit::dictionaryByParseUrlFromSeparator("no separator", "?#").empty());
}

} // namespace
