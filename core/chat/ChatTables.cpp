/*
 * Stores chat messages in SQLite tables that belong to the current user. MessageTable holds the
 * single messages, while the two conversation tables hold a row for each peer with the latest
 * message and an unread count. All of them reach the database through the shared DBMsgMgr, and a
 * missing connection makes them return early with an empty or failed result. Rows pass through
 * bindRecord on the way in and processRecord on the way out; both count on the order in which
 * initFields declares the columns. The unread totals are summed from the conversation rows, set on
 * the current user and announced by notification.
 */
#include "core/chat/ChatTables.h"

#include "core/chat/ChatSingleton.h"
#include "core/chat/ZRMessage.h"
#include "core/db/DBAccessor.h"
#include "core/model/ZRClientUser.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Null.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// Widened without a sign: 4294967295 stays 4294967295, where signedValue with an int32 cast gives
// -1. A query has to bind a number in the form in which it was stored, or the comparison fails.
pf::Id unsignedValue(std::uint32_t v) {
    return pf::num(static_cast<unsigned long long>(v));
}
pf::Id signedValue(std::int64_t v) {
    return pf::num(static_cast<long long>(v));
}
// Keeps absent apart from empty when writing. Reading doesn't: textColumn turns NULL into an empty
// text, so code that looks at a loaded message must test for both.
pf::Id textValue(const std::optional<std::string>& text) {
    return text ? pf::Id(pf::str(*text)) : pf::null();
}

// Takes the low 32 bits, so a stored -1 comes back as 4294967295 and turns into -1 again when cast
// to int32.
std::uint32_t intColumn(sqlite3_stmt* stmt, int column) {
    return static_cast<std::uint32_t>(sqlite3_column_int64(stmt, column));
}
// SQLite returns a null pointer for a NULL column, from which no std::string may be built. The
// text is copied because SQLite's pointer doesn't outlast the current row.
std::string textColumn(sqlite3_stmt* stmt, int column) {
    const unsigned char* text = sqlite3_column_text(stmt, column);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

std::uint32_t myUserId() {
    return ZRChatMyUserId();
}

// Whether a message adds to an unread count: not read, not mine, and not from the peer of the open chat.
bool countsAsUnread(const ZRMessage& message) {
    // Without a current user both ids below are 0, so an unread message from any sender other than
    // 0 counts.
    if (message.isRead()) return false;
    auto me = ZRCoreServices::currentUser();
    const std::uint32_t myId = me ? me->userId() : 0;
    const std::uint32_t openPeer = me ? me->curChatUserId() : 0;
    return message.senderId() != myId && message.senderId() != openPeer;
}

// These become columns 1 to 8, behind ID at 0. bindCommon and decodeCommon repeat the same order
// by position; change all three together.
void addCommonFields(BaseTable& table) {
    table.addField(kFieldTypeInteger, "Sender");
    table.addField(kFieldTypeInteger, "Receiver");
    table.addField(kFieldTypeInteger, "MsgType");
    table.addField(kFieldTypeInteger, "MsgId");
    table.addField(kFieldTypeText, "FriendName");
    table.addField(kFieldTypeText, "Content");
    table.addField(kFieldTypeText, "CreateTime");
    table.addField(kFieldTypeText, "AvatarUrl");
}

// Starts with the sender: no value is supplied for ID, so the first parameter belongs to column 1.
void bindCommon(DBParamList& params, const ZRMessage& m) {
    params.push_back(unsignedValue(m.senderId()));
    params.push_back(unsignedValue(m.receiverId()));
    params.push_back(unsignedValue(m.msgType()));
    params.push_back(unsignedValue(m.msgId()));
    params.push_back(textValue(m.peerName()));
    params.push_back(textValue(m.content()));
    params.push_back(textValue(m.createTime()));
    params.push_back(textValue(m.avatarUrl()));
}

void decodeCommon(ZRMessage& m, sqlite3_stmt* stmt) {
    m.setSenderId(intColumn(stmt, 1));
    m.setReceiverId(intColumn(stmt, 2));
    m.setMsgType(intColumn(stmt, 3));
    m.setMsgId(intColumn(stmt, 4));
    m.setPeerName(textColumn(stmt, 5));
    m.setContent(textColumn(stmt, 6));
    m.setCreateTime(textColumn(stmt, 7));
    m.setAvatarUrl(textColumn(stmt, 8));
}

// Names the columns in declared order instead of using "*". Columns added later by ALTER TABLE
// stand at the end of the table in the database, and the names keep the positions in processRecord
// right wherever a column really stands.
std::string selectColumns(BaseTable& table) {
    std::string sql = "SELECT ";
    for (const TableField& field : table.fields())
        sql += " " + field.name() + ", ";
    // Cuts the last comma and space: "SELECT  ID,  Sender, " becomes "SELECT  ID,  Sender". The
    // table must have at least one field, or the cut goes into the word SELECT.
    sql.resize(sql.size() - 2);
    return sql;
}

// Reads nothing of a row: for queries that only ask whether a row exists.
class ExistenceProcessor : public DBRecordProcessor {
public:
    pf::Id processRecord(sqlite3_stmt* /*stmt*/) override {
        // Must not be null, since containsMessage looks at whether the row list is empty. One
        // marker serves all rows.
        static const pf::Id marker = pf::num(1);
        return marker;
    }
};

// Adds up one integer column and keeps no rows.
class ColumnSum : public DBRecordProcessor {
public:
    explicit ColumnSum(int column) : mColumn(column) {}
    pf::Id processRecord(sqlite3_stmt* stmt) override {
        // Rows of 2, 0 and 5 give 7. The sum is 32 bits wide and wraps beyond that.
        mSum += static_cast<std::uint32_t>(sqlite3_column_int64(stmt, mColumn));
        return nullptr;
    }
    std::uint32_t sum() const { return mSum; }

private:
    int mColumn;
    std::uint32_t mSum = 0;
};

// The rows of a chat table's own decoding, which makes nothing but messages.
std::vector<std::shared_ptr<ZRMessage>> asMessages(DBRowList rows) {
    // The cast below is unchecked, so pass only rows decoded by a chat table's processRecord. Rows
    // read with a null processor are dictionaries, as in largestMsgIdSentBy, and must not come
    // here.
    std::vector<std::shared_ptr<ZRMessage>> list;
    list.reserve(rows.size());
    for (pf::Id& row : rows)
        list.push_back(std::static_pointer_cast<ZRMessage>(std::move(row)));
    return list;
}

} // namespace

