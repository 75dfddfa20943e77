/*
 * Lists the users someone follows, or that person's fans, page by page. The first page is
 * requested in initWithUser(), before a table exists; refreshing and the footer button request
 * further pages, and packetDidReceiveResponse() takes each reply in. mRequest marks the request
 * under way and bars a second one until its reply has been handled. mCurrentPage is 0 at a
 * refresh, and the footer button asks for the page after it.
 */
#include "social/users/FollowFansViewController.h"

#include <cstdio>

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "app/shell/ZRFailureToast.h"
#include "core/commands/ZRPacketFansListSend.h"
#include "core/commands/ZRPacketFollowListSend.h"
#include "core/commands/ZRPacketQueryRecordsRecv.h"
#include "core/location/ZRLocationManager.h"
#include "core/model/ZRUser.h"
#include "core/network/NFNetworkCenter.h"
#include "platform/foundation/Bundle.h"
#include "social/users/KMUserListCell.h"
#include "widgets/controls/ZRTableView.h"

// The screen has to be owned by a shared pointer before initWithUser() runs, because the first
// request takes its delegate from selfRef().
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
    // The user and the list kind are stored first, as updateTitle() and sendRequestForPage() read
    // them. The title shows the count from the user's record until a reply brings the total.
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
        // A request still under way may outlive the screen, so its delegate is cleared first.
        mRequest->setDelegate(nullptr);
        mRequest.reset();
    }
    releaseUI();
}

void FollowFansViewController::updateTitle(std::uint32_t count) {
    // The longest text, " (4294967295)", takes 13 characters and the terminator, well within the
    // buffer. The cast makes the argument match %lu on every platform.
    char text[32];
    std::snprintf(text, sizeof text, " (%lu)", static_cast<unsigned long>(count));
    setTitle(pf::localizedString(mIsFollow ? "FOLLOW" : "FANS") + text);
}

void FollowFansViewController::loadView() {
    ZRViewController::loadView();
    // loadTable() sets mTableView, so the lines that use the table have to follow it.
    mControls.loadTable(mTableView, bounds(), kRowHeight, true, gScreenBounds.size.width,
                        std::static_pointer_cast<FollowFansViewController>(selfRef()));
    // The button stays the footer, hidden after a short page (the other user lists take it out).
    mControls.loadMoreButton()->setHidden(true);
    mTableView->setTableFooterView(mControls.footer());
    mWrapperView->addSubview(mTableView);
}

void FollowFansViewController::releaseUI() {
    mControls.releaseTable(mTableView);
    ZRViewController::releaseUI();
}

void FollowFansViewController::viewWillAppear(bool animated) {
    ZRViewController::viewWillAppear(animated);
    if (!mTableView) {
        return;
    }
    // A row that opened a user centre stays selected while that screen is up; it is deselected
    // here on the return.
    if (auto selected = mTableView->indexPathForSelectedRow()) {
        mTableView->deselectRowAtIndexPath(*selected, animated);
    }
    // The request from initWithUser() started without a table to show progress on, so the
    // indicator starts here if the first page is still awaited.
    if (mRequest && mCurrentPage == 0) {
        mControls.beginRefreshing(mTableView.get());
    }
}

void FollowFansViewController::sendRequestForPage(std::uint32_t page) {
    // Calls made while a request is under way are dropped, not queued.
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
    // The request is recorded before it is sent, because packetDidReceiveResponse() accepts only a
    // reply whose packet equals mRequest.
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
    // For a user without an id no screen opens, so viewWillAppear() would not follow to clear the
    // selection and it is cleared at once.
    if (user && user->userId() != 0) {
        navigateToUserCenterWithUserId(user->userId());
    } else {
        table.deselectRowAtIndexPath(indexPath, true);
    }
}

void FollowFansViewController::scrollViewDidScroll(pf::UIScrollView& scrollView) {
    mControls.scrollViewDidScroll(scrollView, pageHeight());
}

void FollowFansViewController::scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView& scrollView, bool) {
    mControls.scrollViewDidEndDragging(scrollView);
}

void FollowFansViewController::refreshControlDidBeginRefresh(KMRefreshControl&) {
    if (mRequest) {
        return;
    }
    // Page 0 marks a fresh start. The rows already shown are not cleared here, so the list stays
    // filled while page 1 is on its way.
    mCurrentPage = 0;
    sendRequestForPage(1);
    mControls.beginRefreshing(mTableView.get());
}

void FollowFansViewController::clickForMoreButtonPressed() {
    if (mRequest) {
        return;
    }
    sendRequestForPage(mCurrentPage + 1);
    mControls.beginLoadingMore();
}

void FollowFansViewController::packetDidReceiveResponse(const std::shared_ptr<ZRPacketSendBase>& packet,
                                                        const std::shared_ptr<ZRPacketRecvBase>& response) {
    // A reply to any packet other than the current request is ignored.
    if (!mRequest || packet != mRequest) {
        return;
    }
    auto reply = std::dynamic_pointer_cast<ZRPacketQueryRecordsRecv>(response);
    auto users = ZRPacketQueryRecordsRecv::recordsOfClass<ZRUser>(response);
    // A successful reply without users changes neither rows nor title and shows no message; the
    // failure message is for a missing response or a status other than 0.
    if (reply && reply->status() == 0 && !users.empty()) {
        updateTitle(reply->totalCount());
        KMPagedListControls::appendPage(mArrayUsers, std::move(users), mCurrentPage);
        mControls.didTakeRows(mTableView.get());
    } else if (!response || response->status() != 0) {
        ZRSayListFailure(*this, response);
    }
    // The count is taken from the raw records, as the users may have been moved into the list by
    // now. A page of kPageSize records keeps the button visible, since more may follow; one record
    // fewer hides it, and so does a failure.
    const std::size_t received = reply ? reply->records().size() : 0;
    if (auto* more = mControls.loadMoreButton()) {
        more->setHidden(received < kPageSize);
    }
    mControls.stopIndicators(mTableView.get());
    mRequest->setDelegate(nullptr);
    // Releasing the request comes last and lets the next refresh or page through.
    mRequest.reset();
}
