/*
 * Sends stories, invitations, challenges and gift requests through QZone, and lets the user upload
 * a head picture. The social requests check the session first, then go by OpenApi::qzoneVersion():
 * older versions get the local page in a web window, newer ones a direct call through OpenApi. The
 * local page answers by loading a URL with the app's own scheme, which is caught here, turned into
 * an APIResponse and given to the session delegate. A story takes one more step, as its parameters
 * wait in the ZCOSDKJSBridge pool between sendStory and sendStoryImple. Head pictures pass from an
 * editing view to an API request, whose response goes to that view and the delegate.
 */
#include <cctype>

#include "platform/base/Clock.h"
#include "platform/base/Timer.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/foundation/String.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/graphics/UIImage.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/APIResponse.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/URLTools.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZCDataReport.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZCOpenSDKErrorUtil.h"
#include "sdk/qq/Login/OpenApi.h"
#include "sdk/qq/Login/SetUserHeaderImageUiKit.h"
#include "sdk/qq/Login/ZCAlertPresenter.h"
#include "sdk/qq/Login/ZCUiKit.h"
#include "sdk/qq/Login/ZozirovOAuth.h"
#include "sdk/qq/QQApi/ZCWebViewKit.h"
#include "sdk/qq/ZCOSDKJSBridge.h"

namespace {

// Width times height, 3264 * 2448 = 7990272. Only the product counts, so portrait and landscape
// pictures are treated alike.
constexpr double kLargestHeadPicture = 7990272; // 3264 x 2448 square points
constexpr const char* kResourceBundle = "RidovevArizAzi_RUV_Evoruz.irizez";

// Matches six ASCII characters, whatever the locale. Bytes of multi-byte UTF-8 characters are 0x80
// or higher and never match, so trimming can't cut a character in half; a full-width space
// therefore stays.
bool isSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Narrows the half-open range [start, end) from both sides. For " a b " it ends at [1, 4) and
// gives "a b". Text made up of spaces alone, like empty text, ends with start == end and gives an
// empty string.
std::string trim(const std::string& text) {
    size_t start = 0, end = text.size();
    while (start < end && isSpace(static_cast<unsigned char>(text[start])))
        ++start;
    while (end > start && isSpace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(start, end - start);
}

pf::Id text(const std::string& value) {
    return pf::String::create(value);
}

// A null dictionary and a value that isn't a pf::String both give nullopt, so a caller can't tell
// them apart. An empty string is still a value.
std::optional<std::string> textFor(const std::shared_ptr<pf::Dictionary>& dictionary, std::string_view key) {
    if (!dictionary) return std::nullopt;
    if (auto value = pf::as<pf::String>(dictionary->objectForKey(key))) return value->utf8();
    return std::nullopt;
}

// A dictionary of the pairs in order.
std::shared_ptr<pf::MutableDictionary> pairs(std::vector<std::pair<const char*, pf::Id>> entries) {
    auto dictionary = pf::MutableDictionary::create();
    for (auto& [key, value] : entries) {
        // Null values are left out. Callers that wrap an empty string with text() still get the
        // key, with an empty value.
        if (value) dictionary->setObject(value, key);
    }
    return dictionary;
}

// The query as a dictionary: pieces of exactly two parts at "=", the key as it is, the value percent-decoded; a later
// piece wins.
std::shared_ptr<pf::Dictionary> queryPairs(const std::string& query) {
    auto dictionary = pf::MutableDictionary::create();
    size_t start = 0;
    // The last piece ends at query.size(), which puts start one past it and stops the loop. With
    // <= an empty query still gives one empty piece, and that is skipped for lack of "=".
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string piece = query.substr(start, end - start);
        size_t equals = piece.find('=');
        if (equals != std::string::npos && piece.find('=', equals + 1) == std::string::npos) {
            std::string value = piece.substr(equals + 1);
            // A value that can't be percent-decoded is stored as it came, not dropped.
            dictionary->setObject(text(pf::percentUnescape(value).value_or(value)), piece.substr(0, equals));
        }
        start = end + 1;
    }
    return dictionary;
}

} // namespace

// --- story

