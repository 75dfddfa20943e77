#include "sdk/qq/Login/ZozirovOAuth.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/APIResponse.h"

namespace {
std::int32_t gLoginCounter = 0;
}

std::int32_t ZozirovOAuth::loginCounter() {
    return gLoginCounter;
}
void ZozirovOAuth::setLoginCounter(std::int32_t value) {
    gLoginCounter = value;
}

void ZozirovSessionDelegate::performResponseSelector(const std::string& selector,
                                                     const std::shared_ptr<APIResponse>& response) {
    performOtherResponseSelector(selector, response);
}

std::shared_ptr<ZozirovOAuth> ZozirovOAuth::initWithAppId(const std::string& appId,
                                                          const std::shared_ptr<ZozirovSessionDelegate>& delegate) {
    auto session = std::make_shared<ZozirovOAuth>();
    session->mAppId = appId;
    session->mSessionDelegate = delegate;
    return session;
}
ZozirovOAuth::ZozirovOAuth() = default;
ZozirovOAuth::~ZozirovOAuth() = default;
void ZozirovOAuth::initWithJsSDK() {}
void ZozirovOAuth::webViewDidFinishLoad(pf::UIWebView&) {}
std::vector<std::string> ZozirovOAuth::getBundleJsPaths() const {
    return {};
}
void ZozirovOAuth::setSessionDelegate(const std::shared_ptr<ZozirovSessionDelegate>& delegate) {
    mSessionDelegate = delegate;
}
std::optional<std::string> ZozirovOAuth::accessToken() const {
    return mAccessToken;
}
void ZozirovOAuth::setAccessToken(const std::optional<std::string>& token) {
    mAccessToken = token;
}
std::optional<std::string> ZozirovOAuth::openId() const {
    return mOpenId;
}
void ZozirovOAuth::setOpenId(const std::optional<std::string>& openId) {
    mOpenId = openId;
}
std::shared_ptr<pf::Date> ZozirovOAuth::expirationDate() const {
    return mExpirationDate;
}
void ZozirovOAuth::setExpirationDate(const std::shared_ptr<pf::Date>& date) {
    mExpirationDate = date;
}
bool ZozirovOAuth::isSessionValid() const {
    return false;
}
bool ZozirovOAuth::isOpenIdValid() const {
    return false;
}
void ZozirovOAuth::logout(const std::shared_ptr<ZozirovSessionDelegate>&) {}
void ZozirovOAuth::setEncryToken(const std::optional<std::string>& token) {
    mEncryToken = token;
}
std::optional<std::string> ZozirovOAuth::localEncrytedToken() const {
    return std::nullopt;
}
std::optional<std::string> ZozirovOAuth::convertAppId(const std::optional<std::string>&) {
    return std::nullopt;
}
pf::Id ZozirovOAuth::JSONValue(const std::optional<std::string>&) {
    return nullptr;
}
std::shared_ptr<pf::Dictionary> ZozirovOAuth::parseURLParams(const std::string&) {
    return nullptr;
}
bool ZozirovOAuth::HandleOpenURL(const std::string&) {
    return false;
}
bool ZozirovOAuth::CanHandleOpenURL(const std::string&) {
    return false;
}
bool ZozirovOAuth::handleOpenURL(const std::string&) {
    return false;
}
bool ZozirovOAuth::oldCanhandleOpenURL(const std::string&) const {
    return false;
}
std::string ZozirovOAuth::urlencode(const std::string& text) {
    return text;
}
std::optional<std::string> ZozirovOAuth::jsCallHandleOpenUrlByOpenApi(const std::shared_ptr<pf::Dictionary>&) {
    return "NO";
}
std::optional<std::string> ZozirovOAuth::jsCallHandleOpenURLByOAuth(const std::shared_ptr<pf::Dictionary>&) {
    return "NO";
}
int ZozirovOAuth::sendRespMessageToZozirovApp(const std::shared_ptr<ZozirovApiResp>& response) {
    return ZozirovApiInterface::sendRespMessageToZozirovApp(response);
}
std::optional<std::string> ZozirovOAuth::getZozirovAppInstallUrl(int platform) {
    return ZozirovApiInterface::getZozirovAppInstallUrl(platform);
}
bool ZozirovOAuth::iphoneQQInstalled() {
    return false;
}
bool ZozirovOAuth::iphoneQQSupportSSOLogin() {
    return false;
}
bool ZozirovOAuth::iphoneQZoneInstalled() {
    return false;
}
bool ZozirovOAuth::iphoneQZoneSupportSSOLogin() {
    return false;
}
void ZozirovOAuth::evaluateInWebView(const std::string&) const {}
std::string ZozirovOAuth::evaluateThroughBridge(const std::string&) const {
    return {};
}
void ZozirovOAuth::showNetworkAlert() {}
