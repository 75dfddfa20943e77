// The share hand-off of the script bridge.

#include <typeinfo>

#include "codecs/trace/ZCOSDKSRJSON.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "sdk/qq/QQApi/QQApi.h"
#include "sdk/qq/QQApi/QQApiInterfaceObject.h"
#include "sdk/qq/QQApi/QQApiObject.h"
#include "sdk/qq/Share/ZozirovDataMgr.h"
#include "sdk/qq/Share/ZozirovPoolObject.h"
#include "sdk/qq/ZCOSDKJSBridge.h"

namespace {

// Null values are skipped, so the stored dictionary has only the keys that carry something. The
// result is the key under which the data manager keeps it, or nullopt when the manager refuses it.
std::optional<std::string> storeData(const std::vector<std::pair<const char*, pf::Id>>& values) {
    auto dictionary = pf::MutableDictionary::create();
    for (const auto& [key, value] : values) {
        if (value) dictionary->setObject(value, key);
    }
    return ZozirovDataMgr::getInstance().addObjectInDataMgr({dictionary, nullptr});
}

// Absent bytes become null, which storeData() leaves out; bytes that are present but empty still
// become a Data object and are stored.
pf::Id bytes(const QQBytes& data) {
    return data ? pf::Id(pf::Data::create(*data)) : nullptr;
}

} // namespace

// Describes the message as JSON, passes it to the share script and returns the script's answer, or
// "" when the JSON cannot be written. The message goes into the pool first, because natives such
// as JSQQApi::pendingMessage() find it there while the script runs. A null message is still sent,
// with type 0 and empty object fields.
std::string ZCOSDKJSBridge::shareMessageToQQ(const std::shared_ptr<QQApiMessage>& message) {
    setPoolObject("shareToQQ_Message", ZozirovPoolObject<QQApiMessage>::box(message));
    std::shared_ptr<QQApiObject> object = message ? message->object() : nullptr;
    std::string imageUrl, targetUrl, flashUrl, text, orderNo, uin;
    std::optional<std::string> dataKey;
    bool isUrlObject = false;
    if (auto link = std::dynamic_pointer_cast<QQApiURLObject>(object)) {
        isUrlObject = true;
        imageUrl = link->previewImageURL();
        targetUrl = link->url();
        if (link->respondsToFlashURL()) flashUrl = link->flashURL();
        // Binary data stays out of the JSON: it is parked in the data manager, and the script gets
        // only its key.
        if (link->previewImageData() || link->imageDataArray()) {
            dataKey = storeData(
                {{"previewimagedata", bytes(link->previewImageData())}, {"image_data_list", link->imageDataArray()}});
        }
        // A list of image addresses replaces the single preview address, for example "a" and "b"
        // become "a,b". An empty join keeps the preview address.
        if (link->imageUrlArray()) {
            std::string joined = link->imageUrlArray()->componentsJoinedByString(",");
            if (!joined.empty()) imageUrl = joined;
        }
    }
    const QQApiObject* exact = object.get();
    // The exact class is compared, so other subclasses of QQApiExtendObject do not have their data
    // stored here. The null test must come first, since typeid on a dereferenced null pointer
    // throws std::bad_typeid.
    if (exact && (typeid(*exact) == typeid(QQApiImageObject) || typeid(*exact) == typeid(QQApiExtendObject))) {
        auto extend = std::static_pointer_cast<QQApiExtendObject>(object);
        if (extend->previewImageData() || extend->data() || extend->imageDataArray()) {
            dataKey = storeData({{"previewimagedata", bytes(extend->previewImageData())},
                                 {"file_data", bytes(extend->data())},
                                 {"image_data_list", extend->imageDataArray()}});
        }
    }
    if (exact && typeid(*exact) == typeid(QQApiTextObject)) text = static_cast<const QQApiTextObject&>(*exact).text();
    if (auto pay = std::dynamic_pointer_cast<QQApiPayObject>(object)) orderNo = pay->OrderNo();
    if (auto wpa = std::dynamic_pointer_cast<QQApiWPAObject>(object)) uin = wpa->uin();

    auto json = pf::MutableDictionary::create();
    auto put = [&](const char* key, const std::string& value) { json->setObject(pf::String::create(value), key); };
    put("object_title", object ? object->title() : "");
    put("object_description", object ? object->description() : "");
    put("app_name", QQApiDatastore::instance().appName());
    put("message_type", std::to_string(message ? message->type() : 0));
    put("object_type", object ? object->className() : "");
    put("text_data", text);
    put("object_imageUrl", imageUrl);
    put("object_targetUrl", targetUrl);
    put("flash_url", flashUrl);
    put("isUrlObject", isUrlObject ? "YES" : "NO");
    put("platform", "ios");
    put("order_no", orderNo);
    put("uin", uin);
    // Unlike the fields written through put(), this one is a number: 1 for message type 7,
    // otherwise 0.
    json->setObject(pf::Number::numberWithInt(message && message->type() == 7 ? 1 : 0), "shareType");
    // Left out altogether when nothing was stored, rather than sent as an empty string.
    if (dataKey) put("key_ImageDataArray", *dataKey);
    put("cflag", std::to_string(object ? object->cflag() : 0));
    auto written = ZCOSDKSRJSONWriter::create()->stringWithFragment(json);
    if (!written) return {};
    // JSON allows the line and paragraph separators inside strings; a script literal does not.
    std::string literal = written->utf8();
    for (const char* separator : {"\xE2\x80\xA8", "\xE2\x80\xA9"}) {
        for (std::size_t at = literal.find(separator); at != std::string::npos; at = literal.find(separator, at)) {
            // Both separators take three bytes in UTF-8 and differ only in the last, which selects
            // the escape. The replacement is plain ASCII, so searching again from the same
            // position cannot match it.
            literal.replace(at, 3, separator[2] == '\xA8' ? "\\u2028" : "\\u2029");
        }
    }
    return evaluateJavascript("zozirov.share.shareMessageToQQ(" + literal + ")");
}

// The request is pooled before it is checked, so a refused one is in the pool too. Only an object
// whose class is exactly SendMessageToQQReq goes on; null or another class answers "-1".
std::string ZCOSDKJSBridge::shareToQQ(const std::shared_ptr<QQBaseReq>& request) {
    setPoolObject("shareToQQ_Request", ZozirovPoolObject<QQBaseReq>::box(request));
    const QQBaseReq* exact = request.get();
    if (!exact || typeid(*exact) != typeid(SendMessageToQQReq)) return "-1";
    auto send = std::static_pointer_cast<SendMessageToQQReq>(request);
    return shareMessageToQQ(QQApiMessage::messageWithObject(send->message(), 5));
}
