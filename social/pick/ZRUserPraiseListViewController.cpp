#include "social/pick/ZRUserPraiseListViewController.h"

#include <cstdio>

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "core/commands/ZRPacketQueryRecordsRecv.h"
#include "core/commands/ZRPacketUserPraiseStatisticsSend.h"
#include "core/model/ZRUser.h"
#include "core/network/NFNetworkCenter.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/kit/UIControl.h"
#include "social/users/KMUserListCell.h"
#include "widgets/controls/ZRTableView.h"

namespace {

constexpr pf::CGFloat kRefreshControlHeight = 65;
constexpr pf::CGFloat kLoadMoreButtonHeight = 60;
// How far past the end of the rows a scroll fires the load-more button.
constexpr pf::CGFloat kLoadMoreOvershoot = 16;

} // namespace

std::shared_ptr<ZRUserPraiseListViewController>
ZRUserPraiseListViewController::createWithUser(const std::shared_ptr<ZRUser>& user) {
    auto screen = std::make_shared<ZRUserPraiseListViewController>();
    if (!screen->initWithUser(user)) {
        return nullptr;
    }
    return screen;
}

bool ZRUserPraiseListViewController::initWithUser(const std::shared_ptr<ZRUser>& user) {
    if (!user || !ZRViewController::init()) {
        return false;
    }
    mUser = user;
    UIViewController_ZR::loadBackBarButtonItem(*this);
    setHidesBottomBarWhenPushed(true);
    char count[32];
    std::snprintf(count, sizeof count, " (%lu)", static_cast<unsigned long>(user->praiseCount()));
    setTitle(pf::localizedString("PRAISE") + count);
    sendRequestForPage(mCurrentPage + 1);
    return true;
}

ZRUserPraiseListViewController::~ZRUserPraiseListViewController() {
    ZRUserPraiseListViewController::releaseUI();
    ZRUserPraiseListViewController::releaseOthers();
}

// ---- views

void ZRUserPraiseListViewController::loadView() {
    ZRViewController::loadView();
    if (!mTableView) {
        auto self = std::static_pointer_cast<ZRUserPraiseListViewController>(selfRef());
        const pf::CGFloat width = gScreenBounds.size.width;
        mTableView = ZRTableView::create(bounds(), pf::UITableViewStylePlain);
        mTableView->setRowHeight(kRowHeight);
        mTableView->setBackgroundColor(gColorBackground);
        mTableView->setSeparatorStyle(pf::UITableViewCellSeparatorStyleSingleLine);
        mTableView->setSeparatorColor(gColorSeparator);
        mTableView->setDataSource(std::static_pointer_cast<pf::UITableViewDataSource>(self));
        mTableView->setDelegate(std::static_pointer_cast<pf::UITableViewDelegate>(self));
        mTableView->setAllowsSelection(false);
        mTableView->setAutoresizingMask(pf::UIViewAutoresizingNone);

        mRefreshControl =
            KMRefreshControl::create(pf::CGRectMake(0, -kRefreshControlHeight, width, kRefreshControlHeight));
        mRefreshControl->setDelegate(std::static_pointer_cast<KMRefreshControlDelegate>(self));
        mTableView->addSubview(mRefreshControl);

        mLoadMoreButton = KMLoadMoreButton::create(pf::CGRectMake(0, 0, width, kLoadMoreButtonHeight));
        mLoadMoreButton->setDelegate(std::static_pointer_cast<ClickForMoreViewDelegate>(self));
    }
    mWrapperView->addSubview(mTableView);
}

void ZRUserPraiseListViewController::viewDidAppear(bool animated) {
    ZRViewController::viewDidAppear(animated);
    if (mRequest && mCurrentPage == 0 && mRefreshControl && mTableView) {
        mRefreshControl->beginRefreshing(mTableView.get());
    }
}

