/*
 * Runs the chat tables against a real SQLite file and checks them from two sides: through the
 * singletons' own loading calls, and through an outside sqlite3 process that reads the file
 * itself. A test builds a ChatStore before it touches a table, because the singletons are shared
 * by the whole process and the store resets them at both ends of its life. Tests of an older or
 * damaged file build the store signed out, write the file, and only then sign in, since sign-in
 * opens and upgrades the database. Messages go in through MessagesMgr when the conversation rows
 * and unread counts matter, or straight into one table when only that table is under test.
 */
#include "core/tests/db/DbTestSupport.h"
#include "core/tests/messages/ChatTestKit.h"
#include "platform/foundation/FileUtil.h"
#include "platform/testing/NotificationRecorder.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace chattest;

namespace {

// Asks the manager anew on each call, so calls before and after a change show both states. Window
// 0 is also the default of message(), which is why most tests name no window.
std::vector<std::shared_ptr<ZRMessage>> conversation(std::uint32_t peer, std::uint32_t window = 0) {
    std::vector<std::shared_ptr<ZRMessage>> list;
    MessagesMgr::sharedInstance()->loadAllChatMsgs(list, peer, window);
    return list;
}

// False gives the conversation rows of window 0, true those of window 1.
std::vector<std::shared_ptr<ZRMessage>> latest(bool window = false) {
    std::vector<std::shared_ptr<ZRMessage>> list;
    MessagesMgr::sharedInstance()->loadAllLatestMsgs(list, window);
    return list;
}

} // namespace

