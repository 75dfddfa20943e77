/*
 * Runs a table of commands through the packet registry and compares the outcome with the numbers,
 * JSON and names in the table. The main test makes a row's request, checks its number, flags and
 * body, asks for local replies with status 0 and 302, and last decodes the row's envelope if there
 * is one. Decoding can also write to the signed-in user, so a new fake is installed before each
 * row. The second test uses the same table the other way round, to show which numbers from 0 to
 * 100 have no reply class.
 */
#include "core/commands/ZRPacketActivityDetailRecv.h"
#include "core/commands/ZRPacketActivityDetailSend.h"
#include "core/commands/ZRPacketAddFollowingRecv.h"
#include "core/commands/ZRPacketAddFollowingSend.h"
#include "core/commands/ZRPacketAddToBlackListSend.h"
#include "core/commands/ZRPacketAttentionRecv.h"
#include "core/commands/ZRPacketAttentionSend.h"
#include "core/commands/ZRPacketBlackListSend.h"
#include "core/commands/ZRPacketBlackStateRecv.h"
#include "core/commands/ZRPacketBlackStateSend.h"
#include "core/commands/ZRPacketBlockStrangerMsgSend.h"
#include "core/commands/ZRPacketCampaignActivitiesSend.h"
#include "core/commands/ZRPacketCampaignSend.h"
#include "core/commands/ZRPacketCancelBlackListSend.h"
#include "core/commands/ZRPacketCancelCharmSend.h"
#include "core/commands/ZRPacketCancelFollowRecv.h"
#include "core/commands/ZRPacketCancelFollowSend.h"
#include "core/commands/ZRPacketCancelPraiseRecv.h"
#include "core/commands/ZRPacketCancelPraiseSend.h"
#include "core/commands/ZRPacketDeleteNoticeRecv.h"
#include "core/commands/ZRPacketDeleteNoticeSend.h"
#include "core/commands/ZRPacketDeletePersonalVideoSend.h"
#include "core/commands/ZRPacketDeleteVideoRecv.h"
#include "core/commands/ZRPacketDeleteVideoSend.h"
#include "core/commands/ZRPacketDiscoverUserRecv.h"
#include "core/commands/ZRPacketDiscoverUserSend.h"
#include "core/commands/ZRPacketDislikeStatisticsSend.h"
#include "core/commands/ZRPacketEncounterActivitiesRecv.h"
#include "core/commands/ZRPacketEncounterActivitiesSend.h"
#include "core/commands/ZRPacketFansListSend.h"
#include "core/commands/ZRPacketFindUserRecv.h"
#include "core/commands/ZRPacketFindUserSend.h"
#include "core/commands/ZRPacketFollowFansCountSend.h"
#include "core/commands/ZRPacketFollowListSend.h"
#include "core/commands/ZRPacketFollowedActivitiesSend.h"
#include "core/commands/ZRPacketGetCampaignRecv.h"
#include "core/commands/ZRPacketGetCampaignSend.h"
#include "core/commands/ZRPacketGetCharmSend.h"
#include "core/commands/ZRPacketGiveCharmSend.h"
#include "core/commands/ZRPacketGiveDislikeRecv.h"
#include "core/commands/ZRPacketGiveDislikeSend.h"
#include "core/commands/ZRPacketGivePraiseRecv.h"
#include "core/commands/ZRPacketGivePraiseSend.h"
#include "core/commands/ZRPacketGlobalChartSend.h"
#include "core/commands/ZRPacketIncreaseVideoPlayTimesRecv.h"
#include "core/commands/ZRPacketIncreaseVideoPlayTimesSend.h"
#include "core/commands/ZRPacketLocalChartSend.h"
#include "core/commands/ZRPacketModifyPwdSend.h"
#include "core/commands/ZRPacketMovieStateSend.h"
#include "core/commands/ZRPacketNearbyActivitiesSend.h"
#include "core/commands/ZRPacketNearbyUsersSend.h"
#include "core/commands/ZRPacketNoticeCountRecv.h"
#include "core/commands/ZRPacketNoticesSend.h"
#include "core/commands/ZRPacketPopActivitiesSend.h"
#include "core/commands/ZRPacketPraiseStatisticsSend.h"
#include "core/commands/ZRPacketQueryRecordsRecv.h"
#include "core/commands/ZRPacketRecommendActivitiesSend.h"
#include "core/commands/ZRPacketReportAPNSSend.h"
#include "core/commands/ZRPacketReportSend.h"
#include "core/commands/ZRPacketRetrievePersonalVideosSend.h"
#include "core/commands/ZRPacketSearchByNameRecv.h"
#include "core/commands/ZRPacketSearchByNameSend.h"
#include "core/commands/ZRPacketSetPrivacySend.h"
#include "core/commands/ZRPacketSubmitCommentRecv.h"
#include "core/commands/ZRPacketSubmitCommentSend.h"
#include "core/commands/ZRPacketSurroundingActivitiesSend.h"
#include "core/commands/ZRPacketSurroundingUsersSend.h"
#include "core/commands/ZRPacketTransmitStatisticsRecv.h"
#include "core/commands/ZRPacketTransmitStatisticsSend.h"
#include "core/commands/ZRPacketUpdateLocationSend.h"
#include "core/commands/ZRPacketUpdateUserInfoSend.h"
#include "core/commands/ZRPacketUploadDeviceTokenSend.h"
#include "core/commands/ZRPacketUploadPersonalVideoSend.h"
#include "core/commands/ZRPacketUploadVideoRecv.h"
#include "core/commands/ZRPacketUploadVideoSend.h"
#include "core/commands/ZRPacketUserActivitiesRecv.h"
#include "core/commands/ZRPacketUserActivitiesSend.h"
#include "core/commands/ZRPacketUserFeedbackSend.h"
#include "core/commands/ZRPacketUserPraiseStatisticsSend.h"
#include "core/commands/ZRPacketUserProfileRecv.h"
#include "core/commands/ZRPacketUserProfileSend.h"
#include "core/commands/ZRPacketUserRecordsSend.h"
#include "core/commands/ZRPacketVUzudSend.h"
#include "core/commands/ZRPacketVideoCommentsSend.h"
#include "core/packets/ZRPacketRegistry.h"
#include "core/services/ZRCoreServices.h"
#include "core/tests/commands/CommandTestKit.h"
#include "platform/foundation/Array.h"

#include <functional>
#include <set>