bool ZozirovOAuth::sendStory(const std::shared_ptr<pf::Dictionary>& params,
                             const std::vector<std::string>& friendList) {
    auto bridge = ZCOSDKJSBridge::shareInstance();
    if (!bridge) return false;
    bridge->setPoolObject("sendStoryParams", params);
    if (!friendList.empty()) {
        std::vector<pf::Id> receivers;
        for (const std::string& id : friendList)
            receivers.push_back(text(id));
        bridge->setPoolObject("sendStoryIdArray", pf::Array::create(std::move(receivers)));
    }
    // The user data is added to a copy, so the caller's dictionary keeps its contents. Null params
    // start from an empty dictionary.
    auto copy = params ? pf::as<pf::MutableDictionary>(params->mutableCopy()) : pf::MutableDictionary::create();
    ZCOSDKJSBridge::addUserDictionary(copy, "sendStory");
    return jsCall("sendStory", "zozirov.localresult", "sendStory");
}

// A title that is missing, not a string or made up of spaces fails, and the user sees an alert.
// The receivers play no part in the check.
bool ZozirovOAuth::checkSendStoryParam(const std::shared_ptr<pf::Dictionary>& params, const std::vector<std::string>&) {
    if (!trim(textFor(params, "title").value_or("")).empty()) return true;
    ZCAlertPresenter::show("分享失败", "标题不能为空", {"我知道啦"});
    return false;
}

// Second half of sendStory: takes the request back out of the pool, while the access token and
// open id come from the script's arguments. The answer is the string "YES" or "NO" rather than a
// bool. "YES" means the request was handed on, not that the story was published.
std::optional<std::string> ZozirovOAuth::sendStoryImple(const std::shared_ptr<pf::Dictionary>& arguments) {
    auto bridge = ZCOSDKJSBridge::shareInstance();
    if (!bridge) return "NO";
    auto params = pf::as<pf::Dictionary>(bridge->getPoolObject("sendStoryParams"));
    std::vector<std::string> receivers;
    if (auto list = pf::as<pf::Array>(bridge->getPoolObject("sendStoryIdArray"))) {
        for (const pf::Id& item : list->allObjects()) {
            // Entries that aren't strings are skipped, so the story can go out to fewer receivers
            // than the pool array holds.
            if (auto id = pf::as<pf::String>(item)) receivers.push_back(id->utf8());
        }
    }
    // The title check comes last because it can show an alert; with an invalid session or open id
    // the method ends without one.
    if (!isSessionValid() || !isOpenIdValid() || !checkSendStoryParam(params, receivers)) return "NO";
    if (!receivers.empty()) {
        ZCDataReport::reportDataWithTime(0, text("10784"), mAppId,
                                         pf::Clock::currentTime() + pf::kTimeIntervalBetween1970AndReferenceDate,
                                         std::nullopt);
    }
    // Works on a copy, as the pool object is the dictionary the caller passed to sendStory. Any
    // "source" the caller set is replaced by "4".
    auto story = params ? pf::as<pf::MutableDictionary>(params->mutableCopy()) : pf::MutableDictionary::create();
    story->setObject(text("4"), "source");
    for (const char* key : {"title", "summary", "description"}) {
        // Only texts that are present are trimmed and written back; an absent summary or
        // description stays absent instead of becoming empty.
        if (auto value = textFor(story, key)) story->setObject(text(trim(*value)), key);
    }
    auto token = textFor(arguments, "accesstoken");
    auto openId = textFor(arguments, "openid");
    std::string joined;
    for (size_t i = 0; i < receivers.size(); ++i)
        joined += (i ? "," : "") + receivers[i];

    // The two branches send the same request in different shapes. The local page takes the
    // receivers as one string, such as "a,b" for a and b, since its request becomes a URL query;
    // OpenApi takes an array. Key names differ too: access_token and openid here, keystr and
    // hopenid below. The split is at version 3, while the other social requests split at 4.
    if (OpenApi::qzoneVersion() < 3) {
        story->setObject(text("SendStory"), "iface");
        story->setObject(text("iosqz"), "platform");
        if (token) story->setObject(text(*token), "access_token");
        story->setObject(text("21"), "keytype");
        if (openId) story->setObject(text(*openId), "openid");
        story->setObject(text(mAppId), "oauth_consumer_key");
        story->setObject(text(joined), "receiver");
        showLocalPage(story, "分享");
    } else {
        if (token) story->setObject(text(*token), "keystr");
        story->setObject(text("0x80"), "keytype");
        if (openId) story->setObject(text(*openId), "hopenid");
        story->setObject(text("iosqz"), "platform");
        story->setObject(text(mAppId), "appid");
        story->setObject(text("21"), "type");
        std::vector<pf::Id> list;
        for (const std::string& id : receivers)
            list.push_back(text(id));
        story->setObject(pf::Array::create(std::move(list)), "receiver");
        OpenApi::shareWithQZoneWithData(story);
    }
    ZCDataReport::ztaReportApi("story");
    return "YES";
}

