#pragma once

#include "platform/foundation/ClassRegistry.h"

#include <memory>
#include <optional>
#include <vector>

// One location fix: where, how exactly (metres) and when (seconds since 1970).
struct VDSocialLocation {
    double latitude = 0;
    double longitude = 0;
    double horizontalAccuracy = 0;
    double timestamp = 0;
};

class VDSocialLocationManager;

// What a location manager tells its delegate, on the main run loop. A fix may carry no location.
class VDSocialLocationManagerDelegate {
public:
    virtual ~VDSocialLocationManagerDelegate() = default;
    virtual void locationManagerDidUpdateToLocation(VDSocialLocationManager& manager,
                                                    const std::optional<VDSocialLocation>& newLocation,
                                                    const std::optional<VDSocialLocation>& oldLocation) = 0;
    virtual void locationManagerDidUpdateLocations(VDSocialLocationManager& manager,
                                                   const std::vector<VDSocialLocation>& locations) = 0;
};

// What the social kit asks of the platform's location manager.
class VDSocialLocationManager {
public:
    // The platform's accuracy "best".
    static constexpr double kAccuracyBest = -1.0;

    virtual ~VDSocialLocationManager() = default;
    // The delegate is not retained.
    virtual void setDelegate(std::weak_ptr<VDSocialLocationManagerDelegate> delegate) = 0;
    virtual void setDesiredAccuracy(double accuracy) = 0;
    virtual void startUpdatingLocation() = 0;
    virtual void stopUpdatingLocation() = 0;
    // The latest fix; nothing before the first.
    virtual std::optional<VDSocialLocation> location() const = 0;
};

// The location manager class as it is registered by name ("CLLocationManager"); nullptr when no manager can be
// made.
class VDSocialLocationManagerClass : public pf::ClassObject {
public:
    static constexpr const char* kClassName = "CLLocationManager";
    virtual std::shared_ptr<VDSocialLocationManager> newLocationManager() = 0;
};
