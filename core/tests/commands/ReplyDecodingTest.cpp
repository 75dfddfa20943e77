/*
 * Decodes replies from JSON envelopes without any network and checks what they make of complete,
 * damaged and partial input. A reply is built either directly by its class or through the registry
 * by command number; both depend on the catalogue that the fixture registers. Some replies also
 * need their request attached, because they fall back on it for values the server left out.
 * Records pass through a replaceable factory, which the last test swaps for its own to see what it
 * is asked for.
 */
#include "core/commands/ZRPacketActivityDetailRecv.h"
#include "core/commands/ZRPacketBlackListRecv.h"
#include "core/commands/ZRPacketEncounterActivitiesRecv.h"
#include "core/commands/ZRPacketGivePraiseRecv.h"
#include "core/commands/ZRPacketGivePraiseSend.h"
#include "core/commands/ZRPacketNearbyUsersRecv.h"
#include "core/commands/ZRPacketNoticeCountRecv.h"
#include "core/commands/ZRPacketNoticesRecv.h"
#include "core/commands/ZRPacketUploadVideoRecv.h"
#include "core/commands/ZRPacketUploadVideoSend.h"
#include "core/commands/ZRPacketUserActivitiesRecv.h"
#include "core/commands/ZRPacketUserActivitiesSend.h"
#include "core/commands/ZRPacketVideoCommentsRecv.h"
#include "core/commands/ZRRecordFactory.h"
#include "core/packets/ZRPacketRegistry.h"
#include "core/services/ZRCoreServices.h"
#include "core/tests/commands/CommandTestKit.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/String.h"

namespace {

class ReplyDecodingTest : public ::testing::Test {
protected:
    // Reports a null reply with EXPECT, because a fatal assertion cannot be used in a function
    // that returns a value. The envelope is printed on failure to identify the input.
    template <class T> std::shared_ptr<T> decode(const std::string& envelope) {
        auto reply = ZRPacketRecvBase::createWithDictionary<T>(parseDictionary(envelope));
        EXPECT_TRUE(reply) << envelope;
        return reply;
    }

    // Declared ahead of the scope, so it is built before the catalogue is registered and destroyed
    // after the scope.
    pf::RunLoopDriver driver;
    CatalogueScope scope;
};

// The commands whose replies the catalogue builds.
std::vector<std::uint32_t> catalogueCommands() {
    std::vector<std::uint32_t> commands;
    for (std::uint32_t command : {4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                                  27, 28, 29, 30, 32, 34, 36, 38, 41, 44, 48, 49, 51, 52, 53, 54, 57, 58, 59, 60, 65,
                                  66, 67, 68, 69, 70, 71, 73, 74, 75, 76, 77, 78, 81, 83, 85, 86, 87, 88, 90, 91, 92})
        commands.push_back(command);
    return commands;
}

} // namespace

// Three rules decide the numbers. Page information, when it is an object, is used as it stands and
// its missing fields read as 0. A list without it counts as page 1 of 1, with the list's length as
// the total. With neither, everything is 0.
TEST_F(ReplyDecodingTest, PageCountsAndRecords) {
    struct Case {
        const char* name;
        std::string envelope;
        std::uint32_t pageIndex, totalPage, totalCount;
        std::vector<int> userIds; // of the records, in order
    };
    // Two rows are easy to misread. With "currentPage":"2" the text is read as the number 2, and
    // the absent "totalCount" stays 0 although one record follows. In the row with five mixed
    // entries the total is 5, the raw length of the list, while only the single object becomes a
    // record.
    const Case cases[] = {
        {"page information and an empty list",
         R"({"response":{"pageInfo":{"currentPage":3,"totalPage":5,"totalCount":90},"userList":[]}})",
         3,
         5,
         90,
         {}},
        {"a list without page information",
         R"({"response":{"userList":[{"userId":4},{"userId":3},{"userId":2},{"userId":1}]}})",
         1,
         1,
         4,
         {4, 3, 2, 1}},
        {"page information and a list",
         R"({"response":{"pageInfo":{"currentPage":"2","totalPage":2},"userList":[{"userId":8}]}})",
         2,
         2,
         0,
         {8}},
        {"neither", R"({"response":{"successInfo":"ok"}})", 0, 0, 0, {}},
        {"no response", R"({"response_header":{"status":0}})", 0, 0, 0, {}},
        {"a failure keeps what it carried",
         R"({"response_header":{"status":9,"errorInfo":"e"},"response":{"userList":[{"userId":5}]}})",
         1,
         1,
         1,
         {5}},
        {"entries that are not objects are skipped",
         R"({"response":{"userList":[{"userId":5},7,"x",null,[]]}})",
         1,
         1,
         5,
         {5}},
        {"page information of the wrong type counts as missing",
         R"({"response":{"pageInfo":[3,5],"userList":[{"userId":5}]}})",
         1,
         1,
         1,
         {5}},
        {"a list of the wrong type counts as missing",
         R"({"response":{"pageInfo":{"currentPage":3},"userList":{"userId":5}}})",
         3,
         0,
         0,
         {}},
    };
    for (const Case& c : cases) {
        // Names the failing row, since the assertions are shared by the whole table.
        SCOPED_TRACE(c.name);
        auto reply = decode<ZRPacketNearbyUsersRecv>(c.envelope);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->pageIndex(), c.pageIndex);
        EXPECT_EQ(reply->totalPage(), c.totalPage);
        EXPECT_EQ(reply->totalCount(), c.totalCount);
        // Ids are collected in record order and compared as a sequence, so the row 4, 3, 2, 1 also
        // shows that the server's order is kept and not sorted.
        std::vector<int> ids;
        for (const auto& record : reply->records())
            ids.push_back(pf::as<pf::Dictionary>(record)->intForKey("userId"));
        EXPECT_EQ(ids, c.userIds);
    }
}

