/*
 * Declares the session an app logs in through and the two delegate interfaces it reports to.
 * ZozirovLoginDelegate hears how one login ended; ZozirovSessionDelegate extends it with optional
 * logout, permission and API reply operations, chosen by name. ZozirovOAuth calls such a delegate
 * and implements the interface itself, along with those of the kits and requests it works with, so
 * their results can come back to the session. Running calls are owned by the session until they
 * are done, while delegates are held weakly and may vanish meanwhile. Create it with
 * initWithAppId, which performs the setup steps in the order they need.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "platform/web/UIWebView.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/APIBase.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZozirovOAuthSession.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZozirovRequest/ZozirovRequest.h"
#include "sdk/qq/Login/ZCLoginViewKit.h"
#include "sdk/qq/Login/setHeadImageDelegate.h"
#include "sdk/qq/QQApi/ZCWebViewKit.h"
#include "sdk/qq/ZozirovApi/ZozirovApiInterface.h"

namespace pf {
// Declared ahead, as this header uses these types just through pointers and references; a source
// file that touches their members has to include their headers.
class Date;
class Dictionary;
class MutableDictionary;
class Notification;
class Timer;
class UIImage;
class UIViewController;
} // namespace pf

class APIResponse;
class JsUpdateManager;
class ZCAPIRequest;
class ZCAPIRequestDelegate;
class ZCOSDKReachability;
class ZCUiKit;
class ZozirovJSRunEnv;
class ZozirovNativeTarget;
// ZozirovSessionDelegate takes references to the session and comes before its definition.
class ZozirovOAuth;
class SetUserHeaderImageUiKit;

// The receiver of one login's result.
class ZozirovLoginDelegate {
public:
    virtual ~ZozirovLoginDelegate() = default;
    // A login delegate has to supply all three outcomes, as they are pure; the operations that
    // ZozirovSessionDelegate adds of its own have default bodies instead.
    virtual void zozirovDidLogin() = 0;
    // YES when the user cancelled.
    virtual void zozirovDidNotLogin(bool cancelled) = 0;
    virtual void zozirovDidNotNetWork() = 0;
    // Optional: permissions that replace the asked ones; nothing keeps them.
    virtual std::optional<std::vector<std::string>>
    getAuthorizedPermissionsWithExtraParams(const std::vector<std::string>& /*permissions*/,
                                            const std::shared_ptr<pf::Dictionary>& /*extraParams*/) {
        return std::nullopt;
    }
};

// The session's delegate. Every operation of its own is optional: a delegate says which it answers through
// respondsToSelector with the operation's name ("zozirovDidLogout", "getUserInfoResponse:", "appChallengeResponse:",
// ...); the session calls only those.
class ZozirovSessionDelegate : public ZozirovLoginDelegate, public ZozirovApiInterfaceDelegate {
public:
    // Without an override each operation counts as unanswered: logout, for one, asks for
    // "zozirovDidLogout" and passes over a delegate that says false, even if it implements the
    // operation. Names of reply operations end in a colon.
    virtual bool respondsToSelector(const std::string& /*selector*/) const { return false; }

