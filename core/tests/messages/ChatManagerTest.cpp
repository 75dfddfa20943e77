/*
 * Checks the chat screen's ZRMessageManager on a fresh store for each test, and the chat packets
 * on their own. Messages reach the manager's array in two ways, by pages loaded from the store or
 * one by one through addMessageToArray, and display texts such as time separators are mixed in
 * between. The tests turn that array into short strings to compare its whole order, read the
 * database through shell to see what was saved, and use the delegate's log to see what was
 * announced. Storing a message and adding it to the array are separate steps here, and a test that
 * needs both does both.
 */
#include "core/chat/ZRChatPackets.h"
#include "core/chat/ZRPacketSendMessageSend.h"
#include "core/tests/messages/ChatTestKit.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/String.h"

#include <gtest/gtest.h>

using namespace chattest;

namespace {

// Records the calls as texts in their order, so one comparison covers which calls came, how many
// and with what value.
struct ManagerLog : ZRMessageManagerDelegate {
    std::vector<std::string> calls;
    void messageReloadData() override { calls.push_back("reload"); }
    void messageReceipt(bool delivered) override { calls.push_back(delivered ? "receipt YES" : "receipt NO"); }
};

// Items as texts: a message reads "m<msgId>", a display text "<text>".
std::vector<std::string> items(const ZRMessageManager& manager) {
    std::vector<std::string> out;
    for (const auto& item : manager.messageArray()) {
        if (auto m = std::dynamic_pointer_cast<ZRMessage>(item))
            out.push_back("m" + std::to_string(m->msgId()));
        else
            out.push_back("<" + pf::stringValue(item) + ">");
    }
    return out;
}

// Both ends are included: range(26, 40) is one full page of fifteen.
std::vector<std::string> range(int first, int last) {
    std::vector<std::string> out;
    for (int i = first; i <= last; ++i)
        out.push_back("m" + std::to_string(i));
    return out;
}

// The clock's local time text `seconds` after 2013-07-15 12:00:00 (local).
std::string at(double seconds) {
    // Goes from text to a number and back, so the result has the format and time zone that the
    // chat code itself uses. For example, at(300) is 12:05:00.
    return ZRChatTimeText(ZRChatTimeInterval(std::string("2013-07-15 12:00:00")) + seconds);
}

// Members are built in this order and destroyed in reverse, so the store is there before the
// shared manager is fetched and outlasts the fixture's hold on it.
struct ChatManager : ::testing::Test {
    ChatStore chat;
    std::shared_ptr<ManagerLog> log = std::make_shared<ManagerLog>();
    std::shared_ptr<ZRMessageManager> manager = ZRMessageManager::shareMessageManager();
    std::shared_ptr<ZRUser> peer = ZRUser::initWithUserId(kPeer);
    ChatManager() { manager->setDelegate(log); }
    // Writes to the database alone; the manager's array does not change until it loads or is given
    // the message.
    void store(const std::shared_ptr<ZRMessage>& m) { MessagesMgr::sharedInstance()->commitMessage(m); }
    // Hides the wording of the times. Any display text becomes "sep", a prompt included, so a test
    // that cares about prompts uses items directly.
    std::vector<std::string> separatorsAndMessages() {
        std::vector<std::string> out;
        for (const auto& item : items(*manager))
            out.push_back(item[0] == '<' ? "sep" : item);
        return out;
    }
};

} // namespace

TEST_F(ChatManager, PagesOfFifteenFromTheNewestWithOlderPagesInFront) {
    // Odd ids come from the peer and even ones from the user, so both directions share one
    // conversation. All forty lie within 40 seconds, so the five-minute rule adds no separators
    // inside a page.
    for (int i = 1; i <= 40; ++i)
        store(message(i % 2 ? kPeer : kMe, i % 2 ? kMe : kPeer, static_cast<std::uint32_t>(i), "t", at(i)));
    manager->loadChatRecordWithUser(peer, false);
    auto expected = range(26, 40);
    // Each page brings a separator of its own in front, even though its messages are seconds away
    // from those of the next page. Forty messages give pages of 15, 15 and 10.
    expected.insert(expected.begin(), "sep");
    EXPECT_EQ(separatorsAndMessages(), expected);
    EXPECT_EQ(log->calls, std::vector<std::string>{"reload"});
    manager->loadMoreChatRecord();
    auto page = range(11, 25);
    page.insert(page.begin(), "sep");
    expected.insert(expected.begin(), page.begin(), page.end());
    EXPECT_EQ(separatorsAndMessages(), expected);
    manager->loadMoreChatRecord();
    page = range(1, 10);
    page.insert(page.begin(), "sep");
    expected.insert(expected.begin(), page.begin(), page.end());
    EXPECT_EQ(separatorsAndMessages(), expected);
    // Nothing older is left, so a further call adds neither messages nor a separator.
    manager->loadMoreChatRecord();
    EXPECT_EQ(separatorsAndMessages(), expected);
    // The older pages do not tell the delegate.
    EXPECT_EQ(log->calls.size(), 1u);
}

