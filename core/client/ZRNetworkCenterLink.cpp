/*
 * Forwards the hub's sign-in, sign-up and sign-out to the shared network centre, which is looked
 * up at each call, so the link itself holds no state.
 */
#include "core/client/ZRNetworkCenterLink.h"

#include "core/network/NFNetworkCenter.h"

void ZRNetworkCenterLink::signInWithAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& info) {
    NFNetworkCenter::sharedCenter()->signInWithAuthorizationInfo(info);
}

void ZRNetworkCenterLink::signUpWithAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& info) {
    NFNetworkCenter::sharedCenter()->signUpWithAuthorizationInfo(info);
}

void ZRNetworkCenterLink::signOut() {
    NFNetworkCenter::sharedCenter()->signOut();
}