// The 7 that ends each table name is kMe, the signed-in user. In a fresh file the rowids of
// sqlite_master follow creation, so the expected text fixes the order in which the tables are made
// as well as their names.
TEST(ChatStore, TheFileHoldsTheThreeTablesOfTheSignedInUserInOrder) {
    ChatStore store;
    EXPECT_EQ(shell(store.file(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid;"),
              "messages7\nlatestMsgs7\nFindLatestMsgs7\n");
    // user_version is a number SQLite keeps in the file header for the application. A new file
    // starts at 2, the same number the upgrade tests must end with.
    EXPECT_EQ(shell(store.file(), "PRAGMA user_version;"), "2\n");
    EXPECT_EQ(shell(store.file(),
                    "SELECT group_concat(name || ':' || type || ':' || pk, ' ') FROM pragma_table_info('messages7');"),
              "ID:INTEGER:1 Sender:INTEGER:0 Receiver:INTEGER:0 MsgType:INTEGER:0 MsgId:INTEGER:0 "
              "FriendName:TEXT:0 Content:TEXT:0 CreateTime:TEXT:0 AvatarUrl:TEXT:0 Readed:INTEGER:0 frame:INTEGER:0 "
              "find:INTEGER:0 FirstChat:INTEGER:0 SnapshotUrl:TEXT:0 FailureText:TEXT:0\n");
    EXPECT_EQ(shell(store.file(), "SELECT group_concat(name, ' ') FROM pragma_table_info('FindLatestMsgs7');"),
              "ID Sender Receiver MsgType MsgId FriendName Content CreateTime AvatarUrl UnreadCount TimeInteger "
              "Distance frame find FirstChat\n");
    // The singletons refuse a second instance.
    EXPECT_FALSE(DBMsgMgr::alloc());
    EXPECT_FALSE(MessageTable::alloc());
    EXPECT_FALSE(LatestMsgTable::alloc());
    EXPECT_FALSE(FindLatesMsgTable::alloc());
    // Makes sure the manager's instance exists before a second one is tried; the three tables
    // above refuse without such a call.
    MessagesMgr::sharedInstance();
    EXPECT_FALSE(MessagesMgr::alloc());
}

TEST(ChatStore, AVersionOneFileGainsTheSnapshotColumnAndOldRowsReadEmpty) {
    {
        // Passing false leaves the user signed out, so the old file can be put in place before the
        // store opens it.
        ChatStore store(false);
        // SQLite creates a missing file but not a missing folder, so the folder has to be there
        // before the raw connection opens.
        pf::FileUtil::createDirectories(store.home.library());
        dbtest::Connection raw(store.file());
        // The insert leaves ID out: as an INTEGER PRIMARY KEY it is numbered by SQLite itself, and
        // the DEFAULT 0 plays no part.
        raw.exec("CREATE TABLE messages7 (ID INTEGER PRIMARY KEY UNIQUE DEFAULT 0, Sender INTEGER, Receiver INTEGER, "
                 "MsgType INTEGER, MsgId INTEGER, FriendName TEXT, Content TEXT, CreateTime TEXT, AvatarUrl TEXT, "
                 "Readed INTEGER, frame INTEGER, find INTEGER, FirstChat INTEGER);"
                 "INSERT INTO messages7 (Sender, Receiver, MsgType, MsgId, Content, CreateTime, Readed, find) "
                 "VALUES (42, 7, 0, 5, 'old', '2013-07-15 12:30:45', 0, 0);"
                 "PRAGMA user_version = 1;");
        // raw is still in scope, so the upgrade has to work while a second connection to the same
        // file exists.
        store.signInAs(kMe);
        // quote() spells a NULL out as the word NULL; joined with || directly, a NULL would make
        // the whole result NULL and hide the content.
        EXPECT_EQ(shell(store.file(), "SELECT Content || '|' || quote(SnapshotUrl) FROM messages7;"), "old|NULL\n");
        EXPECT_EQ(shell(store.file(), "PRAGMA user_version;"), "2\n");
        auto list = conversation(kPeer);
        ASSERT_EQ(list.size(), 1u);
        // The column is NULL in the file but loads as an empty string, unlike failureText, which
        // loads as nullopt when there is no reason.
        EXPECT_EQ(list[0]->snapshotUrl(), std::optional<std::string>(""));
        EXPECT_EQ(list[0]->content(), std::optional<std::string>("old"));
    }
}

// Why a message failed is kept with it: a later run (the chat singletons made anew on the same file) still reads
// it; a message that is not failed keeps none, and resending clears it.
TEST(ChatStore, AFailedMessageKeepsItsReasonAcrossARelaunch) {
    ChatStore store;
    auto failed = message(kMe, kPeer, 1, "hello?", "2013-07-15 12:00:00", 0, ZRMessage::kStateFailed);
    failed->setFailureText("Not connected to the server. Please try again later.");
    auto delivered = message(kMe, kPeer, 2, "ok", "2013-07-15 12:00:05", 0, ZRMessage::kStateDelivered);
    // The reason is set on purpose on a message that did not fail: whether it is kept depends on
    // the state, so list[1] must read back without it.
    delivered->setFailureText("an old reason");
    ASSERT_TRUE(MessageTable::sharedInstance()->commitMessage(failed));
    ASSERT_TRUE(MessageTable::sharedInstance()->commitMessage(delivered));

    // The store object, and with it the home folder, outlives the reset, so the second sign-in
    // finds the file the first one wrote.
    ChatStore::resetAll();
    store.signInAs(kMe);
    auto list = conversation(kPeer);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->state(), ZRMessage::kStateFailed);
    EXPECT_EQ(list[0]->failureText(),
              std::optional<std::string>("Not connected to the server. Please try again later."));
    EXPECT_EQ(list[1]->failureText(), std::nullopt);

    // The test changes only the state and commits the same message again. Its row already exists,
    // so emptying the reason has to be part of the update as well as of the insert.
    list[0]->setState(ZRMessage::kStateSending);
    MessageTable::sharedInstance()->commitMessage(list[0]);
    // ifnull treats NULL and the empty string alike, so either way of storing "no reason" gives
    // length 0.
    EXPECT_EQ(shell(store.file(), "SELECT length(ifnull(FailureText, '')) FROM messages7 WHERE MsgId = 1;"), "0\n");
    EXPECT_EQ(conversation(kPeer)[0]->failureText(), std::nullopt);
}

// A file of the current version whose message tables were written before the reason was kept (one per user who
// signed in on it) gains the column when its user signs in, keeping every row; old failed rows read without a
// reason, and new ones keep theirs.
TEST(ChatStore, ATableWithoutTheReasonColumnGainsItAndKeepsItsRows) {
    // Version 1 lacks both late columns, version 2 lacks only FailureText. The number stays 2
    // after the upgrade, so it cannot tell whether a table has the reason column; the table itself
    // has to be looked at.
    for (const int version : {1, 2}) {
        SCOPED_TRACE(version);
        ChatStore store(false);
        pf::FileUtil::createDirectories(store.home.library());
        {
            // The inner block ends the raw connection's life before sign-in, so the store meets
            // the file with nobody else on it.
            dbtest::Connection raw(store.file());
            // The fourth number from the left of the row is its message id, 5, and the 4 near the
            // end goes into Readed, which loads as kStateFailed below. The row runs from 7 to 42,
            // so it belongs to the same conversation as the new message.
            raw.exec("CREATE TABLE messages7 (ID INTEGER PRIMARY KEY UNIQUE DEFAULT 0, Sender INTEGER, "
                     "Receiver INTEGER, MsgType INTEGER, MsgId INTEGER, FriendName TEXT, Content TEXT, "
                     "CreateTime TEXT, AvatarUrl TEXT, Readed INTEGER, frame INTEGER, find INTEGER, FirstChat INTEGER" +
                     std::string(version == 2 ? ", SnapshotUrl TEXT" : "") +
                     ");"
                     "INSERT INTO messages7 (Sender, Receiver, MsgType, MsgId, Content, CreateTime, Readed, find) "
                     "VALUES (7, 42, 0, 5, 'old', '2013-07-15 12:30:45', 4, 0);"
                     "PRAGMA user_version = " +
                     std::to_string(version) + ";");
        }
        store.signInAs(kMe);
        // Both starting versions must end with the same fifteen columns in the same order,
        // SnapshotUrl before FailureText, just as in a newly made table.
        EXPECT_EQ(shell(store.file(), "SELECT group_concat(name, ' ') FROM pragma_table_info('messages7');"),
                  "ID Sender Receiver MsgType MsgId FriendName Content CreateTime AvatarUrl Readed frame find "
                  "FirstChat SnapshotUrl FailureText\n");
        EXPECT_EQ(shell(store.file(), "PRAGMA user_version;"), "2\n");
        // Later than the old row both in time and in insertion, so it is the second entry of the
        // list.
        auto failed = message(kMe, kPeer, 6, "new", "2013-07-15 12:31:00", 0, ZRMessage::kStateFailed);
        failed->setFailureText("The server said no.");
        EXPECT_TRUE(MessageTable::sharedInstance()->commitMessage(failed)) << "inserts work on the old table";
        auto list = conversation(kPeer);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0]->content(), std::optional<std::string>("old"));
        EXPECT_EQ(list[0]->state(), ZRMessage::kStateFailed);
        EXPECT_EQ(list[0]->failureText(), std::nullopt);
        EXPECT_EQ(list[1]->failureText(), std::optional<std::string>("The server said no."));
    }
}

