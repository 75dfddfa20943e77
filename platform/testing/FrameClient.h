#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/UniqueFd.h"
#include "platform/testing/FakeAppServer.h"
#include "platform/testing/LoopbackConnection.h"
#include "platform/testing/RealTimeWait.h"

namespace pf {

// A plain blocking client of the app server's frames, for tests: a 12-byte header of three little-endian 32-bit
// integers (whole length, command, request id), then the JSON body.
class FrameClient {
public:
    explicit FrameClient(std::uint16_t port) : mFd(connectLoopback(port)) {
        mConnected = static_cast<bool>(mFd);
        EXPECT_TRUE(mConnected) << "no app server on port " << port;
        // A safety limit for a reply that never comes, not a timing assumption.
        limitReads(mFd.get());
    }
    bool connected() const { return mConnected; }

    void send(std::uint32_t command, std::uint32_t rid, const std::string& body) {
        EXPECT_TRUE(FileUtil::writeAll(mFd.get(), FakeAppServer::frame(command, rid, body)));
    }
    // Bytes as they are, in one write: several frames at once, or a crafted header.
    void sendRaw(const std::string& bytes) { EXPECT_TRUE(FileUtil::writeAll(mFd.get(), bytes)); }

    // The next frame's command, request id and body; command 0 when none came within the safety limit.
    struct Reply {
        std::uint32_t command = 0;
        std::uint32_t rid = 0;
        std::string body;
    };
    Reply receive() {
        Reply reply;
        if (!fill(12)) {
            return reply;
        }
        const std::uint32_t length = word(0);
        if (length < 12 || !fill(length)) {
            return reply;
        }
        reply.command = word(4);
        reply.rid = word(8);
        reply.body = mInput.substr(12, length - 12);
        mInput.erase(0, length);
        return reply;
    }
    // The next frame as "command/rid body"; "" when none came.
    std::string next() {
        Reply reply = receive();
        return reply.command == 0 ? std::string()
                                  : std::to_string(reply.command) + "/" + std::to_string(reply.rid) + " " + reply.body;
    }
    // Sends a frame and waits for its reply.
    std::shared_ptr<Dictionary> ask(std::uint32_t command, std::uint32_t rid, const std::string& body) {
        send(command, rid, body);
        Reply reply = receive();
        EXPECT_EQ(reply.command, command);
        EXPECT_EQ(reply.rid, rid);
        return as<Dictionary>(PlatformJson::JSONObjectWithData(reply.body));
    }

private:
    // Reads until `count` bytes are buffered; false when the connection ends or the limit passes first.
    bool fill(std::size_t count) {
        char buffer[4096];
        while (mInput.size() < count) {
            const ssize_t n = ::recv(mFd.get(), buffer, sizeof buffer, 0);
            if (n <= 0) {
                return false;
            }
            mInput.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
    std::uint32_t word(std::size_t at) const {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= static_cast<std::uint32_t>(static_cast<unsigned char>(mInput[at + i])) << (8 * i);
        }
        return v;
    }

    UniqueFd mFd;
    bool mConnected = false;
    std::string mInput;
};

} // namespace pf
