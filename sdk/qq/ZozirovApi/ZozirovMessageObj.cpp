/*
 * Defines how the channel's messages, requests and responses are written to and read from a keyed
 * archive, and which contents are acceptable. Each class writes its fields under string keys and
 * reads the same keys back; message subclasses handle the base fields first, in the same flat set
 * of keys. Decoding problems are recorded on the coder, and each initWithCoder turns a recorded
 * error into a null result at its end. Size and content limits are separate: decoding does not
 * apply them, isVaild does. The name list and the registration at the end tie the classes to the
 * unarchiver.
 */
#include "sdk/qq/ZozirovApi/ZozirovMessageObj.h"

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/KeyedDecoder.h"
#include "platform/foundation/KeyedEncoder.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Utf16.h"
#include "sdk/qq/QQApi/QQApi.h"
#include "sdk/qq/QQApi/QQApiTask.h"

namespace {

// 1024 * 1024: UTF-16 units when applied to text, bytes when applied to thumbnails and previews.
constexpr std::size_t kTextLimit = 1048576;
constexpr std::size_t kImageLimit = 10485760;

// Counts UTF-16 units, not the UTF-8 bytes held in the string. A Chinese character of three bytes
// usually counts as one unit and an emoji of four bytes as two, so accepted text may take more
// than 1048576 bytes.
bool textFits(const std::string& text) {
    return pf::utf16Length(text) <= kTextLimit;
}

// Absent data passes. The default limit is the 1 MiB one, so a full-size image has to pass
// kImageLimit explicitly or it would be held to the thumbnail size.
bool bytesFit(const std::optional<std::string>& bytes, std::size_t limit = kTextLimit) {
    return !bytes || bytes->size() <= limit;
}

// Records the error on the coder; callers carry on with an empty value and the closing
// coder.error() test discards the object.
void fail(pf::KeyedDecoder& coder, const std::string& why) {
    coder.failWithError(
        pf::Error::createWithDescription(pf::kCocoaErrorDomain, pf::KeyedDecoder::kReadCorruptError, why));
}

// An absent value reads as an empty string without an error, so older or shorter archives still
// load; only a value of another type is a failure.
std::string decodeText(pf::KeyedDecoder& coder, const char* key) {
    pf::Id value = coder.decodeObject(key);
    if (!value) return {};
    if (auto text = pf::as<pf::String>(value)) return text->utf8();
    fail(coder, std::string("The value for key '") + key + "' is not a string.");
    return {};
}

// Keeps absent and empty data apart: encodeData omits the key when there is no value, and the
// missing key reads back as nothing, while stored empty bytes read back as an empty string.
std::optional<std::string> decodeData(pf::KeyedDecoder& coder, const char* key) {
    if (!coder.containsValueForKey(key)) return std::nullopt;
    std::string bytes = coder.decodeBytes(key);
    if (coder.error()) return std::nullopt;
    return bytes;
}

void encodeText(pf::KeyedEncoder& coder, const std::string& text, const char* key) {
    coder.encodeObject(pf::String::create(text), key);
}

void encodeData(pf::KeyedEncoder& coder, const std::optional<std::string>& bytes, const char* key) {
    if (bytes) coder.encodeBytes(*bytes, key);
}

// A nested object of the expected class, or a failure.
template <class T> std::shared_ptr<T> decodeChannelObject(pf::KeyedDecoder& coder, const std::string& key) {
    // An absent key gives null without an error, so a caller that requires the object has to check
    // for it.
    if (!coder.containsValueForKey(key)) return nullptr;
    auto object = coder.decodeCodingObject(key);
    // The cast also accepts classes derived from T, which lets the request's list hold every kind
    // of message through the base type.
    auto typed = std::dynamic_pointer_cast<T>(object);
    if (object && !typed) fail(coder, "The value for key '" + key + "' is of a class this channel does not carry.");
    return typed;
}

} // namespace

// Base

bool ZozirovBaseMessageObj::isVaild() const {
    return textFits(mSName);
}

void ZozirovBaseMessageObj::encodeWithCoder(pf::KeyedEncoder& coder) const {
    coder.encodeInt32(mNVersion, "nVersion");
    encodeText(coder, mSName, "sName");
    coder.encodeObject(mDictExpandInfo, "dictExpandInfo");
}

