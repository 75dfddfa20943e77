/*
 * Runs the QQ web login and holds its result. An open call builds the authorization address from
 * app id, redirect and permissions, then loads it in the web window or passes it to a browser app.
 * The window's navigations arrive at the delegate methods, which pick out the token redirect, a
 * cancel or a request to continue in a browser. A browser's return enters through handleOpenURL
 * and is matched by serial to its one-time key. The app id must be set before opening, and a
 * browser login also needs a serial. The finish callback judges success by the stored token and
 * expiry.
 */
#include "sdk/qq/Login/ZCLoginViewKit.h"

#include <cinttypes>
#include <cstdio>

#include "codecs/trace/ZCOSDKSRJSON.h"
#include "platform/base/DispatchQueue.h"
#include "platform/device/OtherApps.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/foundation/String.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/web/UIWebView.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZcApiTool.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZozirovRequest/ZozirovRequest.h"
#include "sdk/qq/Login/NSString_URLExtend.h"
#include "sdk/qq/QQApi/QQWebViewKit.h"

namespace {

constexpr const char* kAuthorizePath = "oauth2.0/m_authorize";
// The platform's error code for a cancelled load; webViewKitDidFinishedWithError turns it into a
// nil error, which the delegate reads as a cancel.
constexpr long kCancelledLoad = -999;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    // An empty prefix is refused, since compare would otherwise match it against any text.
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

std::string text(const pf::Id& object) {
    return object ? object->stringValue() : std::string();
}

// A name a script may be asked to call: identifiers and dots, starting with a letter, "_" or "$".
bool isScriptName(const std::string& name) {
    // The name is pasted into a script as code, so anything beyond a plain dotted name is refused:
    // "a.b1" passes, while "", "1a" and "a(b)" fail.
    if (name.empty()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
        bool other = (c >= '0' && c <= '9') || c == '.';
        if (!(letter || (i > 0 && other))) return false;
    }
    return true;
}

std::string infoString(const char* key) {
    return pf::Bundle::main()->infoString(key);
}

} // namespace

std::string ZCLoginSettings::mobileEndpoint() {
    std::string endpoint = infoString(kZCMobileEndpointInfoKey);
    // The authorize path is appended directly, so the slash must be there. An unset endpoint stays
    // empty, which keeps it recognizable as not set.
    if (!endpoint.empty() && endpoint.back() != '/') endpoint += '/';
    return endpoint;
}
std::string ZCLoginSettings::webPortal() {
    return infoString(kZCWebPortalInfoKey);
}
std::string ZCLoginSettings::loginCallbackHost() {
    return QQWebViewKit::oauthHost();
}
std::string ZCLoginSettings::webPortalHost() {
    auto url = pf::URL::create(webPortal());
    return url ? url->host() : std::string();
}

std::shared_ptr<ZCLoginViewKit> ZCLoginViewKit::init() {
    return std::make_shared<ZCLoginViewKit>();
}

std::shared_ptr<ZCLoginViewKit> ZCLoginViewKit::initWithAppId(const std::optional<std::string>& appId,
                                                              const std::optional<std::string>& redirectURI,
                                                              const std::vector<std::string>& permissions,
                                                              const std::shared_ptr<ZCLoginViewDelegate>& delegate) {
    auto kit = init();
    kit->setAuthorData(appId, redirectURI, permissions);
    // Held weakly, so the caller must keep the delegate alive; once it is gone, results are
    // dropped without a report.
    kit->mLoginDelegate = delegate;
    return kit;
}

std::shared_ptr<ZCLoginViewKit> ZCLoginViewKit::self() {
    // Needs the kit to be owned by a shared_ptr, as init makes it; shared_from_this throws on an
    // object that is not, so don't build a kit on the stack.
    return std::static_pointer_cast<ZCLoginViewKit>(shared_from_this());
}

void ZCLoginViewKit::setAuthorData(const std::optional<std::string>& appId,
                                   const std::optional<std::string>& redirectURI,
                                   const std::vector<std::string>& permissions) {
    mAppId = appId;
    mRedirectURI = redirectURI;
    mPermissions = permissions;
}

// App id, login delegate, serial and the waiting browser logins stay, so a browser return can
// still find its key afterwards.
void ZCLoginViewKit::clearData() {
    cleanUp();
    mErrorUrl.reset();
    mNewloginDelegate.reset();
    mPermissions.clear();
    mRedirectURI.reset();
}

