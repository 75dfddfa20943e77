/*
 * Builds a login session around a script page and keeps its state there. initWithAppId creates the
 * session, registers it with OpenApi, and has initWithJsSDK make a web view, bind the shared
 * script bridge to it and run the bootstrap script. The token, open id and expiry are then set and
 * read by evaluating expressions through that bridge, so a missing bridge reads as a session
 * without them. URLs and installed-app questions are passed on to the script, OpenApi,
 * ZozirovApiInterface or the login view kit. A shared_ptr must own the session before its delegate
 * or script host is set, because both steps call shared_from_this.
 */
#include "sdk/qq/Login/ZozirovOAuth.h"

#include <cstdio>

#include "codecs/reachability/ZCOSDKReachability.h"
#include "platform/base/Timer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/foundation/String.h"
#include "platform/net/URL.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/APIResponse.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZXAppidConvert.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZcApiTool.h"
#include "sdk/qq/JsUpdateManager.h"
#include "sdk/qq/JsUpdateVersionController.h"
#include "sdk/qq/Login/OpenApi.h"
#include "sdk/qq/Login/ZCWebViewLoadJs.h"
#include "sdk/qq/QQApi/QQApi.h"
#include "sdk/qq/ZCOSDKJSBridge.h"
#include "sdk/qq/ZozirovJSBootstrap.h"
#include "sdk/qq/ZozirovJSRunEnv.h"

namespace {

std::int32_t gLoginCounter = 0;

// "%f" writes plain decimal digits without an exponent, so the text can stand in a script as a
// number: 1700000000000 becomes "1700000000000.000000". The longest finite double needs 309
// digits, a sign, a point and six decimals, which fits in the buffer.
std::string formatDouble(double value) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%f", value);
    return buffer;
}

// The bridge returns text, so an empty result is how a value that is not there shows itself;
// accessToken and openId turn it into nullopt.
std::optional<std::string> present(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// The script's URL argument: "+" stands for a space, then percent escapes are decoded.
std::string scriptURL(const std::shared_ptr<pf::Dictionary>& params) {
    std::string text = params ? params->textForKey("urlStr") : std::string();
    // Plus signs are replaced before the escapes are decoded: "a+b%2Bc" becomes "a b%2Bc" and then
    // "a b+c". In the other order the decoded plus would turn into a space too.
    for (char& c : text)
        if (c == '+') c = ' ';
    return pf::percentUnescape(text).value_or(text);
}

} // namespace

std::int32_t ZozirovOAuth::loginCounter() {
    return gLoginCounter;
}

void ZozirovOAuth::setLoginCounter(std::int32_t value) {
    gLoginCounter = value;
}

void ZozirovSessionDelegate::performResponseSelector(const std::string& selector,
                                                     const std::shared_ptr<APIResponse>& response) {
    using Operation = void (ZozirovSessionDelegate::*)(const std::shared_ptr<APIResponse>&);
    // Built once, on the first call. The pointers name base-class virtuals, so the call below
    // still reaches a subclass's override.
    static const std::map<std::string, Operation> operations = {
        {"getUserInfoResponse:", &ZozirovSessionDelegate::getUserInfoResponse},
        {"getListAlbumResponse:", &ZozirovSessionDelegate::getListAlbumResponse},
        {"getListPhotoResponse:", &ZozirovSessionDelegate::getListPhotoResponse},
        {"checkPageFansResponse:", &ZozirovSessionDelegate::checkPageFansResponse},
        {"addShareResponse:", &ZozirovSessionDelegate::addShareResponse},
        {"addAlbumResponse:", &ZozirovSessionDelegate::addAlbumResponse},
        {"uploadPicResponse:", &ZozirovSessionDelegate::uploadPicResponse},
        {"addTopicResponse:", &ZozirovSessionDelegate::addTopicResponse},
        {"getVipInfoResponse:", &ZozirovSessionDelegate::getVipInfoResponse},
        {"getVipRichInfoResponse:", &ZozirovSessionDelegate::getVipRichInfoResponse},
        {"matchNickTipsResponse:", &ZozirovSessionDelegate::matchNickTipsResponse},
        {"getIntimateFriendsResponse:", &ZozirovSessionDelegate::getIntimateFriendsResponse},
        {"setUserHeadpicResponse:", &ZozirovSessionDelegate::setUserHeadpicResponse},
        {"sendStoryResponse:", &ZozirovSessionDelegate::sendStoryResponse},
    };
    auto found = operations.find(selector);
    if (found != operations.end()) {
        (this->*found->second)(response);
    } else {
        performOtherResponseSelector(selector, response);
    }
}

