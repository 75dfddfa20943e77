#include "sdk/analytics/telvan/TVANTransport.h"

#include <mutex>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HTTPMessage.h"
#include "platform/net/HTTPReadStream.h"
#include "platform/net/HTTPResponse.h"
#include "platform/net/InputStream.h"
#include "platform/net/URL.h"

namespace {

// The run-loop mode in which a request waits, so nothing else of the thread runs meanwhile.
constexpr const char* kWaitMode = "TVANTransportMode";

class StreamTransport : public TVANTransport {
public:
    TVANHTTPReply post(const std::string& url, const Headers& headers, const std::string& body) override {
        TVANHTTPReply reply;
        auto target = pf::URL::create(url);
        if (!target) {
            reply.error = "bad address " + url;
            return reply;
        }
        auto message = pf::HTTPMessage::createRequest("POST", target, pf::HTTPMessage::kHTTPVersion1_1);
        for (const auto& [name, value] : headers)
            message->setHeaderField(name, value);
        message->setHeaderField("Content-Length", std::to_string(body.size()));
        auto stream =
            pf::HTTPReadStream::create(message, pf::DataInputStream::create(std::make_shared<const std::string>(body)));
        bool done = false;
        stream->setClient(pf::HTTPReadStream::kEventHasBytesAvailable | pf::HTTPReadStream::kEventEndEncountered |
                              pf::HTTPReadStream::kEventErrorOccurred,
                          [&](pf::HTTPReadStream& s, pf::HTTPReadStream::Event event) {
                              if (event == pf::HTTPReadStream::kEventHasBytesAvailable) {
                                  uint8_t buffer[4096];
                                  long n;
                                  while ((n = s.read(buffer, sizeof buffer)) > 0)
                                      reply.body.append(reinterpret_cast<const char*>(buffer), n);
                              } else if (event == pf::HTTPReadStream::kEventEndEncountered) {
                                  auto head = s.responseHeader();
                                  reply.received = head != nullptr;
                                  reply.status = head ? head->statusCode() : 0;
                                  done = true;
                              } else {
                                  reply.error = s.error() ? s.error()->description() : "request failed";
                                  done = true;
                              }
                          });
        auto loop = pf::RunLoop::current();
        stream->scheduleInRunLoop(loop, kWaitMode);
        if (!stream->open()) {
            reply.error = "request could not start";
            return reply;
        }
        const double limit = pf::Clock::currentTime() + kDefaultTimeout;
        while (!done && pf::Clock::currentTime() < limit)
            loop->runMode(kWaitMode, limit, true);
        if (!done) reply.error = "The request timed out.";
        stream->close();
        stream->removeFromRunLoop();
        if (!reply.received) reply.body.clear();
        return reply;
    }
};

std::mutex gMutex;
std::shared_ptr<TVANTransport> gTransport;

} // namespace

std::shared_ptr<TVANTransport> TVANTransport::shared() {
    std::lock_guard<std::mutex> guard(gMutex);
    if (!gTransport) gTransport = std::make_shared<StreamTransport>();
    return gTransport;
}

void TVANTransport::setShared(std::shared_ptr<TVANTransport> transport) {
    std::lock_guard<std::mutex> guard(gMutex);
    gTransport = std::move(transport);
}
