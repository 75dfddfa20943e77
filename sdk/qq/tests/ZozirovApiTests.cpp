/*
 * Tests the pasteboard channel between this app and QZone. A request is archived onto the general
 * pasteboard, a URL names its pasteboard type, and handleOpenURL reads it and asks the delegate; a
 * declined request is answered over the same road in the other direction. A fake QZone app plays
 * the far end and keeps the responses it can read. The fixture has to set the bundle information
 * and register the channel's classes before a test sends anything. Further tests cover which types
 * and classes are accepted, size limits, result codes and the either-or rule of image and video.
 */
#include <gtest/gtest.h>

#include "platform/crypto/Digest.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/KeyedEncoder.h"
#include "platform/foundation/Literals.h"
#include "sdk/qq/QQApi/QQApiObject.h"
#include "sdk/qq/ZozirovApi/ZozirovApiInterface.h"
#include "sdk/qq/ZozirovApi/ZozirovMessageObj.h"
#include "sdk/qq/tests/QQMessagingFixture.h"
#include "sdk/qq/tests/QQShareFixture.h"

namespace {

// The QZone app: it takes responses from the general pasteboard under the type its URL names.
class FakeQZoneApp : public FakeOtherApp {
public:
    explicit FakeQZoneApp(std::vector<std::string> schemes) : FakeOtherApp(std::move(schemes)) {
        // Reads what a real receiver would: the type from the URL, then the entry of that type. A
        // URL that cannot be decoded, a missing type or a missing entry records nothing, so the
        // size of received also shows failed deliveries. The lambda holds this, so the object must
        // stay where it was built.
        onOpen = [this](const std::string& url) {
            auto decoder = QQApiURLDecoder::decoderWithUrl(url);
            auto type = decoder ? decoder->value(kPastboardType) : std::nullopt;
            auto data = type ? pf::Pasteboard::generalPasteboard()->dataForPasteboardType(*type) : nullptr;
            if (data) received.push_back(ZozirovMessageParse::unarchive(data->toString()).response());
        };
    }
    std::vector<std::shared_ptr<ZozirovApiResp>> received;
};

class Delegate : public ZozirovApiInterfaceDelegate {
public:
    explicit Delegate(bool takes) : mTakes(takes) {}
    // The request is recorded before the answer is given, so a test can inspect declined requests
    // too.
    bool onZozirovReq(const std::shared_ptr<ZozirovApiReq>& request) override {
        requests.push_back(request);
        return mTakes;
    }
    std::vector<std::shared_ptr<ZozirovApiReq>> requests;

private:
    bool mTakes;
};

// A message class of a newer sender, unknown here, below the text message.
class NewerTextMessage : public ZozirovTextMessageObjV1 {
public:
    explicit NewerTextMessage(std::vector<std::string> chain)
        : ZozirovTextMessageObjV1("newer"), mChain(std::move(chain)) {}
    // The names written here decide what the reader makes of the message, so a test can pose as a
    // class the process lacks or as one outside the channel.
    std::vector<std::string> classChain() const override { return mChain; }

private:
    std::vector<std::string> mChain;
};

class ZozirovApiTest : public QQMessagingFixture {
public:
    const std::string ownScheme = "zozirovapi.kemmo";
    // An md5 in lowercase hex is the form of type the channel reads; other forms are left alone,
    // as a later test shows.
    const std::string qzoneType = pf::md5Hex("com.qzone.app");

