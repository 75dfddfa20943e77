/*
 * Keeps one cached fix and serves waiting callers, the periodic refresh and the server report from
 * it. A request is answered from the cache when the fix is fresh; otherwise its handler is queued
 * with a timeout and updating starts. A new fix reaches didUpdateLocation() through either
 * delegate callback; it stops updating, answers the queue, sends the report and schedules the next
 * refresh. Fix, timeout and destructor each take a handler out of the queue before calling it, so
 * it runs once. The timeout, timer and alert closures hold weak pointers and do not keep the
 * manager alive.
 */
#include "core/location/ZRLocationManager.h"

#include "core/commands/ZRPacketUpdateLocationSend.h"
#include "core/network/NFNetworkCenter.h"
#include "core/services/ZRAlertInterface.h"
#include "core/services/ZRCoreServices.h"
#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Timer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"

std::shared_ptr<ZRLocationManager> ZRLocationManager::sharedManager() {
    // The static initializer runs once, so creation and registration happen together. The pointer
    // is never deleted, so this reference keeps the manager alive to the end of the process.
    static auto* shared = [] {
        auto manager = create();
        ZRCoreServices::setPositionSource(manager);
        return new std::shared_ptr<ZRLocationManager>(manager);
    }();
    return *shared;
}

std::shared_ptr<ZRLocationManager> ZRLocationManager::create() {
    auto manager = std::shared_ptr<ZRLocationManager>(new ZRLocationManager());
    // setUp() hands out self(), so it runs once a shared pointer owns the object, not inside the
    // constructor.
    manager->setUp();
    return manager;
}

void ZRLocationManager::setUp() {
    mLatestLocation = ZRCoordinate::invalid();
    mLocationManager = pf::CLLocationManager::create();
    // This pointer shares ownership with self() but points at the delegate base of the object.
    mLocationManager->setDelegate(std::shared_ptr<pf::CLLocationManagerDelegate>(self(), this));
    mLocationManager->setDistanceFilter(pf::kCLDistanceFilterNone);
    mLocationManager->setDesiredAccuracy(pf::kCLLocationAccuracyNearestTenMeters);
    // Takes over a position the location service may already hold, so an early request need not
    // wait for the first fix.
    updateLatestData();
    mLocationManager->startUpdatingLocation();
}

ZRLocationManager::~ZRLocationManager() {
    if (mLocationManager) {
        // Detached first, so that stopping cannot call back into an object being destroyed.
        mLocationManager->setDelegate(nullptr);
        mLocationManager->stopUpdatingLocation();
    }
    cancelTimer();
    // Waiting handlers must be answered here: their timeouts can no longer lock the weak pointer
    // and would return without calling them.
    auto pending = std::move(mCompletionHandlers);
    for (auto& entry : pending)
        entry.handler(mLatestLocation);
}

double ZRLocationManager::now1970() {
    // The clock counts from the platform's reference date; the added constant makes it comparable
    // with timeIntervalSince1970().
    return pf::Clock::currentTime() + pf::kTimeIntervalBetween1970AndReferenceDate;
}

void ZRLocationManager::updateLatestData() {
    auto location = mLocationManager ? mLocationManager->location() : nullptr;
    if (!location) return;
    mLatestLocation = ZRCoordinate{location->coordinate().latitude, location->coordinate().longitude};
    // A fix without a timestamp gets time 0, so its age is far above kReuseAge and it is not
    // reused as fresh.
    mLatestUpdateTime = location->timestamp() ? location->timestamp()->timeIntervalSince1970() : 0;
}

void ZRLocationManager::requestWithCompletionHandler(CompletionHandler handler) {
    const auto status = pf::CLLocationManager::authorizationStatus();
    // Only denied and authorized get past this test; any other status is answered at once with no
    // position and no alert.
    if (!pf::CLLocationManager::locationServicesEnabled() ||
        (status != pf::kCLAuthorizationStatusDenied && status != pf::kCLAuthorizationStatusAuthorized)) {
        if (handler) handler(ZRCoordinate::invalid());
        return;
    }
    if (status == pf::kCLAuthorizationStatusDenied) {
        // Repeated requests while the alert is on screen do not stack further alerts.
        if (!mAlertView) showDisabledAlert();
        if (handler) handler(ZRCoordinate::invalid());
        return;
    }
    // A fix 45 seconds old is answered at once; one 75 seconds old makes the caller wait for an
    // update. Before any fix the time is 0, so the age is huge.
    const double age = now1970() - mLatestUpdateTime;
    if (age < kReuseAge && mLatestLocation.isValid()) {
        if (handler) handler(mLatestLocation);
        return;
    }
    // The refresh is scheduled anew when the fix from the update started below arrives.
    cancelTimer();
    if (handler) {
        const std::uint64_t id = mNextId++;
        mCompletionHandlers.push_back(Pending{id, std::move(handler)});
        std::weak_ptr<ZRLocationManager> weak = std::static_pointer_cast<ZRLocationManager>(self());
        pf::DispatchQueue::main()->after(kAnswerWithin, [weak, id, age] {
            auto manager = weak.lock();
            if (!manager) return;
            auto& list = manager->mCompletionHandlers;
            for (auto it = list.begin(); it != list.end(); ++it) {
                // Looked up by id because positions shift as entries leave. No match means a fix
                // has already answered this handler.
                if (it->id != id) continue;
                // Taken out and erased before the call, since the handler may make a new request
                // that changes the list.
                auto pending = std::move(it->handler);
                list.erase(it);
                // Judged by the age the position had when asked plus the wait: 580 + 10 = 590
                // still gives the latest position, 595 + 10 = 605 gives none.
                pending(age + kAnswerWithin > kOldestAnswer ? ZRCoordinate::invalid() : manager->mLatestLocation);
                return;
            }
        });
    }
    mLocationManager->startUpdatingLocation();
}

