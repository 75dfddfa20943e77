#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "feed/lists/waterfall/KMWaterfallView.h"

class ZRNotice;

// The notices as a paged list view bound to a notice model: one NoticeCell a row, 82 points high. A swipe deletes a
// notice: the host screen's waiting indicator opens and the notice asks the server to delete it (command 49). Once
// accepted the notice of that id leaves the model's records (the list redraws); either answer closes the indicator.
// One delete at a time. Selecting a row does nothing. Main thread only.
class ZRNoticeListView : public KMWaterfallView {
public:
    static constexpr pf::CGFloat kRowHeight = 82;

    ~ZRNoticeListView() override;

    // The row whose delete is out.
    unsigned editingRow() const { return mEditingRow; }
    // The notice whose delete is out; null when none.
    const std::shared_ptr<ZRNotice>& deletingNotice() const { return mDeletingNotice; }

    // ---- the list
    void configTableView(ZRTableView& tableView) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) override;
    bool respondsToCommitEditingStyle() const override { return true; }
    void tableViewCommitEditingStyleForRowAtIndexPath(pf::UITableView& table, pf::UITableViewCellEditingStyle style,
                                                      const pf::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) override;

    // ---- the delete's answers
    void onDeleteNoticeOK();
    // The row comes back; the indicator says why.
    void onDeleteNoticeFailed(const pf::Id& reply);

    const char* className() const override { return "ZRNoticeListView"; }

private:
    // Ends a delete: the indicator closes (saying the failure when there is one).
    void endDelete(const std::optional<std::string>& failure = std::nullopt);

    unsigned mEditingRow = 0;
    std::shared_ptr<ZRNotice> mDeletingNotice;
};
