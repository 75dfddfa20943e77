// Crash reporting of the facade (placeholder until the handlers land).
#include "platform/foundation/Lock.h"
#include "sdk/analytics/telvan/TVStat.h"
#include "sdk/analytics/telvan/TVStatInternal.h"
#include "sdk/analytics/telvan/TVStatState.h"

void TVStat::setCrashReportEnabled(bool enabled) {
    pf::LockGuard guard(TVStatInternal::lock());
    sharedInstance().state().crashReports = enabled;
}

bool TVStat::crashReportEnabled() {
    pf::LockGuard guard(TVStatInternal::lock());
    return sharedInstance().state().crashReports;
}

void TVStat::installUncaughtExceptionHandler() {}
void TVStat::saveCrashInfo(const std::string&, const std::string&, const std::string&) {}
void TVStat::loadCrashFile() {}
void TVStatInternal::error(const std::optional<std::string>&) {}
void TVStatInternal::updateErrorSupportInfo(const std::shared_ptr<pf::Dictionary>&) {}