// One envelope holds three lists, and each entry is tagged with the key it sits under. A reply
// that read the wrong list would still find one record, but its tag would give it away.
TEST_F(ReplyDecodingTest, EachPagedReplyReadsItsOwnListKey) {
    const std::string envelope =
        R"({"response":{"userList":[{"k":"userList"}],"replyList":[{"k":"replyList"}],"dataList":[{"k":"dataList"}]}})";
    // Overriding only the record class keeps the default list key.
    auto blackList = decode<ZRPacketBlackListRecv>(envelope);
    auto comments = decode<ZRPacketVideoCommentsRecv>(envelope);
    auto notices = decode<ZRPacketNoticesRecv>(envelope);
    ASSERT_TRUE(blackList && comments && notices);
    // The record kind is checked apart from the list key, because a reply class can change one
    // without the other.
    EXPECT_EQ(blackList->classForRecord(), ZRRecordKind::ZRUser);
    EXPECT_EQ(pf::as<pf::Dictionary>(blackList->records().at(0))->textForKey("k"), "userList");
    EXPECT_EQ(comments->classForRecord(), ZRRecordKind::ZRComment);
    EXPECT_EQ(pf::as<pf::Dictionary>(comments->records().at(0))->textForKey("k"), "replyList");
    EXPECT_EQ(notices->classForRecord(), ZRRecordKind::ZRNotice);
    EXPECT_EQ(pf::as<pf::Dictionary>(notices->records().at(0))->textForKey("k"), "dataList");
}

// Tries each listed command against each envelope. A reply must be built in every case, and
// neither decoding nor asking for its announcement name may fail on a value of an unexpected type.
TEST_F(ReplyDecodingTest, WrongTypesAndMissingKeysReadAsDefaults) {
    // Every key a reply reads, with a value of the wrong type; then envelopes missing their parts.
    const std::string hostile[] = {
        R"({"response":{"userList":"x","videoList":{"a":1},"replyList":3,"flowerList":null,"dataList":true,)"
        R"("pageInfo":[1],"userInfo":"me","videoInfo":[{"userId":1}],"activityInfo":7,"totalNum":{"n":2},)"
        R"("attentions":[1],"fans":"many","videoId":{"id":1},"url":5,"playtimes":[],"forward":"x",)"
        R"("friendId":null,"relation":{},"id":[2]}})",
        R"({"response_header":{"status":"abc","videoId":"x","url":[],"id":{}},"response":"text"})",
        R"({"response_header":{"status":[1]},"response":[1,2]})",
        R"({"response_header":null,"response":null})",
        R"({"response_header":{"status":4}})",
        R"({})",
    };
    for (std::uint32_t command : catalogueCommands()) {
        for (const std::string& envelope : hostile) {
            // Puts command and envelope in the failure message, as the two loops give many pairs.
            SCOPED_TRACE(std::to_string(command) + " " + envelope);
            // Goes through the registry instead of a reply class, so a listed command that builds
            // no reply is caught as well.
            auto reply = ZRPacketRegistry::replyWithDictionary(command, parseDictionary(envelope));
            ASSERT_TRUE(reply);
            (void)reply->notificationName();
            // Only some commands have paged replies, so the type is found at run time. In these
            // envelopes both the page information and the list are unusable, which is the
            // "neither" row of the table above: no records and page 0.
            if (auto pagedReply = std::dynamic_pointer_cast<ZRPacketQueryRecordsRecv>(reply)) {
                EXPECT_TRUE(pagedReply->records().empty());
                EXPECT_EQ(pagedReply->pageIndex(), 0u);
            }
        }
    }
    // A few typed fields on the first envelope.
    EXPECT_EQ(decode<ZRPacketGivePraiseRecv>(hostile[0])->movieId(), 0);
    // The number 5 is no address, and the reply says so with nullopt instead of an empty text.
    EXPECT_EQ(decode<ZRPacketUploadVideoRecv>(hostile[0])->URLString(), std::nullopt);
    EXPECT_EQ(decode<ZRPacketNoticeCountRecv>(hostile[0])->count(), 0u);
    EXPECT_FALSE(decode<ZRPacketUserActivitiesRecv>(hostile[0])->userInfo());
    // A null "videoList" gives no array at all, which is different from an empty one.
    EXPECT_FALSE(decode<ZRPacketEncounterActivitiesRecv>(hostile[0])->activities());
    // A negative count from the server adds nothing.
    EXPECT_EQ(decode<ZRPacketNoticeCountRecv>(R"({"response":{"totalNum":-3}})")->count(), 0u);
    // Negative input has to stop at 0: -3 turned straight into an unsigned 32-bit count would be
    // 4294967293. Decoding these replies also leaves the user's total untouched.
    EXPECT_EQ(scope.user->noticeCount, 0u);
}

