/*
 * Runs the chat code from end to end against a test server and a real SQLite file. Outgoing
 * messages go from the manager or the KXAPI facade to frames the server records, and pushed bodies
 * go through storage, receipts, the open conversation and the alert sound. Results are read from
 * the frames, from the database through a shell query, and from recorders installed as delegates
 * and services. The second half adds video transfer, with fake upload items that finish or fail on
 * demand. Since work runs on queues, a test waits for a frame or notification and drains the main
 * queue before it checks what follows from it.
 */
#include "core/chat/ZRChatPackets.h"
#include "core/commands/KXAPI.h"
#include "core/packets/ZRCommand.h"
#include "core/services/ZRCoreServices.h"
#include "core/settings/ZRUserDefaultsManager.h"
#include "core/tests/commands/CommandTestKit.h"
#include "core/tests/db/DbTestSupport.h"
#include "core/tests/messages/ChatTestKit.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/graphics/ImageCodec.h"

#include <gtest/gtest.h>

using namespace chattest;

namespace {

// Keeps the manager's callbacks as text in the order they arrive, so that a test can compare a
// whole sequence or count the failures.
struct ManagerLog : ZRMessageManagerDelegate {
    std::vector<std::string> calls;
    void messageReloadData() override { calls.push_back("reload"); }
    void messageReceipt(bool delivered) override { calls.push_back(delivered ? "receipt YES" : "receipt NO"); }
};

// Builds one entry of a pushed message list, addressed to user 7. The text is pasted into the JSON
// as it is, so a caller must escape quotes and backslashes beforehand.
std::string pushedMessage(std::uint32_t sender, std::uint32_t id, const std::string& text) {
    return R"({"senderId":)" + std::to_string(sender) + R"(,"receiverId":7,"msgType":0,"msgId":)" + std::to_string(id) +
           R"(,"content":")" + text + R"(","sendTime":"2013-07-15 12:30:45","windowState":0})";
}

// Fixture with an empty message store, a client for user 7 and the conversation with user 42 open.
// It does not sign in: tests that need a session call signIn() themselves, and the others see how
// sending fails locally.
class ChatRoundTrip : public ConnectedCentreTest {
protected:
    void SetUp() override {
        // The chat singletons and stored data live beyond a single test, so they are cleared
        // before the base class builds anything on them.
        ChatStore::resetAll();
        ConnectedCentreTest::SetUp();
        ZRChatServices::registerChat();
        ZRCoreServices::setMessageSound(sound);
        scope.client = signedInClient(kMe);
        // Work queued on the main queue while the client was made has to run before the manager is
        // fetched and its conversation loaded.
        driver.drainMain();
        manager = ZRMessageManager::shareMessageManager();
        manager->setDelegate(log);
        // This sets the peer that the manager's send methods address in the tests.
        manager->loadChatRecordWithUser(ZRUser::initWithUserId(kPeer), false);
    }
    void TearDown() override {
        // The fixture's own reference goes first, so that it does not keep the manager alive
        // through the reset. The database is closed before the stores are reset.
        manager.reset();
        ConnectedCentreTest::TearDown();
        DBMsgMgr::sharedInstance()->closeDatabase();
        ChatStore::resetAll();
    }
    std::string file() const { return home.library() + "/TobbetMsg.sqlite"; }
    // Counts frames since the start of the test, not since the last call, so a second wait must
    // ask for the running total. More frames than asked for also pass; a test that needs an exact
    // number checks it afterwards.
    bool waitForFrames(std::uint32_t command, std::size_t count) {
        return driver.runMainUntil([&] { return server.frames(command).size() >= count; });
    }

    std::shared_ptr<RecordedSound> sound = std::make_shared<RecordedSound>();
    std::shared_ptr<ManagerLog> log = std::make_shared<ManagerLog>();
    std::shared_ptr<ZRMessageManager> manager;
    ModelScope scope;
};

} // namespace

