#include "sdk/qq/Login/ZozirovOAuth.h"

#include "sdk/qq/DidovadOvovUdo_IOS/CGIParamsWrap/ZCAPIRequest.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/APIResponse.h"

void ZozirovOAuth::jsRegister() {}
void ZozirovOAuth::httpGet(const std::shared_ptr<pf::Dictionary>&) {}
void ZozirovOAuth::httpPost(const std::shared_ptr<pf::Dictionary>&) {}
void ZozirovOAuth::localHttpCallback(const std::shared_ptr<APIResponse>&) {}
void ZozirovOAuth::httpJsResponseCallback(const std::shared_ptr<pf::Dictionary>&) {}
void ZozirovOAuth::httpJsResponseCallbackType2(const std::shared_ptr<pf::Dictionary>&) {}
std::optional<std::string> ZozirovOAuth::httpJsResponseCallbackType3(const std::shared_ptr<pf::Dictionary>&) {
    return std::nullopt;
}
void ZozirovOAuth::httpJsResponseCallbackUserInfo(const std::shared_ptr<pf::Dictionary>&) {}
std::optional<std::string> ZozirovOAuth::httpJsResponseNotShowCallbackUserInfo(const std::shared_ptr<pf::Dictionary>&) {
    return std::nullopt;
}
void ZozirovOAuth::getUserInfoNotUserResponse(const std::shared_ptr<APIResponse>&) {}
std::optional<std::string> ZozirovOAuth::stringByZCOSDKReplacingHtmlEscapes(const std::optional<std::string>& text) {
    return text;
}
std::optional<std::string> ZozirovOAuth::convertAppIdJs(const std::shared_ptr<pf::Dictionary>&) {
    return std::nullopt;
}
void ZozirovOAuth::registQQAPIWithQQAppId(const std::shared_ptr<pf::Dictionary>&) {}
bool ZozirovOAuth::openNativeWebView(const std::optional<std::string>&, const std::optional<std::string>&) {
    return false;
}
void ZozirovOAuth::openNativeWebViewInMainthread(const std::string&, const std::optional<std::string>&) {}
void ZozirovOAuth::closeNativeWebView() {}
bool ZozirovOAuth::jsCall(const std::string&, const std::string&, const std::string&) {
    return false;
}
bool ZozirovOAuth::getUserInfo() {
    return false;
}
bool ZozirovOAuth::getUserInfoNotShow() {
    return false;
}
bool ZozirovOAuth::getListAlbum() {
    return false;
}
bool ZozirovOAuth::getListPhotoWithParams(const std::shared_ptr<pf::Dictionary>&) {
    return false;
}
bool ZozirovOAuth::addShareWithParams(const std::shared_ptr<pf::Dictionary>&) {
    return false;
}
bool ZozirovOAuth::uploadPicWithParams(const std::shared_ptr<pf::Dictionary>&) {
    return false;
}
bool ZozirovOAuth::addAlbumWithParams(const std::shared_ptr<pf::Dictionary>&) {
    return false;
}
bool ZozirovOAuth::addOneBlogWithParams(const std::shared_ptr<pf::Dictionary>&) {
    return false;
}
bool ZozirovOAuth::addTopicWithParams(const std::shared_ptr<pf::Dictionary>&) {
    return false;
}
bool ZozirovOAuth::checkPageFansWithParams(const std::shared_ptr<pf::Dictionary>&) {
    return false;
}
bool ZozirovOAuth::matchNickTips(const std::shared_ptr<pf::Dictionary>&) {
    return false;
}
bool ZozirovOAuth::getIntimateFriends(const std::shared_ptr<pf::Dictionary>&) {
    return false;
}
bool ZozirovOAuth::getVipInfo() {
    return false;
}
bool ZozirovOAuth::getVipRichInfo() {
    return false;
}
bool ZozirovOAuth::sendAPIJS(const std::shared_ptr<pf::Dictionary>&, const std::string&) {
    return false;
}
std::shared_ptr<ZCAPIRequest> ZozirovOAuth::cgiRequestWithURL(const std::string&, const std::string&,
                                                              const std::shared_ptr<pf::Dictionary>&,
                                                              const std::shared_ptr<ZCAPIRequestDelegate>&) {
    return nullptr;
}
bool ZozirovOAuth::sendAPIRequest(const std::shared_ptr<ZCAPIRequest>&, const std::shared_ptr<ZCAPIRequestDelegate>&) {
    return false;
}
void ZozirovOAuth::onCGIRequestDidResponse(const std::shared_ptr<APIResponse>&) {}
bool ZozirovOAuth::cancel(const pf::Id&) {
    return false;
}
void ZozirovOAuth::cancelWithRequestKey(const std::string&) {}
void ZozirovOAuth::deleteAPIRequestBySeq(const std::string& seq) {
    mApiRequests.erase(seq);
}
void ZozirovOAuth::apiBaseDidSendBodyData(APIBase&, int, int, int) {}
std::shared_ptr<ZozirovRequest> ZozirovOAuth::openUrl(const std::string&, const std::shared_ptr<pf::MutableDictionary>&,
                                                      const std::string&,
                                                      const std::shared_ptr<ZozirovRequestDelegate>&) {
    return nullptr;
}
std::shared_ptr<ZozirovRequest> ZozirovOAuth::requestWithGraphPath(const std::string&,
                                                                   const std::shared_ptr<pf::MutableDictionary>&,
                                                                   const std::string&,
                                                                   const std::shared_ptr<ZozirovRequestDelegate>&) {
    return nullptr;
}
std::shared_ptr<ZozirovRequest> ZozirovOAuth::requestWithGraphPath(const std::string&,
                                                                   const std::shared_ptr<pf::MutableDictionary>&,
                                                                   const std::shared_ptr<ZozirovRequestDelegate>&) {
    return nullptr;
}
std::shared_ptr<ZozirovRequest> ZozirovOAuth::requestWithGraphPath(const std::string&,
                                                                   const std::shared_ptr<ZozirovRequestDelegate>&) {
    return nullptr;
}
std::shared_ptr<ZozirovRequest> ZozirovOAuth::requestWithMethodName(const std::string&,
                                                                    const std::shared_ptr<pf::MutableDictionary>&,
                                                                    const std::string&,
                                                                    const std::shared_ptr<ZozirovRequestDelegate>&) {
    return nullptr;
}
std::shared_ptr<ZozirovRequest> ZozirovOAuth::requestWithParams(const std::shared_ptr<pf::MutableDictionary>&,
                                                                const std::shared_ptr<ZozirovRequestDelegate>&) {
    return nullptr;
}
std::string ZozirovOAuth::getOwnBaseUrl() const {
    return "zozirov" + mAppId + "://" + mRedirectURI.value_or("(null)");
}
bool ZozirovOAuth::webViewKitShouldStartLoadWithRequestNavigationType(ZCWebViewKit&, const pf::URLRequest&, int) {
    return true;
}
void ZozirovOAuth::webViewKitDidLoadWithNetworkError(ZCWebViewKit&, const std::shared_ptr<pf::Error>&) {}
