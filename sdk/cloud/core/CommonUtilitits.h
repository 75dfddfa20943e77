#pragma once

#include <string>

// Small helpers of the cloud SDK: the network gate of the module wrappers and data requests, the debug switch and
// the device identifier.
class CommonUtilitits {
public:
    // NO only when no network connection is available: the flags of the link-local address 169.254.0.0 cannot be
    // read, or they lack the "reachable" flag; otherwise YES when no connection is required, when one would be made
    // on traffic or on demand without the user, or when the path is cellular.
    static bool isNetworkConnectionAvailable();
    // Always YES: the SDK's log lines are always written.
    static bool isDebugMode() { return true; }
    // The device profile's stable identifier.
    static std::string uniqueGlobalDeviceIdentifier();
};