TEST_F(ChatRoundTrip, ATextMessageIsWrittenAndTheServersReceiptDeliversIt) {
    signIn();
    manager->sendTextMessageWithContent("say \"hi\"");
    ASSERT_TRUE(waitForFrames(ZRCommand::Message, 1));
    auto sent = std::dynamic_pointer_cast<ZRMessage>(manager->messageArray().back());
    ASSERT_TRUE(sent);
    // Ids are unsigned in memory but written as signed 32-bit numbers, so 4294967295 would appear
    // as -1. The expected body has to use the same form.
    const std::string id = std::to_string(static_cast<std::int32_t>(sent->msgId()));
    EXPECT_TRUE(pf::isEqual(bodies(ZRCommand::Message)[0],
                            parseDictionary(R"({"msgId":)" + id +
                                            R"(,"senderId":7,"receiverId":42,"msgType":0,)"
                                            R"("content":"say \"hi\"","windowState":0,"topState":0})")));
    // State 2 is a message still sending. It is stored before the receipt comes, and the receipt
    // then turns the same row into 3, delivered.
    EXPECT_EQ(shell(file(), "SELECT Readed FROM messages7;"), "2\n");
    // The answer comes under the command the message was sent with, and the msgId in it ties it to
    // the waiting message.
    ASSERT_TRUE(
        server.push(ZRCommand::Message, 0, envelope(0, R"({"msgId":)" + id + R"(,"sendTime":"2013-07-15 12:30:45"})")));
    ASSERT_TRUE(driver.runMainUntil([&] { return !log->calls.empty() && log->calls.back() == "receipt YES"; }));
    EXPECT_EQ(sent->state(), ZRMessage::kStateDelivered);
    EXPECT_EQ(shell(file(), "SELECT Readed FROM messages7;"), "3\n");
}

TEST_F(ChatRoundTrip, TheFacadeSendsTextAndVideoBodies) {
    signIn();
    KXAPI::sendMessage(42, std::string("hello"), 0, 5, 1, 0);
    KXAPI::sendMessage(42, 1, 6, std::string("http://v/1.mp4"), 12, 0, 1);
    KXAPI::sendMessage(42, 1, 7, std::nullopt, 12, 0, 1);
    ASSERT_TRUE(waitForFrames(ZRCommand::Message, 3));
    const auto sent = bodies(ZRCommand::Message);
    EXPECT_TRUE(pf::isEqual(sent[0], parseDictionary(R"({"msgId":5,"senderId":7,"receiverId":42,"msgType":0,)"
                                                     R"("content":"hello","windowState":1,"topState":0})")));
    EXPECT_TRUE(
        pf::isEqual(sent[1], parseDictionary(R"({"msgId":6,"senderId":7,"receiverId":42,"msgType":1,)"
                                             R"("url":"http://v/1.mp4","frame":12,"windowState":0,"topState":1})")));
    // Without an address the body ends after the type: frame 12 and top state 1 were passed in but
    // are not sent either.
    EXPECT_TRUE(pf::isEqual(sent[2], parseDictionary(R"({"msgId":7,"senderId":7,"receiverId":42,"msgType":1})")));
}

TEST_F(ChatRoundTrip, WithoutASessionTheLocalFailureFailsTheSendingMessages) {
    manager->sendTextMessageWithContent("one");
    manager->sendTextMessageWithContent("two");
    // Each message has to fail by itself, so the wait is for two failures and not just for the
    // first.
    ASSERT_TRUE(driver.runMainUntil(
        [&] { return std::count(log->calls.begin(), log->calls.end(), std::string("receipt NO")) == 2; }));
    EXPECT_EQ(shell(file(), "SELECT Readed FROM messages7;"), "4\n4\n");
    // The local answer names the message it fails.
    auto failed =
        std::dynamic_pointer_cast<ZRPacketMessageReceiptRecv>(recorder->last("kMessageReceiptFailed")->object);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status(), 302u);
    // The last failure belongs to the last message sent, which shows that each answer carries its
    // own id and not a shared one.
    EXPECT_EQ(failed->messageId(), std::dynamic_pointer_cast<ZRMessage>(manager->messageArray().back())->msgId());
    EXPECT_TRUE(server.frames(ZRCommand::Message).empty());
}

TEST_F(ChatRoundTrip, APushIsStoredThenEachMessageAcknowledgedAndTheAlertFollowsTheSwitches) {
    signIn();
    struct Case {
        bool voice;
        bool vibrate;
        const char* expected;
    };
    // Both switches together give the combined alert, one gives its own effect, and none gives no
    // call at all, marked by the empty text.
    const Case cases[] = {{true, true, "alert"}, {true, false, "sound"}, {false, true, "vibrate"}, {false, false, ""}};
    std::uint32_t id = 100;
    std::size_t receipts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        auto defaults = ZRUserDefaultsManager::sharedInstance();
        defaults->setVoiceEnabled(c.voice);
        defaults->setVibrateEnabled(c.vibrate);
        sound->calls.clear();
        // The declarators are evaluated from left to right, so the first round takes ids 100, 101
        // and 102, and four rounds use 100 to 111.
        const std::uint32_t first = id++, second = id++, third = id++;
        // Three messages: the receipts queue behind one another and each one is written.
        ASSERT_TRUE(server.push(ZRCommand::MessagePush, 0,
                                envelope(0, R"({"msgList":[)" + pushedMessage(kPeer, first, "a") + "," +
                                                pushedMessage(kPeer, second, "it's \\\"b\\\"") + "," +
                                                pushedMessage(51, third, "c") + "]}")));
        // Frames of earlier rounds stay recorded, so the total grows by three, and receipts - 3 is
        // the index of the first receipt of this round.
        receipts += 3;
        ASSERT_TRUE(waitForFrames(ZRCommand::MessageReceipt, receipts));
        const auto acks = bodies(ZRCommand::MessageReceipt);
        EXPECT_TRUE(
            pf::isEqual(acks[receipts - 3],
                        parseDictionary(R"({"response_header":{"status":0},"response":{"senderId":42,"msgId":)" +
                                        std::to_string(first) + R"(,"successInfo":"接收成功"}})")));
        EXPECT_EQ(pf::intValue(acks[receipts - 1]->objectForKey("response")), 0);
        driver.drainMain();
        // Three messages in one push lead to one alert, not three.
        EXPECT_EQ(sound->calls, c.expected[0] ? std::vector<std::string>{c.expected} : std::vector<std::string>{});
    }
    EXPECT_EQ(shell(file(), "SELECT COUNT(*) FROM messages7 WHERE Readed = 0;"), "12\n");
    // Each of the four pushes brings two messages from 42 and one from 51, hence 8 and 4. They
    // count as unread even for 42, whose conversation is open.
    EXPECT_EQ(shell(file(), "SELECT Sender || ':' || UnreadCount FROM latestMsgs7 ORDER BY Sender;"), "42:8\n51:4\n");
    // The open conversation shows the peer's messages.
    EXPECT_EQ(std::count_if(manager->messageArray().begin(), manager->messageArray().end(),
                            [](const pf::Id& item) { return pf::is<ZRMessage>(item); }),
              8);
}

TEST_F(ChatRoundTrip, AMessageDeliveredAgainKeepsItsStoredTimeAndStateAndIsAcknowledgedAgain) {
    signIn();
    // A failed ASSERT inside a lambda leaves only the lambda, so the test itself would go on to
    // its next wait.
    auto push = [&] {
        ASSERT_TRUE(server.push(ZRCommand::MessagePush, 0,
                                envelope(0, R"({"msgList":[)" + pushedMessage(kPeer, 300, "hello") + "]}")));
    };
    push();
    ASSERT_TRUE(waitForFrames(ZRCommand::MessageReceipt, 1));
    driver.drainMain();
    const std::string row = "SELECT CreateTime || ':' || Readed FROM messages7 WHERE MsgId = 300;";
    const std::string conversation = "SELECT CreateTime || ':' || UnreadCount FROM latestMsgs7;";
    const std::string stored = shell(file(), row);
    const std::string storedConversation = shell(file(), conversation);
    ASSERT_NE(stored, "");
    {
        dbtest::Connection raw(file());
        // Marking the row as read by hand makes an overwrite visible, because storing the push
        // anew would bring back 0. The block closes this extra connection before the message is
        // delivered again.
        ASSERT_EQ(raw.exec("UPDATE messages7 SET Readed = 1 WHERE MsgId = 300;"), 0);
    }
    const std::string read = shell(file(), row);
    sound->calls.clear();

    // Two minutes later (as after a relaunch, when the server pushes what it holds again).
    driver.advance(120);
    push();
    ASSERT_TRUE(waitForFrames(ZRCommand::MessageReceipt, 2));
    // The checks below are about things that must not happen, so all pending work has to finish
    // first.
    driver.waitUntilIdle();
    driver.drainMain();
    EXPECT_EQ(pf::intValue(pf::as<pf::Dictionary>(bodies(ZRCommand::MessageReceipt)[1]->objectForKey("response"))
                               ->objectForKey("msgId")),
              300);
    EXPECT_EQ(shell(file(), row), read) << "the time it first arrived, and read";
    EXPECT_EQ(shell(file(), conversation), storedConversation);
    EXPECT_EQ(shell(file(), "SELECT COUNT(*) FROM messages7;"), "1\n");
    EXPECT_TRUE(sound->calls.empty()) << "nothing new arrived";
}

TEST_F(ChatRoundTrip, AMessageThatIsNotStoredIsNeitherAcknowledgedNorCounted) {
    signIn();
    {
        dbtest::Connection raw(file());
        // The trigger is part of the database file, so it also acts on the application's own
        // connection. It aborts the insert of id 666 alone and lets 667 through.
        ASSERT_EQ(raw.exec("CREATE TRIGGER refuse BEFORE INSERT ON messages7 WHEN NEW.MsgId = 666 "
                           "BEGIN SELECT RAISE(ABORT, 'full'); END;"),
                  0);
    }
    ASSERT_TRUE(server.push(ZRCommand::MessagePush, 0,
                            envelope(0, R"({"msgList":[)" + pushedMessage(kPeer, 666, "lost") + "," +
                                            pushedMessage(kPeer, 667, "kept") + "]}")));
    ASSERT_TRUE(waitForFrames(ZRCommand::MessageReceipt, 1));
    driver.waitUntilIdle();
    driver.drainMain();
    // The wait above is content with one receipt or more; this exact count, taken once everything
    // is idle, rules out one for the refused message.
    ASSERT_EQ(server.frames(ZRCommand::MessageReceipt).size(), 1u);
    EXPECT_EQ(pf::intValue(bodies(ZRCommand::MessageReceipt)[0]->objectForKey("response")), 0);
    EXPECT_EQ(pf::intValue(pf::as<pf::Dictionary>(bodies(ZRCommand::MessageReceipt)[0]->objectForKey("response"))
                               ->objectForKey("msgId")),
              667);
    EXPECT_EQ(shell(file(), "SELECT MsgId || ':' || UnreadCount FROM latestMsgs7;"), "667:1\n");
}

TEST_F(ChatRoundTrip, JunkPushesAndReceiptsChangeNothingAndCrashNothing) {
    signIn();
    auto mine = message(kMe, kPeer, 77, "mine", "2013-07-15 12:00:00", 0, ZRMessage::kStateSending);
    // A message still sending gives the receipts below something to change, and its single row
    // shows whether a push added or altered anything.
    MessagesMgr::sharedInstance()->commitMessage(mine);
    // Each body breaks the expected shape at another depth: a list that is text, entries that are
    // no dictionaries, fields of the wrong type, no list, and an array as the whole body.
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
    // Three is the number of receipts pushed as JSON dictionaries.
    ASSERT_TRUE(driver.runMainUntil([&] { return recorder->count("kMessageReceiptOK") >= 3; }));
    driver.waitUntilIdle();
    driver.drainMain();
    // The id given as text still names the message; the missing time keeps the stored one.
    EXPECT_EQ(shell(file(), "SELECT Readed || '|' || CreateTime FROM messages7;"), "3|2013-07-15 12:00:00\n");
    EXPECT_EQ(shell(file(), "SELECT COUNT(*) FROM messages7;"), "1\n");
    EXPECT_TRUE(server.frames(ZRCommand::MessageReceipt).empty());
}

TEST_F(ChatRoundTrip, APushedFirstChatVideoStopsTheWalkOnceTheConversationShowsThreeItems) {
    signIn();
    MessagesMgr::sharedInstance()->commitMessage(message(kPeer, kMe, 1, "a", ZRChatNowText()));
    MessagesMgr::sharedInstance()->commitMessage(message(kMe, kPeer, 2, "b", ZRChatNowText()));
    manager->loadChatRecordWithUser(ZRUser::initWithUserId(kPeer), false);
    // The two stored messages load as three items, which is the size at which a first-chat video
    // stops the walk.
    ASSERT_EQ(manager->messageArray().size(), 3u);
    log->calls.clear();
    const std::string video = R"({"senderId":42,"receiverId":7,"msgType":1,"msgId":30,"url":"http://v","topState":1})";
    ASSERT_TRUE(server.push(ZRCommand::MessagePush, 0,
                            envelope(0, R"({"msgList":[)" + video + "," + pushedMessage(kPeer, 31, "c") + "]}")));
    ASSERT_TRUE(waitForFrames(ZRCommand::MessageReceipt, 2));
    ASSERT_TRUE(driver.runMainUntil([&] { return recorder->count("kGetMsgOK") == 1; }));
    driver.drainMain();
    // Neither message is added to the view: the walk ends at video 30, so the plain text 31 behind
    // it is not reached. Both are still stored and acknowledged, as the row count of 2 and the two
    // receipts show.
    EXPECT_EQ(manager->messageArray().size(), 3u);
    EXPECT_TRUE(log->calls.empty());
    EXPECT_EQ(shell(file(), "SELECT COUNT(*) FROM messages7 WHERE MsgId IN (30, 31);"), "2\n");
}

TEST_F(ChatRoundTrip, TheFirstChatPairIsShownThenSentAndStored) {
    signIn();
    auto peerUser = ZRUser::initWithUserId(kPeer);
    peerUser->setVideoURL(std::string("http://v/peer.mp4"));
    manager->loadChatRecordWithUser(peerUser, false);
    ZRCoreServices::currentUser()->setVideoURL(std::string("http://v/me.mp4"));
    log->calls.clear();
    manager->creatFirstVideoChat();
    ASSERT_EQ(manager->messageArray().size(), 3u);
    EXPECT_EQ(log->calls, std::vector<std::string>{"reload"});
    auto peerVideo = manager->userFirstMsg();
    auto myVideo = manager->myFirstMsg();
    ASSERT_TRUE(peerVideo && myVideo);
    EXPECT_EQ(peerVideo->content(), std::optional<std::string>("http://v/peer.mp4"));
    EXPECT_EQ(peerVideo->receiverId(), kMe);
    EXPECT_EQ(myVideo->receiverId(), kPeer);
    // My video is dated 300 seconds after the peer's, so the peer's comes first in the
    // conversation.
    EXPECT_EQ(ZRChatTimeInterval(myVideo->createTime()) - ZRChatTimeInterval(peerVideo->createTime()), 300u);
    manager->sendFirstChatVideo();
    EXPECT_FALSE(manager->userFirstMsg());
    ASSERT_TRUE(waitForFrames(ZRCommand::Message, 1));
    const auto sent = bodies(ZRCommand::Message)[0];
    EXPECT_EQ(pf::stringValue(sent->objectForKey("url")), "http://v/me.mp4");
    EXPECT_EQ(pf::intValue(sent->objectForKey("topState")), 1);
    // Both videos are stored but just mine is sent. The peer's row is marked unread, 0, as if
    // received, while mine is 2, sending, until a receipt comes.
    EXPECT_EQ(shell(file(), "SELECT Sender || ':' || FirstChat || ':' || Readed FROM messages7 ORDER BY ID;"),
              "42:1:0\n7:1:2\n");
}

// ---- Chat video transfer

namespace {

// Wraps a platform image in an object, the form in which a ZRPicture carries its image. The codec
// below gets the image back with a cast to this type.
struct PictureBox : pf::Object {
    pf::CGImageRef image;
};

// PNG files through the platform's image codec.
struct PngCodec : ZRPictureCodec {
    std::vector<std::uint8_t> pngData(const ZRPicture& picture) override {
        auto box = std::dynamic_pointer_cast<const PictureBox>(picture.image);
        // A picture without an image, or with one of another type, gives empty bytes, and data
        // that cannot be decoded gives an empty picture in the method below.
        return box && box->image ? pf::ImageCodec::encodePNG(*box->image) : std::vector<std::uint8_t>{};
    }
    ZRPicture pictureWithData(const std::vector<std::uint8_t>& data) override {
        auto decoded = pf::ImageCodec::decode(data.data(), data.size());
        if (!decoded) return {};
        auto box = std::make_shared<PictureBox>();
        box->image = decoded->image;
        return ZRPicture{box, {float(box->image->width()), float(box->image->height())}};
    }
};

ZRPicture redSquare() {
    // Four bytes for each of 4 * 4 pixels make 64, with every channel at its full value.
    std::vector<std::uint8_t> pixels(4 * 4 * 4, 0xFF);
    auto box = std::make_shared<PictureBox>();
    box->image = pf::CGImage::adopt(4, 4, std::move(pixels), true);
    return ZRPicture{box, {4, 4}};
}

// An upload item that transfers nothing: it notes the calls made on it, and the test decides the
// outcome through finish() or fail(). Both pass shared_from_this() to the observers, so an item
// has to be owned by a shared_ptr, as the factory below makes it.
struct FakeItem : ZRVideoTransferItemInterface, std::enable_shared_from_this<FakeItem> {
    std::string name;
    std::vector<std::string> calls;
    // Weak pointers, so that an item does not keep its observer alive; one that is gone is
    // skipped.
    std::vector<std::weak_ptr<ZRVideoTransferItemDelegate>> observers;
    ZRPicture snapshot;
    std::uint32_t frame = 0;
    std::shared_ptr<pf::Dictionary> dictionary() const override {
        return pf::dict({{"ZRFileName", pf::str(name)}, {"ZRState", pf::num(3)}});
    }
    void setSnapshot(const ZRPicture& picture, std::uint32_t f) override {
        snapshot = picture;
        frame = f;
        calls.push_back("setSnapshot " + std::to_string(f));
    }
    bool startUploadingFile() override {
        calls.push_back("start");
        return true;
    }
    float progress() const override { return 0; }
    // The name already ends in .mp4 when it comes from a path, so "chat/rec1.mp4" gives
    // "chat/rec1.mp4.mp4". That is why the expected addresses below have a double ending.
    std::string fileName() const override { return name + ".mp4"; }
    std::string snapshotName() const override { return name + ".png"; }
    void attachDelegate(const std::shared_ptr<ZRVideoTransferItemDelegate>& o) override { observers.push_back(o); }
    void detachDelegate(const std::shared_ptr<ZRVideoTransferItemDelegate>&) override { observers.clear(); }
    void finish() {
        for (auto& o : observers)
            if (auto d = o.lock()) d->transferItemDidUploadFile(shared_from_this());
    }
    void fail() {
        for (auto& o : observers)
            if (auto d = o.lock()) d->transferItemDidFail(shared_from_this());
    }
};

struct FakeItems : ZRVideoTransferItemFactory {
    std::vector<std::shared_ptr<FakeItem>> made;
    std::vector<std::shared_ptr<pf::Dictionary>> restoredFrom;
    std::shared_ptr<ZRVideoTransferItemInterface> initPublicWithPath(const std::string& path) override {
        auto item = std::make_shared<FakeItem>();
        // Keeps what follows the last slash. Without a slash, rfind gives npos, npos + 1 wraps to
        // 0, and the whole path is used.
        item->name = "chat/" + path.substr(path.rfind('/') + 1);
        made.push_back(item);
        return item;
    }
    std::shared_ptr<ZRVideoTransferItemInterface>
    initWithDictionary(const std::shared_ptr<pf::Dictionary>& d) override {
        // Noted before the name is checked, so a dictionary that yields no item is recorded as
        // well.
        restoredFrom.push_back(d);
        auto name = pf::as<pf::String>(d->objectForKey("ZRFileName"));
        if (!name) return nullptr;
        auto item = std::make_shared<FakeItem>();
        item->name = name->stringValue();
        made.push_back(item);
        return item;
    }
};

struct TransferLog : ChatVideoTransferDelegate {
    std::vector<std::string> calls;
    void transferCompleted(const std::string& url, std::uint32_t frame) override {
        calls.push_back("completed " + url + " " + std::to_string(frame));
    }
    void transferFailWithMessage(const std::shared_ptr<ZRMessage>& m) override {
        calls.push_back("failed " + (m ? std::to_string(m->msgId()) : std::string("none")));
    }
};

class ChatVideo : public ChatRoundTrip {
protected:
    void SetUp() override {
        ::setenv("KM_INFO_ZRPublicBucketBaseURL", "http://pub.example/", 1);
        pf::Bundle::resetMain();
        ChatRoundTrip::SetUp();
        // The fakes are installed after the base set-up and before the transfer object is fetched
        // and used.
        ZRCoreServices::setTransferItemFactory(items);
        ZRCoreServices::setPictureCodec(std::make_shared<PngCodec>());
        transfer = ChatVideoTransfer::shareTransfer();
        transfer->setDelegate(transferLog);
    }
    void TearDown() override {
        transfer.reset();
        ChatRoundTrip::TearDown();
        ::unsetenv("KM_INFO_ZRPublicBucketBaseURL");
        pf::Bundle::resetMain();
    }
    // Path of a retry file, named by the message id in its signed form, with "plist" for the
    // upload's state and "png" for its snapshot.
    std::string retryFile(std::uint32_t id, const char* ext) const {
        return home.library() + "/Chat/" + std::to_string(static_cast<std::int32_t>(id)) + "." + ext;
    }
    std::shared_ptr<FakeItems> items = std::make_shared<FakeItems>();
    std::shared_ptr<TransferLog> transferLog = std::make_shared<TransferLog>();
    std::shared_ptr<ChatVideoTransfer> transfer;
};

} // namespace

TEST_F(ChatVideo, AFinishedUploadFillsStoresAndSendsTheMessageStillSending) {
    signIn();
    transfer->uploadVideo(home.tmp() + "/rec1.mp4", redSquare(), 5);
    ASSERT_EQ(items->made.size(), 1u);
    // The snapshot and frame must be set before the upload starts.
    EXPECT_EQ(items->made[0]->calls, (std::vector<std::string>{"setSnapshot 5", "start"}));
    // The message is made while the upload is still running, so it begins as sending and without
    // an address. The finished upload then fills it in.
    manager->sendVideoMessage();
    auto m = std::dynamic_pointer_cast<ZRMessage>(manager->messageArray().back());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->state(), ZRMessage::kStateSending);
    items->made[0]->finish();
    EXPECT_EQ(transfer->state(), ChatVideoTransfer::kStateUploaded);
    EXPECT_EQ(transferLog->calls, std::vector<std::string>{"completed http://pub.example/chat/rec1.mp4.mp4 5"});
    // The receipt decides: the message stays sending until then.
    EXPECT_EQ(m->state(), ZRMessage::kStateSending);
    // The row is complete as soon as finish() returns, with no queue run in between: the address,
    // the snapshot and the frame are stored while the state remains 2.
    EXPECT_EQ(shell(file(), "SELECT Readed || '|' || Content || '|' || SnapshotUrl || '|' || frame FROM messages7;"),
              "2|http://pub.example/chat/rec1.mp4.mp4|http://pub.example/chat/rec1.mp4.png|5\n");
    ASSERT_TRUE(waitForFrames(ZRCommand::Message, 1));
    const std::string id = std::to_string(static_cast<std::int32_t>(m->msgId()));
    EXPECT_TRUE(pf::isEqual(bodies(ZRCommand::Message)[0],
                            parseDictionary(R"({"msgId":)" + id +
                                            R"(,"senderId":7,"receiverId":42,"msgType":1,)"
                                            R"("url":"http://pub.example/chat/rec1.mp4.mp4","frame":5,"windowState":0,)"
                                            R"("topState":0,"videoPic":"http://pub.example/chat/rec1.mp4.png"})")));
}

TEST_F(ChatVideo, AFailureIsReportedASecondLaterAndRetriedAfterARestart) {
    transfer->uploadVideo(home.tmp() + "/rec2.mp4", redSquare(), 9);
    transfer->setReceId(kPeer);
    manager->sendVideoMessage();
    auto m = std::dynamic_pointer_cast<ZRMessage>(manager->messageArray().back());
    // The manager chose the id, and the retry files are named by it, so the transfer has to know
    // it before the failure saves them.
    transfer->setMsgId(m->msgId());
    items->made[0]->fail();
    // Together the two steps pass 1.1 seconds: nothing may be reported at 0.9, and the report must
    // have come by the second check.
    driver.advance(0.9);
    EXPECT_TRUE(transferLog->calls.empty());
    driver.advance(0.2);
    EXPECT_EQ(transferLog->calls, std::vector<std::string>{"failed " + std::to_string(m->msgId())});
    EXPECT_EQ(m->state(), ZRMessage::kStateFailed);
    EXPECT_EQ(shell(file(), "SELECT Readed FROM messages7;"), "4\n");
    auto plist =
        pf::as<pf::Dictionary>(pf::PropertyList::propertyListWithContentsOfFile(retryFile(m->msgId(), "plist")));
    ASSERT_TRUE(plist);
    // State 1 marks a failed upload. A retry accepts a file with this value alone, as the last
    // test shows.
    EXPECT_EQ(pf::intValue(plist->objectForKey("ZRState")), 1);
    EXPECT_EQ(pf::intValue(plist->objectForKey("ZRFrame")), 9);
    EXPECT_EQ(pf::intValue(plist->objectForKey("ZRReceId")), 42);
    auto png = pf::FileUtil::readFile(retryFile(m->msgId(), "png"));
    ASSERT_TRUE(png);
    EXPECT_TRUE(pf::ImageCodec::decode(reinterpret_cast<const std::uint8_t*>(png->data()), png->size()));

    // A restart: fresh singletons on the same home.
    const std::uint32_t id = m->msgId();
    transfer.reset();
    // Once both references are gone, the new transfer has no memory of the upload and must rebuild
    // it from the files on disk.
    ChatVideoTransfer::resetShared();
    items->made.clear();
    auto fresh = ChatVideoTransfer::shareTransfer();
    auto stored = message(kMe, kPeer, id, "", "2013-07-15 12:00:00", 0, ZRMessage::kStateFailed);
    stored->setMsgType(1);
    fresh->setMessage(stored);
    EXPECT_TRUE(fresh->afreshUploadVideo());
    ASSERT_EQ(items->restoredFrom.size(), 1u);
    ASSERT_EQ(items->made.size(), 1u);
    // Frame 9 can only come from the plist here, and the snapshot checked next from the PNG file
    // read through the codec.
    EXPECT_EQ(items->made[0]->calls, (std::vector<std::string>{"setSnapshot 9", "start"}));
    EXPECT_TRUE(items->made[0]->snapshot);
    signIn();
    items->made[0]->finish();
    // Success removes the plist, so the upload cannot be restarted a second time, while the
    // picture file stays.
    EXPECT_FALSE(pf::FileUtil::exists(retryFile(id, "plist")));
    EXPECT_TRUE(pf::FileUtil::exists(retryFile(id, "png")));
    EXPECT_EQ(stored->content(), std::optional<std::string>("http://pub.example/chat/rec2.mp4.mp4"));
    ASSERT_TRUE(waitForFrames(ZRCommand::Message, 1));
}

TEST_F(ChatVideo, AFailureBeforeAnyMessageSavesUnderIdZeroAndTheNextMessageStartsFailed) {
    transfer->uploadVideo(home.tmp() + "/rec3.mp4", redSquare(), 1);
    items->made[0]->fail();
    driver.advance(1.0);
    // No message was tied to the transfer yet, so the delegate gets a null message and the files
    // are saved under id 0.
    EXPECT_EQ(transferLog->calls, std::vector<std::string>{"failed none"});
    EXPECT_TRUE(pf::FileUtil::exists(retryFile(0, "plist")));
    EXPECT_TRUE(pf::FileUtil::exists(retryFile(0, "png")));
    manager->sendVideoMessage();
    auto m = std::dynamic_pointer_cast<ZRMessage>(manager->messageArray().back());
    // The transfer had already failed when the message was made, so the message takes over that
    // state and does not wait for an upload that has ended.
    EXPECT_EQ(m->state(), ZRMessage::kStateFailed);
}

TEST_F(ChatVideo, RetryFilesThatDescribeNoFailureOrCannotBeReadRestartNothing) {
    auto m = message(kMe, kPeer, 555, "", "2013-07-15 12:00:00", 0, ZRMessage::kStateFailed);
    transfer->setMessage(m);
    // With the state set to failed by hand, the retry files alone decide whether an upload
    // restarts.
    transfer->setState(ChatVideoTransfer::kStateFailed);
    // No file.
    EXPECT_FALSE(transfer->afreshUploadVideo());
    pf::FileUtil::createDirectories(home.library() + "/Chat");
    struct Case {
        const char* name;
        std::string contents;
    };
    // The first two contents hold no dictionary. The next two have a state other than the number
    // 1, and the text "1" does not count as that number. The last has the right state but nothing
    // to rebuild the item from.
    const Case cases[] = {
        {"not a plist", "garbage <<<"},
        {"an array", *pf::PropertyList::bytesWithPropertyList(pf::arr({pf::num(1)}))},
        {"state not 1", *pf::PropertyList::bytesWithPropertyList(pf::dict(
                            {{"ZRState", pf::num(0)}, {"ZRDictionary", pf::dict({{"ZRFileName", pf::str("x")}})}}))},
        {"state of the wrong type", *pf::PropertyList::bytesWithPropertyList(pf::dict({{"ZRState", pf::str("1")}}))},
        {"no item dictionary", *pf::PropertyList::bytesWithPropertyList(pf::dict({{"ZRState", pf::num(1)}}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(retryFile(555, "plist"), c.contents));
        EXPECT_FALSE(transfer->afreshUploadVideo());
    }
    EXPECT_TRUE(items->made.empty());
    // The file written by the last case is still there, as a refused retry does not delete it.
    EXPECT_TRUE(transfer->removeMessagePlist());
    EXPECT_FALSE(pf::FileUtil::exists(retryFile(555, "plist")));
}