// ---- DBMsgMgr

std::shared_ptr<DBMsgMgr> DBMsgMgr::sharedInstance() {
    // The factory runs while ChatSingleton holds its mutex, which isn't recursive, so making a
    // DBMsgMgr must not itself ask for the shared DBMsgMgr.
    return ChatSingleton<DBMsgMgr>::shared([] { return std::make_shared<DBMsgMgr>(); });
}
std::shared_ptr<DBMsgMgr> DBMsgMgr::alloc() {
    return ChatSingleton<DBMsgMgr>::alloc([] { return std::make_shared<DBMsgMgr>(); });
}
// Drops the singleton's own reference; whoever still holds the manager keeps it alive. The same
// goes for the tables: one in mTableList outlives its own reset until the manager lets go of it.
void DBMsgMgr::resetSharedInstance() {
    ChatSingleton<DBMsgMgr>::reset();
}

// Each call appends, so a second call on the same manager would list the tables twice.
void DBMsgMgr::addTableMgr() {
    mTableList.push_back(MessageTable::sharedInstance());
    mTableList.push_back(LatestMsgTable::sharedInstance());
    mTableList.push_back(FindLatesMsgTable::sharedInstance());
}

// Brings tables from earlier runs up to the declared columns, for instance one made before
// FailureText existed. selectColumns names every declared column, so a single missing one would
// make every load from that table fail. Tables that don't exist yet are passed over.
void DBMsgMgr::tablesDidOpen() {
    for (const auto& table : mTableList) {
        const std::string name = table->tableName();
        if (tableExisted(name)) table->addMissingColumns(name);
    }
}