// The user can come from the envelope or from the attached request, so the answer of userInfo()
// may change when setOutPacket() is called. The test therefore asks both before and after
// attaching.
TEST_F(ReplyDecodingTest, UserActivitiesNameTheUserAskedAbout) {
    auto request = ZRPacketUserActivitiesSend::create();
    request->setUserId(7);
    // An empty "userInfo" counts as none: the request's user id stands in once the request is attached.
    auto reply = decode<ZRPacketUserActivitiesRecv>(R"({"response":{"userInfo":{}}})");
    EXPECT_FALSE(reply->userInfo());
    reply->setOutPacket(request);
    ASSERT_TRUE(reply->userInfo());
    // The substitute is compared as a whole: it holds the user id and no other key.
    EXPECT_TRUE(pf::isEqual(reply->userInfo(), parseDictionary(R"({"userId":7})")));
    // A locally made reply names it too; a reply attached to another kind of request does not.
    auto local = ZRPacketRegistry::replyWithStatusCode(6, 302, request);
    // Attached explicitly, although the request was also given to the registry when the reply was
    // made.
    local->setOutPacket(request);
    EXPECT_EQ(std::dynamic_pointer_cast<ZRPacketUserActivitiesRecv>(local)->userInfo()->intForKey("userId"), 7);
    auto foreign = decode<ZRPacketUserActivitiesRecv>(R"({"response":{}})");
    // A praise request is of another class and cannot supply the user id, so the reply must check
    // the request's type before reading from it.
    foreign->setOutPacket(ZRPacketGivePraiseSend::create());
    EXPECT_FALSE(foreign->userInfo());
}

