/*
 * Builds and sends a single blocking POST and folds the outcome into one reply value, so callers
 * test fields instead of handling platform objects.
 */
#include "sdk/analytics/telvan/TVANTransport.h"

#include "platform/foundation/Error.h"
#include "platform/net/URL.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLRequest.h"

TVANHTTPReply TVANTransport::post(const std::string& url, const Headers& headers, const std::string& body) {
    TVANHTTPReply reply;
    pf::URLRequest request(pf::URL::create(url), pf::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    // An unparsable address ends here, before any network use, with received still false.
    if (!request.url()) {
        reply.error = "bad address " + url;
        return reply;
    }
    request.setHTTPMethod("POST");
    for (const auto& [name, value] : headers)
        request.setValueForHTTPHeaderField(value, name);
    request.setHTTPBody(body);
    std::shared_ptr<pf::HTTPURLResponse> response;
    std::shared_ptr<pf::Error> error;
    auto data = pf::URLConnection::sendSynchronousRequest(request, &response, &error);
    // Data decides success, not the status: a 404 with a body is received with status 404.
    if (data) {
        reply.received = true;
        reply.status = response ? response->statusCode() : 0;
        reply.body = std::move(*data);
    } else if (error) {
        reply.error = error->description();
    }
    return reply;
}