// Sender and message id together name a row. A commit that finds the row updates it and answers
// false; one that adds a row answers true.
TEST(ChatStore, OneRowPerSenderAndMessageIdAndOnlyTheFirstCommitTouchesTheConversation) {
    ChatStore store;
    auto first = message(kPeer, kMe, 9, "hello", "2013-07-15 12:30:45");
    EXPECT_EQ(MessagesMgr::sharedInstance()->commitMessage(first), ZRCommitResult::Inserted);
    auto again = message(kPeer, kMe, 9, "changed", "2013-07-15 12:31:00", 0, ZRMessage::kStateRead);
    // False here means "not new", not "not stored": the row 42:9 takes the new text and state, as
    // the shell output shows with 42:9:changed:1, and keeps its place by ID.
    EXPECT_FALSE(MessageTable::sharedInstance()->commitMessage(again));
    // The same id from another sender is another message.
    EXPECT_TRUE(MessageTable::sharedInstance()->commitMessage(message(kMe, kPeer, 9, "mine", "2013-07-15 12:32:00")));
    EXPECT_EQ(shell(store.file(),
                    "SELECT Sender || ':' || MsgId || ':' || Content || ':' || Readed FROM messages7 ORDER BY ID;"),
              "42:9:changed:1\n7:9:mine:0\n");
    // The second version went to MessageTable alone, which does not reach the conversation row.
    // That row still has "hello", one unread message and the first message's time, stored as the
    // number ZRChatTimeInterval gives for the text.
    EXPECT_EQ(shell(store.file(), "SELECT Content || ':' || UnreadCount || ':' || TimeInteger FROM latestMsgs7;"),
              "hello:1:" + std::to_string(ZRChatTimeInterval(std::string("2013-07-15 12:30:45"))) + "\n");
}

