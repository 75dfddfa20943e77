/*
 * Loads a list of users page by page, with mRequest as the gate: while it is set no other request
 * starts. sendRequestForPage sets it, and packetDidReceiveResponse checks the answer against it,
 * hands the page to mControls and then clears it. Creation, refresh and load more all go through
 * that one path and differ in the page they ask for and the indicator they start. mCurrentPage
 * tells how far the list has come, with 0 standing for no page yet.
 */
#include "social/pick/ZRUserPraiseListViewController.h"

#include <cstdio>

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "app/shell/ZRFailureToast.h"
#include "core/commands/ZRPacketQueryRecordsRecv.h"
#include "core/commands/ZRPacketUserPraiseStatisticsSend.h"
#include "core/model/ZRUser.h"
#include "core/network/NFNetworkCenter.h"
#include "platform/foundation/Bundle.h"
#include "social/users/KMUserListCell.h"
#include "widgets/controls/ZRTableView.h"

std::shared_ptr<ZRUserPraiseListViewController>
ZRUserPraiseListViewController::createWithUser(const std::shared_ptr<ZRUser>& user) {
    // The object is owned by a shared_ptr before initWithUser runs, because the first request is
    // given selfRef() as its delegate.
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
    // Has to be set before the request below, which does nothing without a user.
    mUser = user;
    UIViewController_ZR::loadBackBarButtonItem(*this);
    setHidesBottomBarWhenPushed(true);
    // Room for any 64-bit count: two characters, up to 20 digits, the bracket and the end mark
    // make 24. A count of 57 adds " (57)" to the title.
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
    mControls.loadTable(mTableView, bounds(), kRowHeight, false, gScreenBounds.size.width,
                        std::static_pointer_cast<ZRUserPraiseListViewController>(selfRef()));
    mWrapperView->addSubview(mTableView);
}

void ZRUserPraiseListViewController::viewDidAppear(bool animated) {
    ZRViewController::viewDidAppear(animated);
    // Page 1 was requested in initWithUser, before there was a table, so its indicator can't start
    // until now. Once a page has arrived mCurrentPage is past 0, and a load-more request under way
    // doesn't start the header.
    if (mRequest && mCurrentPage == 0) {
        mControls.beginRefreshing(mTableView.get());
    }
}

void ZRUserPraiseListViewController::releaseUI() {
    mControls.releaseTable(mTableView);
    ZRViewController::releaseUI();
}

void ZRUserPraiseListViewController::releaseOthers() {
    // The packet may outlive this screen in the network centre. Its delegate is cleared before the
    // pointer is dropped, so a late answer doesn't come here.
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
    // A cast sideways to another base of this class, hence the dynamic cast.
    request->setDelegate(std::dynamic_pointer_cast<ZRPacketSendDelegate>(selfRef()));
    request->setUserId(static_cast<std::int32_t>(mUser->userId()));
    request->setPageSize(kPageSize);
    request->setPage(static_cast<std::uint32_t>(page));
    // Stored before sending, so that an answer is recognised however soon it comes.
    mRequest = request;
    NFNetworkCenter::sharedCenter()->sendPacket(request);
}

void ZRUserPraiseListViewController::packetDidReceiveResponse(const std::shared_ptr<ZRPacketSendBase>& packet,
                                                              const std::shared_ptr<ZRPacketRecvBase>& response) {
    // Drops answers to anything but the outstanding request, including those that come after
    // releaseOthers.
    if (!mRequest || packet != mRequest) {
        return;
    }
    // Stays empty on failure. A missing response is treated like a refused one, and takePage is
    // called either way so that the indicators stop.
    std::vector<std::shared_ptr<ZRUser>> users;
    if (response && response->status() == 0) {
        users = ZRPacketQueryRecordsRecv::recordsOfClass<ZRUser>(response);
    } else {
        ZRSayListFailure(*this, response);
    }
    // Elsewhere in this class mCurrentPage is written just once, by the reset to 0 on refresh;
    // moving it forward is left to this call.
    mControls.takePage(mTableView.get(), mUsers, std::move(users), mCurrentPage, kPageSize);
    // Cleared after the page is taken in, so a request started from within takePage would still be
    // turned away.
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
    // A row outside the list gives a cell without a user instead of a read past the end: with 20
    // users, row 19 is the last one that finds a user.
    const bool inRows = indexPath.row >= 0 && static_cast<std::size_t>(indexPath.row) < mUsers.size();
    cell->setUser(inRows ? mUsers[static_cast<std::size_t>(indexPath.row)] : nullptr);
    return cell;
}

// ---- scrolling, refresh and load more

void ZRUserPraiseListViewController::scrollViewDidScroll(pf::UIScrollView& scrollView) {
    mControls.scrollViewDidScroll(scrollView, pageHeight());
}

void ZRUserPraiseListViewController::scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView& scrollView, bool) {
    mControls.scrollViewDidEndDragging(scrollView);
}

void ZRUserPraiseListViewController::refreshControlDidBeginRefresh(KMRefreshControl&) {
    // Tested here as well as in sendRequestForPage: otherwise a pull during a load-more request
    // would reset mCurrentPage while that page is still on its way.
    if (mRequest) {
        return;
    }
    mCurrentPage = 0;
    sendRequestForPage(1);
    mControls.beginRefreshing(mTableView.get());
}

void ZRUserPraiseListViewController::clickForMoreButtonPressed() {
    // Without this test the footer would start its indicator for a request that was not sent. With
    // mCurrentPage at 2 the next line asks for page 3.
    if (mRequest) {
        return;
    }
    sendRequestForPage(mCurrentPage + 1);
    mControls.beginLoadingMore();
}

void ZRUserPraiseListViewController::avatarDidClickWithUserId(std::uint32_t) {}
