#pragma once

#include <memory>

namespace pf {
class Dictionary;
}

// What the connection needs of the client hub. The hub registers its implementation with ZRCoreServices
// at start-up. The session asks isValidAuthorizationInfo on the network thread; the other calls are made on the
// main thread.
class ZRClientHubInterface {
public:
    virtual ~ZRClientHubInterface() = default;

    // Whether a sign-in dictionary can be used for an automatic sign-in (a plain check, safe from any thread).
    virtual bool isValidAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& authorizationInfo) = 0;
    // The server accepted the sign-in and sent the user's record.
    virtual void setAuthorizedWithUserInfo(const std::shared_ptr<pf::Dictionary>& userInfo) = 0;
    // The connection closed: the current user is no longer authorized.
    virtual void setCurrentUserUnauthorized() = 0;
};
