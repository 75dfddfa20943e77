/*
 * Checks the command number and the JSON body that three request packets produce for given
 * settings. Most of the work is table driven: a case fills a fresh packet through its setters, and
 * the result is compared with a literal JSON text. Bodies are compared as parsed dictionaries, so
 * key order and spacing do not matter. The profile test also changes the shared position source
 * between packets, so there the order of the steps is part of what is tested.
 */
#include "core/commands/ZRPacketPopActivitiesSend.h"
#include "core/commands/ZRPacketUserProfileSend.h"
#include "core/commands/ZRPacketUserRecordsSend.h"
#include "core/services/ZRCoreServices.h"
#include "core/tests/commands/CommandTestKit.h"

namespace {

// Goes through the JSON text and back instead of comparing packetBody() directly, so a value that
// is lost or rounded in serialization shows up as a difference.
std::shared_ptr<pf::Dictionary> sentBody(const ZRPacketSendBase& packet) {
    return parseDictionary(*pf::PlatformJson::stringWithJSONObject(packet.packetBody()));
}

} // namespace

// Each case sets gender 2, but only type 0 and the unlisted type 9 send it as "sex", both under
// command 4. Optional values are left out rather than sent empty: an invalid coordinate, user id 0
// and a missing nick name give no key. The "recommended" case has a user id and a nick name, yet
// expects neither in the body.
TEST(UserRecordsSendTest, BodyByListType) {
    struct Case {
        const char* name;
        std::int32_t type;
        std::uint32_t command;
        std::uint32_t userId;
        std::optional<std::string> nickName;
        ZRCoordinate coordinate;
        const char* body;
    };
    const ZRCoordinate here{39.9, 116.404};
    const Case cases[] = {
        {"nearby", 0, 4, 0, std::nullopt, here,
         R"({"currentPage":1,"pageSize":24,"longitude":116.404,"latitude":39.9,"sex":2})"},
        {"nearby without a position", 0, 4, 0, std::nullopt, ZRCoordinate::invalid(),
         R"({"currentPage":1,"pageSize":24,"sex":2})"},
        {"recommended", 1, 91, 9, "Mia", ZRCoordinate::invalid(), R"({"currentPage":1,"pageSize":24})"},
        {"newest", 2, 90, 0, std::nullopt, here,
         R"({"currentPage":1,"pageSize":24,"longitude":116.404,"latitude":39.9})"},
        {"by nick name", 3, 21, 0, "Mia", ZRCoordinate::invalid(),
         R"({"currentPage":1,"pageSize":24,"petName":"Mia"})"},
        {"by nick name without one", 3, 21, 0, std::nullopt, ZRCoordinate::invalid(),
         R"({"currentPage":1,"pageSize":24})"},
        {"fans", 4, 22, 9, std::nullopt, ZRCoordinate::invalid(), R"({"currentPage":1,"pageSize":24,"userId":9})"},
        {"following of user 0", 5, 19, 0, std::nullopt, ZRCoordinate::invalid(), R"({"currentPage":1,"pageSize":24})"},
        {"following", 5, 19, 4000000000u, std::nullopt, ZRCoordinate{90.0, -180.0},
         R"({"currentPage":1,"pageSize":24,"longitude":-180,"latitude":90,"userId":4000000000})"},
        {"outside the types", 9, 4, 0, std::nullopt, ZRCoordinate::invalid(),
         R"({"currentPage":1,"pageSize":24,"sex":2})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto packet = ZRPacketUserRecordsSend::initWithType(c.type);
        packet->setPage(1);
        packet->setPageSize(24);
        packet->setGender(2);
        packet->setUserId(c.userId);
        packet->setNickName(c.nickName);
        packet->setCoordinate(c.coordinate);
        EXPECT_EQ(packet->commandId(), c.command);
        EXPECT_EQ(packet->flags(), 3u);
        auto body = sentBody(*packet);
        EXPECT_TRUE(pf::isEqual(body, parseDictionary(c.body))) << pf::description(body);
    }
}

TEST(PopActivitiesSendTest, PopTypeSelectsTheCommand) {
    // 2, 3 and -1 share command 85, so a pop type other than 0 or 1 is not rejected here.
    const std::pair<std::int32_t, std::uint32_t> cases[] = {{0, 74}, {1, 83}, {2, 85}, {3, 85}, {-1, 85}};
    EXPECT_EQ(ZRPacketPopActivitiesSend::create()->commandId(), 74u);
    for (const auto& [popType, command] : cases) {
        auto packet = ZRPacketPopActivitiesSend::create();
        packet->setPopType(popType);
        EXPECT_EQ(packet->commandId(), command) << popType;
    }
}

TEST(UserProfileSendTest, PositionFromTheSourceWhenMade) {
    pf::RunLoopDriver driver;
    CatalogueScope scope;
    // Without a position source: 0 and 0.
    EXPECT_TRUE(pf::isEqual(sentBody(*ZRPacketUserProfileSend::create()),
                            parseDictionary(R"({"userId":0,"longitude":0,"latitude":0})")));
    // A source without a fix yet gives what it reports.
    auto source = std::make_shared<FakePositionSource>();
    ZRCoreServices::setPositionSource(source);
    auto packet = ZRPacketUserProfileSend::create();
    EXPECT_EQ(packet->latitude(), -180.0);
    EXPECT_EQ(packet->longitude(), -180.0);
    // Doubles travel in full precision, and the position is the one of the moment the request was made.
    source->position = ZRCoordinate{39.912345678, 116.40123456789};
    // The packet takes 39.912345678 and 116.40123456789 at this point. Moving the source to 1 and
    // 2 afterwards must not reach the body.
    auto later = ZRPacketUserProfileSend::create();
    later->setUserId(9);
    source->position = ZRCoordinate{1, 2};
    EXPECT_TRUE(pf::isEqual(sentBody(*later),
                            parseDictionary(R"({"userId":9,"longitude":116.40123456789,"latitude":39.912345678})")));
}