// Shared by the message subclasses, which call it on an object they have already created. It
// reports trouble only through the coder, so the caller must test coder.error() before returning
// the object.
void ZozirovBaseMessageObj::decodeBase(pf::KeyedDecoder& coder) {
    mNVersion = coder.decodeInt32("nVersion");
    mSName = decodeText(coder, "sName");
    pf::Id info = coder.decodeObject("dictExpandInfo");
    mDictExpandInfo = pf::as<pf::Dictionary>(info);
    // The cast gives null both for no value and for a wrong type; testing info as well makes only
    // the wrong type an error.
    if (info && !mDictExpandInfo) fail(coder, "The value for key 'dictExpandInfo' is not a dictionary.");
}

std::shared_ptr<ZozirovBaseMessageObj> ZozirovBaseMessageObj::initWithCoder(pf::KeyedDecoder& coder) {
    auto object = std::make_shared<ZozirovBaseMessageObj>();
    object->decodeBase(coder);
    return coder.error() ? nullptr : object;
}

// Text

bool ZozirovTextMessageObjV1::isVaild() const {
    return ZozirovBaseMessageObj::isVaild() && textFits(mSText);
}

void ZozirovTextMessageObjV1::encodeWithCoder(pf::KeyedEncoder& coder) const {
    ZozirovBaseMessageObj::encodeWithCoder(coder);
    encodeText(coder, mSText, "sText");
}

std::shared_ptr<ZozirovTextMessageObjV1> ZozirovTextMessageObjV1::initWithCoder(pf::KeyedDecoder& coder) {
    auto object = std::make_shared<ZozirovTextMessageObjV1>();
    object->decodeBase(coder);
    object->mSText = decodeText(coder, "sText");
    return coder.error() ? nullptr : object;
}

// Image

std::shared_ptr<ZozirovImageMessageObjV1> ZozirovImageMessageObjV1::initWithImageData(std::optional<std::string> data) {
    auto object = std::make_shared<ZozirovImageMessageObjV1>();
    object->mDataImage = std::move(data);
    return object;
}

std::shared_ptr<ZozirovImageMessageObjV1> ZozirovImageMessageObjV1::initWithImageUrl(std::string url) {
    auto object = std::make_shared<ZozirovImageMessageObjV1>();
    object->mSUrl = std::move(url);
    return object;
}

std::shared_ptr<ZozirovImageMessageObjV1> ZozirovImageMessageObjV1::initWithType(int type) {
    auto object = std::make_shared<ZozirovImageMessageObjV1>();
    object->mNType = type;
    return object;
}

bool ZozirovImageMessageObjV1::isVaild() const {
    // The image may take 10 MiB, the thumbnail only the default 1 MiB.
    if (!ZozirovBaseMessageObj::isVaild() || !bytesFit(mDataImage, kImageLimit) || !textFits(mSUrl) ||
        !bytesFit(mDataThumbImage) || !textFits(mSDescription)) {
        return false;
    }
    // The type decides which source is required: type 1 needs a URL, type 2 needs bytes recognised
    // as an image. A type 2 message with only a URL fails; for other types neither source is
    // demanded.
    if (mNType == 1 && mSUrl.empty()) return false;
    if (mNType == 2 && !(mDataImage && QQApiBytesAreImage(*mDataImage))) return false;
    return true;
}

// Keys must stay identical to those in initWithCoder. Optional data is left out when absent, while
// text is written even when empty.
void ZozirovImageMessageObjV1::encodeWithCoder(pf::KeyedEncoder& coder) const {
    ZozirovBaseMessageObj::encodeWithCoder(coder);
    encodeData(coder, mDataImage, "dataImage");
    encodeText(coder, mSUrl, "sUrl");
    encodeData(coder, mDataThumbImage, "dataThumbImage");
    encodeText(coder, mSDescription, "description");
    coder.encodeFloat(mWidth, "imageWidth");
    coder.encodeFloat(mHeight, "imageHeight");
    coder.encodeInt32(mNType, "nType");
}

std::shared_ptr<ZozirovImageMessageObjV1> ZozirovImageMessageObjV1::initWithCoder(pf::KeyedDecoder& coder) {
    auto object = std::make_shared<ZozirovImageMessageObjV1>();
    object->decodeBase(coder);
    object->mDataImage = decodeData(coder, "dataImage");
    object->mSUrl = decodeText(coder, "sUrl");
    object->mDataThumbImage = decodeData(coder, "dataThumbImage");
    object->mSDescription = decodeText(coder, "description");
    object->mWidth = coder.decodeFloat("imageWidth");
    object->mHeight = coder.decodeFloat("imageHeight");
    object->mNType = coder.decodeInt32("nType");
    return coder.error() ? nullptr : object;
}

// Audio

