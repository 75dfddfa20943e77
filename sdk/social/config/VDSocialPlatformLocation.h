#pragma once

#include "sdk/social/config/VDSocialLocationManager.h"

// The platform's location service as the kit's location manager class: registered by name ("CLLocationManager")
// when the kit starts, unless a class of that name is registered already.
class VDSocialPlatformLocationClass : public VDSocialLocationManagerClass {
public:
    std::shared_ptr<VDSocialLocationManager> newLocationManager() override;
    static void registerIfAbsent();
};
