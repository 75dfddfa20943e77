/*
 * Answers the share script's calls into native code: facts about the app and QQ, checks and
 * pasteboard hand-over of the pending message, and requests to open addresses. The message is not
 * kept here; functions that need it look it up in the bridge's pool on each call and cast its
 * object to the kind they handle, so it must be in the pool before they run. nativeTarget() wraps
 * the natives as callable methods and jsObject() gives those methods their script names, so an
 * entry has to agree in both tables. Truth values travel as the text "YES" or "NO".
 */
#include "sdk/qq/Share/JSQQApi.h"

#include <cstdlib>

#include "codecs/trace/ZCOSDKSRJSON.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/OtherApps.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/String.h"
#include "platform/net/URL.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZcApiTool.h"
#include "sdk/qq/QQApi/QQApi.h"
#include "sdk/qq/QQApi/QQApiMessageUtil.h"
#include "sdk/qq/QQApi/QQApiObject.h"
#include "sdk/qq/QQApi/QQApiTask.h"
#include "sdk/qq/QQApi/QQPasteboard.h"
#include "sdk/qq/Share/ZozirovPoolObject.h"
#include "sdk/qq/ZCOSDKJSBridge.h"
#include "sdk/qq/ZozirovJSObject.h"
#include "sdk/qq/ZozirovNativeTarget.h"

namespace {

const char* yesNo(bool value) {
    return value ? "YES" : "NO";
}

// Null when there is no pending message. Callers cast the result with dynamic_pointer_cast, which
// passes null through, so their single test of the cast covers both a missing message and an
// object of another kind.
std::shared_ptr<QQApiObject> pendingObject() {
    auto message = JSQQApi::pendingMessage();
    return message ? message->object() : nullptr;
}

} // namespace

std::shared_ptr<QQApiMessage> JSQQApi::pendingMessage() {
    auto bridge = ZCOSDKJSBridge::shareInstance();
    return bridge ? ZozirovPoolObject<QQApiMessage>::unbox(bridge->getPoolObject("shareToQQ_Message")) : nullptr;
}

// Asks only whether the datastore holds a non-empty scheme; the bundle's own declarations are not
// consulted.
std::string JSQQApi::js_isRegistScheme() {
    return yesNo(!QQApiDatastore::instance().scheme().empty());
}

std::string JSQQApi::js_checkQQApiURLMessage() {
    return yesNo(QQApi::checkQQApiURLMessage(pendingMessage()));
}

// Starts fetching the preview picture of a pending URL object. It answers 7 once the task has been
// posted and 123 when no download is started.
int JSQQApi::js_resendUrlObjectSyncShare() {
    auto message = pendingMessage();
    auto link = message ? std::dynamic_pointer_cast<QQApiURLObject>(message->object()) : nullptr;
    // A download needs a URL object with a preview address, no preview bytes yet and no task
    // already tied to the message; the last condition keeps a repeated call from posting a second
    // one. The test of link comes first because a non-null link also proves that message is
    // non-null.
    if (!link || message->isAssociatedWithTask() || link->previewImageURL().empty() || link->previewImageData()) {
        return 123;
    }
    auto task = std::make_shared<QQApiTaskDownloadURLObjectPreviewData>(message);
    task->postOnMainThread();
    return 7;
}

std::string JSQQApi::js_getQQScheme() {
    return QQApiDatastore::instance().scheme();
}

std::string JSQQApi::js_getAPPName() {
    auto bundle = pf::Bundle::main();
    // The localized dictionary comes first, so a translated display name wins over the plain one;
    // either dictionary may be null or lack the key. The literal below is returned when neither
    // has a name.
    for (const auto& info : {bundle->localizedInfoDictionary(), bundle->infoDictionary()}) {
        if (auto name = info ? info->stringForKey("CFBundleDisplayName") : nullptr) return name->utf8();
    }
    return "返回";
}

// The cast accepts QQApiExtendObject and whatever derives from it, image objects included. With
// another kind of object, or none, the pasteboard is left as it was.
void JSQQApi::setImageObjectPasteBoardDatas() {
    auto image = std::dynamic_pointer_cast<QQApiExtendObject>(pendingObject());
    if (!image) return;
    QQApiMessageAndUrlConverter::setPasteBoardPrevImageData(image->previewImageData(), image->data(),
                                                            image->imageDataArray());
}

void JSQQApi::setURLObjectPasteBoardDatas() {
    auto link = std::dynamic_pointer_cast<QQApiURLObject>(pendingObject());
    if (!link) return;
    // A URL object has no file content of its own, so that slot is passed as nullopt and only the
    // preview and the image list go out.
    QQApiMessageAndUrlConverter::setPasteBoardPrevImageData(link->previewImageData(), std::nullopt,
                                                            link->imageDataArray());
}

void JSQQApi::setExtendObjectPasteBoardDatas() {
    setImageObjectPasteBoardDatas();
}

