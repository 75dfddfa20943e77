/*
 * Sends action reports as GET requests without a delegate and forwards analytics calls to ZTA4QC.
 * The report operations meet in send, which builds the parameters, and http, which starts the
 * request and holds it in a process-wide list while it loads. ztaStart, ztaReportApi and
 * ztaSetAccount go on only when ConfigManager has reporting enabled; the "js_" operations forward
 * without reading that flag.
 */
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZCDataReport.h"

#include <cmath>

#include "platform/foundation/Array.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/String.h"
#include "sdk/analytics/zta/ZTA4QC.h"
#include "sdk/analytics/zta/ZTA4QCConfig.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ConfigManager.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZozirovRequest/ZozirovRequest.h"

namespace {

// Reports run with no delegate; each request lives until its connection ends.
std::vector<std::shared_ptr<ZozirovRequest>>& runningReports() {
    // Built on first use and guarded by no lock, so calls of http must not overlap on different
    // threads.
    static std::vector<std::shared_ptr<ZozirovRequest>> reports;
    return reports;
}

} // namespace

bool ZCDataReport::reportData(int type, const pf::Id& action, const std::optional<std::string>& appid,
                              const std::optional<std::string>& ver) {
    // Only type 0 sends a report; for another type nothing goes out and the result is still true.
    return type == 0 ? reportBonuliData(action, appid, ver) : true;
}

bool ZCDataReport::reportDataWithTime(int type, const pf::Id& action, const std::optional<std::string>& appid,
                                      double timeInterval, const std::optional<std::string>& ver) {
    return type == 0 ? reportBonuliDataWithTime(action, appid, timeInterval, ver) : true;
}

bool ZCDataReport::reportBonuliData(const pf::Id& action, const std::optional<std::string>& appid,
                                    const std::optional<std::string>& ver) {
    return send(action, appid, ver, std::nullopt);
}

bool ZCDataReport::reportBonuliDataWithTime(const pf::Id& action, const std::optional<std::string>& appid,
                                            double timeInterval, const std::optional<std::string>& ver) {
    return send(action, appid, ver, timeInterval);
}

bool ZCDataReport::send(const pf::Id& action, const std::optional<std::string>& appid,
                        const std::optional<std::string>& ver, std::optional<double> timeInterval) {
    auto actionId = pf::as<pf::String>(action);
    // False means the action was not a string. True means only that a request was started, not
    // that it arrived.
    if (!actionId) return false;
    auto params = pf::MutableDictionary::create();
    if (appid) params->setObject(pf::String::create(*appid), "strValue");
    params->setObject(actionId, "nValue");
    // A missing version gets the default, while an empty one is sent as it is.
    params->setObject(pf::String::create(ver.value_or(kDefaultVersion)), "qver");
    // NaN and infinity have no integer form and casting them would be undefined, so "elt" is left
    // out for them; 12.9 is sent as "12".
    if (timeInterval && std::isfinite(*timeInterval)) {
        params->setObject(pf::String::create(std::to_string(static_cast<long long>(std::trunc(*timeInterval)))), "elt");
    }
    params->setObject(pf::String::create("0"), "tag");
    http(params);
    return true;
}

void ZCDataReport::http(const std::shared_ptr<pf::Dictionary>& params) {
    std::string host = pf::Bundle::main()->infoString(kReportHostInfoKey);
    auto request = ZozirovRequest::getRequestWithParams(params, "GET", nullptr, host + kReportPath);
    auto& reports = runningReports();
    // Ended requests are swept out when the next report starts, so the last one stays in the list
    // until then.
    std::erase_if(reports, [](const std::shared_ptr<ZozirovRequest>& r) { return !r->loading(); });
    request->connect();
    // Without this entry the local pointer would be the last owner, and the request's destructor
    // would cancel the connection on return. A request that is already over needs no owner.
    if (request->loading()) reports.push_back(request);
}

void ZCDataReport::ztaStart(const std::string& appid) {
    if (ConfigManager::GetInstance()->isDataReportEnable()) start4ROVevevir(appid);
}

void ZCDataReport::start4ROVevevir(const std::string& appid) {
    ZTA4QC::start4ROVevevir(appid);
}

void ZCDataReport::ztaSetEnable(bool enable) {
    ZTA4QCConfig::getInstance().setStatEnable(enable);
}

void ZCDataReport::ztaReportApi(const std::string& name) {
    auto manager = ConfigManager::GetInstance();
    manager->updateConfig();
    if (manager->isDataReportEnable())
        ZTA4QC::trackCustomEvent(std::string("requireApi"), pf::Array::create({pf::String::create(name)}));
}

void ZCDataReport::ztaSetAccount(const std::string& account) {
    if (ConfigManager::GetInstance()->isDataReportEnable()) ZTA4QC::reportQQ(account);
}

void ZCDataReport::js_ztaStart(const std::string& appid) {
    start4ROVevevir(appid);
}

void ZCDataReport::js_ztaSetEnable(bool enable) {
    ztaSetEnable(enable);
}

void ZCDataReport::js_ztaReportApi(const std::string& event, const std::string& arrayStr) {
    // The configuration is refreshed as in ztaReportApi, but the event goes out whatever the flag
    // says. The array text is passed on unparsed, as a single string argument.
    ConfigManager::GetInstance()->updateConfig();
    ZTA4QC::trackCustomEvent(event, pf::Array::create({pf::String::create(arrayStr)}));
}

void ZCDataReport::js_ztaSetAccount(const std::string& account) {
    ZTA4QC::reportQQ(account);
}

void ZCDataReport::js_trackCustomKVEvent(const std::string& event, const std::shared_ptr<pf::Dictionary>& props) {
    ZTA4QC::trackCustomKeyValueEvent(event, props);
}

void ZCDataReport::js_trackCustomBeginKVEvent(const std::string& event, const std::shared_ptr<pf::Dictionary>& props) {
    ZTA4QC::trackCustomKeyValueEventBegin(event, props);
}

void ZCDataReport::js_trackCustomEndKVEvent(const std::string& event, const std::shared_ptr<pf::Dictionary>& props) {
    ZTA4QC::trackCustomKeyValueEventEnd(event, props);
}