TEST_F(ChatManager, SeparatorsStartBlocksOfFiveMinutes) {
    struct Case {
        double gap;
        std::vector<std::string> expected;
    };
    // The limit is exclusive: a gap of exactly 300 seconds stays in the block and 301 starts a new
    // one.
    const Case cases[] = {
        {299, {"sep", "m1", "m2"}},
        {300, {"sep", "m1", "m2"}},
        {301, {"sep", "m1", "sep", "m2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        // Nothing is stored in this test, so loading again empties the array and each case starts
        // afresh.
        manager->loadChatRecordWithUser(peer, false);
        manager->addMessageToArray(message(kPeer, kMe, 1, "a", at(0)));
        manager->addMessageToArray(message(kPeer, kMe, 2, "b", at(c.gap)));
        EXPECT_EQ(separatorsAndMessages(), c.expected);
    }
    // A message without a time starts no block once one exists.
    manager->addMessageToArray(message(kPeer, kMe, 3, "c", "garbage"));
    EXPECT_EQ(separatorsAndMessages().back(), "m3");
    // The last case left four items, and the message with the unreadable time adds just itself.
    EXPECT_EQ(separatorsAndMessages().size(), 5u);
}

// Two messages with the first-chat flag, one from each side, form the pair. It is shown without a
// separator in front, and the prompt comes after both.
TEST_F(ChatManager, AFirstChatPairIsShownBeforeItsPrompt) {
    auto peerVideo = message(kPeer, kMe, 1, "http://v/peer", at(0));
    peerVideo->setMsgType(1);
    peerVideo->setFirstChat(1);
    auto myVideo = message(kMe, kPeer, 2, "http://v/me", at(300));
    myVideo->setMsgType(1);
    myVideo->setFirstChat(1);
    store(peerVideo);
    store(myVideo);
    store(message(kPeer, kMe, 3, "hi", at(310)));
    manager->loadChatRecordWithUser(peer, false);
    const auto shown = items(*manager);
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0], "m1");
    EXPECT_EQ(shown[1], "m2");
    EXPECT_EQ(shown[2], "<" + pf::localizedString("WHEN_SEND_MSG_USER_RECEIVE_VIDEO") + ">");
    // Checked as a display text without looking at its wording; it stands between the prompt and
    // the first ordinary message.
    EXPECT_EQ(shown[3][0], '<');
    EXPECT_EQ(shown[4], "m3");
    // The newest message is read and becomes the conversation's row with no unread messages.
    std::vector<std::shared_ptr<ZRMessage>> rows;
    LatestMsgTable::sharedInstance()->loadAllMsgs(rows);
    // Three stored messages still give one row, because this table holds the latest message of a
    // conversation.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->msgId(), 3u);
    EXPECT_EQ(rows[0]->unreadCount(), 0u);
}

TEST_F(ChatManager, IdsOfOneSecondAreConsecutiveAndNeverReuseStoredOnes) {
    manager->loadChatRecordWithUser(peer, false);
    const std::uint32_t a = manager->nextMessageId();
    const std::uint32_t b = manager->nextMessageId();
    EXPECT_EQ(b, a + 1);
    // A burst of a former run left ids ahead of the clock: a fresh manager goes on after them.
    store(message(kMe, kPeer, a + 1000, "burst", at(0)));
    // Drops the counter held in memory. The fresh manager has loaded no conversation either, so it
    // can learn of the higher id from the store alone: a + 1000 is taken and a + 1001 comes next.
    ZRMessageManager::resetShared();
    auto fresh = ZRMessageManager::shareMessageManager();
    const std::uint32_t c = fresh->nextMessageId();
    EXPECT_EQ(c, a + 1001);
    EXPECT_EQ(fresh->nextMessageId(), c + 1);
}

