#pragma once

// Registration of the app for remote notifications, as the platform's push service offers it.
class ZRRemoteNotificationRegistrarInterface {
public:
    // The notification types (a mask).
    static constexpr unsigned kTypeNone = 0;
    static constexpr unsigned kTypeBadge = 1u << 0;
    static constexpr unsigned kTypeSound = 1u << 1;
    static constexpr unsigned kTypeAlert = 1u << 2;

    virtual ~ZRRemoteNotificationRegistrarInterface() = default;

    virtual void registerForRemoteNotificationTypes(unsigned types) = 0;
};