bool ZozirovAudioMessageObjV1::isVaild() const {
    return ZozirovBaseMessageObj::isVaild() && textFits(mSUrl) && textFits(mSImagePreviewUrl) &&
           bytesFit(mDataImagePreview) && textFits(mSDescription);
}

void ZozirovAudioMessageObjV1::encodeWithCoder(pf::KeyedEncoder& coder) const {
    ZozirovBaseMessageObj::encodeWithCoder(coder);
    encodeText(coder, mSUrl, "sUrl");
    encodeText(coder, mSImagePreviewUrl, "sImagePreviewUrl");
    encodeData(coder, mDataImagePreview, "dataImagePreview");
    encodeText(coder, mSDescription, "description");
}

std::shared_ptr<ZozirovAudioMessageObjV1> ZozirovAudioMessageObjV1::initWithCoder(pf::KeyedDecoder& coder) {
    auto object = std::make_shared<ZozirovAudioMessageObjV1>();
    object->decodeBase(coder);
    object->mSUrl = decodeText(coder, "sUrl");
    object->mSImagePreviewUrl = decodeText(coder, "sImagePreviewUrl");
    object->mDataImagePreview = decodeData(coder, "dataImagePreview");
    object->mSDescription = decodeText(coder, "description");
    return coder.error() ? nullptr : object;
}

// Video

bool ZozirovVideoMessageV1::isVaild() const {
    return ZozirovBaseMessageObj::isVaild() && textFits(mSUrl) && textFits(mSImagePreviewUrl) &&
           bytesFit(mDataImagePreview) && textFits(mSDescription);
}

void ZozirovVideoMessageV1::encodeWithCoder(pf::KeyedEncoder& coder) const {
    ZozirovBaseMessageObj::encodeWithCoder(coder);
    encodeText(coder, mSUrl, "sUrl");
    coder.encodeInt32(mNType, "nType");
    encodeText(coder, mSImagePreviewUrl, "sImagePreviewUrl");
    encodeData(coder, mDataImagePreview, "dataImagePreview");
    encodeText(coder, mSDescription, "description");
}

std::shared_ptr<ZozirovVideoMessageV1> ZozirovVideoMessageV1::initWithCoder(pf::KeyedDecoder& coder) {
    auto object = std::make_shared<ZozirovVideoMessageV1>();
    object->decodeBase(coder);
    object->mSUrl = decodeText(coder, "sUrl");
    object->mNType = coder.decodeInt32("nType");
    object->mSImagePreviewUrl = decodeText(coder, "sImagePreviewUrl");
    object->mDataImagePreview = decodeData(coder, "dataImagePreview");
    object->mSDescription = decodeText(coder, "description");
    return coder.error() ? nullptr : object;
}

// Image or video

std::shared_ptr<ZozirovImageAndVideoMessageObjV1>
ZozirovImageAndVideoMessageObjV1::initWithMessage(const std::optional<std::string>& data, const std::string& videoUrl) {
    // Both parts are created even though one stays empty, because isVaild refuses an object that
    // lacks either.
    auto object = std::make_shared<ZozirovImageAndVideoMessageObjV1>();
    object->mObjImageMessage = ZozirovImageMessageObjV1::initWithImageData(std::nullopt);
    object->mObjVideoMessage = std::make_shared<ZozirovVideoMessageV1>();
    // Image bytes win: if the data is a recognised image, videoUrl is dropped. Data that is not an
    // image is itself dropped and the URL is used.
    if (data && QQApiBytesAreImage(*data)) {
        object->mObjImageMessage->setDataImage(data);
    } else {
        object->mObjVideoMessage->setSUrl(videoUrl);
    }
    return object;
}

// Keeps image bytes and a video URL from being set together, the later one winning. Only bytes
// recognised as an image displace the URL; a null image or one without bytes leaves the video as
// it was.
void ZozirovImageAndVideoMessageObjV1::setObjImageMessage(std::shared_ptr<ZozirovImageMessageObjV1> value) {
    mObjImageMessage = std::move(value);
    if (mObjImageMessage && mObjImageMessage->dataImage() && QQApiBytesAreImage(*mObjImageMessage->dataImage()) &&
        mObjVideoMessage) {
        // Only the URL is cleared, the video's preview and description stay. The object is shared
        // by pointer, so anyone else holding it sees the change.
        mObjVideoMessage->setSUrl("");
    }
}

