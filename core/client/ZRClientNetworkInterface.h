#pragma once

#include <memory>

namespace pf {
class Dictionary;
}

// What the client hub asks of the connection to the app server. Called on the main thread; the calls return at once.
class ZRClientNetworkInterface {
public:
    virtual ~ZRClientNetworkInterface() = default;

    virtual void signInWithAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& info) = 0;
    virtual void signUpWithAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& info) = 0;
    virtual void signOut() = 0;
};
