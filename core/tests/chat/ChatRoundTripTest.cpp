/*
 * Runs the chat code from end to end: the message manager or the KXAPI facade on one side, a fake
 * server on the other, and a real SQLite file in between. The fixture prepares the user and an
 * open conversation but no server session, so tests that need one call signIn first. A test then
 * sends a message or pushes one from the server, pumps the main run loop until the expected frames
 * or delegate calls have come, and checks the frame bodies and the stored rows. The rows are read
 * through a separate shell, so they show what has reached the file.
 */
#include "core/chat/ZRChatPackets.h"
#include "core/commands/KXAPI.h"
#include "core/packets/ZRCommand.h"
#include "core/settings/ZRUserDefaultsManager.h"
#include "core/tests/chat/ChatTestKit.h"
#include "core/tests/commands/CommandTestKit.h"
#include "core/tests/db/DbTestSupport.h"

#include <gtest/gtest.h>

using namespace chattest;

namespace {

// Keeps the calls in order as text, so that a test can look at the latest one or count the
// failures.
struct ManagerLog : ZRMessageManagerDelegate {
    std::vector<std::string> calls;
    void messageReloadData() override { calls.push_back("reload"); }
    void messageReceipt(bool delivered) override { calls.push_back(delivered ? "receipt YES" : "receipt NO"); }
};

// The text is pasted into the JSON as it stands, so the caller must escape quotes and backslashes
// for JSON itself. The receiver is fixed to 7, the signed-in user, whose id also ends the names of
// the tables messages7 and latestMsgs7.
std::string pushedMessage(std::uint32_t sender, std::uint32_t id, const std::string& text) {
    return R"({"senderId":)" + std::to_string(sender) + R"(,"receiverId":7,"msgType":0,"msgId":)" + std::to_string(id) +
           R"(,"content":")" + text + R"(","sendTime":"2013-07-15 12:30:45","windowState":0})";
}

class ChatRoundTrip : public ConnectedCentreTest {
protected:
    void SetUp() override {
        // Stored chat data is cleared both here and in TearDown, so neither an earlier test nor a
        // later one shares rows with this one.
        ChatStore::resetAll();
        ConnectedCentreTest::SetUp();
        ZRChatServices::registerChat();
        ZRChatServices::setMessageSound(sound);
        scope.client = signedInClient(kMe);
        driver.drainMain();
        // Fetched only after the client has its user and the main queue is drained; the manager
        // then loads the conversation with the peer, which the sending tests write to.
        manager = ZRMessageManager::shareMessageManager();
        manager->setDelegate(log);
        manager->loadChatRecordWithUser(ZRUser::initWithUserId(kPeer), false);
    }
    void TearDown() override {
        // The fixture lets go of the manager first, and the database is closed before the stored
        // data is reset.
        manager.reset();
        ConnectedCentreTest::TearDown();
        DBMsgMgr::sharedInstance()->closeDatabase();
        ChatStore::resetAll();
        ZRClientServices::reset();
    }
    std::string file() const { return home.library() + "/TobbetMsg.sqlite"; }
    // The server's list of frames grows over the whole test, so count is a running total and not
    // the number of new frames.
    bool waitForFrames(std::uint32_t command, std::size_t count) {
        return driver.runMainUntil([&] { return server.frames(command).size() >= count; });
    }

    std::shared_ptr<RecordedSound> sound = std::make_shared<RecordedSound>();
    std::shared_ptr<ManagerLog> log = std::make_shared<ManagerLog>();
    std::shared_ptr<ZRMessageManager> manager;
    ModelScope scope;
};

} // namespace