// True means that fn succeeded and its changes were committed. False doesn't prove that nothing
// was written, because fn also runs when no transaction could be started.
bool DBMsgMgr::runInTransaction(const std::function<bool()>& fn) {
    auto accessor = dbAccessor();
    // BEGIN fails inside a transaction that is already open, as SQLite doesn't nest them. fn then
    // runs as part of the outer one, its result is ignored, and the outer caller decides over
    // commit or rollback.
    if (!accessor || accessor->executeSQL("BEGIN TRANSACTION;") != SQLITE_DONE) {
        fn();
        return false;
    }
    if (!fn()) {
        accessor->executeSQL("ROLLBACK;");
        return false;
    }
    if (accessor->executeSQL("COMMIT;") != SQLITE_DONE) {
        // A COMMIT that fails, for example because the database is busy, can leave the transaction
        // open. Without the rollback the next BEGIN would fail as well.
        accessor->executeSQL("ROLLBACK;");
        return false;
    }
    return true;
}

// ---- MessageTable

std::shared_ptr<MessageTable> MessageTable::sharedInstance() {
    return ChatSingleton<MessageTable>::shared([] { return BaseTable::create<MessageTable>(); });
}
std::shared_ptr<MessageTable> MessageTable::alloc() {
    return ChatSingleton<MessageTable>::alloc([] { return BaseTable::create<MessageTable>(); });
}
void MessageTable::resetSharedInstance() {
    ChatSingleton<MessageTable>::reset();
}

void MessageTable::initFields() {
    addField(kFieldTypeInteger, "ID", pf::num(0), true, true);
    addCommonFields(*this);
    // Holds the message state and also serves as the deletion mark: 2147483647 means deleted.
    // Columns from here on are 9 Readed, 10 frame, 11 find, 12 FirstChat, 13 SnapshotUrl and 14
    // FailureText; add new ones at the end.
    addField(kFieldTypeInteger, "Readed");
    addField(kFieldTypeInteger, "frame");
    // Stores windowState(), which tells the two kinds of chat window apart.
    addField(kFieldTypeInteger, "find");
    addField(kFieldTypeInteger, "FirstChat");
    addField(kFieldTypeText, "SnapshotUrl");
    // Why a failed message failed, in words; empty for the others and for rows stored before it was kept.
    addField(kFieldTypeText, "FailureText");
}

// Handles the step from version 1 alone; for other versions it does nothing.
void MessageTable::upgradeTable(int32_t version) {
    if (version != 1) return;
    if (auto accessor = dbAccessor())
        accessor->executeSQL("ALTER TABLE " + tableName() + " ADD COLUMN SnapshotUrl TEXT;");
}

// User 7 has the table "messages7". The name is built anew on each call, so after a change of user
// the same object works on the other user's table.
std::string MessageTable::tableName() {
    return "messages" + std::to_string(myUserId());
}

// Asked from the manager each time and not kept, so the table follows the manager's current
// connection. The result can be null, and callers check for that.
std::shared_ptr<DBAccessor> MessageTable::dbAccessor() {
    return DBMsgMgr::sharedInstance()->dbAccessor();
}

// 14 values for columns 1 to 14, in the order of initFields. A record that isn't a message gives
// an empty list.
DBParamList MessageTable::bindRecord(const pf::Id& record) {
    auto m = std::dynamic_pointer_cast<ZRMessage>(record);
    if (!m) return {};
    DBParamList params;
    params.reserve(14);
    bindCommon(params, *m);
    params.push_back(unsignedValue(static_cast<std::uint32_t>(m->state())));
    params.push_back(unsignedValue(m->frame()));
    params.push_back(unsignedValue(m->windowState()));
    params.push_back(unsignedValue(m->firstChat()));
    params.push_back(textValue(m->snapshotUrl()));
    // Written for failed messages only, so storing the message again in another state clears an
    // old reason.
    params.push_back(textValue(m->state() == ZRMessage::kStateFailed ? m->failureText() : std::nullopt));
    return params;
}

pf::Id MessageTable::processRecord(sqlite3_stmt* stmt) {
    auto m = ZRMessage::create();
    decodeCommon(*m, stmt);
    // The state was bound as an unsigned number; the cast restores a negative one, so -1, stored
    // as 4294967295, reads as -1.
    m->setState(static_cast<std::int32_t>(intColumn(stmt, 9)));
    m->setFrame(intColumn(stmt, 10));
    m->setWindowState(intColumn(stmt, 11));
    m->setFirstChat(intColumn(stmt, 12));
    m->setSnapshotUrl(textColumn(stmt, 13));
    // NULL and empty both leave the failure text unset, unlike the other text columns, which are
    // set to an empty text.
    if (auto why = textColumn(stmt, 14); !why.empty()) m->setFailureText(std::move(why));
    return m;
}

