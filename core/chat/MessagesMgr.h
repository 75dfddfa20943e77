#pragma once

#include "core/chat/ChatTables.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZRMessage;

// The everyday operations of the chat store, routed to the right tables, with their announcements.
class MessagesMgr {
public:
    static constexpr const char* kUpdateLatestMsgNotification = "kUpdateLatestMsg";

    static std::shared_ptr<MessagesMgr> sharedInstance();
    static std::shared_ptr<MessagesMgr> alloc();
    static void resetSharedInstance();

    void startGetMessage() {}
    void getMessage() {}
    void updateOutgoingMessageState(std::int32_t /*state*/, std::uint32_t /*msgId*/) {}
    // Stores the message; only a newly inserted message also becomes its conversation's row.
    ZRCommitResult commitMessage(const std::shared_ptr<ZRMessage>& message);
    // Commits each message in order, then announces "kUpdateLatestMsg". Answers the messages whose rows are
    // stored.
    std::vector<std::shared_ptr<ZRMessage>> handleNewMsgs(const std::vector<std::shared_ptr<ZRMessage>>& messages);
    void deleteMessage(const std::shared_ptr<ZRMessage>& message);
    void loadAllChatMsgs(std::vector<std::shared_ptr<ZRMessage>>& list, std::uint32_t peer, std::uint32_t windowState);
    // Appends the conversation rows of the window, newest first; the user's own messages with their state now.
    void loadAllLatestMsgs(std::vector<std::shared_ptr<ZRMessage>>& list, bool windowState);

    MessagesMgr() = default;
};
