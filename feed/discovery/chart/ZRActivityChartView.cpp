/*
 * Turns a flat list of records into ranked rows and serves them to the table. Each update rebuilds
 * the groups, and the table callbacks read the row count and the videos from them. The row shape
 * of one, two, then three is relied on in three places that must change together: the grouping
 * here, the tile count of a row, and the cell's formula for the first rank.
 */
#include "feed/discovery/chart/ZRActivityChartView.h"

#include <string>

#include "app/globals/ZRGlobals.h"
#include "app/shell/ZRViewController.h"
#include "core/model/ZRMovie.h"
#include "feed/discovery/chart/ZRActivityChartGridCell.h"
#include "platform/foundation/Array.h"

bool ZRActivityChartView::initWithFrame(pf::CGRect frame, const std::shared_ptr<ZRViewController>& viewController) {
    if (!KMWaterfallView::initWithFrame(frame, viewController)) {
        return false;
    }
    setBackgroundColor(gColorBackground);
    return true;
}

void ZRActivityChartView::updateDataSource(const std::vector<pf::Id>& records) {
    mDataSource.clear();
    std::vector<pf::Id> group;
    group.reserve(3);
    std::size_t last = records.size();
    // Drops trailing records that are no videos. The loop below skips such records before its test
    // for the last one, so with one at the end an unfinished group would never be added.
    while (last > 0 && !std::dynamic_pointer_cast<ZRMovie>(records[last - 1])) {
        --last;
    }
    for (std::size_t i = 0; i < last; ++i) {
        if (!std::dynamic_pointer_cast<ZRMovie>(records[i])) {
            continue;
        }
        group.push_back(records[i]);
        // A group closes at three videos, at the last one, and while fewer groups are closed than it holds: so the
        // rows hold one, two, then three videos.
        if (group.size() == 3 || i + 1 == last || mDataSource.size() < group.size()) {
            // With seven videos the groups are {1}, {2, 3}, {4, 5, 6} and {7}. Video 2 alone stays
            // open because one group is already closed and 1 < 1 is false; with video 3 the test
            // is 1 < 2, and the group closes.
            mDataSource.push_back(pf::Array::create(group));
            group.clear();
        }
    }
}

std::uint32_t ZRActivityChartView::gridCountOfRow(long row) {
    // This is the number of tiles, not of videos: with five videos, row 2 has three tiles and two
    // videos, and the cell hides the third tile.
    return row >= 0 && row < 2 ? static_cast<std::uint32_t>(row + 1) : 3;
}

std::vector<std::shared_ptr<ZRMovie>> ZRActivityChartView::moviesOfRow(long row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= mDataSource.size()) {
        return {};
    }
    return ZRActivityChartGridCell::moviesOfGroup(mDataSource[static_cast<std::size_t>(row)]);
}

long ZRActivityChartView::tableViewNumberOfRowsInSection(pf::UITableView&, long) {
    return static_cast<long>(mDataSource.size());
}

std::shared_ptr<pf::UITableViewCell>
ZRActivityChartView::tableViewCellForRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    const std::uint32_t gridCount = gridCountOfRow(indexPath.row);
    // The tile count is part of the identifier because a cell's tiles are fixed when it is made.
    // Under one shared identifier, a cell with one tile could be reused for a row of three.
    const std::string identifier = "CellIdentifier-" + std::to_string(gridCount);
    auto cell = std::dynamic_pointer_cast<ZRActivityChartGridCell>(table.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        cell = ZRActivityChartGridCell::create(identifier, gridCount, mViewController.lock());
    }
    if (cell) {
        // Runs for new and reused cells alike, so a reused one loses its earlier videos. The row
        // is held at 0 or above before the cast, since a negative number would become a huge
        // unsigned one.
        cell->setMovies(moviesOfRow(indexPath.row), static_cast<std::uint32_t>(std::max(0L, indexPath.row)));
    }
    return cell;
}

std::optional<pf::CGFloat> ZRActivityChartView::tableViewHeightForRowAtIndexPath(pf::UITableView&,
                                                                                 const pf::NSIndexPath& indexPath) {
    return indexPath.row == 0 ? kFirstRowHeight : kRowHeight;
}
