#pragma once

#include "core/services/ZRClientHubInterface.h"

#include <memory>

class ZRClient;

// The client hub as the connection sees it: forwards the connection's calls to one ZRClient (not owned).
class ZRClientHubAdapter : public ZRClientHubInterface {
public:
    explicit ZRClientHubAdapter(std::weak_ptr<ZRClient> client) : mClient(std::move(client)) {}

    bool isValidAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& authorizationInfo) override;
    void setAuthorizedWithUserInfo(const std::shared_ptr<pf::Dictionary>& userInfo) override;
    void setCurrentUserUnauthorized() override;

private:
    std::weak_ptr<ZRClient> mClient;
};
