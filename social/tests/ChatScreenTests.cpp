// The chat screen: its sending rules, the first chat, older pages, scrolling, the peer's centre, the "more" sheet
// and the screens that share the message manager, against the app server on loopback with a real chat database, in
// virtual time.
#include "social/tests/ChatScreenTestKit.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/testing/LeaveQuestionCheck.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketSendBase.h"
#include "platform/base/Clock.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/NotificationRecorder.h"
#include "widgets/controls/KXToastView.h"
#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIActionSheet.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIMenuController.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UITabBarController.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/PixelProbe.h"
#include "social/chat/ChatMessageCell.h"
#include "widgets/controls/ZRActivityView.h"
#include "widgets/controls/ZRTableView.h"

namespace {

using namespace chatscreentest;

using ChatScreenRules = ChatScreenTest;

// Walks a table of user and peer histories. For each case a chat with a new peer is opened, a text
// is sent from the input box, then the video button is pressed, and the rows, the server's frames
// and the database are compared with what they held just before.
TEST_F(ChatScreenRules, TheSendingRulesAsATable) {
    struct Case {
        const char* what;
        int videos;             // the user's published videos
        int sentBefore;         // stored texts to the peer
        int receivedBefore;     // stored texts from the peer
        const char* textAlert;  // the alert row a text gives, or "" when it is sent
        bool videoAsksRelation; // whether the video button sends command 77
    };
    // The first two rows show that a missing video blocks a text even in an answered chat. The
    // third shows that an unanswered text blocks further texts but not the video button, so the
    // two checks are separate.
    const std::vector<Case> cases = {
        {"no published video", 0, 0, 0, "CHAT_NEEDS_ACTIVITY_PROMPT", false},
        {"no video, an answered chat", 0, 1, 1, "CHAT_NEEDS_ACTIVITY_PROMPT", false},
        {"a text never answered", 1, 1, 0, "NEEDS_ANSWER_PROMPT", true},
        {"an answered chat", 1, 1, 1, "", true},
        {"a new chat", 1, 0, 0, "", true},
    };
    // Incremented before use, so the five cases talk to peers 31 to 35. A new peer for each keeps
    // the history of one case from counting as sent or received texts of another.
    std::uint32_t peerId = 30;
    // Runs on across the cases, so that no stored id repeats: 101 and 102 in the second case, 103
    // in the third, 104 and 105 in the fourth.
    std::uint32_t msgId = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++peerId;
        setActivityCount(c.videos);
        for (int i = 0; i < c.sentBefore; ++i) {
            store(peerId, true, ++msgId, "hello", "2013-07-15 12:00:00", ZRMessage::kStateDelivered);
        }
        for (int i = 0; i < c.receivedBefore; ++i) {
            store(peerId, false, ++msgId, "hi", "2013-07-15 12:01:00");
        }
        auto chat = open(peerId);
        ASSERT_TRUE(chat);
        // Taken after the chat is open, so the later comparisons measure what the send does and
        // not what the setup stored.
        const std::size_t stored = storedCount(peerId);
        // The server keeps the frames of earlier cases, so the checks count from here. The fourth
        // case starts at 0, as nothing was sent before it, and the fifth starts at 1.
        const auto textFrames = fx.appServer.frames(ZRCommand::Message).size();
        const auto rowsBefore = rowTexts(*chat).size();

        send(*chat, "are you there?");
        // Tests the first character: an empty string begins with its terminating zero, which
        // selects the branch for a text that goes out.
        if (*c.textAlert) {
            const std::string alert = pf::localizedString(c.textAlert);
            EXPECT_EQ(lastRow(*chat), "| " + alert);
            EXPECT_EQ(chat->alertString(), alert);
            // The typed text stays in the box; nothing is sent or stored.
            EXPECT_EQ(typed(*chat), "are you there?");
            // A second of virtual time gives a wrongly sent frame the chance to arrive before the
            // counts are compared.
            fx.settle(1);
            EXPECT_EQ(fx.appServer.frames(ZRCommand::Message).size(), textFrames);
            EXPECT_EQ(storedCount(peerId), stored);
            // The alert is the one new row. A message row added beside it would make the count two
            // higher.
            EXPECT_EQ(rowTexts(*chat).size(), rowsBefore + 1);
        } else {
            // The frame crosses a loopback connection and has to be waited for. The assert also
            // protects the call of back() below from an empty list.
            ASSERT_TRUE(waitForFrames(ZRCommand::Message, textFrames + 1));
            auto sent = bodies(ZRCommand::Message).back();
            ASSERT_TRUE(sent);
            EXPECT_EQ(pf::intValue(sent->objectForKey("receiverId")), static_cast<int>(peerId));
            EXPECT_EQ(pf::stringValue(sent->objectForKey("content")), "are you there?");
            // The 2 in brackets is the sending state: the test pushes no receipt, so the message
            // can't move on from it.
            EXPECT_EQ(lastRow(*chat), "me: are you there? [2]");
            EXPECT_EQ(typed(*chat), "");
            EXPECT_EQ(storedCount(peerId), stored + 1);
        }

        // A refused text is still in the box here. It is dropped so that the video button is tried
        // with an empty box in each case.
        chat->clearInputBox();
        const auto attention = fx.appServer.frames(ZRCommand::Attention).size();
        // With the replies held, the answer about the relation can't reach the chat while the
        // request itself is being examined.
        fx.appServer.setHoldReplies(true);
        chat->inputBoxTakeVideo();
        if (c.videoAsksRelation) {
            ASSERT_TRUE(waitForFrames(ZRCommand::Attention, attention + 1));
            auto asked = bodies(ZRCommand::Attention).back();
            EXPECT_EQ(pf::intValue(asked->objectForKey("receiverId")), static_cast<int>(peerId));
        } else {
            fx.driver.drain();
            EXPECT_EQ(lastRow(*chat), "| " + pf::localizedString("CHAT_NEEDS_ACTIVITY_PROMPT"));
            // As for the text, time passes before the test concludes that no request went out.
            fx.settle(1);
            EXPECT_EQ(fx.appServer.frames(ZRCommand::Attention).size(), attention);
        }
        // Holding ends before the release, so that the requests of the next case are answered
        // without delay again.
        fx.appServer.setHoldReplies(false);
        fx.appServer.releaseHeldReplies();
        // Lets the released reply be handled while its own chat is still shown, before the next
        // case opens another one.
        fx.settle(2);
    }
}

TEST_F(ChatScreenRules, AlertRowsAreNotStoredAndGoWhenTheChatLoadsAgain) {
    // Without a published video the text below is refused, which is the way this test gets an
    // alert row.
    setActivityCount(0);
    store(kAnn, false, 1, "hi", "2013-07-15 12:00:00");
    auto chat = open(kAnn);
    ASSERT_TRUE(chat);
    send(*chat, "hello");
    // Three rows: the stored message, the row that stands above it, and the alert. Without the
    // alert the same chat has two, as the end of the test shows.
    ASSERT_EQ(rowTexts(*chat).size(), 3u);
    // A second screen of the same chat loads the conversation from the database: the alert is gone.
    fx.navigation->setViewControllers({}, false);
    // The navigation has let go of the screen, but this pointer would keep it alive. Both
    // references must go for the second screen to start from the database alone.
    chat.reset();
    fx.settle();
    auto again = open(kAnn);
    ASSERT_TRUE(again);
    const auto rows = rowTexts(*again);
    // Index 0 is the row above the message, so the message itself is at index 1.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], "peer: hi [1]");
}