    // Called by ZozirovOAuth::logout after the steps that clear the token, open id, expiry and
    // permissions, so read anything needed from them earlier.
    virtual void zozirovDidLogout() {}
    // The two permission questions, this and zozirovNeedPerformReAuth, say yes by default;
    // override them to refuse.
    virtual bool zozirovNeedPerformIncrAuthWithPermissions(ZozirovOAuth&, const std::vector<std::string>&) {
        return true;
    }
    virtual bool zozirovNeedPerformReAuth(ZozirovOAuth&) { return true; }
    virtual void zozirovDidUpdate(ZozirovOAuth&) {}
    virtual void zozirovFailedUpdate(std::int32_t /*reason*/) {}
    // The fourteen reply operations from here to sendStoryResponse each have a row in the table of
    // performResponseSelector. A new one needs both a virtual here and a row there, or its
    // selector ends in performOtherResponseSelector.
    virtual void getUserInfoResponse(const std::shared_ptr<APIResponse>&) {}
    virtual void getListAlbumResponse(const std::shared_ptr<APIResponse>&) {}
    virtual void getListPhotoResponse(const std::shared_ptr<APIResponse>&) {}
    virtual void checkPageFansResponse(const std::shared_ptr<APIResponse>&) {}
    virtual void addShareResponse(const std::shared_ptr<APIResponse>&) {}
    virtual void addAlbumResponse(const std::shared_ptr<APIResponse>&) {}
    virtual void uploadPicResponse(const std::shared_ptr<APIResponse>&) {}
    virtual void addTopicResponse(const std::shared_ptr<APIResponse>&) {}
    virtual void getVipInfoResponse(const std::shared_ptr<APIResponse>&) {}
    virtual void getVipRichInfoResponse(const std::shared_ptr<APIResponse>&) {}
    virtual void matchNickTipsResponse(const std::shared_ptr<APIResponse>&) {}
    virtual void getIntimateFriendsResponse(const std::shared_ptr<APIResponse>&) {}
    virtual void setUserHeadpicResponse(const std::shared_ptr<APIResponse>&) {}
    virtual void sendStoryResponse(const std::shared_ptr<APIResponse>&) {}
    // Not in that table: its extra message argument does not fit the one-argument signature the
    // table stores, so it has to be called directly.
    virtual void responseDidReceivedForMessage(const std::shared_ptr<APIResponse>&, const std::string& /*message*/) {}
    virtual void zozirovOAuthDidSendBodyDataTotalBytesWrittenTotalBytesExpectedToWriteUserData(
        ZozirovOAuth&, std::int32_t /*bytesWritten*/, std::int32_t /*totalBytesWritten*/,
        std::int32_t /*totalBytesExpectedToWrite*/, const pf::Id& /*userData*/) {}
    virtual void zozirovOAuthDoCloseViewController(ZozirovOAuth&, const std::shared_ptr<pf::UIViewController>&) {}
    // A reply operation that is not one of the above (a named command's "appChallengeResponse:", ...).
    virtual void performOtherResponseSelector(const std::string& /*selector*/, const std::shared_ptr<APIResponse>&) {}

    // Calls the reply operation of that name ("getUserInfoResponse:") with the reply: the protocol's own go to their
    // virtuals, any other to performOtherResponseSelector. It does not ask respondsToSelector first.
    void performResponseSelector(const std::string& selector, const std::shared_ptr<APIResponse>& response);
};

