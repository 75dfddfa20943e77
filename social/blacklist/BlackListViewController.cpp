/*
 * Keeps a paged list of blocked users and lets a row be swiped to unblock its user. Requests go
 * out through KXAPI and their results come back as notifications, which the handlers at the end
 * apply to the rows. Two independent locks steer this: mRequesting admits one page request at a
 * time, and mRelievingUserId one unblock request. Each is set before its request is sent and
 * cleared when its reply has been handled, whether that succeeded or failed. The rows and the page
 * number outlive the views, so replies can be taken while no table exists.
 */
#include "social/blacklist/BlackListViewController.h"

#include <algorithm>

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "app/shell/ZRFailureToast.h"
#include "core/commands/KXAPI.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketQueryRecordsRecv.h"
#include "core/model/ZRUser.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "social/blacklist/BlackListCell.h"
#include "widgets/controls/ZRTableView.h"

namespace {

constexpr const char* kCellIdentifier = "CellIdentifier";

} // namespace

// The call names its class because a destructor runs this class's version, never that of a derived
// class.
BlackListViewController::~BlackListViewController() {
    BlackListViewController::releaseUI();
}

bool BlackListViewController::init() {
    if (!ZRViewController::init()) {
        return false;
    }
    setTitle(pf::localizedString("BLACK_LIST"));
    UIViewController_ZR::loadBackBarButtonItem(*this);
    setHidesBottomBarWhenPushed(true);

    // Registered under the controller's own pointer, which the base's teardown removes.
    std::weak_ptr<const void> observer = selfRef();
    // The handlers hold the controller weakly, so registering them does not keep it alive, and a
    // reply that comes after its end is dropped.
    std::weak_ptr<BlackListViewController> weak = std::static_pointer_cast<BlackListViewController>(selfRef());
    auto& center = pf::NotificationCenter::defaultCenter();
    center.addObserver(observer, ZRNotificationName::kBlackListOK, nullptr, [weak](const pf::Notification& note) {
        if (auto me = weak.lock()) {
            me->onBlackListOK(note.object());
        }
    });
    center.addObserver(observer, ZRNotificationName::kBlackListFailed, nullptr, [weak](const pf::Notification& note) {
        if (auto me = weak.lock()) {
            me->onBlackListFailed(note.object());
        }
    });
    center.addObserver(observer, ZRNotificationName::kCancelBlackListOK, nullptr, [weak](const pf::Notification&) {
        if (auto me = weak.lock()) {
            me->onCancelBlackListOK();
        }
    });
    center.addObserver(observer, ZRNotificationName::kCancelBlackListFailed, nullptr,
                       [weak](const pf::Notification& note) {
                           if (auto me = weak.lock()) {
                               me->onCancelBlackListFailed(note.object());
                           }
                       });
    // The first page is requested here, before the table is built, and after the observers are in
    // place so that its reply has a receiver. The flag turns away a refresh or load-more in the
    // meantime.
    mRequesting = true;
    KXAPI::getBlackListWithPage(1);
    return true;
}

// ---- views

void BlackListViewController::loadView() {
    ZRViewController::loadView();
    mControls.loadTable(mTableView, bounds(), kRowHeight, false, bounds().size.width,
                        std::static_pointer_cast<BlackListViewController>(selfRef()));
    mControls.updateFooter(mTableView.get());
    mWrapperView->addSubview(mTableView);
}

void BlackListViewController::viewDidAppear(bool animated) {
    ZRViewController::viewDidAppear(animated);
    // A request that is out at page 0 is one for page 1. The one sent by init started without a
    // table, so its refresh indicator is started here. A request for a later page does not pass
    // this test.
    if (mRequesting && mCurrentPage == 0) {
        mControls.beginRefreshing(mTableView.get());
    }
}

void BlackListViewController::releaseUI() {
    // Only the views go. The rows, the page number and both locks stay for a table built later.
    mControls.releaseTable(mTableView);
    ZRViewController::releaseUI();
}

void BlackListViewController::avatarDidClickWithUserInfo(const std::shared_ptr<ZRUser>& user) {
    pushUserCenterWithUser(user);
}

// ---- table

long BlackListViewController::tableViewNumberOfRowsInSection(pf::UITableView&, long) {
    return static_cast<long>(mAryBlackList.size());
}

std::shared_ptr<pf::UITableViewCell>
BlackListViewController::tableViewCellForRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    // The cast gives null both when no cell is free for reuse and when the free one is of another
    // class; a new cell is made in either case.
    auto cell = std::dynamic_pointer_cast<BlackListCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = BlackListCell::create(kCellIdentifier, std::static_pointer_cast<ZRViewController>(selfRef()));
    }
    if (!cell) {
        return nullptr;
    }
    // The sign is tested before the cast, which would turn a negative row into a huge index. A row
    // outside the list gets a null user, which empties a reused cell instead of leaving its former
    // user on show.
    const bool inRows = indexPath.row >= 0 && static_cast<std::size_t>(indexPath.row) < mAryBlackList.size();
    cell->setUser(inRows ? mAryBlackList[static_cast<std::size_t>(indexPath.row)] : nullptr);
    return cell;
}