TEST_F(ChatScreenRules, AFirstChatSendsTheUsersVideoBeforeTheTextAndStaysGreyUntilTheReceipt) {
    // The videos are set up while the arguments are evaluated, so the signed-in user already has a
    // video address when the screen is created. The returned text puts the peer's own video into
    // the description of the peer.
    auto chat = open(kAnn, true, true, false, firstChatVideos());
    ASSERT_TRUE(chat);
    EXPECT_TRUE(chat->firstChat());
    EXPECT_TRUE(chat->prepareToSend());
    // State 0 marks the two videos as made for display: neither was stored or sent. The third row
    // is a plain text that tells what a first message will do.
    EXPECT_EQ(rowTexts(*chat),
              (std::vector<std::string>{"peer: video [0]", "me: video [0]",
                                        "| " + pf::localizedString("WHEN_SEND_MSG_USER_RECEIVE_VIDEO")}));
    // Shown only: nothing stored or sent.
    fx.settle(1);
    // The pair is visible in the rows yet absent from the table, so showing a first chat and
    // leaving it again leaves no trace in the database.
    EXPECT_EQ(storedCount(kAnn), 0u);
    ASSERT_TRUE(fx.fence(0));
    EXPECT_TRUE(fx.appServer.frames(ZRCommand::Message).empty());
    // The user's video of the pair is drawn in the grey bubble.
    auto table = chat->tableView();
    // Row 1 is the user's video, after the peer's at row 0. The cast gives null if there is no
    // cell or one of another kind, hence the assert before its use.
    auto* mine =
        dynamic_cast<ChatMessageCell*>(table->cellForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(1, 0)));
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(mine->prepareToSend());

    send(*chat, "nice video");
    // One typed text makes two frames, the user's video first and then the text. Waiting for both
    // lets the order be read from the indices 0 and 1 below.
    ASSERT_TRUE(waitForFrames(ZRCommand::Message, 2));
    const auto sent = bodies(ZRCommand::Message);
    // Type 1 with the user's own video address identifies the video; type 0 with the typed content
    // identifies the text. Swapping the order of sending would fail at this line.
    EXPECT_EQ(pf::intValue(sent[0]->objectForKey("msgType")), 1);
    EXPECT_EQ(pf::intValue(sent[0]->objectForKey("topState")), 1);
    EXPECT_EQ(pf::stringValue(sent[0]->objectForKey("url")), myVideoURL);
    EXPECT_EQ(pf::intValue(sent[1]->objectForKey("msgType")), 0);
    EXPECT_EQ(pf::stringValue(sent[1]->objectForKey("content")), "nice video");
    EXPECT_EQ(pf::intValue(sent[1]->objectForKey("windowState")), 1);
    // The two flags end at different moments: this one with the send, prepareToSend only with a
    // good receipt. Code that treats them as one would lose the grey bubble too early.
    EXPECT_FALSE(chat->firstChat());
    // The pair and the text are stored.
    EXPECT_EQ(storedCount(kAnn), 3u);
    EXPECT_TRUE(chat->prepareToSend());

    // A failed receipt leaves the pair grey; the first OK one ends it.
    ASSERT_TRUE(receipt(static_cast<std::uint32_t>(pf::intValue(sent[1]->objectForKey("msgId"))), 1));
    ASSERT_TRUE(fx.waitForServers([&] { return lastRow(*chat) == "me: nice video [4]"; }));
    EXPECT_TRUE(chat->prepareToSend());
    // The default status 0 makes this a good receipt, now for the video, sent[0]. Together with
    // the failed one before, it shows that the status decides and not the mere arrival of a
    // receipt.
    ASSERT_TRUE(receipt(static_cast<std::uint32_t>(pf::intValue(sent[0]->objectForKey("msgId")))));
    ASSERT_TRUE(fx.waitForServers([&] { return !chat->prepareToSend(); }));
    // Fetched again and not reused, since the table may have given the row another cell when the
    // state changed.
    mine =
        dynamic_cast<ChatMessageCell*>(table->cellForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(1, 0)));
    ASSERT_NE(mine, nullptr);
    EXPECT_FALSE(mine->prepareToSend());
}

TEST_F(ChatScreenRules, AFirstChatOverAStoredConversationShowsItWithoutThePair) {
    // The last argument gives the stored text window state 1, the same value that a first chat
    // sends with its text. One such stored message is enough to turn the first chat off.
    store(kAnn, false, 1, "we met before", "2013-07-15 12:00:00", ZRMessage::kStateRead, ZRMessage::kTypeText, 1);
    // The third argument asks for a first chat, but the stored conversation wins: the flag is
    // already false when open returns, and no pair is added to the rows.
    auto chat = open(kAnn, true, true);
    ASSERT_TRUE(chat);
    EXPECT_FALSE(chat->firstChat());
    EXPECT_FALSE(chat->prepareToSend());
    const auto rows = rowTexts(*chat);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], "peer: we met before [1]");
}

TEST_F(ChatScreenRules, PushesAndReceiptsMissingTheirKeysChangeNothing) {
    store(kAnn, false, 1, "hi", "2013-07-15 12:00:00");
    // Left in the sending state, so a receipt wrongly matched to it would show as another number
    // in brackets. Its id, 77, appears in none of the receipts below.
    store(kAnn, true, 77, "mine", "2013-07-15 12:00:10", ZRMessage::kStateSending);
    auto chat = open(kAnn);
    ASSERT_TRUE(chat);
    // The rows before the pushes, kept as the reference for the comparison at the end.
    const auto rows = rowTexts(*chat);
    // Each body breaks the expected shape at another level: the list is a text, its entries are no
    // objects, the fields have the wrong types, the message id is absent, the list is absent, and
    // the response itself is an array.
    const std::vector<std::string> pushes = {R"({"msgList":"none"})",
                                             R"({"msgList":[1,"x",null]})",
                                             R"({"msgList":[{"senderId":"abc","msgId":{}}]})",
                                             R"({"msgList":[{"senderId":21,"receiverId":7}]})",
                                             R"({"other":1})",
                                             R"([1,2])"};
    for (const auto& body : pushes) {
        ASSERT_TRUE(fx.appServer.push(ZRCommand::MessagePush, 0, reply(0, body)));
    }
    // A receipt without an id, one whose id is an object, one whose id, 999, belongs to no message
    // here, and an empty one. None may touch the message that is waiting.
    const std::vector<std::string> receipts = {R"({"sendTime":"2013-07-15 12:30:45"})", R"({"msgId":{"a":1}})",
                                               R"({"msgId":999})", "{}"};
    for (const auto& body : receipts) {
        ASSERT_TRUE(fx.appServer.push(ZRCommand::Message, 0, reply(0, body)));
    }
    // These two skip the reply helper, so the whole body is malformed: the first is no JSON, the
    // second breaks off after its first key.
    ASSERT_TRUE(fx.appServer.push(ZRCommand::Message, 0, "not json at all"));
    ASSERT_TRUE(fx.appServer.push(ZRCommand::MessagePush, 0, "{\"response\":"));
    // Pushes are handled in order: once a good one from another peer is stored, every push above has been handled.
    ASSERT_TRUE(fx.appServer.push(
        ZRCommand::MessagePush, 0,
        reply(0, R"({"msgList":[{"senderId":)" + std::to_string(kBo) +
                     R"(,"receiverId":7,"msgType":0,"msgId":5001,"content":"after them","sendTime":)" +
                     R"("2013-07-15 12:30:45","windowState":0}]})")));
    // The condition looks at the other peer's conversation, so nothing in the malformed pushes,
    // which name no sender 22, can fulfil it early.
    ASSERT_TRUE(fx.waitForServers([] { return storedCount(kBo) == 1; }, 60));
    fx.settle(1);
    // The stored messages are all still there; the own message waits for its own receipt.
    EXPECT_GE(storedCount(kAnn), 2u);
    const auto after = rowTexts(*chat);
    ASSERT_GE(after.size(), rows.size());
    // Compares the old rows with the beginning of the new list. Rows may be added behind them, but
    // the old ones must keep their text, state and place.
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), after.begin()));
    // This list is the one from before the pushes. As the line above found it unchanged in the
    // current rows, it also tells that the own message is still in the sending state.
    EXPECT_EQ(rows.back(), "me: mine [2]");
}

