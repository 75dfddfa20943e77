/*
 * Wraps the SDK's login module in a new adapter at each call, and returns null when the module is
 * absent or of another type.
 */
#include "app/main/startup/ZRNimbraCloudSDK.h"

#include "app/main/startup/ZRNimbraSocialAuthorization.h"
#include "sdk/cloud/core/Nimbra.h"
#include "sdk/social/module/NimbraAuthorization.h"

std::shared_ptr<ZRSocialAuthorizationInterface> ZRNimbraCloudSDK::getAuthorization() {
    auto module = std::dynamic_pointer_cast<NimbraAuthorization>(Nimbra::getAuthorization());
    if (!module) {
        return nullptr;
    }
    return std::make_shared<ZRNimbraSocialAuthorization>(std::move(module));
}
