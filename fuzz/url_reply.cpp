// Percent escapes come from URLs and form values other programs write, and a URL connection reads whatever a
// server answers: heads, bodies, chunked bodies and connections cut at any point.
#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/net/URL.h"
#include "platform/net/URLConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

// A loopback server that answers every connection with the current reply, then closes it (or resets it).
class ReplyServer {
public:
    ReplyServer() {
        mFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (mFd < 0 || ::bind(mFd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(mFd, 64) != 0 ||
            ::getsockname(mFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        mPort = ntohs(address.sin_port);
        std::thread([this] { serve(); }).detach();
    }
    int port() const { return mPort; }
    void setReply(std::string reply, bool reset, size_t pieces) {
        std::lock_guard<std::mutex> lock(mMutex);
        mReply = std::move(reply);
        mReset = reset;
        mPieces = pieces;
    }

private:
    void serve() {
        for (;;) {
            int client = ::accept4(mFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::string reply;
            bool reset;
            size_t pieces;
            {
                std::lock_guard<std::mutex> lock(mMutex);
                reply = mReply;
                reset = mReset;
                pieces = mPieces;
            }
            // The request head, then the reply in pieces.
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<size_t>(n));
            }
            size_t step = reply.size() / pieces + 1;
            for (size_t at = 0; at < reply.size(); at += step) {
                if (::send(client, reply.data() + at, std::min(step, reply.size() - at), MSG_NOSIGNAL) < 0) break;
            }
            if (reset) {
                linger hard{1, 0};
                ::setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            }
            ::close(client);
        }
    }
    int mFd = -1;
    int mPort = 0;
    std::mutex mMutex;
    std::string mReply;
    bool mReset = false;
    size_t mPieces = 1;
};

struct Outcome : pf::URLConnectionDelegate {
    void connectionDidReceiveData(pf::URLConnection&, const std::string& data) override { bytes += data.size(); }
    void connectionDidFinishLoading(pf::URLConnection&) override { done = true; }
    void connectionDidFailWithError(pf::URLConnection&, const std::shared_ptr<pf::Error>&) override { done = true; }
    size_t bytes = 0;
    bool done = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ReplyServer server;
    std::string_view text(reinterpret_cast<const char*>(data), size);

    // Escaping: what is escaped unescapes to itself; unescaping never fails on what escaping wrote.
    (void)pf::percentUnescapeBytes(text);
    (void)pf::percentUnescape(text);
    std::string escaped = pf::percentEscape(text, pf::kPercentEscapeReservedCharacters);
    if (pf::percentUnescapeBytes(escaped) != std::string(text)) std::abort();

    // The reply path: the first byte says how the connection ends and in how many pieces the reply comes.
    if (size == 0) return 0;
    server.setReply(std::string(text.substr(1)), (data[0] & 1) != 0, 1 + ((data[0] >> 1) & 7));
    std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    auto outcome = std::make_shared<Outcome>();
    auto connection = pf::URLConnection::create(pf::URLRequest::requestWithURLString(base + "/reply"), outcome, false);
    connection->scheduleInRunLoop(pf::RunLoop::current(), "FuzzMode");
    // Redirects stay on this server.
    int port = server.port();
    connection->setRedirectHook([port](pf::URLConnection&, const pf::URLRequest& next, const pf::HTTPURLResponse&) {
        return next.url()->host() == "127.0.0.1" && next.url()->effectivePort() == port;
    });
    connection->start();
    double limit = pf::Clock::currentTime() + 10;
    while (!outcome->done && pf::Clock::currentTime() < limit)
        pf::RunLoop::current()->runMode("FuzzMode", limit);
    if (!outcome->done) connection->cancel();
    return 0;
}
