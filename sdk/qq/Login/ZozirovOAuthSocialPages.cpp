#include "sdk/qq/Login/ZozirovOAuth.h"

#include "sdk/qq/DidovadOvovUdo_IOS/Common/APIResponse.h"

bool ZozirovOAuth::sendStory(const std::shared_ptr<pf::Dictionary>&, const std::vector<std::string>&) {
    return false;
}
std::optional<std::string> ZozirovOAuth::sendStoryImple(const std::shared_ptr<pf::Dictionary>&) {
    return "NO";
}
bool ZozirovOAuth::checkSendStoryParam(const std::shared_ptr<pf::Dictionary>&, const std::vector<std::string>&) {
    return false;
}
bool ZozirovOAuth::sendAppInvitationWithDescription(const std::optional<std::string>&,
                                                    const std::optional<std::string>&,
                                                    const std::optional<std::string>&) {
    return false;
}
bool ZozirovOAuth::sendChallenge(const std::optional<std::string>&, const std::optional<std::string>&,
                                 const std::optional<std::string>&, const std::optional<std::string>&,
                                 const std::optional<std::string>&) {
    return false;
}
bool ZozirovOAuth::sendGiftRequest(const std::optional<std::string>&, const std::optional<std::string>&,
                                   const std::optional<std::string>&, bool, const std::optional<std::string>&,
                                   const std::optional<std::string>&, const std::optional<std::string>&,
                                   const std::optional<std::string>&, const std::optional<std::string>&) {
    return false;
}
bool ZozirovOAuth::setUserHeadpic(const std::shared_ptr<pf::Dictionary>&) {
    return false;
}
bool ZozirovOAuth::setUserHeadpic(const std::shared_ptr<pf::Dictionary>&, std::shared_ptr<pf::UIViewController>*) {
    return false;
}
void ZozirovOAuth::setUserHeadpicResponse(const std::shared_ptr<APIResponse>&) {}
int ZozirovOAuth::didFinishedSetUserLocalPic(const std::shared_ptr<SetUserHeaderImageUiKit>&,
                                             const std::shared_ptr<pf::UIImage>&, const std::optional<std::string>&) {
    return -1;
}
bool ZozirovOAuth::didCancelled(std::int32_t) {
    return true;
}
void ZozirovOAuth::onTimerCloseTcWindow() {}
bool ZozirovOAuth::socialPageShouldStartLoad(ZCWebViewKit&, const pf::URLRequest&, int) {
    return true;
}