void ZRUserPraiseListViewController::releaseUI() {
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

void ZRUserPraiseListViewController::releaseOthers() {
    if (mRequest) {
        mRequest->setDelegate(nullptr);
        mRequest.reset();
    }
    mUsers.clear();
    ZRViewController::releaseOthers();
}

// ---- requests

void ZRUserPraiseListViewController::sendRequestForPage(int page) {
    if (mRequest || !mUser) {
        return;
    }
    auto request = ZRPacketUserPraiseStatisticsSend::create();
    request->setDelegate(std::dynamic_pointer_cast<ZRPacketSendDelegate>(selfRef()));
    request->setUserId(static_cast<std::int32_t>(mUser->userId()));
    request->setPageSize(kPageSize);
    request->setPage(static_cast<std::uint32_t>(page));
    mRequest = request;
    NFNetworkCenter::sharedCenter()->sendPacket(request);
}

void ZRUserPraiseListViewController::packetDidReceiveResponse(const std::shared_ptr<ZRPacketSendBase>& packet,
                                                              const std::shared_ptr<ZRPacketRecvBase>& response) {
    if (!mRequest || packet != mRequest) {
        return;
    }
    auto reply = std::dynamic_pointer_cast<ZRPacketQueryRecordsRecv>(response);
    std::vector<std::shared_ptr<ZRUser>> users;
    if (reply && reply->status() == 0) {
        for (const auto& record : reply->records()) {
            if (auto user = std::dynamic_pointer_cast<ZRUser>(record)) {
                users.push_back(user);
            }
        }
    }
    if (!users.empty()) {
        ++mCurrentPage;
        const bool full = users.size() >= kPageSize;
        if (mCurrentPage == 1) {
            mUsers = std::move(users);
        } else {
            mUsers.insert(mUsers.end(), users.begin(), users.end());
        }
        if (mTableView) {
            mTableView->reloadData();
            mTableView->setTableFooterView(full ? mLoadMoreButton : nullptr);
        }
        if (mRefreshControl) {
            mRefreshControl->updateLastUpdateTime();
        }
    } else if (mTableView) {
        mTableView->setTableFooterView(nullptr);
    }
    if (mRefreshControl && mTableView) {
        mRefreshControl->stopRefreshing(mTableView.get());
    }
    if (mLoadMoreButton) {
        mLoadMoreButton->stopAnimating();
    }
    mRequest->setDelegate(nullptr);
    mRequest.reset();
}

// ---- table

long ZRUserPraiseListViewController::numberOfSectionsInTableView(pf::UITableView&) {
    return 1;
}

long ZRUserPraiseListViewController::tableViewNumberOfRowsInSection(pf::UITableView&, long) {
    return static_cast<long>(mUsers.size());
}

std::shared_ptr<pf::UITableViewCell>
ZRUserPraiseListViewController::tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                               const pf::NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<KMUserListCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = KMUserListCell::create(kCellIdentifier, KMUserListCell::kDisplayModeAgeAndPlace);
    }
    if (!cell) {
        return nullptr;
    }
    const bool inRows = indexPath.row >= 0 && static_cast<std::size_t>(indexPath.row) < mUsers.size();
    cell->setUser(inRows ? mUsers[static_cast<std::size_t>(indexPath.row)] : nullptr);
    return cell;
}

// ---- scrolling, refresh and load more

void ZRUserPraiseListViewController::scrollViewDidScroll(pf::UIScrollView& scrollView) {
    if (mRefreshControl) {
        mRefreshControl->scrollViewDidScroll(&scrollView);
    }
    if (!mLoadMoreButton || mLoadMoreButton->isHidden() || !mLoadMoreButton->superview()) {
        return;
    }
    if (scrollView.contentOffset().y + pageHeight() >= scrollView.contentSize().height + kLoadMoreOvershoot) {
        mLoadMoreButton->sendActionsForControlEvents(pf::UIControlEventTouchUpInside);
    }
}

void ZRUserPraiseListViewController::scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView& scrollView, bool) {
    if (mRefreshControl) {
        mRefreshControl->scrollViewDidEndDragging(&scrollView);
    }
}

void ZRUserPraiseListViewController::refreshControlDidBeginRefresh(KMRefreshControl&) {
    if (mRequest) {
        return;
    }
    mCurrentPage = 0;
    sendRequestForPage(1);
    if (mRefreshControl && mTableView) {
        mRefreshControl->beginRefreshing(mTableView.get());
    }
}

void ZRUserPraiseListViewController::clickForMoreButtonPressed() {
    if (mRequest) {
        return;
    }
    sendRequestForPage(mCurrentPage + 1);
    if (mLoadMoreButton) {
        mLoadMoreButton->startAnimating();
    }
}

void ZRUserPraiseListViewController::avatarDidClickWithUserId(std::uint32_t) {}
