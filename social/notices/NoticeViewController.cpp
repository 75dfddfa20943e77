/*
 * Runs a paged, editable list of notices whose requests and answers are decoupled: KXAPI sends a
 * request, and the answer comes back as a notification to a handler registered in init.
 * mRequesting closes the way for refresh and load-more until a page handler resets it, and
 * mControls.takePage puts the answer into mAryNotices. A delete works the same way with
 * mEditingRow as its gate and mDeletingNoticeId as the notice meant, and endDelete reopens it on
 * both outcomes. The table methods read mAryNotices by row and check range and null first.
 */
#include "social/notices/NoticeViewController.h"

#include <algorithm>

#include "app/globals/ZRGlobals.h"
#include "app/shell/ZRFailureToast.h"
#include "core/commands/KXAPI.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketQueryRecordsRecv.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRNotice.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/UINavigationController.h"
#include "social/notices/NoticeCell.h"
#include "social/notices/ReplyViewController.h"
#include "widgets/controls/ZRTableView.h"

namespace {

// Equals the smallest content height of a cell, 24, plus kRowExtra, 58. It also serves rows that
// have no notice.
constexpr pf::CGFloat kRowHeight = 82;
// A row: the notice's text and the name, time and margins around it.
constexpr pf::CGFloat kRowExtra = 58;
constexpr std::uint32_t kCommentNoticeType = 3;

} // namespace

NoticeViewController::~NoticeViewController() {
    // Named with the class because virtual calls in a destructor do not reach a derived override
    // anyway; the base versions are called from within.
    NoticeViewController::releaseUI();
    NoticeViewController::releaseOthers();
}

bool NoticeViewController::init() {
    if (!ZRInputBoxViewController::init()) {
        return false;
    }
    setPageHeight(gScreenBounds.size.height - 64);
    setTitle(pf::localizedString("NOTICE_CENTER"));
    setHidesBottomBarWhenPushed(true);
    loadBackBarButtonItem();
    setAutoHidesInputBox(true);
    // Starts closed, so that a pull or a tap cannot ask for a page before viewDidAppear's first
    // request is answered.
    mRequesting = 1;
    mEditingRow = -1;
    // Registered here and not in loadView, which can run again after the views are released and
    // would then register the handlers twice.
    observe(ZRNotificationName::kGetNoticesOK, &NoticeViewController::onNoticesOK);
    observe(ZRNotificationName::kGetNoticesFailed, &NoticeViewController::onNoticesFailed);
    observe(ZRNotificationName::kDeleteNoticeOK, &NoticeViewController::onDeleteNoticeOK);
    observe(ZRNotificationName::kDeleteNoticeFailed, &NoticeViewController::onDeleteNoticeFailed);
    return true;
}

void NoticeViewController::observe(const char* name, void (NoticeViewController::*handler)(const pf::Id&)) {
    // Registered under the controller's own pointer, which the base's teardown removes.
    std::weak_ptr<const void> observer = selfRef();
    // The notification centre keeps the closure, so a strong capture would hold the screen alive.
    // This typed pointer serves the call, the untyped one above identifies the observer.
    std::weak_ptr<NoticeViewController> weak = std::static_pointer_cast<NoticeViewController>(selfRef());
    pf::NotificationCenter::defaultCenter().addObserver(observer, name, nullptr,
                                                        [weak, handler](const pf::Notification& note) {
                                                            if (auto me = weak.lock()) {
                                                                ((*me).*handler)(note.object());
                                                            }
                                                        });
}

// ---- views

