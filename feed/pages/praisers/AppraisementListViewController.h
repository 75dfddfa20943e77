#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/ZRViewController.h"
#include "feed/pages/praisers/AppraisementCell.h"
#include "platform/ui/kit/UITableView.h"
#include "widgets/controls/KMPagedListControls.h"

class ZRMovie;
class ZRPacketRecvBase;
class ZRTableView;
class ZRUser;

// The users who reacted, 20 a page: in video mode those who praised a video (command 8, title "PRAISE") or, negative,
// disliked it (command 54, "DISLIKE"); in user mode those who praised a user (command 75, "PRAISE" with the user's
// praise count). Page 1 is asked for at creation; pull to refresh asks for page 1 again, the load-more footer (there
// only after a full page) or a pull past the end for the next one; one page request at a time. Rows are user list
// cells showing the date of the reaction; a row with a user id opens that user's centre.
//
// Praisers and dislikers replies are announced under the same names, and every screen of a mode hears every reply
// of its names: a screen takes a reply, answered or failed, only while its own request is out and the reply answers
// that request (same request class, same video or user id, same page). Main thread only.
class AppraisementListViewController : public ZRViewController,
                                       public pf::UITableViewDataSource,
                                       public pf::UITableViewDelegate,
                                       public KMRefreshControlDelegate,
                                       public ClickForMoreViewDelegate,
                                       public AppraisementCellDelegate {
public:
    static constexpr std::uint32_t kPageSize = 20;
    static constexpr pf::CGFloat kRowHeight = 65;
    static constexpr const char* kCellIdentifier = "CellIdentifier";

    enum class Mode { Praisers, Dislikers, UserPraisers };

    // The praisers (or, negative, the dislikers) of the video; null when it declines.
    static std::shared_ptr<AppraisementListViewController> createWithMovie(const std::shared_ptr<ZRMovie>& movie,
                                                                           bool isNegative = false);
    // The users who praised the user; null when it declines.
    static std::shared_ptr<AppraisementListViewController> createWithUser(const std::shared_ptr<ZRUser>& user);

    ~AppraisementListViewController() override;

    // Each observes the mode's two names, puts the back button, hides the bottom bar when pushed, sets the title and
    // asks for page 1.
    bool initWithMovie(const std::shared_ptr<ZRMovie>& movie, bool isNegative);
    bool initWithMovie(const std::shared_ptr<ZRMovie>& movie) { return initWithMovie(movie, false); }
    bool initWithUser(const std::shared_ptr<ZRUser>& user);

    void loadView() override;
    void viewDidAppear(bool animated) override;
    void releaseUI() override;
    void releaseOthers() override;

    // ---- state
    Mode mode() const { return mMode; }
    const std::shared_ptr<ZRMovie>& movie() const { return mMovie; }
    const std::shared_ptr<ZRUser>& user() const { return mUser; }
    bool isNegative() const { return mNegative; }
    const std::vector<std::shared_ptr<ZRUser>>& users() const { return mUsers; }
    std::uint32_t currentPage() const { return mCurrentPage; }
    bool isRequesting() const { return mRequesting; }
    ZRTableView* tableView() const { return mTableView.get(); }
    KMRefreshControl* refreshControl() const { return mControls.refreshControl(); }
    KMLoadMoreButton* loadMoreButton() const { return mControls.loadMoreButton(); }

    // ---- table
    long numberOfSectionsInTableView(pf::UITableView& table) override;
    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) override;

    // ---- scrolling, refresh and load more
    void scrollViewDidScroll(pf::UIScrollView& scrollView) override;
    void scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView& scrollView, bool decelerate) override;
    bool respondsToRefreshControlDidBeginRefresh() const override { return true; }
    void refreshControlDidBeginRefresh(KMRefreshControl& control) override;
    bool respondsToClickForMoreButtonPressed() const override { return true; }
    void clickForMoreButtonPressed() override;

    // ---- replies (the handlers of the two name pairs)
    void onPraiseStatisticsOK(const pf::Id& reply);
    void onPraiseStatisticsFailed(const pf::Id& reply);
    void onUserPraiseStatisticsOK(const pf::Id& reply);
    void onUserPraiseStatisticsFailed(const pf::Id& reply);

    // AppraisementCellDelegate: nothing.
    void avatarDidClickWithUserId(std::uint32_t userId) override;

    const char* className() const override { return "AppraisementListViewController"; }

private:
    bool initScreen(Mode mode, const std::string& title);
    // Sends the mode's request for the page and remembers it as the one out.
    void requestPage(std::uint32_t page);
    // Whether the reply answers the request out.
    bool answersRequestOut(const pf::Id& reply) const;
    void takePage(const pf::Id& reply);
    void takeFailure(const pf::Id& reply);

    Mode mMode = Mode::Praisers;
    std::shared_ptr<ZRMovie> mMovie;
    bool mNegative = false;
    std::shared_ptr<ZRUser> mUser;
    // The video's or the user's id, as sent.
    std::uint32_t mTargetId = 0;
    std::vector<std::shared_ptr<ZRUser>> mUsers;
    std::uint32_t mCurrentPage = 0;
    bool mRequesting = false;
    // The page of the request out.
    std::uint32_t mRequestedPage = 0;
    std::shared_ptr<ZRTableView> mTableView;
    KMPagedListControls mControls;
};