TEST_F(ChatManager, RemovingTheOnlyMessageRemovesItsSeparatorAndTheConversation) {
    auto only = message(kPeer, kMe, 1, "a", at(0));
    store(only);
    manager->loadChatRecordWithUser(peer, false);
    ASSERT_EQ(separatorsAndMessages(), (std::vector<std::string>{"sep", "m1"}));
    // Index 0 is the separator. The message is removed through the object the array holds, not the
    // one the test stored.
    auto shown = std::dynamic_pointer_cast<ZRMessage>(manager->messageArray()[1]);
    log->calls.clear();
    manager->removeMessage(shown);
    EXPECT_TRUE(manager->messageArray().empty());
    EXPECT_EQ(log->calls, std::vector<std::string>{"reload"});
    // Removing keeps the message's row and marks it by setting Readed to 2147483647, the largest
    // signed 32-bit value. The conversation's row is really deleted, as no message is left to show
    // in it.
    EXPECT_EQ(shell(chat.file(), "SELECT Readed FROM messages7;"), "2147483647\n");
    EXPECT_EQ(shell(chat.file(), "SELECT COUNT(*) FROM latestMsgs7;"), "0\n");
}

TEST_F(ChatManager, RemovingTheLastOfSeveralMakesThePreviousTheConversationRow) {
    store(message(kPeer, kMe, 1, "first", at(0)));
    store(message(kMe, kPeer, 2, "second", at(10)));
    store(message(kPeer, kMe, 3, "third", at(20)));
    manager->loadChatRecordWithUser(peer, false);
    auto last = std::dynamic_pointer_cast<ZRMessage>(manager->messageArray().back());
    manager->removeMessage(last);
    EXPECT_EQ(separatorsAndMessages(), (std::vector<std::string>{"sep", "m1", "m2"}));
    // The previous message takes over the row although it was sent by the user and not by the
    // peer.
    EXPECT_EQ(shell(chat.file(), "SELECT Content FROM latestMsgs7;"), "second\n");
    // Just the removed message carries the mark; the other two keep their state.
    EXPECT_EQ(shell(chat.file(), "SELECT MsgId || ':' || Readed FROM messages7 ORDER BY MsgId;"),
              "1:0\n2:0\n3:2147483647\n");
}

TEST_F(ChatManager, AFailedReceiptFailsEverySendingMessage) {
    manager->loadChatRecordWithUser(peer, false);
    // Messages 1 and 3 are still being sent and 2 is already delivered. Each goes into both the
    // array and the store, because the receipt is checked in the database as well as through the
    // delegate.
    for (std::uint32_t id : {1u, 2u, 3u}) {
        auto m =
            message(kMe, kPeer, id, "x", at(id), 0, id == 2 ? ZRMessage::kStateDelivered : ZRMessage::kStateSending);
        manager->addMessageToArray(m);
        store(m);
    }
    log->calls.clear();
    // The receipt names message 1, yet message 3 fails with it, since a failure is applied to
    // whatever is still being sent. The delivered message 2 is left alone.
    auto failed = ZRPacketMessageReceiptRecv::localReply(302, 1);
    pf::NotificationCenter::defaultCenter().postNotification(ZRPacketMessageReceiptRecv::kFailedNotification, failed);
    EXPECT_EQ(log->calls, std::vector<std::string>{"receipt NO"});
    // In Readed, 4 stands for failed and 3 for delivered. Two messages changed, but the delegate
    // was told once.
    EXPECT_EQ(shell(chat.file(), "SELECT MsgId || ':' || Readed FROM messages7 ORDER BY MsgId;"), "1:4\n2:3\n3:4\n");
    // A delivered receipt marks the named message.
    auto fourth = message(kMe, kPeer, 4, "y", at(9), 0, ZRMessage::kStateSending);
    store(fourth);
    manager->addMessageToArray(fourth);
    // Success, unlike failure, goes by the id in the receipt, here 4.
    pf::NotificationCenter::defaultCenter().postNotification(ZRPacketMessageReceiptRecv::kOKNotification,
                                                             ZRPacketMessageReceiptRecv::localReply(0, 4));
    EXPECT_EQ(log->calls.back(), "receipt YES");
    EXPECT_EQ(shell(chat.file(), "SELECT Readed FROM messages7 WHERE MsgId = 4;"), "3\n");
}