// The address in the envelope wins over the request's. The failure carries h.mp4 in its header and
// keeps it even with the 1.mp4 request attached; the local reply carries none and takes 1.mp4.
TEST_F(ReplyDecodingTest, UploadVideoFallsBackOnTheRequestAddress) {
    auto request = ZRPacketUploadVideoSend::create();
    request->setVideoUrl("http://v/1.mp4");
    auto failure = decode<ZRPacketUploadVideoRecv>(R"({"response_header":{"status":5,"url":"http://v/h.mp4"}})");
    failure->setOutPacket(request);
    EXPECT_EQ(failure->URLString(), "http://v/h.mp4");
    auto local =
        std::dynamic_pointer_cast<ZRPacketUploadVideoRecv>(ZRPacketRegistry::replyWithStatusCode(24, 302, request));
    local->setOutPacket(request);
    EXPECT_EQ(local->URLString(), "http://v/1.mp4");
    // The request can lend its address but no movie id, so that stays 0.
    EXPECT_EQ(local->movieId(), 0u);
}

// This reply gives up its record on failure, unlike the paged replies, which keep what a failure
// carried. Status 6 leaves records() empty although "videoInfo" is present, while the error text
// can still be read through responseInfo().
TEST_F(ReplyDecodingTest, ActivityDetailReadsTheEnvelopeItself) {
    auto failure = decode<ZRPacketActivityDetailRecv>(
        R"({"response_header":{"status":6,"errorInfo":"gone"},"response":{"videoInfo":{"userId":9}}})");
    EXPECT_EQ(failure->status(), 6u);
    EXPECT_EQ(pf::stringValue(failure->responseInfo()), "gone");
    EXPECT_TRUE(failure->records().empty());

    // Success alone is not enough: without "videoInfo" there is no record, and the page index
    // stays 0 instead of claiming a first page.
    auto withoutVideo = decode<ZRPacketActivityDetailRecv>(R"({"response_header":{"status":0},"response":{}})");
    EXPECT_TRUE(withoutVideo->records().empty());
    EXPECT_EQ(withoutVideo->pageIndex(), 0u);

    // A missing header is not taken for status 0, so the video that is present is ignored.
    auto withoutHeader = decode<ZRPacketActivityDetailRecv>(R"({"response":{"videoInfo":{"userId":9}}})");
    EXPECT_TRUE(withoutHeader->records().empty());
}

// An empty "videoList" means the server answered with no activities; a missing one means it gave
// no list. Callers have to test the pointer before counting.
TEST_F(ReplyDecodingTest, EncounterListDistinguishesEmptyFromNone) {
    auto empty = decode<ZRPacketEncounterActivitiesRecv>(R"({"response":{"videoList":[]}})");
    ASSERT_TRUE(empty->activities());
    EXPECT_EQ(empty->activities()->count(), 0u);
    EXPECT_FALSE(decode<ZRPacketEncounterActivitiesRecv>(R"({"response":{}})")->activities());
}

// Puts a strict factory in place of the default to show which kinds the replies ask for, how they
// treat a refused record and how a video is tied to its owner.
TEST_F(ReplyDecodingTest, RecordsComeFromTheRegisteredFactory) {
    // A factory that tags each record with its kind and refuses users without an id.
    struct Record : pf::Object {
        ZRRecordKind kind;
        int id;
        std::vector<pf::Id> videos;
        Record(ZRRecordKind k, int i) : kind(k), id(i) {}
    };
    struct Factory : ZRRecordFactory {
        // One dictionary can serve for two kinds, because the kind picks the key:
        // {"userId":9,"videoId":77} gives user 9 or movie 77.
        pf::Id recordWithDictionary(ZRRecordKind kind, const std::shared_ptr<pf::Dictionary>& dict) override {
            const int id = dict->intForKey(kind == ZRRecordKind::ZRMovie ? "videoId" : "userId");
            // intForKey gives 0 for a missing id, so a user without one is refused by returning
            // null. Movies are not held to this.
            if (kind == ZRRecordKind::ZRUser && id == 0) return nullptr;
            return std::make_shared<Record>(kind, id);
        }
        // The unchecked cast relies on each user handed in having been made by
        // recordWithDictionary above.
        void setVideosOfUser(const pf::Id& user, const std::vector<pf::Id>& movies) override {
            std::static_pointer_cast<Record>(user)->videos = movies;
        }
    };
    // Installed before the first decode below, so that the replies find this factory when they
    // build their records.
    ZRCoreServices::setRecordFactory(std::make_shared<Factory>());

    auto users = decode<ZRPacketNearbyUsersRecv>(R"({"response":{"userList":[{"userId":4},{"userId":5}]}})");
    ASSERT_EQ(users->records().size(), 2u);
    EXPECT_EQ(std::static_pointer_cast<Record>(users->records()[1])->id, 5);

    // A single "videoInfo" becomes two linked records: user 9 is the only entry in records(), and
    // movie 77 is reached through that user's videos.
    auto detail = decode<ZRPacketActivityDetailRecv>(
        R"({"response_header":{"status":0},"response":{"videoInfo":{"userId":9,"videoId":77}}})");
    ASSERT_EQ(detail->records().size(), 1u);
    auto owner = std::static_pointer_cast<Record>(detail->records()[0]);
    EXPECT_EQ(owner->kind, ZRRecordKind::ZRUser);
    ASSERT_EQ(owner->videos.size(), 1u);
    EXPECT_EQ(std::static_pointer_cast<Record>(owner->videos[0])->id, 77);

    // No user results: the detail holds nothing.
    auto noUser = decode<ZRPacketActivityDetailRecv>(
        R"({"response_header":{"status":0},"response":{"videoInfo":{"videoId":77}}})");
    // The missing "userId" reads as 0 and the factory refuses the user. The movie is then not
    // offered on its own, and the page index stays 0 as for an empty detail.
    EXPECT_TRUE(noUser->records().empty());
    EXPECT_EQ(noUser->pageIndex(), 0u);
}
