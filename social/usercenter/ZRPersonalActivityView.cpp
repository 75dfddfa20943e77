/*
 * Shows a list of videos as a grid by turning the flat records into rows before the table sees
 * them. updateDataSource stores the rows in mDataSource, and the cell method unpacks the row at
 * the asked index into the movies of one reusable grid cell.
 */
#include "social/usercenter/ZRPersonalActivityView.h"

#include "app/globals/ZRGlobals.h"
#include "core/model/ZRMovie.h"
#include "feed/lists/activity/ZRPersonalActivityGridCell.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Bundle.h"
#include "social/usercenter/ZRUserCenterView.h"
#include "widgets/controls/KMEmptyTipView.h"
#include "widgets/controls/ZRTableView.h"

bool ZRPersonalActivityView::initWithFrame(pf::CGRect frame, const std::shared_ptr<ZRViewController>& viewController) {
    if (!KMWaterfallView::initWithFrame(frame, viewController)) {
        return false;
    }
    setBackgroundColor(gColorLightGray);
    mTipView = KMEmptyTipView::create();
    if (mTipView) {
        mTipView->setText(pf::localizedString("NO_HISTORY"));
    }
    setPlaceholderView(mTipView);
    return true;
}

void ZRPersonalActivityView::configTableView(ZRTableView& tableView) {
    KMWaterfallView::configTableView(tableView);
    tableView.setRowHeight(kRowHeight);
}

void ZRPersonalActivityView::updateDataSource(const std::vector<pf::Id>& records) {
    // The stored rows are expected to be arrays; the cell method below shows a row of another type
    // as empty.
    mDataSource = ZRUserCenterView::rowsOfThree(records);
}

std::shared_ptr<pf::UITableViewCell>
ZRPersonalActivityView::tableViewCellForRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    auto cell =
        std::dynamic_pointer_cast<ZRPersonalActivityGridCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    // Nothing to reuse, or a cell of another type, both leave the cast null and lead to a new
    // cell.
    if (!cell) {
        cell = ZRUserActivityGridCell::create<ZRPersonalActivityGridCell>(kCellIdentifier, mViewController.lock());
    }
    if (!cell) {
        return nullptr;
    }
    // An index outside the rows leaves the list empty, and entries that are not movies are
    // dropped, so those after them move up.
    std::vector<std::shared_ptr<ZRMovie>> movies;
    if (indexPath.row >= 0 && static_cast<std::size_t>(indexPath.row) < mDataSource.size()) {
        if (auto row = std::dynamic_pointer_cast<pf::Array>(mDataSource[static_cast<std::size_t>(indexPath.row)])) {
            for (std::size_t i = 0; i < row->count(); ++i) {
                if (auto movie = std::dynamic_pointer_cast<ZRMovie>(row->objectAtIndex(i))) {
                    movies.push_back(std::move(movie));
                }
            }
        }
    }
    // Set even when empty, so that a reused cell is given a new list in place of its former one.
    cell->setMovies(movies);
    return cell;
}

std::optional<pf::CGFloat> ZRPersonalActivityView::tableViewHeightForRowAtIndexPath(pf::UITableView&,
                                                                                    const pf::NSIndexPath&) {
    return kRowHeight;
}
