/*
 * Sends one POST and holds the calling thread until pf::URLConnection answers or fails. The
 * outcome is folded into a single reply, where received tells the caller whether to read status,
 * headers and body, or error instead.
 */
#include "sdk/analytics/SynchronousPost.h"

#include "platform/foundation/Error.h"
#include "platform/net/URL.h"
#include "platform/net/URLConnection.h"

SynchronousPostReply synchronousPost(const std::string& url,
                                     const std::vector<std::pair<std::string, std::string>>& headers,
                                     const std::string& body, double timeout, pf::URLRequestCachePolicy cachePolicy) {
    SynchronousPostReply reply;
    pf::URLRequest request(pf::URL::create(url), cachePolicy, timeout);
    // An address that gives no URL ends here, before anything is sent, with received still false.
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
    // The status plays no part in this test: a 404 that comes with data and a response is still a
    // received reply.
    if (data && response) {
        reply.received = true;
        reply.status = response->statusCode();
        reply.headers = response->allHeaderFields();
        reply.body = std::move(*data);
    } else if (error) {
        reply.error = error->description();
    }
    return reply;
}