// The SDK's local page with the request as its query, in the social pages' window; nothing when the bundle lacks it.
void ZozirovOAuth::showLocalPage(const std::shared_ptr<pf::Dictionary>& request, const std::string& title) {
    std::string path = pf::Bundle::main()->resourcePath() + "/" + kResourceBundle + "/local.html";
    // Returns without a word to the caller, so the methods that use the page report success in
    // this case as well.
    if (!pf::FileUtil::isRegularFile(path)) return;
    auto address = URLTools::GetURLWithParam("file://localhost" + path, request);
    if (!address) return;
    // The window kit is created on first use and then kept, because socialPageShouldStartLoad
    // closes the page through the same member. shared_from_this() requires this object to be owned
    // by a shared_ptr.
    if (!mTcUiKit) mTcUiKit = ZCUiKit::initWithAppId(mAppId);
    mTcUiKit->popWebViewWnd(*address, title, shared_from_this());
}

// --- invitation, challenge and gift

bool ZozirovOAuth::sendAppInvitationWithDescription(const std::optional<std::string>& description,
                                                    const std::optional<std::string>& imageURL,
                                                    const std::optional<std::string>& source) {
    if (!isSessionValid() || !isOpenIdValid()) return false;
    const std::string desc = trim(description.value_or(""));
    const std::string picture = imageURL.value_or("");
    const std::string custom = source.value_or("");
    auto token = accessToken().value_or("");
    auto id = openId().value_or("");
    // Both branches carry the same user data under different names: source here is app_custom
    // below, and access_token is keystr. A new field has to be added to both. Only the local page
    // gets the encrypted token.
    if (OpenApi::qzoneVersion() < 4) {
        auto encrypted = localEncrytedToken();
        showLocalPage(pairs({{"iface", text("AppInvitation")},
                             {"platform", text("iosqz")},
                             {"oauth_consumer_key", text(mAppId)},
                             {"openid", text(id)},
                             {"access_token", text(token)},
                             {"encrytoken", text(encrypted.value_or(""))},
                             {"desc", text(desc)},
                             {"picurl", text(picture)},
                             {"source", text(custom)}}),
                      "应用邀请");
    } else {
        OpenApi::sendCommandToQZone("AppInvitation", pairs({{"appid", text(mAppId)},
                                                            {"hopenid", text(id)},
                                                            {"keytype", text("0x80")},
                                                            {"keystr", text(token)},
                                                            {"platform", text("iosqz")},
                                                            {"desc", text(desc)},
                                                            {"picurl", text(picture)},
                                                            {"app_custom", text(custom)}}));
    }
    return true;
}

