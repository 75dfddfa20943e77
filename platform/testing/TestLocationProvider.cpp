/*
 * Stands in for the location device during a test. Setters change the state that the overridden
 * queries return, while the inject methods build a fix or an error and pass it to the matching
 * deliver function. The delayed variants queue the same step on the main queue. `install` comes
 * first: it makes the provider the shared one and gives it the shared owner that
 * `shared_from_this` needs.
 */
#include "platform/testing/TestLocationProvider.h"

#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"

namespace pf {

std::shared_ptr<TestLocationProvider> TestLocationProvider::install() {
    auto provider = std::make_shared<TestLocationProvider>();
    CLLocationProvider::setShared(provider);
    CLLocationProvider::setLastKnownLocation(nullptr);
    return provider;
}

void TestLocationProvider::uninstall() {
    CLLocationProvider::setShared(nullptr);
    CLLocationProvider::setLastKnownLocation(nullptr);
}

void TestLocationProvider::setAuthorizationStatus(CLAuthorizationStatus status) {
    // Stored before it is delivered, so a receiver that asks for the status during the call gets
    // the new one.
    mStatus = status;
    deliverAuthorizationStatus(status);
}

void TestLocationProvider::setLocationServicesEnabledAfter(double seconds, bool enabled) {
    // Held weakly, so a pending change does not keep the provider alive and does nothing once it
    // is gone.
    std::weak_ptr<TestLocationProvider> weak = shared_from_this();
    DispatchQueue::main()->after(seconds, [weak, enabled] {
        if (auto provider = weak.lock()) provider->setLocationServicesEnabled(enabled);
    });
}

void TestLocationProvider::setAuthorizationStatusAfter(double seconds, CLAuthorizationStatus status) {
    std::weak_ptr<TestLocationProvider> weak = shared_from_this();
    DispatchQueue::main()->after(seconds, [weak, status] {
        if (auto provider = weak.lock()) provider->setAuthorizationStatus(status);
    });
}

void TestLocationProvider::injectFix(double latitude, double longitude, CLLocationAccuracy accuracy) {
    deliverLocation(CLLocation::create(CLLocationCoordinate2DMake(latitude, longitude), accuracy, Date::date()));
}

void TestLocationProvider::injectFixAfter(double seconds, double latitude, double longitude,
                                          CLLocationAccuracy accuracy) {
    DispatchQueue::main()->after(seconds, [=] {
        // Built when the block runs, so the fix is stamped with its delivery time.
        deliverLocation(CLLocation::create(CLLocationCoordinate2DMake(latitude, longitude), accuracy, Date::date()));
    });
}

void TestLocationProvider::injectFailure(long code) {
    deliverFailure(Error::create(kCLErrorDomain, code));
}

void TestLocationProvider::injectFailureAfter(double seconds, long code) {
    // Captures just the code, so it fires even if the provider is gone.
    DispatchQueue::main()->after(seconds, [code] { deliverFailure(Error::create(kCLErrorDomain, code)); });
}

void TestLocationProvider::setLastLocation(double latitude, double longitude, double secondsAgo) {
    // With the clock at 1000, a `secondsAgo` of 30 gives a stamp of 970.
    setLastKnownLocation(
        CLLocation::create(CLLocationCoordinate2DMake(latitude, longitude), 5,
                           Date::dateWithTimeIntervalSinceReferenceDate(Clock::currentTime() - secondsAgo)));
}

} // namespace pf