// --- creation and the script host

std::shared_ptr<ZozirovOAuth> ZozirovOAuth::initWithAppId(const std::string& appId,
                                                          const std::shared_ptr<ZozirovSessionDelegate>& delegate) {
    // A shared_ptr has to own the session before the steps below, as shared_from_this throws
    // std::bad_weak_ptr otherwise. The app id comes next because setSessionDelegate registers it
    // with OpenApi.
    auto session = std::make_shared<ZozirovOAuth>();
    session->mAppId = appId;
    session->setSessionDelegate(delegate);
    OpenApi::setCurrentSession(session);
    // Made before initWithJsSDK, which hands the manager to the bridge.
    session->mJsUpdateManager = JsUpdateManager::create();
    session->initWithJsSDK();
    auto& versions = session->mJsUpdateManager->versionController();
    session->mJsUpdateManager->setTimer(versions.getFinalFrequency(), versions.getTimerDelay());
    session->mJsUpdateManager->startTimer("107");
    if (OpenApi::js_getSystemOSVersion() > 4) {
        // Natives first, then init, as in webViewDidFinishLoad, which repeats both after a page
        // load. On major version 4 or lower this step is skipped.
        session->jsRegister();
        session->evaluateInWebView("zozirov.tauth.init(" + scriptLiteral(appId) + ");");
    }
    return session;
}

ZozirovOAuth::ZozirovOAuth() = default;

ZozirovOAuth::~ZozirovOAuth() {
    OpenApi::clearParam();
    mApiRequests.clear();
    mLoginViewKit = nullptr;
    ZCWebViewLoadJs::clear();
    if (mTimer) mTimer->invalidate();
    if (mReachabilityObserver) pf::NotificationCenter::defaultCenter().removeObserver(*mReachabilityObserver);
    if (mReachHost) mReachHost->stopNotifier();
    // webView() hands out shared pointers, so the view can outlast the session; the link back is
    // cut here.
    if (mWebView) mWebView->setDelegate(nullptr);
    // Only this session's own bridge loses its natives; a later session's bridge keeps them.
    auto bridge = ZCOSDKJSBridge::shareInstance();
    // A bridge showing another web view was set up by another session, since each initWithJsSDK
    // call creates a new view.
    if (bridge && bridge->JSRunEnv() && mWebView && bridge->webView() == mWebView)
        bridge->JSRunEnv()->removeRegistObjForKey("oauth");
}

void ZozirovOAuth::initWithJsSDK() {
    if (mWebView) mWebView->setDelegate(nullptr);
    mWebView = pf::UIView::create<pf::UIWebView>();
    ZCOSDKJSBridge::initializeWithUpdateManager(mJsUpdateManager, mWebView, pf::URL::create("file:///file/"),
                                                shared_from_this());
    mWebView->stringByEvaluatingJavaScriptFromString(ZozirovJSBootstrap::script());
}

void ZozirovOAuth::webViewDidFinishLoad(pf::UIWebView&) {
    jsRegister();
    evaluateInWebView("zozirov.tauth.init(" + scriptLiteral(mAppId) + ");");
}

std::vector<std::string> ZozirovOAuth::getBundleJsPaths() const {
    std::string bundle = pf::Bundle::main()->resourcePath() + "/RidovevArizAzi_RUV_Evoruz.irizez/";
    return {bundle + "zozirov.js", bundle + "local.js", bundle + "config.js"};
}

