#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/packets/ZRPacketSendDelegate.h"
#include "feed/lists/waterfall/KMWaterfallView.h"

class ZRUser;

// The black list as a paged list view: one BlackListCell per blocked user, 60 points high. A touch on a row (or its
// avatar) opens that user's centre. A leftward swipe on a row offers "RELIEVE"; confirming starts the screen's waiting indicator and takes that user off the black list
// (command 29). One relieve at a time: a confirm while one is out sends nothing (the indicator closes when the first
// one ends). On success the user, found by identity, leaves the model's records (the list redraws, no page is
// asked for again); on failure, or an answer that cannot be read, the row stays. Main thread only.
class ZRBlackListView : public KMWaterfallView, public ZRPacketSendDelegate {
public:
    static constexpr const char* kCellIdentifier = "CellIdentifier";
    static constexpr pf::CGFloat kRowHeight = 60;

    // Starts taking the user of the row off the black list; nothing while one is being relieved or past the rows.
    void relieveUserAtIndex(unsigned index);
    // The user whose relieve request is out; null when none.
    const std::shared_ptr<ZRUser>& relievingUser() const { return mRelievingUser; }

    // ---- the list
    void configTableView(ZRTableView& tableView) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) override;
    // A touch on a row opens that user's centre, where her "more" menu also takes her off the black list.
    void tableViewDidSelectRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) override;
    bool respondsToCommitEditingStyle() const override { return true; }
    void tableViewCommitEditingStyleForRowAtIndexPath(pf::UITableView& table, pf::UITableViewCellEditingStyle style,
                                                      const pf::NSIndexPath& indexPath) override;
    std::optional<std::string>
    tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(pf::UITableView& table,
                                                               const pf::NSIndexPath& indexPath) override;

    // The relieve request's answer: one that could not be read ends the relieve as a failure (the others arrive as
    // notifications).
    void packetDidReceiveResponse(const std::shared_ptr<ZRPacketSendBase>& packet,
                                  const std::shared_ptr<ZRPacketRecvBase>& response) override;

    const char* className() const override { return "ZRBlackListView"; }

private:
    void onCancelBlackListOK();
    void onCancelBlackListFailed();
    void endRelieve();

    std::shared_ptr<ZRUser> mRelievingUser;
    std::shared_ptr<ZRPacketSendBase> mRelieveRequest;
};
