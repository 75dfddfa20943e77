/*
 * Supplies the keyed monitor with a second set of names, keys and factories, this time with
 * precondition checks switched on. Factories pass a target and key to withTarget and return null
 * when no target could be made. A monitor built by create with a null target does exist, but its
 * flag-reading queries raise.
 */
#include "codecs/reachability/ZCOSDKReachability.h"

#include "platform/foundation/String.h"
#include "platform/net/ReachabilitySource.h"

namespace {

// The base class keeps a reference to this record, so it needs static lifetime.
const KeyedReachabilityNames kNames{"ZCOSDKReachability", ZCOSDKReachability::kChangedNotification, true,
                                    &ZCOSDKReachability::ReachabilityCallback};

} // namespace

ZCOSDKReachability::ZCOSDKReachability(std::shared_ptr<pf::ReachabilityTarget> reachabilityRef)
    : KeyedReachability(kNames, localWiFiConnectionKey(), std::move(reachabilityRef)) {}

std::shared_ptr<ZCOSDKReachability>
ZCOSDKReachability::create(std::shared_ptr<pf::ReachabilityTarget> reachabilityRef) {
    return std::make_shared<ZCOSDKReachability>(std::move(reachabilityRef));
}

const std::shared_ptr<pf::String>& ZCOSDKReachability::internetConnectionKey() {
    static const auto key = pf::String::create("ZCOSDKInternetConnection");
    return key;
}

const std::shared_ptr<pf::String>& ZCOSDKReachability::localWiFiConnectionKey() {
    // One object serves every call, which the base class's pointer comparison relies on. It is
    // distinct from the Reachability class's key, so that key would not select the local rule
    // here.
    static const auto key = pf::String::create("ZCOSDKLocalWiFiConnection");
    return key;
}

std::shared_ptr<ZCOSDKReachability> ZCOSDKReachability::reachabilityWithHostName(const std::string& hostName) {
    return withTarget<ZCOSDKReachability>(targetWithHostName(hostName), pf::String::create(hostName));
}

std::shared_ptr<ZCOSDKReachability> ZCOSDKReachability::reachabilityWithAddress(const sockaddr_in& hostAddress) {
    return withTarget<ZCOSDKReachability>(targetWithAddress(hostAddress),
                                          pf::String::create(makeAddressKey(addressOf(hostAddress))));
}

std::shared_ptr<ZCOSDKReachability> ZCOSDKReachability::reachabilityForInternetConnection() {
    return withTarget<ZCOSDKReachability>(targetWithAddress(0u), internetConnectionKey());
}

std::shared_ptr<ZCOSDKReachability> ZCOSDKReachability::reachabilityForLocalWiFi() {
    return withTarget<ZCOSDKReachability>(targetWithAddress(kLinkLocalNetwork), localWiFiConnectionKey());
}

void ZCOSDKReachability::ReachabilityCallback(pf::ReachabilityTarget&, std::uint32_t, pf::Object* info) {
    // A null info makes the cast null too, but postChange tests for null first and reports that
    // case with its own message.
    postChange(kNames, info, dynamic_cast<ZCOSDKReachability*>(info) != nullptr,
               "info was the wrong class in ReachabilityCallback");
}
