#pragma once

#include "core/network/NFNetworkCenter.h"
#include "core/network/NFNetworkEnvironment.h"
#include "core/network/NFSession.h"
#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketHeartbeatSend.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ReachabilitySource.h"
#include "platform/testing/FakeAppServer.h"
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

// Lets every request the signed-in centre has sent reach the server and, unless the server holds its replies, every
// reply come back and be handled, including the requests those replies lead to; virtual time stands. A fence, not a
// pause: a heartbeat (which no reply answers) goes out behind the requests on the same connection; once the server
// has it, it has taken and answered every frame before it, and once the client has taken in every byte the server
// wrote, the process going idle handles the replies. Repeated until a round brings no new frame. The server
// forgets every heartbeat it received. A centre that is not signed in sends no heartbeat: then only the process
// going idle is waited for. False when the server did not get a heartbeat within a minute of real time (a fault).
inline bool settleAppServer(pf::RunLoopDriver& driver, NFNetworkCenter& center, pf::FakeAppServer& server) {
    for (;;) {
        driver.waitUntilIdle();
        bool signedIn = false;
        center.performAndWait([&](NFNetworkCenter& c) {
            signedIn = c.session() && c.session()->state() == NFSession::kStateSignedIn && c.streamSocket();
        });
        if (!signedIn) return true;
        server.clearFrames(ZRCommand::Heartbeat);
        const std::size_t before = server.frameCount();
        center.sendPacket(ZRPacketHeartbeatSend::create());
        const bool fenced = driver.runMainUntil([&] { return !server.frames(ZRCommand::Heartbeat).empty(); }, 0) &&
                            driver.runMainUntil([&] { return server.unacknowledgedBytes() == 0; }, 0);
        server.clearFrames(ZRCommand::Heartbeat);
        if (!fenced) return false;
        driver.waitUntilIdle();
        if (server.frameCount() == before) return true;
    }
}