    void SetUp() override {
        QQMessagingFixture::SetUp();
        // Two URL types are declared so that the channel's scheme has to be found by its name,
        // zozirovApiIdentifier, and not by its position.
        setInfo({{"CFBundleIdentifier", "com.example.kemmo"}},
                {{"CFBundleURLTypes", pf::arr({pf::dict({{"CFBundleURLName", pf::str("other")},
                                                         {"CFBundleURLSchemes", pf::arr({pf::str("other")})}}),
                                               pf::dict({{"CFBundleURLName", pf::str("zozirovApiIdentifier")},
                                                         {"CFBundleURLSchemes", pf::arr({pf::str(ownScheme)})}})})}});
        // Each test that reads an archive depends on this registration.
        ZozirovRegisterChannelClasses();
    }
    // The QZone app leaves a request on the general pasteboard and opens this app's channel URL.
    std::string sendRequest(const pf::Coding& request, const std::string& type) {
        // Takes anything that can be archived, so responses and foreign objects can be sent as
        // well. The URL is only returned; the caller passes it on to handleOpenURL or to the
        // parser.
        auto archive = pf::KeyedEncoder::archivedData(request);
        pf::Pasteboard::generalPasteboard()->setDataForPasteboardType(archive, type);
        // The host lacks an "i" that the path has. Both spellings are part of the protocol:
        // ChannelUrlRules expects the host with the "i" to be refused.
        return ownScheme +
               "://kZozrovReqContent/kZozirovReqContent?kPastboardName=km.pasteboard.general&"
               "kPastboardType=" +
               type;
    }
    static std::shared_ptr<ZozirovApiReq> request(int platform,
                                                  std::vector<std::shared_ptr<ZozirovBaseMessageObj>> messages = {}) {
        // The 77 comes back as nSeq(), by which tests recognise their request. The platform
        // decides where a response goes: 1 means QZone, while 0 needs no other app.
        auto req = std::make_shared<ZozirovApiReq>(2, platform, 1, 77);
        req->setArrMessage(std::move(messages));
        req->setSAppID("100");
        return req;
    }
    std::string entryOn(const std::string& type) {
        auto data = pf::Pasteboard::generalPasteboard()->dataForPasteboardType(type);
        // Keeps an entry that is there but empty ("") apart from one that is missing.
        return data ? data->toString() : "<none>";
    }
};

TEST_F(ZozirovApiTest, ChannelUrlRules) {
    struct Case {
        std::string url;
        bool channel;
    };
    // Scheme, host and path must each match: this app's own scheme, the exact host, and one of two
    // path names. A query does not matter.
    const Case cases[] = {
        {ownScheme + "://kZozrovReqContent/kZozirovReqContent", true},
        {ownScheme + "://kZozrovReqContent/kZozirovRespContent?a=b", true},
        {ownScheme + "://kZozirovReqContent/kZozirovReqContent", false},
        {ownScheme + "://kZozrovReqContent/", false},
        {ownScheme + "://kZozrovReqContent/other", false},
        {"other://kZozrovReqContent/kZozirovReqContent", false},
        {"", false},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.url);
        EXPECT_EQ(ZozirovApiInterface::canOpenURL(entry.url, nullptr), entry.channel);
    }
    // The path comes without its leading slash, and a lone slash counts as no path.
    EXPECT_EQ(ZozirovUrlDecoder::decoderWithUrl("s://h/kZozirovReqContent")->path(),
              std::optional<std::string>("kZozirovReqContent"));
    EXPECT_EQ(ZozirovUrlDecoder::decoderWithUrl("s://h/")->path(), std::nullopt);
    EXPECT_EQ(ZozirovApiUtil::scheme("zozirovApiIdentifier"), std::optional<std::vector<std::string>>({ownScheme}));
    // An unknown name gives nullopt, not an empty list.
    EXPECT_EQ(ZozirovApiUtil::scheme("missing"), std::nullopt);

