#pragma once

#include "core/client/ZRClientNetworkInterface.h"

// The client hub's road to the app server: the shared network centre.
class ZRNetworkCenterLink : public ZRClientNetworkInterface {
public:
    void signInWithAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& info) override;
    void signUpWithAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& info) override;
    void signOut() override;
};
