#include "social/users/FollowFansViewController.h"

#include <cstdio>

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "core/commands/ZRPacketFansListSend.h"
#include "core/commands/ZRPacketFollowListSend.h"
#include "core/commands/ZRPacketQueryRecordsRecv.h"
#include "core/location/ZRLocationManager.h"
#include "core/model/ZRUser.h"
#include "core/network/NFNetworkCenter.h"
#include "platform/foundation/Bundle.h"
#include "social/users/KMUserListCell.h"
#include "widgets/controls/ZRTableView.h"

namespace {

// How far past the end of the rows a scroll fires the load-more button.
constexpr pf::CGFloat kLoadMoreOvershoot = 16;

} // namespace

std::shared_ptr<FollowFansViewController> FollowFansViewController::createWithUser(const std::shared_ptr<ZRUser>& user,
                                                                                   bool isFollow) {
    auto screen = std::make_shared<FollowFansViewController>();
    if (!screen->initWithUser(user, isFollow)) {
        return nullptr;
    }
    return screen;
}

bool FollowFansViewController::initWithUser(const std::shared_ptr<ZRUser>& user, bool isFollow) {
    if (!user || !ZRViewController::init()) {
        return false;
    }
    mUser = user;
    mIsFollow = isFollow;
    UIViewController_ZR::loadBackBarButtonItem(*this);
    setHidesBottomBarWhenPushed(true);
    updateTitle(isFollow ? user->followCount() : user->fansCount());
    sendRequestForPage(1);
    return true;
}

FollowFansViewController::~FollowFansViewController() {
    if (mRequest) {
        mRequest->setDelegate(nullptr);
        mRequest.reset();
    }
    releaseUI();
}

void FollowFansViewController::updateTitle(std::uint32_t count) {
    char text[32];
    std::snprintf(text, sizeof text, " (%lu)", static_cast<unsigned long>(count));
    setTitle(pf::localizedString(mIsFollow ? "FOLLOW" : "FANS") + text);
}

void FollowFansViewController::loadView() {
    ZRViewController::loadView();
    auto me = std::static_pointer_cast<FollowFansViewController>(selfRef());
    const pf::CGFloat width = gScreenBounds.size.width;

    mTableView = ZRTableView::create(bounds(), pf::UITableViewStylePlain);
    mTableView->setBackgroundColor(gColorBackground);
    mTableView->setSeparatorColor(gColorSeparator);
    mTableView->setRowHeight(kRowHeight);
    mTableView->setDataSource(std::static_pointer_cast<pf::UITableViewDataSource>(me));
    mTableView->setDelegate(std::static_pointer_cast<pf::UITableViewDelegate>(me));

    mRefreshControl = KMRefreshControl::create(pf::CGRectMake(0, -65, width, 65));
    mRefreshControl->setDelegate(std::static_pointer_cast<KMRefreshControlDelegate>(me));
    mTableView->addSubview(mRefreshControl);

    mLoadMoreButton = KMLoadMoreButton::create(pf::CGRectMake(0, 0, width, 60));
    mLoadMoreButton->setDelegate(std::static_pointer_cast<ClickForMoreViewDelegate>(me));
    mLoadMoreButton->setHidden(true);
    mTableView->setTableFooterView(mLoadMoreButton);

    mWrapperView->addSubview(mTableView);
}

void FollowFansViewController::releaseUI() {
    if (mTableView) {
        mTableView->setDataSource(nullptr);
        mTableView->setDelegate(nullptr);
    }
    if (mRefreshControl) {
        mRefreshControl->setDelegate(nullptr);
    }
    if (mLoadMoreButton) {
        mLoadMoreButton->setDelegate(nullptr);
    }
    mTableView.reset();
    mRefreshControl.reset();
    mLoadMoreButton.reset();
    ZRViewController::releaseUI();
}

void FollowFansViewController::viewWillAppear(bool animated) {
    ZRViewController::viewWillAppear(animated);
    if (!mTableView) {
        return;
    }
    if (auto selected = mTableView->indexPathForSelectedRow()) {
        mTableView->deselectRowAtIndexPath(*selected, animated);
    }
    if (mRequest && mCurrentPage == 0 && mRefreshControl) {
        mRefreshControl->beginRefreshing(mTableView.get());
    }
}

