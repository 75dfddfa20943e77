/*
 * Checks the sign-in packets without a network. Requests are encoded and compared as exact JSON
 * text, so the order of keys, the escaping and the omitted keys are all part of the expectation.
 * Replies are built by the registry from a dictionary or a bare status code, then checked for
 * their fields, their notification name and what building them did to the services. The fixture
 * fixes the clock, time zone, network interface and vendor identifier, because the bodies take the
 * age and the device keys from them.
 */
#include "core/network/NFWriteCache.h"
#include "core/packets/ZRPacketAutoLoginRecv.h"
#include "core/packets/ZRPacketAutoLoginSend.h"
#include "core/packets/ZRPacketCheckAccountRecv.h"
#include "core/packets/ZRPacketCheckAccountSend.h"
#include "core/packets/ZRPacketCheckUserRecv.h"
#include "core/packets/ZRPacketCheckUserSend.h"
#include "core/packets/ZRPacketCheckVersionRecv.h"
#include "core/packets/ZRPacketLoginRecv.h"
#include "core/packets/ZRPacketLoginSend.h"
#include "core/packets/ZRPacketRegisterRecv.h"
#include "core/packets/ZRPacketRegisterSend.h"
#include "core/packets/ZRPacketRegistry.h"
#include "core/packets/ZRPacketRetrievePasswordRecv.h"
#include "core/packets/ZRPacketRetrievePasswordSend.h"
#include "core/packets/ZRPacketThirdPartyLoginRecv.h"
#include "core/packets/ZRPacketThirdPartyLoginSend.h"
#include "core/services/ZRCoreServices.h"
#include "core/tests/support/RecordingServices.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/TimeZone.h"
#include "platform/testing/FakeClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

const char kClientId[] = "0F8E3C9A-1B2D-4E5F-8A7B-6C5D4E3F2A1B";

// Encodes the whole frame and cuts off the 12 header bytes, so a frame of 14 bytes leaves a body
// of two, such as {}. The cache must hold at least the header, or the subtraction would wrap
// around.
std::string bodyOf(const ZRPacketSendBase& packet) {
    NFWriteCache cache;
    packet.encodeToCache(cache);
    return std::string(reinterpret_cast<const char*>(cache.bytes()) + 12, cache.length() - 12);
}

// The registry takes a dictionary, so the text must have an object at its top level.
std::shared_ptr<pf::Dictionary> json(const std::string& text) {
    return pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(text));
}

class SignInPackets : public ::testing::Test {
protected:
    // The clock in use is remembered before it is replaced, because it is shared by the process
    // and TearDown has to put the same one back.
    void SetUp() override {
        previousClock = pf::Clock::shared();
        clock = std::make_shared<pf::FakeClock>(); // 2014-01-01 00:00:00 GMT
        pf::Clock::setShared(clock);
        pf::TimeZone::setDefault("GMT");
        setMac("lo"); // the loopback interface reads 00:00:00:00:00:00
        ZRCoreServices::setVendorIdentifier("VENDOR-1");
    }
    void TearDown() override {
        ::unsetenv("KM_INFO_ZRWiFiInterfaceName");
        // The bundle is reset after the variable is gone, so that a later reading does not pick up
        // the test's interface name.
        pf::Bundle::resetMain();
        pf::TimeZone::resetDefault();
        pf::Clock::setShared(previousClock);
    }
    // The variable is changed first and the bundle reset after it, so the next reading sees the
    // new name. The last argument of setenv lets a test replace the value SetUp has already set.
    static void setMac(const char* interfaceName) {
        ::setenv("KM_INFO_ZRWiFiInterfaceName", interfaceName, 1);
        pf::Bundle::resetMain();
    }

    RecordingServices services;
    std::shared_ptr<pf::Clock> previousClock;
    std::shared_ptr<pf::FakeClock> clock;
};

// Kept without braces so that it can close a longer body or, inside braces of its own, be the
// whole of it.
const std::string kDevice = R"("mac":"00:00:00:00:00:00","idfa":"VENDOR-1")";

} // namespace