TEST(ChatPackets, MessageRequestsAreEqualOnlyForTheSameSenderAndMessageId) {
    auto make = [](std::uint32_t sender, std::uint32_t id) {
        auto p = ZRPacketSendMessageSend::create();
        p->setSenderId(sender);
        p->setMsgId(id);
        return p;
    };
    auto receipt = [](std::uint32_t sender, std::uint32_t id) {
        auto p = ZRPacketMessageReceiptSend::create();
        p->setSenderId(sender);
        p->setMessageId(id);
        return p;
    };
    // Waiting unsent, both have request id 0.
    EXPECT_FALSE(make(7, 1)->isEqual(*make(7, 2)));
    EXPECT_FALSE(make(7, 1)->isEqual(*make(8, 1)));
    EXPECT_TRUE(make(7, 1)->isEqual(*make(7, 1)));
    EXPECT_FALSE(receipt(42, 1)->isEqual(*receipt(42, 2)));
    EXPECT_FALSE(receipt(42, 1)->isEqual(*receipt(43, 1)));
    EXPECT_TRUE(receipt(42, 1)->isEqual(*receipt(42, 1)));
    // The same two numbers in packets of different types do not make them equal.
    EXPECT_FALSE(make(42, 1)->isEqual(*receipt(42, 1)));
    EXPECT_EQ(make(7, 1)->flags(), 6u);
    EXPECT_EQ(receipt(7, 1)->flags(), 6u);
}

TEST(ChatPackets, BodiesEndAtTheFirstMissingValue) {
    struct Case {
        const char* name;
        std::uint32_t type;
        std::optional<std::string> content;
        std::optional<std::string> url;
        std::optional<std::string> snapshot;
        std::string expected;
    };
    // The body is filled in a fixed order and stops at the first value that is absent. Text
    // without content therefore loses windowState too, although it is set, and a video without an
    // address loses the snapshot it was given. A missing snapshot costs nothing else, because it
    // comes last.
    const Case cases[] = {
        {"text", 0, "hi \"you\"", std::nullopt, std::nullopt,
         R"({"msgId":-1,"senderId":7,"receiverId":42,"msgType":0,"content":"hi \"you\"","windowState":1,"topState":0})"},
        {"text without content", 0, std::nullopt, std::nullopt, std::nullopt,
         R"({"msgId":-1,"senderId":7,"receiverId":42,"msgType":0})"},
        {"video", 1, std::nullopt, "http://v", "http://p",
         R"({"msgId":-1,"senderId":7,"receiverId":42,"msgType":1,"url":"http://v","frame":4294967295,"windowState":1,"topState":0,"videoPic":"http://p"})"},
        {"video without snapshot", 1, std::nullopt, "http://v", std::nullopt,
         R"({"msgId":-1,"senderId":7,"receiverId":42,"msgType":1,"url":"http://v","frame":4294967295,"windowState":1,"topState":0})"},
        {"video without address", 1, std::nullopt, std::nullopt, "http://p",
         R"({"msgId":-1,"senderId":7,"receiverId":42,"msgType":1})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = ZRPacketSendMessageSend::create();
        // The same 32 bits are used for the id and the frame, and the bodies show the difference:
        // msgId is written as signed, giving -1, and frame as unsigned, giving 4294967295.
        p->setMsgId(0xFFFFFFFFu);
        p->setSenderId(7);
        p->setReceivedId(42);
        p->setMsgType(c.type);
        p->setContent(c.content);
        p->setUrl(c.url);
        p->setSnapshotUrl(c.snapshot);
        p->setFrame(0xFFFFFFFFu);
        // topState is left unset, so the 0 in the expected bodies is its default.
        p->setWindowState(1);
        // Both sides are compared as parsed objects, so the order of keys and the spacing do not
        // matter.
        EXPECT_TRUE(pf::isEqual(p->packetBody(), pf::PlatformJson::JSONObjectWithData(c.expected)))
            << pf::description(p->packetBody());
    }
    auto receipt = ZRPacketMessageReceiptSend::create();
    receipt->setSenderId(42);
    receipt->setMessageId(9);
    // A receipt wraps its values in a response with a header of its own, unlike the flat body of a
    // message.
    EXPECT_TRUE(pf::isEqual(
        receipt->packetBody(),
        pf::PlatformJson::JSONObjectWithData(
            R"({"response_header":{"status":0},"response":{"senderId":42,"msgId":9,"successInfo":"接收成功"}})")));
}
