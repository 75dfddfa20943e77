/*
 * Every call locks the weak reference for its own duration, so the adapter does not keep the hub
 * alive, and a forwarded call that arrives after the hub is gone does nothing.
 */
#include "core/client/ZRClientHubAdapter.h"

#include "core/client/ZRAuthorizationInfo.h"
#include "core/client/ZRClient.h"
#include "core/client/ZRClientUserInterface.h"
#include "platform/foundation/Dictionary.h"

bool ZRClientHubAdapter::isValidAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& authorizationInfo) {
    // The leading :: picks the free function; a plain call would find this method again and
    // recurse without end.
    return ::isValidAuthorizationInfo(authorizationInfo);
}

void ZRClientHubAdapter::setAuthorizedWithUserInfo(const std::shared_ptr<pf::Dictionary>& userInfo) {
    if (auto client = mClient.lock()) client->setAuthorizedWithUserInfo(userInfo);
}

void ZRClientHubAdapter::setCurrentUserUnauthorized() {
    auto client = mClient.lock();
    if (client && client->currentUser()) client->currentUser()->setUnauthorized();
}
