/*
 * Supplies the keyed monitor with its own names, key objects and factories, leaving flag reading
 * and status rules to the base class. Each factory builds a target and a key and passes both to
 * withTarget, which returns null when there is no target. Checks are switched off, so a monitor
 * made by create with a null target answers its queries as unreachable instead of raising.
 */
#include "codecs/reachability/Reachability.h"

#include "platform/foundation/String.h"
#include "platform/net/ReachabilitySource.h"

namespace {

const KeyedReachabilityNames kNames{"Reachability", Reachability::kChangedNotification, false,
                                    &Reachability::ReachabilityCallback};

} // namespace

Reachability::Reachability(std::shared_ptr<pf::ReachabilityTarget> reachabilityRef)
    : KeyedReachability(kNames, localWiFiConnectionKey(), std::move(reachabilityRef)) {}

std::shared_ptr<Reachability> Reachability::create(std::shared_ptr<pf::ReachabilityTarget> reachabilityRef) {
    return std::make_shared<Reachability>(std::move(reachabilityRef));
}

const std::shared_ptr<pf::String>& Reachability::internetConnectionKey() {
    static const auto key = pf::String::create("InternetConnection");
    return key;
}

const std::shared_ptr<pf::String>& Reachability::localWiFiConnectionKey() {
    // The static keeps one object for the whole run. The constructor and the local Wi-Fi factory
    // must both use it, because the base class recognises the local rule by pointer.
    static const auto key = pf::String::create("LocalWiFiConnection");
    return key;
}

std::shared_ptr<Reachability> Reachability::reachabilityWithHostName(const std::string& hostName) {
    return withTarget<Reachability>(targetWithHostName(hostName), pf::String::create(hostName));
}

std::shared_ptr<Reachability> Reachability::reachabilityWithAddress(const sockaddr_in& hostAddress) {
    return withTarget<Reachability>(targetWithAddress(hostAddress),
                                    pf::String::create(makeAddressKey(addressOf(hostAddress))));
}

std::shared_ptr<Reachability> Reachability::reachabilityForInternetConnection() {
    return withTarget<Reachability>(targetWithAddress(0u), internetConnectionKey());
}

std::shared_ptr<Reachability> Reachability::reachabilityForLocalWiFi() {
    return withTarget<Reachability>(targetWithAddress(kLinkLocalNetwork), localWiFiConnectionKey());
}

void Reachability::ReachabilityCallback(pf::ReachabilityTarget&, std::uint32_t, pf::Object* info) {
    postChange(kNames, info, true, nullptr);
}