TEST_F(ChatScreenRules, EmptyAndVeryLongTextsAndACorruptDatabase) {
    store(kAnn, false, 1, "hi", "2013-07-15 12:00:00");
    auto chat = open(kAnn);
    ASSERT_TRUE(chat);
    // The box sends no empty text.
    send(*chat, "");
    fx.settle(1);
    ASSERT_TRUE(fx.fence(0));
    // With no frame so far, index 0 below is certain to be the long text.
    EXPECT_TRUE(fx.appServer.frames(ZRCommand::Message).empty());
    // A long text goes out whole and lays out.
    std::string longText;
    // Each round adds five characters, so 2,000 rounds end at exactly 10,000. The text ends in a
    // space, and the comparison of the whole content therefore also notices trimming.
    while (longText.size() < 10000) {
        longText += "word ";
    }
    send(*chat, longText);
    ASSERT_TRUE(waitForFrames(ZRCommand::Message, 1));
    EXPECT_EQ(pf::stringValue(bodies(ZRCommand::Message)[0]->objectForKey("content")), longText);
    fx.driver.drain();
    // Its row is as tall as all its lines, many screens high.
    auto sent = std::dynamic_pointer_cast<ZRMessage>(chat->rows().back());
    ASSERT_TRUE(sent);
    // Rows count from 0, so the last is one less than their number. The table's rectangle is
    // compared with the height that the message reports for itself, which must agree for the
    // bubble not to be cut.
    const auto last = chat->tableView()->rectForRowAtIndexPath(
        pf::NSIndexPath::indexPathForRowInSection(static_cast<long>(chat->rows().size()) - 1, 0));
    EXPECT_EQ(last.size.height, sent->fullHeight());
    EXPECT_GT(last.size.height, 568 * 3);
    // The short text from the peer and the long one; the empty text left no record.
    EXPECT_EQ(storedCount(kAnn), 2u);

    // A chat database that is no database: the chat opens empty and nothing crashes.
    fx.navigation->setViewControllers({}, false);
    chat.reset();
    fx.settle();
    // Closed before the file is replaced, so that no open connection goes on working with the old
    // content.
    DBMsgMgr::sharedInstance()->closeDatabase();
    const std::string file = fx.home.library() + "/TobbetMsg.sqlite";
    // 4,096 equal bytes have no SQLite header, so the file can't be opened as a database although
    // it exists and can be read.
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(file, std::string(4096, '\x5a')));
    // The shared objects are dropped after the file is written. The next chat must then build them
    // on the damaged file and can't answer from what the earlier chat had loaded.
    ZRMessageManager::resetShared();
    ZRResetChatSingletons();
    auto broken = open(kBo);
    ASSERT_TRUE(broken);
    EXPECT_TRUE(rowTexts(*broken).empty());
    // A send runs the path that would write to the database. Nothing is asked of its row; the test
    // needs the program to survive it and the file to stay unchanged.
    send(*broken, "still here");
    fx.settle(1);
    // The file is left as it was.
    EXPECT_EQ(pf::FileUtil::readFile(file).value_or(""), std::string(4096, '\x5a'));
}

// ---- older pages and scrolling

using ChatScreenPages = ChatScreenTest;

// Counts the rows that really are messages, by cast. Other rows are left out, so the paging tests
// can compare the result with numbers of stored messages.
std::size_t messageRows(const ChatViewController& chat) {
    std::size_t n = 0;
    for (const auto& item : chat.rows()) {
        n += std::dynamic_pointer_cast<ZRMessage>(item) ? 1 : 0;
    }
    return n;
}

// Forty messages, numbered 0 to 39, are stored and the newest fifteen are shown, 25 to 39. The
// pulls then lead back to message 10, to message 0, and finally to nothing new.
TEST_F(ChatScreenPages, APullPastTheHeaderLoadsFifteenOlderMessagesUntilNoneAreLeft) {
    storeMany(kAnn, 40);
    auto chat = open(kAnn);
    ASSERT_TRUE(chat);
    auto table = chat->tableView();
    EXPECT_EQ(messageRows(*chat), 15u);
    EXPECT_EQ(rowTexts(*chat).back(), "me: message 39 [1]");
    // Opened at the bottom.
    EXPECT_EQ(table->contentOffset().y, table->contentSize().height - table->bounds().size.height);

    // Messages shown after each pull: 15 and 15 make 30, the next page has just the ten that
    // remain, and the third pull finds none.
    const std::vector<std::size_t> expected = {30, 40, 40};
    for (std::size_t pull = 0; pull < expected.size(); ++pull) {
        SCOPED_TRACE("pull " + std::to_string(pull + 1));
        // The list starts from its top, so that the drag goes into the area above the rows and
        // doesn't spend its way on scrolling through them.
        table->setContentOffset(pf::CGPointMake(0, 0));
        fx.driver.drain();
        const auto before = rowTexts(*chat);
        auto drag = fx.driver.drag(*table);
        double pulled = 0;
        // Ten moves of 30 points take the finger 300 points down. The first moment at which the
        // header refreshes is noted on the way, because the delay counts from there and not from
        // the release.
        for (int step = 1; step <= 10; ++step) {
            drag.to(0, 30 * step);
            if (pulled == 0 && chat->refreshHeader()->isRefreshing()) {
                pulled = fx.driver.now();
            }
        }
        ASSERT_LT(table->contentOffset().y, -ChatViewController::kRefreshHeaderHeight);
        // Still 0 if the header never began to refresh during the drag, and the times computed
        // below would then mean nothing.
        ASSERT_GT(pulled, 0);
        drag.release();
        // Read from the chat's own rows, which hold the older page right after the release, before
        // the table is required to show it.
        EXPECT_EQ(messageRows(*chat), expected[pull]);
        // The pull that finds nothing must leave the rows exactly as they were, with nothing lost
        // or doubled.
        if (pull == 2) {
            EXPECT_EQ(rowTexts(*chat), before);
        } else {
            // Row 0 is no message, so the oldest one is at index 1. After the first pull it is 40
            // - 30 = 10, after the second 40 - 40 = 0; both are even and thus from the peer.
            EXPECT_EQ(rowTexts(*chat)[1], "peer: message " + std::to_string(40 - expected[pull]) + " [1]");
        }
        // The header stops, and the table shows the rows, half a second after the pull (the finger's bounce back
        // may take part of it).
        const double left = pulled + ChatViewController::kRefreshStopDelay - fx.driver.now();
        // The state is probed just before and just after the end of the delay. With 0.3 seconds
        // left, 0.25 pass and the header must still run; the 0.1 below then go 0.05 beyond the
        // end. If the release used up the time, the first probe is skipped.
        if (left > 0.05) {
            fx.driver.advance(left - 0.05);
            EXPECT_TRUE(chat->refreshHeader()->isRefreshing());
        }
        fx.driver.advance(0.1);
        EXPECT_FALSE(chat->refreshHeader()->isRefreshing());
        // By now the table has been told of the new rows; a difference here would make it ask for
        // rows that don't exist or miss some.
        EXPECT_EQ(table->numberOfRowsInSection(0), static_cast<long>(chat->rows().size()));
        fx.settle(1);
    }
}

TEST_F(ChatScreenPages, ALongChatOpensOnItsNewestFifteen) {
    // The first message goes through the store, since the INSERT below needs the file and its
    // messages7 table to be there already.
    store(kAnn, false, 1, "message 1", "2013-07-15 00:01:00");
    // 9,999 more written by Debian's sqlite3 shell into the same file.
    const std::string file = fx.home.library() + "/TobbetMsg.sqlite";
    // The recursion yields 2 to 10000, that is 9,999 rows. Odd numbers come from 21 and even ones
    // from 7, a minute apart, in step with message 1 at 00:01. The shell gets this text in double
    // quotes, so it must contain none itself.
    const std::string sql =
        "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
        "INSERT INTO messages7 (Sender, Receiver, MsgType, MsgId, FriendName, Content, CreateTime, AvatarUrl, Readed, "
        "frame, find, FirstChat, SnapshotUrl) SELECT CASE WHEN i % 2 THEN 21 ELSE 7 END, CASE WHEN i % 2 THEN 7 "
        "ELSE 21 END, 0, i, 'Ann', 'message ' || i, datetime(1373846400 + i * 60, 'unixepoch'), '', 1, 0, 0, 0, '' "
        "FROM n;";
    // The call returns 0 when the shell ran and succeeded, so a missing sqlite3 program stops the
    // test here and not at a puzzling count later.
    ASSERT_EQ(std::system(("sqlite3 '" + file + "' \"" + sql + "\"").c_str()), 0);
    ASSERT_EQ(storedCount(kAnn), 10000u);
    auto chat = open(kAnn);
    ASSERT_TRUE(chat);
    EXPECT_EQ(messageRows(*chat), 15u);
    // 10000 is even, so the newest message is the user's own.
    EXPECT_EQ(lastRow(*chat), "me: message 10000 [1]");
    // The table has the rows of one page, not 10,000, which keeps the opening of a long chat
    // independent of its length.
    EXPECT_EQ(chat->tableView()->numberOfRowsInSection(0), static_cast<long>(chat->rows().size()));
}

