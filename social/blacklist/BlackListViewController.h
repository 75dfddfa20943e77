#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/ZRViewController.h"
#include "platform/ui/kit/UITableView.h"
#include "widgets/controls/KMPagedListControls.h"

class ZRTableView;
class ZRUser;

// A self-contained black list (title "BLACK_LIST") paged by KXAPI requests of 20 users (command 28) and their reply
// notifications: pull to refresh asks for page 1 again, the load-more footer (there only after a full page) or a
// pull past the end for the next one; one page request at a time. A leftward swipe on a row offers "RELIEVE" and
// takes that user off the black list (command 29); one relieve at a time. Page and relieve requests may be out
// together, so the relieved user leaves the rows by id, wherever a page reply has put it meanwhile. Main thread only.
class BlackListViewController : public ZRViewController,
                                public pf::UITableViewDataSource,
                                public pf::UITableViewDelegate,
                                public KMRefreshControlDelegate,
                                public ClickForMoreViewDelegate {
public:
    static constexpr std::int32_t kPageSize = 20;
    static constexpr pf::CGFloat kRowHeight = 60;

    ~BlackListViewController() override;

    // Observes the replies and asks for page 1.
    bool init() override;
    using ZRViewController::init;

    void loadView() override;
    void viewDidAppear(bool animated) override;
    void releaseUI() override;

    // Opens the user's centre (no row calls it).
    void avatarDidClickWithUserInfo(const std::shared_ptr<ZRUser>& user);

    // ---- state
    const std::vector<std::shared_ptr<ZRUser>>& aryBlackList() const { return mAryBlackList; }
    std::uint32_t currentPage() const { return mCurrentPage; }
    bool isRequesting() const { return mRequesting; }
    // The id of the user whose relieve request is out.
    std::optional<std::uint32_t> relievingUserId() const { return mRelievingUserId; }
    ZRTableView* tableView() const { return mTableView.get(); }
    KMRefreshControl* refreshControl() const { return mControls.refreshControl(); }
    KMLoadMoreButton* loadMoreButton() const { return mControls.loadMoreButton(); }

    // ---- table
    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) override;
    bool respondsToCommitEditingStyle() const override { return true; }
    void tableViewCommitEditingStyleForRowAtIndexPath(pf::UITableView& table, pf::UITableViewCellEditingStyle style,
                                                      const pf::NSIndexPath& indexPath) override;
    std::optional<std::string>
    tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(pf::UITableView& table,
                                                               const pf::NSIndexPath& indexPath) override;

    // ---- scrolling, refresh and load more
    void scrollViewDidScroll(pf::UIScrollView& scrollView) override;
    void scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView& scrollView, bool decelerate) override;
    bool respondsToRefreshControlDidBeginRefresh() const override { return true; }
    void refreshControlDidBeginRefresh(KMRefreshControl& control) override;
    bool respondsToClickForMoreButtonPressed() const override { return true; }
    void clickForMoreButtonPressed() override;

    const char* className() const override { return "BlackListViewController"; }

private:
    void onBlackListOK(const pf::Id& reply);
    // A page that failed: the rows stay, a toast says why.
    void onBlackListFailed(const pf::Id& reply);
    void onCancelBlackListOK();
    // The user stays in the list; the indicator says why.
    void onCancelBlackListFailed(const pf::Id& reply);

    std::vector<std::shared_ptr<ZRUser>> mAryBlackList;
    std::uint32_t mCurrentPage = 0;
    bool mRequesting = false;
    // Relieving is keyed by the user's id, not by the row it had when the swipe was confirmed.
    std::optional<std::uint32_t> mRelievingUserId;
    std::shared_ptr<ZRTableView> mTableView;
    KMPagedListControls mControls;
};
