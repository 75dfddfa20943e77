/*
 * Sends request packets through a real network centre to a fake app server and checks what comes
 * out at both ends. A test usually signs in, gives the server a canned envelope for a command
 * number, sends the request and runs the main loop until a named announcement has been recorded.
 * It then compares the body the server got, the typed reply, the delegate's record and the fake
 * user's counts. Canned replies have to be set before the packet is sent, and a check that
 * something did not happen comes after the loop has gone idle.
 */
#include "core/commands/ZRPacketFollowFansCountSend.h"
#include "core/commands/ZRPacketNoticeCountRecv.h"
#include "core/commands/ZRPacketReportAPNSSend.h"
#include "core/commands/ZRPacketUpdateLocationRecv.h"
#include "core/commands/ZRPacketUpdateLocationSend.h"
#include "core/commands/ZRPacketUploadVideoRecv.h"
#include "core/commands/ZRPacketUploadVideoSend.h"
#include "core/commands/ZRPacketUserActivitiesRecv.h"
#include "core/commands/ZRPacketUserActivitiesSend.h"
#include "core/commands/ZRPacketVideoCommentsRecv.h"
#include "core/commands/ZRPacketVideoCommentsSend.h"
#include "core/tests/commands/CommandTestKit.h"

namespace {

using CommandRoundTripTest = ConnectedCentreTest;

// Notes the signed-in user's counts at the moment its reply is delivered.
struct CountingDelegate : RecordingPacketDelegate {
    // Must be set before the packet is sent, because the delivery dereferences it unchecked.
    std::shared_ptr<FakeSignedInUser> user;
    // Starts at -2 rather than the fake user's own -1, so a delivery that never came can be told
    // from one that came before the count was changed.
    std::int64_t followCountAtDelivery = -2;
    void packetDidReceiveResponse(const std::shared_ptr<ZRPacketSendBase>& packet,
                                  const std::shared_ptr<ZRPacketRecvBase>& reply) override {
        // Read before the base class records the delivery: the test waits for that record, so the
        // value is in place once the wait ends.
        followCountAtDelivery = user->followCount;
        RecordingPacketDelegate::packetDidReceiveResponse(packet, reply);
    }
};

} // namespace

TEST_F(CommandRoundTripTest, PagedRequestAndReply) {
    signIn();
    // The totals come from "pageInfo" and not from the list: 25 entries at 10 a page make 3 pages,
    // while the list carries just 2 records.
    server.setReply(7, envelope(0, R"({"pageInfo":{"currentPage":2,"totalPage":3,"totalCount":25},)"
                                   R"("replyList":[{"id":1,"content":"a"},{"id":2,"content":"b"}]})"));
    auto delegate = std::make_shared<RecordingPacketDelegate>();
    auto request = ZRPacketVideoCommentsSend::create();
    request->setMovieId(77);
    request->setPage(2);
    request->setPageSize(10);
    request->setDelegate(delegate);
    center->sendPacket(request);
    // The delegate is checked right after this wait without idling, so its call must have been
    // made by the time the announcement is seen.
    ASSERT_TRUE(driver.runMainUntil([&] { return recorder->count("kVideoCommentsOK") == 1; }));

    ASSERT_EQ(bodies(7).size(), 1u);
    // Whole dictionaries are compared, so an extra key fails as surely as a missing one. The movie
    // id travels as "videoId" and the page as "currentPage".
    EXPECT_TRUE(pf::isEqual(bodies(7)[0], parseDictionary(R"({"videoId":77,"currentPage":2,"pageSize":10})")));
    ASSERT_EQ(delegate->count(), 1u);
    const auto delivery = delegate->all()[0];
    EXPECT_TRUE(delivery.onMain);
    auto reply = std::dynamic_pointer_cast<ZRPacketVideoCommentsRecv>(delivery.reply);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->outPacket(), request);
    EXPECT_EQ(reply->pageIndex(), 2u);
    EXPECT_EQ(reply->totalCount(), 25u);
    ASSERT_EQ(reply->records().size(), 2u);
    EXPECT_EQ(pf::as<pf::Dictionary>(reply->records()[1])->textForKey("content"), "b");
    // Delegate and observers must get the same reply object, not two decoded from one envelope.
    EXPECT_EQ(recorder->last("kVideoCommentsOK")->object, reply);
}