TEST_F(ChatScreenPages, TheListScrollsToItsEndAndAboveTheKeyboard) {
    storeMany(kAnn, 12);
    auto chat = open(kAnn);
    ASSERT_TRUE(chat);
    auto table = chat->tableView();
    // Works the position out anew at each call, because the content grows when a message is added.
    const auto atBottom = [&] {
        return table->contentOffset().y == table->contentSize().height - table->bounds().size.height;
    };
    // If the rows fitted the table, there would be no end to scroll to and the checks below would
    // say nothing.
    ASSERT_GT(table->contentSize().height, table->bounds().size.height);
    EXPECT_TRUE(atBottom());
    // Back at the end after a message sent, after a receipt and after each appearance.
    table->setContentOffset(pf::CGPointMake(0, 0));
    send(*chat, "one more");
    EXPECT_TRUE(atBottom());
    table->setContentOffset(pf::CGPointMake(0, 0));
    // Called directly, as the navigation would on each appearance, without taking the screen away
    // and showing it again.
    chat->viewWillAppear(false);
    EXPECT_TRUE(atBottom());

    // With the keyboard up the last row ends at the table's bottom edge.
    chat->inputBoxShouldResizeByKeyboardHeightInputBarHeight(216, 44);
    const auto last =
        table->rectForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(table->numberOfRowsInSection(0) - 1, 0));
    // The offset at which the bottom of the last row meets the bottom of the table: the row's end
    // in content coordinates less the height of the table.
    EXPECT_EQ(table->contentOffset().y, last.origin.y + last.size.height - table->frame().size.height);
}

// The pointer's wheel over the chat scrolls its list as a drag would, with the keyboard up (a clear view over the
// list ends the editing at a touch) as with it down; the keyboard stays up. Thirty notches toward the top reach
// the oldest rows shown, thirty back the newest.
TEST_F(ChatScreenPages, TheWheelScrollsTheChatWithTheKeyboardUpAndDown) {
    storeMany(kAnn, 13);
    auto chat = open(kAnn);
    ASSERT_TRUE(chat);
    auto table = chat->tableView();
    const pf::CGFloat newest = table->contentOffset().y;
    // The round with the keyboard comes first and ends the editing at its end, which leaves the
    // keyboard down for the second.
    for (const bool keyboard : {true, false}) {
        SCOPED_TRACE(keyboard ? "keyboard up" : "keyboard down");
        if (keyboard) {
            chat->beginEditingWithPlaceHolder("");
        }
        fx.settle(1);
        ASSERT_EQ(chat->keyboardHeight(), keyboard ? 216 : 0);
        const pf::CGFloat bottom = table->contentOffset().y;
        // The offset is the same with the keyboard up as before it came, because the list as a
        // whole has moved. With it down, the list must be at the largest offset it allows.
        ASSERT_EQ(bottom, keyboard ? newest : table->maximumContentOffset().y);
        // Over the middle of the rows that show between the title and the bar.
        const pf::CGPoint over = pf::CGPointMake(160, keyboard ? 200 : 300);
        // More notches than the thirteen messages need, so the list surely meets its limit and the
        // check is on the place where it stops.
        for (int notch = 0; notch < 30; ++notch) {
            fx.driver.wheel(over, 1);
        }
        fx.settle(1);
        // The inset makes up for the list having moved up by 216 points: without it the oldest
        // rows would stop behind the title, out of reach.
        EXPECT_EQ(table->contentInset().top, keyboard ? 216 : 0);
        EXPECT_EQ(table->contentOffset().y, table->minimumContentOffset().y);
        EXPECT_EQ(chat->keyboardHeight(), keyboard ? 216 : 0) << "the keyboard went down";
        for (int notch = 0; notch < 30; ++notch) {
            fx.driver.wheel(over, -1);
        }
        fx.settle(1);
        EXPECT_EQ(table->contentOffset().y, table->maximumContentOffset().y);
        // Scrolling to the top and back ends where it began, so neither the inset nor the limits
        // were changed on the way.
        EXPECT_EQ(table->contentOffset().y, bottom);
        if (keyboard) {
            chat->endEditing();
        }
    }
}

TEST_F(ChatScreenPages, AShortChatUnderTheKeyboardStopsAtTheKeyboardsHeight) {
    store(kAnn, false, 1, "hi", "2013-07-15 12:00:00");
    auto chat = open(kAnn);
    ASSERT_TRUE(chat);
    auto table = chat->tableView();
    // Two rows don't fill the table, so there is nothing to scroll and the list starts at the top.
    EXPECT_EQ(table->contentOffset().y, 0);
    chat->inputBoxShouldResizeByKeyboardHeightInputBarHeight(216, 44);
    const auto last = table->rectForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(1, 0));
    // The last row should end at the bottom edge, but the list goes down by no more than the
    // keyboard's height. If a row ended at 100 in a table 460 high, the difference of -360 would
    // be raised to -216; a row ending at 300 would give -160.
    const pf::CGFloat expected =
        std::max<pf::CGFloat>(last.origin.y + last.size.height - table->frame().size.height, -216);
    EXPECT_EQ(table->contentOffset().y, expected);
}

// After a message is sent (faces from the face keyboard, or a typed text) or received, the newest bubble shows whole
// between the title and the input bar, with the face keyboard, the keyboard or neither up, in a short and a long
// chat.
TEST_F(ChatScreenPages, TheNewestBubbleShowsWholeAboveTheBarAfterASendOrAReceipt) {
    enum Keyboard { kNone, kSystem, kFaces };
    struct Case {
        const char* what;
        int stored;
        Keyboard keyboard;
        bool received;
    };
    // The numbers of stored messages choose between a list that must be held down, one near the
    // limit and one that scrolls. The last two cases get their new message from the server and the
    // others send it.
    const Case cases[] = {
        {"faces, a short chat", 3, kFaces, false},    {"faces, a chat of half a screen", 5, kFaces, false},
        {"faces, a long chat", 12, kFaces, false},    {"keyboard, a chat of half a screen", 5, kSystem, false},
        {"keyboard, a long chat", 12, kSystem, false}, {"no keyboard, a short chat", 3, kNone, false},
        {"no keyboard, a long chat", 12, kNone, false}, {"faces, a message received", 5, kFaces, true},
        {"no keyboard, a message received", 12, kNone, true},
    };
    // Incremented before use, so the nine cases have the peers 41 to 49, each with its own
    // conversation.
    std::uint32_t peerId = 40;
    // Ids of the pushed messages start at 5001, away from the 900 and the 1000 upwards of the
    // stored ones.
    std::uint32_t pushId = 5000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++peerId;
        storeMany(peerId, c.stored);
        // Both sides have written: texts may go.
        store(peerId, false, 900, "over to you", "2013-07-15 09:00:00");
        auto chat = open(peerId);
        ASSERT_TRUE(chat);
        auto* box = chat->chatInputBox();
        ASSERT_NE(box, nullptr);
        if (c.keyboard == kFaces) {
            box->faceKeyboardShowUp();
        } else if (c.keyboard == kSystem) {
            chat->beginEditingWithPlaceHolder("");
        }
        fx.settle(1);
        // Both keyboards are 216 points high, so the same limits hold for either. The check also
        // makes sure that the keyboard really came up before anything is sent.
        ASSERT_EQ(chat->keyboardHeight(), c.keyboard == kNone ? 0 : 216);
        const std::size_t rowsBefore = chat->rows().size();
        if (c.received) {
            // The message travels the same way as a real one, as a push from the server, so the
            // chat gets it from the message manager and not from a call in the test.
            ASSERT_TRUE(fx.appServer.push(
                ZRCommand::MessagePush, 0,
                reply(0, R"({"msgList":[{"senderId":)" + std::to_string(peerId) + R"(,"receiverId":7,"msgType":0,)" +
                             R"("msgId":)" + std::to_string(++pushId) +
                             R"(,"content":"a reply over two lines of its bubble, or even three","sendTime":)" +
                             R"("2013-07-15 12:30:45","windowState":0}]})")));
            ASSERT_TRUE(fx.waitForServers([&] { return chat->rows().size() > rowsBefore; }));
        } else if (c.keyboard == kFaces) {
            // Ten faces are chosen one after the other and then sent with the face keyboard's own
            // button, which goes another way than the send helper used for typed texts.
            for (std::uint32_t face : {0u, 5u, 9u, 12u, 3u, 7u, 1u, 2u, 4u, 6u}) {
                box->faceKeyboardDidChooseFace(face);
            }
            box->faceKeyboardDidSend();
        } else {
            send(*chat, "a text over two lines of its bubble, or even three of them");
        }
        fx.settle(1);
        ASSERT_GT(chat->rows().size(), rowsBefore);
        EXPECT_EQ(chat->keyboardHeight(), c.keyboard == kNone ? 0 : 216) << "the keyboard stays as it was";
        auto table = chat->tableView();
        const long last = static_cast<long>(chat->rows().size()) - 1;
        // The table answers a cell just for a row that is on the screen, so null here means that
        // the new message lies outside the visible part.
        auto* cell = dynamic_cast<ChatMessageCell*>(table->cellForRowAtIndexPath(pf::NSIndexPath{0, last}));
        ASSERT_NE(cell, nullptr) << "the newest row shows";
        // A null target converts to window coordinates. The bubble, the bar and the row lie in
        // different views, and their edges can be compared only after this.
        const pf::CGRect bubble = cell->contentBubble()->convertRectToView(cell->contentBubble()->bounds(), nullptr);
        const pf::CGRect bar = box->convertRectToView(box->bounds(), nullptr);
        EXPECT_LE(pf::CGRectGetMaxY(bubble), pf::CGRectGetMinY(bar)) << "above the input bar";
        EXPECT_GE(pf::CGRectGetMinY(bubble), 64) << "below the title";
        // The list ends at the bar: its last row is the last thing above the bar.
        const pf::CGRect row = table->convertRectToView(table->rectForRowAtIndexPath(pf::NSIndexPath{0, last}), nullptr);
        // The half point allows for rounding in the layout; the bubble itself got no such
        // allowance above.
        EXPECT_LE(pf::CGRectGetMaxY(row), pf::CGRectGetMinY(bar) + 0.5);
        // The three cases with faces store 3, 5 and 12 messages, so the pictures get different
        // names.
        if (c.keyboard == kFaces && !c.received) {
            fx.driver.screenshot(std::string("faces_sent_") + std::to_string(c.stored), 2);
        }
        fx.navigation->setViewControllers({}, false);
        fx.settle();
    }
}

