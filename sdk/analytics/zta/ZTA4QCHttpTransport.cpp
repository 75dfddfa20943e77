/*
 * Posts through the platform by default and lets another transport be installed in its place. One
 * lock guards the installed pointer, which is filled at the first shared() call. Callers get their
 * own shared pointer, so replacing the transport does not end a post in progress.
 */
#include "sdk/analytics/zta/ZTA4QCHttpTransport.h"

#include <mutex>

#include "sdk/analytics/SynchronousPost.h"

namespace {

// One synchronous load through the platform's URL connection.
class URLConnectionTransport : public ZTA4QCHttpTransport {
public:
    Reply post(const std::string& url, const Headers& headers, const std::string& body, double timeout) override {
        Reply reply;
        SynchronousPostReply answer = synchronousPost(url, headers, body, timeout);
        // A fresh Reply already has transportError set, so returning it unchanged reports that no
        // answer came.
        if (!answer.received) return reply;
        reply.transportError = false;
        reply.status = answer.status;
        reply.contentEncoding = answer.headers.get("Content-Encoding");
        reply.body = std::move(answer.body);
        return reply;
    }
};

std::mutex& transportLock() {
    // Allocated and not destroyed, so threads still posting while the process exits find the lock
    // intact.
    static auto* lock = new std::mutex;
    return *lock;
}

// The reference may be read or written only while transportLock() is held.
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