void JSQQApi::setCommonObjectPasteBoardDatas() {
    auto content = std::dynamic_pointer_cast<QQApiCommonContentObject>(pendingObject());
    if (!content) return;
    // The object's whole dictionary is archived and takes the place of the file data; no preview
    // or image list accompanies it.
    QQApiMessageAndUrlConverter::setPasteBoardPrevImageData(
        std::nullopt, QQArchive::archivedPlainData(content->toDictionary()), nullptr);
}

std::string JSQQApi::js_getSDKInfo() {
    auto text = ZCOSDKSRJSONWriter::create()->stringWithFragment(ZcApiTool::SDKInfo());
    return text ? text->utf8() : std::string();
}

// Answers 0 only when the address was actually opened. A missing profile, a device without
// multitasking, an address that cannot be opened and a failed opening all give 1.
int JSQQApi::js_openH5QQToShare(const std::string& address) {
    auto profile = pf::DeviceProfile::current();
    if (!profile || !profile->multitaskingSupported || !QQOpenApiUtility::canOpenURL(address)) return 1;
    return pf::OtherApps::openURL(address) ? 0 : 1;
}

// Separates an address that does not parse (5) from one that parses but could not be opened (-1);
// success is 0.
int JSQQApi::js_openURL(const std::string& address) {
    if (!pf::URL::create(address)) {
        QQApiLog(__FILE__, __LINE__, "param error: illegal object param");
        return 5;
    }
    return QQOpenApiUtility::openURL(address) == 0 ? 0 : -1;
}

// Checks the pending object's sizes against the kind the script names. "img" and "file" must have
// data, while a preview is optional for "img", "file" and "url". Any other kind passes with "YES"
// unchecked.
std::string JSQQApi::js_isLargeDataLengthLegal(const std::string& kind) {
    auto object = pendingObject();
    QQBytes data;
    QQBytes preview;
    if (auto extend = std::dynamic_pointer_cast<QQApiExtendObject>(object)) {
        data = extend->data();
        preview = extend->previewImageData();
    } else if (auto link = std::dynamic_pointer_cast<QQApiURLObject>(object)) {
        // Only the preview is taken from a URL object, so data stays unset and asking about it as
        // "img" or "file" ends in the nil refusal below.
        preview = link->previewImageData();
    }
    auto refuse = [](const char* why) {
        QQApiLog(__FILE__, __LINE__, "%s", why);
        return std::string("NO");
    };
    if (kind == "img" || kind == "file") {
        bool image = kind == "img";
        if (!data || data->empty())
            return refuse(image ? "param error: image data is nil" : "param error: data is nil");
        // The limit is 5 * 1024 * 1024 bytes and is inclusive: 5242880 bytes pass, 5242881 are
        // refused.
        if (data->size() > 5242880) {
            return refuse(image ? "param error: image data is too big" : "param error: data is too big");
        }
    }
    // Previews have their own inclusive limit of 1024 * 1024 bytes, tested after the data, so when
    // both are too big the log names the data.
    if ((kind == "img" || kind == "file" || kind == "url") && preview && preview->size() > 1048576) {
        return refuse("param error: preview image data is too big");
    }
    return "YES";
}

std::string JSQQApi::js_appCanOpenURL(const pf::Id& dictionary) {
    return yesNo(QQApi::appCanOpenURL(pf::as<pf::Dictionary>(dictionary)));
}

std::string JSQQApi::js_isQQInstalled() {
    return yesNo(QQApi::isQQInstalled());
}

std::string JSQQApi::js_isQQSupportApi() {
    return yesNo(QQApi::isQQSupportApi());
}

std::string JSQQApi::js_isQQSupportApiForWallet() {
    return yesNo(QQApi::isQQSupportApiForWallet());
}

std::string JSQQApi::js_isQQSupportApiGeneralPastboard() {
    return yesNo(QQApiDatastore::instance().isQQSupportApiGeneralPastboard());
}

std::string JSQQApi::js_getQQInstallURL() {
    return QQApi::getQQInstallURL();
}

std::string JSQQApi::js_isQQAppSatisfy(const std::string& address) {
    return yesNo(QQOpenApiUtility::canOpenURL(address));
}

// Falls back to QQ's install address when the given one cannot be opened. The result is 0 on both
// paths, so it does not tell the caller which one was taken.
int JSQQApi::js_handleWPAMessageShare(const std::string& address) {
    if (QQOpenApiUtility::openURL(address) != 0) QQOpenApiUtility::openURL(QQApi::getQQInstallURL());
    return 0;
}

int JSQQApi::js_sendMessageToQQ(const std::shared_ptr<QQApiMessage>& message) {
    auto bridge = ZCOSDKJSBridge::shareInstance();
    if (!bridge) return 0;
    std::string result = bridge->shareMessageToQQ(message);
    // The script answers with text, and atoi gives 0 for text that does not start with a number,
    // the same value as for a missing bridge above.
    return std::atoi(result.c_str());
}

// True when strtoll consumes the whole text. "-5" and " 12" pass because strtoll accepts a sign
// and leading blanks; "12a" stops at the "a" and fails. Digits beyond the 64-bit range still pass,
// since only the end position is looked at and not the value.
bool JSQQApi::isPureInt(const std::string& text) {
    if (text.empty()) return false;
    char* end = nullptr;
    std::strtoll(text.c_str(), &end, 10);
    return end && *end == '\0' && end != text.c_str();
}

