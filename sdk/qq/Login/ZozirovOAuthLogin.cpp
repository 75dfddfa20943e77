/*
 * Runs a login from the request to its result. One route evaluates zozirov.tauth calls in the
 * script; the other checks the URL scheme and the network, opens the login view kit and files the
 * caller's delegate in mLoginDict under a serial number. Kit callbacks, HTTP replies and request
 * callbacks first store the token, expiry and open id, then tell the delegate, which may read them
 * at once. The session can be its own login delegate and then passes the news on to the session
 * delegate. A timer and a reachability observer watch the network during a view kit login, until a
 * kit callback stops them.
 */
#include "sdk/qq/Login/ZozirovOAuth.h"

#include <cstdio>
#include <cstdlib>

#include "codecs/reachability/ZCOSDKReachability.h"
#include "platform/base/Timer.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/String.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/APIResponse.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZcApiTool.h"
#include "sdk/qq/Login/NSString_URLExtend.h"
#include "sdk/qq/Login/OpenApi.h"
#include "sdk/qq/Login/ZCAlertPresenter.h"
#include "sdk/qq/ZCOSDKJSBridge.h"
#include "sdk/qq/ZozirovApi/ZozirovApiInterface.h"

namespace {

constexpr const char* kAlertOK = "我知道啦";
constexpr const char* kNetworkAlertTitle = "网络错误";
constexpr const char* kNetworkAlertMessage = "网络连接不可用。";
// Foundation's code for a device that is offline. The kit's failure callback reports it as a
// missing network; other errors count as a failed login.
constexpr long kNotConnectedToInternet = -1009;

// Keeps empty pieces: "a,,b" gives "a", "" and "b", and an empty text gives one empty piece, so
// the result has at least one entry.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find(',', start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

// Looks for the key before reading it, so that callers can tell an absent entry (nullopt) from one
// whose text is empty.
std::optional<std::string> optionalText(const std::shared_ptr<pf::Dictionary>& params, const char* key) {
    if (!params || !params->objectForKey(key)) return std::nullopt;
    return params->textForKey(key);
}

// The search goes on from the place of the cut, because the rest of the text has moved there:
// "a););" becomes "a);" and then "a". The part must not be empty, as an empty one is found
// everywhere and the loop would not end.
void removeAll(std::string& text, const std::string& part) {
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

// The JSON object inside a reply wrapped as a call of "callback": 10 characters before it, 3 after.
std::string unwrapCallback(const std::string& text) {
    // The size test keeps the subtraction below from wrapping around. For callback( {"a":1} ); the
    // length is 20, so 20 - 13 = 7 characters are taken from position 10, which is {"a":1}. Text
    // without the prefix is returned as it came.
    if (text.compare(0, 8, "callback") != 0 || text.size() < 13) return text;
    return text.substr(10, text.size() - 13);
}

} // namespace

// --- login routes

bool ZozirovOAuth::authorize(const std::vector<std::string>& permissions, bool inSafari) {
    // Passing no local app id also clears the one kept from an earlier login.
    return authorize(permissions, std::nullopt, inSafari);
}

bool ZozirovOAuth::authorize(const std::vector<std::string>& permissions, const std::optional<std::string>& localAppId,
                             bool) {
    mLocalAppId = localAppId;
    mPermissions = permissions;
    // The nickname belongs to the earlier login, and this one may end with another user.
    mUserNick.reset();
    // The session names itself as delegate; the callee uses it only to ask for a replacement of
    // the permission list.
    return authorizeWithPermissions(mPermissions, nullptr, shared_from_this(), false);
}

bool ZozirovOAuth::authorizeWithPermissions(const std::vector<std::string>& permissions,
                                            const std::shared_ptr<pf::Dictionary>& extraParams,
                                            const std::shared_ptr<ZozirovLoginDelegate>& delegate, bool) {
    // Works on a copy, since the delegate may replace the whole list; when it returns nothing the
    // caller's permissions stand.
    std::vector<std::string> asked = permissions;
    if (delegate) {
        if (auto replaced = delegate->getAuthorizedPermissionsWithExtraParams(asked, extraParams)) asked = *replaced;
    }
    int version = OpenApi::js_getSystemOSVersion();
    // Counted from 0, ten logins bring the counter to 10, so the eleventh sets the script up
    // again, resets the counter to 0 and leaves it at 1 after the increment below. With a system
    // version of 4 or lower the counter is neither raised nor reset here.
    if (loginCounter() == 10 && version > 4) {
        initWithJsSDK();
        // Does nothing while the bridge has no run environment, so it has to follow initWithJsSDK.
        // The app id is then given to the script before the login call below needs it.
        jsRegister();
        evaluateInWebView("zozirov.tauth.init(" + scriptLiteral(mAppId) + ");");
        setLoginCounter(0);
    }
    if (version > 4) setLoginCounter(loginCounter() + 1);
    evaluateInWebView("zozirov.tauth.login(" + scriptLiteral(URLExtend::joinedByComma(asked)) + ")");
    // Says only that the call was handed to the script, not that the user has logged in.
    return true;
}

// Asks the server about the present login before showing anything. The permissions must be stored
// first, because userLoginStatisResponse reads them from mPermissions when it has to start a real
// login.
bool ZozirovOAuth::authorize(const std::vector<std::string>& permissions) {
    mLocalAppId.reset();
    mPermissions = permissions;
    mUserNick.reset();
    return userLoginStatis();
}

bool ZozirovOAuth::incrAuthWithPermissions(const std::vector<std::string>& permissions) {
    evaluateInWebView("zozirov.tauth.inAuth(" + scriptLiteral(URLExtend::joinedByComma(permissions)) + ")");
    return true;
}

// Makes the same script call as a login, but through the bridge and without touching the login
// counter.
bool ZozirovOAuth::reauthorizeWithPermissions(const std::vector<std::string>& permissions) {
    evaluateThroughBridge("zozirov.tauth.login(" + scriptLiteral(URLExtend::joinedByComma(permissions)) + ")");
    return true;
}

std::optional<std::string> ZozirovOAuth::authorizeInappWithParams(const std::shared_ptr<pf::Dictionary>& params) {
    // Only the value "Qzone" makes this a later call; missing params or another value count as the
    // first one.
    bool firstCall = !params || params->textForKey("firstCallapp") != "Qzone";
    std::vector<pf::Id> items;
    // The permissions are those stored by the last authorize call, not something read from params.
    for (const std::string& permission : mPermissions)
        items.push_back(pf::String::create(permission));
    return OpenApi::authorizeWithPermission(pf::Array::create(std::move(items)), shared_from_this(), firstCall) ? "1"
                                                                                                                : "0";
}

bool ZozirovOAuth::authorizeInWebviewKitWithParams(const std::shared_ptr<pf::Dictionary>& params) {
    std::vector<std::string> permissions;
    // An absent entry leaves the list empty, whereas an entry with empty text gives a list holding
    // one empty permission.
    if (auto permission = optionalText(params, "permission")) permissions = split(*permission);
    auto isAdd = optionalText(params, "isAdd");
    auto token = optionalText(params, "accessToken");
    std::shared_ptr<pf::MutableDictionary> extra;
    // Both values are needed for adding permissions to an existing token; with just one of them
    // the extra parameters stay null. The keys change on the way: isAdd becomes isadd and
    // accessToken becomes access_token.
    if (isAdd && token) {
        extra = pf::MutableDictionary::create();
        extra->setObject(pf::String::create(*isAdd), "isadd");
        extra->setObject(pf::String::create(*token), "access_token");
    }
    return authorizeWithZozirovAppAuthInappId(optionalText(params, "appid"), permissions,
                                              optionalText(params, "appScheme"), optionalText(params, "redirecURI"),
                                              extra, shared_from_this());
}

std::optional<std::string> ZozirovOAuth::authorizeInQQWithParams(const std::shared_ptr<pf::Dictionary>& params) {
    return OpenApi::sendCommandToQQWith(params);
}

std::optional<std::string> ZozirovOAuth::authorizeInQZoneWithParams(const std::shared_ptr<pf::Dictionary>& params) {
    return OpenApi::sendCommandToQZoneWith(params);
}

bool ZozirovOAuth::authorizeWithZozirovAppAuthInappId(const std::optional<std::string>& appId,
                                                      const std::vector<std::string>& permissions,
                                                      const std::optional<std::string>& scheme,
                                                      const std::optional<std::string>& redirectURI,
                                                      const std::shared_ptr<pf::Dictionary>& extraParams,
                                                      const std::shared_ptr<ZozirovLoginDelegate>& delegate) {
    // Must be set before the kit can call back: both kit callbacks and getOpenIdResponse leave the
    // delegate table alone while this is false.
    mHasLoginDict = true;
    // The scheme is checked before the network watch starts, so a refusal here leaves no timer
    // running. The alert is the only report; the delegate hears nothing and the caller gets false.
    if (!ZcApiTool::isRegistSchemeInfoPlistFile(scheme)) {
        ZCAlertPresenter::show("配置错误", "应用工程配置错误，scheme没有配置，请参考SDK使用文档", {kAlertOK});
        return false;
    }
    if (!StartNotifyNetWork()) {
        // The session delegate has heard it from the watch; a login delegate that is this session would only pass
        // the same report on a second time.
        if (delegate && delegate.get() != static_cast<ZozirovLoginDelegate*>(this)) delegate->zozirovDidNotNetWork();
        return false;
    }
    // One kit serves all view kit logins of the session, so the data of the former login is
    // cleared before the new data goes in. The serial, not the kit, tells one login from the next.
    if (mLoginViewKit) {
        mLoginViewKit->clearData();
        mLoginViewKit->setAuthorData(appId, redirectURI, permissions);
    } else {
        mLoginViewKit = ZCLoginViewKit::initWithAppId(appId, redirectURI, permissions, shared_from_this());
    }
    // As decimal text the serial is the key into mLoginDict and comes back in the kit callbacks;
    // getOpenId turns it into a number again to mark its reply.
    std::string serial = std::to_string(APIBase::getApiBaseSeq());
    mLoginViewKit->setSerial(serial);
    mLoginViewKit->setNewloginDelegate(delegate);
    mLoginViewKit->setExtraParams(extraParams);
    bool opened = mLoginViewKit->openWithExtraParams(extraParams);
    // Filed only once the kit has opened, so a failed opening leaves no entry. The table holds the
    // delegate weakly: the caller has to keep it alive until the result arrives.
    if (opened && delegate) mLoginDict[serial] = delegate;
    return opened;
}

bool ZozirovOAuth::authorizeWithZozirovAppAuthInSafari(bool, const std::vector<std::string>& permissions,
                                                       const std::shared_ptr<pf::Dictionary>& extraParams,
                                                       const std::shared_ptr<ZozirovLoginDelegate>& delegate) {
    // The Safari flag has no effect; the login opens in the view kit either way. For app id 123
    // the scheme to be registered is "zozirov123".
    return authorizeWithZozirovAppAuthInappId(mAppId, permissions, "zozirov" + mAppId, mRedirectURI, extraParams,
                                              delegate);
}

bool ZozirovOAuth::authorizeWithZozirovAppAuthInSafari(bool inSafari, const std::vector<std::string>& permissions,
                                                       const std::shared_ptr<ZozirovLoginDelegate>& delegate) {
    return authorizeWithZozirovAppAuthInSafari(inSafari, permissions, nullptr, delegate);
}

// --- results and their delivery

void ZozirovOAuth::loginViewKitDidSucceedLoginSerial(ZCLoginViewKit& kit, const std::optional<std::string>& serial) {
    // Stops the watch before any test, so it also ends for a serial that is no longer known.
    StopNotifyNetWork();
    if (!serial || !mHasLoginDict || &kit != mLoginViewKit.get()) return;
    auto entry = mLoginDict.find(*serial);
    if (entry == mLoginDict.end()) return;
    // With the delegate gone the result is dropped whole, and the token is not stored either.
    auto delegate = entry->second.lock();
    if (!delegate) return;
    setAccessToken(kit.accessToken());
    setExpirationDate(kit.expirationDate());
    // An open id from the kit completes the login here. Without one, getOpenId fetches it, which
    // needs the token stored above, and the table entry stays in place so that getOpenIdResponse
    // can find the delegate under the same serial.
    if (kit.openId() && !kit.openId()->empty()) {
        setOpenId(kit.openId());
        delegate->zozirovDidLogin();
        return;
    }
    getOpenId(serial);
}

void ZozirovOAuth::loginViewKitDidFailuredWithErrorSerial(ZCLoginViewKit& kit, const std::shared_ptr<pf::Error>& error,
                                                          const std::optional<std::string>& serial) {
    StopNotifyNetWork();
    if (!serial || !mHasLoginDict) return;
    auto entry = mLoginDict.find(*serial);
    if (entry == mLoginDict.end()) return;
    auto delegate = entry->second.lock();
    // Removed before the delegate is told, so a second failure for the same serial finds nothing
    // to report. The entry goes even when the kit or the delegate no longer fits.
    mLoginDict.erase(entry);
    if (&kit != mLoginViewKit.get() || !delegate) return;
    if (error && error->code() == kNotConnectedToInternet) {
        delegate->zozirovDidNotNetWork();
        showNetworkAlert();
    } else {
        // A failure without an error object means the user cancelled, so a null error is passed on
        // as true.
        delegate->zozirovDidNotLogin(!error);
    }
}

void ZozirovOAuth::zozirovDidLogin() {
    auto expiry = expirationDate();
    char milliseconds[512];
    // The script gets the expiry in milliseconds since 1970: 1700000000 seconds become
    // "1700000000000.000000", and no expiry becomes "0.000000". The longest text %f can make of a
    // double is under 330 characters, so the buffer holds it.
    std::snprintf(milliseconds, sizeof milliseconds, "%f", expiry ? expiry->timeIntervalSince1970() * 1000 : 0.0);
    evaluateInWebView("zozirov.result.loginComplete(" + scriptLiteral(accessToken()) + "," + scriptLiteral(openId()) +
                      "," + milliseconds + ")");
    // Told after the script, so that the script already has the token and open id when the
    // delegate starts to use them.
    if (auto delegate = sessionDelegate()) delegate->zozirovDidLogin();
}

void ZozirovOAuth::zozirovDidNotLogin(bool cancelled) {
    if (auto delegate = sessionDelegate()) delegate->zozirovDidNotLogin(cancelled);
}

void ZozirovOAuth::zozirovDidNotNetWork() {
    if (auto delegate = sessionDelegate()) delegate->zozirovDidNotNetWork();
}

void ZozirovOAuth::zozirovDidUpdate(ZozirovOAuth& session) {
    auto delegate = sessionDelegate();
    // A delegate need not have the update methods, so it is asked for the selector before the
    // call.
    if (delegate && delegate->respondsToSelector("zozirovDidUpdate:")) delegate->zozirovDidUpdate(session);
}

void ZozirovOAuth::zozirovFailedUpdate(std::int32_t reason) {
    auto delegate = sessionDelegate();
    if (delegate && delegate->respondsToSelector("zozirovFailedUpdate:")) delegate->zozirovFailedUpdate(reason);
}

bool ZozirovOAuth::zozirovNeedPerformIncrAuthWithPermissions(ZozirovOAuth&,
                                                             const std::vector<std::string>& permissions) {
    // No permissions to add means nothing to ask the delegate about.
    if (permissions.empty()) return true;
    auto delegate = sessionDelegate();
    // The delegate decides only if it can also receive zozirovDidUpdate:, the report of an update
    // that worked. Otherwise the answer is true, and the re-authorization question below follows
    // the same rule.
    if (delegate && delegate->respondsToSelector("zozirovNeedPerformIncrAuth:withPermissions:") &&
        delegate->respondsToSelector("zozirovDidUpdate:"))
        return delegate->zozirovNeedPerformIncrAuthWithPermissions(*this, permissions);
    return true;
}

bool ZozirovOAuth::zozirovNeedPerformReAuth(ZozirovOAuth&) {
    auto delegate = sessionDelegate();
    if (delegate && delegate->respondsToSelector("zozirovNeedPerformReAuth:") &&
        delegate->respondsToSelector("zozirovDidUpdate:"))
        return delegate->zozirovNeedPerformReAuth(*this);
    return true;
}

bool ZozirovOAuth::zozirovNeedPerformIncrAuth(const std::vector<std::string>&,
                                              const std::vector<std::string>& permissions) {
    // The first list is ignored; only the second one reaches the delegate.
    return zozirovNeedPerformIncrAuthWithPermissions(*this, permissions);
}

bool ZozirovOAuth::getOpenId(const std::optional<std::string>& serial) {
    // A missing serial, or one that is not a number, becomes 0, which stands for no login and ends
    // the call with false.
    int serialNumber = serial ? std::atoi(serial->c_str()) : 0;
    if (!isSessionValid() || serialNumber == 0) return false;
    auto params = pf::MutableDictionary::create();
    params->setObject(pf::String::create("json"), "format");
    params->setObject(pf::String::create(mAppId), "oauth_consumer_key");
    auto token = accessToken();
    params->setObject(pf::String::create(token.value_or("")), "access_token");
    if (auto openid = openId()) params->setObject(pf::String::create(*openid), "openid");
    // The fetch is always sent: a web login that returned no open id otherwise never reaches its delegate.
    std::weak_ptr<ZozirovOAuth> weak = shared_from_this();
    sendLoginCall("oauth2.0/m_me", params, token, [weak, serialNumber](const std::shared_ptr<APIResponse>& response) {
        // The reply takes the login's serial in place of its own call number, because
        // getOpenIdResponse uses the number of the reply to find the delegate in mLoginDict.
        if (response) response->setSeq(serialNumber);
        if (auto self = weak.lock()) self->getOpenIdResponse(response);
    });
    return true;
}

void ZozirovOAuth::sendLoginCall(const std::string& path, const std::shared_ptr<pf::MutableDictionary>& params,
                                 const std::optional<std::string>& token,
                                 std::function<void(const std::shared_ptr<APIResponse>&)> handler) {
    std::weak_ptr<ZozirovOAuth> weak = shared_from_this();
    // The handler has to know its own call, which does not exist until initWithTarget returns, so
    // the pointer is filled in afterwards. It is weak, as a strong one would make the call own
    // itself through its handler.
    auto holder = std::make_shared<std::weak_ptr<APIBase>>();
    auto call = APIBase::initWithTarget(
        shared_from_this(),
        [weak, holder, handler](const std::shared_ptr<APIResponse>& response) {
            if (auto self = weak.lock()) {
                auto done = holder->lock();
                std::erase(self->mLoginCalls, done);
            }
            handler(response);
        },
        "GET", nullptr);
    *holder = call;
    // The list owns the call until its reply comes. The entry is made before the send, so a reply
    // that arrives during openUrl already finds it.
    mLoginCalls.push_back(call);
    call->openUrl(ZCLoginSettings::mobileEndpoint() + path, token, std::nullopt, mAppId, params);
}

void ZozirovOAuth::getOpenIdResponse(const std::shared_ptr<APIResponse>& response) {
    if (!response) return;
    // A reply not yet parsed, or parsed to nothing, may be JSON wrapped in a callback; it is
    // unwrapped, parsed and stored back in the response.
    if (!response->jsonResponse() || response->jsonResponse()->count() == 0) {
        std::string text = unwrapCallback(response->message().value_or(""));
        response->setJsonResponse(pf::as<pf::Dictionary>(JSONValue(text)));
    }
    if (!mHasLoginDict) return;
    std::shared_ptr<ZozirovLoginDelegate> delegate;
    auto entry = mLoginDict.find(std::to_string(response->seq()));
    if (entry != mLoginDict.end()) {
        delegate = entry->second.lock();
        // Each login gets one answer, so the entry goes as soon as the delegate is taken, even if
        // the reply proves unusable. The open id is stored below also when the delegate has gone.
        mLoginDict.erase(entry);
    }
    auto reply = response->jsonResponse();
    if (!reply || reply->count() == 0) return;
    std::string openid = reply->textForKey("openid");
    if (!openid.empty()) {
        // Written through to the script, whose copy is the one read back: a field-only store would leave the
        // login's delegate reading no open id.
        setOpenId(openid);
        if (delegate) delegate->zozirovDidLogin();
    } else if (delegate) {
        delegate->zozirovDidNotLogin(false);
    }
}

void ZozirovOAuth::zozirovDialogLogin(const std::optional<std::string>& token,
                                      const std::shared_ptr<pf::Date>& expirationDate) {
    // Stored before the request, which adds the session's token only while the session counts as
    // valid. requestDidLoad finishes this login.
    setAccessToken(token);
    setExpirationDate(expirationDate);
    auto params = pf::MutableDictionary::create();
    params->setObject(pf::String::create(token.value_or("")), "access_token");
    requestWithGraphPath("m_me", params, std::static_pointer_cast<ZozirovRequestDelegate>(shared_from_this()));
}

void ZozirovOAuth::requestDidLoad(ZozirovRequest&, const pf::Id&, const std::string& data) {
    auto reply = pf::as<pf::Dictionary>(JSONValue(unwrapCallback(data)));
    // This route has no serial and no entry in mLoginDict, so the result goes to the session
    // delegate.
    auto delegate = sessionDelegate();
    if (reply && reply->count() > 0) {
        setOpenId(reply->textForKey("openid"));
        if (delegate) delegate->zozirovDidLogin();
    } else if (delegate) {
        delegate->zozirovDidNotLogin(false);
    }
}

bool ZozirovOAuth::userLoginStatis() {
    auto params = pf::MutableDictionary::create();
    params->setObject(pf::String::create(mAppId), "oauth_consumer_key");
    std::optional<std::string> token;
    // The token is sent only while the session is valid; an open id is sent whenever one is known.
    if (isSessionValid()) {
        token = accessToken();
        params->setObject(pf::String::create(token.value_or("")), "access_token");
    }
    if (auto openid = openId()) params->setObject(pf::String::create(*openid), "openid");
    if (auto encrypted = localEncrytedToken()) params->setObject(pf::String::create(*encrypted), "encrytoken");
    std::weak_ptr<ZozirovOAuth> weak = shared_from_this();
    sendLoginCall("user/user_login_statis", params, token, [weak](const std::shared_ptr<APIResponse>& response) {
        if (auto self = weak.lock()) self->userLoginStatisResponse(response);
    });
    return true;
}

void ZozirovOAuth::userLoginStatisResponse(const std::shared_ptr<APIResponse>& response) {
    std::string text = response ? response->message().value_or("") : std::string();
    // Strips the wrapper in two steps: _Callback({"ret":0}); first becomes {"ret":0}); and then
    // {"ret":0}, which can be parsed.
    removeAll(text, "_Callback(");
    removeAll(text, ");");
    auto reply = pf::as<pf::Dictionary>(JSONValue(text));
    if (!reply) return;
    // Compared as text, so it does not matter whether ret came as a number or as a string.
    if (reply->objectForKey("ret") && pf::description(reply->objectForKey("ret")) == "0") {
        zozirovDidLogin();
        return;
    }
    // The server does not accept the present login, so a real one starts with the permissions kept
    // by the first call.
    authorize(mPermissions, true);
}

std::optional<std::string> ZozirovOAuth::localEncrytedToken() const {
    char text[1024];
    auto token = accessToken(), openid = openId();
    // A missing token or open id enters the text as "(null)", so there is a digest even without a
    // session. Text beyond 1023 characters is cut off before hashing.
    std::snprintf(text, sizeof text, "kovrelq&lib&wuxtp***58213%%%%%s%s%splome4.7", token.value_or("(null)").c_str(),
                  mAppId.c_str(), openid.value_or("(null)").c_str());
    return ZozirovApiUtil::md5(std::string(text));
}

// --- network watch

bool ZozirovOAuth::StartNotifyNetWork() {
    // Ends an earlier watch first, so that two timers never run side by side.
    StopNotifyNetWork();
    mReachHost = ZCOSDKReachability::reachabilityWithHostName(ZCLoginSettings::webPortalHost());
    if (!mReachHost || mReachHost->currentReachabilityStatus() == KeyedReachability::NotReachable) {
        // The session delegate hears of the missing network here; callers that hold another
        // delegate tell it themselves on a false result.
        if (auto delegate = sessionDelegate()) delegate->zozirovDidNotNetWork();
        return false;
    }
    // The timer and the observer hold the session weakly, so the watch does not keep it alive.
    std::weak_ptr<ZozirovOAuth> weak = shared_from_this();
    mTimer = pf::Timer::scheduled(1.0, true, [weak](pf::Timer&) {
        if (auto self = weak.lock()) self->onTimer();
    });
    auto& center = pf::NotificationCenter::defaultCenter();
    if (mReachabilityObserver) center.removeObserver(*mReachabilityObserver);
    mReachabilityObserver = center.addObserver(weak_from_this(), ZCOSDKReachability::kChangedNotification, mReachHost,
                                               [weak](const pf::Notification& notification) {
                                                   if (auto self = weak.lock()) self->reachabilityChanged(notification);
                                               });
    // The network is up; where changes cannot be watched the one-second timer still notices a loss, so the
    // login goes on rather than being reported as having no network.
    mReachHost->startNotifier();
    return true;
}

// May be called when no watch is running. The reachability object stays until the next start
// replaces it.
void ZozirovOAuth::StopNotifyNetWork() {
    if (mTimer) mTimer->invalidate();
    mTimer = nullptr;
    if (mReachabilityObserver) pf::NotificationCenter::defaultCenter().removeObserver(*mReachabilityObserver);
    mReachabilityObserver.reset();
}

void ZozirovOAuth::reachabilityChanged(const pf::Notification&) {
    if (mReachHost && mReachHost->currentReachabilityStatus() == KeyedReachability::NotReachable) {
        // The watch ends before the alert, or the timer would raise the same alert a second later.
        StopNotifyNetWork();
        showNetworkAlert();
    }
}

void ZozirovOAuth::onTimer() {
    if (mReachHost && mReachHost->currentReachabilityStatus() == KeyedReachability::NotReachable) showNetworkAlert();
}

void ZozirovOAuth::showNetworkAlert() {
    ZCAlertPresenter::show(kNetworkAlertTitle, kNetworkAlertMessage, {kAlertOK});
}