    EXPECT_EQ(ZozirovApiUtil::md5(std::string("")), std::optional<std::string>("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(ZozirovApiUtil::md5(std::nullopt), std::nullopt);
    // Only the value is escaped, and there ' and @ stay as they are. Without parameters the
    // address comes back unchanged, with no question mark added.
    EXPECT_EQ(ZozirovApiUtil::GetURLWithParam(std::string("b://x"), pf::dict({{"k y", pf::str("a b&c'd@e")}})),
              std::optional<std::string>("b://x?k y=a%20b%26c'd@e"));
    EXPECT_EQ(ZozirovApiUtil::GetURLWithParam(std::string("b://x"), pf::dict()), std::optional<std::string>("b://x"));
    EXPECT_EQ(ZozirovApiUtil::GetURLWithParam(std::nullopt, pf::dict()), std::nullopt);
}

TEST_F(ZozirovApiTest, ARequestDeclinedByTheDelegateIsAnsweredInQZone) {
    // Lives across both passes of the loop, so its counts show that the accepted request caused no
    // answer.
    FakeQZoneApp qzone({"mqzone", "zozirovapi.qzone.reqContent"});
    for (bool takes : {true, false}) {
        SCOPED_TRACE(takes);
        auto delegate = std::make_shared<Delegate>(takes);
        std::string url = sendRequest(*request(1, {std::make_shared<ZozirovTextMessageObjV1>("hello")}), qzoneType);
        EXPECT_TRUE(ZozirovApiInterface::handleOpenURL(url, delegate));
        ASSERT_EQ(delegate->requests.size(), 1u);
        auto received = delegate->requests[0];
        EXPECT_EQ(received->nSeq(), 77);
        EXPECT_EQ(received->sAppID(), "100");
        ASSERT_EQ(received->arrMessage().size(), 1u);
        auto text = std::dynamic_pointer_cast<ZozirovTextMessageObjV1>(received->arrMessage()[0]);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->sText(), "hello");
        // The entry is empty after parsing; an answer then replaces the general pasteboard's items.
        EXPECT_EQ(entryOn(qzoneType), takes ? "" : "<none>");
        // Runs what the answer left on the main queue, so that it has reached the fake app before
        // the counts are read.
        driver.drainMain();
    }
    ASSERT_EQ(qzone.opened.size(), 1u) << "only the declined request is answered";
    // The answer is filed under the md5 of this app's own identifier, not under the type of the
    // request.
    EXPECT_EQ(qzone.opened[0], "zozirovapi.qzone.reqContent://kZozrovReqContent/kZozirovRespContent?"
                               "kPastboardName=km.pasteboard.general&kPastboardType=" +
                                   pf::md5Hex("com.example.kemmo"));
    ASSERT_EQ(qzone.received.size(), 1u);
    ASSERT_TRUE(qzone.received[0]);
    // A declined request is reported with -1, and the response carries the original request back,
    // so the sender can match it by its number.
    EXPECT_EQ(qzone.received[0]->nRetCode(), -1);
    EXPECT_EQ(qzone.received[0]->objReq()->nSeq(), 77);

    // A response coming in is not passed on; nothing parsed answers NO.
    auto response = ZozirovApiResp::respFromReq(request(1));
    EXPECT_FALSE(ZozirovApiInterface::handleOpenURL(sendRequest(*response, qzoneType), nullptr));
    // The added "x" lands at the end of the type, which then has 33 characters and no longer fits
    // the channel's form.
    EXPECT_FALSE(ZozirovApiInterface::handleOpenURL(sendRequest(*response, qzoneType) + "x", nullptr));
    EXPECT_EQ(ZozirovApiResp::respFromReq(nullptr), nullptr);
}

TEST_F(ZozirovApiTest, TypesOutsideTheChannelsFormAreNeitherReadNorErased) {
    // The expected bytes come from a second, equal request, so the comparison relies on equal
    // objects giving equal archives.
    auto archive = pf::KeyedEncoder::archivedData(*request(1))->toString();
    // Three near misses: a type with the prefix used for QQ messages, an md5 one digit short, and
    // an md5 in capitals.
    for (const std::string& type : {std::string("ver.arovadu.diviz.ozarQQApiMessage_0"), pf::md5Hex("x").substr(1), [] {
                                        std::string upper = pf::md5Hex("x");
                                        for (char& c : upper)
                                            c = static_cast<char>(std::toupper(c));
                                        return upper;
                                    }()}) {
        SCOPED_TRACE(type);
        std::string url = sendRequest(*request(1), type);
        EXPECT_EQ(ZozirovMessageParse::parseZozirovMessage(url).object, nullptr);
        // A type of the right form is emptied once it is parsed; these entries must keep their
        // bytes, as they may belong to someone else.
        EXPECT_EQ(entryOn(type), archive);
    }
}

TEST_F(ZozirovApiTest, OnlyTheChannelsClassesAreRead) {
    struct Case {
        const char* name;
        std::vector<std::string> chain;
        const char* decodedAs; // nullptr: the request is refused
    };
    // The reader goes along the chain to the first name the process knows. V9 is unknown, so V1 is
    // taken; A and B are unknown, so the base class is. QQApiMessage is known but outside the
    // channel, which refuses the whole request although a channel class follows it.
    const Case cases[] = {
        {"a subclass the process lacks",
         {"ZozirovTextMessageObjV9", "ZozirovTextMessageObjV1", "ZozirovBaseMessageObj", "NSObject"},
         "ZozirovTextMessageObjV1"},
        {"deeper unknown ancestors", {"A", "B", "ZozirovBaseMessageObj", "NSObject"}, "ZozirovBaseMessageObj"},
        {"a class of the process outside the channel", {"QQApiMessage", "ZozirovBaseMessageObj", "NSObject"}, nullptr},
        {"no known class", {"A", "NSObject"}, nullptr},
    };
    // Makes QQApiMessage a known class. Without it the third case would not test a class of the
    // process that the channel must refuse.
    QQApiRegisterArchivableClasses();
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto message = std::make_shared<NewerTextMessage>(entry.chain);
        auto parsed = ZozirovMessageParse::parseZozirovMessage(sendRequest(*request(1, {message}), qzoneType));
        if (!entry.decodedAs) {
            EXPECT_EQ(parsed.object, nullptr);
            continue;
        }
        ASSERT_TRUE(parsed.request());
        ASSERT_EQ(parsed.request()->arrMessage().size(), 1u);
        auto decoded = parsed.request()->arrMessage()[0];
        // The front of the chain is the object's own class, so this tells which class was really
        // built.
        EXPECT_EQ(decoded->classChain().front(), entry.decodedAs);
        EXPECT_EQ(decoded->nVersion(), 0);
    }
    // A root of another class is refused too.
    QQApiMessage foreign;
    EXPECT_EQ(ZozirovMessageParse::parseZozirovMessage(sendRequest(foreign, qzoneType)).object, nullptr);
    // A bare message is neither a request nor a response, so there is nothing to pack.
    EXPECT_EQ(ZozirovMessagePack::dataWithZozirovReqMessage(std::make_shared<ZozirovTextMessageObjV1>("x")),
              std::nullopt);
}