bool JSQQApi::isNewQQBrowserInstall() {
    return pf::OtherApps::canOpenURL("mqqbrowser://");
}

bool JSQQApi::isOldQQBrowserInstall() {
    return pf::OtherApps::canOpenURL("mttbrowser://");
}

namespace {

// A missing argument or one that is not a string becomes "", so the natives always receive a valid
// std::string and decide themselves what an empty one means.
std::string textArgument(const std::vector<ZozirovJSValue>& arguments) {
    auto text = arguments.empty() ? nullptr : pf::as<pf::String>(arguments[0].object);
    return text ? text->utf8() : std::string();
}

} // namespace

// The method names are lookup keys: jsObject() refers to them letter for letter, including the
// trailing colon on those that take an argument. Natives without a result return a default
// ZozirovJSValue.
std::shared_ptr<ZozirovNativeTarget> JSQQApi::nativeTarget() {
    using Args = const std::vector<ZozirovJSValue>&;
    auto target = ZozirovNativeTarget::create();
    target->setMethod("js_isRegistScheme", [](Args) { return textValue(js_isRegistScheme()); });
    target->setMethod("js_checkQQApiURLMessage", [](Args) { return textValue(js_checkQQApiURLMessage()); });
    target->setMethod("js_resendUrlObjectSyncShare", [](Args) { return integerValue(js_resendUrlObjectSyncShare()); });
    target->setMethod("js_getQQScheme", [](Args) { return textValue(js_getQQScheme()); });
    target->setMethod("js_getAPPName", [](Args) { return textValue(js_getAPPName()); });
    target->setMethod("setImageObjectPasteBoardDatas", [](Args) {
        setImageObjectPasteBoardDatas();
        return ZozirovJSValue{};
    });
    target->setMethod("setURLObjectPasteBoardDatas", [](Args) {
        setURLObjectPasteBoardDatas();
        return ZozirovJSValue{};
    });
    target->setMethod("setExtendObjectPasteBoardDatas", [](Args) {
        setExtendObjectPasteBoardDatas();
        return ZozirovJSValue{};
    });
    target->setMethod("setCommonObjectPasteBoardDatas", [](Args) {
        setCommonObjectPasteBoardDatas();
        return ZozirovJSValue{};
    });
    target->setMethod("js_getSDKInfo", [](Args) { return textValue(js_getSDKInfo()); });
    target->setMethod("js_openH5QQToShare:",
                      [](Args arguments) { return integerValue(js_openH5QQToShare(textArgument(arguments))); });
    target->setMethod("js_openURL:", [](Args arguments) { return integerValue(js_openURL(textArgument(arguments))); });
    target->setMethod("js_isLargeDataLengthLegal:",
                      [](Args arguments) { return textValue(js_isLargeDataLengthLegal(textArgument(arguments))); });
    target->setMethod("js_appCanOpenURL:", [](Args arguments) {
        // The argument is handed on as an object rather than as text, because this native expects
        // a dictionary; js_appCanOpenURL does the cast.
        return textValue(js_appCanOpenURL(arguments.empty() ? nullptr : arguments[0].object));
    });
    return target;
}

// Each row pairs the script's name with the target's method name, and the two can differ:
// "openH5QQ" reaches "js_openH5QQToShare:". The number after them goes with the kind of result in
// nativeTarget(): 1 with textValue, 5 with integerValue, 9 with the empty value. Change a native's
// result and its row together.
std::shared_ptr<ZozirovJSObject> JSQQApi::jsObject(const std::shared_ptr<ZozirovNativeTarget>& target) {
    return ZozirovJSObject::withMethods(
        target, "nativeApi",
        {
            {"isRegistScheme", "js_isRegistScheme", 1, {0}},
            {"checkQQApiURLMessage", "js_checkQQApiURLMessage", 1, {0}},
            {"resendUrlObjectSyncShare", "js_resendUrlObjectSyncShare", 5, {0}},
            {"getQQScheme", "js_getQQScheme", 1, {0}},
            {"getAppName", "js_getAPPName", 1, {0}},
            {"setImageObjectPasteBoardDatas", "setImageObjectPasteBoardDatas", 9, {0}},
            {"setURLObjectPasteBoardDatas", "setURLObjectPasteBoardDatas", 9, {0}},
            {"setExtendObjectPasteBoardDatas", "setExtendObjectPasteBoardDatas", 9, {0}},
            {"setCommonObjectPasteBoardDatas", "setCommonObjectPasteBoardDatas", 9, {0}},
            {"getSDKInfo", "js_getSDKInfo", 1, {0}},
            {"openH5QQ", "js_openH5QQToShare:", 5, {1, 0}},
            {"openURL", "js_openURL:", 5, {1, 0}},
            {"isLargeDataLengthLegal", "js_isLargeDataLengthLegal:", 1, {1, 0}},
            {"appCanOpenURL", "js_appCanOpenURL:", 1, {2, 0}},
        });
}
