/*
 * Draws one notice cell a row and carries a swiped delete to the server and back. A committed
 * swipe stores the notice in mDeletingNotice, subscribes to the two delete notifications and only
 * then sends the request; either answer ends in endDelete, which unsubscribes and clears the
 * field. While set, that field bars a second delete and gives the success path the id to look for.
 * Rows are read from mDataSource, but removal goes through mRecordModel.
 */
#include "social/notices/ZRNoticeListView.h"

#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/shell/ZRViewController.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/model/ZRNotice.h"
#include "core/packets/ZRResponseText.h"
#include "platform/foundation/NotificationCenter.h"
#include "social/notices/NoticeCell.h"
#include "widgets/controls/ZRTableView.h"

// No shared pointer to the view can be obtained any more, so the raw address serves as the key.
// This drops the subscriptions of a delete still waiting for its answer.
ZRNoticeListView::~ZRNoticeListView() {
    auto& center = pf::NotificationCenter::defaultCenter();
    center.removeObserver(static_cast<const void*>(this), ZRNotificationName::kDeleteNoticeOK);
    center.removeObserver(static_cast<const void*>(this), ZRNotificationName::kDeleteNoticeFailed);
}

void ZRNoticeListView::configTableView(ZRTableView& tableView) {
    tableView.setRowHeight(kRowHeight);
    tableView.setBackgroundColor(gColorBackground);
    tableView.setSeparatorStyle(pf::UITableViewCellSeparatorStyleNone);
}

std::shared_ptr<pf::UITableViewCell>
ZRNoticeListView::tableViewCellForRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    // Stays null for a row outside the source or a record that is not a ZRNotice, and a cell is
    // asked for all the same: with 20 records, row 20 gets a null notice.
    std::shared_ptr<ZRNotice> notice;
    if (indexPath.row >= 0 && static_cast<std::size_t>(indexPath.row) < mDataSource.size()) {
        notice = std::dynamic_pointer_cast<ZRNotice>(mDataSource[static_cast<std::size_t>(indexPath.row)]);
    }
    return NoticeCell::dequeue(table, mViewController.lock(), notice);
}

std::optional<pf::CGFloat> ZRNoticeListView::tableViewHeightForRowAtIndexPath(pf::UITableView&,
                                                                              const pf::NSIndexPath&) {
    return kRowHeight;
}

bool ZRNoticeListView::tableViewCanEditRowAtIndexPath(pf::UITableView&, const pf::NSIndexPath&) {
    return true;
}

// The editing style is not looked at, so any commit counts as a delete.
void ZRNoticeListView::tableViewCommitEditingStyleForRowAtIndexPath(pf::UITableView&, pf::UITableViewCellEditingStyle,
                                                                    const pf::NSIndexPath& indexPath) {
    if (mDeletingNotice || indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= mDataSource.size()) {
        return;
    }
    auto notice = std::dynamic_pointer_cast<ZRNotice>(mDataSource[static_cast<std::size_t>(indexPath.row)]);
    if (!notice) {
        return;
    }
    if (notice->noticeId() == 0) {
        // Nothing goes to the server for it, so nothing would answer: the row simply stays.
        return;
    }
    if (auto controller = mViewController.lock()) {
        controller->startWaiting();
    }
    // The position at the time of the swipe. endDelete leaves it as it is, so it means something
    // only while mDeletingNotice is set.
    mEditingRow = static_cast<unsigned>(indexPath.row);
    mDeletingNotice = notice;
    // Registered under the view's own pointer, which the destructor removes.
    std::weak_ptr<ZRNoticeListView> weak = std::static_pointer_cast<ZRNoticeListView>(me());
    // Made from a ZRNoticeListView pointer, so its address equals the cast of this by which
    // endDelete and the destructor unsubscribe.
    std::weak_ptr<const void> observer = weak.lock();
    auto& center = pf::NotificationCenter::defaultCenter();
    center.addObserver(observer, ZRNotificationName::kDeleteNoticeOK, nullptr, [weak](const pf::Notification&) {
        if (auto view = weak.lock()) {
            view->onDeleteNoticeOK();
        }
    });
    center.addObserver(observer, ZRNotificationName::kDeleteNoticeFailed, nullptr, [weak](const pf::Notification& note) {
        if (auto view = weak.lock()) {
            view->onDeleteNoticeFailed(note.object());
        }
    });
    // Sent last, so that the notice and both subscriptions are in place however early the answer
    // comes.
    notice->discard();
}

void ZRNoticeListView::tableViewDidSelectRowAtIndexPath(pf::UITableView&, const pf::NSIndexPath&) {}

void ZRNoticeListView::onDeleteNoticeOK() {
    // The records may have been replaced by a refresh since the swipe: the notice leaves by its id.
    if (mDeletingNotice && mRecordModel) {
        // Matches are gathered first and removed afterwards, so no record is taken out during the
        // walk. With ids 7, 9, 9 and 9 deleted, both records of 9 go.
        std::vector<pf::Id> deleted;
        for (const auto& record : mRecordModel->records()) {
            auto listed = std::dynamic_pointer_cast<ZRNotice>(record);
            if (listed && listed->noticeId() == mDeletingNotice->noticeId()) {
                deleted.push_back(record);
            }
        }
        for (const auto& record : deleted) {
            mRecordModel->removeRecord(record);
        }
    }
    endDelete();
}

void ZRNoticeListView::onDeleteNoticeFailed(const pf::Id& reply) {
    endDelete(ZRFailureText(reply));
    // The row, half swiped, comes back as it was.
    if (mTableView) {
        mTableView->reloadData();
    }
}

void ZRNoticeListView::endDelete(const std::optional<std::string>& failure) {
    auto& center = pf::NotificationCenter::defaultCenter();
    center.removeObserver(static_cast<const void*>(this), ZRNotificationName::kDeleteNoticeOK);
    center.removeObserver(static_cast<const void*>(this), ZRNotificationName::kDeleteNoticeFailed);
    // Read before the reset: with no delete out, the host's indicator is left alone.
    const bool wasDeleting = mDeletingNotice != nullptr;
    mDeletingNotice.reset();
    if (auto controller = mViewController.lock(); controller && wasDeleting) {
        if (failure) {
            controller->stopWaitingWithTitle(failure);
        } else {
            controller->stopWaiting();
        }
    }
}