TEST_F(ZozirovApiTest, ValidityOfEachMessage) {
    const std::string image = png(4, 4);
    // Sets bytes and address together, so that a case can leave out exactly the part its type
    // needs.
    auto imageOfType = [](int type, std::optional<std::string> data, std::string url) {
        auto object = ZozirovImageMessageObjV1::initWithType(type);
        object->setDataImage(std::move(data));
        object->setSUrl(std::move(url));
        return object;
    };
    struct Case {
        const char* name;
        std::shared_ptr<ZozirovBaseMessageObj> message;
        bool valid;
    };
    // Limits are inclusive and tried one step either side: 1024 * 1024 for texts and addresses,
    // ten times that for image bytes. Type 0 accepts bytes that are no image, type 1 needs an
    // address, and type 2 needs bytes that really decode.
    const Case cases[] = {
        {"text of 1,048,576", std::make_shared<ZozirovTextMessageObjV1>(std::string(1048576, 't')), true},
        {"text of 1,048,577", std::make_shared<ZozirovTextMessageObjV1>(std::string(1048577, 't')), false},
        {"image bytes of 10,485,760", imageOfType(0, std::string(10485760, 'i'), ""), true},
        {"image bytes of 10,485,761", imageOfType(0, std::string(10485761, 'i'), ""), false},
        {"type 1 without address", imageOfType(1, std::nullopt, ""), false},
        {"type 1 with address", imageOfType(1, std::nullopt, "https://e.x/i.png"), true},
        {"type 2 with bytes that are no image", imageOfType(2, std::string("not an image"), ""), false},
        {"type 2 with an image", imageOfType(2, image, ""), true},
        {"audio with a long description",
         [] {
             auto audio = std::make_shared<ZozirovAudioMessageObjV1>("u");
             audio->setSDescription(std::string(1048577, 'd'));
             return audio;
         }(),
         false},
        {"video with a long address", std::make_shared<ZozirovVideoMessageV1>(std::string(1048577, 'u'), 0), false},
        {"image or video without parts", std::make_shared<ZozirovImageAndVideoMessageObjV1>(), false},
        {"image or video", ZozirovImageAndVideoMessageObjV1::initWithMessage(image, "v"), true},
    };
    // With both schemes present the codes 1 and 2 cannot occur, so the loop below sees 0 or 3.
    FakeQZoneApp qzone({"mqzone", "zozirovapi.qzone.reqContent"});
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(entry.message->isVaild(), entry.valid);
        // A valid text goes first, so the verdict has to come from the whole list and not from its
        // first message.
        auto response =
            ZozirovApiResp::respFromReq(request(1, {std::make_shared<ZozirovTextMessageObjV1>("ok"), entry.message}));
        EXPECT_EQ(ZozirovMessagePack::messageVaild(response), entry.valid);
        // An invalid message never goes out (nor does an archive past 10,485,760 bytes).
        bool fits = ZozirovMessagePack::dataWithZozirovReqMessage(response)->size() <= 10485760;
        // Image bytes of exactly 10,485,760 are valid, yet the archive around them is larger than
        // that, so this case also ends in 3.
        EXPECT_EQ(ZozirovApiInterface::sendRespMessageToZozirovApp(response), entry.valid && fits ? 0 : 3);
    }
    // No messages, or no response at all, counts as valid; the null response is turned away later,
    // by the sending call with -1.
    EXPECT_TRUE(ZozirovMessagePack::messageVaild(ZozirovApiResp::respFromReq(request(1))));
    EXPECT_TRUE(ZozirovMessagePack::messageVaild(nullptr));
}