// Forgets only the login result. The finish callback takes a held token with an expiry for a
// success, so a result left over from an earlier login would count for the next page.
void ZCLoginViewKit::cleanUp() {
    mAccessToken.reset();
    mOpenId.reset();
    mExpirationDate = nullptr;
}

void ZCLoginViewKit::setToken(std::optional<std::string> token, std::optional<std::string> openId,
                              std::shared_ptr<pf::Date> expiry) {
    mAccessToken = std::move(token);
    mOpenId = std::move(openId);
    mExpirationDate = std::move(expiry);
}

bool ZCLoginViewKit::open() {
    return openWithExtraParams(nullptr);
}

bool ZCLoginViewKit::openWithAppId(const std::optional<std::string>& appId,
                                   const std::optional<std::string>& redirectURI,
                                   const std::vector<std::string>& permissions,
                                   const std::shared_ptr<ZCLoginViewDelegate>& loginDelegate) {
    setAuthorData(appId, redirectURI, permissions);
    mLoginDelegate = loginDelegate;
    return open();
}

std::shared_ptr<pf::MutableDictionary> ZCLoginViewKit::authorizeParams() const {
    auto params = pf::MutableDictionary::create();
    params->setObject(pf::String::create("token"), "response_type");
    params->setObject(pf::String::create(mAppId.value_or("")), "client_id");
    params->setObject(pf::String::create("auth://" + redirectRest()), "redirect_uri");
    params->setObject(pf::String::create("mobile"), "display");
    params->setObject(pf::String::create("test"), "state");
    return params;
}

// Order decides who wins on a shared key: the extra parameters replace the SDK information and
// whatever the route has set, and the kit's permissions replace a "scope" from the extra
// parameters. With no permissions, a scope given there stays.
void ZCLoginViewKit::addRequestParams(pf::MutableDictionary& params,
                                      const std::shared_ptr<pf::Dictionary>& extraParams) const {
    params.addEntriesFromDictionary(*ZcApiTool::SDKInfo());
    if (extraParams && extraParams->count() > 0) params.addEntriesFromDictionary(*extraParams);
    if (!mPermissions.empty()) params.setObject(pf::String::create(URLExtend::joinedByComma(mPermissions)), "scope");
}

std::string ZCLoginViewKit::redirectRest() const {
    std::string redirect = mRedirectURI.value_or("");
    size_t at = redirect.find("://");
    return at == std::string::npos ? redirect : redirect.substr(at + 3);
}

std::string ZCLoginViewKit::loginCallbackAddress() const {
    return "zozirov" + mAppId.value_or("") + "://" + ZCLoginSettings::loginCallbackHost();
}

std::string ZCLoginViewKit::getOwnBaseUrl() const {
    return "zozirov" + mAppId.value_or("(null)") + "://" + redirectRest();
}

bool ZCLoginViewKit::openWithExtraParams(const std::shared_ptr<pf::Dictionary>& extraParams) {
    // The login is back in the web window, so the finish and network error callbacks must report
    // again; they keep quiet while this flag is set.
    mIsUseSafari = false;
    if (!mAppId) {
        mIsBrowserError = false;
        return false;
    }
    // The default is stored, not just used here, because redirectRest reads it again when
    // navigations are compared with the return address.
    if (!mRedirectURI) mRedirectURI = ZCLoginSettings::webPortal();
    auto params = authorizeParams();
    params->setObject(pf::String::create("1"), "switch");
    addRequestParams(*params, extraParams);
    bool browserError = mIsBrowserError;
    if (browserError) params->setObject(pf::String::create("1"), "browser_error");
    // The kit passes itself as delegate so that it sees the page's navigations.
    loadURL(generateUrlString(ZCLoginSettings::mobileEndpoint() + kAuthorizePath, params), "", self());
    // The browser error is told to the page once; the next open starts without it.
    if (browserError) mIsBrowserError = false;
    return true;
}

bool ZCLoginViewKit::openWithSafari() {
    return openWithSafariAndExtraParams(nullptr);
}