std::optional<pf::CGFloat> BlackListViewController::tableViewHeightForRowAtIndexPath(pf::UITableView&,
                                                                                     const pf::NSIndexPath&) {
    return kRowHeight;
}

bool BlackListViewController::tableViewCanEditRowAtIndexPath(pf::UITableView&, const pf::NSIndexPath&) {
    return true;
}

std::optional<std::string>
BlackListViewController::tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(pf::UITableView&,
                                                                                    const pf::NSIndexPath&) {
    return pf::localizedString("RELIEVE");
}

void BlackListViewController::tableViewCommitEditingStyleForRowAtIndexPath(pf::UITableView&,
                                                                           pf::UITableViewCellEditingStyle,
                                                                           const pf::NSIndexPath& indexPath) {
    startWaiting();
    if (mRelievingUserId || indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= mAryBlackList.size()) {
        // One relieve at a time: the indicator closes when the one out ends.
        return;
    }
    const auto& user = mAryBlackList[static_cast<std::size_t>(indexPath.row)];
    if (!user) {
        // No request goes out for an entry without a user, so no reply would come to close the
        // indicator.
        stopWaiting();
        return;
    }
    // Noted before the request is sent, because the success handler takes the user to remove from
    // here and not from the reply.
    mRelievingUserId = user->userId();
    KXAPI::cancelBlackListWithUserId(user->userId());
}

// ---- scrolling, refresh and load more

void BlackListViewController::scrollViewDidScroll(pf::UIScrollView& scrollView) {
    mControls.scrollViewDidScroll(scrollView, pageHeight());
}

void BlackListViewController::scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView& scrollView, bool) {
    mControls.scrollViewDidEndDragging(scrollView);
}

void BlackListViewController::refreshControlDidBeginRefresh(KMRefreshControl&) {
    if (mRequesting) {
        return;
    }
    mRequesting = true;
    // Puts the page number back to where it was before the first load, so that the reply is handed
    // to takePage as a first page. The present rows are not cleared here and stay visible while
    // the request is out.
    mCurrentPage = 0;
    KXAPI::getBlackListWithPage(1);
    mControls.beginRefreshing(mTableView.get());
}

void BlackListViewController::clickForMoreButtonPressed() {
    if (mRequesting) {
        return;
    }
    mRequesting = true;
    // With mCurrentPage at 2, this asks for page 3. The number itself is not advanced here; it
    // goes to takePage when the reply arrives.
    KXAPI::getBlackListWithPage(static_cast<std::int32_t>(mCurrentPage + 1));
    mControls.beginLoadingMore();
}

// ---- replies

void BlackListViewController::onBlackListOK(const pf::Id& reply) {
    mControls.takePage(mTableView.get(), mAryBlackList, ZRPacketQueryRecordsRecv::recordsOfClass<ZRUser>(reply),
                       mCurrentPage, kPageSize);
    // Cleared last, so that a load-more or refresh set off while the table takes the page is still
    // turned away.
    mRequesting = false;
}

void BlackListViewController::onBlackListFailed(const pf::Id& reply) {
    ZRSayListFailure(*this, reply);
    // A failure ends along the same path as a success, with an empty page in place of the users.
    mControls.takePage(mTableView.get(), mAryBlackList, {}, mCurrentPage, kPageSize);
    mRequesting = false;
}

void BlackListViewController::onCancelBlackListOK() {
    if (mRelievingUserId) {
        // A page reply may have moved or replaced the rows since the swipe: the user leaves by id.
        const std::uint32_t userId = *mRelievingUserId;
        // The user is marked before the rows are erased, since the list is where the object is
        // found by its id.
        for (const auto& user : mAryBlackList) {
            if (user && user->userId() == userId) {
                // Every screen that shows the user may follow it again.
                user->setBlackListed(false);
                break;
            }
        }
        // Takes out every row with this id, should the user be listed more than once. Entries
        // without a user are left alone.
        std::erase_if(mAryBlackList,
                      [userId](const std::shared_ptr<ZRUser>& user) { return user && user->userId() == userId; });
        // The reply may come while the views are released; the list is then already right for the
        // next table.
        if (mTableView) {
            mTableView->reloadData();
        }
    }
    mRelievingUserId.reset();
    stopWaiting();
}

void BlackListViewController::onCancelBlackListFailed(const pf::Id& reply) {
    // Clearing the id lets the next swipe send a request again. The rows need no repair, because a
    // user leaves them only on success.
    mRelievingUserId.reset();
    stopWaitingWithTitle(ZRFailureText(reply));
}