void NoticeViewController::loadView() {
    ZRInputBoxViewController::loadView();
    auto self = std::static_pointer_cast<NoticeViewController>(selfRef());
    auto table = tableView();
    if (!table) {
        return;
    }
    table->setRowHeight(kRowHeight);
    table->setBackgroundColor(gColorBackground);
    // The cells draw their own line at the bottom edge.
    table->setSeparatorStyle(pf::UITableViewCellSeparatorStyleNone);
    table->setDataSource(std::static_pointer_cast<pf::UITableViewDataSource>(self));
    table->setDelegate(std::static_pointer_cast<pf::UITableViewDelegate>(self));
    table->setAllowsSelection(true);
    // Made at every load because releaseUI drops them together with the views.
    mControls.makeControls(*table, gScreenBounds.size.width, self, self);
    // Views made again after a memory warning show the footer the list had.
    if (mControls.showsLoadMore()) {
        table->setTableFooterView(mControls.footer());
    }
    activateInput(false);
}

void NoticeViewController::viewWillAppear(bool animated) {
    ZRInputBoxViewController::viewWillAppear(animated);
    // Clears the selection that a comment notice leaves behind when it opens the reply screen.
    if (auto table = tableView()) {
        table->deselectIfNeeded(animated);
    }
}

void NoticeViewController::viewDidAppear(bool animated) {
    ZRInputBoxViewController::viewDidAppear(animated);
    auto user = ZRCoreServices::currentUser();
    // mRequesting is not consulted, as init leaves it at 1 and the first request would otherwise
    // not go out. A later appearance asks again if the list is still empty.
    if (user && user->isAuthorized() && mAryNotices.empty()) {
        // 0 means no page yet, so the next-page sum mCurrentPage + 1 starts at 1.
        mCurrentPage = 0;
        mRequesting = 1;
        mControls.beginRefreshing(tableView().get());
        KXAPI::getNoticesWithPage(1);
    }
    if (user) {
        user->clearNoticeCount();
    }
}

void NoticeViewController::releaseUI() {
    // Only the controls and views go; mAryNotices stays until releaseOthers, so views made again
    // show the same rows.
    mControls.releaseControls();
    ZRInputBoxViewController::releaseUI();
}

void NoticeViewController::releaseOthers() {
    mAryNotices.clear();
    ZRInputBoxViewController::releaseOthers();
}

// ---- table

long NoticeViewController::numberOfSectionsInTableView(pf::UITableView&) {
    return 1;
}

long NoticeViewController::tableViewNumberOfRowsInSection(pf::UITableView&, long) {
    return static_cast<long>(mAryNotices.size());
}

std::shared_ptr<pf::UITableViewCell> NoticeViewController::tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                                          const pf::NSIndexPath& path) {
    // A row outside the list gets a null notice, and with it an empty cell, instead of a read past
    // the vector.
    const bool inRows = path.row >= 0 && static_cast<std::size_t>(path.row) < mAryNotices.size();
    return NoticeCell::dequeue(table, std::static_pointer_cast<ZRViewController>(selfRef()),
                               inRows ? mAryNotices[static_cast<std::size_t>(path.row)] : nullptr);
}

std::optional<pf::CGFloat> NoticeViewController::tableViewHeightForRowAtIndexPath(pf::UITableView&,
                                                                                  const pf::NSIndexPath& path) {
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= mAryNotices.size() ||
        !mAryNotices[static_cast<std::size_t>(path.row)]) {
        return kRowHeight;
    }
    // kRowExtra covers the 30 points above the text, the 16 of the time label and 12 below. A
    // content height of 40 gives 98: the time label runs from 70 to 86.
    return mAryNotices[static_cast<std::size_t>(path.row)]->contentHeight() + kRowExtra;
}

void NoticeViewController::tableViewDidSelectRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& path) {
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= mAryNotices.size()) {
        return;
    }
    // A copy of the pointer, so the notice outlives any change to the list during the calls below.
    const auto notice = mAryNotices[static_cast<std::size_t>(path.row)];
    if (!notice) {
        return;
    }
    if (notice->type() == kCommentNoticeType) {
        // The row stays selected until the list shows again.
        auto screen = ReplyViewController::create(notice);
        if (screen && navigationController()) {
            navigationController()->pushViewController(screen, true);
        }
        return;
    }
    table.deselectRowAtIndexPath(path, true);
    navigateToUserCenterWithUserId(notice->senderId());
}