namespace {

// The one position used in this test: paged() puts it into requests by default and the fixture
// hands it out through the position source. The latitude comes first here but second in the
// bodies. Its numbers must agree with HERE and with the bodies that spell them out, or the
// comparisons fail.
constexpr ZRCoordinate kHere{39.9, 116.404};
// How the position keys read in a body: floats for feeds and lists, doubles for commands 5 and 15.
#define HERE R"("longitude":116.404,"latitude":39.9)"
// What the position keys hold when a feed request was never given a coordinate. Like HERE it is a
// macro and not a constant, because a row pastes it between other string literals and the compiler
// joins them into one. It brings no braces or outer commas, so the row has to supply those.
#define NOWHERE R"("longitude":-180,"latitude":-180)"

// Fills in the paging and hands the same pointer back with its concrete type, so a row can go on
// with setters such as setGender that belong to the request's own class. Passing std::nullopt
// skips setCoordinate altogether, which is how a row tests a request whose position was never set.
template <class T>
std::shared_ptr<T> paged(std::shared_ptr<T> packet, std::uint32_t page, std::uint32_t size,
                         std::optional<ZRCoordinate> coordinate = kHere) {
    packet->setPage(page);
    packet->setPageSize(size);
    if (coordinate) packet->setCoordinate(*coordinate);
    return packet;
}

// Casts a reply to the class the check needs. On a mismatch it records a failure with the actual
// class name, or "no reply" for null, and returns null. It has to use EXPECT because ASSERT leaves
// with a plain return, which does not compile in a function that returns a value. A check that
// asserts the result first stops there instead of going on with null.
template <class T> std::shared_ptr<T> reply(const std::shared_ptr<ZRPacketRecvBase>& base) {
    auto typed = std::dynamic_pointer_cast<T>(base);
    EXPECT_TRUE(typed) << (base ? base->className() : "no reply");
    return typed;
}

using Check = std::function<void(const std::shared_ptr<ZRPacketRecvBase>&, FakeSignedInUser&)>;

// A paged reply of two records under the list key, without page information.
Check twoRecords() {
    // The cast goes to ZRPacketQueryRecordsRecv, so this one check serves the reply classes
    // derived from it, whatever key their list arrives under.
    return [](const std::shared_ptr<ZRPacketRecvBase>& r, FakeSignedInUser&) {
        auto p = reply<ZRPacketQueryRecordsRecv>(r);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->records().size(), 2u);
        // The page numbers come from the reply's defaults and not from the request attached to it.
        // The "followed" row asks for page 2 and "local chart" for page 3, yet both must report
        // page 1 of 1. The total of 2 matches the number of records received.
        EXPECT_EQ(p->pageIndex(), 1u);
        EXPECT_EQ(p->totalPage(), 1u);
        EXPECT_EQ(p->totalCount(), 2u);
    };
}
// Both entries carry a userId and a videoId, so the same text can stand for a list of users or of
// videos. With the key "userList" it gives {"response":{"userList":[...]}}. There is no
// "response_header", so these envelopes also show that a reply decodes without a status.
std::string listOfTwo(const char* key) {
    return std::string(R"({"response":{")") + key + R"(":[{"userId":1,"videoId":11},{"userId":2,"videoId":12}]}})";
}

// One command with what is expected of it. Rows are filled by position, so a field added in the
// middle shifts the values after it in the whole table. The plain pointers refer to string
// literals, which live as long as the program; the envelope is a std::string because listOfTwo()
// builds it at run time. A command number may appear in several rows, for different requests or
// different settings of one request.
struct Row {
    const char* name;
    std::function<std::shared_ptr<ZRPacketSendBase>()> make; // null for a command the server pushes unasked
    std::uint32_t command;
    std::uint32_t flags;
    const char* body;       // expected body as JSON; null for a frame without body
    const char* replyClass; // the command's reply class; null when it has none
    const char* ok;         // notification on status 0; null for none
    const char* failed;     // notification on another status; null for none
    std::string envelope;   // a reply to decode; empty for none
    // Called only when the envelope is not empty, so a row without an envelope can leave it null.
    // An envelope with a null check would make the call throw std::bad_function_call.
    Check check;
};

// Builds the table afresh on each call. The request factories capture nothing and do not run here:
// a packet comes into being when the test calls make, by which time the position source and the
// row's user are in place. In the expected bodies the order of the keys matters as well as their
// values.
std::vector<Row> catalogue() {
    return {
        // Feeds and video lists.
        {"followed",
         [] {
             // The gender is written under "sex", between the paging and the position.
             auto p = paged(ZRPacketFollowedActivitiesSend::create(), 2, 20);
             p->setGender(1);
             return p;
         },
         23, 3, R"({"currentPage":2,"pageSize":20,"sex":1,)" HERE "}", "ZRPacketFollowedActivitiesRecv",
         "kFollowedActivitiesOK", "kFollowedActivitiesFailed", listOfTwo("userList"), twoRecords()},
        {"recommended", [] { return paged(ZRPacketRecommendActivitiesSend::create(), 1, 10); }, 92, 3,
         R"({"currentPage":1,"pageSize":10,)" HERE "}", "ZRPacketRecommendActivitiesRecv", nullptr, nullptr,
         listOfTwo("userList"), twoRecords()},
        {"nearby videos",
         [] {
             // Type and gender sit on opposite sides of the position in the body: "sex" before it,
             // "type" after it.
             auto p = paged(ZRPacketNearbyActivitiesSend::create(), 1, 24);
             p->setGender(2);
             p->setType(1);
             return p;
         },
         11, 3, R"({"currentPage":1,"pageSize":24,"sex":2,)" HERE R"(,"type":1})", "ZRPacketNearbyActivitiesRecv",
         "kGetNearbyVideoOK", "kGetNearbyVideoFailed", listOfTwo("userList"), twoRecords()},
        {"older nearby videos",
         [] {
             // A second request class for command 11. It must produce the same layout and lead to
             // the same reply class and notification names as the row above. No gender is set
             // here, so "sex" goes out as 0 instead of being left out. Decoding is already covered
             // by the row above, hence the empty envelope.
             auto p = paged(ZRPacketSurroundingActivitiesSend::create(), 1, 24);
             p->setType(2);
             return p;
         },
         11, 3, R"({"currentPage":1,"pageSize":24,"sex":0,)" HERE R"(,"type":2})", "ZRPacketNearbyActivitiesRecv",
         "kGetNearbyVideoOK", "kGetNearbyVideoFailed", "", nullptr},
        {"popular of the day, position never set",
         [] { return paged(ZRPacketPopActivitiesSend::create(), 1, 20, std::nullopt); }, 74, 3,
         R"({"currentPage":1,"pageSize":20,"sex":0,)" NOWHERE "}", "ZRPacketPopActivitiesRecv", "kPopActivitiesOK",
         "kPopActivitiesFailed", listOfTwo("userList"), twoRecords()},
        {"popular of the week",
         [] {
             auto p = paged(ZRPacketPopActivitiesSend::create(), 1, 20);
             // The pop type chooses the command number: left alone it is 74, with 1 it is 83 and
             // with 2 it is 85. The body layout stays the same, and so do the reply class and the
             // names, but the registry has to know the three numbers separately.
             p->setPopType(1);
             p->setGender(1);
             return p;
         },
         83, 3, R"({"currentPage":1,"pageSize":20,"sex":1,)" HERE "}", "ZRPacketPopActivitiesRecv", "kPopActivitiesOK",
         "kPopActivitiesFailed", "", nullptr},
        {"popular nearby",
         [] {
             auto p = paged(ZRPacketPopActivitiesSend::create(), 1, 20);
             // Type 2 gives command 85. The gender set in the weekly row belongs to another
             // packet, so here "sex" is back to 0.
             p->setPopType(2);
             return p;
         },
         85, 3, R"({"currentPage":1,"pageSize":20,"sex":0,)" HERE "}", "ZRPacketPopActivitiesRecv", "kPopActivitiesOK",
         "kPopActivitiesFailed", "", nullptr},
        {"campaigns", [] { return paged(ZRPacketCampaignSend::create(), 1, 10); }, 86, 3, nullptr,
         "ZRPacketCampaignRecv", nullptr, nullptr, listOfTwo("themeList"), twoRecords()},
        {"campaign videos",
         [] {
             auto p = paged(ZRPacketCampaignActivitiesSend::create(), 1, 20);
             // The id goes out as "themeId", ahead of the paging. The "campaigns" row before this
             // one is given a page and a position too, but its request has no body at all. Neither
             // command has a notification name, for success or for failure.
             p->setCampaingId(5);
             return p;
         },
         87, 3, R"({"themeId":5,"currentPage":1,"pageSize":20,)" HERE "}", "ZRPacketCampaignActivitiesRecv", nullptr,
         nullptr, listOfTwo("userList"), twoRecords()},
        {"local chart", [] { return paged(ZRPacketLocalChartSend::create(), 3, 20); }, 58, 3,
         R"({"currentPage":3,"pageSize":20,)" HERE "}", "ZRPacketLocalChartRecv", nullptr, nullptr,
         listOfTwo("videoList"), twoRecords()},
        {"global chart", [] { return paged(ZRPacketGlobalChartSend::create(), 3, 20); }, 59, 3,
         R"({"currentPage":3,"pageSize":20})", "ZRPacketGlobalChartRecv", nullptr, nullptr, listOfTwo("videoList"),
         twoRecords()},
        {"user videos by nick name",
         [] {
             auto p = paged(ZRPacketUserActivitiesSend::create(), 1, 1);
             // With a name and no id the body still carries "userId" with 0, followed by
             // "petName".
             p->setNickName("Mia");
             return p;
         },
         6, 3, R"({"userId":0,"petName":"Mia","currentPage":1,"pageSize":1,)" HERE "}", "ZRPacketUserActivitiesRecv",
         "kUserActivitiesOK", "kUserActivitiesFailed",
         R"({"response":{"videoList":[{"videoId":1},{"videoId":2}],"userInfo":{"userId":9}}})",
         [](const std::shared_ptr<ZRPacketRecvBase>& r, FakeSignedInUser&) {
             auto p = reply<ZRPacketUserActivitiesRecv>(r);
             // The && matters: userInfo() is not called on a null reply. This reply carries a list
             // and a single user side by side, and both must survive decoding.
             ASSERT_TRUE(p && p->userInfo());
             EXPECT_EQ(p->records().size(), 2u);
             EXPECT_EQ(p->userInfo()->intForKey("userId"), 9);
         }},
        {"user videos by id",
         [] {
             auto p = paged(ZRPacketUserActivitiesSend::create(), 2, 12);
             p->setUserId(7);
             // Both the id and the name are set, and the id wins: "petName" does not appear in the
             // body. Together with the row above this fixes the rule that the name is sent when
             // the id is 0.
             p->setNickName("Mia");
             return p;
         },
         6, 3, R"({"userId":7,"currentPage":2,"pageSize":12,)" HERE "}", "ZRPacketUserActivitiesRecv",
         "kUserActivitiesOK", "kUserActivitiesFailed", "", nullptr},
        {"personal videos", [] { return paged(ZRPacketRetrievePersonalVideosSend::create(), 1, 12); }, 67, 7,
         R"({"currentPage":1,"pageSize":12})", "ZRPacketRetrievePersonalVideosRecv", "kGetPersonalVideosOK",
         "kGetPersonalVideosFailed", listOfTwo("videoList"), twoRecords()},
        {"video detail",
         [] {
             // paged() is used here for the sake of the position. The page and size of 0 do not
             // reach the body, which holds the video id and the position.
             auto p = paged(ZRPacketActivityDetailSend::create(), 0, 0);
             p->setMovieId(77);
             return p;
         },
         60, 3, R"({"videoId":77,)" HERE "}", "ZRPacketActivityDetailRecv", nullptr, nullptr,
         R"({"response_header":{"status":0},"response":{"videoInfo":{"userId":9,"videoId":77}}})",
         [](const std::shared_ptr<ZRPacketRecvBase>& r, FakeSignedInUser&) {
             auto p = reply<ZRPacketActivityDetailRecv>(r);
             ASSERT_TRUE(p);
             // The envelope has a single "videoInfo" object and no list, yet the reply must look
             // like a paged one: one record, page 1 of 1, total 1.
             ASSERT_EQ(p->records().size(), 1u);
             EXPECT_EQ(p->pageIndex(), 1u);
             EXPECT_EQ(p->totalPage(), 1u);
             EXPECT_EQ(p->totalCount(), 1u);
             // The record is not the video itself but a user wrapped around it. From
             // {"userId":9,"videoId":77} comes a record with userId 9 whose "videoList" holds one
             // entry with videoId 77.
             auto user = pf::as<pf::Dictionary>(p->records()[0]);
             ASSERT_TRUE(user);
             EXPECT_EQ(user->intForKey("userId"), 9);
             auto videos = user->arrayForKey("videoList");
             ASSERT_TRUE(videos);
             ASSERT_EQ(videos->count(), 1u);
             EXPECT_EQ(pf::as<pf::Dictionary>(videos->objectAtIndex(0))->intForKey("videoId"), 77);
         }},
        {"encounter", [] { return ZRPacketEncounterActivitiesSend::create(); }, 73, 7, nullptr,
         "ZRPacketEncounterActivitiesRecv", "kEncounterActivitiesOK", "kEncounterActivitiesFailed",
         listOfTwo("videoList"),
         [](const std::shared_ptr<ZRPacketRecvBase>& r, FakeSignedInUser&) {
             auto p = reply<ZRPacketEncounterActivitiesRecv>(r);
             // This reply hands out its list through activities() and not as records, so
             // twoRecords() does not fit. Index 1 is the second entry of listOfTwo(), the one with
             // videoId 12.
             ASSERT_TRUE(p && p->activities());
             ASSERT_EQ(p->activities()->count(), 2u);
             EXPECT_EQ(pf::as<pf::Dictionary>(p->activities()->objectAtIndex(1))->intForKey("videoId"), 12);
         }},
        {"campaign banner", [] { return ZRPacketGetCampaignSend::create(); }, 52, 7, nullptr, "ZRPacketGetCampaignRecv",
         "kGetCampaignOK", "kGetCampaignFailed", R"({"response":{"activityInfo":{"id":4}}})",
         [](const std::shared_ptr<ZRPacketRecvBase>& r, FakeSignedInUser&) {
             auto p = reply<ZRPacketGetCampaignRecv>(r);
             ASSERT_TRUE(p);
             // The banner arrives as one object under "activityInfo", not as a list.
             EXPECT_EQ(pf::as<pf::Dictionary>(p->campaign())->intForKey("id"), 4);
         }},

        // Video interaction.
        {"praise",
         [] {
             auto p = ZRPacketGivePraiseSend::create();
             p->setMovieId(77);
             return p;
         },
         10, 3, R"({"videoId":77})", "ZRPacketGivePraiseRecv", "kGivePraiseOK", "kGivePraiseFailed",
         R"({"response_header":{"status":5,"videoId":77},"response":{"videoId":3}})",
         [](const std::shared_ptr<ZRPacketRecvBase>& r, FakeSignedInUser&) {
             // The envelope names two videos to show which one counts: 77 in the header and 3 in
             // the response. For praise the header wins. The next two rows turn the numbers round,
             // because their replies read the response.
             EXPECT_EQ(reply<ZRPacketGivePraiseRecv>(r)->movieId(), 77);
         }},
        {"praise taken back",
         [] {
             auto p = ZRPacketCancelPraiseSend::create();
             p->setVideoId(77);
             return p;
         },
         88, 3, R"({"videoId":77})", "ZRPacketCancelPraiseRecv", "kCancelPraiseOK", "kCancelPraiseFailed",
         R"({"response_header":{"status":5,"videoId":3},"response":{"videoId":77}})",
         [](const std::shared_ptr<ZRPacketRecvBase>& r, FakeSignedInUser&) {
             // Here the header says 3 and the response 77, and the response wins, the opposite of
             // praise. Both envelopes carry status 5, so the difference lies in the reply class
             // and not in the status.
             EXPECT_EQ(reply<ZRPacketCancelPraiseRecv>(r)->videoId(), 77u);
         }},
        {"dislike",
         [] {
             auto p = ZRPacketGiveDislikeSend::create();
             p->setMovieId(77);
             return p;
         },
         53, 3, R"({"videoId":77})", "ZRPacketGiveDislikeRecv", "kGiveDislikeOK", "kGiveDislikeFailed",
         R"({"response_header":{"status":0,"videoId":3},"response":{"videoId":77}})",
         [](const std::shared_ptr<ZRPacketRecvBase>& r, FakeSignedInUser&) {
             // Like the praise taken back, this reply takes the id from the response and passes
             // over the 3 in the header.
             EXPECT_EQ(reply<ZRPacketGiveDislikeRecv>(r)->movieId(), 77);
         }},
        {"praisers",
         [] {
             // No coordinate is passed, and this body has no position keys at all, unlike the
             // popular feed, which fills them with -180.
             auto p = paged(ZRPacketPraiseStatisticsSend::create(), 2, 20, std::nullopt);
             p->setMovieId(77);
             return p;
         },
         8, 3, R"({"videoId":77,"currentPage":2,"pageSize":20})", "ZRPacketPraiseStatisticsRecv", "kPraiseStatisticsOK",
         "kPraiseStatisticsFailed", listOfTwo("flowerList"), twoRecords()},
        {"dislikers",
         [] {
             // A command of its own with its own list key, "badReviewList", but the notification
             // names are those of the praisers. An observer of kPraiseStatisticsOK therefore hears
             // of both and has to look at the reply to tell them apart.
             auto p = paged(ZRPacketDislikeStatisticsSend::create(), 2, 20, std::nullopt);
             p->setMovieId(77);
             return p;
         },
         54, 3, R"({"videoId":77,"currentPage":2,"pageSize":20})", "ZRPacketDislikeStatisticsRecv",
         "kPraiseStatisticsOK", "kPraiseStatisticsFailed", listOfTwo("badReviewList"), twoRecords()},
        {"praisers of a user",
         [] {
             auto p = paged(ZRPacketUserPraiseStatisticsSend::create(), 1, 20, std::nullopt);
             // Asks by user and not by video, so "userId" takes the place that "videoId" has in
             // the two rows above. The list key is different again: "praiseList".
             p->setUserId(9);
             return p;
         },
         75, 3, R"({"userId":9,"currentPage":1,"pageSize":20})", "ZRPacketUserPraiseStatisticsRecv",
         "kUserPraiseStatisticsOK", "kUserPraiseStatisticsFailed", listOfTwo("praiseList"), twoRecords()},
        {"comments",
         [] {
             // The size of 10 and the missing position belong to this row's request; the list
             // arrives under "replyList".
             auto p = paged(ZRPacketVideoCommentsSend::create(), 1, 10, std::nullopt);
             p->setMovieId(77);
             return p;
         },
         7, 3, R"({"videoId":77,"currentPage":1,"pageSize":10})", "ZRPacketVideoCommentsRecv", "kVideoCommentsOK",
         "kVideoCommentsFailed", listOfTwo("replyList"), twoRecords()},
        {"new comment",
         [] {
             auto p = ZRPacketSubmitCommentSend::create();
             p->setMovieId(77);
             p->setContent("Nice");
             return p;
         },
         9, 7, R"({"videoId":77,"content":"Nice"})", "ZRPacketSubmitCommentRecv", "kSubmitCommentOK",
         "kSubmitCommentFailed", R"({"response_header":{"status":4,"videoId":77}})",
         [](const std::shared_ptr<ZRPacketRecvBase>& r, FakeSignedInUser&) {
             // The envelope has status 4 and no "response" at all. The video id must still be
             // found, in the header, so that a failed comment can be matched to its video.
             EXPECT_EQ(reply<ZRPacketSubmitCommentRecv>(r)->movieId(), 77);
         }},
        {"play counted",
         [] {
             auto p = ZRPacketIncreaseVideoPlayTimesSend::create();
             p->setMovieId(77);
             return p;
         },
         32, 3, R"({"videoId":77})", "ZRPacketIncreaseVideoPlayTimesRecv", "kVideoPlayTimesOK", "kVideoPlayTimesFailed",
         R"({"response":{"videoId":77,"playtimes":41,"playTimes":5}})",
         [](const std::shared_ptr<ZRPacketRecvBase>& r, FakeSignedInUser&) {
             auto p = reply<ZRPacketIncreaseVideoPlayTimesRecv>(r);
             EXPECT_EQ(p->movieId(), 77);
             // Two keys differ only in the case of one letter. The reply reads "playtimes", which
             // gives 41, and must not pick up the 5 under "playTimes".
             EXPECT_EQ(p->playTimes(), 41);
         }},
        {"forward counted",
         [] {
             auto p = ZRPacketTransmitStatisticsSend::create();
             p->setMovieId(77);
             return p;
         },
         65, 3, R"({"videoId":77})", "ZRPacketTransmitStatisticsRecv", "kVideoTransmitTimesOK",
         "kVideoTransmitTimesFailed", R"({"response":{"videoId":77,"forward":8}})",
         [](const std::shared_ptr<ZRPacketRecvBase>& r, FakeSignedInUser&) {
             auto p = reply<ZRPacketTransmitStatisticsRecv>(r);
             EXPECT_EQ(p->movieId(), 77);
             // The new count is read from "forward", next to the video id in the response.
             EXPECT_EQ(p->forward(), 8);
         }},
        {"publish without snapshot",
         [] {
             // The snapshot address is never set and its key is missing from the body, while
             // title, address and frame are sent. So a missing snapshot does not hold the request
             // back, unlike a missing title in the next row.
             auto p = ZRPacketUploadVideoSend::create();
             p->setVideoTitle("Sea");
             p->setVideoUrl("http://v/1.mp4");
             p->setVideoFrame(12);
             return p;
         },
         24, 3, R"({"title":"Sea","url":"http://v/1.mp4","frame":12})", "ZRPacketUploadVideoRecv", "kUploadVideoOK",
         "kUploadVideoFail", R"({"response":{"url":"http://v/9.mp4","videoId":9}})",
         [](const std::shared_ptr<ZRPacketRecvBase>& r, FakeSignedInUser&) {
             auto p = reply<ZRPacketUploadVideoRecv>(r);
             // Without a status in the envelope the address and the id are taken from the
             // response, even though the request named a different video address.
             EXPECT_EQ(p->URLString(), "http://v/9.mp4");
             EXPECT_EQ(p->movieId(), 9u);
         }},
        {"publish without title",
         [] {
             // Address, snapshot and frame are set, but without a title none of them is sent. The
             // body is an empty object, not a missing one: the row expects "{}", and null would
             // mean a frame without body.
             auto p = ZRPacketUploadVideoSend::create();
             p->setVideoUrl("http://v/1.mp4");
             p->setSnapshotUrl("http://v/1.png");
             p->setVideoFrame(12);
             return p;
         },
         24, 3, "{}", "ZRPacketUploadVideoRecv", "kUploadVideoOK", "kUploadVideoFail",
         R"({"response_header":{"status":7},"response":{"url":"http://v/9.mp4","videoId":9}})",
         [](const std::shared_ptr<ZRPacketRecvBase>& r, FakeSignedInUser&) {
             // A failure without an address names the request's video.
             auto p = reply<ZRPacketUploadVideoRecv>(r);
             // Status 7 turns the source round. The address and the id 9 in the response are both
             // passed over: the address comes from the request attached through setOutPacket, and
             // the id stays 0. The test must therefore attach the request before it runs the
             // check.
             EXPECT_EQ(p->URLString(), "http://v/1.mp4");
             EXPECT_EQ(p->movieId(), 0u);
         }},
        {"video deleted",
         [] {
             auto p = ZRPacketDeleteVideoSend::create();
             p->setMovieId(77);
             return p;
         },
         25, 7, R"({"videoId":77})", "ZRPacketDeleteVideoRecv", "kDeleteMovieOK", "kDeleteMovieFailed",
         R"({"response":{"videoId":77}})",
         [](const std::shared_ptr<ZRPacketRecvBase>& r, FakeSignedInUser&) {
             // The id is read from the response; this envelope has no header to fall back on.
             EXPECT_EQ(reply<ZRPacketDeleteVideoRecv>(r)->movieId(), 77);
         }},
        {"profile video",
         [] {
             auto p = ZRPacketUploadPersonalVideoSend::create();
             p->setURLString("http://v/2.mp4");
             // The snapshot frame goes out under the plain key "frame", the same key that
             // publishing a video uses.
             p->setSnapshotFrame(3);
             return p;
         },
         66, 7, R"({"url":"http://v/2.mp4","frame":3})", "ZRPacketUploadPersonalVideoRecv", "kUploadPersonalVideoOK",
         "kUploadPersonalVideoFailed", "", nullptr},
        {"profile video deleted", [] { return ZRPacketDeletePersonalVideoSend::create(); }, 68, 7, nullptr,
         "ZRPacketDeletePersonalVideoRecv", "kDeletePersonalVideoOK", "kDeletePersonalVideoFailed", "", nullptr},

        // Users and relations.
        {"profile",
         [] {
             // The row sets no coordinate, yet the body has one. It comes from the position source
             // that SetUp installs, so this row fails if the fixture does not set the position
             // first.
             auto p = ZRPacketUserProfileSend::create();
             p->setUserId(9);
             return p;
         },
         5, 3, R"({"userId":9,"longitude":116.404,"latitude":39.9})", "ZRPacketUserProfileRecv", "kGetUserInfoOK",
         "kGetUserInfoFailed", R"({"response":{"userInfo":{"userId":9,"petName":"Mia"}}})",
         [](const std::shared_ptr<ZRPacketRecvBase>& r, FakeSignedInUser&) {
             auto p = reply<ZRPacketUserProfileRecv>(r);
             ASSERT_TRUE(p->userInfo());
             EXPECT_EQ(p->userInfo()->textForKey("petName"), "Mia");
         }},
        {"nearby users",
         [] {
             auto p = paged(ZRPacketNearbyUsersSend::create(), 1, 24);
             // Gender 2 becomes "sex":2. The older request class in the next row leaves it unset
             // and sends 0 under the same command number, 4.
             p->setGender(2);
             return p;
         },
         4, 3, R"({"currentPage":1,"pageSize":24,"sex":2,)" HERE "}", "ZRPacketNearbyUsersRecv", "kNearByUsersOK",
         "kNearByUsersFailed", listOfTwo("userList"), twoRecords()},
        {"older nearby users", [] { return paged(ZRPacketSurroundingUsersSend::create(), 1, 24); }, 4, 3,
         R"({"currentPage":1,"pageSize":24,"sex":0,)" HERE "}", "ZRPacketNearbyUsersRecv", "kNearByUsersOK",
         "kNearByUsersFailed", "", nullptr},
        {"follow list",
         [] {
             // The lists of this group, commands 4, 19, 22, 21, 91 and 90, share one reply class
             // and one pair of names. An observer cannot tell a follow list from nearby users by
             // the notification name.
             auto p = paged(ZRPacketFollowListSend::create(), 1, 20);
             p->setUserId(9);
             return p;
         },
         19, 3, R"({"userId":9,"currentPage":1,"pageSize":20,)" HERE "}", "ZRPacketNearbyUsersRecv", "kNearByUsersOK",
         "kNearByUsersFailed", listOfTwo("userList"), twoRecords()},
        {"fans list",
         [] {
             auto p = paged(ZRPacketFansListSend::create(), 1, 20);
             // The body has the same layout as the follow list; just the command number, 22
             // instead of 19, says which list is meant.
             p->setUserId(9);
             return p;
         },
         22, 3, R"({"userId":9,"currentPage":1,"pageSize":20,)" HERE "}", "ZRPacketNearbyUsersRecv", "kNearByUsersOK",
         "kNearByUsersFailed", "", nullptr},
        {"users by nick name",
         [] {
             // The type given to initWithType chooses the command: 3 gives 21, 1 gives 91 and 2
             // gives 90. With type 3 the nick name follows the position. The two rows after this
             // pass no coordinate, and their bodies then hold the paging alone.
             auto p = paged(ZRPacketUserRecordsSend::initWithType(3), 1, 20);
             p->setNickName("Mia");
             return p;
         },
         21, 3, R"({"currentPage":1,"pageSize":20,"longitude":116.404,"latitude":39.9,"petName":"Mia"})",
         "ZRPacketNearbyUsersRecv", "kNearByUsersOK", "kNearByUsersFailed", "", nullptr},
        {"recommended users", [] { return paged(ZRPacketUserRecordsSend::initWithType(1), 1, 20, std::nullopt); }, 91,
         3, R"({"currentPage":1,"pageSize":20})", "ZRPacketNearbyUsersRecv", "kNearByUsersOK", "kNearByUsersFailed", "",
         nullptr},
        {"newest users", [] { return paged(ZRPacketUserRecordsSend::initWithType(2), 1, 20, std::nullopt); }, 90, 3,
         R"({"currentPage":1,"pageSize":20})", "ZRPacketNearbyUsersRecv", "kNearByUsersOK", "kNearByUsersFailed", "",
         nullptr},
        {"follow",
         [] {
             auto p = ZRPacketAddFollowingSend::create();
             // The following id is sent under "friendId", a key that unfollowing and the black
             // list commands use too.
             p->setFollowingId(9);
             return p;
         },
         12, 3, R"({"friendId":9})", "ZRPacketAddFollowingRecv", "kAddFollowOK", "kAddFollowFail",
         R"({"response_header":{"status":6},"response":{"friendId":9,"relation":1}})",
         [](const std::shared_ptr<ZRPacketRecvBase>& r, FakeSignedInUser&) {
             auto p = reply<ZRPacketAddFollowingRecv>(r);
             // Status 6 marks a failure, but the friend and the relation are decoded all the same.
             // A caller has to look at the status and not take filled fields for success.
             EXPECT_EQ(p->friendId(), 9u);
             EXPECT_EQ(p->relation(), 1u);
         }},
        {"unfollow",
         [] {
             auto p = ZRPacketCancelFollowSend::create();
             p->setFollowingId(9);
             return p;
         },
         13, 3, R"({"friendId":9})", "ZRPacketCancelFollowRecv", "kCancelFollowOK", "kCancelFollowFail",
         R"({"response":{"friendId":9}})",
         [](const std::shared_ptr<ZRPacketRecvBase>& r, FakeSignedInUser&) {
             auto p = reply<ZRPacketCancelFollowRecv>(r);
             EXPECT_EQ(p->friendId(), 9u);
             // The envelope has no "relation", so it reads as 0.
             EXPECT_EQ(p->relation(), 0u);
         }},
        {"follow and fans counts", [] { return ZRPacketFollowFansCountSend::create(); }, 18, 3, nullptr,
         "ZRPacketFollowFansCountRecv", "kFollowFansCountOK", nullptr,
         R"({"response_header":{"status":5},"response":{"attentions":12,"fans":30}})",
         [](const std::shared_ptr<ZRPacketRecvBase>&, FakeSignedInUser& user) {
             // The reply itself is ignored here: decoding it must write both counts to the
             // signed-in user. It does so although the envelope has status 5, so the write does
             // not depend on success. A failure of this command has no notification name.
             EXPECT_EQ(user.followCount, 12);
             EXPECT_EQ(user.fansCount, 30);
         }},
        {"black list add",
         [] {
             auto p = ZRPacketAddToBlackListSend::create();
             // The setter speaks of a peer user, the body of "friendId". Removal from the black
             // list, below, has the same body and differs in the command number, 29 instead of 14.
             p->setPeerUserId(9);
             return p;
         },
         14, 3, R"({"friendId":9})", "ZRPacketAddToBlackListRecv", "kAddToBlackListOK", "kAddToBlackListFailed", "",
         nullptr},
        {"black list remove",
         [] {
             auto p = ZRPacketCancelBlackListSend::create();
             // Neither black list change has an envelope here, so these rows cover the request,
             // the routing and the names, but no decoded fields.
             p->setPeerUserId(9);
             return p;
         },
         29, 3, R"({"friendId":9})", "ZRPacketCancelBlackListRecv", "kCancelBlackListOK", "kCancelBlackListFailed", "",
         nullptr},
        {"black list", [] { return paged(ZRPacketBlackListSend::create(), 1, 20); }, 28, 3,
         R"({"currentPage":1,"pageSize":20})", "ZRPacketBlackListRecv", "kBlackListOK", "kBlackListFailed",
         listOfTwo("userList"), twoRecords()},
        {"black state",
         [] {
             auto p = ZRPacketBlackStateSend::create();
             p->setReceiverId(9);
             return p;
         },
         76, 3, R"({"receiverId":9})", "ZRPacketBlackStateRecv", "blackStateOK", "kBlackStateFailed",
         R"({"response_header":{"status":8},"response":{"relation":2}})",
         [](const std::shared_ptr<ZRPacketRecvBase>& r, FakeSignedInUser&) {
             // The relation is read in spite of status 8. The success name of this command is
             // "blackStateOK", without the leading k that its failure name has; names are compared
             // letter by letter, so the difference has to stay.
             EXPECT_EQ(reply<ZRPacketBlackStateRecv>(r)->relation(), 2);
         }},
        {"attention",
         [] {
             auto p = ZRPacketAttentionSend::create();
             // Same body as the black state request, with "receiverId" as the single key; the
             // command number is what separates the two questions.
             p->setReceiverId(9);
             return p;
         },
         77, 3, R"({"receiverId":9})", "ZRPacketAttentionRecv", "userAttentionStateOK", "userAttentionStateFailed",
         R"({"response":{"relation":1}})",
         [](const std::shared_ptr<ZRPacketRecvBase>& r, FakeSignedInUser&) {
             EXPECT_EQ(reply<ZRPacketAttentionRecv>(r)->relation(), 1);
         }},
        {"charm",
         [] {
             auto p = ZRPacketGiveCharmSend::create();
             // The user id goes out as "receiverId", not "userId". The row that takes the charm
             // back follows the same rule.
             p->setUserId(9);
             return p;
         },
         70, 3, R"({"receiverId":9})", "ZRPacketGiveCharmRecv", "kSendCharmOK", "kSendCharmFailed", "", nullptr},
        {"charm taken back",
         [] {
             auto p = ZRPacketCancelCharmSend::create();
             p->setUserId(9);
             return p;
         },
         71, 3, R"({"receiverId":9})", "ZRPacketCancelCharmRecv", "kCancelCharmOK", "kCancelCharmFailed", "", nullptr},
        {"own charm", [] { return ZRPacketGetCharmSend::create(); }, 78, 3, nullptr, "ZRPacketGetCharmRecv",
         "kGetCharmOK", "kGetCharmFailed", R"({"response":{"userInfo":{"charmValue":5}}})",
         [](const std::shared_ptr<ZRPacketRecvBase>&, FakeSignedInUser& user) {
             // Exactly one update must reach the user, holding the "userInfo" object of the
             // response. The count of 1 works because the test makes a new fake for each row; with
             // a shared one, updates from other rows could add to it.
             ASSERT_EQ(user.updates.size(), 1u);
             EXPECT_EQ(user.updates[0]->intForKey("charmValue"), 5);
         }},
        {"find user",
         [] {
             auto p = paged(ZRPacketFindUserSend::create(), 1, 1);
             p->setUserId(9);
             return p;
         },
         20, 7, R"({"userId":9,"currentPage":1,"pageSize":1,)" HERE "}", "ZRPacketFindUserRecv", "kFindUserOK",
         "kFindUserFail", R"({"response":{"userList":[{"userId":9}]}})",
         [](const std::shared_ptr<ZRPacketRecvBase>& r, FakeSignedInUser&) {
             // Without "userInfo" the user is an empty one, id 0.
             auto p = reply<ZRPacketFindUserRecv>(r);
             // The list and the single user are read independently: the entry with id 9 counts as
             // a record but is not used to fill user().
             EXPECT_EQ(p->records().size(), 1u);
             auto user = pf::as<pf::Dictionary>(p->user());
             ASSERT_TRUE(user);
             EXPECT_EQ(user->intForKey("userId"), 0);
         }},
        {"search by name without position",
         [] {
             auto p = ZRPacketSearchByNameSend::create();
             // Neither coordinate is set and both keys are left out, where the feeds would send
             // -180.
             p->setNickName("Mia");
             return p;
         },
         41, 7, R"({"petName":"Mia"})", "ZRPacketSearchByNameRecv", "kSearchByNameOK", "kSearchByNameFailed",
         R"({"response":{"userInfo":{"userId":9}}})",
         [](const std::shared_ptr<ZRPacketRecvBase>& r, FakeSignedInUser&) {
             EXPECT_EQ(pf::as<pf::Dictionary>(reply<ZRPacketSearchByNameRecv>(r)->userInfo())->intForKey("userId"), 9);
         }},
        {"search by name with position",
         [] {
             auto p = ZRPacketSearchByNameSend::create();
             p->setNickName("Mia");
             // These setters take text, and the body keeps it as text with the trailing zeros.
             // Other rows send the position as JSON numbers, so the quotes in the expected body
             // are deliberate.
             p->setLongitude("116.404000");
             p->setLatitude("39.900000");
             return p;
         },
         41, 7, R"({"petName":"Mia","longitude":"116.404000","latitude":"39.900000"})", "ZRPacketSearchByNameRecv",
         "kSearchByNameOK", "kSearchByNameFailed", "", nullptr},
        {"discover",
         [] {
             auto p = ZRPacketDiscoverUserSend::create();
             p->setGender(2);
             // This request has no paging and so does not go through paged(); the coordinate has
             // to be set by hand.
             p->setCoordinate(kHere);
             return p;
         },
         69, 7, R"({"sex":2,)" HERE "}", "ZRPacketDiscoverUserRecv", "kDiscoverUserOK", "kDiscoverUserFailed",
         R"({"response":{"userInfo":{"userId":9}}})",
         [](const std::shared_ptr<ZRPacketRecvBase>& r, FakeSignedInUser&) {
             EXPECT_EQ(pf::as<pf::Dictionary>(reply<ZRPacketDiscoverUserRecv>(r)->user())->intForKey("userId"), 9);
         }},
        {"report a user",
         [] {
             auto p = ZRPacketReportSend::create();
             p->setReportId(9);
             // The body carries the reported id and the type, both as plain numbers.
             p->setType(1);
             return p;
         },
         51, 3, R"({"reportId":9,"type":1})", "ZRPacketReportRecv", "kReportOK", "kReportFailed", "", nullptr},

        // Account, device and notices.
        {"profile change, some fields empty",
         [] {
             auto p = ZRPacketUpdateUserInfoSend::create();
             p->setUserId(9);
             p->setAge(20);
             p->setSex(2);
             // Empty fields are not treated alike. The empty picture and the theme address that
             // was never set are left out of the body, while the signature, also never set, is
             // sent as an empty text.
             p->setPic("");
             p->setPetName("Mia");
             return p;
         },
         26, 7, R"({"userId":9,"age":20,"sex":2,"petName":"Mia","signature":""})", "ZRPacketUpdateUserInfoRecv",
         "kModifyInfoResult", "kModifyInfoResult", "", nullptr},
        {"profile change, every field",
         [] {
             auto p = ZRPacketUpdateUserInfoSend::create();
             p->setUserId(9);
             p->setAge(20);
             p->setSex(1);
             p->setPic("http://p/1.png");
             p->setPetName("Mia");
             p->setSignature("Hi");
             // With everything filled in, "pic" takes its place after "sex", and the theme address
             // goes out last under the name "backgroundUrl". Success and failure share the name
             // kModifyInfoResult, so an observer has to read the status from the reply.
             p->setThemeURL("http://p/2.png");
             return p;
         },
         26, 7,
         R"({"userId":9,"age":20,"sex":1,"pic":"http://p/1.png","petName":"Mia","signature":"Hi",)"
         R"("backgroundUrl":"http://p/2.png"})",
         "ZRPacketUpdateUserInfoRecv", "kModifyInfoResult", "kModifyInfoResult", "", nullptr},
        {"password",
         [] {
             auto p = ZRPacketModifyPwdSend::create();
             p->setUserId(9);
             // The text handed to setPwd appears in the body unchanged; the packet does no
             // conversion of its own.
             p->setPwd("E10ADC3949BA59ABBE56E057F20F883E");
             return p;
         },
         27, 7, R"({"userId":9,"pwd":"E10ADC3949BA59ABBE56E057F20F883E"})", "ZRPacketModifyPwdRecv",
         "kModifyPasswordOK", "kModifyPasswordFail", "", nullptr},
        {"privacy",
         [] {
             auto p = ZRPacketSetPrivacySend::create();
             // The two switches are separate: setting the first to 1 leaves "video_invisible" at
             // 0, and that key is still sent.
             p->setPrivacy(1);
             return p;
         },
         34, 3, R"({"invisible":1,"video_invisible":0})", "ZRPacketSetPrivacyRecv", "kSetPrivacyOK",
         "kSetPrivacyFailed", "", nullptr},
        {"stranger messages",
         [] {
             auto p = ZRPacketBlockStrangerMsgSend::create();
             // The bool is written as the number 1, not as JSON true.
             p->setBlock(true);
             return p;
         },
         81, 3, R"({"msg_invisible":1})", "ZRPacketBlockStrangerMsgRecv", "kBlockStrangerMsgOK",
         "kBlockStrangerMsgFailed", "", nullptr},
        {"feedback without contact",
         [] {
             auto p = ZRPacketUserFeedbackSend::create();
             // The contact is optional: if it is not set, its key is missing and the text goes out
             // alone.
             p->setContent("Hi");
             return p;
         },
         30, 7, R"({"content":"Hi"})", "ZRPacketUserFeedbackRecv", "kUserFeedbackOK", "kUserFeedbackFailed", "",
         nullptr},
        {"feedback without text",
         [] {
             auto p = ZRPacketUserFeedbackSend::create();
             // The reverse does not hold. Without a text the contact is dropped as well and the
             // body is an empty object, the same rule as for a video without a title.
             p->setContact("me@x");
             return p;
         },
         30, 7, "{}", "ZRPacketUserFeedbackRecv", "kUserFeedbackOK", "kUserFeedbackFailed", "", nullptr},
        {"position report",
         [] {
             auto p = ZRPacketUpdateLocationSend::create();
             // This row sets the position on the packet itself, unlike the profile row, which
             // relies on the position source.
             p->setCoordinate(kHere);
             return p;
         },
         15, 7, R"({"longitude":116.404,"latitude":39.9})", "ZRPacketUpdateLocationRecv", "", "kLocationFail", "",
         nullptr},
        {"cloud push binding",
         [] {
             auto p = ZRPacketVUzudSend::create();
             p->setChannelId("c1");
             // The binding has a reply class, so its reply can be decoded and routed, but no
             // notification name for either outcome.
             p->setVadezUserId("u1");
             return p;
         },
         38, 7, R"({"vadez_channelId":"c1","vadez_userId":"u1"})", "ZRPacketVUzudRecv", nullptr, nullptr, "", nullptr},
        {"device token",
         [] {
             auto p = ZRPacketUploadDeviceTokenSend::create();
             // One name, kUploadDeviceTokenResponse, stands for both outcomes, so the status has
             // to be read from the reply.
             p->setDeviceToken("0A1B");
             return p;
         },
         57, 5, R"({"deviceToken":"0A1B"})", "ZRPacketUploadDeviceTokenRecv", "kUploadDeviceTokenResponse",
         "kUploadDeviceTokenResponse", "", nullptr},
        {"opened from a push", [] { return ZRPacketReportAPNSSend::create(); }, 63, 2, nullptr, nullptr, nullptr,
         nullptr, "", nullptr},
        {"recording fate",
         [] {
             auto p = ZRPacketMovieStateSend::create();
             // The state is sent under the key "type".
             p->setState(3);
             return p;
         },
         44, 7, R"({"type":3})", "ZRPacketMovieStateRecv", nullptr, nullptr, "", nullptr},
        {"notices", [] { return paged(ZRPacketNoticesSend::create(), 1, 10); }, 36, 3,
         R"({"currentPage":1,"pageSize":10})", "ZRPacketNoticesRecv", "kGetNoticesOK", "kGetNoticesFailed",
         listOfTwo("dataList"), twoRecords()},
        {"notice deleted",
         [] {
             auto p = ZRPacketDeleteNoticeSend::create();
             // The notice id goes out as "key" but comes back as "id".
             p->setNoticeId(12);
             return p;
         },
         49, 7, R"({"key":12})", "ZRPacketDeleteNoticeRecv", "kDeleteNoticeOK", "kDeleteNoticeFailed",
         R"({"response_header":{"status":3,"id":12}})",
         [](const std::shared_ptr<ZRPacketRecvBase>& r, FakeSignedInUser&) {
             // There is no "response" in this envelope and the status is 3; the id still has to be
             // found in the header.
             EXPECT_EQ(reply<ZRPacketDeleteNoticeRecv>(r)->noticeId(), 12u);
         }},
        {"notice count push", nullptr, 48, 0, nullptr, "ZRPacketNoticeCountRecv", "noticeCount", "noticeCount",
         R"({"response":{"totalNum":2}})",
         [](const std::shared_ptr<ZRPacketRecvBase>& r, FakeSignedInUser& user) {
             // The number under "totalNum" has to arrive in two places, in the reply and on the
             // signed-in user. Nothing was sent for this command, so the reply is decoded with a
             // null request attached.
             EXPECT_EQ(reply<ZRPacketNoticeCountRecv>(r)->count(), 2u);
             EXPECT_EQ(user.noticeCount, 2u);
         }},
    };
}

// Lists the keys in the order the dictionary gives them. As the result is a vector, comparing two
// of them also compares positions: the keys of {"sex","type"} and {"type","sex"} are not equal.
std::vector<std::string> keysOf(const pf::Dictionary& dictionary) {
    std::vector<std::string> keys;
    for (const auto& key : dictionary.allKeys())
        keys.push_back(pf::stringValue(key));
    return keys;
}

// Makes a local reply and returns its notification name. std::nullopt can mean that there is no
// name or that no reply could be made; the test asserts beforehand that the registry makes a reply
// for the command, so there it stands for a missing name.
std::optional<std::string> nameFor(std::uint32_t command, std::uint32_t status,
                                   const std::shared_ptr<ZRPacketSendBase>& request) {
    auto local = ZRPacketRegistry::replyWithStatusCode(command, status, request);
    return local ? local->notificationName() : std::nullopt;
}

class CommandCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The position is filled in before the source is handed over, so a request that asks for
        // it finds kHere from the start.
        position->position = kHere;
        ZRCoreServices::setPositionSource(position);
    }

    // Members are built from top to bottom and destroyed in reverse, so the driver exists before
    // the scope is set up and outlives it. Keep that order when adding members.
    pf::RunLoopDriver driver;
    CatalogueScope scope;
    std::shared_ptr<FakePositionSource> position = std::make_shared<FakePositionSource>();
};

} // namespace

