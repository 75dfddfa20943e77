// One HTTP request to the demo's media server on a fresh loopback connection, for the fixture's tests.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/UniqueFd.h"
#include "platform/testing/LoopbackConnection.h"
#include "platform/testing/RealTimeWait.h"

namespace demotest {

// Sends the request and answers the whole reply (the server closes the connection once it has answered).
inline std::string exchange(int port, const std::string& request) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_TRUE(pf::FileUtil::writeAll(fd, request));
    ::shutdown(fd, SHUT_WR);
    std::string reply;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        reply.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return reply;
}

// The reply's body: what follows the header.
inline std::string body(const std::string& reply) {
    auto end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

// A keep-alive HTTP/1.1 connection to the server on loopback: requests sent as they are, each reply read by its
// Content-Length. Every read gives up after a safety limit no working server reaches.
class HttpClient {
public:
    struct Reply {
        int status = 0; // 0: the connection ended, or nothing came within the safety limit
        std::string head;
        std::string body;
    };

    // `connect` false: the socket only, connected by connect() (a descriptor taken before they run out).
    explicit HttpClient(int port, bool connectNow = true) : mPort(port) {
        if (connectNow) {
            mFd = pf::connectLoopback(static_cast<std::uint16_t>(port));
        } else {
            mFd.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        }
        pf::limitReads(mFd.get());
    }
    bool connect() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(mPort));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(mFd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    int fd() const { return mFd.get(); }
    void close() { mFd.reset(); }

    bool send(const std::string& bytes) { return pf::FileUtil::writeAll(mFd.get(), bytes); }
    Reply get(const std::string& path, const std::string& fields = {}) {
        send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + fields + "\r\n");
        return read();
    }
    Reply read() {
        Reply reply;
        std::size_t end;
        while ((end = mBuffer.find("\r\n\r\n")) == std::string::npos) {
            if (!fill()) return reply;
        }
        reply.head = mBuffer.substr(0, end + 4);
        const auto at = reply.head.find("Content-Length: ");
        const std::size_t length = at == std::string::npos ? 0 : std::strtoull(reply.head.c_str() + at + 16, nullptr, 10);
        while (mBuffer.size() < end + 4 + length) {
            if (!fill()) return reply;
        }
        reply.body = mBuffer.substr(end + 4, length);
        mBuffer.erase(0, end + 4 + length);
        reply.status = std::atoi(reply.head.c_str() + 9);
        return reply;
    }
    // Whether the server ends the connection (its end read, or a reset) within the safety limit.
    bool ended() {
        while (fill()) {
        }
        return mEnded;
    }

private:
    bool fill() {
        char buffer[65536];
        const ssize_t n = ::recv(mFd.get(), buffer, sizeof buffer, 0);
        if (n > 0) {
            mBuffer.append(buffer, static_cast<std::size_t>(n));
            return true;
        }
        mEnded = n == 0 || errno == ECONNRESET;
        return false;
    }

    int mPort;
    pf::UniqueFd mFd;
    std::string mBuffer;
    bool mEnded = false;
};

} // namespace demotest