// The account decides how much is written. Without it the password and the client id are left out
// too, and only the device keys remain. An account that is a number counts as missing. Without a
// client id both deviceId and agreeId go, while the account and password stay.
TEST_F(SignInPackets, AccountBodies) {
    struct Case {
        std::shared_ptr<pf::Dictionary> info;
        bool withClientId;
        std::string body;
    } cases[] = {
        {pf::dict({{"KMAccount", pf::str("13800000000")}, {"KMPassword", pf::str("E10ADC39")}}), true,
         std::string(R"({"userName":"13800000000","pwd":"E10ADC39","deviceId":")") + kClientId + R"(","agreeId":3,)" +
             kDevice + "}"},
        {pf::dict({{"KMAccount", pf::str("13800000000")}, {"KMPassword", pf::str("E10ADC39")}}), false,
         R"({"userName":"13800000000","pwd":"E10ADC39",)" + kDevice + "}"},
        {pf::dict({{"KMPassword", pf::str("E10ADC39")}}), true, "{" + kDevice + "}"},
        {pf::dict({{"KMAccount", pf::num(5)}, {"KMPassword", pf::str("x")}}), true, "{" + kDevice + "}"},
    };
    for (const auto& c : cases) {
        // Automatic login must write the same body as the plain one, so both run through the same
        // cases. The printed command id tells which of them failed.
        for (std::shared_ptr<ZRPacketLoginSend> packet :
             {ZRPacketLoginSend::create(),
              std::static_pointer_cast<ZRPacketLoginSend>(ZRPacketAutoLoginSend::create())}) {
            packet->setAuthorizationInfo(c.info);
            if (c.withClientId) packet->setClientID(std::string(kClientId));
            EXPECT_EQ(bodyOf(*packet), c.body) << packet->commandId();
        }
    }
}

// One packet is encoded three times while the device settings change around it, so mac and idfa
// are read at encoding time and not when the packet is made. Each is omitted on its own: an
// unknown interface drops only mac, a missing vendor identifier only idfa.
TEST_F(SignInPackets, DeviceKeysAreLeftOutEachAlone) {
    auto packet = ZRPacketLoginSend::create();
    packet->setAuthorizationInfo(pf::dict({{"KMAccount", pf::str("a")}}));
    setMac("no-such-if0");
    EXPECT_EQ(bodyOf(*packet), R"({"userName":"a","idfa":"VENDOR-1"})");
    ZRCoreServices::setVendorIdentifier(std::nullopt);
    EXPECT_EQ(bodyOf(*packet), R"({"userName":"a"})");
    setMac("lo");
    EXPECT_EQ(bodyOf(*packet), R"({"userName":"a","mac":"00:00:00:00:00:00"})");
}

// The sex is given as the text "2" but written as the number 2, and the slashes of the avatar
// address are escaped. A change in either would alter the body although the account data stayed
// the same.
TEST_F(SignInPackets, RegisterBodies) {
    auto full = pf::dict({{"KMAccount", pf::str("a@b.c")},
                          {"KMPassword", pf::str("P")},
                          {"username", pf::str("Nick")},
                          {"headurl", pf::str("http://x/a.png")},
                          {"sex", pf::str("2")}});
    auto packet = ZRPacketRegisterSend::create();
    packet->setAuthorizationInfo(full);
    packet->setClientID(std::string(kClientId));
    EXPECT_EQ(bodyOf(*packet),
              std::string(R"({"userName":"a@b.c","pwd":"P","petName":"Nick","pic":"http:\/\/x\/a.png",)") +
                  R"("sex":2,"deviceId":")" + kClientId + R"(","agreeId":3,)" + kDevice + "}");
    // Without an avatar the list ends after the nick name: sex, the device id and agreeId go too.
    auto noAvatar = ZRPacketRegisterSend::create();
    noAvatar->setAuthorizationInfo(
        pf::dict({{"KMAccount", pf::str("a@b.c")}, {"KMPassword", pf::str("P")}, {"username", pf::str("Nick")}}));
    noAvatar->setClientID(std::string(kClientId));
    EXPECT_EQ(bodyOf(*noAvatar), R"({"userName":"a@b.c","pwd":"P","petName":"Nick",)" + kDevice + "}");
}

TEST_F(SignInPackets, OtherPlatformBodies) {
    // 2014-01-01: born 1990-06-15 gives 23 whole years.
    const long long born = 645408000; // 1990-06-15 00:00:00 GMT
    auto packet = ZRPacketThirdPartyLoginSend::create();
    packet->setAuthorizationInfo(pf::dict({{"userType", pf::str("qq")},
                                           {"media_uid", pf::str("UID9")},
                                           {"username", pf::str(" a:b c: ")},
                                           {"headurl", pf::str("http://h")},
                                           {"birthday", pf::num(born)},
                                           {"sex", pf::num(1)}}));
    packet->setClientId(std::string(kClientId));
    // Colons become bars and spaces are removed, also inside the name: " a:b c: " turns into
    // "a|bc|".
    EXPECT_EQ(packet->nickName(), "a|bc|");
    EXPECT_EQ(packet->age(), 23u);
    EXPECT_EQ(bodyOf(*packet),
              std::string(R"({"userName":"UID9","userType":"qq","petName":"a|bc|","pic":"http:\/\/h",)") +
                  R"("sex":1,"age":23,"deviceId":")" + kClientId + R"(","agreeId":3,)" + kDevice + "}");

    // With neither name nor avatar, petName is still written as an empty string and the list stops
    // there. The age falls back to 20 but is not sent.
    auto nameless = ZRPacketThirdPartyLoginSend::create();
    nameless->setAuthorizationInfo(pf::dict({{"userType", pf::str("sina")}, {"media_uid", pf::str("U")}}));
    EXPECT_EQ(nameless->nickName(), "");
    EXPECT_EQ(nameless->age(), 20u);
    EXPECT_EQ(bodyOf(*nameless), R"({"userName":"U","userType":"sina","petName":"",)" + kDevice + "}");

    struct AgeCase {
        long long birthday;
        std::uint32_t age;
    } ages[] = {{0, 20}, {-5, 20}, {1356998400, 1} /* 2013-01-01 */, {1357084800, 0} /* 2013-01-02 */};
    for (const auto& a : ages)
        EXPECT_EQ(ZRPacketThirdPartyLoginSend::ageFromBirthday(a.birthday), a.age) << a.birthday;
}

TEST_F(SignInPackets, AccountCheckBodies) {
    auto check = ZRPacketCheckAccountSend::create();
    check->setAccount("a@b.c");
    check->setNickName("Nick");
    EXPECT_EQ(bodyOf(*check), R"({"userName":"a@b.c","petName":"Nick"})");
    auto user = ZRPacketCheckUserSend::create();
    user->setType(2);
    user->setName("Nick");
    EXPECT_EQ(bodyOf(*user), R"({"type":2,"name":"Nick"})");
    // Nothing was set on this packet, so it writes an empty object and not empty fields.
    auto reset = ZRPacketRetrievePasswordSend::create();
    EXPECT_EQ(bodyOf(*reset), "{}");
}

// Each reply is made twice, once from a status 0 dictionary and once from the local status 302,
// since the name depends on the status. Commands 1 and 31 share their names, so a listener does
// not see which kind of login ran. Command 56 uses one name for both results, and its listeners
// have to read the status.
TEST_F(SignInPackets, NotificationNames) {
    struct Case {
        std::uint32_t command;
        const char* ok;
        const char* failed;
    } cases[] = {
        {1, "kLoginOK", "kLoginFailed"},
        {2, "kRegisterOK", "kRegisterFail"},
        {31, "kLoginOK", "kLoginFailed"},
        {37, "kCheckVersionOK", "kCheckVersionFailed"},
        {39, "kThirdPartyLoginOK", "kThirdPartyLoginFailed"},
        {3, "kRetrievePasswordOK", "kRetrievePasswordFailed"},
        {40, "kCheckAccountOK", "kCheckAccountFailed"},
        {56, "kCheckUserResponse", "kCheckUserResponse"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZRPacketRegistry::replyWithDictionary(c.command, json(R"({"response_header":{"status":0}})"))
                      ->notificationName(),
                  c.ok);
        EXPECT_EQ(ZRPacketRegistry::replyWithStatusCode(c.command, 302, nullptr)->notificationName(), c.failed);
    }
    // For these commands a reply object is still returned, but it has no name, so there is nothing
    // to announce.
    for (std::uint32_t silent : {16u, 404u})
        EXPECT_FALSE(ZRPacketRegistry::replyWithStatusCode(silent, 302, nullptr)->notificationName());
}

// Building the reply is itself what reports the user and the music list to the services; no
// further call is made here. A status other than 0 reports nothing. An empty userInfo is refused
// for command 1 but accepted for command 2, and command 31 marks the user authorized without
// passing on the music list.
TEST_F(SignInPackets, OnlyAcceptedSignInsMarkTheUserAuthorized) {
    const std::string user = R"("userInfo":{"userId":7,"isRegit":true})";
    const std::string music = R"("musicList":[{"mid":1,"name":"a","url":"u"}])";
    struct Case {
        std::uint32_t command;
        std::string text;
        std::size_t authorized;
        std::size_t musicLists;
    } cases[] = {
        {1, R"({"response_header":{"status":0},"response":{)" + user + "," + music + "}}", 1, 1},
        {1, R"({"response_header":{"status":201},"response":{)" + user + "}}", 0, 0},
        {1, R"({"response_header":{"status":0},"response":{"userInfo":{},"musicList":[]}})", 0, 0},
        {39, R"({"response_header":{"status":0},"response":{)" + user + "," + music + "}}", 1, 1},
        {39, R"({"response_header":{"status":7},"response":{)" + user + "}}", 0, 0},
        {2, R"({"response_header":{"status":0},"response":{"userInfo":{}}})", 1, 0},
        {2, R"({"response_header":{"status":3},"response":{)" + user + "}}", 0, 0},
        {31, R"({"response_header":{"status":0},"response":{)" + user + "," + music + "}}", 1, 0},
        {31, R"({"response_header":{"status":0},"response":{"userInfo":"not an object"}})", 0, 0},
    };
    for (const auto& c : cases) {
        // Built anew for each case so that the counts start at zero, and destroyed at the end of
        // the round, before the fixture's own services.
        RecordingServices fresh;
        auto reply = ZRPacketRegistry::replyWithDictionary(c.command, json(c.text));
        // A refused or incomplete sign-in still yields a reply object; only its effect on the
        // services is missing.
        ASSERT_TRUE(reply) << c.text;
        EXPECT_EQ(fresh.hub->authorizedCount(), c.authorized) << c.command << " " << c.text;
        EXPECT_EQ(fresh.music->lists.size(), c.musicLists) << c.command << " " << c.text;
        if (c.authorized) {
            // The accepted case of command 2 has an empty userInfo, so its missing userId reads as
            // 0.
            EXPECT_EQ(fresh.hub->authorized[0]->intForKey("userId"), c.command == 2 ? 0 : 7);
        }
    }
    // The cast is unchecked and relies on the registry making this type for command 39. The
    // isRegit flag in the user data is what isNewUser reports.
    auto third = std::static_pointer_cast<ZRPacketThirdPartyLoginRecv>(ZRPacketRegistry::replyWithDictionary(
        39, json(R"({"response_header":{"status":0},"response":{)" + user + "}}")));
    EXPECT_TRUE(third->isNewUser());
}

// The version is accepted only as text. The number 12 gives no version at all, not "12", so a
// caller has to be ready for a successful reply without one.
TEST_F(SignInPackets, CheckVersionReadsVersionAndText) {
    auto reply = std::static_pointer_cast<ZRPacketCheckVersionRecv>(ZRPacketRegistry::replyWithDictionary(
        37, json(R"({"response_header":{"status":0},"response":{"version":"1.2.0","description":"New"}})")));
    EXPECT_EQ(reply->version(), "1.2.0");
    EXPECT_EQ(reply->detail(), "New");
    auto wrong = std::static_pointer_cast<ZRPacketCheckVersionRecv>(ZRPacketRegistry::replyWithDictionary(
        37, json(R"({"response_header":{"status":0},"response":{"version":12}})")));
    EXPECT_FALSE(wrong->version());
}
