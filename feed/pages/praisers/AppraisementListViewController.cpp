#include "feed/pages/praisers/AppraisementListViewController.h"

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "core/commands/KXAPI.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketDislikeStatisticsSend.h"
#include "core/commands/ZRPacketPraiseStatisticsSend.h"
#include "core/commands/ZRPacketQueryRecordsRecv.h"
#include "core/commands/ZRPacketUserPraiseStatisticsSend.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRUser.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/UIControl.h"
#include "social/users/KMUserListCell.h"
#include "widgets/controls/ZRTableView.h"

namespace {

constexpr pf::CGFloat kRefreshControlHeight = 65;
constexpr pf::CGFloat kLoadMoreButtonHeight = 60;
// How far the list must be pulled past its end before the next page is asked for.
constexpr pf::CGFloat kLoadMoreDistance = 16;

} // namespace

std::shared_ptr<AppraisementListViewController>
AppraisementListViewController::createWithMovie(const std::shared_ptr<ZRMovie>& movie, bool isNegative) {
    auto controller = std::make_shared<AppraisementListViewController>();
    if (!controller->initWithMovie(movie, isNegative)) {
        return nullptr;
    }
    return controller;
}

std::shared_ptr<AppraisementListViewController>
AppraisementListViewController::createWithUser(const std::shared_ptr<ZRUser>& user) {
    auto controller = std::make_shared<AppraisementListViewController>();
    if (!controller->initWithUser(user)) {
        return nullptr;
    }
    return controller;
}

AppraisementListViewController::~AppraisementListViewController() {
    AppraisementListViewController::releaseUI();
}

bool AppraisementListViewController::initWithMovie(const std::shared_ptr<ZRMovie>& movie, bool isNegative) {
    mMovie = movie;
    mNegative = isNegative;
    mTargetId = movie ? movie->movieId() : 0;
    return initScreen(isNegative ? Mode::Dislikers : Mode::Praisers,
                      pf::localizedString(isNegative ? "DISLIKE" : "PRAISE"));
}

bool AppraisementListViewController::initWithUser(const std::shared_ptr<ZRUser>& user) {
    mUser = user;
    mTargetId = user ? user->userId() : 0;
    const unsigned long count = user ? user->praiseCount() : 0;
    return initScreen(Mode::UserPraisers, pf::localizedString("PRAISE") + " (" + std::to_string(count) + ")");
}

bool AppraisementListViewController::initScreen(Mode mode, const std::string& title) {
    if (!ZRViewController::init()) {
        return false;
    }
    mMode = mode;

    // Registered under the controller's own pointer, which the base's teardown removes.
    std::weak_ptr<const void> observer = selfRef();
    std::weak_ptr<AppraisementListViewController> weak =
        std::static_pointer_cast<AppraisementListViewController>(selfRef());
    auto& center = pf::NotificationCenter::defaultCenter();
    const bool userMode = mode == Mode::UserPraisers;
    center.addObserver(
        observer, userMode ? ZRNotificationName::kUserPraiseStatisticsOK : ZRNotificationName::kPraiseStatisticsOK,
        nullptr, [weak, userMode](const pf::Notification& note) {
            if (auto me = weak.lock()) {
                userMode ? me->onUserPraiseStatisticsOK(note.object()) : me->onPraiseStatisticsOK(note.object());
            }
        });
    center.addObserver(observer,
                       userMode ? ZRNotificationName::kUserPraiseStatisticsFailed
                                : ZRNotificationName::kPraiseStatisticsFailed,
                       nullptr, [weak, userMode](const pf::Notification& note) {
                           if (auto me = weak.lock()) {
                               userMode ? me->onUserPraiseStatisticsFailed(note.object())
                                        : me->onPraiseStatisticsFailed(note.object());
                           }
                       });

    UIViewController_ZR::loadBackBarButtonItem(*this);
    setHidesBottomBarWhenPushed(true);
    setTitle(title);
    requestPage(1);
    return true;
}

// ---- views

