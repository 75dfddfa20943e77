#include "sdk/qq/Login/ZozirovOAuth.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/APIResponse.h"

bool ZozirovOAuth::authorize(const std::vector<std::string>& permissions, bool inSafari) {
    return authorize(permissions, std::nullopt, inSafari);
}
bool ZozirovOAuth::authorize(const std::vector<std::string>&, const std::optional<std::string>&, bool) {
    return true;
}
bool ZozirovOAuth::authorizeWithPermissions(const std::vector<std::string>&, const std::shared_ptr<pf::Dictionary>&,
                                            const std::shared_ptr<ZozirovLoginDelegate>&, bool) {
    return true;
}
bool ZozirovOAuth::authorize(const std::vector<std::string>&) {
    return true;
}
bool ZozirovOAuth::incrAuthWithPermissions(const std::vector<std::string>&) {
    return true;
}
bool ZozirovOAuth::reauthorizeWithPermissions(const std::vector<std::string>&) {
    return true;
}
std::optional<std::string> ZozirovOAuth::authorizeInappWithParams(const std::shared_ptr<pf::Dictionary>&) {
    return "0";
}
bool ZozirovOAuth::authorizeInWebviewKitWithParams(const std::shared_ptr<pf::Dictionary>&) {
    return false;
}
std::optional<std::string> ZozirovOAuth::authorizeInQQWithParams(const std::shared_ptr<pf::Dictionary>&) {
    return "false";
}
std::optional<std::string> ZozirovOAuth::authorizeInQZoneWithParams(const std::shared_ptr<pf::Dictionary>&) {
    return "false";
}
bool ZozirovOAuth::authorizeWithZozirovAppAuthInappId(const std::optional<std::string>&,
                                                      const std::vector<std::string>&,
                                                      const std::optional<std::string>&,
                                                      const std::optional<std::string>&,
                                                      const std::shared_ptr<pf::Dictionary>&,
                                                      const std::shared_ptr<ZozirovLoginDelegate>&) {
    return false;
}
bool ZozirovOAuth::authorizeWithZozirovAppAuthInSafari(bool, const std::vector<std::string>&,
                                                       const std::shared_ptr<pf::Dictionary>&,
                                                       const std::shared_ptr<ZozirovLoginDelegate>&) {
    return false;
}
bool ZozirovOAuth::authorizeWithZozirovAppAuthInSafari(bool inSafari, const std::vector<std::string>& permissions,
                                                       const std::shared_ptr<ZozirovLoginDelegate>& delegate) {
    return authorizeWithZozirovAppAuthInSafari(inSafari, permissions, nullptr, delegate);
}
void ZozirovOAuth::loginViewKitDidSucceedLoginSerial(ZCLoginViewKit&, const std::optional<std::string>&) {}
void ZozirovOAuth::loginViewKitDidFailuredWithErrorSerial(ZCLoginViewKit&, const std::shared_ptr<pf::Error>&,
                                                          const std::optional<std::string>&) {}
void ZozirovOAuth::zozirovDidLogin() {}
void ZozirovOAuth::zozirovDidNotLogin(bool) {}
void ZozirovOAuth::zozirovDidNotNetWork() {}
void ZozirovOAuth::zozirovDidUpdate(ZozirovOAuth&) {}
void ZozirovOAuth::zozirovFailedUpdate(std::int32_t) {}
bool ZozirovOAuth::zozirovNeedPerformIncrAuthWithPermissions(ZozirovOAuth&, const std::vector<std::string>&) {
    return true;
}
bool ZozirovOAuth::zozirovNeedPerformReAuth(ZozirovOAuth&) {
    return true;
}
bool ZozirovOAuth::zozirovNeedPerformIncrAuth(const std::vector<std::string>&, const std::vector<std::string>&) {
    return true;
}
bool ZozirovOAuth::getOpenId(const std::optional<std::string>&) {
    return false;
}
void ZozirovOAuth::getOpenIdResponse(const std::shared_ptr<APIResponse>&) {}
void ZozirovOAuth::zozirovDialogLogin(const std::optional<std::string>&, const std::shared_ptr<pf::Date>&) {}
void ZozirovOAuth::requestDidLoad(ZozirovRequest&, const pf::Id&, const std::string&) {}
bool ZozirovOAuth::userLoginStatis() {
    return true;
}
void ZozirovOAuth::userLoginStatisResponse(const std::shared_ptr<APIResponse>&) {}
bool ZozirovOAuth::StartNotifyNetWork() {
    return false;
}
void ZozirovOAuth::StopNotifyNetWork() {}
void ZozirovOAuth::reachabilityChanged(const std::shared_ptr<pf::Notification>&) {}
void ZozirovOAuth::onTimer() {}
