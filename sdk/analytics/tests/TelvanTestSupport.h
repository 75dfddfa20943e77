#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/device/DeviceProfile.h"
#include "platform/device/NetworkInterfaces.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/String.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"
#include "platform/ui/base/UINotifications.h"
#include "sdk/analytics/telvan/TVANUtil.h"
#include "sdk/analytics/telvan/TVANWorker.h"
#include "sdk/analytics/telvan/TVStat.h"
#include "sdk/analytics/telvan/TVStatInternal.h"

namespace telvan_test {

inline constexpr const char* kAppKey = "0123456789abcdef01234567";

// The device's interfaces with an IPv4 address, by platform name ("en0" Wi-Fi, "pdp_ip0" cellular).
inline void setInterfaces(std::vector<std::string> names) {
    pf::NetworkInterfaces::setSource([names] {
        std::vector<pf::NetworkInterface> out;
        for (const auto& name : names)
            out.push_back(pf::NetworkInterface{name, false, std::string("10.0.0.2"), std::nullopt});
        return out;
    });
}

// What a python3 script prints, given one argument.
inline std::string python3Output(const std::string& script, const std::string& argument) {
    std::string out;
    if (FILE* pipe = popen(("python3 -c '" + script + "' '" + argument + "'").c_str(), "r")) {
        char buffer[512];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

inline std::string inflate(const std::string& bytes) {
    for (std::size_t capacity = bytes.size() * 8 + 1024;; capacity *= 4) {
        std::string out(capacity, '\0');
        uLongf length = out.size();
        const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                                  reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
        if (rc == Z_BUF_ERROR && capacity < (1u << 30)) continue;
        if (rc != Z_OK) return "<not a zlib stream>";
        out.resize(length);
        return out;
    }
}

inline std::string percentDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); i++) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The upload JSON of a request to /app_logs, parsed by the platform's JSON reader (not the SDK's codec).
inline std::shared_ptr<pf::Dictionary> uploadOf(const pf::FakeHttpServer::Request& request) {
    std::string text = inflate(request.body);
    if (text.rfind("content=", 0) != 0) return nullptr;
    return pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(percentDecode(text.substr(8))));
}

inline std::size_t countOf(const std::shared_ptr<pf::Dictionary>& upload, const char* kind) {
    auto body = upload ? upload->dictionaryForKey("body") : nullptr;
    auto list = body ? body->arrayForKey(kind) : nullptr;
    return list ? list->count() : 0;
}

// A reply that is no reply: the server resets, closes or stays silent.
inline pf::FakeHttpServer::Response actionReply(pf::FakeHttpServer::Action action) {
    pf::FakeHttpServer::Response response;
    response.action = action;
    return response;
}

inline std::string reply(bool success) {
    return success ? TVANWorker::kSuccessReply : "{\"success\": \"no\"}";
}

// A fresh SDK in a home of its own, in virtual time, with the two log hosts on loopback servers.
class TelvanTest : public ::testing::Test {
protected:
    pf::TempHome home;
    pf::RunLoopDriver driver;
    pf::FakeHttpServer primary;
    pf::FakeHttpServer backup;

    void SetUp() override {
        setenv("KM_INFO_TelvanLogHost", ("127.0.0.1:" + std::to_string(primary.port())).c_str(), 1);
        setenv("KM_INFO_TelvanBackupLogHost", ("127.0.0.1:" + std::to_string(backup.port())).c_str(), 1);
        pf::Bundle::resetMain();
        pf::DeviceProfile profile = pf::DeviceProfile::fromInfo();
        profile.machine = "iPhone6,2";
        profile.systemVersion = "7.0";
        pf::DeviceProfile::setCurrent(profile);
        setInterfaces({"en0"});
        TVStat::resetForTesting();
        primary.route("/app_logs", pf::FakeHttpServer::Response::text(200, reply(true)));
        backup.route("/app_logs", pf::FakeHttpServer::Response::text(200, reply(true)));
    }

    void TearDown() override {
        driver.waitUntilIdle();
        TVStat::resetForTesting();
        pf::NetworkInterfaces::setSource(nullptr);
        pf::DeviceProfile::resetCurrent();
        unsetenv("KM_INFO_TelvanLogHost");
        unsetenv("KM_INFO_TelvanBackupLogHost");
        pf::Bundle::resetMain();
    }

    // Crash handlers stay out of the test process; the crash tests install them in the processes they kill.
    void start(int policy, const std::string& version = "1.0") {
        TVStat::setCrashReportEnabled(false);
        TVStat::setAppVersion(version);
        TVStat::startWithAppkey(kAppKey, policy, "");
        driver.waitUntilIdle();
    }
    void post(const char* name) {
        pf::NotificationCenter::defaultCenter().postNotification(name);
        settle();
    }
    void becomeActive() { post(pf::UIApplicationDidBecomeActiveNotification); }
    void resignActive() { post(pf::UIApplicationWillResignActiveNotification); }
    void settle() {
        driver.waitUntilIdle();
        TVStatInternal::waitForSaves();
        driver.waitUntilIdle();
    }
    std::vector<std::shared_ptr<pf::Dictionary>> uploads(const pf::FakeHttpServer& server) const {
        std::vector<std::shared_ptr<pf::Dictionary>> out;
        for (const auto& request : server.requests())
            if (request.path == "/app_logs") out.push_back(uploadOf(request));
        return out;
    }
    std::size_t storedCount() const {
        std::lock_guard<std::recursive_mutex> guard(TVStatInternal::lock());
        auto& lists = TVStat::sharedInternal().lists;
        return lists.launches.size() + lists.terminates.size() + lists.events.size() + lists.errors.size() +
               lists.ekv.size();
    }
};

} // namespace telvan_test
