#pragma once

#include "core/client/ZRCloudSDKInterface.h"

// The cloud SDK's entry point as the client hub sees it: each call asks the SDK for its login module.
class ZRNimbraCloudSDK : public ZRCloudSDKInterface {
public:
    std::shared_ptr<ZRSocialAuthorizationInterface> getAuthorization() override;
};
