/*
 * Cuts the flat record list into groups of three videos and serves each group as one table row.
 * The row count and the cells, which fetch their videos through moviesOfRow, read only these
 * groups, so a record skipped while grouping leaves no gap among the tiles.
 */
#include "feed/discovery/chart/ZRActivityCollectionView.h"

#include "core/model/ZRMovie.h"
#include "feed/discovery/chart/ZRActivityChartGridCell.h"
#include "platform/foundation/Array.h"

void ZRActivityCollectionView::updateDataSource(const std::vector<pf::Id>& records) {
    mDataSource.clear();
    std::vector<pf::Id> group;
    group.reserve(kColumns);
    for (const pf::Id& record : records) {
        if (!std::dynamic_pointer_cast<ZRMovie>(record)) {
            continue;
        }
        group.push_back(record);
        // Seven videos give groups of 3, 3 and 1; the last, short group is added after the loop.
        if (group.size() == kColumns) {
            mDataSource.push_back(pf::Array::create(group));
            group.clear();
        }
    }
    if (!group.empty()) {
        mDataSource.push_back(pf::Array::create(group));
    }
}

std::vector<std::shared_ptr<ZRMovie>> ZRActivityCollectionView::moviesOfRow(long row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= mDataSource.size()) {
        return {};
    }
    return ZRActivityChartGridCell::moviesOfGroup(mDataSource[static_cast<std::size_t>(row)]);
}

long ZRActivityCollectionView::tableViewNumberOfRowsInSection(pf::UITableView&, long) {
    return static_cast<long>(mDataSource.size());
}

std::shared_ptr<pf::UITableViewCell>
ZRActivityCollectionView::tableViewCellForRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    auto cell =
        std::dynamic_pointer_cast<ZRActivityChartGridCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    // With no reusable cell of this class, a new one is made for the host screen.
    if (!cell) {
        cell = ZRActivityChartGridCell::create(kCellIdentifier, kColumns, mViewController.lock());
    }
    if (cell) {
        // A negative row counts as 0 here. The last argument numbers the row's first tile, so row
        // 2 starts at 7.
        const auto row = static_cast<std::uint32_t>(std::max(0L, indexPath.row));
        cell->setMovies(moviesOfRow(indexPath.row), row, 3 * row + 1);
    }
    return cell;
}

std::optional<pf::CGFloat> ZRActivityCollectionView::tableViewHeightForRowAtIndexPath(pf::UITableView&,
                                                                                      const pf::NSIndexPath&) {
    return kRowHeight;
}