// Follows the stored state through Readed: 2 while the message is being sent, 3 once the server's
// answer with the same msgId has arrived.
TEST_F(ChatRoundTrip, ATextMessageIsWrittenAndTheServersReceiptDeliversIt) {
    signIn();
    manager->sendTextMessageWithContent("say \"hi\"");
    ASSERT_TRUE(waitForFrames(ZRCommand::Message, 1));
    auto sent = std::dynamic_pointer_cast<ZRMessage>(manager->messageArray().back());
    ASSERT_TRUE(sent);
    // The body carries the id as a signed 32-bit number, so the expected JSON has to be built from
    // the same cast.
    const std::string id = std::to_string(static_cast<std::int32_t>(sent->msgId()));
    EXPECT_TRUE(pf::isEqual(bodies(ZRCommand::Message)[0],
                            parseDictionary(R"({"msgId":)" + id +
                                            R"(,"senderId":7,"receiverId":42,"msgType":0,)"
                                            R"("content":"say \"hi\"","windowState":0,"topState":0})")));
    EXPECT_EQ(shell(file(), "SELECT Readed FROM messages7;"), "2\n");
    ASSERT_TRUE(
        server.push(ZRCommand::Message, 0, envelope(0, R"({"msgId":)" + id + R"(,"sendTime":"2013-07-15 12:30:45"})")));
    // Reloads are logged too, so the wait looks at the last entry instead of the number of
    // entries.
    ASSERT_TRUE(driver.runMainUntil([&] { return !log->calls.empty() && log->calls.back() == "receipt YES"; }));
    EXPECT_EQ(sent->state(), ZRMessage::kStateDelivered);
    EXPECT_EQ(shell(file(), "SELECT Readed FROM messages7;"), "3\n");
}

TEST_F(ChatRoundTrip, TheFacadeSendsTextAndVideoBodies) {
    signIn();
    // The 5 arrives as msgId and the 1 as windowState; in the video call below, 6 is the msgId, 12
    // the frame and the last 1 the topState.
    KXAPI::sendMessage(42, std::string("hello"), 0, 5, 1, 0);
    KXAPI::sendMessage(42, 1, 6, std::string("http://v/1.mp4"), 12, 0, 1);
    // Without a url the body stops after msgType: frame, windowState and topState are left out as
    // well, although 12, 0 and 1 are passed.
    KXAPI::sendMessage(42, 1, 7, std::nullopt, 12, 0, 1);
    ASSERT_TRUE(waitForFrames(ZRCommand::Message, 3));
    const auto sent = bodies(ZRCommand::Message);
    EXPECT_TRUE(pf::isEqual(sent[0], parseDictionary(R"({"msgId":5,"senderId":7,"receiverId":42,"msgType":0,)"
                                                     R"("content":"hello","windowState":1,"topState":0})")));
    EXPECT_TRUE(
        pf::isEqual(sent[1], parseDictionary(R"({"msgId":6,"senderId":7,"receiverId":42,"msgType":1,)"
                                             R"("url":"http://v/1.mp4","frame":12,"windowState":0,"topState":1})")));
    EXPECT_TRUE(pf::isEqual(sent[2], parseDictionary(R"({"msgId":7,"senderId":7,"receiverId":42,"msgType":1})")));
}

// signIn is not called, so each send fails locally: the delegate gets one "receipt NO" per
// message, both rows end at 4 and the server sees no message frame.
TEST_F(ChatRoundTrip, WithoutASessionTheLocalFailureFailsTheSendingMessages) {
    manager->sendTextMessageWithContent("one");
    manager->sendTextMessageWithContent("two");
    ASSERT_TRUE(driver.runMainUntil(
        [&] { return std::count(log->calls.begin(), log->calls.end(), std::string("receipt NO")) == 2; }));
    EXPECT_EQ(shell(file(), "SELECT Readed FROM messages7;"), "4\n4\n");
    EXPECT_TRUE(server.frames(ZRCommand::Message).empty());
}

TEST_F(ChatRoundTrip, APushIsStoredThenEachMessageAcknowledgedAndTheAlertFollowsTheSwitches) {
    signIn();
    struct Case {
        bool voice;
        bool vibrate;
        const char* expected;
    };
    const Case cases[] = {{true, true, "alert"}, {true, false, "sound"}, {false, true, "vibrate"}, {false, false, ""}};
    std::uint32_t id = 100;
    std::size_t receipts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        auto defaults = ZRUserDefaultsManager::sharedInstance();
        defaults->setVoiceEnabled(c.voice);
        defaults->setVibrateEnabled(c.vibrate);
        sound->calls.clear();
        // Ids run on across the rounds, 100 to 102 in the first and 109 to 111 in the last, so no
        // round repeats a stored message.
        const std::uint32_t first = id++, second = id++, third = id++;
        // Three messages: the receipts queue behind one another and each one is written.
        ASSERT_TRUE(server.push(ZRCommand::MessagePush, 0,
                                envelope(0, R"({"msgList":[)" + pushedMessage(kPeer, first, "a") + "," +
                                                pushedMessage(kPeer, second, "it's \\\"b\\\"") + "," +
                                                pushedMessage(51, third, "c") + "]}")));
        receipts += 3;
        ASSERT_TRUE(waitForFrames(ZRCommand::MessageReceipt, receipts));
        const auto acks = bodies(ZRCommand::MessageReceipt);
        // The receipts go out in the order of the push, so the first of this round's three sits at
        // receipts - 3: index 0 in the first round, 3 in the second.
        EXPECT_TRUE(
            pf::isEqual(acks[receipts - 3],
                        parseDictionary(R"({"response_header":{"status":0},"response":{"senderId":42,"msgId":)" +
                                        std::to_string(first) + R"(,"successInfo":"接收成功"}})")));
        EXPECT_EQ(pf::intValue(acks[receipts - 1]->objectForKey("response")), 0);
        // Having the receipts does not mean the alert has been made, so the main queue is drained
        // before the sound log is read. One push of three messages makes at most one call.
        driver.drainMain();
        EXPECT_EQ(sound->calls, c.expected[0] ? std::vector<std::string>{c.expected} : std::vector<std::string>{});
    }
    // Four rounds of three messages give 12 rows, 8 from the peer and 4 from user 51. The peer's
    // messages count as unread even though that conversation is open.
    EXPECT_EQ(shell(file(), "SELECT COUNT(*) FROM messages7 WHERE Readed = 0;"), "12\n");
    EXPECT_EQ(shell(file(), "SELECT Sender || ':' || UnreadCount FROM latestMsgs7 ORDER BY Sender;"), "42:8\n51:4\n");
    // The open conversation shows the peer's messages.
    EXPECT_EQ(std::count_if(manager->messageArray().begin(), manager->messageArray().end(),
                            [](const pf::Id& item) { return pf::is<ZRMessage>(item); }),
              8);
}

TEST_F(ChatRoundTrip, AMessageThatIsNotStoredIsNeitherAcknowledgedNorCounted) {
    signIn();
    {
        // The block closes this extra connection before the push arrives. The trigger aborts the
        // insert of message 666 alone, so 667 from the same push is still stored.
        dbtest::Connection raw(file());
        ASSERT_EQ(raw.exec("CREATE TRIGGER refuse BEFORE INSERT ON messages7 WHEN NEW.MsgId = 666 "
                           "BEGIN SELECT RAISE(ABORT, 'full'); END;"),
                  0);
    }
    ASSERT_TRUE(server.push(ZRCommand::MessagePush, 0,
                            envelope(0, R"({"msgList":[)" + pushedMessage(kPeer, 666, "lost") + "," +
                                            pushedMessage(kPeer, 667, "kept") + "]}")));
    ASSERT_TRUE(waitForFrames(ZRCommand::MessageReceipt, 1));
    // One receipt has arrived; letting the remaining work finish gives a wrong second one the
    // chance to show up before the exact count is checked.
    driver.waitUntilIdle();
    driver.drainMain();
    ASSERT_EQ(server.frames(ZRCommand::MessageReceipt).size(), 1u);
    EXPECT_EQ(pf::intValue(bodies(ZRCommand::MessageReceipt)[0]->objectForKey("response")), 0);
    EXPECT_EQ(pf::intValue(pf::as<pf::Dictionary>(bodies(ZRCommand::MessageReceipt)[0]->objectForKey("response"))
                               ->objectForKey("msgId")),
              667);
    EXPECT_EQ(shell(file(), "SELECT MsgId || ':' || UnreadCount FROM latestMsgs7;"), "667:1\n");
}

TEST_F(ChatRoundTrip, JunkPushesAndReceiptsChangeNothingAndCrashNothing) {
    signIn();
    // The one row the junk could damage: a message still being sent, with a known time.
    auto mine = message(kMe, kPeer, 77, "mine", "2013-07-15 12:00:00", 0, ZRMessage::kStateSending);
    MessagesMgr::sharedInstance()->commitMessage(mine);
    // In turn: a list of the wrong type, entries that are no dictionaries, fields of the wrong
    // type, no list at all, and a body that is an array.
    const char* pushes[] = {
        R"({"msgList":"none"})",
        R"({"msgList":[1,"x",null]})",
        R"({"msgList":[{"senderId":"abc","msgId":{}}]})",
        R"({"other":1})",
        R"([1,2])",
    };
    for (const char* body : pushes)
        ASSERT_TRUE(server.push(ZRCommand::MessagePush, 0, envelope(0, body)));
    // Receipts without an id, with a wrongly typed id, or without a time.
    const char* receipts[] = {R"({"sendTime":"2013-07-15 12:30:45"})", R"({"msgId":{"a":1}})", R"({"msgId":"77"})"};
    for (const char* body : receipts)
        ASSERT_TRUE(server.push(ZRCommand::MessageReceipt, 0, envelope(0, body)));
    ASSERT_TRUE(server.push(ZRCommand::MessageReceipt, 0, "not json at all"));
    // Waits for the three receipts that have a proper envelope; the unparsable one needs no
    // notification, so the idle wait below covers it.
    ASSERT_TRUE(driver.runMainUntil([&] { return recorder->count("kMessageReceiptOK") >= 3; }));
    driver.waitUntilIdle();
    driver.drainMain();
    // The id given as text still names the message; the missing time keeps the stored one.
    EXPECT_EQ(shell(file(), "SELECT Readed || '|' || CreateTime FROM messages7;"), "3|2013-07-15 12:00:00\n");
    // Still only the message committed above, so none of the pushes added a row, and the next
    // check shows that none was acknowledged.
    EXPECT_EQ(shell(file(), "SELECT COUNT(*) FROM messages7;"), "1\n");
    EXPECT_TRUE(server.frames(ZRCommand::MessageReceipt).empty());
}