// A deleted message keeps its row and gets a mark in Readed in place of its state. Loading leaves
// marked rows out, while the two counting methods still include them.
TEST(ChatStore, DeletingMarksTheRowWhichStaysCountedButNoLongerLoads) {
    ChatStore store;
    auto table = MessageTable::sharedInstance();
    auto mine = message(kMe, kPeer, 1, "a", "2013-07-15 12:00:00");
    table->commitMessage(mine);
    table->commitMessage(message(kMe, kPeer, 2, "b", "2013-07-15 12:00:01"));
    table->commitMessage(message(kPeer, kMe, 3, "c", "2013-07-15 12:00:02"));
    // Created after the commits, so the one notification counted below can only come from
    // deleteMessage.
    pf::NotificationRecorder recorder({MessagesMgr::kUpdateLatestMsgNotification});
    MessagesMgr::sharedInstance()->deleteMessage(mine);
    EXPECT_EQ(recorder.count(MessagesMgr::kUpdateLatestMsgNotification), 1u);
    // 2147483647, the largest signed 32-bit value, is the deletion mark; the other two rows keep
    // the state they were stored with.
    EXPECT_EQ(shell(store.file(), "SELECT MsgId || ':' || Readed FROM messages7 ORDER BY ID;"),
              "1:2147483647\n2:0\n3:0\n");
    EXPECT_EQ(conversation(kPeer).size(), 2u);
    // Messages 1 and 2 were sent, so the count is 2 although message 1 no longer loads; message 3
    // is the one received. User id 0 counts as nobody and gives 0.
    EXPECT_EQ(table->messagesCountSentToUserId(kPeer), 2u);
    EXPECT_EQ(table->messagesCountReceivedFromUserId(kPeer), 1u);
    EXPECT_EQ(table->messagesCountSentToUserId(0), 0u);
    // With false the call marks the whole conversation with the peer, although it is handed
    // message 1 alone: message 2 and the received message 3 are marked as well, making 3 marked
    // rows.
    table->deleteMessagesWithId(mine, false);
    EXPECT_TRUE(conversation(kPeer).empty());
    EXPECT_EQ(shell(store.file(), "SELECT COUNT(*) FROM messages7 WHERE Readed = 2147483647;"), "3\n");
}