// Pushes arrive with no request behind them. The user's count adds up, 2 + 3 = 5, while each
// announced reply keeps its own number, so the last one still says 3.
TEST_F(CommandRoundTripTest, NoticeCountPushesRaiseTheCountOnTheMainThread) {
    signIn();
    ASSERT_TRUE(server.push(48, 0, envelope(0, R"({"totalNum":2})")));
    ASSERT_TRUE(server.push(48, 0, envelope(0, R"({"totalNum":3})")));
    ASSERT_TRUE(driver.runMainUntil([&] { return recorder->count("noticeCount") == 2; }));
    EXPECT_EQ(catalogue->user->noticeCount, 5u);
    EXPECT_FALSE(catalogue->user->changedOffMain);
    auto last = std::dynamic_pointer_cast<ZRPacketNoticeCountRecv>(recorder->last("noticeCount")->object);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->count(), 3u);
}

TEST_F(CommandRoundTripTest, CountsChangeBeforeTheReplyIsDelivered) {
    signIn();
    // Status 5 is a failure that still carries a follow count, which the user has to take over.
    server.setReply(18, envelope(5, R"({"attentions":12})"));
    auto delegate = std::make_shared<CountingDelegate>();
    delegate->user = catalogue->user;
    auto request = ZRPacketFollowFansCountSend::create();
    request->setDelegate(delegate);
    center->sendPacket(request);
    ASSERT_TRUE(driver.runMainUntil([&] { return delegate->count() == 1; }));
    // Gives a wrongly posted success announcement time to show up before its count is compared
    // with 0.
    driver.waitUntilIdle();
    // Applied on the main thread before the delivery, whatever the status; a failure posts nothing.
    EXPECT_EQ(delegate->followCountAtDelivery, 12);
    // The envelope has no "fans", and -1 is the fake's starting value: a missing count must not be
    // stored as 0.
    EXPECT_EQ(catalogue->user->fansCount, -1);
    EXPECT_FALSE(catalogue->user->changedOffMain);
    EXPECT_EQ(recorder->count("kFollowFansCountOK"), 0u);
}

// There is no signIn() here, so the centre answers by itself with status 302, and each failure
// reply has to say what it concerned by drawing on its request.
TEST_F(CommandRoundTripTest, WithoutASessionRepliesNameWhatTheyWereAbout) {
    auto delegate = std::make_shared<RecordingPacketDelegate>();
    auto activities = ZRPacketUserActivitiesSend::create();
    activities->setUserId(7);
    activities->setDelegate(delegate);
    auto upload = ZRPacketUploadVideoSend::create();
    upload->setVideoUrl("http://v/1.mp4");
    center->sendPacket(activities);
    center->sendPacket(upload);
    center->sendPacket(ZRPacketReportAPNSSend::create());
    // The upload is sent after the activities request, so its failure is awaited first, and the
    // idle wait then lets any further announcement arrive before the total is taken.
    ASSERT_TRUE(driver.runMainUntil([&] { return recorder->count("kUploadVideoFail") == 1; }));
    driver.waitUntilIdle();

    auto failed =
        std::dynamic_pointer_cast<ZRPacketUserActivitiesRecv>(recorder->last("kUserActivitiesFailed")->object);
    ASSERT_TRUE(failed && failed->userInfo());
    EXPECT_EQ(failed->status(), 302u);
    EXPECT_EQ(failed->userInfo()->intForKey("userId"), 7);
    auto uploadFailed = std::dynamic_pointer_cast<ZRPacketUploadVideoRecv>(recorder->last("kUploadVideoFail")->object);
    ASSERT_TRUE(uploadFailed);
    EXPECT_EQ(uploadFailed->URLString(), "http://v/1.mp4");
    // Only announced: no delegate call, and the push-opening report, which has no reply class, gets nothing.
    EXPECT_EQ(delegate->count(), 0u);
    // Counts announcements of every name: the two failures read above and nothing else.
    EXPECT_EQ(recorder->count(), 2u);
}

TEST_F(CommandRoundTripTest, PositionReportSuccessIsAnnouncedUnderTheEmptyName) {
    signIn();
    server.setReply(15, envelope(0));
    auto report = ZRPacketUpdateLocationSend::create();
    // The long fractions would reveal a coordinate that was rounded or narrowed to single
    // precision on its way to the server.
    report->setCoordinate(ZRCoordinate{39.912345678, 116.40123456789});
    center->sendPacket(report);
    ASSERT_TRUE(driver.runMainUntil([&] { return recorder->count("") == 1; }));
    EXPECT_TRUE(std::dynamic_pointer_cast<ZRPacketUpdateLocationRecv>(recorder->last("")->object));
    EXPECT_TRUE(
        pf::isEqual(bodies(15).at(0), parseDictionary(R"({"longitude":116.40123456789,"latitude":39.912345678})")));
}
