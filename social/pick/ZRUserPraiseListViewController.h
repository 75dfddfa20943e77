#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/shell/ZRViewController.h"
#include "core/packets/ZRPacketSendDelegate.h"
#include "platform/ui/kit/UITableView.h"
#include "widgets/controls/KMPagedListControls.h"

class ZRPacketUserPraiseStatisticsSend;
class ZRTableView;
class ZRUser;

// The users who praised a user's videos (command 75), 20 a page, in reply order, each a user list cell with age and
// place; title "PRAISE" with the user's praise count. Page 1 is asked for at creation; pull to refresh asks for page
// 1 again and replaces the rows when it comes; the load-more footer (there only after a page of 20 or more) or a
// pull 16 points past the end asks for the next page. One request at a time; a refused or empty page keeps the rows
// and takes the footer away, and both indicators stop on every answer. Main thread only.
class ZRUserPraiseListViewController : public ZRViewController,
                                       public pf::UITableViewDataSource,
                                       public pf::UITableViewDelegate,
                                       public ZRPacketSendDelegate,
                                       public KMRefreshControlDelegate,
                                       public ClickForMoreViewDelegate {
public:
    static constexpr std::uint32_t kPageSize = 20;
    static constexpr pf::CGFloat kRowHeight = 64;
    static constexpr const char* kCellIdentifier = "CellIdentifier";

    // Null without a user.
    static std::shared_ptr<ZRUserPraiseListViewController> createWithUser(const std::shared_ptr<ZRUser>& user);
    bool initWithUser(const std::shared_ptr<ZRUser>& user);
    ~ZRUserPraiseListViewController() override;

    void loadView() override;
    // While the first page is out, the refresh header shows it.
    void viewDidAppear(bool animated) override;
    void releaseUI() override;
    // Clears the outstanding request's delegate; releases it and the rows.
    void releaseOthers() override;

    // Nothing while a request is outstanding.
    void sendRequestForPage(int page);

    // ---- state
    const std::shared_ptr<ZRUser>& user() const { return mUser; }
    const std::vector<std::shared_ptr<ZRUser>>& users() const { return mUsers; }
    int currentPage() const { return mCurrentPage; }
    bool isRequesting() const { return mRequest != nullptr; }
    ZRTableView* tableView() const { return mTableView.get(); }
    KMRefreshControl* refreshControl() const { return mControls.refreshControl(); }
    KMLoadMoreButton* loadMoreButton() const { return mControls.loadMoreButton(); }

    // ---- table
    long numberOfSectionsInTableView(pf::UITableView& table) override;
    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    void scrollViewDidScroll(pf::UIScrollView& scrollView) override;
    void scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView& scrollView, bool decelerate) override;

    // ---- requests, refresh and load more
    void packetDidReceiveResponse(const std::shared_ptr<ZRPacketSendBase>& packet,
                                  const std::shared_ptr<ZRPacketRecvBase>& response) override;
    bool respondsToRefreshControlDidBeginRefresh() const override { return true; }
    void refreshControlDidBeginRefresh(KMRefreshControl& control) override;
    bool respondsToClickForMoreButtonPressed() const override { return true; }
    void clickForMoreButtonPressed() override;
    // A row's avatar: nothing.
    void avatarDidClickWithUserId(std::uint32_t userId);

    const char* className() const override { return "ZRUserPraiseListViewController"; }

private:
    std::shared_ptr<ZRUser> mUser;
    std::vector<std::shared_ptr<ZRUser>> mUsers;
    int mCurrentPage = 0;
    std::shared_ptr<ZRPacketUserPraiseStatisticsSend> mRequest;
    std::shared_ptr<ZRTableView> mTableView;
    KMPagedListControls mControls;
};