// The two messages have the same peer and differ in window, so a load that ignored the window
// would return two messages where one is expected.
TEST(ChatStore, WindowsKeepSeparateConversations) {
    ChatStore store;
    auto mgr = MessagesMgr::sharedInstance();
    mgr->commitMessage(message(kPeer, kMe, 1, "main", "2013-07-15 12:00:00", 0));
    mgr->commitMessage(message(kPeer, kMe, 2, "find", "2013-07-15 12:00:01", 1));
    ASSERT_EQ(conversation(kPeer, 0).size(), 1u);
    EXPECT_EQ(conversation(kPeer, 0)[0]->content(), std::optional<std::string>("main"));
    ASSERT_EQ(conversation(kPeer, 1).size(), 1u);
    EXPECT_EQ(conversation(kPeer, 1)[0]->content(), std::optional<std::string>("find"));
    ASSERT_EQ(latest(false).size(), 1u);
    ASSERT_EQ(latest(true).size(), 1u);
    EXPECT_EQ(latest(true)[0]->content(), std::optional<std::string>("find"));
    EXPECT_EQ(latest(true)[0]->windowState(), 1u);
}

TEST(ChatStore, UnreadRuleAndTheTwoUnreadNotifications) {
    struct Case {
        const char* name;
        std::uint32_t sender;
        // The peer whose chat is on screen; 0 when none is.
        std::uint32_t openChat;
        std::int32_t state;
        // Expected for each list separately, since a case sends one message to window 0 and one to
        // window 1.
        std::uint32_t expected;
    };
    // A message counts as unread when it comes from the peer, is in the received state, and its
    // sender is not the user of the open chat. The other rows each break one of these conditions.
    const Case cases[] = {
        {"from the peer, chat closed", kPeer, 0, ZRMessage::kStateReceived, 1},
        {"from the peer of the open chat", kPeer, kPeer, ZRMessage::kStateReceived, 0},
        {"from the peer, chat with another open", kPeer, 99, ZRMessage::kStateReceived, 1},
        {"already read", kPeer, 0, ZRMessage::kStateRead, 0},
        {"my own, sending", kMe, 0, ZRMessage::kStateSending, 0},
        {"my own, failed", kMe, 0, ZRMessage::kStateFailed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case keeps the unread counts of one case from adding to the next.
        ChatStore store;
        store.me()->setCurChatUserId(c.openChat);
        // The names are public, for the conversation lists and the tab bar.
        static_assert(std::string_view(kUnreadMsgCountNotification) == "kUnreadMsgCountNotification");
        static_assert(std::string_view(kFindUnreadMsgCountNotification) == "kFindUnreadMsgCountNotification");
        pf::NotificationRecorder recorder({kUnreadMsgCountNotification, kFindUnreadMsgCountNotification});
        const std::uint32_t receiver = c.sender == kMe ? kPeer : kMe;
        MessagesMgr::sharedInstance()->commitMessage(
            message(c.sender, receiver, 1, "x", "2013-07-15 12:00:00", 0, c.state));
        MessagesMgr::sharedInstance()->commitMessage(
            message(c.sender, receiver, 2, "y", "2013-07-15 12:00:01", 1, c.state));
        // With an unread message in each window, 1 and not 2 shows that the window 1 message stays
        // out of this count.
        EXPECT_EQ(store.me()->unreadMessageCount(), c.expected);
        // Two commits but one post, and it comes even when the count it carries is 0.
        ASSERT_EQ(recorder.count("kUnreadMsgCountNotification"), 1u);
        EXPECT_EQ(pf::intValue(recorder.last("kUnreadMsgCountNotification")->object), static_cast<int>(c.expected));
        // The stranger list recounts only when asked.
        EXPECT_EQ(recorder.count("kFindUnreadMsgCountNotification"), 0u);
        // Asking the table for its count is what updates unreadFindCount on the user and sends the
        // notification, so this call has to come before the two checks below.
        EXPECT_EQ(FindLatesMsgTable::sharedInstance()->unreadMsgCount(), static_cast<std::int32_t>(c.expected));
        EXPECT_EQ(store.me()->unreadFindCount(), c.expected);
        EXPECT_EQ(pf::intValue(recorder.last("kFindUnreadMsgCountNotification")->object), static_cast<int>(c.expected));
    }
}

// A peer has one conversation row, which takes the newest message while its unread count grows:
// two received messages leave one row with 2.
TEST(ChatStore, ConversationRowsCountAndKeepWhatTheMessageCarries) {
    ChatStore store;
    auto latestTable = LatestMsgTable::sharedInstance();
    auto named = message(kPeer, kMe, 1, "one", "2013-07-15 12:00:00");
    named->setPeerName("Peer");
    named->setAvatarUrl("http://a/1.jpg");
    latestTable->commitMessage(named);
    auto second = message(kPeer, kMe, 2, "two", "2013-07-15 12:01:00");
    latestTable->commitMessage(second);
    auto rows = latest();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->unreadCount(), 2u);
    // The name and avatar of the row are kept for a message without them.
    EXPECT_EQ(rows[0]->peerName(), std::optional<std::string>("Peer"));
    EXPECT_EQ(rows[0]->avatarUrl(), std::optional<std::string>("http://a/1.jpg"));
    // The same object again (same time as the row) keeps the count it carries.
    rows[0]->setUnreadCount(5);
    latestTable->commitMessage(rows[0]);
    EXPECT_EQ(latest()[0]->unreadCount(), 5u);
    // The commit also hands the new total to the signed-in user; with one row that total is the
    // row's own 5.
    EXPECT_EQ(store.me()->unreadMessageCount(), 5u);
    // Without changes the count stays whatever the row had.
    auto third = message(kPeer, kMe, 3, "three", "2013-07-15 12:02:00");
    latestTable->commitMsgWithoutChanged(third);
    // After this commit the row shows the third message with 0 unread, neither the earlier 5 nor
    // 6; no count was ever set on that message.
    EXPECT_EQ(latest()[0]->content(), std::optional<std::string>("three"));
    EXPECT_EQ(latest()[0]->unreadCount(), 0u);
    // Newest conversation first; an unparsable time sorts last.
    latestTable->commitMessage(message(50, kMe, 1, "late", "2013-07-16 00:00:00"));
    latestTable->commitMessage(message(51, kMe, 1, "bad", "yesterday"));
    // "yesterday" gives an interval of 0, below that of a real time, so its row comes last. The
    // order is peer 50 on the 16th, peer 42 on the 15th, then peer 51.
    auto order = latest();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0]->content(), std::optional<std::string>("late"));
    EXPECT_EQ(order[2]->content(), std::optional<std::string>("bad"));
    EXPECT_EQ(order[2]->timeInterval(), 0u);
    // Deleting the conversation row of a peer.
    latestTable->deleteMessage(message(kMe, 50, 9, "", ""));
    // The message handed to deleteMessage runs from kMe to 50, with another id and no text or
    // time, so the other party alone decided which row to remove: 3 rows become 2.
    EXPECT_EQ(latest().size(), 2u);
}