void FollowFansViewController::sendRequestForPage(std::uint32_t page) {
    if (mRequest || !mUser) {
        return;
    }
    std::shared_ptr<ZRPacketQueryRecordsSend> request;
    if (mIsFollow) {
        auto follow = ZRPacketFollowListSend::create();
        follow->setUserId(mUser->userId());
        request = follow;
    } else {
        auto fans = ZRPacketFansListSend::create();
        fans->setUserId(mUser->userId());
        request = fans;
    }
    request->setDelegate(std::dynamic_pointer_cast<ZRPacketSendDelegate>(selfRef()));
    if (auto location = ZRLocationManager::sharedManager()) {
        request->setCoordinate(location->latestLocation().validOrZero());
    }
    request->setPage(page);
    request->setPageSize(kPageSize);
    mRequest = request;
    NFNetworkCenter::sharedCenter()->sendPacket(request);
}

long FollowFansViewController::tableViewNumberOfRowsInSection(pf::UITableView&, long) {
    return static_cast<long>(mArrayUsers.size());
}

std::shared_ptr<pf::UITableViewCell>
FollowFansViewController::tableViewCellForRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<KMUserListCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = KMUserListCell::create(kCellIdentifier, KMUserListCell::kDisplayModeAgeAndPlace);
    }
    if (indexPath.row >= 0 && static_cast<std::size_t>(indexPath.row) < mArrayUsers.size()) {
        cell->setUser(mArrayUsers[static_cast<std::size_t>(indexPath.row)]);
    }
    return cell;
}

void FollowFansViewController::tableViewDidSelectRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) {
    std::shared_ptr<ZRUser> user;
    if (indexPath.row >= 0 && static_cast<std::size_t>(indexPath.row) < mArrayUsers.size()) {
        user = mArrayUsers[static_cast<std::size_t>(indexPath.row)];
    }
    if (user && user->userId() != 0) {
        navigateToUserCenterWithUserId(user->userId());
    } else {
        table.deselectRowAtIndexPath(indexPath, true);
    }
}

void FollowFansViewController::scrollViewDidScroll(pf::UIScrollView& scrollView) {
    if (mRefreshControl) {
        mRefreshControl->scrollViewDidScroll(&scrollView);
    }
    if (!mLoadMoreButton || mLoadMoreButton->isHidden() || mLoadMoreButton->superview() != mTableView.get()) {
        return;
    }
    if (scrollView.contentOffset().y + pageHeight() >= scrollView.contentSize().height + kLoadMoreOvershoot) {
        mLoadMoreButton->sendActionsForControlEvents(pf::UIControlEventTouchUpInside);
    }
}

void FollowFansViewController::scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView& scrollView, bool) {
    if (mRefreshControl) {
        mRefreshControl->scrollViewDidEndDragging(&scrollView);
    }
}

void FollowFansViewController::refreshControlDidBeginRefresh(KMRefreshControl&) {
    if (mRequest) {
        return;
    }
    mCurrentPage = 0;
    sendRequestForPage(1);
    if (mRefreshControl && mTableView) {
        mRefreshControl->beginRefreshing(mTableView.get());
    }
}

void FollowFansViewController::clickForMoreButtonPressed() {
    if (mRequest) {
        return;
    }
    sendRequestForPage(mCurrentPage + 1);
    if (mLoadMoreButton) {
        mLoadMoreButton->startAnimating();
    }
}

void FollowFansViewController::packetDidReceiveResponse(const std::shared_ptr<ZRPacketSendBase>& packet,
                                                        const std::shared_ptr<ZRPacketRecvBase>& response) {
    if (!mRequest || packet != mRequest) {
        return;
    }
    auto reply = std::dynamic_pointer_cast<ZRPacketQueryRecordsRecv>(response);
    std::vector<std::shared_ptr<ZRUser>> users;
    if (reply) {
        for (const auto& record : reply->records()) {
            if (auto user = std::dynamic_pointer_cast<ZRUser>(record)) {
                users.push_back(user);
            }
        }
    }
    const bool succeeded = reply && reply->status() == 0 && !users.empty();
    if (succeeded) {
        updateTitle(reply->totalCount());
        const bool firstPage = mCurrentPage == 0;
        ++mCurrentPage;
        if (firstPage) {
            mArrayUsers = std::move(users);
        } else {
            mArrayUsers.insert(mArrayUsers.end(), users.begin(), users.end());
        }
        if (mTableView) {
            mTableView->reloadData();
        }
        if (mRefreshControl) {
            mRefreshControl->updateLastUpdateTime();
        }
    }
    const std::size_t received = reply ? reply->records().size() : 0;
    if (mLoadMoreButton) {
        mLoadMoreButton->setHidden(received < kPageSize);
        mLoadMoreButton->stopAnimating();
    }
    if (mRefreshControl && mTableView) {
        mRefreshControl->stopRefreshing(mTableView.get());
    }
    mRequest->setDelegate(nullptr);
    mRequest.reset();
}