void ZozirovImageAndVideoMessageObjV1::setObjVideoMessage(std::shared_ptr<ZozirovVideoMessageV1> value) {
    mObjVideoMessage = std::move(value);
    // The reverse rule: a non-empty URL removes the image bytes, whereas a video without a URL
    // leaves them. The image's own sUrl is not touched.
    if (mObjVideoMessage && !mObjVideoMessage->sUrl().empty() && mObjImageMessage) {
        mObjImageMessage->setDataImage(std::nullopt);
    }
}

void ZozirovImageAndVideoMessageObjV1::setDataImage(const std::optional<std::string>& data) {
    // The part can be null after a setter was given null or after decoding an archive without it,
    // so it is created on demand.
    if (!mObjImageMessage) mObjImageMessage = ZozirovImageMessageObjV1::initWithImageData(std::nullopt);
    mObjImageMessage->setDataImage(data);
    // Data that is not a recognised image is still stored, but the video URL is kept in that case.
    if (data && QQApiBytesAreImage(*data) && mObjVideoMessage) mObjVideoMessage->setSUrl("");
}

void ZozirovImageAndVideoMessageObjV1::setVideoUrl(const std::string& url) {
    if (!mObjVideoMessage) mObjVideoMessage = std::make_shared<ZozirovVideoMessageV1>();
    mObjVideoMessage->setSUrl(url);
    // Clearing the URL with an empty string must not cost the image its bytes, hence the test.
    if (!url.empty() && mObjImageMessage) mObjImageMessage->setDataImage(std::nullopt);
}

bool ZozirovImageAndVideoMessageObjV1::isVaild() const {
    return ZozirovBaseMessageObj::isVaild() && mObjImageMessage && mObjImageMessage->isVaild() && mObjVideoMessage &&
           mObjVideoMessage->isVaild();
}

void ZozirovImageAndVideoMessageObjV1::encodeWithCoder(pf::KeyedEncoder& coder) const {
    ZozirovBaseMessageObj::encodeWithCoder(coder);
    coder.encodeCodingObject(mObjImageMessage, "imageMessage");
    coder.encodeCodingObject(mObjVideoMessage, "videoMessage");
}

std::shared_ptr<ZozirovImageAndVideoMessageObjV1>
ZozirovImageAndVideoMessageObjV1::initWithCoder(pf::KeyedDecoder& coder) {
    auto object = std::make_shared<ZozirovImageAndVideoMessageObjV1>();
    object->decodeBase(coder);
    // An archive lacking either part still decodes, with that part null; isVaild then returns
    // false for the object.
    object->mObjImageMessage = decodeChannelObject<ZozirovImageMessageObjV1>(coder, "imageMessage");
    object->mObjVideoMessage = decodeChannelObject<ZozirovVideoMessageV1>(coder, "videoMessage");
    return coder.error() ? nullptr : object;
}

// Request and response

std::shared_ptr<ZozirovApiReq> ZozirovApiReq::reqFromSeq(int, int) {
    return nullptr;
}

std::shared_ptr<ZozirovApiReq> ZozirovApiReq::initWithData(int, int) {
    return nullptr;
}

void ZozirovApiReq::encodeWithCoder(pf::KeyedEncoder& coder) const {
    coder.encodeInt32(mNMessageType, "nMessageType");
    coder.encodeInt32(mNPlatform, "nPlatform");
    coder.encodeInt32(mNSdkVersion, "nSdkVersion");
    coder.encodeInt32(mNSeq, "nSeq");
    // The list as its count and one entry per element.
    coder.encodeInt(static_cast<long long>(mArrMessage.size()), "arrMessage");
    // With two messages the archive holds "arrMessage" = 2, "arrMessage.0" and "arrMessage.1";
    // initWithCoder rebuilds the same key names.
    for (std::size_t i = 0; i < mArrMessage.size(); ++i) {
        coder.encodeCodingObject(mArrMessage[i], "arrMessage." + std::to_string(i));
    }
    encodeText(coder, mSAppID, "sAppID");
    encodeText(coder, mSDescription, "description");
}

std::shared_ptr<ZozirovApiReq> ZozirovApiReq::initWithCoder(pf::KeyedDecoder& coder) {
    // C++ does not fix the order in which these arguments are evaluated; that does no harm because
    // each value is read by key, not by position.
    auto request = std::make_shared<ZozirovApiReq>(coder.decodeInt32("nMessageType"), coder.decodeInt32("nPlatform"),
                                                   coder.decodeInt32("nSdkVersion"), coder.decodeInt32("nSeq"));
    long long count = coder.decodeInt("arrMessage");
    // The count comes from the archive and is not relied on for allocation. A zero or negative
    // count gives an empty list, and the loop ends at the first error.
    for (long long i = 0; i < count && !coder.error(); ++i) {
        std::string key = "arrMessage." + std::to_string(i);
        // A count of 3 with only entries 0 and 1 fails at i = 2. This also stops an excessive
        // count at the first absent entry instead of running through it.
        if (!coder.containsValueForKey(key)) {
            fail(coder, "The message list is shorter than its count.");
            break;
        }
        auto message = decodeChannelObject<ZozirovBaseMessageObj>(coder, key);
        // A null entry is skipped, so the list can end up shorter than the count without an error.
        if (message) request->mArrMessage.push_back(message);
    }
    request->mSAppID = decodeText(coder, "sAppID");
    request->mSDescription = decodeText(coder, "description");
    return coder.error() ? nullptr : request;
}