TEST(ChatStore, ServerTextsWithQuotesNeverReachTheStatementText) {
    ChatStore store;
    auto latestTable = LatestMsgTable::sharedInstance();
    // Holds both kinds of quote and a trailing SQL comment, so it would break out of a literal of
    // either kind if pasted into a statement. Bound as a value it is ordinary text.
    const std::string hostile = "2013\" OR \"1\"=\"1'; DROP TABLE latestMsgs7; --";
    latestTable->commitMessage(message(kPeer, kMe, 1, "it's \"quoted\"", hostile));
    latestTable->commitMessage(message(43, kMe, 1, "other", "2013-07-15 12:00:00"));
    // Attached to the store's own connection after the first two inserts, so it records the
    // deletes and the later message insert and load.
    dbtest::StatementTrace trace;
    trace.attach(DBMsgMgr::sharedInstance()->getDatabase());
    latestTable->deleteMessageWithCreateTime(message(kPeer, kMe, 1, "", hostile));
    // The time matches the stored text exactly, quotes included, so that one row goes. A condition
    // that had become true for all rows would have removed "other" too.
    EXPECT_EQ(shell(store.file(), "SELECT Content FROM latestMsgs7;"), "other\n");
    // No row has this time. Pasted between double quotes it would end in OR "1"="1" and match
    // everything, so the one row still there shows it was compared as a whole.
    latestTable->deleteMessageWithCreateTime(message(kPeer, kMe, 1, "", "2013\" OR \"1\"=\"1"));
    EXPECT_EQ(latest().size(), 1u);
    MessageTable::sharedInstance()->commitMessage(message(kPeer, kMe, 2, "it's \"quoted\"", hostile));
    EXPECT_EQ(conversation(kPeer)[0]->content(), std::optional<std::string>("it's \"quoted\""));
    // trace is destroyed before store, which closes the database later; left attached, the
    // connection could still call into a trace that is gone.
    dbtest::StatementTrace::detach(DBMsgMgr::sharedInstance()->getDatabase());
    // Without this check an empty trace would let the loop below pass having looked at nothing.
    ASSERT_FALSE(trace.statements.empty());
    for (const auto& statement : trace.statements)
        EXPECT_EQ(statement.find("OR \"1\""), std::string::npos) << statement;
}

