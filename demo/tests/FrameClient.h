#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/testing/FakeAppServer.h"

namespace demotest {

// A client connection to the app server speaking its frames: a 12-byte header of three little-endian 32-bit
// integers (whole length, command, request id), then the JSON body.
class FrameClient {
public:
    explicit FrameClient(int port) : mFd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // A safety limit for a reply that never comes, not a timing assumption.
        timeval limit{10, 0};
        ::setsockopt(mFd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~FrameClient() { ::close(mFd); }
    FrameClient(const FrameClient&) = delete;
    FrameClient& operator=(const FrameClient&) = delete;

    void send(std::uint32_t command, std::uint32_t rid, const std::string& body) {
        EXPECT_TRUE(pf::FileUtil::writeAll(mFd, pf::FakeAppServer::frame(command, rid, body)));
    }

    // The next frame's command, request id and body; command 0 when none came.
    struct Reply {
        std::uint32_t command = 0;
        std::uint32_t rid = 0;
        std::string body;
    };
    Reply receive() {
        Reply reply;
        std::string header = read(12);
        if (header.size() < 12) return reply;
        auto word = [&](int i) {
            std::uint32_t v = 0;
            for (int b = 3; b >= 0; --b)
                v = (v << 8) | static_cast<unsigned char>(header[static_cast<size_t>(i * 4 + b)]);
            return v;
        };
        reply.command = word(1);
        reply.rid = word(2);
        reply.body = read(word(0) - 12);
        return reply;
    }

    // Sends a frame and waits for its reply.
    std::shared_ptr<pf::Dictionary> ask(std::uint32_t command, std::uint32_t rid, const std::string& body) {
        send(command, rid, body);
        Reply reply = receive();
        EXPECT_EQ(reply.command, command);
        EXPECT_EQ(reply.rid, rid);
        return pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(reply.body));
    }

private:
    std::string read(std::size_t count) {
        std::string bytes;
        char buffer[4096];
        while (bytes.size() < count) {
            const ssize_t n = ::read(mFd, buffer, std::min(sizeof buffer, count - bytes.size()));
            if (n <= 0) break;
            bytes.append(buffer, static_cast<size_t>(n));
        }
        return bytes;
    }

    int mFd;
};

} // namespace demotest
