// The process-wide bandwidth meter and throttle, and the limit that applies only on a cellular network.
#include "codecs/reachability/Reachability.h"
#include "http/HTRequest.h"
#include "http/HTRequestGlobals.h"
#include "platform/base/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/HTTPReadStream.h"

#include <cmath>
#include <numeric>

namespace {

// In bytes per second; used when cellular throttling is switched on without a limit of its own.
constexpr unsigned long kWWANBandwidthLimit = 14800;

// Closes the current measurement second. Runs with the bandwidth lock held.
void recordBandwidthUsage(HTRequestGlobals& g) {
    if (g.bandwidthUsedInLastSecond == 0) {
        // An idle second wipes the history, so the average drops to 0 at once.
        g.bandwidthUsageTracker.clear();
    } else {
        double now = pf::Clock::monotonicTime();
        // NaN means that no second has been measured yet; 0 then keeps values from being dropped
        // as outdated.
        double d = std::isnan(g.bandwidthMeasurementDate) ? 0 : g.bandwidthMeasurementDate - now;
        // One value goes for every second (or part of one) since the last measurement second ended; at most six
        // remain once the new one is added.
        while (!g.bandwidthUsageTracker.empty() && (d < 0 || g.bandwidthUsageTracker.size() > 5)) {
            g.bandwidthUsageTracker.erase(g.bandwidthUsageTracker.begin());
            d += 1;
        }
    }
    // Added before the average is taken, so the division below has at least one value.
    g.bandwidthUsageTracker.push_back(g.bandwidthUsedInLastSecond);
    // The end of the new second, counted from now and not from the end of the last one.
    g.bandwidthMeasurementDate = pf::Clock::monotonicTime() + 1;
    g.bandwidthUsedInLastSecond = 0;
    unsigned long long total = std::accumulate(g.bandwidthUsageTracker.begin(), g.bandwidthUsageTracker.end(), 0ull);
    g.averageBandwidthUsedPerSecond = static_cast<unsigned long>(total / g.bandwidthUsageTracker.size());
}

// The caller must hold bandwidthLock. The cellular flag is enough by itself, whatever the limit
// is, so code that divides by the limit has to check it for 0.
bool isThrottledLocked(const HTRequestGlobals& g) {
    return g.isBandwidthThrottledOnWWAN || (!g.shouldThrottleBandwidthForWWANOnly && g.maxBandwidthPerSecond > 0);
}

} // namespace

bool HTRequest::isBandwidthThrottled() {
    auto& g = HTRequestGlobals::get();
    std::lock_guard<std::mutex> lock(g.bandwidthLock);
    return isThrottledLocked(g);
}

unsigned long HTRequest::maxBandwidthPerSecond() {
    auto& g = HTRequestGlobals::get();
    std::lock_guard<std::mutex> lock(g.bandwidthLock);
    return g.maxBandwidthPerSecond;
}

void HTRequest::setMaxBandwidthPerSecond(unsigned long bytes) {
    auto& g = HTRequestGlobals::get();
    std::lock_guard<std::mutex> lock(g.bandwidthLock);
    g.maxBandwidthPerSecond = bytes;
}

void HTRequest::incrementBandwidthUsedInLastSecond(unsigned long bytes) {
    auto& g = HTRequestGlobals::get();
    std::lock_guard<std::mutex> lock(g.bandwidthLock);
    // Only counts. Whether it was too much is decided when measureBandwidthUsage next runs.
    g.bandwidthUsedInLastSecond += bytes;
}

unsigned long HTRequest::averageBandwidthUsedPerSecond() {
    auto& g = HTRequestGlobals::get();
    std::lock_guard<std::mutex> lock(g.bandwidthLock);
    return g.averageBandwidthUsedPerSecond;
}

double HTRequest::throttleWakeUpTime() {
    auto& g = HTRequestGlobals::get();
    std::lock_guard<std::mutex> lock(g.bandwidthLock);
    return g.throttleWakeUpTime;
}

void HTRequest::resetBandwidthMeterForTesting() {
    setShouldThrottleBandwidthForWWAN(false);
    auto& g = HTRequestGlobals::get();
    std::lock_guard<std::mutex> lock(g.bandwidthLock);
    g.bandwidthUsedInLastSecond = 0;
    // NaN marks both times as not set; the other methods test for it.
    g.bandwidthMeasurementDate = NAN;
    g.bandwidthUsageTracker.clear();
    g.averageBandwidthUsedPerSecond = 0;
    g.throttleWakeUpTime = NAN;
}

void HTRequest::measureBandwidthUsage() {
    auto& g = HTRequestGlobals::get();
    std::lock_guard<std::mutex> lock(g.bandwidthLock);
    // Closes the second if it is over, which sets the counter back to 0 and gives the date used
    // below a real value.
    if (std::isnan(g.bandwidthMeasurementDate) || g.bandwidthMeasurementDate < pf::Clock::monotonicTime())
        recordBandwidthUsage(g);
    if (isThrottledLocked(g) && g.maxBandwidthPerSecond > 0 && g.bandwidthUsedInLastSecond > g.maxBandwidthPerSecond) {
        double over = static_cast<double>(g.bandwidthUsedInLastSecond - g.maxBandwidthPerSecond);
        // The pause grows with the excess. With a limit of 14800 and 22200 bytes used, 7400 are
        // over, so the wake-up time lies half a second after the current second ends.
        g.throttleWakeUpTime = g.bandwidthMeasurementDate + over / static_cast<double>(g.maxBandwidthPerSecond);
    }
}