TEST_F(ZozirovApiTest, ResultCodesOfSendingAResponse) {
    auto toQZone = ZozirovApiResp::respFromReq(request(1));
    auto big = ZozirovImageMessageObjV1::initWithImageData(std::string(10485760, 'i'));
    auto tooBig = ZozirovApiResp::respFromReq(request(1, {big}));
    // Up to here no other app exists: null gives -1, platform 0 succeeds without one, and QZone is
    // reported as not installed with 1.
    EXPECT_EQ(ZozirovApiInterface::sendRespMessageToZozirovApp(nullptr), -1);
    EXPECT_EQ(ZozirovApiInterface::sendRespMessageToZozirovApp(ZozirovApiResp::respFromReq(request(0))), 0);
    EXPECT_EQ(ZozirovApiInterface::sendRespMessageToZozirovApp(toQZone), 1);
    {
        // The mqzone scheme alone means installed but not able to take the channel, hence 2. The
        // fake app exists for this block only.
        FakeQZoneApp installedOnly({"mqzone"});
        EXPECT_EQ(ZozirovApiInterface::sendRespMessageToZozirovApp(toQZone), 2);
        EXPECT_TRUE(ZozirovApiInterface::isZozirovAppInstall(1));
        EXPECT_FALSE(ZozirovApiInterface::isZozirovAppSupportZozirovApi(1));
    }
    FakeQZoneApp qzone({"mqzone", "zozirovapi.qzone.reqContent"});
    // The same response that fails here for its size is not opened either: the count below is 1,
    // from the next call.
    EXPECT_EQ(ZozirovApiInterface::sendRespMessageToZozirovApp(tooBig), 3) << "archive past 10,485,760 bytes";
    EXPECT_EQ(ZozirovApiInterface::sendRespMessageToZozirovApp(toQZone), 0);
    driver.drainMain();
    EXPECT_EQ(qzone.opened.size(), 1u);
    EXPECT_FALSE(ZozirovApiInterface::isZozirovAppInstall(0));
    EXPECT_FALSE(ZozirovApiInterface::isZozirovAppInstall(2));
    // Gives 2 although the fake app has both schemes, so this call does not follow the road of the
    // one above.
    EXPECT_EQ(ZozirovApiInterface::sendRespMessaageToThirdApp(toQZone, "1"), 2);
    EXPECT_EQ(ZozirovApiInterface::getZozirovAppInstallUrl(1), std::nullopt);
    EXPECT_EQ(ZozirovApiReq::reqFromSeq(1, 1), nullptr);
    // A response to QQ stays on the pasteboard without an address.
    EXPECT_EQ(ZozirovMessagePack::packZozirovRespMessage("bytes", 0), std::nullopt);
    EXPECT_EQ(entryOn(ZozirovMessagePack::pasteboardType()), "bytes");
}