void ZozirovOAuth::setSessionDelegate(const std::shared_ptr<ZozirovSessionDelegate>& delegate) {
    mSessionDelegate = delegate;
    OpenApi::registerApp(mAppId, delegate, shared_from_this());
}

std::string ZozirovOAuth::scriptLiteral(const std::optional<std::string>& text) {
    return ZCOSDKJSBridge::jsStringLiteral(text.value_or("(null)"));
}

void ZozirovOAuth::evaluateInWebView(const std::string& script) const {
    if (mWebView) mWebView->stringByEvaluatingJavaScriptFromString(script);
}

// Goes to the process-wide bridge rather than straight to mWebView, and returns the script's
// result. Without a bridge the result is empty, which the getters take for a missing value and
// handleOpenURL for a refusal.
std::string ZozirovOAuth::evaluateThroughBridge(const std::string& script) const {
    auto bridge = ZCOSDKJSBridge::shareInstance();
    return bridge ? bridge->evaluateJavascript(script) : std::string();
}

// --- the token mirror

std::optional<std::string> ZozirovOAuth::accessToken() const {
    return present(evaluateThroughBridge("zozirov.oauth.accessToken"));
}

void ZozirovOAuth::setAccessToken(const std::optional<std::string>& token) {
    mAccessToken = token;
    evaluateThroughBridge("zozirov.oauth.accessToken = " + scriptLiteral(token) + ";");
}

std::optional<std::string> ZozirovOAuth::openId() const {
    return present(evaluateThroughBridge("zozirov.oauth.openId"));
}

void ZozirovOAuth::setOpenId(const std::optional<std::string>& openId) {
    mOpenId = openId;
    evaluateThroughBridge("zozirov.oauth.openId = " + scriptLiteral(openId));
    if (openId) QQApi::registerROVevevirOpenId(*openId);
}

std::shared_ptr<pf::Date> ZozirovOAuth::expirationDate() const {
    std::string text = evaluateThroughBridge("zozirov.oauth.expirationDate");
    double milliseconds = pf::String::create(text)->doubleValue();
    // Zero counts as no date, since that is what setExpirationDate(nullptr) writes. The script
    // holds milliseconds: 1700000000000 gives the date 1700000000 seconds after 1970.
    if (text.empty() || milliseconds == 0) return nullptr;
    return pf::Date::dateWithTimeIntervalSince1970(milliseconds / 1000);
}

void ZozirovOAuth::setExpirationDate(const std::shared_ptr<pf::Date>& date) {
    mExpirationDate = date;
    double milliseconds = date ? date->timeIntervalSince1970() * 1000 : 0;
    evaluateThroughBridge("zozirov.oauth.expirationDate = " + formatDouble(milliseconds));
}

// --- session state

bool ZozirovOAuth::isSessionValid() const {
    // Read once, since each call evaluates a script. A token whose expiry is exactly now, or that
    // has no expiry, is not valid.
    auto expiry = expirationDate();
    return accessToken() && expiry && expiry->timeIntervalSinceNow() > 0;
}

bool ZozirovOAuth::isOpenIdValid() const {
    return openId().has_value();
}

void ZozirovOAuth::logout(const std::shared_ptr<ZozirovSessionDelegate>& object) {
    setAccessToken(std::nullopt);
    setOpenId(std::nullopt);
    setExpirationDate(nullptr);
    mPermissions.clear();
    // The notice comes after the clearing steps, and at most one of the two objects gets it; the
    // session's own delegate goes first.
    auto delegate = sessionDelegate();
    if (delegate && delegate->respondsToSelector("zozirovDidLogout")) {
        delegate->zozirovDidLogout();
    } else if (object && object->respondsToSelector("zozirovDidLogout")) {
        object->zozirovDidLogout();
    }
}

void ZozirovOAuth::setEncryToken(const std::optional<std::string>& token) {
    mEncryToken = token;
    if (token) ZCWebViewLoadJs::getInstance()->loadJS(mAppId, mOpenId, token);
}

