/*
 * Checks the wire format and the bookkeeping of request and reply objects without a server or a
 * network thread. Requests are encoded through a write cache and compared byte by byte, then
 * tested for equality, time-out and matching against a reply header. Replies are built from JSON
 * envelopes or from a bare status code, and their announcement is followed through the main queue.
 * The last test adds a command to the process-wide registry and removes it again, because that
 * table outlives the test.
 */
#include "core/network/NFWriteCache.h"
#include "core/packets/NFPacketHeader.h"
#include "core/packets/ZRPacketAutoLoginSend.h"
#include "core/packets/ZRPacketCheckUserSend.h"
#include "core/packets/ZRPacketCheckVersionRecv.h"
#include "core/packets/ZRPacketCheckVersionSend.h"
#include "core/packets/ZRPacketErrorConditionRecv.h"
#include "core/packets/ZRPacketHeartbeatSend.h"
#include "core/packets/ZRPacketLoginSend.h"
#include "core/packets/ZRPacketLogoutSend.h"
#include "core/packets/ZRPacketRegistry.h"
#include "core/packets/ZRPacketRetrievePasswordSend.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/testing/NotificationRecorder.h"
#include "platform/testing/RunLoopDriver.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the bytes out, since the cache that holds them ends with this function.
Bytes encode(const ZRPacketSendBase& packet) {
    NFWriteCache cache;
    packet.encodeToCache(cache);
    return Bytes(cache.bytes(), cache.bytes() + cache.length());
}

std::shared_ptr<pf::Dictionary> json(const std::string& text) {
    return pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(text));
}

// A command of the catalogue, as later subsystems define them.
class ExclusiveSend : public ZRPacketSendBase {
public:
    // The flags decide the behaviour, not the class name: with 3 the equality table treats the
    // command as non-exclusive, and with 7, which adds bit 4, as exclusive.
    explicit ExclusiveSend(std::uint32_t command, std::uint32_t flags) : ZRPacketSendBase(command, flags) {}
};

class NamedRecv : public ZRPacketRecvBase {
public:
    std::optional<std::string> notificationName() const override { return status() == 0 ? "kNamedOK" : "kNamedFailed"; }
};

} // namespace

