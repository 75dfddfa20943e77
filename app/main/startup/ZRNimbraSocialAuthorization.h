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
    // Forwarded to the module: the scope, when there is one, as the module's list of one; a listener left out is
    // answered by nothing.
    void authorizeWithPlatform(const std::string& platform, const std::optional<std::string>& scope,
                               int supportedInterfaceOrientations, bool isStatusBarHidden, CancelListener onCancel,
                               FailureListener onFailure, ResultListener onResult) override;
    const std::shared_ptr<NimbraAuthorization>& module() const { return mModule; }

private:
    std::shared_ptr<NimbraAuthorization> mModule;
};