// Sender and message id together identify a message. Rows marked as deleted count too, so
// committing such a message again finds its old row instead of adding a second. Without a
// connection the answer is false.
bool MessageTable::containsMessage(const ZRMessage& message) {
    auto accessor = dbAccessor();
    if (!accessor) return false;
    const DBParamList key{unsignedValue(message.senderId()), unsignedValue(message.msgId())};
    ExistenceProcessor exists;
    return !accessor->selectBound("SELECT * FROM " + tableName() + " WHERE Sender = ? AND MsgId = ?;", key, &exists)
                .empty();
}

// Gives null when there is no such row or no connection. It doesn't filter the deletion mark, so a
// deleted message is returned as well.
std::shared_ptr<ZRMessage> MessageTable::storedMessage(const ZRMessage& message) {
    std::vector<std::shared_ptr<ZRMessage>> found;
    loadMessages(found, " WHERE Sender = ? AND MsgId = ? LIMIT 1;",
                 {unsignedValue(message.senderId()), unsignedValue(message.msgId())});
    return found.empty() ? nullptr : found.front();
}

// Updates the row with the same sender and message id, or inserts one if there is none. Failed
// covers a null message, a missing connection and a write that touched no row.
ZRCommitResult MessageTable::commitMessageResult(const std::shared_ptr<ZRMessage>& message) {
    if (!message) return ZRCommitResult::Failed;
    auto accessor = dbAccessor();
    if (!accessor) return ZRCommitResult::Failed;
    const DBParamList key{unsignedValue(message->senderId()), unsignedValue(message->msgId())};
    if (!containsMessage(*message))
        return insertRecordWithResult(message) > 0 ? ZRCommitResult::Inserted : ZRCommitResult::Failed;
    return updateRecordWithResult(message, "WHERE Sender = ? AND MsgId = ?", key) > 0 ? ZRCommitResult::Updated
                                                                                      : ZRCommitResult::Failed;
}

// True for a new message only. A successful update gives false just as a failure does; use
// commitMessageResult to tell them apart.
bool MessageTable::commitMessage(const std::shared_ptr<ZRMessage>& message) {
    return commitMessageResult(message) == ZRCommitResult::Inserted;
}

