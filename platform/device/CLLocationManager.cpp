/*
 * Keeps one process-wide record of the provider, the managers and the last fix, and passes
 * provider events on to the managers' delegates. A fix enters through deliverLocation(), is
 * checked, moves to the main thread, replaces the last fix and goes to the updating managers,
 * where the distance filter decides whether the delegate hears it. A shared count of updating
 * managers starts the provider with the first and stops it with the last. The service mutex is not
 * recursive and shared() takes it, so provider and delegate calls are made after it is released.
 */
#include "platform/device/CLLocationManager.h"

#include "platform/base/Thread.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/String.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <mutex>

namespace pf {

namespace {

// lock guards the other members. The managers are held weakly so that the service does not keep
// them alive, and updating counts those whose mUpdating is true.
struct Service {
    std::mutex lock;
    std::shared_ptr<CLLocationProvider> provider;
    std::vector<std::weak_ptr<CLLocationManager>> managers;
    std::shared_ptr<CLLocation> lastLocation;
    int updating = 0;
};

// Allocated once and not destroyed, so a manager that dies during process exit can still take the
// lock.
Service& service() {
    static auto* s = new Service;
    return *s;
}

// Collects strong references under the lock so that callers can use the managers without it, and
// drops the entries of dead managers. Because the returned list keeps the references, no manager's
// destructor, which takes the same lock, runs in here.
std::vector<std::shared_ptr<CLLocationManager>> liveManagers() {
    Service& s = service();
    std::lock_guard<std::mutex> guard(s.lock);
    std::vector<std::shared_ptr<CLLocationManager>> live;
    std::vector<std::weak_ptr<CLLocationManager>> kept;
    for (const auto& weak : s.managers)
        if (auto manager = weak.lock()) {
            live.push_back(manager);
            kept.push_back(weak);
        }
    s.managers = std::move(kept);
    return live;
}

bool isAuthorized(CLAuthorizationStatus status) {
    return status == kCLAuthorizationStatusAuthorized;
}

} // namespace

// Both limits count as valid. Comparisons with NaN are false, so a NaN in either field is
// rejected.
bool CLLocationCoordinate2DIsValid(const CLLocationCoordinate2D& c) {
    return c.latitude >= -90.0 && c.latitude <= 90.0 && c.longitude >= -180.0 && c.longitude <= 180.0;
}

// --- CLLocation

std::shared_ptr<CLLocation> CLLocation::create(CLLocationCoordinate2D coordinate, CLLocationAccuracy accuracy,
                                               std::shared_ptr<Date> timestamp) {
    auto location = std::shared_ptr<CLLocation>(new CLLocation());
    location->mCoordinate = coordinate;
    location->mHorizontalAccuracy = accuracy;
    location->mTimestamp = timestamp ? std::move(timestamp) : Date::date();
    return location;
}

CLLocationDistance CLLocation::distanceFromLocation(const CLLocation& other) const {
    constexpr double kEarthRadius = 6371000.0;
    constexpr double kRadians = M_PI / 180.0;
    const double lat1 = mCoordinate.latitude * kRadians, lat2 = other.mCoordinate.latitude * kRadians;
    const double dLat = lat2 - lat1;
    const double dLon = (other.mCoordinate.longitude - mCoordinate.longitude) * kRadians;
    // Haversine formula. One degree of latitude along a meridian gives 6371000 * pi / 180, about
    // 111195 m. Going from longitude 179 to -179 needs no wrapping, since the squared sine of half
    // of -358 degrees equals that of half of 2.
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * kEarthRadius * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

std::string CLLocation::description() const {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "<%+.8f,%+.8f> +/- %.2fm", mCoordinate.latitude, mCoordinate.longitude,
                  mHorizontalAccuracy);
    return buffer;
}

// --- The provider and the deliveries

std::shared_ptr<CLLocationProvider> CLLocationProvider::shared() {
    Service& s = service();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.provider) s.provider = std::make_shared<SimulatedLocationProvider>();
    return s.provider;
}

void CLLocationProvider::setShared(std::shared_ptr<CLLocationProvider> provider) {
    Service& s = service();
    std::lock_guard<std::mutex> guard(s.lock);
    s.provider = std::move(provider);
}