TEST(ChatStore, AFailedInsertAnswersNoAndAddsNoConversationRow) {
    ChatStore store;
    dbtest::Connection raw(store.file());
    // RAISE(ABORT) makes inserts into messages7 fail while reading still works. It is set up over
    // a second connection, so the store learns of it only when its insert fails.
    ASSERT_EQ(raw.exec("CREATE TRIGGER refuse BEFORE INSERT ON messages7 BEGIN SELECT RAISE(ABORT, 'full'); END;"), 0);
    auto m = message(kPeer, kMe, 1, "x", "2013-07-15 12:00:00");
    EXPECT_FALSE(MessageTable::sharedInstance()->commitMessage(m));
    // The false from MessageTable could also mean that an existing row was updated; the manager's
    // result names the failure. It also stops there, so no conversation appears for a message that
    // was not stored.
    EXPECT_EQ(MessagesMgr::sharedInstance()->commitMessage(m), ZRCommitResult::Failed);
    EXPECT_TRUE(latest().empty());
}

TEST(ChatStore, ACorruptOrForeignFileGivesEmptyLoadsAndZeroCounts) {
    // The first text has no SQLite header. The second begins with the header's words but has 0x7f
    // where the closing zero byte belongs, followed by more filler.
    for (const std::string& contents : {std::string("this is not a database at all, just text\n"),
                                        std::string("SQLite format 3") + std::string(200, '\x7f')}) {
        ChatStore store(false);
        pf::FileUtil::createDirectories(store.home.library());
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(store.file(), contents));
        store.signInAs(kMe);
        auto mgr = MessagesMgr::sharedInstance();
        // Its result is ignored: what counts is that the call returns and that the loads and
        // counts after it come back empty or 0.
        mgr->commitMessage(message(kPeer, kMe, 1, "x", "2013-07-15 12:00:00"));
        EXPECT_TRUE(conversation(kPeer).empty());
        EXPECT_TRUE(latest().empty());
        EXPECT_EQ(MessageTable::sharedInstance()->messagesCountSentToUserId(kPeer), 0u);
        EXPECT_EQ(LatestMsgTable::sharedInstance()->updateUnreadMsgCount(), 0u);
        EXPECT_EQ(FindLatesMsgTable::sharedInstance()->unreadMsgCount(), 0);
    }
}

TEST(ChatStore, ClosedDatabaseDoesNothing) {
    ChatStore store;
    // The user stays signed in and the singletons stay in place; only the database under them is
    // closed. The store's destructor closes it again, so closeDatabase has to bear a second call.
    DBMsgMgr::sharedInstance()->closeDatabase();
    MessagesMgr::sharedInstance()->commitMessage(message(kPeer, kMe, 1, "x", "2013-07-15 12:00:00"));
    EXPECT_TRUE(conversation(kPeer).empty());
    EXPECT_TRUE(latest().empty());
    EXPECT_EQ(MessageTable::sharedInstance()->messagesCountReceivedFromUserId(kPeer), 0u);
}
