/*
 * Compresses a prepared batch, posts it and reports the result to the shared store. The batch text
 * must be set before the operation runs, since main does nothing without it.
 */
#include "sdk/analytics/telvan/TVANWorker.h"

#include "platform/foundation/Format.h"
#include "sdk/analytics/SynchronousPost.h"
#include "sdk/analytics/telvan/TVANUtil.h"
#include "sdk/analytics/telvan/TVStat.h"
#include "sdk/analytics/telvan/TVStatInternal.h"

void TVANWorker::main() {
    if (!json.empty()) postData();
}

void TVANWorker::postData() {
    // The backup address is tried when the primary returns false; a success stops the loop.
    for (bool backup : {false, true})
        if (postDataToServer(TVStat::serviceAddress(backup, kPath))) break;
    // The batch data is cleared before the running flag drops, because preparePerformJob may start
    // filling a new batch as soon as the flag is off.
    TVStat::sharedInternal().clearJobData();
    TVStat::setTelvanJobRunning(false);
}

// Name and version are escaped because spaces or slashes in them would blur the separators. The
// app key is sent as its MD5.
std::string TVANWorker::sdkHeader() {
    return pf::stringWithFormat("%@/%@ %@/%@ %@/%@ %@", TVANUtil::sdkTypeString(), TVANUtil::sdkVersionString(),
                                TVANUtil::urlEncode(TVANUtil::appDisplayNameString()),
                                TVANUtil::urlEncode(TVANUtil::appVersionString()), TVANUtil::deviceModelString(),
                                TVANUtil::osVersionString(), TVANUtil::md5Value(TVStat::sharedInstance().appKey()));
}

bool TVANWorker::postDataToServer(const std::string& url) {
    auto body = TVANUtil::deflatedData(json);
    if (body) {
        std::vector<std::pair<std::string, std::string>> headers = {
            {"Content-Type", "application/x-www-form-urlencoded"},
            {"X-Telvan-Sdk", sdkHeader()},
            {"Content-encoding", "deflate"}};
        SynchronousPostReply reply = synchronousPost(url, headers, *body, pf::URLRequest::kDefaultTimeoutInterval,
                                                     pf::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
        if (reply.received) {
            tvanLog("(Response Applog) %@", reply.body);
            // Success needs this exact body, whatever the HTTP status; even different spacing
            // counts as a failure.
            if (reply.body == kSuccessReply) {
                TVStat::sharedInternal().markJobDone();
                return true;
            }
        } else if (!reply.error.empty()) {
            tvanLog("(Error   Applog) %@", reply.error);
        }
    }
    // Reached on each failed attempt, including a failed compression, so it can run once per host.
    if (TVStat::reportPolicy() == 2) TVStat::sharedInternal().removeInstanceDataInJobData();
    return false;
}