bool NoticeViewController::tableViewCanEditRowAtIndexPath(pf::UITableView&, const pf::NSIndexPath&) {
    return true;
}

void NoticeViewController::tableViewCommitEditingStyleForRowAtIndexPath(pf::UITableView&,
                                                                        pf::UITableViewCellEditingStyle,
                                                                        const pf::NSIndexPath& path) {
    // One delete at a time: there is room for a single id, and a second swipe would overwrite the
    // one still awaiting its answer.
    if (mEditingRow >= 0 || path.row < 0 || static_cast<std::size_t>(path.row) >= mAryNotices.size()) {
        return;
    }
    const auto notice = mAryNotices[static_cast<std::size_t>(path.row)];
    if (!notice) {
        return;
    }
    startWaiting();
    // Recorded before the request goes out, so the answer finds them set. The notice itself stays
    // in the list until the delete is accepted.
    mEditingRow = static_cast<int>(path.row);
    mDeletingNoticeId = notice->noticeId();
    KXAPI::deleteNoticeWithId(mDeletingNoticeId);
}

// ---- scrolling, refresh and load more

void NoticeViewController::scrollViewDidScroll(pf::UIScrollView& scrollView) {
    mControls.scrollViewDidScroll(scrollView, pageHeight());
}

void NoticeViewController::scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView& scrollView, bool) {
    mControls.scrollViewDidEndDragging(scrollView);
}

void NoticeViewController::refreshControlDidBeginRefresh(KMRefreshControl&) {
    if (mRequesting) {
        return;
    }
    mRequesting = 1;
    mCurrentPage = 0;
    KXAPI::getNoticesWithPage(1);
    mControls.beginRefreshing(tableView().get());
}

void NoticeViewController::clickForMoreButtonPressed() {
    if (mRequesting) {
        return;
    }
    mRequesting = 1;
    // mCurrentPage is not raised here; it is handed to takePage together with the answer.
    KXAPI::getNoticesWithPage(mCurrentPage + 1);
    mControls.beginLoadingMore();
}

// ---- replies

void NoticeViewController::onNoticesOK(const pf::Id& reply) {
    // Only a full page lets a next one be asked for.
    mControls.takePage(tableView().get(), mAryNotices, ZRPacketQueryRecordsRecv::recordsOfClass<ZRNotice>(reply),
                       mCurrentPage, kPageSize);
    // Reset last, so refresh and load-more still return at once while takePage is changing the
    // list.
    mRequesting = 0;
}

void NoticeViewController::onNoticesFailed(const pf::Id& reply) {
    ZRSayListFailure(*this, reply);
    // A failure goes through takePage as an empty page, the same path as an answer, and the reset
    // below lets the user try again.
    mControls.takePage(tableView().get(), mAryNotices, {}, mCurrentPage, kPageSize);
    mRequesting = 0;
}

void NoticeViewController::endDelete(const std::optional<std::string>& failure) {
    // Both are reset before the reload, so a new swipe is accepted from here on. The reload also
    // closes the delete button of a row whose delete was refused.
    mEditingRow = -1;
    mDeletingNoticeId = 0;
    if (auto table = tableView()) {
        table->reloadData();
    }
    if (failure) {
        stopWaitingWithTitle(failure);
    } else {
        stopWaiting();
    }
}

void NoticeViewController::onDeleteNoticeOK(const pf::Id&) {
    // The list may have been replaced by a refresh since the swipe: the notice leaves by its id, not by its row.
    if (mEditingRow >= 0) {
        const std::uint32_t deleted = mDeletingNoticeId;
        std::erase_if(mAryNotices, [deleted](const std::shared_ptr<ZRNotice>& notice) {
            return notice && notice->noticeId() == deleted;
        });
    }
    endDelete();
}

void NoticeViewController::onDeleteNoticeFailed(const pf::Id& reply) {
    // The list is left untouched; endDelete closes the waiting indicator with this text.
    endDelete(ZRFailureText(reply));
}
