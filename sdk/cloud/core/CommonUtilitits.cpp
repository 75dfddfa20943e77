/*
 * Answers whether a network is usable from the platform's reachability flags for a fixed address,
 * treating a missing target or unreadable flags as no connection, and passes on the device
 * identifier from the current profile.
 */
#include "sdk/cloud/core/CommonUtilitits.h"

#include "platform/device/DeviceProfile.h"
#include "platform/net/ReachabilitySource.h"

#include <arpa/inet.h>
#include <netinet/in.h>

bool CommonUtilitits::isNetworkConnectionAvailable() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(0xA9FE0000u); // 169.254.0.0
    auto target = pf::ReachabilityTarget::createWithAddress(address);
    if (!target) {
        return false;
    }
    pf::ReachabilityFlags flags = 0;
    if (!target->getFlags(flags)) {
        return false;
    }
    return pf::isConnectedWithoutIntervention(flags);
}

std::string CommonUtilitits::uniqueGlobalDeviceIdentifier() {
    return pf::DeviceProfile::current()->uniqueGlobalDeviceIdentifier();
}
