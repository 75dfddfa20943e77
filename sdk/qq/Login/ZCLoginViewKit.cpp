#include "sdk/qq/Login/ZCLoginViewKit.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<ZCLoginViewKit> ZCLoginViewKit::init() {
    return std::make_shared<ZCLoginViewKit>();
}
std::shared_ptr<ZCLoginViewKit> ZCLoginViewKit::initWithAppId(const std::optional<std::string>& appId,
                                                              const std::optional<std::string>& redirectURI,
                                                              const std::vector<std::string>& permissions,
                                                              const std::shared_ptr<ZCLoginViewDelegate>& delegate) {
    auto kit = init();
    kit->setAuthorData(appId, redirectURI, permissions);
    kit->mLoginDelegate = delegate;
    return kit;
}
void ZCLoginViewKit::setAuthorData(const std::optional<std::string>& appId,
                                   const std::optional<std::string>& redirectURI,
                                   const std::vector<std::string>& permissions) {
    mAppId = appId;
    mRedirectURI = redirectURI;
    mPermissions = permissions;
}
void ZCLoginViewKit::clearData() {}
void ZCLoginViewKit::cleanUp() {}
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
bool ZCLoginViewKit::openWithExtraParams(const std::shared_ptr<pf::Dictionary>&) {
    return false;
}
bool ZCLoginViewKit::openWithSafari() {
    return openWithSafariAndExtraParams(nullptr);
}
bool ZCLoginViewKit::openWithSafariAndExtraParams(const std::shared_ptr<pf::Dictionary>&) {
    return false;
}
void ZCLoginViewKit::loadURL(const std::string& url, const std::string& webTitle,
                             const std::shared_ptr<ZCWebViewKitDelegate>& delegate) {
    ZCWebViewKit::loadURL(url, webTitle, delegate);
}
void ZCLoginViewKit::openWithUrl(const std::string&, const std::string&, const std::shared_ptr<ZCWebViewKitDelegate>&) {
}
std::string ZCLoginViewKit::generateUrlString(const std::string& baseUrl, const std::shared_ptr<pf::Dictionary>&) {
    return baseUrl;
}
bool ZCLoginViewKit::canHandleOpenURL(const std::string&) const {
    return false;
}
bool ZCLoginViewKit::handleOpenURL(const std::string&) {
    return false;
}
void ZCLoginViewKit::doJsFun(const std::string&) {}
std::shared_ptr<pf::Dictionary> ZCLoginViewKit::parseURLParams(const std::string&) {
    return nullptr;
}
std::string ZCLoginViewKit::getOwnBaseUrl() const {
    return {};
}
bool ZCLoginViewKit::isNewQQBrowserInstall() {
    return false;
}
bool ZCLoginViewKit::isOldQQBrowserInstall() {
    return false;
}
bool ZCLoginViewKit::webViewKitShouldStartLoadWithRequestNavigationType(ZCWebViewKit&, const pf::URLRequest&, int) {
    return true;
}
void ZCLoginViewKit::webViewKitDidFinishedWithError(ZCWebViewKit&, const std::shared_ptr<pf::Error>&) {}
void ZCLoginViewKit::webViewKitDidLoadWithNetworkError(ZCWebViewKit&, const std::shared_ptr<pf::Error>&) {}
std::string ZCLoginSettings::mobileEndpoint() {
    return {};
}
std::string ZCLoginSettings::webPortal() {
    return {};
}
std::string ZCLoginSettings::loginCallbackHost() {
    return {};
}
std::string ZCLoginSettings::qzoneWebDomain() {
    return {};
}