void AppraisementListViewController::loadView() {
    ZRViewController::loadView();
    if (!mTableView) {
        auto self = std::static_pointer_cast<AppraisementListViewController>(selfRef());
        const pf::CGFloat width = bounds().size.width;
        mTableView = ZRTableView::create(bounds(), pf::UITableViewStylePlain);
        mTableView->setRowHeight(kRowHeight);
        mTableView->setBackgroundColor(gColorBackground);
        mTableView->setSeparatorStyle(pf::UITableViewCellSeparatorStyleSingleLine);
        mTableView->setSeparatorColor(gColorSeparator);
        mTableView->setDataSource(std::static_pointer_cast<pf::UITableViewDataSource>(self));
        mTableView->setDelegate(std::static_pointer_cast<pf::UITableViewDelegate>(self));
        mTableView->setAllowsSelection(true);
        mTableView->setAutoresizingMask(pf::UIViewAutoresizingNone);

        mRefreshControl =
            KMRefreshControl::create(pf::CGRectMake(0, -kRefreshControlHeight, width, kRefreshControlHeight));
        mRefreshControl->setDelegate(std::static_pointer_cast<KMRefreshControlDelegate>(self));
        mTableView->addSubview(mRefreshControl);

        mLoadMoreButton = KMLoadMoreButton::create(pf::CGRectMake(0, 0, width, kLoadMoreButtonHeight));
        mLoadMoreButton->setDelegate(std::static_pointer_cast<ClickForMoreViewDelegate>(self));
    }
    mTableView->setTableFooterView(mShowsLoadMore ? mLoadMoreButton : nullptr);
    mWrapperView->addSubview(mTableView);
}

void AppraisementListViewController::viewDidAppear(bool animated) {
    ZRViewController::viewDidAppear(animated);
    if (mRequesting && mCurrentPage == 0 && mRefreshControl && mTableView) {
        mRefreshControl->beginRefreshing(mTableView.get());
    }
}

void AppraisementListViewController::releaseUI() {
    if (mTableView) {
        mTableView->setDataSource(nullptr);
        mTableView->setDelegate(nullptr);
        mTableView->removeFromSuperview();
    }
    mTableView.reset();
    mRefreshControl.reset();
    mLoadMoreButton.reset();
    ZRViewController::releaseUI();
}

void AppraisementListViewController::releaseOthers() {
    mMovie.reset();
    mUser.reset();
    mUsers.clear();
    ZRViewController::releaseOthers();
}

// ---- table

long AppraisementListViewController::numberOfSectionsInTableView(pf::UITableView&) {
    return 1;
}

long AppraisementListViewController::tableViewNumberOfRowsInSection(pf::UITableView&, long) {
    return static_cast<long>(mUsers.size());
}

std::shared_ptr<pf::UITableViewCell>
AppraisementListViewController::tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                               const pf::NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<KMUserListCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = KMUserListCell::create(kCellIdentifier, KMUserListCell::kDisplayModeDate);
    }
    if (!cell) {
        return nullptr;
    }
    const bool inRows = indexPath.row >= 0 && static_cast<std::size_t>(indexPath.row) < mUsers.size();
    cell->setUser(inRows ? mUsers[static_cast<std::size_t>(indexPath.row)] : nullptr);
    return cell;
}

void AppraisementListViewController::tableViewDidSelectRowAtIndexPath(pf::UITableView& table,
                                                                      const pf::NSIndexPath& indexPath) {
    std::shared_ptr<ZRUser> user;
    if (indexPath.row >= 0 && static_cast<std::size_t>(indexPath.row) < mUsers.size()) {
        user = mUsers[static_cast<std::size_t>(indexPath.row)];
    }
    if (user && user->userId() != 0) {
        pushUserCenterWithUser(user);
    } else {
        table.deselectRowAtIndexPath(indexPath, true);
    }
}

// ---- scrolling, refresh and load more

void AppraisementListViewController::scrollViewDidScroll(pf::UIScrollView& scrollView) {
    if (mRefreshControl) {
        mRefreshControl->scrollViewDidScroll(&scrollView);
    }
    if (!mLoadMoreButton) {
        return;
    }
    const pf::CGFloat y = scrollView.contentOffset().y;
    if (y + pageHeight() >= scrollView.contentSize().height + kLoadMoreDistance && !mLoadMoreButton->isHidden() &&
        mLoadMoreButton->superview() == mTableView.get()) {
        mLoadMoreButton->sendActionsForControlEvents(pf::UIControlEventTouchUpInside);
    }
}

void AppraisementListViewController::scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView& scrollView, bool) {
    if (mRefreshControl) {
        mRefreshControl->scrollViewDidEndDragging(&scrollView);
    }
}

void AppraisementListViewController::refreshControlDidBeginRefresh(KMRefreshControl&) {
    if (mRequesting) {
        return;
    }
    mCurrentPage = 0;
    requestPage(1);
    if (mRefreshControl && mTableView && mRefreshControl->state() != KMRefreshControl::kStateRefreshing) {
        mRefreshControl->beginRefreshing(mTableView.get());
    }
}