// ---- the peer, the sheet and the black list

// The text the shared waiting indicator shows last.
std::string indicatorText() {
    auto indicator = ZRViewController::sharedActivityView();
    return indicator && indicator->textLabel() ? indicator->textLabel()->text() : std::string();
}

using ChatScreenPeer = ChatScreenTest;

TEST_F(ChatScreenPeer, ThePeersAvatarOpensItsCentreAndTheUsersOwnDoesNothing) {
    store(kAnn, false, 1, "hi", "2013-07-15 12:00:00");
    store(kAnn, true, 2, "hello", "2013-07-15 12:00:10");
    auto chat = open(kAnn);
    ASSERT_TRUE(chat);
    auto table = chat->tableView();
    // Row 0 is no message, row 1 is Ann's text and row 2 the user's, ten seconds later and without
    // a further row between them.
    auto* mine =
        dynamic_cast<ChatMessageCell*>(table->cellForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(2, 0)));
    ASSERT_NE(mine, nullptr);
    ASSERT_TRUE(mine->mine());
    // The user's own avatar is tapped first, while the list of requested screens is still empty;
    // after the peer's tap an extra request would be harder to tell apart.
    fx.driver.tap(*mine->avatar());
    fx.settle();
    EXPECT_TRUE(fx.screens->requests.empty());
    auto* theirs =
        dynamic_cast<ChatMessageCell*>(table->cellForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(1, 0)));
    ASSERT_NE(theirs, nullptr);
    fx.driver.tap(*theirs->avatar());
    fx.settle();
    // The whole list is compared, so a second opening of the centre by the same tap would fail
    // too.
    EXPECT_EQ(fx.screens->requests, (std::vector<std::string>{"centre 21"}));
}

TEST_F(ChatScreenPeer, ThePeersProfileRefreshesTheTitle) {
    // This user has an id and no name, unlike the peer that the open helper builds. The title can
    // then become "Ann" only through the server's answer.
    auto chat = ChatViewController::createWithUser(ZRUser::initWithUserId(kAnn), false);
    ASSERT_TRUE(chat);
    fx.show(chat);
    ASSERT_TRUE(waitForFrames(ZRCommand::UserActivities, 1));
    EXPECT_EQ(pf::intValue(bodies(ZRCommand::UserActivities)[0]->objectForKey("userId")), static_cast<int>(kAnn));
    ASSERT_TRUE(fx.waitForServers([&] { return chat->title() == "Ann"; }));
}

// The sheet's buttons, top to bottom.
std::vector<std::string> sheetButtons(pf::UIActionSheet& sheet) {
    std::vector<std::string> titles;
    for (long i = 0; i < sheet.numberOfButtons(); ++i) {
        titles.push_back(sheet.buttonTitleAtIndex(i));
    }
    return titles;
}

// Follows the peer through blocking, a refused unblocking and a successful one. It counts the
// posted state changes all the way, so a notification posted by hand in the middle is part of the
// count.
TEST_F(ChatScreenPeer, TheMoreSheetFollowsTheBlackListAndEachReplyEndsOnlyItsOwnObservers) {
    auto chat = open(kAnn);
    ASSERT_TRUE(chat);
    pf::NotificationRecorder posted({kUserIsblackNotification});
    // The indicator's text when the state is posted, just after the indicator closed on the server's text.
    std::vector<std::string> closedWith;
    // Stands for the observer in the notification centre, which gets it as a weak pointer. The
    // test must hold it for as long as the observer is wanted.
    auto token = std::make_shared<int>(0);
    // Reads the indicator at the moment of posting. The recorder keeps the notifications but not
    // what was on the screen at that time, and the text may have changed by the end.
    pf::NotificationCenter::defaultCenter().addObserver(
        std::weak_ptr<const void>(token), kUserIsblackNotification, nullptr,
        [&closedWith](const pf::Notification&) { closedWith.push_back(indicatorText()); });
    // The sheet is looked up by the driver after this, so the work that the button has started
    // must run first.
    const auto more = [&] {
        chat->onOther();
        fx.driver.drain();
    };

    more();
    auto sheet = fx.driver.sheet();
    ASSERT_TRUE(sheet);
    // No tab bar here: the sheet covers the navigation controller's view.
    EXPECT_EQ(sheet.sheet->superview(), fx.navigation->view().get());
    EXPECT_EQ(sheetButtons(*sheet.sheet),
              (std::vector<std::string>{pf::localizedString("ADD_TO_BLACK_LIST"), pf::localizedString("REPORT"),
                                        pf::localizedString("CANCEL")}));
    sheet.tap(pf::localizedString("CANCEL"));
    fx.settle(1);
    ASSERT_TRUE(fx.fence(0));
    EXPECT_TRUE(fx.appServer.frames(ZRCommand::AddToBlackList).empty());

    // A report and a black-list request under way together: each reply ends its own.
    fx.appServer.setHoldReplies(true);
    fx.appServer.setReply(ZRCommand::Report, reply(0, R"({"successInfo":"Reported"})"));
    fx.appServer.setReply(ZRCommand::AddToBlackList, reply(0, R"({"successInfo":"Blocked"})"));
    more();
    fx.driver.sheet().tap(pf::localizedString("REPORT"));
    more();
    fx.driver.sheet().tap(pf::localizedString("ADD_TO_BLACK_LIST"));
    ASSERT_TRUE(waitForFrames(ZRCommand::Report, 1));
    ASSERT_TRUE(waitForFrames(ZRCommand::AddToBlackList, 1));
    // The bodies are compared as a whole, so an extra key would fail as well as a missing one.
    EXPECT_TRUE(pf::isEqual(bodies(ZRCommand::Report)[0], json(R"({"reportId":21,"type":1})")));
    EXPECT_TRUE(pf::isEqual(bodies(ZRCommand::AddToBlackList)[0], json(R"({"friendId":21})")));
    fx.appServer.setHoldReplies(false);
    fx.appServer.releaseHeldReplies();
    ASSERT_TRUE(fx.waitForServers([&] { return posted.count(kUserIsblackNotification) == 1; }));
    EXPECT_TRUE(chat->userInfo()->isblack());
    // The indicator closes on the server's text.
    EXPECT_EQ(closedWith, (std::vector<std::string>{"Blocked"}));
    // The notification's object carries the new state and its dictionary names the user it
    // concerns; receivers need both, as several chats can be open.
    const auto note = posted.last(kUserIsblackNotification);
    EXPECT_TRUE(pf::boolValue(note->object));
    ASSERT_TRUE(note->userInfo);
    EXPECT_EQ(pf::intValue(note->userInfo->objectForKey("userId")), static_cast<int>(kAnn));
    fx.settle(2);

    // Their observers are gone; the lifetime ones stay.
    chat->userInfo()->setIsblack(false);
    pf::NotificationCenter::defaultCenter().postNotification(ZRNotificationName::kAddToBlackListOK);
    EXPECT_FALSE(chat->userInfo()->isblack());
    EXPECT_EQ(posted.count(kUserIsblackNotification), 1u);
    // The observer that lives as long as the screen must still react. This posting is the second
    // one that the recorder sees, which the count after the refusal relies on.
    pf::NotificationCenter::defaultCenter().postNotification(kUserIsblackNotification, pf::boolean(true),
                                                             pf::dict({{"userId", pf::num(kAnn)}}));
    EXPECT_TRUE(chat->userInfo()->isblack());
    // The video button still gets its attention reply after the report.
    fx.appServer.setReply(ZRCommand::Attention, reply(0, R"({"relation":0})"));
    chat->inputBoxTakeVideo();
    // The relation and the row come from the reply, so both are waited for; the alert's text is
    // checked once things have settled.
    ASSERT_TRUE(fx.waitForServers([&] { return chat->relation() == 0 && !rowTexts(*chat).empty(); }));
    fx.settle(2);
    EXPECT_EQ(lastRow(*chat), "| " + pf::localizedString("MUST_BE_MUTUAL_CONCERN_CAN_SEND_VIDEO"));

    // Blocked: the sheet offers to take the peer off; a refused request changes nothing.
    fx.appServer.setReply(ZRCommand::CancelBlackList, reply(1, "{}", "Not now"));
    more();
    EXPECT_EQ(fx.driver.sheet().sheet->buttonTitleAtIndex(0), pf::localizedString("REMOVE_FROM_BLACK_LIST"));
    fx.driver.sheet().tap(0);
    ASSERT_TRUE(waitForFrames(ZRCommand::CancelBlackList, 1));
    EXPECT_TRUE(pf::isEqual(bodies(ZRCommand::CancelBlackList)[0], json(R"({"friendId":21})")));
    ASSERT_TRUE(fx.waitForServers([&] { return indicatorText() == "Not now"; }));
    fx.settle(3);
    EXPECT_TRUE(chat->userInfo()->isblack());
    // Still two: the blocking and the one posted by hand. A refused request posts nothing.
    EXPECT_EQ(posted.count(kUserIsblackNotification), 2u);

    fx.appServer.setReply(ZRCommand::CancelBlackList, reply(0, R"({"successInfo":"Unblocked"})"));
    more();
    fx.driver.sheet().tap(0);
    ASSERT_TRUE(fx.waitForServers([&] { return posted.count(kUserIsblackNotification) == 3; }));
    EXPECT_FALSE(chat->userInfo()->isblack());
    // The object is now false, so receivers learn of the unblocking through the same notification
    // as of the blocking.
    EXPECT_FALSE(pf::boolValue(posted.last(kUserIsblackNotification)->object));
    EXPECT_EQ(closedWith.back(), "Unblocked");
    // Taken out once the texts have been checked; the sheet opened below needs no record.
    pf::NotificationCenter::defaultCenter().removeObserver(std::weak_ptr<const void>(token));
    fx.settle(3);
    more();
    EXPECT_EQ(fx.driver.sheet().sheet->buttonTitleAtIndex(0), pf::localizedString("ADD_TO_BLACK_LIST"));
    fx.driver.sheet().tap(pf::localizedString("CANCEL"));
    fx.settle(1);
}

