#pragma once

#include "platform/foundation/Object.h"

#include <memory>
#include <vector>

namespace pf {

class Date;
class Error;

// A position in degrees.
struct CLLocationCoordinate2D {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const CLLocationCoordinate2D&) const = default;
};
inline constexpr CLLocationCoordinate2D kCLLocationCoordinate2DInvalid{-180.0, -180.0};
inline CLLocationCoordinate2D CLLocationCoordinate2DMake(double latitude, double longitude) {
    return {latitude, longitude};
}
// Latitude within +-90 and longitude within +-180 degrees.
bool CLLocationCoordinate2DIsValid(const CLLocationCoordinate2D& coordinate);

using CLLocationDistance = double; // metres
using CLLocationAccuracy = double; // metres
inline constexpr CLLocationDistance kCLDistanceFilterNone = -1;
inline constexpr CLLocationAccuracy kCLLocationAccuracyBest = -1;
inline constexpr CLLocationAccuracy kCLLocationAccuracyNearestTenMeters = 10;
inline constexpr CLLocationAccuracy kCLLocationAccuracyHundredMeters = 100;
inline constexpr CLLocationAccuracy kCLLocationAccuracyKilometer = 1000;

enum CLAuthorizationStatus : int {
    kCLAuthorizationStatusNotDetermined = 0,
    kCLAuthorizationStatusRestricted = 1,
    kCLAuthorizationStatusDenied = 2,
    kCLAuthorizationStatusAuthorized = 3,
};

inline constexpr const char* kCLErrorDomain = "kCLErrorDomain";
enum CLError : long { kCLErrorLocationUnknown = 0, kCLErrorDenied = 1 };

// One fix: where, how precisely (a negative accuracy marks an invalid fix) and when (the platform clock).
class CLLocation : public Object {
public:
    static std::shared_ptr<CLLocation> create(CLLocationCoordinate2D coordinate, CLLocationAccuracy horizontalAccuracy,
                                              std::shared_ptr<Date> timestamp);
    const CLLocationCoordinate2D& coordinate() const { return mCoordinate; }
    CLLocationAccuracy horizontalAccuracy() const { return mHorizontalAccuracy; }
    const std::shared_ptr<Date>& timestamp() const { return mTimestamp; }
    // Great-circle distance in metres.
    CLLocationDistance distanceFromLocation(const CLLocation& other) const;
    std::string description() const override;
    const char* className() const override { return "CLLocation"; }

private:
    CLLocation() = default;
    CLLocationCoordinate2D mCoordinate;
    CLLocationAccuracy mHorizontalAccuracy = 0;
    std::shared_ptr<Date> mTimestamp;
};

class CLLocationManager;

// The location service's delegate; every call is optional and comes on the main thread. A delegate that answers
// locationManagerDidUpdateLocations says so; the older one-fix call goes to the others.
class CLLocationManagerDelegate {
public:
    virtual ~CLLocationManagerDelegate() = default;
    virtual bool answersDidUpdateLocations() const { return false; }
    virtual void locationManagerDidUpdateLocations(const std::shared_ptr<CLLocationManager>& /*manager*/,
                                                   const std::vector<std::shared_ptr<CLLocation>>& /*locations*/) {}
    virtual void locationManagerDidUpdateToLocationFromLocation(const std::shared_ptr<CLLocationManager>& /*manager*/,
                                                                const std::shared_ptr<CLLocation>& /*newLocation*/,
                                                                const std::shared_ptr<CLLocation>& /*oldLocation*/) {}
    virtual void locationManagerDidFailWithError(const std::shared_ptr<CLLocationManager>& /*manager*/,
                                                 const std::shared_ptr<Error>& /*error*/) {}
    virtual void locationManagerDidChangeAuthorizationStatus(const std::shared_ptr<CLLocationManager>& /*manager*/,
                                                             CLAuthorizationStatus /*status*/) {}
};