bool ZCLoginViewKit::openWithSafariAndExtraParams(const std::shared_ptr<pf::Dictionary>& extraParams) {
    if (!mAppId) return false;
    if (!mRedirectURI) mRedirectURI = ZCLoginSettings::webPortal();
    std::string key = ZcApiTool::random16Str();
    // The serial is what ties the browser's return to this login, so without one nothing is
    // registered or opened.
    if (!mSerial) return false;
    // Registered before a browser is opened, as handleOpenURL accepts only serials found here. A
    // second attempt under the same serial replaces the key, and a return made for the earlier key
    // no longer matches it.
    mLoginDict[*mSerial] = BrowserLogin{key, mNewloginDelegate};

    // Milliseconds since 1970 as decimal text; an unsigned 64-bit value has at most 20 digits, so
    // 32 bytes hold it with its terminator.
    char now[32];
    std::snprintf(now, sizeof now, "%llu",
                  static_cast<unsigned long long>(pf::Date::date()->timeIntervalSince1970() * 1000));
    auto params = authorizeParams();
    params->setObject(pf::String::create("1"), "browser");
    params->setObject(pf::String::create("1"), "switch");
    params->setObject(pf::String::create(now), "b_time");
    params->setObject(pf::String::create(key), "token_key");
    params->setObject(pf::String::create(*mSerial), "serial");
    addRequestParams(*params, extraParams);

    // Every device here multitasks; the app's own scheme must be registered for the browser to come back.
    if (!ZcApiTool::isRegistSchemeInfoPlistFile("zozirov" + *mAppId)) return false;
    params->setObject(pf::String::create(getOwnBaseUrl()), "redirect_uri");
    std::string address = ZozirovRequest::serializeURL(ZCLoginSettings::mobileEndpoint() + kAuthorizePath, params);

    if (isNewQQBrowserInstall()) mIsUseSafari = pf::OtherApps::openURL("mqqbrowser://url=" + address);
    if (isOldQQBrowserInstall() && ZcApiTool::systemVersion() >= 6)
        mIsUseSafari = pf::OtherApps::openURL("mttbrowser://url=" + address);
    if (mIsUseSafari) return true;
    // No QQ browser took the address, so it goes to whatever the system opens it with. The flag
    // then keeps the web window's closing from being reported as a failed login.
    mIsUseSafari = pf::OtherApps::canOpenURL(address);
    if (!mIsUseSafari) return false;
    return pf::OtherApps::openURL(address);
}

void ZCLoginViewKit::loadURL(const std::string& url, const std::string& webTitle,
                             const std::shared_ptr<ZCWebViewKitDelegate>& delegate) {
    // A window already on screen is given the new address and keeps the kit as its delegate; the
    // delegate passed in counts only for a new window.
    if (isOpen() && webView()) {
        ZCWebViewKit::loadURL(url, webTitle, self());
        return;
    }
    initWithUrl(url, webTitle, delegate);
    // The base class's open is named on purpose: this class's own open() starts the authorization
    // again and would come back here.
    ZCWebViewKit::open();
}

void ZCLoginViewKit::openWithUrl(const std::string& url, const std::string& webTitle,
                                 const std::shared_ptr<ZCWebViewKitDelegate>&) {
    // Clears the old result first, so that closing this page isn't taken for a successful login.
    // The delegate argument is ignored, and the kit itself receives the callbacks.
    cleanUp();
    initWithUrl(url, webTitle, self());
    ZCWebViewKit::open();
}

std::string ZCLoginViewKit::generateUrlString(const std::string& baseUrl,
                                              const std::shared_ptr<pf::Dictionary>& params) {
    if (!params) return baseUrl;
    std::string query;
    for (const auto& [key, value] : params->keyObjectPairs()) {
        if (!query.empty()) query += "&";
        // Only values are escaped, so keys must already be fit for a URL. {a: "x y"} gives "?a="
        // followed by the escaped value; an empty dictionary still leaves the "?".
        query += text(key) + "=" + URLExtend::stringByEncodeUrl(text(value));
    }
    return baseUrl + "?" + query;
}

bool ZCLoginViewKit::canHandleOpenURL(const std::string& url) const {
    return startsWith(url, loginCallbackAddress()) || startsWith(url, getOwnBaseUrl());
}

