/*
 * Lists the blocked users in rows of one height and takes one off the black list when its swipe
 * button is confirmed. The confirm raises the waiting indicator, and relieveUserAtIndex()
 * registers for the two reply names, remembers the user and the packet, and sends it. The answer
 * comes back as a notification or, when it cannot be read, through packetDidReceiveResponse(), and
 * each route finishes in endRelieve(). Rows are read from mDataSource, while a success removes the
 * user from mRecordModel.
 */
#include "social/blacklist/ZRBlackListView.h"

#include "app/globals/ZRGlobals.h"
#include "app/shell/ZRViewController.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketCancelBlackListSend.h"
#include "core/model/ZRUser.h"
#include "core/network/NFNetworkCenter.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "social/blacklist/BlackListCell.h"
#include "widgets/controls/ZRTableView.h"

// Ends the relieve out, whatever its answer: the replies are no longer heard and the waiting indicator closes.
void ZRBlackListView::endRelieve() {
    auto& center = pf::NotificationCenter::defaultCenter();
    // The key has to be the address of the ZRBlackListView object itself, as in
    // relieveUserAtIndex(), which converts a ZRBlackListView pointer. The class has two bases, so
    // a pointer to one of them could hold another address and match nothing.
    center.removeObserver(static_cast<const void*>(this), ZRNotificationName::kCancelBlackListOK);
    center.removeObserver(static_cast<const void*>(this), ZRNotificationName::kCancelBlackListFailed);
    mRelieveRequest.reset();
    // Clearing the user lets the next relieve start, since relieveUserAtIndex() refuses while one
    // is set.
    mRelievingUser = nullptr;
    if (auto controller = mViewController.lock()) {
        controller->stopWaiting();
    }
}

void ZRBlackListView::configTableView(ZRTableView& tableView) {
    tableView.setRowHeight(kRowHeight);
    tableView.setBackgroundColor(gColorBackground);
    tableView.setSeparatorStyle(pf::UITableViewCellSeparatorStyleSingleLine);
    tableView.setSeparatorColor(gColorSeparator);
    // A touched row opens that user's centre (the row shows it as touched until then).
    tableView.setAllowsSelection(true);
}

void ZRBlackListView::tableViewDidSelectRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    // Deselected before the checks, so the highlight also goes when the row turns out to have no
    // user to open.
    table.deselectRowAtIndexPath(indexPath, false);
    // The row is signed, so negatives are refused before the cast. With 3 records, rows 0 to 2
    // pass and 3 is refused.
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= mDataSource.size()) {
        return;
    }
    auto user = std::dynamic_pointer_cast<ZRUser>(mDataSource[static_cast<std::size_t>(indexPath.row)]);
    if (auto controller = mViewController.lock(); controller && user) {
        controller->pushUserCenterWithUser(user);
    }
}

std::shared_ptr<pf::UITableViewCell> ZRBlackListView::tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                                     const pf::NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<BlackListCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = BlackListCell::create(kCellIdentifier, mViewController.lock());
    }
    if (!cell) {
        return nullptr;
    }
    std::shared_ptr<ZRUser> user;
    if (indexPath.row >= 0 && static_cast<std::size_t>(indexPath.row) < mDataSource.size()) {
        user = std::dynamic_pointer_cast<ZRUser>(mDataSource[static_cast<std::size_t>(indexPath.row)]);
    }
    // Called even when the row has no user: a reused cell would otherwise go on showing the user
    // of its earlier row.
    cell->setUser(user);
    return cell;
}

std::optional<pf::CGFloat> ZRBlackListView::tableViewHeightForRowAtIndexPath(pf::UITableView&, const pf::NSIndexPath&) {
    return kRowHeight;
}

bool ZRBlackListView::tableViewCanEditRowAtIndexPath(pf::UITableView&, const pf::NSIndexPath&) {
    return true;
}

