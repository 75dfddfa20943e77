#pragma once

#include "core/network/NFNetworkCenter.h"
#include "core/network/NFNetworkEnvironment.h"
#include "core/network/NFSession.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ReachabilitySource.h"
#include "platform/testing/RunLoopDriver.h"

#include <cstdint>
#include <memory>
#include <string>

// The app server on loopback: its port, a host (127.0.0.1 unless a test names another) and, where a test gives one,
// its own resolver.
class LoopbackNetwork : public NFNetworkEnvironment {
public:
    explicit LoopbackNetwork(std::uint16_t port, std::string host = "127.0.0.1",
                             std::shared_ptr<pf::NameResolver> resolver = nullptr)
        : mPort(port), mHost(std::move(host)), mResolver(std::move(resolver)) {}
    std::string serverHost() const override { return mHost; }
    std::uint32_t serverPort() const override { return mPort; }
    std::shared_ptr<pf::NameResolver> resolver() const override {
        return mResolver ? mResolver : NFNetworkEnvironment::resolver();
    }

private:
    const std::uint16_t mPort;
    const std::string mHost;
    const std::shared_ptr<pf::NameResolver> mResolver;
};

// Points the network centre at a server on loopback: the network reachable, a version check made an hour ago
// (so that a sign-in sends no check of its own) and request ids counted from the first. Returns the reachability
// the centre sees, for tests that change it.
inline std::shared_ptr<pf::InjectedReachabilitySource> prepareLoopbackCentre(pf::RunLoopDriver& driver,
                                                                             std::uint16_t port) {
    pf::UserDefaults::standard()->setObject(pf::Date::dateWithTimeIntervalSinceReferenceDate(driver.now() - 3600),
                                            "ZRLastCheckVersionDate");
    auto reachability = std::make_shared<pf::InjectedReachabilitySource>(pf::kReachabilityFlagsReachable);
    pf::ReachabilitySource::setShared(reachability);
    ZRCoreServices::setNetworkEnvironment(std::make_shared<LoopbackNetwork>(port));
    NFSession::setNextRequestId(NFSession::kFirstRequestId);
    return reachability;
}

// Lets the centre finish what it is doing, releases it and undoes prepareLoopbackCentre.
inline void closeLoopbackCentre(pf::RunLoopDriver& driver, std::shared_ptr<NFNetworkCenter>& center) {
    driver.waitUntilIdle();
    center.reset();
    driver.drainMain();
    ZRCoreServices::setNetworkEnvironment(nullptr);
    pf::ReachabilitySource::setShared(nullptr);
}
