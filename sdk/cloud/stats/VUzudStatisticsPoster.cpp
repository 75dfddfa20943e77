/*
 * Posts one already packed statistics body to the receiver and waits for the answer. sendLogData
 * gets the address from the bundle's Info value, lets createUrlRequest turn it into a request,
 * fills in header, method and body, and blocks until a reply or an error is there. Nothing is kept
 * between calls.
 */
#include "sdk/cloud/stats/VUzudStatisticsPoster.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/net/URL.h"
#include "platform/net/URLConnection.h"
#include "sdk/cloud/core/NimbraLog.h"

std::string VUzudStatisticsPoster::receiverURL() {
    return "http://" + pf::Bundle::main()->infoString(kReceiverHostKey) + "/pushlog";
}

// Gives nothing when there is no address or when the escaped text makes no URL, so the result must
// be checked before headers are set on it.
std::optional<pf::URLRequest>
VUzudStatisticsPoster::createUrlRequest(const std::optional<std::string>& urlString) const {
    if (!urlString) {
        return std::nullopt;
    }
    auto url = pf::URL::create(pf::percentEscape(*urlString));
    if (!url) {
        return std::nullopt;
    }
    return pf::URLRequest(url, pf::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kTimeout);
}

VUzudStatisticsResponse VUzudStatisticsPoster::sendLogData(const std::string& body) {
    VUzudStatisticsResponse response;
    auto request = createUrlRequest(receiverURL());
    if (!request) {
        return response;
    }
    request->setValueForHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
    request->setHTTPMethod("POST");
    request->setHTTPBody(body);
    NIMBRA_LOG("push request body: " + nimbra::redacted(body));
    std::shared_ptr<pf::HTTPURLResponse> reply;
    std::shared_ptr<pf::Error> error;
    auto data = pf::URLConnection::sendSynchronousRequest(*request, &reply, &error);
    if (reply) {
        NIMBRA_LOG("Status code: " + std::to_string(reply->statusCode()));
    }
    // An error takes precedence over data: the reply text is looked at only when the connection
    // reported none.
    if (error) {
        response.errorCode = static_cast<int>(error->code());
        response.errorMessage = error->localizedDescription();
        NIMBRA_LOG("get update pb log error code: " + std::to_string(response.errorCode) +
                   " with error message: " + *response.errorMessage);
    } else if (data && data->starts_with("ok")) {
        response.errorCode = 0;
    }
    return response;
}
