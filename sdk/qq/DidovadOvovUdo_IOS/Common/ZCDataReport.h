#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

namespace pf {
class Dictionary;
}

// The SDK's reporting facade: numbered action reports to the platform's report interface, and the analytics SDK
// (started for the application, switched by the policy, counting open-API uses, naming the account). The "js_"
// operations are the script's natives of the namespace "sdk_reportUtils", which the login session registers.
class ZCDataReport {
public:
    static constexpr const char* kReportPath = "/report/report";
    // The Info key of the report host ("http://host[:port]").
    static constexpr const char* kReportHostInfoKey = "ZCReportHost";
    static constexpr const char* kDefaultVersion = "ios.SDK.1.8";
    static constexpr const char* kScriptNamespace = "sdk_reportUtils";

    static bool reportData(int type, const pf::Id& action, const std::optional<std::string>& appid,
                           const std::optional<std::string>& ver);
    static bool reportDataWithTime(int type, const pf::Id& action, const std::optional<std::string>& appid,
                                   double timeInterval, const std::optional<std::string>& ver);
    static bool reportBonuliData(const pf::Id& action, const std::optional<std::string>& appid,
                                 const std::optional<std::string>& ver);
    static bool reportBonuliDataWithTime(const pf::Id& action, const std::optional<std::string>& appid,
                                         double timeInterval, const std::optional<std::string>& ver);
    static void ztaStart(const std::string& appid);
    // The analytics start settings (period 1440 minutes, strategy 5, channel "ROVevevir") and the start with the
    // application key, as the analytics SDK applies them.
    static void start4ROVevevir(const std::string& appid);
    static void ztaSetEnable(bool enable);
    static void ztaReportApi(const std::string& name);
    static void ztaSetAccount(const std::string& account);
    static void http(const std::shared_ptr<pf::Dictionary>& params);

    static void js_ztaStart(const std::string& appid);
    static void js_ztaSetEnable(bool enable);
    static void js_ztaReportApi(const std::string& event, const std::string& arrayStr);
    static void js_ztaSetAccount(const std::string& account);
    static bool js_reportData() { return true; }
    static bool js_reportDataWithTime() { return true; }
    static void js_trackCustomKVEvent(const std::string& event, const std::shared_ptr<pf::Dictionary>& props);
    static void js_trackCustomBeginKVEvent(const std::string& event, const std::shared_ptr<pf::Dictionary>& props);
    static void js_trackCustomEndKVEvent(const std::string& event, const std::shared_ptr<pf::Dictionary>& props);
    static void js_reportError(const pf::Id&) {}

private:
    static bool send(const pf::Id& action, const std::optional<std::string>& appid,
                     const std::optional<std::string>& ver, std::optional<double> timeInterval);
};
