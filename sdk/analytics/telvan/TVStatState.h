/*
 * Holds what the facade keeps between calls: the identity the app sets, the session and crash
 * flags, the location, the page views and the data of the update check. It has no methods and
 * takes no lock itself; the facade's functions lock, then read or change the fields.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "sdk/analytics/telvan/TVStat.h"

// The forward declaration is enough, as State holds the store only through a shared pointer.
class TVStatInternal;

// The process-wide state of the facade, guarded by the store's lock.
struct TVStat::State {
    std::shared_ptr<TVStatInternal> internal;
    std::optional<std::string> appKey;
    std::optional<std::string> channel;
    std::optional<std::string> appVersion;
    std::optional<std::string> sessionId;
    std::optional<std::string> wrapperType;
    std::optional<std::string> wrapperVersion;
    int jobPolicy = 1;
    double sendInterval = 10.0;
    bool crashReports = true;
    bool jobRunning = false;
    bool crashed = false;
    bool launchRecorded = false;
    bool sessionStarted = false;
    bool observersAdded = false;
    bool crashObserverAdded = false;
    // Set by the crash path: the session end saves on the calling thread.
    bool saveSynchronously = false;
    double latitude = 0;
    double longitude = 0;
    int64_t locationTime = 0;
    std::shared_ptr<pf::MutableDictionary> pageViewStarts;
    std::shared_ptr<pf::MutableArray> pageViews;
    std::string updateTitle;
    std::string updateCancel;
    std::string updateOK;
    // Empty when the last update reply named no path; the alert's button then opens nothing.
    std::optional<std::string> updateTarget;
    TVStat::UpdateSelector updateSelector;
    std::vector<pf::ObserverToken> observers;
};
