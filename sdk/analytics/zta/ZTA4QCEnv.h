#pragma once

#include <optional>
#include <string>

// The device and app environment that the session event reports, gathered once per process.
struct ZTA4QCEnv {
    static constexpr const char* kSdkVersion = "0.5.5";

    std::string platform;
    std::string os_version;
    std::string language;
    std::string resolution;
    std::string deviceid;
    std::optional<std::string> mccmnc;
    std::string timezone;
    std::string app_version;
    std::string sdk_version = kSdkVersion;
    std::string devicename;
    std::string modulename;
    std::optional<std::string> ifa;
    std::optional<std::string> ifv;

    // The environment of this device and app now.
    static ZTA4QCEnv gather();
};