std::shared_ptr<ZozirovApiResp> ZozirovApiResp::respFromReq(const std::shared_ptr<ZozirovApiReq>& request) {
    if (!request) {
        QQApiLog(__FILE__, __LINE__, "ZozirovApiResp init error: req is not ZozirovApiReq class or subClass");
        return nullptr;
    }
    auto response = std::make_shared<ZozirovApiResp>();
    // The request is shared, not copied, and is archived inside the response. It also supplies the
    // platform and the messages that sending checks, so later changes to it affect the response.
    response->mObjReq = request;
    return response;
}

void ZozirovApiResp::encodeWithCoder(pf::KeyedEncoder& coder) const {
    coder.encodeInt32(mNRetCode, "nRetCode");
    encodeText(coder, mSRetMsg, "sRetMsg");
    coder.encodeCodingObject(mObjReq, "objReq");
}

std::shared_ptr<ZozirovApiResp> ZozirovApiResp::initWithCoder(pf::KeyedDecoder& coder) {
    auto response = std::make_shared<ZozirovApiResp>();
    response->mNRetCode = coder.decodeInt32("nRetCode");
    response->mSRetMsg = decodeText(coder, "sRetMsg");
    // A response without a request is accepted here, so users of objReq() must allow for null.
    response->mObjReq = decodeChannelObject<ZozirovApiReq>(coder, "objReq");
    return coder.error() ? nullptr : response;
}

// Serves both as the list of classes the unarchiver may create and as the filter for its fallback.
// The list is built once, on the first call. A new message class has to be added here and in
// ZozirovRegisterChannelClasses, under the same kClassName.
const std::vector<std::string>& ZozirovChannelClassNames() {
    static const std::vector<std::string> names{ZozirovApiReq::kClassName,
                                                ZozirovApiResp::kClassName,
                                                ZozirovBaseMessageObj::kClassName,
                                                ZozirovTextMessageObjV1::kClassName,
                                                ZozirovImageMessageObjV1::kClassName,
                                                ZozirovAudioMessageObjV1::kClassName,
                                                ZozirovVideoMessageV1::kClassName,
                                                ZozirovImageAndVideoMessageObjV1::kClassName};
    return names;
}

// Called before each decode, so registration is repeated under the same names. Each name is paired
// with the class whose initWithCoder reads its keys; a mismatched pair would read the wrong
// fields.
void ZozirovRegisterChannelClasses() {
    using pf::ClassRegistry;
    using pf::CodingClassOf;
    ClassRegistry::registerClass(ZozirovApiReq::kClassName, std::make_shared<CodingClassOf<ZozirovApiReq>>());
    ClassRegistry::registerClass(ZozirovApiResp::kClassName, std::make_shared<CodingClassOf<ZozirovApiResp>>());
    ClassRegistry::registerClass(ZozirovBaseMessageObj::kClassName,
                                 std::make_shared<CodingClassOf<ZozirovBaseMessageObj>>());
    ClassRegistry::registerClass(ZozirovTextMessageObjV1::kClassName,
                                 std::make_shared<CodingClassOf<ZozirovTextMessageObjV1>>());
    ClassRegistry::registerClass(ZozirovImageMessageObjV1::kClassName,
                                 std::make_shared<CodingClassOf<ZozirovImageMessageObjV1>>());
    ClassRegistry::registerClass(ZozirovAudioMessageObjV1::kClassName,
                                 std::make_shared<CodingClassOf<ZozirovAudioMessageObjV1>>());
    ClassRegistry::registerClass(ZozirovVideoMessageV1::kClassName,
                                 std::make_shared<CodingClassOf<ZozirovVideoMessageV1>>());
    ClassRegistry::registerClass(ZozirovImageAndVideoMessageObjV1::kClassName,
                                 std::make_shared<CodingClassOf<ZozirovImageAndVideoMessageObjV1>>());
}