// The device behind the location service. There is no position hardware here: the app's provider is a simulated
// device that reports the position and the status the Info keys give (SimulatedLocationProvider); tests install
// one that injects fixes. A provider hands its events to the service with the deliver functions, from any thread;
// the managers get them on the main run loop.
class CLLocationProvider {
public:
    virtual ~CLLocationProvider() = default;
    virtual bool locationServicesEnabled() = 0;
    virtual CLAuthorizationStatus authorizationStatus() = 0;
    // The number of managers updating went from 0 to 1, or back.
    virtual void startUpdating() {}
    virtual void stopUpdating() {}

    // The provider in use: the simulated device unless another was set; nullptr restores it.
    static std::shared_ptr<CLLocationProvider> shared();
    static void setShared(std::shared_ptr<CLLocationProvider> provider);

    // A new fix: becomes the service's last location and goes to every updating manager (past its distance filter).
    static void deliverLocation(const std::shared_ptr<CLLocation>& location);
    // A failure goes to every updating manager.
    static void deliverFailure(const std::shared_ptr<Error>& error);
    // The user changed the permission: every manager's delegate hears it.
    static void deliverAuthorizationStatus(CLAuthorizationStatus status);
    // Sets (or, with nullptr, forgets) the last location the service holds, as a device remembers it across runs.
    static void setLastKnownLocation(const std::shared_ptr<CLLocation>& location);
};

// The simulated device: enabled; the position of the Info keys "ZRSimulatedLatitude" and "ZRSimulatedLongitude"
// (numbers, overridable from the environment) and the status of "ZRSimulatedLocationStatus" (authorized when a
// position is given, else not determined). Starting the updates gives one fix of that position, stamped now; without
// a position there is never a fix.
class SimulatedLocationProvider : public CLLocationProvider {
public:
    static constexpr const char* kLatitudeKey = "ZRSimulatedLatitude";
    static constexpr const char* kLongitudeKey = "ZRSimulatedLongitude";
    static constexpr const char* kStatusKey = "ZRSimulatedLocationStatus";

    bool locationServicesEnabled() override { return true; }
    CLAuthorizationStatus authorizationStatus() override;
    void startUpdating() override;

private:
    bool position(CLLocationCoordinate2D& coordinate) const;
};

// The app's access to the location service. Fixes reach the delegate while updating, when services are enabled and
// the app is authorized, past the distance filter; the desired accuracy is recorded. Main thread.
class CLLocationManager : public Object {
public:
    static std::shared_ptr<CLLocationManager> create();
    ~CLLocationManager() override;

    std::shared_ptr<CLLocationManagerDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<CLLocationManagerDelegate>& delegate) { mDelegate = delegate; }
    CLLocationDistance distanceFilter() const { return mDistanceFilter; }
    void setDistanceFilter(CLLocationDistance filter) { mDistanceFilter = filter; }
    CLLocationAccuracy desiredAccuracy() const { return mDesiredAccuracy; }
    void setDesiredAccuracy(CLLocationAccuracy accuracy) { mDesiredAccuracy = accuracy; }

    // Starts the updates; with the permission denied, the delegate gets kCLErrorDenied instead.
    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdatingLocation() const { return mUpdating; }
    // The service's most recent fix (also one from before this manager existed); null when none.
    std::shared_ptr<CLLocation> location() const;

    static bool locationServicesEnabled();
    static CLAuthorizationStatus authorizationStatus();

    const char* className() const override { return "CLLocationManager"; }

private:
    friend class CLLocationProvider;
    CLLocationManager() = default;
    void receiveLocation(const std::shared_ptr<CLLocation>& location, const std::shared_ptr<CLLocation>& previous);
    void receiveFailure(const std::shared_ptr<Error>& error);

    std::weak_ptr<CLLocationManagerDelegate> mDelegate;
    CLLocationDistance mDistanceFilter = kCLDistanceFilterNone;
    CLLocationAccuracy mDesiredAccuracy = kCLLocationAccuracyBest;
    bool mUpdating = false;
    std::shared_ptr<CLLocation> mLastDelivered;
};

} // namespace pf