// A failed ASSERT in this body ends the test and the remaining rows are not run, while a failed
// EXPECT lets them go on. An ASSERT inside a row's check leaves just that check. SCOPED_TRACE adds
// the row's name to failures, as the line alone would not tell which row was meant.
TEST_F(CommandCatalogueTest, EveryCommand) {
    for (const Row& row : catalogue()) {
        SCOPED_TRACE(row.name);
        // A new user for each row keeps counts and updates of earlier rows out of the checks. The
        // provider has to be replaced before the reply is decoded, because decoding may write to
        // the user it returns. The lambda holds its own shared pointer.
        auto user = std::make_shared<FakeSignedInUser>();
        ZRCoreServices::setSignedInUserProvider([user] { return user; });
        // Null for a command that the server pushes unasked. The null is passed on to the registry
        // as the request, so local replies must work without one.
        std::shared_ptr<ZRPacketSendBase> request = row.make ? row.make() : nullptr;

        // Command, flags and body, compared as parsed JSON and in key order.
        if (request) {
            EXPECT_EQ(request->commandId(), row.command);
            EXPECT_EQ(request->flags(), row.flags);
            auto body = request->packetBody();
            // No body and an empty body are different results: a null row.body demands that
            // packetBody() returns nothing, while "{}" demands an object without keys.
            if (!row.body) {
                EXPECT_FALSE(body);
            } else {
                ASSERT_TRUE(body);
                // The body is written out as JSON and read back, so both sides have been through
                // the same parser and the comparison sees what the text holds, not the number
                // types the packet used.
                auto sent = parseDictionary(*pf::PlatformJson::stringWithJSONObject(body));
                auto expected = parseDictionary(row.body);
                // Both must have parsed before they are dereferenced below; a slip in the expected
                // JSON of a row shows up here.
                ASSERT_TRUE(sent && expected);
                EXPECT_TRUE(pf::isEqual(sent, expected)) << pf::description(sent);
                EXPECT_EQ(keysOf(*sent), keysOf(*expected));
            }
        }

        // Routing and the two notification names, through locally made replies.
        EXPECT_EQ(ZRPacketRegistry::hasReplyClass(row.command), row.replyClass != nullptr);
        // Command 63 leaves the row here: it has a request but no reply class, so there is nothing
        // to route, name or decode.
        if (!row.replyClass) continue;
        // 302 serves as the status other than 0; the same number is used for the failure name
        // below.
        auto local = ZRPacketRegistry::replyWithStatusCode(row.command, 302, request);
        ASSERT_TRUE(local);
        EXPECT_STREQ(local->className(), row.replyClass);
        // A null name in the row becomes std::nullopt, to be told apart from a name. The test for
        // null has to come first, as a std::string must not be built from a null pointer.
        EXPECT_EQ(nameFor(row.command, 0, request), row.ok ? std::optional<std::string>(row.ok) : std::nullopt);
        EXPECT_EQ(nameFor(row.command, 302, request),
                  row.failed ? std::optional<std::string>(row.failed) : std::nullopt);

        // The reply's own fields, read from an envelope as the session builds it.
        if (!row.envelope.empty()) {
            auto received = ZRPacketRegistry::replyWithDictionary(row.command, parseDictionary(row.envelope));
            ASSERT_TRUE(received);
            EXPECT_STREQ(received->className(), row.replyClass);
            // The registry decodes the envelope without knowing the request; it is attached
            // afterwards, and before the check, because a reply may take values from it, as the
            // failed video upload does.
            received->setOutPacket(request);
            row.check(received, *user);
            // Looked at last, so that it covers the writes to the user made while the reply was
            // decoded.
            EXPECT_FALSE(user->changedOffMain);
        }
    }
}

TEST_F(CommandCatalogueTest, CommandsOutsideTheCatalogueHaveNoReplyClass) {
    // A set, because several rows share a number: command 24, for example, has two rows and counts
    // once.
    std::set<std::uint32_t> withReply;
    for (const Row& row : catalogue()) {
        // Command 63 has a row but no reply class. It is not added here, so the loop below checks
        // it like a number without a row.
        if (row.replyClass) withReply.insert(row.command);
    }
    // The connection's own commands and the chat commands have theirs elsewhere.
    const std::set<std::uint32_t> elsewhere = {1, 2, 3, 16, 17, 31, 35, 37, 39, 40, 50, 56};
    // Both ends are included, which makes 101 numbers. The table's replies take 63 of them and the
    // exceptions 12, with no overlap, so 26 are left to be checked.
    for (std::uint32_t command = 0; command <= 100; ++command) {
        if (withReply.count(command) || elsewhere.count(command)) continue;
        EXPECT_FALSE(ZRPacketRegistry::hasReplyClass(command)) << command;
    }
    // Guards against a lost row, which the loop alone could not report as such. A new command with
    // a reply raises this number; another row for a known command does not.
    EXPECT_EQ(withReply.size(), 63u);
}