void AppraisementListViewController::clickForMoreButtonPressed() {
    if (mRequesting) {
        return;
    }
    requestPage(mCurrentPage + 1);
    if (mLoadMoreButton) {
        mLoadMoreButton->startAnimating();
    }
}

void AppraisementListViewController::requestPage(std::uint32_t page) {
    mRequesting = true;
    mRequestedPage = page;
    switch (mMode) {
    case Mode::Praisers:
        KXAPI::getPraiseStatisticsWithVideoID(static_cast<std::int32_t>(mTargetId), static_cast<std::int32_t>(page));
        break;
    case Mode::Dislikers:
        KXAPI::getDislikeStatisticsWithVideoID(mTargetId, page);
        break;
    case Mode::UserPraisers:
        KXAPI::getUserPraiseStatisticsWithUserId(mTargetId, page);
        break;
    }
}

// ---- replies

bool AppraisementListViewController::answersRequestOut(const pf::Id& reply) const {
    if (!mRequesting) {
        return false;
    }
    auto response = std::dynamic_pointer_cast<ZRPacketRecvBase>(reply);
    if (!response || !response->outPacket()) {
        return false;
    }
    const auto& request = response->outPacket();
    switch (mMode) {
    case Mode::Praisers: {
        auto sent = std::dynamic_pointer_cast<ZRPacketPraiseStatisticsSend>(request);
        return sent && static_cast<std::uint32_t>(sent->movieId()) == mTargetId && sent->page() == mRequestedPage;
    }
    case Mode::Dislikers: {
        auto sent = std::dynamic_pointer_cast<ZRPacketDislikeStatisticsSend>(request);
        return sent && static_cast<std::uint32_t>(sent->movieId()) == mTargetId && sent->page() == mRequestedPage;
    }
    case Mode::UserPraisers: {
        auto sent = std::dynamic_pointer_cast<ZRPacketUserPraiseStatisticsSend>(request);
        return sent && static_cast<std::uint32_t>(sent->userId()) == mTargetId && sent->page() == mRequestedPage;
    }
    }
    return false;
}

void AppraisementListViewController::stopIndicators() {
    if (mRefreshControl && mTableView) {
        mRefreshControl->stopRefreshing(mTableView.get());
    }
    if (mLoadMoreButton) {
        mLoadMoreButton->stopAnimating();
    }
    mRequesting = false;
}

void AppraisementListViewController::takePage(const pf::Id& reply) {
    if (!answersRequestOut(reply)) {
        return;
    }
    auto response = std::dynamic_pointer_cast<ZRPacketQueryRecordsRecv>(reply);
    std::vector<std::shared_ptr<ZRUser>> users;
    if (response) {
        for (const auto& record : response->records()) {
            if (auto user = std::dynamic_pointer_cast<ZRUser>(record)) {
                users.push_back(user);
            }
        }
    }
    if (!users.empty()) {
        if (mCurrentPage == 0) {
            mUsers = users;
        } else {
            mUsers.insert(mUsers.end(), users.begin(), users.end());
        }
        ++mCurrentPage;
        if (mTableView) {
            mTableView->reloadData();
        }
        if (mRefreshControl) {
            mRefreshControl->updateLastUpdateTime();
        }
        mShowsLoadMore = users.size() >= kPageSize;
    } else {
        mShowsLoadMore = false;
    }
    if (mTableView) {
        mTableView->setTableFooterView(mShowsLoadMore ? mLoadMoreButton : nullptr);
    }
    stopIndicators();
}

void AppraisementListViewController::takeFailure(const pf::Id& reply) {
    if (!answersRequestOut(reply)) {
        return;
    }
    mShowsLoadMore = false;
    if (mTableView) {
        mTableView->setTableFooterView(nullptr);
    }
    stopIndicators();
}

void AppraisementListViewController::onPraiseStatisticsOK(const pf::Id& reply) {
    takePage(reply);
}

void AppraisementListViewController::onPraiseStatisticsFailed(const pf::Id& reply) {
    takeFailure(reply);
}

void AppraisementListViewController::onUserPraiseStatisticsOK(const pf::Id& reply) {
    takePage(reply);
}

void AppraisementListViewController::onUserPraiseStatisticsFailed(const pf::Id& reply) {
    takeFailure(reply);
}

void AppraisementListViewController::avatarDidClickWithUserId(std::uint32_t) {}
