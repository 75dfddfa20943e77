#include "app/main/startup/ZRNimbraSocialAuthorization.h"

#include "sdk/social/module/NimbraAuthorization.h"

ZRNimbraSocialAuthorization::ZRNimbraSocialAuthorization(std::shared_ptr<NimbraAuthorization> module)
    : mModule(std::move(module)) {}

bool ZRNimbraSocialAuthorization::isAuthorizationInfoValidWithPlatform(const std::string& platform) {
    return mModule->isAuthorizationInfoValidWithPlatform(platform);
}

bool ZRNimbraSocialAuthorization::clearAllAuthorizationInfo() {
    return mModule->clearAllAuthorizationInfo();
}
