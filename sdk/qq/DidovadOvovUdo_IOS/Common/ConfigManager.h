#pragma once

#include <memory>
#include <optional>
#include <string>

#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZozirovOAuthSession.h"

namespace pf {
class MutableDictionary;
}

class APIBase;
class APIResponse;

// The SDK's policy switches (whether data reporting and analytics are allowed, above all): built-in defaults,
// replaced by the switches saved in Documents/"ZCSdkConfig.plist", refreshed from the open platform's policy
// interface when the saved copy is older than the refresh period.
class ConfigManager : public APIBaseTarget, public std::enable_shared_from_this<ConfigManager> {
public:
    static constexpr const char* kFileName = "ZCSdkConfig.plist";
    static constexpr const char* kPolicyPath = "/qqconnectopen/openapi/policy_conf";
    // The Info key of the open platform's CGI host ("http://host[:port]").
    static constexpr const char* kCGIHostInfoKey = "ZCOpenCGIHost";

    static std::shared_ptr<ConfigManager> GetInstance();
    // Tests start again from a fresh singleton.
    static void resetInstanceForTesting();

    ConfigManager();
    void loadLocalConfig();
    void saveLocalConfig();
    void updateConfig();
    bool requestConfig();
    void requestConfigResponse(const std::shared_ptr<APIResponse>& response);
    bool isDataReportEnable() const;

    const std::shared_ptr<pf::MutableDictionary>& config() const { return mConfig; }
    void setConfig(std::shared_ptr<pf::MutableDictionary> config) { mConfig = std::move(config); }
    const std::optional<std::string>& appid() const { return mAppid; }
    void setAppid(std::optional<std::string> appid) { mAppid = std::move(appid); }
    const std::string& path() const { return mPath; }

private:
    static std::shared_ptr<pf::MutableDictionary> defaults();

    std::shared_ptr<pf::MutableDictionary> mConfig;
    std::optional<std::string> mAppid;
    std::string mPath;
    std::string mIosver;
    std::shared_ptr<APIBase> mApiRequest;
};
