// Response heads and bodies come from any server. The input is a response read by an HTTP stream over a real
// loopback connection, in uneven pieces: either the raw bytes as they stand, or a fuzzed head with a body sent
// chunked and gzip-compressed (the chunk sizes fuzzed too), which is then inflated as the request layer does. The
// stream must end or fail with an error, never hang or crash.
#include "http/HTDataDecompressor.h"
#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/net/HTTPMessage.h"
#include "platform/net/HTTPReadStream.h"
#include "platform/net/HTTPResponse.h"
#include "platform/net/URL.h"
#include "platform/testing/FakeHttpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int gListener = -1;
std::string gURL;

// A fuzzed head (the input up to the first blank line), then the body chunked in fuzzed sizes.
std::string chunkedGzipResponse(const std::string& input) {
    const std::size_t blank = input.find("\n\n");
    const std::string head = input.substr(0, blank);
    const std::string rest = blank == std::string::npos ? std::string() : input.substr(blank + 2);
    const unsigned char sizes = rest.empty() ? 7 : static_cast<unsigned char>(rest[0]);
    const std::string body = pf::FakeHttpServer::gzip(rest);
    std::string out = "HTTP/1.1 200 OK\r\n";
    std::size_t at = 0;
    while (at < head.size()) { // one fuzzed header line per input line
        std::size_t end = head.find('\n', at);
        if (end == std::string::npos) end = head.size();
        out += head.substr(at, end - at) + "\r\n";
        at = end + 1;
    }
    out += "Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::size_t chunk = 1 + sizes % 61;
    for (at = 0; at < body.size(); at += chunk, chunk = 1 + (chunk * 7 + sizes) % 97) {
        const std::string piece = body.substr(at, chunk);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        out += size + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(gListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(gListener, 4) != 0 ||
        ::getsockname(gListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        std::abort();
    gURL = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/fuzz";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool structured = data[0] & 1;
    const std::string response = structured ? chunkedGzipResponse(input) : input;
    const std::size_t piece = 1 + data[0] / 2;

    auto message = pf::HTTPMessage::createRequest("GET", pf::URL::create(gURL), pf::HTTPMessage::kHTTPVersion1_1);
    auto stream = pf::HTTPReadStream::create(message);
    std::string body;
    bool done = false;
    stream->setClient(pf::HTTPReadStream::kEventHasBytesAvailable | pf::HTTPReadStream::kEventEndEncountered |
                          pf::HTTPReadStream::kEventErrorOccurred,
                      [&](pf::HTTPReadStream& s, pf::HTTPReadStream::Event event) {
                          if (event == pf::HTTPReadStream::kEventHasBytesAvailable) {
                              uint8_t buffer[4096];
                              long n;
                              while ((n = s.read(buffer, sizeof buffer)) > 0)
                                  body.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(n));
                          } else {
                              done = true;
                          }
                      });
    auto loop = pf::RunLoop::current();
    stream->scheduleInRunLoop(loop, pf::kDefaultRunLoopMode);
    if (!stream->open()) std::abort();
    const int peer = ::accept4(gListener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (peer < 0) std::abort();
    std::size_t sent = 0;
    bool shut = false;
    int passesAfterSent = 0;
    for (int pass = 0; pass < 1000000 && !done && passesAfterSent < 200; ++pass) {
        if (sent < response.size()) {
            const ssize_t n = ::send(peer, response.data() + sent, std::min(piece, response.size() - sent),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) sent += static_cast<std::size_t>(n);
        }
        if (sent == response.size()) {
            if (!shut) ::shutdown(peer, SHUT_WR);
            shut = true;
            ++passesAfterSent;
        }
        loop->runMode(pf::kDefaultRunLoopMode, pf::Clock::currentTime() + (shut ? 0.05 : 0));
    }
    if (!done) std::abort(); // the stream neither ended nor failed on a finished response
    stream->close();
    ::close(peer);
    auto head = stream->responseHeader();
    if (head && head->allHeaderFields().get("Content-Encoding") == "gzip") {
        std::shared_ptr<pf::Error> error;
        (void)HTDataDecompressor::uncompressData(body, &error);
    }
    if (structured && !body.empty() && stream->status() != pf::HTTPReadStream::Status::Error) {
        std::shared_ptr<pf::Error> error;
        bool ok = false;
        (void)HTDataDecompressor::uncompressData(body, &error, &ok);
    }
    return 0;
}
