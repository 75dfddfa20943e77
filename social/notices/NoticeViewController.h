#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/ZRInputBoxViewController.h"
#include "platform/foundation/Object.h"
#include "platform/ui/kit/UITableView.h"
#include "widgets/controls/KMPagedListControls.h"

class ZRNotice;

// The notice centre (title "NOTICE_CENTER"): the signed-in user's notices, ten a page (command 36), newest first as
// the server sends them, each a NoticeCell. Page 1 is asked for the first time the screen appears with an empty list
// while the user is signed in; the user's notice count is cleared at every appearance. Pull to refresh asks for
// page 1 again and replaces the list with it; a full page puts the load-more footer under the list, and a tap on it
// or a pull 16 points past the end asks for the next page, whose notices are appended. Neither starts before the
// first answer arrived, nor while a page is under way.
//
// A swipe deletes a notice (command 49) under the waiting indicator; once accepted, the notice of that id leaves the
// list (wherever a refresh that came in meanwhile put it), a refusal puts the row back. Selecting a comment notice
// (type 3) opens the reply screen, any other the sender's centre.
//
// The input box of the base stays hidden and takes no touches. Main thread only.
class NoticeViewController : public ZRInputBoxViewController,
                             public pf::UITableViewDataSource,
                             public pf::UITableViewDelegate,
                             public KMRefreshControlDelegate,
                             public ClickForMoreViewDelegate {
public:
    static constexpr long kPageSize = 10;

    ~NoticeViewController() override;

    // Title, back button, the hidden input box, and the four reply notifications observed for the screen's life.
    bool init() override;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void releaseUI() override;
    void releaseOthers() override;

    // ---- state
    const std::vector<std::shared_ptr<ZRNotice>>& aryNotices() const { return mAryNotices; }
    int currentPage() const { return mCurrentPage; }
    bool isRequesting() const { return mRequesting != 0; }
    int editingRow() const { return mEditingRow; }
    // The id of the notice whose delete request is out; 0 when none.
    std::uint32_t deletingNoticeId() const { return mDeletingNoticeId; }
    KMRefreshControl* refreshControl() const { return mControls.refreshControl(); }
    KMLoadMoreButton* loadMoreButton() const { return mControls.loadMoreButton(); }

    // ---- table
    long numberOfSectionsInTableView(pf::UITableView& table) override;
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

    // ---- scrolling, refresh and load more
    void scrollViewDidScroll(pf::UIScrollView& scrollView) override;
    void scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView& scrollView, bool decelerate) override;
    bool respondsToRefreshControlDidBeginRefresh() const override { return true; }
    void refreshControlDidBeginRefresh(KMRefreshControl& control) override;
    bool respondsToClickForMoreButtonPressed() const override { return true; }
    void clickForMoreButtonPressed() override;

    // ---- replies
    void onNoticesOK(const pf::Id& reply);
    void onNoticesFailed(const pf::Id& reply);
    void onDeleteNoticeOK(const pf::Id& reply);
    void onDeleteNoticeFailed(const pf::Id& reply);

    const char* className() const override { return "NoticeViewController"; }

private:
    void observe(const char* name, void (NoticeViewController::*handler)(const pf::Id&));
    void requestPage(int page);
    // Ends a delete: the rows shown again, the indicator closed (saying the failure when there is one).
    void endDelete(const std::optional<std::string>& failure = std::nullopt);

    std::vector<std::shared_ptr<ZRNotice>> mAryNotices;
    int mCurrentPage = 0;
    char mRequesting = 1;
    int mEditingRow = -1;
    std::uint32_t mDeletingNoticeId = 0;
    KMPagedListControls mControls;
};