// The login session of the QQ login kit: the application id, the access token, the open id and the token's expiry,
// the login through the SDK's scripts (which choose the app route or the web route) and the report to the delegate.
// A hidden web view runs the scripts through the script bridge; the token, open id and expiry are mirrored into
// the script, which holds the reference copy. Main thread only.
class ZozirovOAuth : public ZozirovOAuthSession,
                     public ZCWebViewKitDelegate,
                     public ZCLoginViewDelegate,
                     public setHeadImageDelegate,
                     public APIBaseDelegate,
                     public ZozirovRequestDelegate,
                     public ZozirovSessionDelegate,
                     public pf::UIWebViewDelegate,
                     public std::enable_shared_from_this<ZozirovOAuth> {
public:
    // The login counter: logins started on a system above major version 4.
    static std::int32_t loginCounter();
    // The count belongs to the process, not to a session: it starts at zero, runs on when a new
    // session replaces an old one, and a value set here is seen by all of them.
    static void setLoginCounter(std::int32_t value);

    // --- creation and the script host
    static std::shared_ptr<ZozirovOAuth> initWithAppId(const std::string& appId,
                                                       const std::shared_ptr<ZozirovSessionDelegate>& delegate);
    // Public because std::make_shared in initWithAppId needs it. An object made this way by itself
    // has no app id, update manager or web view yet.
    ZozirovOAuth();
    // Besides its own timer, observer and web view it resets process-wide state: the OpenApi
    // parameters and the shared ZCWebViewLoadJs instance.
    ~ZozirovOAuth() override;
    // Makes a new web view, binds the script bridge to it and runs the bootstrap script. Needs a
    // shared_ptr owner and the update manager in place. A second call detaches the earlier view
    // and does not copy its script state. It calls neither jsRegister nor the script's init;
    // initWithAppId does that after it.
    void initWithJsSDK();
    // Runs after a finished load and puts the natives and the script's init with the app id back
    // in place, whatever the system version.
    void webViewDidFinishLoad(pf::UIWebView& webView) override;
    bool webViewShouldStartLoadWithRequestNavigationType(pf::UIWebView&, const pf::URLRequest&,
                                                         pf::UIWebViewNavigationType) override {
        // The script page may go anywhere: no request is inspected or stopped. The kits' windows
        // are asked through webViewKitShouldStartLoadWithRequestNavigationType instead.
        return true;
    }
    std::vector<std::string> getBundleJsPaths() const;
    // Null when no delegate was set or it has been destroyed, so test the result. Keep it in a
    // local for the length of a call, as logout does, so that the delegate cannot die midway.
    std::shared_ptr<ZozirovSessionDelegate> sessionDelegate() const { return mSessionDelegate.lock(); }
    // Also registers the app id and delegate with OpenApi again, so the app id must be set first.
    // The caller has to keep the delegate alive.
    void setSessionDelegate(const std::shared_ptr<ZozirovSessionDelegate>& delegate);

    // --- the token mirror (read from and written into the script)
    std::optional<std::string> accessToken() const;
    // Stores the token in the member and writes it to the script. With no bridge the script write
    // is lost, and accessToken() goes on returning nothing.
    void setAccessToken(const std::optional<std::string>& token);
    // Asks the script each time, so a value the script changed by itself is seen here while
    // mOpenId keeps the one last set.
    std::optional<std::string> openId() const;
    // Has a second effect: a present open id is registered with QQApi. Call it before
    // setEncryToken, which uses the member it fills.
    void setOpenId(const std::optional<std::string>& openId);
    std::shared_ptr<pf::Date> expirationDate() const;
    // Written in milliseconds since 1970 and read back the same way: a date at 1700000000.5
    // seconds is stored as 1700000000500. A null date is stored as 0, which expirationDate()
    // returns as null.
    void setExpirationDate(const std::shared_ptr<pf::Date>& date);

    // --- session state
    bool isSessionValid() const;
    // Tests presence alone, not the form of the id or the token's expiry.
    bool isOpenIdValid() const;
    // The delegate hears zozirovDidLogout, or else the given object when it is a session delegate answering it.
    void logout(const std::shared_ptr<ZozirovSessionDelegate>& object);
    // A present token is also written to the QZone web storage through ZCWebViewLoadJs, under the
    // open id and app id held at that moment. That step is passed over while the open id is
    // missing, so set it first; nullopt just empties the member.
    void setEncryToken(const std::optional<std::string>& token);
    const std::optional<std::string>& encryToken() const { return mEncryToken; }
    // Differs from encryToken() by one capital letter and returns nullopt whatever has been
    // stored; the stored token comes from encryToken().
    std::optional<std::string> encrytoken() const { return std::nullopt; }
    std::optional<std::string> localEncrytedToken() const;
    // Gives nullopt when the converter does not accept the app id.
    static std::optional<std::string> convertAppId(const std::optional<std::string>& appId);
    static pf::Id JSONValue(const std::optional<std::string>& text);
    // Puts an empty dictionary in place of a null result, so callers can look up keys without a
    // null check.
    static std::shared_ptr<pf::Dictionary> parseURLParams(const std::string& query);

    // --- URL handling
    static bool HandleOpenURL(const std::string& url);
    // True if either ZozirovApiInterface or OpenApi accepts the URL, whereas HandleOpenURL goes to
    // OpenApi alone.
    static bool CanHandleOpenURL(const std::string& url);
    // An instance method that differs from the static HandleOpenURL by case only. It lets the
    // script judge the authorization result and is true just for the answer "YES".
    bool handleOpenURL(const std::string& url);
    bool oldCanhandleOpenURL(const std::string& url) const;
    // Form encoding byte by byte: letters, digits and - . _ ~ stay, a space becomes a plus, other
    // bytes become % with two capital hex digits. Do not apply it twice: encoding "%20" again
    // gives "%2520".
    static std::string urlencode(const std::string& text);
    // This and jsCallHandleOpenURLByOAuth take the URL from the key "urlStr", decode it from the
    // form urlencode produces, and answer with the text "YES" or "NO", not a bool. A null
    // dictionary is handled as an empty URL.
    std::optional<std::string> jsCallHandleOpenUrlByOpenApi(const std::shared_ptr<pf::Dictionary>& params);
    std::optional<std::string> jsCallHandleOpenURLByOAuth(const std::shared_ptr<pf::Dictionary>& params);
    static int sendRespMessageToZozirovApp(const std::shared_ptr<ZozirovApiResp>& response);
    static std::optional<std::string> getZozirovAppInstallUrl(int platform);

    // --- class probes
    static bool iphoneQQInstalled();
    static bool iphoneQQSupportSSOLogin();
    static bool iphoneQZoneInstalled();
    static bool iphoneQZoneSupportSSOLogin();

    // --- login routes
    bool authorize(const std::vector<std::string>& permissions, bool inSafari);
    // Overloads of authorize differ in purpose, not just in arguments: the form with permissions
    // alone is the login check, so dropping the bool changes what is done.
    bool authorize(const std::vector<std::string>& permissions, const std::optional<std::string>& localAppId,
                   bool inSafari);
    bool authorizeWithPermissions(const std::vector<std::string>& permissions,
                                  const std::shared_ptr<pf::Dictionary>& extraParams,
                                  const std::shared_ptr<ZozirovLoginDelegate>& delegate, bool inSafari);
    // The login check against the server (authorize: with permissions only).
    bool authorize(const std::vector<std::string>& permissions);
    bool incrAuthWithPermissions(const std::vector<std::string>& permissions);
    bool reauthorizeWithPermissions(const std::vector<std::string>& permissions);
    std::optional<std::string> authorizeInappWithParams(const std::shared_ptr<pf::Dictionary>& params);
    bool authorizeInWebviewKitWithParams(const std::shared_ptr<pf::Dictionary>& params);
    std::optional<std::string> authorizeInQQWithParams(const std::shared_ptr<pf::Dictionary>& params);
    std::optional<std::string> authorizeInQZoneWithParams(const std::shared_ptr<pf::Dictionary>& params);
    bool authorizeWithZozirovAppAuthInappId(const std::optional<std::string>& appId,
                                            const std::vector<std::string>& permissions,
                                            const std::optional<std::string>& scheme,
                                            const std::optional<std::string>& redirectURI,
                                            const std::shared_ptr<pf::Dictionary>& extraParams,
                                            const std::shared_ptr<ZozirovLoginDelegate>& delegate);
    bool authorizeWithZozirovAppAuthInSafari(bool inSafari, const std::vector<std::string>& permissions,
                                             const std::shared_ptr<pf::Dictionary>& extraParams,
                                             const std::shared_ptr<ZozirovLoginDelegate>& delegate);
    bool authorizeWithZozirovAppAuthInSafari(bool inSafari, const std::vector<std::string>& permissions,
                                             const std::shared_ptr<ZozirovLoginDelegate>& delegate);

    // --- results and their delivery
    void loginViewKitDidSucceedLoginSerial(ZCLoginViewKit& kit, const std::optional<std::string>& serial) override;
    // The serial is what tells one running web login from another; loginDict() maps it to that
    // login's delegate.
    void loginViewKitDidFailuredWithErrorSerial(ZCLoginViewKit& kit, const std::shared_ptr<pf::Error>& error,
                                                const std::optional<std::string>& serial) override;
    // The session is itself a login delegate, so it has to define the three pure outcomes; without
    // them initWithAppId could not create it.
    void zozirovDidLogin() override;
    void zozirovDidNotLogin(bool cancelled) override;
    void zozirovDidNotNetWork() override;
    void zozirovDidUpdate(ZozirovOAuth& session) override;
    void zozirovFailedUpdate(std::int32_t reason) override;
    bool zozirovNeedPerformIncrAuthWithPermissions(ZozirovOAuth& session,
                                                   const std::vector<std::string>& permissions) override;
    bool zozirovNeedPerformReAuth(ZozirovOAuth& session) override;
    // ZozirovOAuthSession: the open-API layer's question for a reply asking for more permissions.
    bool zozirovNeedPerformIncrAuth(const std::vector<std::string>& permissionsToAdd,
                                    const std::vector<std::string>& permissions) override;
    bool getOpenId(const std::optional<std::string>& serial);
    void getOpenIdResponse(const std::shared_ptr<APIResponse>& response);
    void zozirovDialogLogin(const std::optional<std::string>& token, const std::shared_ptr<pf::Date>& expirationDate);
    // ZozirovRequestDelegate: the reply of zozirovDialogLogin's open-id request.
    bool respondsToDidLoad() const override { return true; }
    void requestDidLoad(ZozirovRequest& request, const pf::Id& result, const std::string& data) override;
    bool userLoginStatis();
    void userLoginStatisResponse(const std::shared_ptr<APIResponse>& response);

    // --- network watch of a web login
    bool StartNotifyNetWork();
    // The destructor removes the observer and stops the reachability notifier by itself without
    // calling this, so whatever is added to the watch needs releasing there too.
    void StopNotifyNetWork();
    void reachabilityChanged(const pf::Notification& notification);
    void onTimer();

    // --- fields
    const std::string& appId() const { return mAppId; }
    // A reference to the live member, which logout empties; copy it to keep the list beyond that.
    const std::vector<std::string>& permissions() const { return mPermissions; }
    void setPermissions(std::vector<std::string> permissions) { mPermissions = std::move(permissions); }
    const std::optional<std::string>& localAppId() const { return mLocalAppId; }
    const std::optional<std::string>& redirectURI() const { return mRedirectURI; }
    void setRedirectURI(std::optional<std::string> uri) { mRedirectURI = std::move(uri); }
    const std::optional<std::string>& userNick() const { return mUserNick; }
    void setUserNick(std::optional<std::string> nick) { mUserNick = std::move(nick); }
    // Null before initWithJsSDK, and a different view after each further call of it.
    const std::shared_ptr<pf::UIWebView>& webView() const { return mWebView; }
    const std::shared_ptr<JsUpdateManager>& jsUpdateManager() const { return mJsUpdateManager; }
    const std::shared_ptr<ZCLoginViewKit>& loginViewKit() const { return mLoginViewKit; }
    const std::shared_ptr<ZCOSDKReachability>& reachHost() const { return mReachHost; }
    const std::shared_ptr<pf::Timer>& timer() const { return mTimer; }
    // Replaces the stored timer without invalidating the earlier one. The destructor invalidates
    // just the timer stored last, so stop the old one before setting another.
    void setTimer(std::shared_ptr<pf::Timer> timer) { mTimer = std::move(timer); }
    bool userGetUserInfo() const { return mUserGetUserInfo; }
    void setUserGetUserInfo(bool value) { mUserGetUserInfo = value; }
    // Running web logins: serial -> login delegate; nothing until the first web login.
    bool hasLoginDict() const { return mHasLoginDict; }
    // Entries do not keep their delegates alive: lock the pointer and test it, as a serial can
    // remain after its delegate is gone.
    const std::map<std::string, std::weak_ptr<ZozirovLoginDelegate>>& loginDict() const { return mLoginDict; }
    const std::shared_ptr<pf::MutableDictionary>& openIdDict() const { return mOpenIdDict; }
    const std::shared_ptr<ZozirovJSRunEnv>& jsSdkRunEnv() const { return mJsSdkRunEnv; }
    // Running open-API calls and the script callbacks of running script HTTP calls, by sequence number ("%d").
    std::map<std::string, std::shared_ptr<APIBase>>& apiRequests() { return mApiRequests; }
    // Handed out as the member itself, as apiRequests() is, so inserting or erasing here changes
    // the session. A call numbered 7 has the key "7".
    std::map<std::string, std::string>& callbacks() { return mCallbacks; }

    // --- script natives and open-API calls ---
    void jsRegister();
    void httpGet(const std::shared_ptr<pf::Dictionary>& params);
    void httpPost(const std::shared_ptr<pf::Dictionary>& params);
    void localHttpCallback(const std::shared_ptr<APIResponse>& response);
    void httpJsResponseCallback(const std::shared_ptr<pf::Dictionary>& params);
    void httpJsResponseCallbackType2(const std::shared_ptr<pf::Dictionary>& params);
    std::optional<std::string> httpJsResponseCallbackType3(const std::shared_ptr<pf::Dictionary>& params);
    void httpJsResponseCallbackUserInfo(const std::shared_ptr<pf::Dictionary>& params);
    std::optional<std::string> httpJsResponseNotShowCallbackUserInfo(const std::shared_ptr<pf::Dictionary>& params);
    void getUserInfoNotUserResponse(const std::shared_ptr<APIResponse>& response);
    static std::optional<std::string> stringByZCOSDKReplacingHtmlEscapes(const std::optional<std::string>& text);
    std::optional<std::string> convertAppIdJs(const std::shared_ptr<pf::Dictionary>& params);
    void registQQAPIWithQQAppId(const std::shared_ptr<pf::Dictionary>& params);
    bool openNativeWebView(const std::optional<std::string>& url, const std::optional<std::string>& title);
    void openNativeWebViewInMainthread(const std::string& url, const std::optional<std::string>& title);
    void closeNativeWebView();
    bool jsCall(const std::string& function, const std::string& category, const std::string& callback);

    bool getUserInfo();
    bool getUserInfoNotShow();
    bool getListAlbum();
    bool getListPhotoWithParams(const std::shared_ptr<pf::Dictionary>& params);
    bool addShareWithParams(const std::shared_ptr<pf::Dictionary>& params);
    bool uploadPicWithParams(const std::shared_ptr<pf::Dictionary>& params);
    bool addAlbumWithParams(const std::shared_ptr<pf::Dictionary>& params);
    bool addOneBlogWithParams(const std::shared_ptr<pf::Dictionary>& params);
    bool addTopicWithParams(const std::shared_ptr<pf::Dictionary>& params);
    bool checkPageFansWithParams(const std::shared_ptr<pf::Dictionary>& params);
    bool matchNickTips(const std::shared_ptr<pf::Dictionary>& params);
    bool getIntimateFriends(const std::shared_ptr<pf::Dictionary>& params);
    bool getVipInfo();
    bool getVipRichInfo();
    bool sendAPIJS(const std::shared_ptr<pf::Dictionary>& params, const std::string& key);

    std::shared_ptr<ZCAPIRequest> cgiRequestWithURL(const std::string& url, const std::string& method,
                                                    const std::shared_ptr<pf::Dictionary>& params,
                                                    const std::shared_ptr<ZCAPIRequestDelegate>& callback);
    bool sendAPIRequest(const std::shared_ptr<ZCAPIRequest>& request,
                        const std::shared_ptr<ZCAPIRequestDelegate>& callback);
    void onCGIRequestDidResponse(const std::shared_ptr<APIResponse>& response);
    bool cancel(const pf::Id& object);
    void cancelWithRequestKey(const std::string& requestKey) override;
    void deleteAPIRequestBySeq(const std::string& seq) override;
    void apiBaseDidSendBodyData(APIBase& call, int bytesWritten, int totalBytesWritten,
                                int totalBytesExpectedToWrite) override;
    std::shared_ptr<ZozirovRequest> openUrl(const std::string& url,
                                            const std::shared_ptr<pf::MutableDictionary>& params,
                                            const std::string& httpMethod,
                                            const std::shared_ptr<ZozirovRequestDelegate>& delegate);
    std::shared_ptr<ZozirovRequest> requestWithGraphPath(const std::string& path,
                                                         const std::shared_ptr<pf::MutableDictionary>& params,
                                                         const std::string& httpMethod,
                                                         const std::shared_ptr<ZozirovRequestDelegate>& delegate);
    std::shared_ptr<ZozirovRequest> requestWithGraphPath(const std::string& path,
                                                         const std::shared_ptr<pf::MutableDictionary>& params,
                                                         const std::shared_ptr<ZozirovRequestDelegate>& delegate);
    std::shared_ptr<ZozirovRequest> requestWithGraphPath(const std::string& path,
                                                         const std::shared_ptr<ZozirovRequestDelegate>& delegate);
    std::shared_ptr<ZozirovRequest> requestWithMethodName(const std::string& name,
                                                          const std::shared_ptr<pf::MutableDictionary>& params,
                                                          const std::string& httpMethod,
                                                          const std::shared_ptr<ZozirovRequestDelegate>& delegate);
    std::shared_ptr<ZozirovRequest> requestWithParams(const std::shared_ptr<pf::MutableDictionary>& params,
                                                      const std::shared_ptr<ZozirovRequestDelegate>& delegate);
    std::string getOwnBaseUrl() const;
    const std::shared_ptr<ZozirovRequest>& request() const { return mRequest; }

    // ZCWebViewKitDelegate, for the script's web window and the social pages' window
    bool webViewKitShouldStartLoadWithRequestNavigationType(ZCWebViewKit& kit, const pf::URLRequest& request,
                                                            int navigationType) override;
    void webViewKitDidLoadWithNetworkError(ZCWebViewKit& kit, const std::shared_ptr<pf::Error>& error) override;

    // The same delegate methods serve this kit and the social pages' kit, so the kit passed to
    // them is what tells the windows apart.
    const std::shared_ptr<ZCUiKit>& tcJSUiKit() const { return mTcJSUiKit; }

    // The target of the namespace "oauth" (made on first use).
    std::shared_ptr<ZozirovNativeTarget> oauthTarget();

private:
    void startScriptHttpCall(const std::shared_ptr<pf::Dictionary>& params, const std::string& method);
    std::shared_ptr<APIResponse> parkedReply(const std::shared_ptr<pf::Dictionary>& params);
    bool userInfoReply(const std::shared_ptr<APIResponse>& reply);
    bool scriptCall(const char* function, const char* category, const std::string& callback,
                    const std::shared_ptr<pf::Dictionary>& params, bool park);

    std::shared_ptr<ZCUiKit> mTcJSUiKit;
    // The destructor takes the key "oauth" out of the bridge's run environment, so the name this
    // target is registered under must stay the same as the one used there.
    std::shared_ptr<ZozirovNativeTarget> mOauthTarget;
    // The targets of the other namespaces, kept while registered.
    std::vector<std::shared_ptr<ZozirovNativeTarget>> mNativeTargets;

public:
    // --- end script natives ---

    // --- social pages and head picture ---
    bool sendStory(const std::shared_ptr<pf::Dictionary>& params, const std::vector<std::string>& friendList);
    std::optional<std::string> sendStoryImple(const std::shared_ptr<pf::Dictionary>& params);
    bool checkSendStoryParam(const std::shared_ptr<pf::Dictionary>& params,
                             const std::vector<std::string>& fopenIdArray);
    bool sendAppInvitationWithDescription(const std::optional<std::string>& description,
                                          const std::optional<std::string>& imageURL,
                                          const std::optional<std::string>& source);
    bool sendChallenge(const std::optional<std::string>& receiver, const std::optional<std::string>& type,
                       const std::optional<std::string>& imageURL, const std::optional<std::string>& message,
                       const std::optional<std::string>& source);
    bool sendGiftRequest(const std::optional<std::string>& receiver, const std::optional<std::string>& exclude,
                         const std::optional<std::string>& specified, bool only, const std::optional<std::string>& type,
                         const std::optional<std::string>& title, const std::optional<std::string>& message,
                         const std::optional<std::string>& imageURL, const std::optional<std::string>& source);
    bool setUserHeadpic(const std::shared_ptr<pf::Dictionary>& params);
    bool setUserHeadpic(const std::shared_ptr<pf::Dictionary>& params,
                        std::shared_ptr<pf::UIViewController>* viewController);
    // The session is a session delegate too, so performResponseSelector with
    // "setUserHeadpicResponse:" called on it arrives here through the virtual.
    void setUserHeadpicResponse(const std::shared_ptr<APIResponse>& response) override;
    int didFinishedSetUserLocalPic(const std::shared_ptr<SetHeadImageViewController>& screen,
                                   const std::shared_ptr<pf::UIImage>& image,
                                   const std::optional<std::string>& fileName) override;
    bool didCancelled(std::int32_t reason) override;
    void onTimerCloseTcWindow();
    // The social pages' window's navigations (reached from webViewKitShouldStartLoadWithRequestNavigationType).
    bool socialPageShouldStartLoad(ZCWebViewKit& kit, const pf::URLRequest& request, int navigationType);

    const std::shared_ptr<ZCUiKit>& tcUiKit() const { return mTcUiKit; }
    const std::shared_ptr<SetUserHeaderImageUiKit>& setUserHeaderImageKit() const { return mSetUserHeaderImageKit; }

private:
    void showLocalPage(const std::shared_ptr<pf::Dictionary>& request, const std::string& title);

    std::shared_ptr<ZCUiKit> mTcUiKit;
    std::shared_ptr<SetUserHeaderImageUiKit> mSetUserHeaderImageKit;

public:
    // --- end social pages ---

private:
    // The text as a script string literal with the bridge's escaping; a missing text as "(null)".
    static std::string scriptLiteral(const std::optional<std::string>& text);
    // The const covers the members, not the page: the script may well change state there. The
    // result is dropped; use evaluateThroughBridge to read one.
    void evaluateInWebView(const std::string& script) const;
    std::string evaluateThroughBridge(const std::string& script) const;
    void showNetworkAlert();
    // Sends a GET of the login's own to the mobile endpoint's path; the call is kept until its reply.
    void sendLoginCall(const std::string& path, const std::shared_ptr<pf::MutableDictionary>& params,
                       const std::optional<std::string>& token,
                       std::function<void(const std::shared_ptr<APIResponse>&)> handler);

    // Copy of the last token set from C++. accessToken() does not read it, so it can differ from
    // the script's value and is no test for a valid login.
    std::optional<std::string> mAccessToken;
    std::shared_ptr<pf::Date> mExpirationDate;
    std::shared_ptr<pf::UIWebView> mWebView;
    std::string mAppId;
    std::shared_ptr<JsUpdateManager> mJsUpdateManager;
    std::shared_ptr<ZCLoginViewKit> mLoginViewKit;
    // Weak, so a delegate that owns the session forms no cycle with it.
    std::weak_ptr<ZozirovSessionDelegate> mSessionDelegate;
    // Shared ownership keeps a call alive while its reply is pending; the destructor clears the
    // map.
    std::map<std::string, std::shared_ptr<APIBase>> mApiRequests;
    std::map<std::string, std::string> mCallbacks;
    std::optional<std::string> mOpenId;
    std::optional<std::string> mUserNick;
    std::shared_ptr<ZozirovRequest> mRequest;
    std::vector<std::string> mPermissions;
    std::optional<std::string> mLocalAppId;
    std::optional<std::string> mRedirectURI;
    std::shared_ptr<ZCOSDKReachability> mReachHost;
    std::shared_ptr<pf::Timer> mTimer;
    // Tells "no web login started yet" from "none running now", which an empty mLoginDict cannot
    // do by itself.
    bool mHasLoginDict = false;
    std::map<std::string, std::weak_ptr<ZozirovLoginDelegate>> mLoginDict;
    std::optional<std::string> mEncryToken;
    bool mUserGetUserInfo = false;
    std::shared_ptr<pf::MutableDictionary> mOpenIdDict;
    std::shared_ptr<ZozirovJSRunEnv> mJsSdkRunEnv;
    // Should hold a value only while the observer is registered: the destructor removes the
    // observer if one is here, so reset this after removing it elsewhere.
    std::optional<pf::ObserverToken> mReachabilityObserver;
    // The login's own calls (login check, open-id fetch) until their replies arrive.
    std::vector<std::shared_ptr<APIBase>> mLoginCalls;
};
