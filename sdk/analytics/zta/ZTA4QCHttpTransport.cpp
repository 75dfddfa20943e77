#include "sdk/analytics/zta/ZTA4QCHttpTransport.h"

#include <mutex>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/net/HTTPMessage.h"
#include "platform/net/HTTPReadStream.h"
#include "platform/net/HTTPResponse.h"
#include "platform/net/InputStream.h"
#include "platform/net/URL.h"

namespace {

// One synchronous exchange over HTTPReadStream, run in a private mode of the calling thread's run loop.
class StreamTransport : public ZTA4QCHttpTransport {
public:
    Reply post(const std::string& url, const Headers& headers, const std::string& body, double timeout) override {
        Reply reply;
        auto message = pf::HTTPMessage::createRequest("POST", pf::URL::create(url), pf::HTTPMessage::kHTTPVersion1_1);
        if (!message) return reply;
        for (const auto& [name, value] : headers)
            message->setHeaderField(name, value);
        message->setHeaderField("Content-Length", std::to_string(body.size()));
        auto stream =
            pf::HTTPReadStream::create(message, pf::DataInputStream::create(std::make_shared<const std::string>(body)));
        static constexpr const char* kMode = "ZTA4QCHttpDispatcherMode";
        auto loop = pf::RunLoop::current();
        bool done = false;
        bool failed = false;
        stream->setClient(pf::HTTPReadStream::kEventHasBytesAvailable | pf::HTTPReadStream::kEventEndEncountered |
                              pf::HTTPReadStream::kEventErrorOccurred,
                          [&](pf::HTTPReadStream& s, pf::HTTPReadStream::Event event) {
                              if (event == pf::HTTPReadStream::kEventHasBytesAvailable) {
                                  std::uint8_t buffer[16384];
                                  long n;
                                  while ((n = s.read(buffer, sizeof buffer)) > 0)
                                      reply.body.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(n));
                              } else {
                                  failed = event == pf::HTTPReadStream::kEventErrorOccurred;
                                  done = true;
                              }
                          });
        bool timedOut = false;
        auto timer = pf::Timer::create(pf::Clock::currentTime() + timeout, 0, false, [&timedOut, loop](pf::Timer&) {
            timedOut = true;
            loop->stop(); // a timer alone does not end a run
        });
        loop->addTimer(timer, kMode);
        stream->scheduleInRunLoop(loop, kMode);
        stream->open();
        while (!done && !timedOut) {
            if (loop->runMode(kMode, pf::kDistantFuture) == pf::RunLoop::RunResult::Finished) break;
        }
        timer->invalidate();
        auto response = stream->responseHeader();
        stream->setClient(0, {});
        stream->close();
        stream->removeFromRunLoop();
        if (!done || failed || !response) {
            reply.body.clear();
            return reply;
        }
        reply.transportError = false;
        reply.status = response->statusCode();
        reply.contentEncoding = response->allHeaderFields().get("Content-Encoding");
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
    if (!installed()) installed() = std::make_shared<StreamTransport>();
    return installed();
}

void ZTA4QCHttpTransport::setShared(std::shared_ptr<ZTA4QCHttpTransport> transport) {
    std::lock_guard<std::mutex> guard(transportLock());
    installed() = std::move(transport);
}
