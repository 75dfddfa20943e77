#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/qq/QQApi/ZCWebViewKit.h"

namespace pf {
class Date;
class Dictionary;
class MutableDictionary;
class Error;
class URLRequest;
} // namespace pf

class ZCLoginViewKit;
class ZozirovLoginDelegate;

// What the web login kit tells the session. Both operations are optional.
class ZCLoginViewDelegate {
public:
    virtual ~ZCLoginViewDelegate() = default;
    virtual void loginViewKitDidSucceedLoginSerial(ZCLoginViewKit&, const std::optional<std::string>& /*serial*/) {}
    // A nil error is a cancel.
    virtual void loginViewKitDidFailuredWithErrorSerial(ZCLoginViewKit&, const std::shared_ptr<pf::Error>&,
                                                        const std::optional<std::string>& /*serial*/) {}
};

// Info keys of the login's deployment settings: the open platform's mobile endpoint (its base address: scheme, host
// and port) and its web portal (an http address). The login service's callback host is the QQ OAuth host of the
// web share (QQWebViewKit), the QZone web domain ZCWebViewLoadJs's.
inline constexpr const char* kZCMobileEndpointInfoKey = "ZozirovQQMobileEndpoint";
inline constexpr const char* kZCWebPortalInfoKey = "ZozirovQQWebPortal";

// The login's deployment settings, read from the main bundle's Info dictionary (empty when not set).
struct ZCLoginSettings {
    // The base address, ending in "/".
    static std::string mobileEndpoint();
    static std::string webPortal();
    // The host of the web portal address.
    static std::string webPortalHost();
    static std::string loginCallbackHost();
};

// The web login: the open platform's authorization page in the SDK web window, every navigation watched for the
// "auth://" redirect carrying the token, the cancel address and the page's request to go on in a browser app, from
// which the token comes back by URL, enciphered with a one-time key.
class ZCLoginViewKit : public ZCWebViewKit, public ZCWebViewKitDelegate {
public:
    static std::shared_ptr<ZCLoginViewKit> init();
    static std::shared_ptr<ZCLoginViewKit> initWithAppId(const std::optional<std::string>& appId,
                                                         const std::optional<std::string>& redirectURI,
                                                         const std::vector<std::string>& permissions,
                                                         const std::shared_ptr<ZCLoginViewDelegate>& loginDelegate);

    void setAuthorData(const std::optional<std::string>& appId, const std::optional<std::string>& redirectURI,
                       const std::vector<std::string>& permissions);
    void clearData();
    void cleanUp();
    bool open() override;
    bool openWithAppId(const std::optional<std::string>& appId, const std::optional<std::string>& redirectURI,
                       const std::vector<std::string>& permissions,
                       const std::shared_ptr<ZCLoginViewDelegate>& loginDelegate);
    bool openWithExtraParams(const std::shared_ptr<pf::Dictionary>& extraParams);
    bool openWithSafari();
    bool openWithSafariAndExtraParams(const std::shared_ptr<pf::Dictionary>& extraParams);
    void loadURL(const std::string& url, const std::string& webTitle,
                 const std::shared_ptr<ZCWebViewKitDelegate>& delegate) override;
    void openWithUrl(const std::string& url, const std::string& webTitle,
                     const std::shared_ptr<ZCWebViewKitDelegate>& delegate) override;
    static std::string generateUrlString(const std::string& baseUrl, const std::shared_ptr<pf::Dictionary>& params);
    bool canHandleOpenURL(const std::string& url) const;
    bool handleOpenURL(const std::string& url);
    void doJsFun(const std::string& script);
    static std::shared_ptr<pf::Dictionary> parseURLParams(const std::string& query);
    std::string getOwnBaseUrl() const;
    static bool isNewQQBrowserInstall();
    static bool isOldQQBrowserInstall();

    const std::optional<std::string>& accessToken() const { return mAccessToken; }
    const std::optional<std::string>& openId() const { return mOpenId; }
    const std::shared_ptr<pf::Date>& expirationDate() const { return mExpirationDate; }
    const std::optional<std::string>& appId() const { return mAppId; }
    const std::optional<std::string>& redirectURI() const { return mRedirectURI; }
    const std::vector<std::string>& permissions() const { return mPermissions; }
    std::shared_ptr<ZCLoginViewDelegate> loginDelegate() const { return mLoginDelegate.lock(); }
    void setLoginDelegate(const std::shared_ptr<ZCLoginViewDelegate>& d) { mLoginDelegate = d; }
    const std::shared_ptr<pf::Dictionary>& extraParams() const { return mExtraParams; }
    void setExtraParams(std::shared_ptr<pf::Dictionary> params) { mExtraParams = std::move(params); }
    const std::optional<std::string>& errorUrl() const { return mErrorUrl; }
    std::shared_ptr<ZozirovLoginDelegate> newloginDelegate() const { return mNewloginDelegate.lock(); }
    void setNewloginDelegate(const std::shared_ptr<ZozirovLoginDelegate>& d) { mNewloginDelegate = d; }
    const std::optional<std::string>& serial() const { return mSerial; }
    void setSerial(std::optional<std::string> serial) { mSerial = std::move(serial); }
    std::uint32_t loginCount() const { return mLoginCount; }
    bool isUseSafari() const { return mIsUseSafari; }
    // Browser logins waiting for their return: serial -> one-time key and the login's delegate.
    struct BrowserLogin {
        std::string tokenKey;
        std::weak_ptr<ZozirovLoginDelegate> newLoginDel;
    };
    const std::map<std::string, BrowserLogin>& loginDict() const { return mLoginDict; }

    // ZCWebViewKitDelegate
    bool webViewKitShouldStartLoadWithRequestNavigationType(ZCWebViewKit&, const pf::URLRequest& request,
                                                            int navigationType) override;
    void webViewKitDidFinishedWithError(ZCWebViewKit&, const std::shared_ptr<pf::Error>& error) override;
    void webViewKitDidLoadWithNetworkError(ZCWebViewKit&, const std::shared_ptr<pf::Error>& error) override;
    void webViewKitDidLoadWithContentError(ZCWebViewKit&, const std::shared_ptr<pf::Error>&) override {}

private:
    std::shared_ptr<ZCLoginViewKit> self();
    // The redirect address without its scheme and "://".
    std::string redirectRest() const;
    // The authorization page's first parameters (response type, client, return address, display, state) and,
    // after a route's own, the SDK information, the extra parameters and the scope.
    std::shared_ptr<pf::MutableDictionary> authorizeParams() const;
    void addRequestParams(pf::MutableDictionary& params, const std::shared_ptr<pf::Dictionary>& extraParams) const;
    std::string loginCallbackAddress() const;
    void setToken(std::optional<std::string> token, std::optional<std::string> openId,
                  std::shared_ptr<pf::Date> expiry);

    bool mIsUseSafari = false;
    bool mIsBrowserError = false;
    bool mIsUserCancel = false;
    std::uint32_t mLoginCount = 0;
    std::optional<std::string> mAccessToken;
    std::optional<std::string> mOpenId;
    std::shared_ptr<pf::Date> mExpirationDate;
    std::optional<std::string> mAppId;
    std::optional<std::string> mRedirectURI;
    std::vector<std::string> mPermissions;
    std::weak_ptr<ZCLoginViewDelegate> mLoginDelegate;
    std::shared_ptr<pf::Dictionary> mExtraParams;
    std::optional<std::string> mErrorUrl;
    std::weak_ptr<ZozirovLoginDelegate> mNewloginDelegate;
    std::optional<std::string> mSerial;
    std::map<std::string, BrowserLogin> mLoginDict;
};