// Grants a quarter of the limit per read, cut to what the second has left. With a limit of 14800
// that is 3700; after 12000 bytes only 2800 remain, and after 15000 nothing. Without a limit the
// result is 0 too.
unsigned long HTRequest::maxUploadReadLength() {
    auto& g = HTRequestGlobals::get();
    std::lock_guard<std::mutex> lock(g.bandwidthLock);
    // Grants a quarter of the limit per read, cut to what the second has left. With a limit of
    // 14800 that is 3700; after 12000 bytes only 2800 remain, and after 15000 nothing. Without a
    // limit the result is 0 too.
    unsigned long allowance = g.maxBandwidthPerSecond / 4;
    if (g.maxBandwidthPerSecond > 0 && g.bandwidthUsedInLastSecond + allowance > g.maxBandwidthPerSecond) {
        // The comparison comes first because the numbers are unsigned and the subtraction would
        // wrap around.
        allowance = g.bandwidthUsedInLastSecond >= g.maxBandwidthPerSecond
                        ? 0
                        : g.maxBandwidthPerSecond - g.bandwidthUsedInLastSecond;
    }
    bool secondRunning =
        !std::isnan(g.bandwidthMeasurementDate) && g.bandwidthMeasurementDate >= pf::Clock::monotonicTime();
    if (allowance != 0 && secondRunning) return allowance;
    // With nothing left, or the second already over, performThrottling is to look again at that
    // second's end.
    g.throttleWakeUpTime = g.bandwidthMeasurementDate;
    return allowance;
}

void HTRequest::performThrottling() {
    if (!mReadStream) return;
    // Called before the lock is taken, since it locks the same non-recursive mutex.
    measureBandwidthUsage();
    // A paused stream keeps its client; it only leaves the run loop.
    auto resume = [this] {
        scheduleReadStream();
        attachReadStreamClient();
    };
    auto& g = HTRequestGlobals::get();
    // Held while the stream is scheduled or unscheduled, so those calls must not use a method that
    // locks bandwidthLock.
    std::lock_guard<std::mutex> lock(g.bandwidthLock);
    if (isThrottledLocked(g)) {
        // With no wake-up time set, the limit has not been reached and the stream stays as it is.
        if (!std::isnan(g.throttleWakeUpTime)) {
            if (g.throttleWakeUpTime > pf::Clock::monotonicTime()) {
                if (mReadStreamIsScheduled) unscheduleReadStream();
            } else if (!mReadStreamIsScheduled) {
                resume();
            }
        }
    } else if (!mReadStreamIsScheduled) {
        // Throttling may have been switched off during a pause; without this the stream would stay
        // off the run loop.
        resume();
    }
}

void HTRequest::setShouldThrottleBandwidthForWWAN(bool throttle) {
    if (throttle) {
        throttleBandwidthForWWANUsingLimit(kWWANBandwidthLimit);
        return;
    }
    // Comes first, so that later network changes do not set the cellular flag again, and outside
    // the lock, which it takes itself.
    unsubscribeFromNetworkReachabilityNotifications();
    auto& g = HTRequestGlobals::get();
    std::lock_guard<std::mutex> lock(g.bandwidthLock);
    // Also clears a limit given through setMaxBandwidthPerSecond.
    g.maxBandwidthPerSecond = 0;
    g.isBandwidthThrottledOnWWAN = false;
    g.shouldThrottleBandwidthForWWANOnly = false;
}

void HTRequest::throttleBandwidthForWWANUsingLimit(unsigned long limit) {
    auto& g = HTRequestGlobals::get();
    {
        std::lock_guard<std::mutex> lock(g.bandwidthLock);
        g.maxBandwidthPerSecond = limit;
        g.shouldThrottleBandwidthForWWANOnly = true;
    }
    registerForNetworkReachabilityNotifications();
    // Takes in the present network at once instead of waiting for the first change. Both calls
    // lock bandwidthLock, hence the inner block above.
    reachabilityChanged();
}

void HTRequest::registerForNetworkReachabilityNotifications() {
    auto& g = HTRequestGlobals::get();
    auto monitor = Reachability::reachabilityForInternetConnection();
    if (monitor) monitor->startNotifier();
    // Drops the earlier observer, so that repeated calls leave one registered.
    unsubscribeFromNetworkReachabilityNotifications();
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName(
        Reachability::kChangedNotification, nullptr, nullptr, [](const pf::Notification&) { reachabilityChanged(); });
    std::lock_guard<std::mutex> lock(g.bandwidthLock);
    g.reachability = monitor; // its notifier keeps running
    g.reachabilityObserver = token.id;
}

void HTRequest::unsubscribeFromNetworkReachabilityNotifications() {
    auto& g = HTRequestGlobals::get();
    pf::ObserverToken token;
    {
        std::lock_guard<std::mutex> lock(g.bandwidthLock);
        token.id = g.reachabilityObserver;
        // Taken and cleared in one step under the lock, so two callers cannot both remove the same
        // observer. The removal itself runs unlocked.
        g.reachabilityObserver = 0;
    }
    if (token) pf::NotificationCenter::defaultCenter().removeObserver(token);
}

bool HTRequest::isNetworkReachableViaWWAN() {
    auto monitor = Reachability::reachabilityForInternetConnection();
    return monitor && monitor->currentReachabilityStatus() == Reachability::ReachableViaWWAN;
}

void HTRequest::reachabilityChanged() {
    // Asked before locking, so the lock is not held during the network query.
    bool wwan = isNetworkReachableViaWWAN();
    auto& g = HTRequestGlobals::get();
    std::lock_guard<std::mutex> lock(g.bandwidthLock);
    g.isBandwidthThrottledOnWWAN = wwan;
}