// The sheet attaches to the outermost controller it finds. This is the counterpart to the earlier
// check without tabs, where the navigation controller's view was the outermost.
TEST_F(ChatScreenPeer, InATabTheSheetCoversTheTabBarControllersView) {
    auto chat = ChatViewController::createWithUser(peer(kAnn), false);
    ASSERT_TRUE(chat);
    auto stack = pf::UIViewController::create<pf::UINavigationController>();
    stack->setViewControllers({apptest::StandInScreen::make("KMMineViewController")});
    auto tabs = pf::UIViewController::create<pf::UITabBarController>();
    tabs->setViewControllers({stack});
    // The window gets a root of its own for this test in place of the fixture's navigation, which
    // the end of the test puts back.
    fx.window->setRootViewController(tabs);
    fx.settle();
    stack->pushViewController(chat, false);
    fx.settle();
    chat->onOther();
    fx.driver.drain();
    auto sheet = fx.driver.sheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet.sheet->superview(), tabs->view().get());
    sheet.tap(pf::localizedString("CANCEL"));
    fx.settle(1);
    // The chat is taken off and released before the root changes back, because the common teardown
    // clears the fixture's navigation and doesn't know this stack.
    stack->setViewControllers({}, false);
    chat.reset();
    fx.window->setRootViewController(fx.navigation);
    fx.settle();
}