// Counts one direction, from sender to receiver, and includes messages marked as deleted. Any
// failure gives 0.
std::uint32_t MessageTable::count(std::uint32_t sender, std::uint32_t receiver) {
    auto accessor = dbAccessor();
    if (!accessor) return 0;
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = "SELECT COUNT(*) FROM " + tableName() + " WHERE Sender = ? AND Receiver = ?;";
    if (sqlite3_prepare_v2(accessor->getConnect(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK || !stmt) {
        // Finalizing a null statement does nothing, so this covers both ways of failing.
        sqlite3_finalize(stmt);
        return 0;
    }
    // SQLite numbers parameters from 1 but result columns from 0.
    sqlite3_bind_int64(stmt, 1, sender);
    sqlite3_bind_int64(stmt, 2, receiver);
    std::uint32_t result = 0;
    if (sqlite3_step(stmt) == SQLITE_ROW) result = static_cast<std::uint32_t>(sqlite3_column_int64(stmt, 0));
    sqlite3_finalize(stmt);
    return result;
}

std::uint32_t MessageTable::messagesCountSentToUserId(std::uint32_t peer) {
    if (peer == 0) return 0;
    return count(myUserId(), peer);
}

std::uint32_t MessageTable::messagesCountReceivedFromUserId(std::uint32_t peer) {
    return count(peer, myUserId());
}

// Marks the row instead of removing it. loadAll and loadOutgoingMessages skip marked rows, while
// containsMessage, the counts and largestMsgIdSentBy still see them. The window, id, sender and
// receiver must all match.
void MessageTable::deleteMessage(const std::shared_ptr<ZRMessage>& m) {
    if (!m) return;
    if (auto accessor = dbAccessor())
        accessor->update("UPDATE " + tableName() +
                             " SET Readed = 2147483647 WHERE find = ? AND MsgId = ? AND Sender = ? AND Receiver = ?;",
                         {signedValue(static_cast<std::int32_t>(m->windowState())), unsignedValue(m->msgId()),
                          unsignedValue(m->senderId()), unsignedValue(m->receiverId())});
}

// Marks the whole conversation with the message's peer in one window, in both directions. The
// message serves only to name the peer; its own id plays no part.
void MessageTable::deleteMessagesWithId(const std::shared_ptr<ZRMessage>& m, bool windowState) {
    if (!m) return;
    const std::uint32_t peer = m->peerUserId();
    if (auto accessor = dbAccessor())
        accessor->update("UPDATE " + tableName() +
                             " SET Readed = 2147483647 WHERE find = ? AND (Sender = ? OR Receiver = ?)",
                         {signedValue(windowState ? 1 : 0), unsignedValue(peer), unsignedValue(peer)});
}

// Appends to the list and doesn't clear it. The condition is joined straight to the table name, so
// it must begin with a space. Values belong in params, in the order of the question marks.
void MessageTable::loadMessages(std::vector<std::shared_ptr<ZRMessage>>& list, const std::string& where,
                                const DBParamList& params) {
    auto accessor = dbAccessor();
    if (!accessor) return;
    auto messages =
        asMessages(accessor->selectBound(selectColumns(*this) + " FROM " + tableName() + where, params, this));
    list.insert(list.end(), messages.begin(), messages.end());
}

void MessageTable::loadAllMsgs(std::vector<std::shared_ptr<ZRMessage>>& list, std::uint32_t peer,
                               std::uint32_t windowState) {
    loadAll(list, peer, windowState);
}

void MessageTable::loadAll(std::vector<std::shared_ptr<ZRMessage>>& list, std::uint32_t peer,
                           std::uint32_t windowState) {
    // CreateTime is a text column, so oldest-first holds as far as the texts sort by time. Equal
    // times are ordered by type, higher first. The peer is bound twice to catch both directions:
    // for peer 9, what 9 sent and what was sent to 9.
    loadMessages(list,
                 " WHERE find = ? AND Readed != 2147483647 AND (Sender = ? OR Receiver = ?) ORDER BY CreateTime ASC, "
                 "MsgType DESC",
                 {signedValue(static_cast<std::int32_t>(windowState)), unsignedValue(peer), unsignedValue(peer)});
}

// The condition names no receiver, so messages with the same id sent to different peers all come
// back.
void MessageTable::loadOutgoingMessages(std::vector<std::shared_ptr<ZRMessage>>& list, std::uint32_t msgId) {
    loadMessages(list, " WHERE Sender = ? AND MsgId = ? AND Readed != 2147483647 ORDER BY CreateTime ASC, MsgType DESC",
                 {unsignedValue(myUserId()), unsignedValue(msgId)});
}

std::uint32_t MessageTable::largestMsgIdSentBy(std::uint32_t sender) {
    auto accessor = dbAccessor();
    if (!accessor) return 0;
    // With a null processor the row arrives as a dictionary keyed by column name, so the alias
    // must match the key read below. Deleted messages are included, so their ids still count
    // towards the largest.
    const DBRowList rows = accessor->selectBound(
        "SELECT MAX(MsgId) AS Largest FROM " + tableName() + " WHERE Sender = ?;", {unsignedValue(sender)}, nullptr);
    if (rows.empty()) return 0;
    auto row = pf::as<pf::Dictionary>(rows.front());
    return row ? static_cast<std::uint32_t>(pf::longLongValue(row->objectForKey("Largest"))) : 0;
}

// ---- Conversation tables

void ConversationTable::initFields() {
    addField(kFieldTypeInteger, "ID", pf::num(0), true, false);
    addCommonFields(*this);
    // Columns from here on are 9 UnreadCount, 10 TimeInteger, 11 Distance, 12 frame, 13 find and
    // 14 FirstChat. processRecord and sumUnreadCounts use these numbers.
    addField(kFieldTypeInteger, "UnreadCount");
    addField(kFieldTypeInteger, "TimeInteger");
    addField(kFieldTypeText, "Distance");
    addField(kFieldTypeInteger, "frame");
    addField(kFieldTypeInteger, "find");
    addField(kFieldTypeInteger, "FirstChat");
}

std::shared_ptr<DBAccessor> ConversationTable::dbAccessor() {
    return DBMsgMgr::sharedInstance()->dbAccessor();
}

DBParamList ConversationTable::bindRecord(const pf::Id& record) {
    auto m = std::dynamic_pointer_cast<ZRMessage>(record);
    if (!m) return {};
    DBParamList params;
    params.reserve(14);
    bindCommon(params, *m);
    params.push_back(unsignedValue(m->unreadCount()));
    // Derived from the creation time here, not taken from the message's own interval, so the sort
    // key agrees with the CreateTime stored beside it.
    params.push_back(unsignedValue(ZRChatTimeInterval(m->createTime())));
    char distance[64];
    // Six decimals, so 1.5 is stored as "1.500000"; processRecord reads it back with strtof. The
    // largest float needs 39 digits before the point and still fits.
    std::snprintf(distance, sizeof distance, "%f", static_cast<double>(m->distance()));
    params.push_back(pf::str(distance));
    params.push_back(signedValue(static_cast<std::int32_t>(m->frame())));
    params.push_back(signedValue(static_cast<std::int32_t>(m->windowState())));
    // Reduced to 0 or 1, unlike in MessageTable, which keeps the number.
    params.push_back(signedValue(m->firstChat() != 0 ? 1 : 0));
    return params;
}

pf::Id ConversationTable::processRecord(sqlite3_stmt* stmt) {
    auto m = ZRMessage::create();
    decodeCommon(*m, stmt);
    m->setUnreadCount(intColumn(stmt, 9));
    m->setTimeInterval(intColumn(stmt, 10));
    m->setDistance(std::strtof(textColumn(stmt, 11).c_str(), nullptr));
    m->setFrame(intColumn(stmt, 12));
    m->setWindowState(intColumn(stmt, 13));
    m->setFirstChat(intColumn(stmt, 14));
    return m;
}

// Keeps one row for a peer whichever side wrote: messages from 9 and to 9 share it. The message
// passed in is changed on the way (count, name, avatar, interval), so the caller sees the merged
// values afterwards.
void ConversationTable::commit(const std::shared_ptr<ZRMessage>& m, bool countUnread) {
    if (!m || !dbAccessor()) return;
    const std::uint32_t peer = m->peerUserId();
    const std::string condition = " WHERE Sender = ? OR Receiver = ?";
    const DBParamList params{unsignedValue(peer), unsignedValue(peer)};
    DBRowList rows;
    loadWithCondition(rows, condition, params);
    auto existing = asMessages(std::move(rows));
    if (existing.empty()) {
        // The first message of a conversation starts the count at 1. If it doesn't count as
        // unread, the message keeps the count it came with.
        if (countUnread && countsAsUnread(*m)) m->setUnreadCount(1);
        insertRecord(m);
    } else {
        const auto& row = existing.front();
        // The same interval is taken for the same message committed again, so nothing is added or
        // merged. With 2 unread in the row, a newer unread message makes 3; one from the peer of
        // the open chat leaves 2.
        if (row->timeInterval() != m->timeInterval()) {
            if (countUnread) m->setUnreadCount(row->unreadCount() + (countsAsUnread(*m) ? 1 : 0));
            // The update overwrites the row, so a message without a name or avatar would wipe the
            // known ones. They are carried over first.
            if (row->peerName() && !row->peerName()->empty() && (!m->peerName() || m->peerName()->empty()))
                m->setPeerName(row->peerName());
            if (row->avatarUrl() && !row->avatarUrl()->empty() && (!m->avatarUrl() || m->avatarUrl()->empty()))
                m->setAvatarUrl(row->avatarUrl());
            m->updateTimeInterval();
        }
        updateRecord(m, condition, params);
    }
    didCommit();
}

void ConversationTable::commitMessage(const std::shared_ptr<ZRMessage>& message) {
    commit(message, true);
}

// Adds nothing to the unread count; the message is written with the count the caller gave it.
void ConversationTable::commitMsgWithoutChanged(const std::shared_ptr<ZRMessage>& message) {
    commit(message, false);
}

void ConversationTable::loadAllMsgs(std::vector<std::shared_ptr<ZRMessage>>& list) {
    loadAllSortByTime(list);
}

// Latest conversation first, by the integer time, whereas MessageTable lists a chat oldest first.
// Appends to the list.
void ConversationTable::loadAllSortByTime(std::vector<std::shared_ptr<ZRMessage>>& list) {
    auto accessor = dbAccessor();
    if (!accessor) return;
    auto messages = asMessages(
        accessor->selectBound(selectColumns(*this) + " FROM " + tableName() + " ORDER BY TimeInteger DESC;", {}, this));
    list.insert(list.end(), messages.begin(), messages.end());
}

// Removes the peer's row for good, unlike MessageTable, which only marks. The message may come
// from either side, so the peer is whichever of the two users isn't me.
void ConversationTable::deleteMessage(const std::shared_ptr<ZRMessage>& m) {
    if (!m) return;
    const std::uint32_t peer = m->senderId() == myUserId() ? m->receiverId() : m->senderId();
    removeRecordWithCondition("WHERE Sender = ? OR Receiver = ?", {unsignedValue(peer), unsignedValue(peer)});
}

// Matches by the time text alone: each conversation whose latest message has exactly this time is
// removed, whoever the peer is.
void ConversationTable::deleteMessageWithCreateTime(const std::shared_ptr<ZRMessage>& m) {
    if (!m) return;
    // The time comes from the server: bound, never written into the statement.
    removeRecordWithCondition(" WHERE CreateTime = ?", {textValue(m->createTime())});
}

std::uint32_t ConversationTable::sumUnreadCounts() {
    // The listing of every row, reading only the unread counts.
    auto accessor = dbAccessor();
    if (!accessor) return 0;
    // 9 is the position of UnreadCount in selectColumns; it must follow any change to the field
    // order.
    ColumnSum unread(9);
    accessor->selectBound(selectColumns(*this) + " FROM " + tableName() + " ORDER BY TimeInteger DESC;", {}, &unread);
    return unread.sum();
}

std::shared_ptr<LatestMsgTable> LatestMsgTable::sharedInstance() {
    return ChatSingleton<LatestMsgTable>::shared([] { return BaseTable::create<LatestMsgTable>(); });
}
std::shared_ptr<LatestMsgTable> LatestMsgTable::alloc() {
    return ChatSingleton<LatestMsgTable>::alloc([] { return BaseTable::create<LatestMsgTable>(); });
}
void LatestMsgTable::resetSharedInstance() {
    ChatSingleton<LatestMsgTable>::reset();
}
std::string LatestMsgTable::tableName() {
    return "latestMsgs" + std::to_string(myUserId());
}

std::uint32_t LatestMsgTable::updateUnreadMsgCount() {
    const std::uint32_t sum = sumUnreadCounts();
    // Set before the notification goes out, so an observer that reads the user already finds the
    // new total. Without a user the notification is still posted.
    if (auto me = ZRCoreServices::currentUser()) me->setUnreadMessageCount(sum);
    pf::NotificationCenter::defaultCenter().postNotification(kUnreadMsgCountNotification, pf::num(sum));
    return sum;
}

std::shared_ptr<FindLatesMsgTable> FindLatesMsgTable::sharedInstance() {
    return ChatSingleton<FindLatesMsgTable>::shared([] { return BaseTable::create<FindLatesMsgTable>(); });
}
std::shared_ptr<FindLatesMsgTable> FindLatesMsgTable::alloc() {
    return ChatSingleton<FindLatesMsgTable>::alloc([] { return BaseTable::create<FindLatesMsgTable>(); });
}
void FindLatesMsgTable::resetSharedInstance() {
    ChatSingleton<FindLatesMsgTable>::reset();
}
std::string FindLatesMsgTable::tableName() {
    return "FindLatestMsgs" + std::to_string(myUserId());
}

// The counterpart of updateUnreadMsgCount for the other conversation table, with its own counter
// on the user and its own notification. It too writes and posts on every call, so it is more than
// a getter.
std::int32_t FindLatesMsgTable::unreadMsgCount() {
    const auto sum = static_cast<std::int32_t>(sumUnreadCounts());
    if (auto me = ZRCoreServices::currentUser()) me->setUnreadFindCount(static_cast<std::uint32_t>(sum));
    pf::NotificationCenter::defaultCenter().postNotification(kFindUnreadMsgCountNotification, pf::num(sum));
    return sum;
}

// Any window state other than 0 selects the second table, not just 1.
std::shared_ptr<ConversationTable> ZRConversationTableForWindow(std::uint32_t windowState) {
    if (windowState != 0) return FindLatesMsgTable::sharedInstance();
    return LatestMsgTable::sharedInstance();
}
