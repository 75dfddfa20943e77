#include "sdk/analytics/zta/ZTA4QCHttpTransport.h"

#include <mutex>

#include "platform/net/URLConnection.h"
#include "platform/net/URLRequest.h"

namespace {

// One synchronous load through the platform's URL connection.
class URLConnectionTransport : public ZTA4QCHttpTransport {
public:
    Reply post(const std::string& url, const Headers& headers, const std::string& body, double timeout) override {
        Reply reply;
        pf::URLRequest request = pf::URLRequest::requestWithURLString(url);
        if (!request.url()) return reply;
        request.setHTTPMethod("POST");
        request.setTimeoutInterval(timeout);
        for (const auto& [name, value] : headers)
            request.setValueForHTTPHeaderField(value, name);
        request.setHTTPBody(body);
        std::shared_ptr<pf::HTTPURLResponse> response;
        std::shared_ptr<pf::Error> error;
        auto data = pf::URLConnection::sendSynchronousRequest(request, &response, &error);
        if (!data || !response) return reply;
        reply.transportError = false;
        reply.status = response->statusCode();
        reply.contentEncoding = response->allHeaderFields().get("Content-Encoding");
        reply.body = std::move(*data);
        return reply;
    }
};

std::mutex& transportLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

std::shared_ptr<ZTA4QCHttpTransport>& installed() {
    static auto* transport = new std::shared_ptr<ZTA4QCHttpTransport>;
    return *transport;
}

} // namespace

std::shared_ptr<ZTA4QCHttpTransport> ZTA4QCHttpTransport::shared() {
    std::lock_guard<std::mutex> guard(transportLock());
    if (!installed()) installed() = std::make_shared<URLConnectionTransport>();
    return installed();
}

void ZTA4QCHttpTransport::setShared(std::shared_ptr<ZTA4QCHttpTransport> transport) {
    std::lock_guard<std::mutex> guard(transportLock());
    installed() = std::move(transport);
}
