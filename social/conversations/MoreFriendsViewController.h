#pragma once

#include "social/conversations/KMChatHistoryViewController.h"

// The conversations of the encounter chats (window 1), title "HAVE_A_LOOK", rows without separators. Its reloads
// store and announce the stranger list's unread sum ("kFindUnreadMsgCountNotification"); a swipe deletes only with
// the delete style. Selecting a row opens the encounter chat with its peer. Main thread only.
class MoreFriendsViewController : public KMChatHistoryViewController {
public:
    bool init() override;
    using ZRViewController::init;

    void updateUnreadCount() override;
    std::uint32_t windowState() const override { return 1; }

    const char* className() const override { return "MoreFriendsViewController"; }

protected:
    bool drawsSeparators() const override { return false; }
    bool deletesOnCommit(pf::UITableViewCellEditingStyle style) const override {
        return style == pf::UITableViewCellEditingStyleDelete;
    }
};
