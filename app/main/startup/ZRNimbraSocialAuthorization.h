#pragma once

#include <memory>

#include "core/client/ZRSocialAuthorizationInterface.h"

class NimbraAuthorization;

// The cloud SDK's login module as the client hub sees it.
class ZRNimbraSocialAuthorization : public ZRSocialAuthorizationInterface {
public:
    explicit ZRNimbraSocialAuthorization(std::shared_ptr<NimbraAuthorization> module);
    bool isAuthorizationInfoValidWithPlatform(const std::string& platform) override;
    bool clearAllAuthorizationInfo() override;
    const std::shared_ptr<NimbraAuthorization>& module() const { return mModule; }

private:
    std::shared_ptr<NimbraAuthorization> mModule;
};