void ZRLocationManager::showDisabledAlert() {
    auto presenter = ZRCoreServices::alertPresenter();
    if (!presenter) return;
    // Numbering starts at 1 because 0 in mAlertView means no alert.
    static std::uint64_t nextAlert = 1;
    const std::uint64_t alert = nextAlert++;
    // Recorded before showing, so that even an immediate dismissal finds its number.
    mAlertView = alert;
    std::weak_ptr<ZRLocationManager> weak = std::static_pointer_cast<ZRLocationManager>(self());
    presenter->showAlertWithDismissHandler(pf::localizedString("LOCATION_DISABLED"),
                                           pf::localizedString("ENABLE_LOCATION_TIP"), pf::localizedString("OK"),
                                           [weak, alert](int index) {
                                               if (auto manager = weak.lock())
                                                   manager->alertViewDidDismissWithButtonIndex(alert, index);
                                           });
}

void ZRLocationManager::alertViewDidDismissWithButtonIndex(std::uint64_t alert, int /*buttonIndex*/) {
    // A late dismissal of an earlier alert leaves the mark of a newer one in place.
    if (alert == mAlertView) mAlertView = 0;
}

void ZRLocationManager::cancelTimer() {
    if (mUpdateTimer) {
        mUpdateTimer->invalidate();
        mUpdateTimer.reset();
    }
}

void ZRLocationManager::autoUpdateLocation() {
    cancelTimer();
    std::weak_ptr<ZRLocationManager> weak = std::static_pointer_cast<ZRLocationManager>(self());
    mUpdateTimer = pf::Timer::scheduled(kRefreshInterval, false, [weak](pf::Timer&) {
        if (auto manager = weak.lock()) manager->timerFired();
    });
}

void ZRLocationManager::timerFired() {
    // The next timer is made by didUpdateLocation() once this refresh yields a fix.
    mUpdateTimer.reset();
    mLocationManager->startUpdatingLocation();
}

void ZRLocationManager::didUpdateLocation() {
    // A handler may release the last outside owner; this reference keeps the object alive until
    // the method ends.
    auto keepAlive = self();
    mLocationManager->stopUpdatingLocation();
    updateLatestData();
    // Moved out before the calls, so that a handler making a new request adds to the member list
    // and not to the one being walked.
    auto pending = std::move(mCompletionHandlers);
    mCompletionHandlers.clear();
    for (auto& entry : pending)
        entry.handler(mLatestLocation);
    auto report = ZRPacketUpdateLocationSend::create();
    report->setCoordinate(mLatestLocation);
    NFNetworkCenter::sharedCenter()->sendPacket(report);
    autoUpdateLocation();
}

// Both callback forms ignore their arguments, because updateLatestData() reads the fix from the
// location manager itself.
void ZRLocationManager::locationManagerDidUpdateLocations(const std::shared_ptr<pf::CLLocationManager>&,
                                                          const std::vector<std::shared_ptr<pf::CLLocation>>&) {
    didUpdateLocation();
}

void ZRLocationManager::locationManagerDidUpdateToLocationFromLocation(const std::shared_ptr<pf::CLLocationManager>&,
                                                                       const std::shared_ptr<pf::CLLocation>&,
                                                                       const std::shared_ptr<pf::CLLocation>&) {
    didUpdateLocation();
}

void ZRLocationManager::locationManagerDidFailWithError(const std::shared_ptr<pf::CLLocationManager>&,
                                                        const std::shared_ptr<pf::Error>&) {
    // Waiting handlers stay queued; their timeouts answer them, with the last known position if it
    // is recent enough.
    mLocationManager->stopUpdatingLocation();
}