void CLLocationProvider::setLastKnownLocation(const std::shared_ptr<CLLocation>& location) {
    Service& s = service();
    std::lock_guard<std::mutex> guard(s.lock);
    s.lastLocation = location;
}

void CLLocationProvider::deliverLocation(const std::shared_ptr<CLLocation>& location) {
    // Tested on the calling thread, so a rejected fix does not replace the last location.
    if (!location || location->horizontalAccuracy() < 0 || !CLLocationCoordinate2DIsValid(location->coordinate()))
        return;
    performOnMainThread(
        [location] {
            std::shared_ptr<CLLocation> previous;
            {
                // The swap has its own scope because the checks after it call shared(), which
                // would deadlock on a mutex still held.
                Service& s = service();
                std::lock_guard<std::mutex> guard(s.lock);
                previous = s.lastLocation;
                s.lastLocation = location;
            }
            if (!CLLocationManager::locationServicesEnabled() ||
                !isAuthorized(CLLocationManager::authorizationStatus()))
                return;
            // The list holds its managers for the whole loop, so a delegate may release its
            // manager in the callback. The updating flag is read just before each call, which
            // skips a manager that an earlier delegate stopped.
            for (const auto& manager : liveManagers())
                if (manager->isUpdatingLocation()) manager->receiveLocation(location, previous);
        },
        false);
}

void CLLocationProvider::deliverFailure(const std::shared_ptr<Error>& error) {
    performOnMainThread(
        [error] {
            for (const auto& manager : liveManagers())
                if (manager->isUpdatingLocation()) manager->receiveFailure(error);
        },
        false);
}

void CLLocationProvider::deliverAuthorizationStatus(CLAuthorizationStatus status) {
    performOnMainThread(
        [status] {
            // The status is passed on, not stored; CLLocationManager::authorizationStatus() still
            // asks the provider.
            for (const auto& manager : liveManagers())
                if (auto delegate = manager->delegate())
                    delegate->locationManagerDidChangeAuthorizationStatus(manager, status);
        },
        false);
}

// --- The simulated device

namespace {

// The degrees an Info value gives: a number, or a text that is a number and nothing else (an empty value gives
// none, not 0).
bool degreesOf(const Id& value, double& degrees) {
    if (!value) return false;
    if (!dynamic_cast<const String*>(value.get())) {
        degrees = doubleValue(value);
        return true;
    }
    const std::string text = stringValue(value);
    char* end = nullptr;
    degrees = std::strtod(text.c_str(), &end);
    // strtod must have used up the whole text: "52.5" passes, while "52.5N" stops at the N. An
    // empty text also ends at the terminator, so it needs its own test.
    return !text.empty() && end && *end == '\0' && std::isfinite(degrees);
}

} // namespace

bool SimulatedLocationProvider::position(CLLocationCoordinate2D& coordinate) const {
    auto bundle = Bundle::main();
    double latitude = 0, longitude = 0;
    if (!bundle || !degreesOf(bundle->objectForInfoDictionaryKey(kLatitudeKey), latitude) ||
        !degreesOf(bundle->objectForInfoDictionaryKey(kLongitudeKey), longitude))
        return false;
    coordinate = CLLocationCoordinate2DMake(latitude, longitude);
    return CLLocationCoordinate2DIsValid(coordinate);
}

CLAuthorizationStatus SimulatedLocationProvider::authorizationStatus() {
    auto bundle = Bundle::main();
    const Id status = bundle ? bundle->objectForInfoDictionaryKey(kStatusKey) : nullptr;
    if (status) {
        const long long value = longLongValue(status);
        // A status outside 0 to 3, such as 7, is ignored, and the presence of a valid position
        // decides instead.
        if (value >= kCLAuthorizationStatusNotDetermined && value <= kCLAuthorizationStatusAuthorized)
            return static_cast<CLAuthorizationStatus>(value);
    }
    CLLocationCoordinate2D unused;
    return position(unused) ? kCLAuthorizationStatusAuthorized : kCLAuthorizationStatusNotDetermined;
}

