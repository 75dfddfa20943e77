#pragma once

#include "core/network/NFNetworkCenter.h"
#include "core/network/NFSession.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ReachabilitySource.h"
#include "platform/testing/RunLoopDriver.h"

#include <cstdint>
#include <memory>

// Points the network centre at a server on loopback: the network reachable, a version check made an hour ago
// (so that a sign-in sends no check of its own) and request ids counted from the first. Returns the reachability
// the centre sees, for tests that change it.
inline std::shared_ptr<pf::InjectedReachabilitySource> prepareLoopbackCentre(pf::RunLoopDriver& driver,
                                                                             std::uint16_t port) {
    pf::UserDefaults::standard()->setObject(pf::Date::dateWithTimeIntervalSinceReferenceDate(driver.now() - 3600),
                                            "ZRLastCheckVersionDate");
    auto reachability = std::make_shared<pf::InjectedReachabilitySource>(pf::kReachabilityFlagsReachable);
    pf::ReachabilitySource::setShared(reachability);
    NFNetworkCenter::setServerPortForTesting(port);
    NFSession::setNextRequestId(NFSession::kFirstRequestId);
    return reachability;
}

// Lets the centre finish what it is doing, releases it and undoes prepareLoopbackCentre.
inline void closeLoopbackCentre(pf::RunLoopDriver& driver, std::shared_ptr<NFNetworkCenter>& center) {
    driver.waitUntilIdle();
    center.reset();
    driver.drainMain();
    NFNetworkCenter::setServerPortForTesting(0);
    pf::ReachabilitySource::setShared(nullptr);
}
