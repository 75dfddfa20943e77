/*
 * A test request and reply, and recorders for what a session does with them. TestSend goes out
 * under kTestCommand, and replies to it can become TestRecv while a TestReplyClass is alive.
 * RecordingPacketDelegate keeps each delivery and, given an EventLog, adds a line to it, while
 * envelope builds the reply text.
 */
#pragma once

#include "core/packets/ZRPacketRecvBase.h"
#include "core/packets/ZRPacketRegistry.h"
#include "core/packets/ZRPacketSendBase.h"
#include "core/packets/ZRPacketSendDelegate.h"
#include "platform/base/Thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A request of the kind the command catalogue defines, and its reply, under a command the core leaves free.
inline constexpr std::uint32_t kTestCommand = 9001;

class TestSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<TestSend> create(std::uint32_t flags = kResponsible | kAuthorizationRequired,
                                            std::uint32_t command = kTestCommand) {
        // The constructor is private, which std::make_shared could not reach, hence the plain new.
        return std::shared_ptr<TestSend>(new TestSend(command, flags));
    }

private:
    TestSend(std::uint32_t command, std::uint32_t flags) : ZRPacketSendBase(command, flags) {}
};

class TestRecv : public ZRPacketRecvBase {
public:
    // Any status but 0 gives the failure name, so a name is always returned.
    std::optional<std::string> notificationName() const override { return status() == 0 ? "kTestOK" : "kTestFailed"; }
};

// Registers TestRecv for kTestCommand while it lives.
struct TestReplyClass {
    TestReplyClass() { ZRPacketRegistry::registerReplyClass<TestRecv>(kTestCommand); }
    ~TestReplyClass() { ZRPacketRegistry::unregisterReplyClass(kTestCommand); }
};

// Records every reply delivered to it, with the thread it came on, into a shared event log.
struct EventLog {
    std::mutex lock;
    std::vector<std::string> events;
    void add(std::string event) {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(std::move(event));
    }
    std::vector<std::string> snapshot() {
        std::lock_guard<std::mutex> guard(lock);
        return events;
    }
};

struct RecordingPacketDelegate : ZRPacketSendDelegate {
    struct Delivery {
        std::shared_ptr<ZRPacketSendBase> packet;
        std::shared_ptr<ZRPacketRecvBase> reply;
        bool onMain = false;
    };
    std::mutex lock;
    std::vector<Delivery> deliveries;
    // Optional: when null, only deliveries is filled. Recorders sharing one log get their events
    // in a single order.
    std::shared_ptr<EventLog> log;

    void packetDidReceiveResponse(const std::shared_ptr<ZRPacketSendBase>& packet,
                                  const std::shared_ptr<ZRPacketRecvBase>& reply) override {
        std::lock_guard<std::mutex> guard(lock);
        deliveries.push_back({packet, reply, pf::Thread::isMainThread()});
        // The log's lock is taken while this delegate's is held; EventLog calls nothing back, so
        // the two cannot deadlock. A reply of status 0 to command 9001 logs "delegate 9001 0", a
        // null reply "delegate 9001 nil".
        if (log)
            log->add("delegate " + std::to_string(packet->commandId()) + " " +
                     (reply ? std::to_string(reply->status()) : std::string("nil")));
    }
    std::size_t count() {
        std::lock_guard<std::mutex> guard(lock);
        return deliveries.size();
    }
    // Returns a copy, so the caller can walk it while more deliveries arrive; the packets and
    // replies themselves are shared.
    std::vector<Delivery> all() {
        std::lock_guard<std::mutex> guard(lock);
        return deliveries;
    }
};

// The response is inserted as raw JSON, so a string value must bring its own quotes. envelope(0,
// "[1]") gives {"response_header":{"status":0,"errorInfo":"e"},"response":[1]}, and an empty
// response leaves the key out.
inline std::string envelope(int status, const std::string& response = {}) {
    std::string text = R"({"response_header":{"status":)" + std::to_string(status) + R"(,"errorInfo":"e"})";
    if (!response.empty()) text += R"(,"response":)" + response;
    return text + "}";
}