std::optional<std::string> ZozirovOAuth::convertAppId(const std::optional<std::string>& appId) {
    ZXAppidConvert convert;
    if (!convert.InitWithAppId(appId)) return std::nullopt;
    return convert.GetConnectionAppId();
}

pf::Id ZozirovOAuth::JSONValue(const std::optional<std::string>& text) {
    return JsUpdateVersionController::JSONValue(text);
}

std::shared_ptr<pf::Dictionary> ZozirovOAuth::parseURLParams(const std::string& query) {
    auto params = ZCLoginViewKit::parseURLParams(query);
    return params ? params : pf::Dictionary::create();
}

// --- URL handling

bool ZozirovOAuth::HandleOpenURL(const std::string& url) {
    return OpenApi::handleOpenURL(url);
}

bool ZozirovOAuth::CanHandleOpenURL(const std::string& url) {
    return ZozirovApiInterface::canOpenURL(url, nullptr) || OpenApi::canHandleOpenURL(url);
}

bool ZozirovOAuth::handleOpenURL(const std::string& url) {
    // Encoded so that the script gets the URL with its reserved characters escaped; scriptURL
    // decodes the same form. An answer other than "YES" counts as not handled.
    return evaluateThroughBridge("zozirov.localresult.handleAuthorizeResult(" + scriptLiteral(urlencode(url)) + ")") ==
           "YES";
}

bool ZozirovOAuth::oldCanhandleOpenURL(const std::string& url) const {
    return mLoginViewKit && mLoginViewKit->canHandleOpenURL(url);
}

std::string ZozirovOAuth::urlencode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a byte such as 0xC3 would be negative as a signed char and index
    // hex out of range. Here 0xC3 gives 12 and 3, so "%C3", and "a b/c" becomes "a+b%2Fc".
    for (unsigned char c : text) {
        if (c == ' ') {
            out += '+';
        } else if (c == '-' || c == '.' || c == '_' || c == '~' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                   (c >= 'A' && c <= 'Z')) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::optional<std::string> ZozirovOAuth::jsCallHandleOpenUrlByOpenApi(const std::shared_ptr<pf::Dictionary>& params) {
    return OpenApi::processMessageCallByOAuth(scriptURL(params), *this) ? "YES" : "NO";
}

std::optional<std::string> ZozirovOAuth::jsCallHandleOpenURLByOAuth(const std::shared_ptr<pf::Dictionary>& params) {
    std::string url = scriptURL(params);
    // The login view kit gets the URL first. When it takes the URL, the script is told "NO" and
    // ZozirovApiInterface is not asked.
    if (mLoginViewKit && mLoginViewKit->handleOpenURL(url)) return "NO";
    return ZozirovApiInterface::handleOpenURL(url, sessionDelegate()) ? "YES" : "NO";
}

int ZozirovOAuth::sendRespMessageToZozirovApp(const std::shared_ptr<ZozirovApiResp>& response) {
    return ZozirovApiInterface::sendRespMessageToZozirovApp(response);
}

std::optional<std::string> ZozirovOAuth::getZozirovAppInstallUrl(int platform) {
    return ZozirovApiInterface::getZozirovAppInstallUrl(platform);
}

// --- class probes

bool ZozirovOAuth::iphoneQQInstalled() {
    return OpenApi::qqVersion() != 0;
}

bool ZozirovOAuth::iphoneQQSupportSSOLogin() {
    // The needed version depends on the system: version 2 is enough below system 7 but not from 7
    // on, where it must exceed 2.
    return ZcApiTool::systemVersion() < 7 ? OpenApi::qqVersion() > 1 : OpenApi::qqVersion() > 2;
}

bool ZozirovOAuth::iphoneQZoneInstalled() {
    return OpenApi::qzoneVersion() != 0;
}

bool ZozirovOAuth::iphoneQZoneSupportSSOLogin() {
    // Version 3 or 4 is enough below system 7; from 7 on the version must exceed 4.
    return ZcApiTool::systemVersion() < 7 ? OpenApi::qzoneVersion() > 2 : OpenApi::qzoneVersion() > 4;
}
