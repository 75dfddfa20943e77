#pragma once

#include "core/settings/ZRRemoteNotificationRegistrarInterface.h"

// Registration for remote notifications through the shared application.
class ZRApplicationPushRegistrar : public ZRRemoteNotificationRegistrarInterface {
public:
    void registerForRemoteNotificationTypes(unsigned types) override;
};
