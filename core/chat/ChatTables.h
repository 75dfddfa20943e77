#pragma once

#include "core/db/BaseTable.h"
#include "core/db/DatabaseManager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ZRMessage;

// Posted after a conversation row of window 0 (kUnreadMsgCountNotification) or of window 1
// (kFindUnreadMsgCountNotification) changed, with the window's unread sum as a number.
inline constexpr const char* kUnreadMsgCountNotification = "kUnreadMsgCountNotification";
inline constexpr const char* kFindUnreadMsgCountNotification = "kFindUnreadMsgCountNotification";

// The chat database "TobbetMsg.sqlite" in Library: per signed-in user a message table and the two conversation
// tables (main list and stranger list), created on first use.
class DBMsgMgr : public DatabaseManager {
public:
    static std::shared_ptr<DBMsgMgr> sharedInstance();
    // Null while the instance exists.
    static std::shared_ptr<DBMsgMgr> alloc();
    // Drops the instance (tests: a fresh process on the same home). Closes its connection.
    static void resetSharedInstance();

    std::string databaseName() override { return "TobbetMsg.sqlite"; }
    void addTableMgr() override;
    // Tables written before a column was added (each signed-in user's own, whatever the file's version) gain it.
    void tablesDidOpen() override;

    // Runs fn inside one transaction; answers whether the transaction committed (false without a connection,
    // or when fn answers false: everything is rolled back then).
    bool runInTransaction(const std::function<bool()>& fn);

    DBMsgMgr() = default;
};

// What a message commit did.
enum class ZRCommitResult { Inserted, Updated, Failed };

// Every chat message of the signed-in user ("messages<id>"); a message is identified by (Sender, MsgId).
class MessageTable : public BaseTable {
public:
    static std::shared_ptr<MessageTable> sharedInstance();
    static std::shared_ptr<MessageTable> alloc();
    static void resetSharedInstance();

    void initFields() override;
    void upgradeTable(int32_t version) override;
    std::string tableName() override;
    std::shared_ptr<DBAccessor> dbAccessor() override;
    DBParamList bindRecord(const pf::Id& record) override;
    pf::Id processRecord(sqlite3_stmt* stmt) override;

    // YES only when a new row was inserted.
    bool commitMessage(const std::shared_ptr<ZRMessage>& message);
    // Insert, update of the existing row, or failure of either.
    ZRCommitResult commitMessageResult(const std::shared_ptr<ZRMessage>& message);
    // Whether a row of the message's sender and id is stored (a deleted one counts).
    bool containsMessage(const ZRMessage& message);
    // The stored row of the message's sender and id (null when none is stored).
    std::shared_ptr<ZRMessage> storedMessage(const ZRMessage& message);
    std::uint32_t messagesCountSentToUserId(std::uint32_t peer);
    std::uint32_t messagesCountReceivedFromUserId(std::uint32_t peer);
    void deleteMessage(const std::shared_ptr<ZRMessage>& message);
    void deleteMessagesWithId(const std::shared_ptr<ZRMessage>& message, bool windowState);
    void loadAllMsgs(std::vector<std::shared_ptr<ZRMessage>>& list, std::uint32_t peer, std::uint32_t windowState);
    void loadAll(std::vector<std::shared_ptr<ZRMessage>>& list, std::uint32_t peer, std::uint32_t windowState);
    void loadOutgoingMessages(std::vector<std::shared_ptr<ZRMessage>>& list, std::uint32_t msgId);
    // The largest message id stored with the user as sender (deleted messages included); 0 when none.
    std::uint32_t largestMsgIdSentBy(std::uint32_t sender);

    MessageTable() = default;

private:
    std::string columnList();
    std::uint32_t count(std::uint32_t sender, std::uint32_t receiver);
    void loadMessages(std::vector<std::shared_ptr<ZRMessage>>& list, const std::string& where,
                      const DBParamList& params);
};

// One row per chat peer: the last message committed for the conversation, with its unread count.
class ConversationTable : public BaseTable {
public:
    void initFields() override;
    std::shared_ptr<DBAccessor> dbAccessor() override;
    DBParamList bindRecord(const pf::Id& record) override;
    pf::Id processRecord(sqlite3_stmt* stmt) override;

    void commitMessage(const std::shared_ptr<ZRMessage>& message);
    void commitMsgWithoutChanged(const std::shared_ptr<ZRMessage>& message);
    void loadAllMsgs(std::vector<std::shared_ptr<ZRMessage>>& list);
    void loadAllSortByTime(std::vector<std::shared_ptr<ZRMessage>>& list);
    void deleteMessage(const std::shared_ptr<ZRMessage>& message);
    void deleteMessageWithCreateTime(const std::shared_ptr<ZRMessage>& message);

protected:
    // Sums the unread counts of every row.
    std::uint32_t sumUnreadCounts();
    // The main list recounts after every commit; the stranger list does not.
    virtual void didCommit() {}

private:
    void commit(const std::shared_ptr<ZRMessage>& message, bool countUnread);
};

class LatestMsgTable : public ConversationTable {
public:
    static std::shared_ptr<LatestMsgTable> sharedInstance();
    static std::shared_ptr<LatestMsgTable> alloc();
    static void resetSharedInstance();
    std::string tableName() override;
    // Sums the main list's unread counts, stores them as the signed-in user's, announces and answers the sum.
    std::uint32_t updateUnreadMsgCount();
    LatestMsgTable() = default;

protected:
    void didCommit() override { updateUnreadMsgCount(); }
};

class FindLatesMsgTable : public ConversationTable {
public:
    static std::shared_ptr<FindLatesMsgTable> sharedInstance();
    static std::shared_ptr<FindLatesMsgTable> alloc();
    static void resetSharedInstance();
    std::string tableName() override;
    // The same over the stranger list.
    std::int32_t unreadMsgCount();
    FindLatesMsgTable() = default;
};

// The conversation table of a window: the stranger list for any window but 0.
std::shared_ptr<ConversationTable> ZRConversationTableForWindow(std::uint32_t windowState);

// Drops every chat singleton (tests: a fresh process on the same home).
void ZRResetChatSingletons();