TEST_F(ZozirovApiTest, ImageOrVideoKeepsOneOfThem) {
    const std::string image = png(4, 4);
    // Bytes that are no image lose to the address; with a real image and an address, the image
    // wins.
    auto notImage = ZozirovImageAndVideoMessageObjV1::initWithMessage(std::string("not an image"), "https://v");
    EXPECT_EQ(notImage->objVideoMessage()->sUrl(), "https://v");
    EXPECT_FALSE(notImage->objImageMessage()->dataImage());

    auto both = ZozirovImageAndVideoMessageObjV1::initWithMessage(image, "https://v");
    EXPECT_EQ(both->objImageMessage()->dataImage(), std::optional<std::string>(image));
    EXPECT_EQ(both->objVideoMessage()->sUrl(), "");
    // From here the setters take turns: a usable new value clears the other part, while an empty
    // address or junk bytes change nothing on the other side. The order matters, as each step
    // starts from the state the last one left.
    both->setVideoUrl("");
    EXPECT_TRUE(both->objImageMessage()->dataImage()) << "an empty address keeps the bytes";
    both->setVideoUrl("https://v2");
    EXPECT_FALSE(both->objImageMessage()->dataImage());
    both->setDataImage(std::string("junk"));
    EXPECT_EQ(both->objVideoMessage()->sUrl(), "https://v2") << "bytes that are no image keep the address";
    both->setDataImage(image);
    EXPECT_EQ(both->objVideoMessage()->sUrl(), "");
    // Replacing a whole part follows the same rule as setting its value. The type 1 given here
    // stays when the address is cleared two lines on, and shows up again after the round trip.
    both->setObjVideoMessage(std::make_shared<ZozirovVideoMessageV1>("https://v3", 1));
    EXPECT_FALSE(both->objImageMessage()->dataImage());
    both->setObjImageMessage(ZozirovImageMessageObjV1::initWithImageData(image));
    EXPECT_EQ(both->objVideoMessage()->sUrl(), "");

    auto empty = std::make_shared<ZozirovImageAndVideoMessageObjV1>();
    // A new object has no usable parts, so the setter has to supply the video message that is read
    // below.
    empty->setVideoUrl("https://v");
    empty->setDataImage(std::string("junk"));
    EXPECT_EQ(empty->nVersion(), 4);
    EXPECT_EQ(empty->objVideoMessage()->nType(), 0);
    EXPECT_EQ(ZozirovImageMessageObjV1::initWithImageUrl("u")->nType(), 0);

    // Archive round trip of every kind.
    auto image1 = ZozirovImageMessageObjV1::initWithType(2);
    image1->setDataImage(image);
    image1->setSzImage(4, 3);
    image1->setSDescription("d");
    // One message of each kind goes through the archive, and the casts below prove that each comes
    // back as its own class and in its place.
    auto round = ZozirovMessageParse::unarchive(*ZozirovMessagePack::dataWithZozirovReqMessage(
        request(1, {image1, both, std::make_shared<ZozirovAudioMessageObjV1>("a")})));
    ASSERT_TRUE(round.request());
    auto back = std::dynamic_pointer_cast<ZozirovImageMessageObjV1>(round.request()->arrMessage()[0]);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->nType(), 2);
    // The second argument of setSzImage is the height.
    EXPECT_EQ(back->imageHeight(), 3.0f);
    EXPECT_EQ(back->sDescription(), "d");
    auto pair = std::dynamic_pointer_cast<ZozirovImageAndVideoMessageObjV1>(round.request()->arrMessage()[1]);
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->objVideoMessage()->sUrl(), "");
    // The type of the v3 video survives with its address emptied, so both fields are archived
    // separately.
    EXPECT_EQ(pair->objVideoMessage()->nType(), 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<ZozirovAudioMessageObjV1>(round.request()->arrMessage()[2]));
}

} // namespace
