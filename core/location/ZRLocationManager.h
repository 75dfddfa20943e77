#pragma once

#include "core/commands/ZRPositionSource.h"
#include "platform/device/CLLocationManager.h"
#include "platform/foundation/Object.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pf {
class Timer;
}

// The app's one source of the device position. Reuses a fix younger than 60 seconds, answers every request within
// 10 seconds (with a position at most 590 seconds old when asked, else none), refreshes the position 600 seconds
// after each fix, and reports every new fix to the server (command 15). The app makes it at start-up, which starts
// the first update at once; it registers itself as the position source of the requests. Main thread.
class ZRLocationManager : public pf::Object, public pf::CLLocationManagerDelegate, public ZRPositionSource {
public:
    static constexpr double kReuseAge = 60;
    static constexpr double kAnswerWithin = 10;
    static constexpr double kOldestAnswer = 600;
    static constexpr double kRefreshInterval = 600;

    // The one manager, made on first use and registered as the position source.
    static std::shared_ptr<ZRLocationManager> sharedManager();
    // A manager of its own (tests): updating starts at once.
    static std::shared_ptr<ZRLocationManager> create();
    ~ZRLocationManager() override;

    // The handler, when given, is called exactly once on the main thread, at once or within 10 seconds.
    void requestWithCompletionHandler(CompletionHandler handler) override;
    ZRCoordinate latestLocation() override { return mLatestLocation; }
    // Seconds since 1970 of the fix behind latestLocation; 0 before any.
    double latestUpdateTime() const { return mLatestUpdateTime; }

    void updateLatestData();
    void autoUpdateLocation();
    void timerFired();
    void didUpdateLocation();
    bool answersDidUpdateLocations() const override { return true; }
    void locationManagerDidUpdateLocations(const std::shared_ptr<pf::CLLocationManager>& manager,
                                           const std::vector<std::shared_ptr<pf::CLLocation>>& locations) override;
    void locationManagerDidUpdateToLocationFromLocation(const std::shared_ptr<pf::CLLocationManager>& manager,
                                                        const std::shared_ptr<pf::CLLocation>& newLocation,
                                                        const std::shared_ptr<pf::CLLocation>& oldLocation) override;
    void locationManagerDidFailWithError(const std::shared_ptr<pf::CLLocationManager>& manager,
                                         const std::shared_ptr<pf::Error>& error) override;
    // The disabled-services alert was dismissed: when it is this manager's own, it is forgotten.
    void alertViewDidDismissWithButtonIndex(std::uint64_t alert, int buttonIndex);

    bool isAlertShown() const { return mAlertView != 0; }
    bool hasRefreshTimer() const { return mUpdateTimer != nullptr; }
    std::size_t pendingCount() const { return mCompletionHandlers.size(); }
    const std::shared_ptr<pf::CLLocationManager>& locationManager() const { return mLocationManager; }

    const char* className() const override { return "ZRLocationManager"; }

private:
    struct Pending {
        std::uint64_t id;
        CompletionHandler handler;
    };
    ZRLocationManager() { mCompletionHandlers.reserve(1); }
    void setUp();
    void cancelTimer();
    void showDisabledAlert();
    static double now1970();

    std::shared_ptr<pf::CLLocationManager> mLocationManager;
    ZRCoordinate mLatestLocation = ZRCoordinate::invalid();
    double mLatestUpdateTime = 0;
    std::vector<Pending> mCompletionHandlers;
    std::uint64_t mNextId = 1;
    std::shared_ptr<pf::Timer> mUpdateTimer;
    std::uint64_t mAlertView = 0; // the alert on screen, 0 when none
};