TEST_F(ChatScreenPeer, ABlackListStateNamingAnotherUserLeavesThePeerAlone) {
    // Both chats stay alive, Ann's under Bo's, so both receive every posting and must compare the
    // user id with their own peer.
    auto ann = open(kAnn);
    auto bo = open(kBo, false, false, true);
    ASSERT_TRUE(ann && bo);
    struct Case {
        const char* what;
        pf::Id userId; // null: none named
        bool state;
        bool annBlocked, boBlocked;
    };
    // The states carry over from row to row: Ann, blocked in the second, is still blocked in the
    // third while Bo is released. The last row would unblock Ann if the id were ignored.
    const std::vector<Case> cases = {
        {"Bo blocked", pf::num(kBo), true, false, true},
        {"Ann blocked", pf::num(kAnn), true, true, true},
        {"Bo unblocked", pf::num(kBo), false, true, false},
        {"an id of no chat", pf::num(99u), false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pf::NotificationCenter::defaultCenter().postNotification(kUserIsblackNotification, pf::boolean(c.state),
                                                                 pf::dict({{"userId", c.userId}}));
        // Checked directly after the posting with no time in between, so the observers have to run
        // within the call.
        EXPECT_EQ(ann->userInfo()->isblack(), c.annBlocked);
        EXPECT_EQ(bo->userInfo()->isblack(), c.boBlocked);
    }
}

// ---- screens sharing the manager

using ChatScreenStack = ChatScreenTest;

TEST_F(ChatScreenStack, PoppingANewerChatGivesTheOlderOneItsConversationAndPeerBack) {
    store(kAnn, false, 1, "from Ann", "2013-07-15 12:00:00");
    store(kBo, false, 2, "from Bo", "2013-07-15 12:00:00");
    auto ann = open(kAnn);
    ASSERT_TRUE(ann);
    auto manager = ZRMessageManager::shareMessageManager();
    // The cast turns the screen's pointer into one to the delegate base, which with several bases
    // can be another address, so that like is compared with like.
    EXPECT_EQ(manager->delegate().get(), static_cast<ZRMessageManagerDelegate*>(ann.get()));
    EXPECT_EQ(me()->curChatUserId(), kAnn);

    {
        // The inner block holds the only pointer of the test to Bo's screen; its end lets the
        // popped screen go before the checks on Ann's.
        auto bo = open(kBo, false, false, true);
        ASSERT_TRUE(bo);
        EXPECT_EQ(manager->delegate().get(), static_cast<ZRMessageManagerDelegate*>(bo.get()));
        EXPECT_EQ(me()->curChatUserId(), kBo);
        EXPECT_EQ(rowTexts(*bo).back(), "peer: from Bo [1]");
        fx.navigation->popViewControllerAnimated(false);
        fx.settle();
    }
    // Settled once more after the block, because Bo's screen can have lived until its end.
    fx.settle();
    // Bo's screen is gone; Ann's shows its own conversation and sends to Ann.
    EXPECT_EQ(manager->delegate().get(), static_cast<ZRMessageManagerDelegate*>(ann.get()));
    EXPECT_EQ(me()->curChatUserId(), kAnn);
    EXPECT_EQ(rowTexts(*ann).back(), "peer: from Ann [1]");
    // The table itself is asked as well, since the rows of the chat could be right while the table
    // still showed those of the other conversation.
    EXPECT_EQ(ann->tableView()->numberOfRowsInSection(0), 2);
    send(*ann, "back to you");
    ASSERT_TRUE(waitForFrames(ZRCommand::Message, 1));
    // The receiver is what a wrongly kept peer would spoil: the text would look right on Ann's
    // screen and go to Bo.
    EXPECT_EQ(pf::intValue(bodies(ZRCommand::Message)[0]->objectForKey("receiverId")), static_cast<int>(kAnn));
    EXPECT_EQ(rowTexts(*ann).back(), "me: back to you [2]");

    // Leaving the last chat clears both.
    fx.navigation->setViewControllers({}, false);
    ann.reset();
    fx.settle();
    EXPECT_FALSE(manager->delegate());
    EXPECT_EQ(me()->curChatUserId(), 0u);
}

// Back with a message typed asks before the text is dropped ("Don't send" leaves it unsent); with nothing typed it
// leaves at once.
TEST_F(ChatScreenStack, BackWithAMessageTypedAsksWhetherToSendIt) {
    // A plain screen lies underneath, so that Back has somewhere to lead.
    fx.show(apptest::StandInScreen::make("KMChatHistoryViewController"));
    std::shared_ptr<ChatViewController> chat;
    // The shared check drives the whole question and gets the steps as functions. The first sets
    // the chat that the later ones use by reference, so it has to run before them.
    apptest::checkLeaveQuestion(
        fx, {[&] {
                 chat = open(kAnn, false, false, true);
                 // An EXPECT and not an ASSERT, as the function returns a value and GoogleTest's
                 // ASSERT returns from a void function only.
                 EXPECT_TRUE(fx.waitForAnswers());
                 fx.settle();
                 return chat;
             },
             [&](pf::UIViewController&) {
                 ASSERT_TRUE(fx.driver.focus(*chat->chatInputBox()->textEditor()));
                 fx.driver.type("See you at six");
             },
             [&](pf::UIViewController&) { return typed(*chat) == "See you at six"; }, "MESSAGE_SEND_PROMPT",
             "DONT_SEND", goldens(), "chat_leave", nullptr});
    fx.settle();
    // Nothing is stored either, so the refused text can't turn up in the conversation later.
    EXPECT_EQ(storedCount(kAnn), 0u) << "nothing sent";
    EXPECT_TRUE(fx.appServer.frames(ZRCommand::Message).empty());
}

// ---- the message sequence file

using ChatScreenSequence = ChatScreenTest;

TEST_F(ChatScreenSequence, TheFileIsReadAsADecimalNumberOrZero) {
    struct Case {
        const char* what;
        std::optional<std::string> file;
        std::uint32_t expected;
    };
    // Only digits count, with nothing around them: a line break or a sign gives 0. The limit is
    // that of 32 bits, so 4294967295 is kept and 4294967296, one more, gives 0 and doesn't wrap.
    const std::vector<Case> cases = {
        {"missing", std::nullopt, 0},
        {"a number", "41", 41},
        {"the largest", "4294967295", 4294967295u},
        {"empty", "", 0},
        {"letters", "abc", 0},
        {"a line break after", "12\n", 0},
        {"negative", "-3", 0},
        {"too large", "4294967296", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        (void)pf::FileUtil::remove(ChatViewController::messageSequencePath());
        if (c.file) {
            // The folder may not exist yet in the test's home, and the write would then fail.
            pf::FileUtil::createDirectories(fx.home.library());
            ASSERT_TRUE(pf::FileUtil::writeFileAtomically(ChatViewController::messageSequencePath(), *c.file));
        }
        // Forgets the number in memory; without this the value of the previous case would be
        // answered and the file not read.
        ChatViewController::resetMessageSequenceForTesting();
        EXPECT_EQ(ChatViewController::messageSequence(), c.expected);
    }
    // Written as "%u", nothing else.
    ChatViewController::commitMessageSequence();
    // The last case left the sequence at 0, hence the "0". The "?" stands in for a file that can't
    // be read, so that this isn't mistaken for a written number.
    EXPECT_EQ(pf::FileUtil::readFile(ChatViewController::messageSequencePath()).value_or("?"), "0");
    EXPECT_EQ(ChatViewController::messageSequencePath(), fx.home.library() + "/__message_sequence__");
}

// The red mark of a message that failed offers to send it again: a tap opens the one-item menu at the mark, and
// "RESEND" sends the same message again. With the keyboard up, the first tap on the list ends the editing (the
// keyboard goes down), as every tap on the list does; the next tap on the mark offers the resend.
TEST_F(ChatScreenRules, TheFailedMarkOffersTheResendAndSendsTheMessageAgain) {
    for (const bool keyboard : {false, true}) {
        SCOPED_TRACE(keyboard ? "keyboard up" : "keyboard down");
        // The frames of the first round are dropped, so that the one waited for below is the
        // resend of this round.
        fx.appServer.clearFrames(ZRCommand::Message);
        // Each round has an id of its own, because the message of the first is still in the same
        // conversation in the second.
        const std::uint32_t msgId = keyboard ? 41 : 40;
        store(kAnn, true, msgId, "Lovely colours", "2013-07-15 12:09:00", ZRMessage::kStateFailed);
        auto chat = open(kAnn);
        ASSERT_TRUE(chat);
        if (keyboard) {
            chat->beginEditingWithPlaceHolder("");
        }
        fx.settle(1);
        ChatMessageCell* failed = nullptr;
        // Looks through the cells on the screen and picks the one with the message's id; the cast
        // in the condition makes the static cast below valid.
        for (auto* cell : fx.driver.findAll([](const pf::UIView& v) { return dynamic_cast<const ChatMessageCell*>(&v); })) {
            auto* shown = static_cast<ChatMessageCell*>(cell);
            if (shown->message() && shown->message()->msgId() == msgId) {
                failed = shown;
            }
        }
        ASSERT_NE(failed, nullptr) << fx.driver.describe();
        ASSERT_FALSE(failed->failedView()->isHidden());
        if (keyboard) {
            ASSERT_EQ(chat->keyboardHeight(), 216);
            const pf::CGRect mark = failed->failedView()->bounds();
            // Given as a point on the screen, the middle of the mark, because with the keyboard up
            // a clear view lies over the list and takes the touch in place of the mark.
            fx.driver.tap(pf::CGPointApplyAffineTransform(
                pf::CGPointMake(mark.size.width / 2, mark.size.height / 2), failed->failedView()->transformToScreen()));
            fx.settle(1);
            EXPECT_EQ(chat->keyboardHeight(), 0);
            // The first tap is used up by the end of the editing and must not open the menu as
            // well.
            EXPECT_FALSE(pf::UIMenuController::sharedMenuController().isMenuVisible());
        }
        fx.driver.tap(*failed->failedView());
        EXPECT_EQ(fx.driver.menu().items(), std::vector<std::string>{pf::localizedString("RESEND")});
        fx.driver.menu().tap(pf::localizedString("RESEND"));
        ASSERT_TRUE(waitForFrames(ZRCommand::Message, 1));
        // The same id goes out again, so the resend repeats the stored message and doesn't create
        // a second one.
        EXPECT_EQ(pf::intValue(bodies(ZRCommand::Message).at(0)->objectForKey("msgId")), static_cast<int>(msgId));
        // The message is being sent once more, so its mark disappears at once, before any receipt.
        EXPECT_TRUE(failed->failedView()->isHidden());
    }
}

// A text sent while the connection is gone (closed, and refused when tried again) fails at once, and so does one
// whose request left before the connection closed (no receipt can come for it any more); its red mark, tapped, says
// why beside the resend. One sent to a connected server that keeps silent stays sending past the session's time-out,
// as before (its receipt may still come).
TEST_F(ChatScreenRules, AMessageSentWithoutAConnectionFailsAtOnceAndItsMarkSaysWhy) {
    enum class Server { Gone, ClosesAfterTheSend, Silent };
    // The connection stays gone after the second case.
    for (const Server server : {Server::Silent, Server::ClosesAfterTheSend, Server::Gone}) {
        SCOPED_TRACE(server == Server::Gone ? "gone" : server == Server::Silent ? "silent" : "closes after the send");
        // The notice is shared and keeps its last text; a new one makes sure that the text read
        // below was set in this round.
        KXToastView::resetSharedInstance();
        fx.appServer.clearFrames(ZRCommand::Message);
        // A chat of its own each (a second text waits for the peer's answer).
        auto chat = open(server == Server::Gone ? kAnn : server == Server::Silent ? kBo : kBo + 1);
        ASSERT_TRUE(chat);
        if (server == Server::Gone) {
            // Confirms that the connection lost in the second case is still down, on which this
            // case depends.
            ASSERT_FALSE(fx.signedIn());
        }
        send(*chat, server == Server::Gone ? "hello?" : "anyone?");
        // The cast gives null if the last row is an alert, in which case the text was refused by
        // the sending rules and never tried.
        const auto message = std::dynamic_pointer_cast<ZRMessage>(chat->rows().back());
        ASSERT_NE(message, nullptr) << ::testing::PrintToString(rowTexts(*chat));
        if (server != Server::Gone) {
            // The request must have reached the server first: these two cases are about messages
            // that left, as opposed to one that never could.
            ASSERT_TRUE(waitForFrames(ZRCommand::Message, 1));
            fx.settle(0.5);
            EXPECT_EQ(message->state(), ZRMessage::kStateSending);
        }
        if (server == Server::Silent) {
            // Goes two ticks beyond the time-out, so the check doesn't fall on the very tick at
            // which the session would act.
            fx.driver.advance(ZRPacketSendBase::kTimeoutLimit + 2 * ZRPacketSendBase::kTickStep);
            fx.settle(0.5);
            EXPECT_EQ(message->state(), ZRMessage::kStateSending);
            continue;
        }
        if (server == Server::ClosesAfterTheSend) {
            // Refusal is switched on before the connections are closed; in the other order a quick
            // new attempt could get through.
            fx.appServer.setRefuseConnections(true);
            fx.appServer.closeConnections();
        }
        const double lost = pf::Clock::currentTime();
        // A limit of 0 seconds allows the loop to handle what is pending but gives no virtual time
        // to any timer.
        ASSERT_TRUE(fx.driver.loop().runMainUntil([&] { return message->state() == ZRMessage::kStateFailed; }, 0));
        // The clock is virtual and has stood still, so the two times can be compared exactly even
        // as doubles.
        EXPECT_EQ(pf::Clock::currentTime(), lost) << "failed at once";
        fx.settle(0.5);
        ChatMessageCell* failed = nullptr;
        for (auto* cell : fx.driver.findAll([](const pf::UIView& v) { return dynamic_cast<const ChatMessageCell*>(&v); })) {
            auto* shown = static_cast<ChatMessageCell*>(cell);
            // The message object itself is compared, which needs no knowledge of the id that the
            // chat gave it.
            if (shown->message() == message) {
                failed = shown;
            }
        }
        ASSERT_NE(failed, nullptr);
        ASSERT_FALSE(failed->failedView()->isHidden());
        fx.driver.tap(*failed->failedView());
        const std::string why = pf::localizedString("NOT_CONNECTED");
        // The notice is built from two texts, the general sentence with a place for the reason and
        // the reason itself, and both must match.
        EXPECT_EQ(KXToastView::sharedInstance()->titleText(),
                  pf::stringWithFormat(pf::localizedString("MESSAGE_NOT_SENT").c_str(), why));
        EXPECT_EQ(fx.driver.menu().items(), std::vector<std::string>{pf::localizedString("RESEND")});
        if (server == Server::Gone) {
            fx.driver.drain();
            KM_EXPECT_TEXT_GOLDEN(goldens(), "chat_message_not_sent", fx.driver.describe());
            KM_EXPECT_GOLDEN(goldens(), "chat_message_not_sent@2", pf::Renderer::render(2));
            fx.driver.screenshot("chat_message_not_sent", 2);
        }
        // Closes the menu by hand, so that the next round doesn't start with one already open.
        pf::UIMenuController::sharedMenuController().setMenuVisible(false);
        fx.settle(1);
    }
    fx.appServer.setRefuseConnections(false);
}

// ---- goldens

using ChatScreenGoldens = ChatScreenTest;

TEST_F(ChatScreenGoldens, AChatWithTextsAVideoAnAlertAndAFailedText) {
    // Set before the chat is shown, because the profile answer of the server contains this address
    // and is sent in reply to the screen's request.
    avatarURL = fx.servePicture("/ann.png", flatPicture(200, 120, 90));
    const std::string snapshot = fx.servePicture("/snap.png", flatPicture(60, 140, 180));
    // With no published video the text sent further down is refused, and this gives the picture
    // its alert row and the typed text in the box.
    setActivityCount(0);
    store(kAnn, false, 1, "Hi! Did you see the sunset by the lake yesterday evening?", "2013-07-15 12:00:00");
    store(kAnn, true, 2, "Yes", "2013-07-15 12:00:30", ZRMessage::kStateDelivered);
    // Built by hand, since the store helper sets no snapshot address and the bubble of a video
    // needs one for its picture.
    auto video = ZRMessage::create();
    video->setSenderId(kAnn);
    video->setReceiverId(kMe);
    video->setMsgId(3);
    video->setMsgType(ZRMessage::kTypeVideo);
    video->setContent(fx.pictureServer.url("/lake.mp4"));
    video->setSnapshotUrl(snapshot);
    video->setCreateTime("2013-07-15 12:01:00");
    video->setState(ZRMessage::kStateRead);
    MessagesMgr::sharedInstance()->commitMessage(video);
    store(kAnn, true, 4, "Lovely colours", "2013-07-15 12:09:00", ZRMessage::kStateFailed);
    auto chat = ChatViewController::createWithUser(peer(kAnn, R"(,"pic":")" + avatarURL + "\""), false);
    ASSERT_TRUE(chat);
    fx.show(chat);
    send(*chat, "see you");
    // Answers and pictures are both waited for before the screen is recorded; otherwise the
    // goldens would depend on which of them had arrived.
    ASSERT_TRUE(fx.waitForAnswers());
    ASSERT_TRUE(fx.waitForPictures());
    fx.settle();
    KM_EXPECT_TEXT_GOLDEN(goldens(), "chat_screen", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "chat_screen@2", pf::Renderer::render(2));
}

TEST_F(ChatScreenGoldens, AFirstChat) {
    // The chat is recorded before anything is sent, so the golden shows the user's video in grey.
    auto chat = open(kAnn, true, true, false, firstChatVideos());
    ASSERT_TRUE(chat);
    ASSERT_TRUE(fx.waitForAnswers());
    ASSERT_TRUE(fx.waitForPictures());
    fx.settle();
    KM_EXPECT_TEXT_GOLDEN(goldens(), "chat_first", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "chat_first@2", pf::Renderer::render(2));
}

// A pasted message of some 5,000 characters, answered: the chat opens on the end of its bubble, its last line above
// the answer.
TEST_F(ChatScreenGoldens, ALongPastedMessageEndsWholeAboveTheAnswer) {
    std::string pasted;
    // The size is tested before each line is added, so the text ends with a whole line, a little
    // past 5,000 characters at most.
    for (int line = 1; pasted.size() < 5000; ++line) {
        // The first line gets no break before it, so the text neither begins nor ends with an
        // empty line.
        pasted += (line > 1 ? "\n" : "") + std::string("Line ") + std::to_string(line) +
                  " of the pasted text, which the chat shows whole.";
    }
    store(kAnn, false, 1, pasted, "2013-07-15 12:00:00");
    store(kAnn, true, 2, "All of it arrived", "2013-07-15 12:00:30", ZRMessage::kStateDelivered);
    auto chat = open(kAnn);
    ASSERT_TRUE(chat);
    ASSERT_TRUE(fx.waitForAnswers());
    ASSERT_TRUE(fx.waitForPictures());
    fx.settle();
    auto table = chat->tableView();
    // The end of the content must be at the bottom edge, which for a bubble far higher than the
    // screen depends on its height being computed in full.
    EXPECT_EQ(table->contentOffset().y, table->contentSize().height - table->bounds().size.height);
    KM_EXPECT_TEXT_GOLDEN(goldens(), "chat_long_message", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "chat_long_message@2", pf::Renderer::render(2));
    fx.driver.screenshot("chat_long_message", 2);
}

// The keyboard up moves the list 216 points up, under the bar, with more messages than fit: the bar hides what
// lies under it (the status bar's strip included), so the title and the buttons stand on the page colour alone.
TEST_F(ChatScreenGoldens, ALongChatWithTheKeyboardUpStaysUnderTheBar) {
    // Thirteen messages up to 10:12, and a longer one at 10:14 below, give more content than fits
    // even with the keyboard's height added.
    storeMany(kAnn, 13);
    store(kAnn, false, 2000, "A longer message that takes three lines of its bubble", "2013-07-15 10:14:00");
    auto chat = open(kAnn);
    ASSERT_TRUE(chat);
    chat->beginEditingWithPlaceHolder("");
    fx.settle(1);
    ASSERT_EQ(chat->keyboardHeight(), 216);
    auto table = chat->tableView();
    ASSERT_LT(table->frame().origin.y, 0) << "the list reaches above the screen";
    // Makes sure that rows really lie under the bar. With a shorter chat the points below would
    // show the plain page colour whatever the bar did.
    ASSERT_GT(table->contentSize().height, table->bounds().size.height + 216);
    // Rendered once and used for both the points and the golden, so the two judge the same
    // picture.
    auto picture = pf::Renderer::render(2);
    // Left of the title, right of the back button: where the peer's bubbles and avatars would show through.
    for (const pf::CGFloat y : {2.f, 10.f, 19.f, 21.f, 40.f, 63.f}) {
        for (const pf::CGFloat x : {30.f, 60.f, 90.f, 200.f, 250.f}) {
            EXPECT_TRUE(pf::pixelNear(pf::pixelAt(*picture, x, y), 35, 35, 35)) << x << ", " << y;
        }
    }
    KM_EXPECT_TEXT_GOLDEN(goldens(), "chat_keyboard_long", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "chat_keyboard_long@2", picture);
}

} // namespace