// Splits "a=1&b=2=3&c" into a -> "1" and b -> "2": a value ends at a second "=", and an item
// without "=" is skipped. A value that can't be unescaped is kept as it came, and a repeated name
// keeps its last value. Null means there was no item at all; "c" alone gives an empty dictionary.
std::shared_ptr<pf::Dictionary> ZCLoginViewKit::parseURLParams(const std::string& query) {
    auto params = pf::MutableDictionary::create();
    bool anyItem = false;
    size_t start = 0;
    // The equal case matters: after a trailing "&" start equals the size, and substr there is
    // valid and gives an empty item.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        std::string item = query.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!item.empty()) anyItem = true;
        size_t equals = item.find('=');
        if (equals != std::string::npos) {
            size_t next = item.find('=', equals + 1);
            std::string value =
                item.substr(equals + 1, next == std::string::npos ? std::string::npos : next - equals - 1);
            params->setObject(pf::String::create(pf::percentUnescape(value).value_or(value)), item.substr(0, equals));
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (!anyItem) return nullptr;
    return params;
}

bool ZCLoginViewKit::handleOpenURL(const std::string& url) {
    if (!canHandleOpenURL(url)) return false;
    if (mLoginDict.empty()) return false;
    auto parsed = pf::URL::create(url);
    std::string fragment = parsed ? parsed->fragment() : "";
    std::string query = parsed ? parsed->query() : "";
    // The parameters are taken from the fragment when it has text, otherwise from the query; the
    // two are never merged.
    auto params = parseURLParams(!fragment.empty() ? fragment : query);
    if (!params) return false;

    // The serial is checked before anything of the return runs: a URL any app can open must name a login that
    // waits for it.
    std::string serial = params->textForKey("serial");
    auto waiting = mLoginDict.find(serial);
    if (serial.empty() || waiting == mLoginDict.end()) return false;
    // The key is copied out before the erase, which destroys the entry. Each serial works once, so
    // opening the same URL again returns false.
    std::string key = waiting->second.tokenKey;
    mLoginDict.erase(waiting);

    std::string callback = params->textForKey("cb");
    if (params->objectForKey("cb") && isScriptName(callback)) {
        auto json = ZCOSDKSRJSONWriter::create()->stringWithFragment(params);
        std::string script = callback + "(" + (json ? json->stringValue() : "{}") + ")";
        // The queued block holds the kit weakly, so a kit released before the block runs is not
        // kept alive and the script is skipped. doJsFun closes the window after the script, which
        // is why only the other branch closes it here.
        std::weak_ptr<ZCLoginViewKit> weak = self();
        pf::DispatchQueue::main()->async([weak, script] {
            if (auto kit = weak.lock()) kit->doJsFun(script);
        });
    } else {
        doClose();
    }

    auto delegate = loginDelegate();
    if (params->objectForKey("access_token")) {
        auto token = ZcApiTool::decodeAccessToken(params->textForKey("access_token"), key);
        // A return without an open id keeps the one already held.
        std::optional<std::string> openId = mOpenId;
        if (params->objectForKey("openid")) openId = params->textForKey("openid");
        std::shared_ptr<pf::Date> expiry;
        // The lifetime is relative: 3600 means an hour from now. Zero or absent leaves the expiry
        // null, and then no success is reported, though the token is still stored.
        long long seconds = params->longLongForKey("expires_in");
        if (seconds != 0)
            expiry = pf::Date::dateWithTimeIntervalSince1970(pf::Date::date()->timeIntervalSince1970() +
                                                             static_cast<double>(seconds));
        setToken(token, openId, expiry);
        if (token && !token->empty() && expiry && delegate) delegate->loginViewKitDidSucceedLoginSerial(*this, serial);
    } else if (params->textForKey("error") == "service_disabled_use_browser") {
        // The service asks for a browser, so a new browser login starts under the current serial
        // with a fresh key, and the delegate hears nothing yet.
        openWithSafari();
    } else if (!params->objectForKey("error_code") &&
               (!params->objectForKey("error") || params->textForKey("error") == "access_denied")) {
        // A nil error tells the delegate of a cancel. "error=access_denied" alone, or neither
        // error field, lands here; any "error_code", or another "error" value, goes to the branch
        // below with an error object.
        if (delegate) delegate->loginViewKitDidFailuredWithErrorSerial(*this, nullptr, serial);
    } else if (delegate) {
        delegate->loginViewKitDidFailuredWithErrorSerial(*this, pf::Error::create("", 0), serial);
    }
    return true;
}

void ZCLoginViewKit::doJsFun(const std::string& script) {
    // The script needs the page, so it runs before the window is closed.
    if (webView()) webView()->stringByEvaluatingJavaScriptFromString(script);
    doClose();
}

bool ZCLoginViewKit::isNewQQBrowserInstall() {
    return QQWebViewKit::isNewQQBrowserInstall();
}

bool ZCLoginViewKit::isOldQQBrowserInstall() {
    return QQWebViewKit::isOldQQBrowserInstall();
}

bool ZCLoginViewKit::webViewKitShouldStartLoadWithRequestNavigationType(ZCWebViewKit&, const pf::URLRequest& request,
                                                                        int) {
    // Stops a page that keeps reloading: own requests, browser fallbacks and error pages raise the
    // count, and once it reaches 21 the next navigation is refused and counting starts again.
    if (mLoginCount > 20) {
        mLoginCount = 0;
        return false;
    }
    if (!request.url()) return false;
    const std::string& address = request.url()->absoluteString();
    if (address == requestUrl()) {
        ++mLoginCount;
        return true;
    }
    if (contains(address, "auth://" + redirectRest())) {
        if (contains(address, "access_token")) {
            // The fragment is tried first and the query second. The token here is plain, unlike a
            // browser return's, so no key is involved.
            auto params = URLExtend::dictionaryByParseUrlFromSeparator(address, "#");
            if (params->count() == 0) params = URLExtend::dictionaryByParseUrlFromSeparator(address, "?");
            std::shared_ptr<pf::Date> expiry = pf::Date::dateWithTimeIntervalSince1970(
                pf::Date::date()->timeIntervalSince1970() + static_cast<double>(params->intForKey("expires_in")));
            std::optional<std::string> token, openId;
            if (params->objectForKey("access_token")) token = params->textForKey("access_token");
            if (params->objectForKey("openid")) openId = params->textForKey("openid");
            setToken(token, openId, expiry);
        }
        // The token must be stored before this, because webViewKitDidFinishedWithError decides
        // between success and failure by it.
        doClose();
        mLoginCount = 0;
        return false;
    }
    if (contains(address, loginCallbackAddress() + "/")) {
        // The answer is ignored: whether or not a login was waiting, this address is no page to
        // show, and the navigation is refused.
        handleOpenURL(address);
        mLoginCount = 0;
        return false;
    }
    if (address == "zozirov" + mAppId.value_or("(null)") + "://cancel") {
        // Both flags are set before closing: the first would silence the finish callback, the
        // second makes it report a nil error.
        mIsUseSafari = false;
        mIsUserCancel = true;
        mLoginCount = 0;
        doClose();
        return false;
    }
    // From here on only the page's request for a browser is left; other addresses load normally.
    if (!contains(address, "auth://browser")) return true;

    auto params = URLExtend::dictionaryByParseUrlFromSeparator(address, "?");
    if (contains(address, "redir")) {
        if (params->objectForKey("redir")) {
            // Kept as the page to show if no browser can take over. A request that doesn't mention
            // "redir" leaves an earlier address in place.
            mErrorUrl = params->textForKey("redir");
        } else {
            mErrorUrl.reset();
        }
    }
    if (openWithSafariAndExtraParams(mExtraParams)) {
        mLoginCount = 0;
        return true;
    }
    // No browser could be opened. The page may ask to go on in the web window; openWithExtraParams
    // then sends "browser_error" and clears the flag set here.
    if (params->textForKey("fall_to_wv") == "1") {
        mIsBrowserError = true;
        ++mLoginCount;
        openWithExtraParams(mExtraParams);
        return false;
    }
    if (!mErrorUrl) return true;
    loadURL(*mErrorUrl, "错误", self());
    ++mLoginCount;
    return false;
}

void ZCLoginViewKit::webViewKitDidFinishedWithError(ZCWebViewKit&, const std::shared_ptr<pf::Error>& error) {
    auto delegate = loginDelegate();
    if (mAccessToken && !mAccessToken->empty() && mExpirationDate) {
        // A browser return is reported by handleOpenURL itself, so reporting here would tell the
        // delegate twice.
        if (mIsUseSafari) {
            mIsUseSafari = false;
            return;
        }
        if (delegate) delegate->loginViewKitDidSucceedLoginSerial(*this, mSerial);
    } else if (!mIsUseSafari) {
        // A load cancelled by the closing itself is no failure of the login.
        std::shared_ptr<pf::Error> reported = error && error->code() == kCancelledLoad ? nullptr : error;
        // The user's cancel overrides any load error and is used up here, so that a later real
        // failure is still reported as one.
        if (mIsUserCancel) {
            mIsUserCancel = false;
            reported = nullptr;
        }
        if (delegate) delegate->loginViewKitDidFailuredWithErrorSerial(*this, reported, mSerial);
    }
    doClose();
}

void ZCLoginViewKit::webViewKitDidLoadWithNetworkError(ZCWebViewKit&, const std::shared_ptr<pf::Error>& error) {
    // While the login runs in a browser, the window's network errors say nothing about its
    // outcome.
    if (mIsUseSafari) return;
    if (auto delegate = loginDelegate()) delegate->loginViewKitDidFailuredWithErrorSerial(*this, error, mSerial);
}
