#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/shell/ZRViewController.h"
#include "platform/ui/kit/UITableView.h"

class ZRMessage;
class ZRTableView;

// The conversations of the ordinary chats (window 0), title "CHAT": one LatestMsgCell per peer with the latest
// message, newest first, read from the chat database at load, at every appearance and on every "kUpdateLatestMsg".
// Each reload sums the rows' unread counts into the signed-in user's and announces the sum
// ("kUnreadMsgCountNotification"), then has the stranger list's sum announced. Selecting a row opens the chat with
// its peer; a swipe deletes the conversation and marks its stored messages deleted. Main thread only.
class KMChatHistoryViewController : public ZRViewController,
                                    public pf::UITableViewDataSource,
                                    public pf::UITableViewDelegate {
public:
    static constexpr pf::CGFloat kRowHeight = 65;
    static constexpr std::size_t kCapacity = 30;

    ~KMChatHistoryViewController() override;

    // Title, page height, back button; observes "kUpdateLatestMsg" for the screen's whole life.
    bool init() override;
    using ZRViewController::init;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    // The table fills the page frame.
    void layoutSubviews() override;
    void releaseUI() override;

    // Empties the rows, loads the conversation rows of the list's window (newest first), reloads the table and
    // the unread counts.
    void reloadLatestMessages();
    // Sums the rows' unread counts and announces them.
    virtual void updateUnreadCount();

    // The chat window the list shows: 0 ordinary chats.
    virtual std::uint32_t windowState() const { return 0; }

    const std::vector<std::shared_ptr<ZRMessage>>& messages() const { return mMessages; }
    ZRTableView* tableView() const { return mTableView.get(); }

    // ---- table
    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) override;
    bool respondsToCommitEditingStyle() const override { return true; }
    void tableViewCommitEditingStyleForRowAtIndexPath(pf::UITableView& table, pf::UITableViewCellEditingStyle style,
                                                      const pf::NSIndexPath& indexPath) override;

    const char* className() const override { return "KMChatHistoryViewController"; }

protected:
    // What differs between the two lists, set by their init().
    bool initList(const char* titleKey, pf::CGFloat pageHeightInset);
    // Separators between the rows (the stranger list draws none).
    virtual bool drawsSeparators() const { return true; }
    // Whether a committed edit of the style deletes (this list: any commit).
    virtual bool deletesOnCommit(pf::UITableViewCellEditingStyle /*style*/) const { return true; }
    // The sum of the rows' unread counts.
    std::uint32_t unreadSum() const;

private:
    std::shared_ptr<ZRMessage> messageAt(const pf::NSIndexPath& indexPath) const;

    std::vector<std::shared_ptr<ZRMessage>> mMessages;
    std::shared_ptr<ZRTableView> mTableView;
};
