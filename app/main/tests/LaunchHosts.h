#pragma once

#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/testing/FakeAppServer.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/foundation/InfoKey.h"
#include "platform/testing/TempHome.h"
#include "sdk/analytics/telvan/TVStat.h"

namespace apptest {

// What a launched app talks to in a test: a fresh home, an app server and one server answering "{}" for every SDK
// host, all on loopback, with the host Info keys pointing at them.
struct LaunchHosts {
    LaunchHosts() {
        sdkServer.setDefaultHandler(
            [](const pf::FakeHttpServer::Request&) { return pf::FakeHttpServer::Response::text(200, "{}"); });
    }

    pf::TempHome home;
    pf::FakeAppServer appServer;
    pf::FakeHttpServer sdkServer;
    const std::string sdkHost = "127.0.0.1:" + std::to_string(sdkServer.port());
    pf::InfoKey serverHost{pf::Bundle::kServerHostKey, "127.0.0.1"};
    pf::InfoKey serverPort{pf::Bundle::kServerPortKey, std::to_string(appServer.port())};
    pf::InfoKey logHost{TVStat::kLogHostInfoKey, sdkHost};
    pf::InfoKey backupLogHost{TVStat::kBackupLogHostInfoKey, sdkHost};
    pf::InfoKey openAPIHost{"VDSocialOpenAPIHost", sdkHost};
    pf::InfoKey mapHost{"VDSocialMapHost", sdkHost};
};

} // namespace apptest