// Needs a receiver and a type of exactly "pk" or "brag"; the comparison is case-sensitive, so "PK"
// is refused. Bad arguments show an alert, while an invalid session returns false without one.
bool ZozirovOAuth::sendChallenge(const std::optional<std::string>& receiver, const std::optional<std::string>& type,
                                 const std::optional<std::string>& imageURL, const std::optional<std::string>& message,
                                 const std::optional<std::string>& source) {
    if (!isSessionValid() || !isOpenIdValid()) return false;
    const std::string to = receiver.value_or("");
    const std::string kind = type.value_or("");
    if (to.empty() || (kind != "pk" && kind != "brag")) {
        ZCAlertPresenter::show("挑战炫耀",
                               "参数错误: (receiver.length > 0 && ([type isEqualToString:@\"pk\"] || [type "
                               "isEqualToString:@\"brag\"]))",
                               {"OK"});
        return false;
    }
    const std::string msg = trim(message.value_or(""));
    const std::string picture = imageURL.value_or("");
    const std::string custom = source.value_or("");
    auto token = accessToken().value_or("");
    auto id = openId().value_or("");
    // The local page gets the type as the word itself. The direct command gets a number in typeid
    // instead: "53" for pk and "52" for brag. The picture and message change names as well, from
    // img and msg to picurl and sendmsg.
    if (OpenApi::qzoneVersion() < 4) {
        showLocalPage(pairs({{"iface", text("AppChallenge")},
                             {"platform", text("iosqz")},
                             {"oauth_consumer_key", text(mAppId)},
                             {"openid", text(id)},
                             {"access_token", text(token)},
                             {"encrytoken", text(localEncrytedToken().value_or(""))},
                             {"receiver", text(to)},
                             {"type", text(kind)},
                             {"img", text(picture)},
                             {"msg", text(msg)},
                             {"source", text(custom)}}),
                      kind == "pk" ? "发送挑战" : "向TA炫耀");
    } else {
        OpenApi::sendCommandToQZone("AppChallenge", pairs({{"appid", text(mAppId)},
                                                           {"hopenid", text(id)},
                                                           {"keytype", text("0x80")},
                                                           {"keystr", text(token)},
                                                           {"platform", text("iosqz")},
                                                           {"receiver", text(to)},
                                                           {"typeid", text(kind == "pk" ? "53" : "52")},
                                                           {"picurl", text(picture)},
                                                           {"sendmsg", text(msg)},
                                                           {"app_custom", text(custom)}}));
    }
    return true;
}

// The type must be exactly "request" or "freegift". Unlike in sendChallenge the receiver may be
// missing and is then sent as an empty string. Of the texts only the message is trimmed; the title
// goes out as given.
bool ZozirovOAuth::sendGiftRequest(const std::optional<std::string>& receiver,
                                   const std::optional<std::string>& exclude,
                                   const std::optional<std::string>& specified, bool only,
                                   const std::optional<std::string>& type, const std::optional<std::string>& title,
                                   const std::optional<std::string>& message,
                                   const std::optional<std::string>& imageURL,
                                   const std::optional<std::string>& source) {
    if (!isSessionValid() || !isOpenIdValid()) return false;
    const std::string kind = type.value_or("");
    if (kind != "request" && kind != "freegift") {
        ZCAlertPresenter::show(
            "请求/赠送礼物",
            "参数错误: (([type isEqualToString:@\"request\"] || [type isEqualToString:@\"freegift\"]))", {"OK"});
        return false;
    }
    const std::string msg = trim(message.value_or(""));
    const std::string onlyText = only ? "1" : "0";
    auto token = accessToken().value_or("");
    auto id = openId().value_or("");
    // As with a challenge, the page gets the type as a word and the direct command gets a typeid,
    // "50" for request and "1" for freegift. The only flag is sent as "1" or "0" in both.
    if (OpenApi::qzoneVersion() < 4) {
        showLocalPage(pairs({{"iface", text("AppGiftRequest")},
                             {"platform", text("iosqz")},
                             {"oauth_consumer_key", text(mAppId)},
                             {"openid", text(id)},
                             {"access_token", text(token)},
                             {"encrytoken", text(localEncrytedToken().value_or(""))},
                             {"receiver", text(receiver.value_or(""))},
                             {"type", text(kind)},
                             {"title", text(title.value_or(""))},
                             {"img", text(imageURL.value_or(""))},
                             {"msg", text(msg)},
                             {"source", text(source.value_or(""))},
                             {"exclude", text(exclude.value_or(""))},
                             {"specified", text(specified.value_or(""))},
                             {"only", text(onlyText)}}),
                      kind == "request" ? "请求礼物" : "赠送礼物");
    } else {
        OpenApi::sendCommandToQZone("AppGiftRequest", pairs({{"appid", text(mAppId)},
                                                             {"hopenid", text(id)},
                                                             {"keytype", text("0x80")},
                                                             {"keystr", text(token)},
                                                             {"platform", text("iosqz")},
                                                             {"receiver", text(receiver.value_or(""))},
                                                             {"typeid", text(kind == "request" ? "50" : "1")},
                                                             {"title", text(title.value_or(""))},
                                                             {"picurl", text(imageURL.value_or(""))},
                                                             {"sendmsg", text(msg)},
                                                             {"app_custom", text(source.value_or(""))},
                                                             {"exclude", text(exclude.value_or(""))},
                                                             {"specified", text(specified.value_or(""))},
                                                             {"only", text(onlyText)}}));
    }
    return true;
}

