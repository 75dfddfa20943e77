/*
 * Routes chat store operations to the messages table and to the conversation table of the right
 * window. The messages table holds the current state of a message, while a conversation row is
 * written only when a message is first inserted. Loading the conversation list therefore combines
 * both. Handling a batch and deleting also announce the change; a single commit posts nothing
 * itself.
 */
#include "core/chat/MessagesMgr.h"

#include "core/chat/ChatSingleton.h"
#include "core/chat/ZRMessage.h"
#include "platform/foundation/NotificationCenter.h"

std::shared_ptr<MessagesMgr> MessagesMgr::sharedInstance() {
    return ChatSingleton<MessagesMgr>::shared([] { return std::make_shared<MessagesMgr>(); });
}
std::shared_ptr<MessagesMgr> MessagesMgr::alloc() {
    return ChatSingleton<MessagesMgr>::alloc([] { return std::make_shared<MessagesMgr>(); });
}
void MessagesMgr::resetSharedInstance() {
    ChatSingleton<MessagesMgr>::reset();
}

ZRCommitResult MessagesMgr::commitMessage(const std::shared_ptr<ZRMessage>& message) {
    if (!message) return ZRCommitResult::Failed;
    const ZRCommitResult result = MessageTable::sharedInstance()->commitMessageResult(message);
    // An update stops at the messages table: when a video message goes from sending to failed, its
    // conversation row keeps the old state until loadAllLatestMsgs overlays the new one.
    if (result == ZRCommitResult::Inserted)
        ZRConversationTableForWindow(message->windowState())->commitMessage(message);
    return result;
}

std::vector<std::shared_ptr<ZRMessage>>
MessagesMgr::handleNewMsgs(const std::vector<std::shared_ptr<ZRMessage>>& messages) {
    std::vector<std::shared_ptr<ZRMessage>> stored;
    if (messages.empty()) return stored;
    for (const auto& message : messages)
        if (commitMessage(message) != ZRCommitResult::Failed) stored.push_back(message);
    // Posted once per batch, even if every commit failed; an empty batch returned earlier without
    // it.
    pf::NotificationCenter::defaultCenter().postNotification(kUpdateLatestMsgNotification);
    return stored;
}

void MessagesMgr::deleteMessage(const std::shared_ptr<ZRMessage>& message) {
    if (!message) return;
    MessageTable::sharedInstance()->deleteMessage(message);
    pf::NotificationCenter::defaultCenter().postNotification(kUpdateLatestMsgNotification);
}

void MessagesMgr::loadAllChatMsgs(std::vector<std::shared_ptr<ZRMessage>>& list, std::uint32_t peer,
                                  std::uint32_t windowState) {
    MessageTable::sharedInstance()->loadAllMsgs(list, peer, windowState);
}

void MessagesMgr::loadAllLatestMsgs(std::vector<std::shared_ptr<ZRMessage>>& list, bool windowState) {
    // The list may already hold entries. With three present and five rows appended, only indexes 3
    // to 7 are looked at.
    const std::size_t first = list.size();
    ZRConversationTableForWindow(windowState ? 1 : 0)->loadAllMsgs(list);
    // A row keeps the message as it was first stored: the user's own takes the state it has now (a failed one shows
    // as failed in the list too).
    const std::uint32_t me = ZRChatMyUserId();
    auto messages = MessageTable::sharedInstance();
    for (std::size_t i = first; i < list.size(); ++i) {
        const auto& row = list[i];
        if (!row || row->senderId() != me) continue;
        // Looked up by sender and id; if no message is stored, the row keeps its own state.
        if (auto stored = messages->storedMessage(*row)) {
            row->setState(stored->state());
            row->setFailureText(stored->failureText());
        }
    }
}