void SimulatedLocationProvider::startUpdating() {
    CLLocationCoordinate2D coordinate;
    if (position(coordinate)) deliverLocation(CLLocation::create(coordinate, 5, Date::date()));
}

// --- The manager

std::shared_ptr<CLLocationManager> CLLocationManager::create() {
    auto manager = std::shared_ptr<CLLocationManager>(new CLLocationManager());
    Service& s = service();
    std::lock_guard<std::mutex> guard(s.lock);
    // Registered at creation rather than at the start of updates, so authorization changes also
    // reach an idle manager.
    s.managers.push_back(manager);
    return manager;
}

// A manager released while updating gives back its place in the count; otherwise the count could
// not return to 0 and the provider would not be stopped. After stopUpdatingLocation() the flag is
// false, so the place is given back only once.
CLLocationManager::~CLLocationManager() {
    if (!mUpdating) return;
    bool last = false;
    {
        Service& s = service();
        std::lock_guard<std::mutex> guard(s.lock);
        last = --s.updating == 0;
    }
    if (last)
        if (auto provider = CLLocationProvider::shared()) provider->stopUpdating();
}

bool CLLocationManager::locationServicesEnabled() {
    auto provider = CLLocationProvider::shared();
    return provider && provider->locationServicesEnabled();
}

CLAuthorizationStatus CLLocationManager::authorizationStatus() {
    auto provider = CLLocationProvider::shared();
    return provider ? provider->authorizationStatus() : kCLAuthorizationStatusNotDetermined;
}

std::shared_ptr<CLLocation> CLLocationManager::location() const {
    Service& s = service();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.lastLocation;
}

void CLLocationManager::startUpdatingLocation() {
    // A denied start leaves mUpdating and the count untouched. The captured strong reference keeps
    // the manager alive until the error is delivered.
    if (authorizationStatus() == kCLAuthorizationStatusDenied) {
        auto self = std::static_pointer_cast<CLLocationManager>(Object::self());
        performOnMainThread([self] { self->receiveFailure(Error::create(kCLErrorDomain, kCLErrorDenied)); }, false);
        return;
    }
    if (mUpdating) return;
    mUpdating = true;
    bool first = false;
    {
        Service& s = service();
        std::lock_guard<std::mutex> guard(s.lock);
        // Two managers starting take the count from 0 to 1 to 2, and only the step from 0 starts
        // the provider.
        first = s.updating++ == 0;
    }
    if (auto provider = CLLocationProvider::shared()) {
        if (first) provider->startUpdating();
    }
}

void CLLocationManager::stopUpdatingLocation() {
    if (!mUpdating) return;
    mUpdating = false;
    bool last = false;
    {
        Service& s = service();
        std::lock_guard<std::mutex> guard(s.lock);
        last = --s.updating == 0;
    }
    if (last)
        if (auto provider = CLLocationProvider::shared()) provider->stopUpdating();
}

void CLLocationManager::receiveLocation(const std::shared_ptr<CLLocation>& location,
                                        const std::shared_ptr<CLLocation>& previous) {
    // The distance is measured from the last fix that passed, not the last one received. With a
    // filter of 100, two steps of 60 m in a straight line give 60, held back, then 120, delivered.
    // A filter of 0 or below, such as kCLDistanceFilterNone, lets each fix through.
    if (mDistanceFilter > 0 && mLastDelivered && location->distanceFromLocation(*mLastDelivered) < mDistanceFilter)
        return;
    mLastDelivered = location;
    auto delegate = mDelegate.lock();
    if (!delegate) return;
    auto self = std::static_pointer_cast<CLLocationManager>(Object::self());
    // Only one of the two calls is made. The previous fix is the service's, so it can be null or
    // one that this manager's filter held back.
    if (delegate->answersDidUpdateLocations())
        delegate->locationManagerDidUpdateLocations(self, {location});
    else
        delegate->locationManagerDidUpdateToLocationFromLocation(self, location, previous);
}

void CLLocationManager::receiveFailure(const std::shared_ptr<Error>& error) {
    if (auto delegate = mDelegate.lock())
        delegate->locationManagerDidFailWithError(std::static_pointer_cast<CLLocationManager>(Object::self()), error);
}

} // namespace pf