// --- the page's result

bool ZozirovOAuth::socialPageShouldStartLoad(ZCWebViewKit&, const pf::URLRequest& request, int) {
    auto url = request.url();
    if (!url) return true;
    std::string scheme = url->scheme();
    // Both sides are lowered because URL schemes are case-insensitive and the app id may hold
    // letters. The cast to unsigned char is needed, as std::tolower is undefined for negative char
    // values.
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string own = "zozirov" + mAppId;
    for (char& c : own)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != own) return true;

    // Closing comes before the checks below, so the window goes away even when there is no
    // delegate or the path is unknown.
    if (mTcUiKit) mTcUiKit->doClose();
    auto delegate = sessionDelegate();
    const std::string host = url->host();
    // This method is required of the delegate for each result, stories included, because it is the
    // fallback for every host.
    if (host.empty() || !delegate || !delegate->respondsToSelector("responseDidReceived:forMessage:")) return false;

    std::shared_ptr<APIResponse> response;
    const std::string path = url->path();
    if (path == "/success") {
        response = ZCOpenSDKErrorUtil::apiResponseFromErrorCode(0);
        response->setRetCode(0);
        response->setDetailRetCode(0);
    } else if (path == "/cancel") {
        response = ZCOpenSDKErrorUtil::apiResponseFromErrorCode(2);
        response->setRetCode(1);
    } else if (path == "/fail") {
        response = ZCOpenSDKErrorUtil::apiResponseFromErrorCode(12);
        response->setRetCode(0);
    } else {
        // The path has to match exactly. With any other the delegate hears nothing, and the URL is
        // still kept from loading.
        return false;
    }
    response->setJsonResponse(queryPairs(url->query()));
    // A story goes to its own callback if the delegate has one. Otherwise it takes the general one
    // like the other requests, with the host as the message name.
    if (host == "SendStory" && delegate->respondsToSelector("sendStoryResponse:")) {
        delegate->sendStoryResponse(response);
    } else {
        delegate->responseDidReceivedForMessage(response, host);
    }
    return false;
}

// --- head picture

bool ZozirovOAuth::setUserHeadpic(const std::shared_ptr<pf::Dictionary>& params) {
    return setUserHeadpic(params, nullptr);
}

// With a viewController pointer the editing view is handed to the caller to present; without one
// the kit shows it in its own window. Once the session checks pass the result is true even if the
// picture is refused, and the refusal reaches the caller through the delegate.
bool ZozirovOAuth::setUserHeadpic(const std::shared_ptr<pf::Dictionary>& params,
                                  std::shared_ptr<pf::UIViewController>* viewController) {
    if (!isSessionValid() || !isOpenIdValid()) return false;
    auto image = params ? pf::as<pf::UIImage>(params->objectForKey("pic")) : nullptr;
    if (image) {
        pf::CGSize size = image->size();
        // The limit is inclusive: 3264 x 2448 passes, while 4000 x 2000 = 8000000 is refused.
        if (size.width * size.height <= kLargestHeadPicture) {
            if (!mSetUserHeaderImageKit) mSetUserHeaderImageKit = SetUserHeaderImageUiKit::initWithAppId(mAppId);
            // The nick is handed to the editing view along with the picture, so it is requested
            // here when still unknown. The view gets mUserNick as it stands once this call
            // returns.
            if (!mUserNick || mUserNick->empty()) {
                mUserGetUserInfo = false;
                getUserInfoNotShow();
            }
            auto fileName = textFor(params, "filename");
            if (viewController) {
                *viewController =
                    mSetUserHeaderImageKit->getHeadImageViewController(shared_from_this(), image, fileName, mUserNick);
            } else {
                mSetUserHeaderImageKit->popSetHeadImageViewWnd(shared_from_this(), image, fileName, mUserNick);
            }
            return true;
        }
    }
    auto response = APIResponse::create();
    response->setRetCode(1);
    response->setDetailRetCode(ZCOpenSDKErrorUtil::kErrorCodeImageTooLarge);
    response->setErrorMsg(std::string("设置头像图片过大, 需要小于(3264 * 2448)"));
    auto delegate = sessionDelegate();
    if (delegate && delegate->respondsToSelector("setUserHeadpicResponse:")) delegate->setUserHeadpicResponse(response);
    return true;
}

