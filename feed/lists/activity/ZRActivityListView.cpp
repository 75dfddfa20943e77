/*
 * Turns each record of the data source into one table row. The height and the cell both start from
 * the record that rowAt finds for the row, so they stay in step as long as the table is reloaded
 * after the source changes. Cells are dequeued or made through makeActivityCell, the point where a
 * subclass supplies its own kind, and then filled from the record. A posted notification reloads
 * the rows, and scrolling also drives the check on the inline player.
 */
#include "feed/lists/activity/ZRActivityListView.h"

#include "app/globals/ZRGlobals.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRUser.h"
#include "feed/lists/activity/ZRActivityCell.h"
#include "media/playback/ZRPlayerView.h"
#include "platform/foundation/NotificationCenter.h"
#include "widgets/controls/ZRTableView.h"

bool ZRActivityListView::initWithFrame(pf::CGRect frame, const std::shared_ptr<ZRViewController>& viewController) {
    if (!KMWaterfallView::initWithFrame(frame, viewController)) {
        return false;
    }
    setBackgroundColor(gColorBackground);
    // The block captures only a weak pointer, so it does not keep the list alive by itself and
    // does nothing once the list is gone.
    std::weak_ptr<ZRActivityListView> weakSelf = std::dynamic_pointer_cast<ZRActivityListView>(self());
    pf::NotificationCenter::defaultCenter().addObserver(std::static_pointer_cast<const void>(weakSelf.lock()),
                                                        kTableViewReloadDataNotification, nullptr,
                                                        [weakSelf](const pf::Notification&) {
                                                            if (auto list = weakSelf.lock()) {
                                                                list->tableviewReloadData();
                                                            }
                                                        });
    return true;
}

void ZRActivityListView::tableviewReloadData() {
    if (mTableView) {
        mTableView->reloadData();
    }
}

pf::Id ZRActivityListView::rowAt(long row) const {
    // With 3 records, rows 0 to 2 are found, while -1 and 3 give null instead of reading outside
    // the data source.
    if (row < 0 || static_cast<std::size_t>(row) >= mDataSource.size()) {
        return nullptr;
    }
    return mDataSource[static_cast<std::size_t>(row)];
}

pf::CGFloat ZRActivityListView::heightOf(const pf::Id& record) {
    // A null record fails the cast just as one of another kind does, so a row past the end gets
    // height 0.
    auto user = std::dynamic_pointer_cast<ZRUser>(record);
    return user ? static_cast<pf::CGFloat>(user->height()) : 0;
}

std::shared_ptr<ZRActivityCell> ZRActivityListView::makeActivityCell(const std::string& identifier) {
    return ZRActivityCell::create(identifier, mViewController.lock());
}

std::shared_ptr<ZRActivityCell> ZRActivityListView::activityCell(pf::UITableView& table, const std::string& identifier,
                                                                 const pf::Id& record) {
    // A dequeued cell of another class fails the cast too and is replaced by a new one.
    auto cell = std::dynamic_pointer_cast<ZRActivityCell>(table.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        cell = makeActivityCell(identifier);
    }
    if (!cell) {
        return nullptr;
    }
    auto user = std::dynamic_pointer_cast<ZRUser>(record);
    // Runs for a null user as well, so a reused cell is not left with the author of its earlier
    // row.
    cell->setUser(user);
    // A reused cell lets go of its earlier video when the record has none.
    cell->setMovie(user && !user->aryVideos().empty() ? user->aryVideos().front() : nullptr);
    return cell;
}

std::shared_ptr<pf::UITableViewCell>
ZRActivityListView::tableViewCellForRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    return activityCell(table, kCellIdentifier, rowAt(indexPath.row));
}

std::optional<pf::CGFloat> ZRActivityListView::tableViewHeightForRowAtIndexPath(pf::UITableView&,
                                                                                const pf::NSIndexPath& indexPath) {
    return heightOf(rowAt(indexPath.row));
}

void ZRActivityListView::scrollViewDidScroll(pf::UIScrollView& scrollView) {
    KMWaterfallView::scrollViewDidScroll(scrollView);
    ZRPlayerView::testRectInScrollView(&scrollView);
}
