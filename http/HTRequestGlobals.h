#pragma once

#include "platform/net/HTTPCookie.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pf {
class Error;
class HTTPReadStream;
class OperationQueue;
class Thread;
class Timer;
} // namespace pf

class HTCacheDelegate;
struct HTSessionCredentials;

// One entry of the persistent-connection pool.
struct HTConnectionRecord {
    long id = 0;
    std::string host;
    int port = 0;
    std::string scheme;
    bool hasRequest = false;
    long request = 0;
    std::shared_ptr<pf::HTTPReadStream> stream;
    double expires = NAN; // on the monotonic clock; absent while NaN
};

// The class-wide state of HTRequest, made once on first use.
struct HTRequestGlobals {
    std::recursive_mutex connectionsLock;
    std::recursive_mutex progressLock;
    std::mutex bandwidthLock;
    std::recursive_mutex sessionCookiesLock;
    std::recursive_mutex sessionCredentialsLock;
    std::recursive_mutex delegateAuthenticationLock;
    std::vector<std::shared_ptr<HTConnectionRecord>> pool; // connectionsLock
    long nextConnectionNumber = 0;                         // connectionsLock
    long nextRequestNumber = 0;                            // connectionsLock
    long runningRequestCount = 0;                          // connectionsLock
    bool shouldUpdateNetworkActivityIndicator = true;      // connectionsLock
    std::atomic<bool> indicatorVisible{false};             // written on the main thread
    double indicatorHideTime = NAN;                        // connectionsLock: when the pending hide is due (monotonic)
    std::weak_ptr<pf::Timer> indicatorHideTimer;           // connectionsLock: the pending hide's timer
    std::shared_ptr<pf::Error> timedOutError, authenticationError, cancelledError, unableToCreateError,
        tooMuchRedirectionError;
    std::shared_ptr<pf::OperationQueue> sharedQueue;
    std::vector<pf::HTTPCookie> sessionCookies;                                      // sessionCookiesLock
    std::vector<std::shared_ptr<HTSessionCredentials>> sessionCredentialsStore;      // sessionCredentialsLock
    std::vector<std::shared_ptr<HTSessionCredentials>> sessionProxyCredentialsStore; // sessionCredentialsLock
    std::mutex defaultsLock;
    std::shared_ptr<HTCacheDelegate> defaultCache; // defaultsLock
    double defaultTimeOutSeconds = 10.0;           // defaultsLock
    std::once_flag threadOnce;
    std::shared_ptr<pf::Thread> networkThread;

    // Bandwidth meter and throttle (bandwidthLock)
    unsigned long maxBandwidthPerSecond = 0;
    unsigned long bandwidthUsedInLastSecond = 0;
    double bandwidthMeasurementDate = NAN; // the end of the current measurement second; none while NaN
    std::vector<unsigned long> bandwidthUsageTracker;
    unsigned long averageBandwidthUsedPerSecond = 0;
    double throttleWakeUpTime = NAN;         // none while NaN
    bool isBandwidthThrottledOnWWAN = false; // kept only while the WWAN limit is on
    bool shouldThrottleBandwidthForWWANOnly = false;
    std::shared_ptr<void> reachability; // the internet-connection monitor, once registered
    uint64_t reachabilityObserver = 0;

    static HTRequestGlobals& get();
};