std::optional<std::string>
ZRBlackListView::tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(pf::UITableView&, const pf::NSIndexPath&) {
    return pf::localizedString("RELIEVE");
}

// The editing style is not looked at, because the only edit offered on a row is the relieve.
void ZRBlackListView::tableViewCommitEditingStyleForRowAtIndexPath(pf::UITableView&, pf::UITableViewCellEditingStyle,
                                                                   const pf::NSIndexPath& indexPath) {
    if (auto controller = mViewController.lock()) {
        controller->startWaiting();
    }
    if (indexPath.row >= 0) {
        relieveUserAtIndex(static_cast<unsigned>(indexPath.row));
    }
}

void ZRBlackListView::relieveUserAtIndex(unsigned index) {
    // mRelievingUser doubles as the busy flag. It also keeps the observers below from being
    // registered a second time while an answer is awaited.
    if (mRelievingUser || index >= mDataSource.size()) {
        return;
    }
    auto user = std::dynamic_pointer_cast<ZRUser>(mDataSource[index]);
    if (!user) {
        return;
    }
    // The closures hold the view weakly, so a request under way does not keep a closed list alive.
    std::weak_ptr<ZRBlackListView> weakSelf = std::static_pointer_cast<ZRBlackListView>(self());
    std::weak_ptr<const void> observer = weakSelf.lock();
    auto& center = pf::NotificationCenter::defaultCenter();
    center.addObserver(observer, ZRNotificationName::kCancelBlackListOK, nullptr, [weakSelf](const pf::Notification&) {
        if (auto view = weakSelf.lock()) {
            view->onCancelBlackListOK();
        }
    });
    center.addObserver(observer, ZRNotificationName::kCancelBlackListFailed, nullptr,
                       [weakSelf](const pf::Notification&) {
                           if (auto view = weakSelf.lock()) {
                               view->onCancelBlackListFailed();
                           }
                       });
    // The user and the packet are both stored before sendPacket(), so an answer that came during
    // that call would find them.
    mRelievingUser = user;
    auto request = ZRPacketCancelBlackListSend::create();
    request->setPeerUserId(user->userId());
    // Only told of an answer that cannot be read, which posts no notification: the waiting overlay would otherwise
    // stay and take every touch.
    request->setDelegate(std::static_pointer_cast<ZRPacketSendDelegate>(weakSelf.lock()));
    mRelieveRequest = request;
    NFNetworkCenter::sharedCenter()->sendPacket(request);
}

void ZRBlackListView::packetDidReceiveResponse(const std::shared_ptr<ZRPacketSendBase>& packet,
                                               const std::shared_ptr<ZRPacketRecvBase>& response) {
    // A readable response is left to the notifications, so it is not handled twice. The null test
    // on the packet matters because mRelieveRequest is null when nothing is out, and a null packet
    // would then count as a match.
    if (response || !packet || packet != mRelieveRequest) {
        return;
    }
    onCancelBlackListFailed();
}

void ZRBlackListView::onCancelBlackListOK() {
    if (mRelievingUser) {
        // Every screen that shows the user may follow it again.
        mRelievingUser->setBlackListed(false);
    }
    // The records may have been replaced by a refresh since the swipe: the user leaves by id.
    if (mRelievingUser && mRecordModel) {
        // Matches are collected first and removed in a second pass, since removing inside the loop
        // could change the container being walked. If the same user is listed twice, both records
        // go.
        std::vector<pf::Id> relieved;
        for (const auto& record : mRecordModel->records()) {
            auto listed = std::dynamic_pointer_cast<ZRUser>(record);
            if (listed && listed->userId() == mRelievingUser->userId()) {
                relieved.push_back(record);
            }
        }
        for (const auto& record : relieved) {
            mRecordModel->removeRecord(record);
        }
    }
    // Comes last because it clears mRelievingUser, whose id the search above compares.
    endRelieve();
}

void ZRBlackListView::onCancelBlackListFailed() {
    endRelieve();
}