TEST(Packet, BodilessRequestIsTheBareHeader) {
    auto heartbeat = ZRPacketHeartbeatSend::create();
    heartbeat->setRid(100);
    // Three little-endian 32-bit fields: total length 12, command 0, then the rid, here 100.
    EXPECT_EQ(encode(*heartbeat), (Bytes{0x0C, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0}));
    // No rid has been set, so the last four bytes stay zero; command 16 sits at byte 4.
    EXPECT_EQ(encode(*ZRPacketLogoutSend::create()), (Bytes{0x0C, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(encode(*ZRPacketCheckVersionSend::create()).size(), 12u);
}

TEST(Packet, BodyFollowsTheHeaderAsCompactJson) {
    auto packet = ZRPacketRetrievePasswordSend::create();
    packet->setAccount("a@b.c");
    const Bytes bytes = encode(*packet);
    const std::string body = R"({"userName":"a@b.c"})";
    ASSERT_EQ(bytes.size(), 12 + body.size());
    // The length field counts the header too: 12 + 20 body bytes give 32. Looking at the first
    // byte alone is enough while the total stays below 256.
    EXPECT_EQ(bytes[0], 12 + body.size());
    EXPECT_EQ(bytes[4], 3);
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.end()), body);
}

TEST(Packet, FlagsOfTheSessionsOwnCommands) {
    struct Case {
        std::shared_ptr<ZRPacketSendBase> packet;
        std::uint32_t command, flags;
    } cases[] = {
        {ZRPacketHeartbeatSend::create(), 0, 2},     {ZRPacketLoginSend::create(), 1, 9},
        {ZRPacketLogoutSend::create(), 16, 8},       {ZRPacketAutoLoginSend::create(), 31, 9},
        {ZRPacketCheckVersionSend::create(), 37, 3}, {ZRPacketRetrievePasswordSend::create(), 3, 9},
        {ZRPacketCheckUserSend::create(), 56, 5},
    };
    // Flags are sums of bits: 9 is 8 + 1, 3 is 2 + 1. A fresh request has rid 0 until one is set.
    for (const auto& c : cases) {
        EXPECT_EQ(c.packet->commandId(), c.command);
        EXPECT_EQ(c.packet->flags(), c.flags) << c.command;
        EXPECT_EQ(c.packet->rid(), 0u);
    }
}

TEST(Packet, Equality) {
    auto make = [](std::uint32_t command, std::uint32_t flags, std::uint32_t rid) {
        auto p = std::make_shared<ExclusiveSend>(command, flags);
        p->setRid(rid);
        return p;
    };
    // Bit 8, present in 9 but not in 3, marks a key request. Two key requests are equal even
    // across commands, such as 1 and 31. With one key request or none, the command must match, and
    // so must the rid unless the command is exclusive: 101 and 102 differ under flags 3, while 101
    // and 0 are equal under flags 7.
    struct Case {
        std::shared_ptr<ZRPacketSendBase> a, b;
        bool equal;
        const char* what;
    } cases[] = {
        {ZRPacketLoginSend::create(), ZRPacketAutoLoginSend::create(), true, "key requests are all equal"},
        {make(5, 3, 101), make(5, 3, 102), false, "non-exclusive, different rids"},
        {make(5, 3, 0), make(5, 3, 0), true, "unsent requests of one command"},
        {make(5, 7, 101), make(5, 7, 0), true, "exclusive command"},
        {make(5, 3, 101), make(6, 3, 101), false, "different commands"},
        {make(1, 9, 0), make(1, 3, 0), true, "same command and rid, one key"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.a->isEqual(*c.b), c.equal) << c.what;
    auto same = make(5, 3, 1);
    EXPECT_TRUE(same->isEqual(*same));
    EXPECT_FALSE(pf::isEqual(std::static_pointer_cast<pf::Object>(same), nullptr));
}

TEST(Packet, TimesOutAtTheSixthTick) {
    // No clock is involved: each checkTimeout call itself counts as one tick, so asking twice in a
    // tick would age the request twice as fast.
    auto packet = ZRPacketCheckVersionSend::create();
    for (int tick = 1; tick <= 5; ++tick) {
        EXPECT_TRUE(packet->canResend()) << tick;
        EXPECT_FALSE(packet->checkTimeout()) << tick;
    }
    // After five calls the request may no longer be resent, yet it has not timed out; the sixth
    // call tips it over.
    EXPECT_FALSE(packet->canResend());
    EXPECT_FALSE(packet->isTimeout());
    EXPECT_TRUE(packet->checkTimeout());
    EXPECT_TRUE(packet->isTimeout());
    packet->resetTimeout();
    EXPECT_EQ(packet->routingTime(), 0);
}

TEST(Packet, CorrespondsToHeaderByCommandAndRid) {
    auto packet = std::make_shared<ExclusiveSend>(7, 3);
    packet->setRid(120);
    // The header's fields are length, command and rid. Command and rid must both match, so rid 120
    // under command 8 is refused.
    EXPECT_TRUE(packet->correspondsToHeader(NFPacketHeader{12, 7, 120}));
    EXPECT_FALSE(packet->correspondsToHeader(NFPacketHeader{12, 7, 121}));
    EXPECT_FALSE(packet->correspondsToHeader(NFPacketHeader{12, 8, 120}));
}

TEST(Packet, ReadsTheEnvelope) {
    // A missing or null header counts as status 0, but a header of another type, such as a string
    // or an array, yields no reply at all. Status may be a number or numeric text. The info comes
    // from successInfo at status 0 and from errorInfo otherwise, which is why an errorInfo without
    // a status reads as empty.
    struct Case {
        std::string text;
        bool built;
        std::uint32_t status;
        std::string info;
    } cases[] = {
        {R"({"response_header":{"status":"0"},"response":{"successInfo":"fine"}})", true, 0, "fine"},
        {R"({"response_header":{"status":5,"errorInfo":"bad name"}})", true, 5, "bad name"},
        {R"({"response":{"successInfo":"no header"}})", true, 0, ""},
        {R"({"response_header":{"errorInfo":"x"}})", true, 0, ""},
        {R"({"response_header":{"status":"301"}})", true, 301, ""},
        {R"({"response_header":null,"response":7})", true, 0, ""},
        {R"({"response_header":"broken"})", false, 0, ""},
        {R"({"response_header":[1,2]})", false, 0, ""},
    };
    for (const auto& c : cases) {
        auto reply = ZRPacketRecvBase::createWithDictionary<ZRPacketErrorConditionRecv>(json(c.text));
        ASSERT_EQ(reply != nullptr, c.built) << c.text;
        if (!reply) continue;
        EXPECT_EQ(reply->status(), c.status) << c.text;
        EXPECT_EQ(pf::stringValue(reply->responseInfo()), c.info) << c.text;
    }
    auto local = ZRPacketRecvBase::createWithStatusCode<ZRPacketCheckVersionRecv>(302);
    EXPECT_EQ(local->status(), 302u);
    EXPECT_FALSE(local->responseInfo());
    EXPECT_EQ(local->notificationName(), "kCheckVersionFailed");
}

TEST(Packet, AnnouncesFromTheMainQueueOnlyWithAName) {
    pf::RunLoopDriver driver;
    pf::NotificationRecorder recorder({});
    // This reply has no notification name, so posting it must leave no record; the count of one
    // after the drain shows that.
    auto silent = ZRPacketRecvBase::createWithStatusCode<ZRPacketErrorConditionRecv>(0);
    silent->postNotification();
    auto named = ZRPacketRecvBase::createWithStatusCode<NamedRecv>(0);
    named->postNotification();
    EXPECT_EQ(recorder.count(), 0u); // asynchronous
    driver.drainMain();
    ASSERT_EQ(recorder.count(), 1u);
    EXPECT_EQ(recorder.records()[0].name, "kNamedOK");
    EXPECT_EQ(recorder.records()[0].object, named);
    EXPECT_TRUE(recorder.records()[0].onMainThread);
}

TEST(Packet, RegistryKnowsTheSessionsCommandsAndTakesMore) {
    for (std::uint32_t command : {1u, 2u, 3u, 16u, 31u, 37u, 39u, 40u, 56u, 404u})
        EXPECT_TRUE(ZRPacketRegistry::hasReplyClass(command)) << command;
    for (std::uint32_t command : {0u, 63u, 9999u})
        EXPECT_FALSE(ZRPacketRegistry::hasReplyClass(command)) << command;
    // Without a registered class, no local reply can be built, and the caller gets null.
    EXPECT_FALSE(ZRPacketRegistry::replyWithStatusCode(63, 302, nullptr));

    std::shared_ptr<ZRPacketSendBase> seen;
    // Two factories per command: the first builds a reply from a received dictionary, the second
    // from a status code together with the request it answers.
    ZRPacketRegistry::registerReplyClass(
        9999,
        [](const std::shared_ptr<pf::Dictionary>& d) -> std::shared_ptr<ZRPacketRecvBase> {
            return ZRPacketRecvBase::createWithDictionary<NamedRecv>(d);
        },
        [&seen](std::uint32_t status,
                const std::shared_ptr<ZRPacketSendBase>& request) -> std::shared_ptr<ZRPacketRecvBase> {
            seen = request;
            return ZRPacketRecvBase::createWithStatusCode<NamedRecv>(status);
        });
    auto request = std::make_shared<ExclusiveSend>(9999, 3);
    auto local = ZRPacketRegistry::replyWithStatusCode(9999, 302, request);
    ASSERT_TRUE(local);
    EXPECT_EQ(local->notificationName(), "kNamedFailed");
    EXPECT_EQ(seen, request);
    auto received = ZRPacketRegistry::replyWithDictionary(9999, json(R"({"response_header":{"status":0}})"));
    ASSERT_TRUE(received);
    EXPECT_EQ(received->notificationName(), "kNamedOK");
    // The second factory holds a reference to the local variable seen, so it must be gone before
    // this test returns. A leftover entry would also break the check above that 9999 is unknown if
    // the test ran again in the same process.
    ZRPacketRegistry::unregisterReplyClass(9999);
    EXPECT_FALSE(ZRPacketRegistry::hasReplyClass(9999));
}