// Uploads the picture the user settled on. Returns the sequence number of the request, or -1 when
// there is no image or it can't be turned into upload data; in that case nothing is sent.
int ZozirovOAuth::didFinishedSetUserLocalPic(const std::shared_ptr<SetHeadImageViewController>&,
                                             const std::shared_ptr<pf::UIImage>& image,
                                             const std::optional<std::string>& fileName) {
    if (!image) return -1;
    auto png = pf::UIImagePNGRepresentation(image);
    if (!png || png->length() == 0) return -1;
    auto data = SetUserHeaderImageUiKit::uploadData(png, image);
    if (!data) return -1;
    auto params = pf::MutableDictionary::create();
    params->setObject(data, "picture");
    params->setObject(text(fileName && !fileName->empty() ? *fileName : "qqPic"), "filename");
    std::weak_ptr<ZozirovOAuth> weak = weak_from_this();
    // The callback holds only a weak reference, because this object keeps the request in
    // mApiRequests and a strong one would close a cycle. If the object is gone by then, the
    // response is dropped.
    auto call = APIBase::initWithTarget(
        shared_from_this(),
        [weak](const std::shared_ptr<APIResponse>& response) {
            if (auto self = weak.lock()) self->setUserHeadpicResponse(response);
        },
        "POST", nullptr, shared_from_this());
    const std::string key = std::to_string(call->seq());
    // Stored before openUrl, so that the entry exists whenever the response comes.
    // setUserHeadpicResponse removes it under the same key, the sequence number as text.
    mApiRequests[key] = call;
    call->openUrl(ZCLoginSettings::mobileEndpoint() + "user/set_user_face", accessToken(), openId(), mAppId, params);
    ZCDataReport::ztaReportApi("user/set_user_face");
    return call->seq();
}

// Ends an upload: drops the stored request, then passes the response to the editing view and after
// that to the delegate. The view is served even when the delegate lacks the callback.
void ZozirovOAuth::setUserHeadpicResponse(const std::shared_ptr<APIResponse>& response) {
    if (!response) return;
    deleteAPIRequestBySeq(std::to_string(response->seq()));
    if (mSetUserHeaderImageKit) mSetUserHeaderImageKit->setViewControllerResponse(response);
    auto delegate = sessionDelegate();
    if (delegate && delegate->respondsToSelector("setUserHeadpicResponse:")) {
        // Only a response with retCode 0 is converted. The conversion works on the shared object
        // itself, so it has to come before the delegate call.
        if (response->retCode() == 0) ZCOpenSDKErrorUtil::apiResponseConvert(*response);
        delegate->setUserHeadpicResponse(response);
    }
}

bool ZozirovOAuth::didCancelled(std::int32_t) {
    if (mTimer) mTimer->invalidate();
    std::weak_ptr<ZozirovOAuth> weak = weak_from_this();
    mTimer = pf::Timer::scheduled(0.1, false, [weak](pf::Timer&) {
        if (auto self = weak.lock()) self->onTimerCloseTcWindow();
    });
    return true;
}

// The delegate is told first, while the kit has not yet been asked to close, so it can still be
// given the editing view controller. Without a kit it gets null and there is nothing to close.
void ZozirovOAuth::onTimerCloseTcWindow() {
    if (mTimer) mTimer->invalidate();
    mTimer.reset();
    auto delegate = sessionDelegate();
    if (delegate && delegate->respondsToSelector("zozirovOAuth:doCloseViewController:")) {
        delegate->zozirovOAuthDoCloseViewController(
            *this, mSetUserHeaderImageKit ? mSetUserHeaderImageKit->headImageViewController() : nullptr);
    }
    if (mSetUserHeaderImageKit) mSetUserHeaderImageKit->doClose();
}
