#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/shell/ZRViewController.h"
#include "core/packets/ZRPacketSendDelegate.h"
#include "platform/ui/kit/UITableView.h"
#include "widgets/controls/KMPagedListControls.h"

class ZRPacketQueryRecordsSend;
class ZRTableView;
class ZRUser;

// The followings or the fans of one user, page by page (20 a page), driven by its own requests: one outstanding at
// a time, page 1 at creation and on a pull, the next page from the load-more footer. The title counts the list
// ("FOLLOW"/"FANS" and the count): first the user's own count, then the total of each reply with records. A failed
// or empty reply keeps the rows and hides the footer. Main thread only.
class FollowFansViewController : public ZRViewController,
                                 public pf::UITableViewDataSource,
                                 public pf::UITableViewDelegate,
                                 public ZRPacketSendDelegate,
                                 public KMRefreshControlDelegate,
                                 public ClickForMoreViewDelegate {
public:
    static constexpr std::uint32_t kPageSize = 20;
    static constexpr pf::CGFloat kRowHeight = 76;
    static constexpr const char* kCellIdentifier = "ffIdentifier";

    // The user's followings (isFollow) or fans; asks for page 1 at once. Null when it declines.
    static std::shared_ptr<FollowFansViewController> createWithUser(const std::shared_ptr<ZRUser>& user, bool isFollow);
    bool initWithUser(const std::shared_ptr<ZRUser>& user, bool isFollow);
    ~FollowFansViewController() override;

    void loadView() override;
    void releaseUI() override;
    void viewWillAppear(bool animated) override;

    // Nothing while a request is outstanding.
    void sendRequestForPage(std::uint32_t page);

    const std::vector<std::shared_ptr<ZRUser>>& users() const { return mArrayUsers; }
    std::uint32_t currentPage() const { return mCurrentPage; }
    bool isRequesting() const { return mRequest != nullptr; }
    ZRTableView* tableView() const { return mTableView.get(); }
    KMRefreshControl* refreshControl() const { return mControls.refreshControl(); }
    KMLoadMoreButton* loadMoreButton() const { return mControls.loadMoreButton(); }

    // ---- table
    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) override;
    void scrollViewDidScroll(pf::UIScrollView& scrollView) override;
    void scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView& scrollView, bool decelerate) override;

    // ---- requests, refresh and load more
    void packetDidReceiveResponse(const std::shared_ptr<ZRPacketSendBase>& packet,
                                  const std::shared_ptr<ZRPacketRecvBase>& response) override;
    bool respondsToRefreshControlDidBeginRefresh() const override { return true; }
    void refreshControlDidBeginRefresh(KMRefreshControl& control) override;
    bool respondsToClickForMoreButtonPressed() const override { return true; }
    void clickForMoreButtonPressed() override;

    const char* className() const override { return "FollowFansViewController"; }

private:
    void updateTitle(std::uint32_t count);

    std::shared_ptr<ZRUser> mUser;
    bool mIsFollow = false;
    std::vector<std::shared_ptr<ZRUser>> mArrayUsers;
    std::uint32_t mCurrentPage = 0;
    std::shared_ptr<ZRPacketQueryRecordsSend> mRequest;
    std::shared_ptr<ZRTableView> mTableView;
    KMPagedListControls mControls;
};
