#pragma once

#include "platform/device/CLLocationManager.h"

#include <memory>

namespace pf {

// The location device of a test, installed while it lives: the service switch and the permission the test sets, and
// fixes and failures injected now or at virtual times (on the shared clock). Counts how often updates start and
// stop. Main thread.
class TestLocationProvider : public CLLocationProvider, public std::enable_shared_from_this<TestLocationProvider> {
public:
    // Installs a fresh provider (services enabled, authorized, no last location) and returns it.
    static std::shared_ptr<TestLocationProvider> install();
    // Restores the app's provider and forgets the last location.
    static void uninstall();

    bool locationServicesEnabled() override { return mEnabled; }
    CLAuthorizationStatus authorizationStatus() override { return mStatus; }
    void startUpdating() override { ++mStarts, mUpdating = true; }
    void stopUpdating() override { ++mStops, mUpdating = false; }

    void setLocationServicesEnabled(bool enabled) { mEnabled = enabled; }
    // Changes the permission and tells the managers.
    void setAuthorizationStatus(CLAuthorizationStatus status);
    // The same, `seconds` from now.
    void setLocationServicesEnabledAfter(double seconds, bool enabled);
    void setAuthorizationStatusAfter(double seconds, CLAuthorizationStatus status);
    // A fix stamped now, or `seconds` from now.
    void injectFix(double latitude, double longitude, CLLocationAccuracy accuracy = 5);
    void injectFixAfter(double seconds, double latitude, double longitude, CLLocationAccuracy accuracy = 5);
    void injectFailure(long code = kCLErrorLocationUnknown);
    void injectFailureAfter(double seconds, long code = kCLErrorLocationUnknown);
    // A last location the device holds from earlier, stamped `secondsAgo` before now.
    void setLastLocation(double latitude, double longitude, double secondsAgo);

    int startCount() const { return mStarts; }
    int stopCount() const { return mStops; }
    bool isUpdating() const { return mUpdating; }

private:
    bool mEnabled = true;
    CLAuthorizationStatus mStatus = kCLAuthorizationStatusAuthorized;
    int mStarts = 0;
    int mStops = 0;
    bool mUpdating = false;
};

} // namespace pf
