/*
 * Supplies the badged cell kinds through the two factory methods, lets the base class pick and
 * fill the cell for the current style, and then sets the badges by row.
 */
#include "feed/lists/activity/ZRPopActivityListView.h"

#include "feed/lists/activity/ZRPopActivityCell.h"
#include "feed/lists/activity/ZRPopActivityGridCell.h"

std::shared_ptr<ZRActivityCell> ZRPopActivityListView::makeActivityCell(const std::string& identifier) {
    return ZRActivityCell::create<ZRPopActivityCell>(identifier, mViewController.lock());
}

std::shared_ptr<ZRUserActivityGridCell> ZRPopActivityListView::makeGridCell(const std::string& identifier) {
    return ZRUserActivityGridCell::create<ZRPopActivityGridCell>(identifier, mViewController.lock());
}

std::shared_ptr<pf::UITableViewCell>
ZRPopActivityListView::tableViewCellForRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    auto cell = ZRStyledActivityListView::tableViewCellForRowAtIndexPath(table, indexPath);
    if (auto* list = dynamic_cast<ZRPopActivityCell*>(cell.get())) {
        // Set in both directions because a reused cell keeps the state of its earlier row: row 9
        // shows the badge, row 10 hides it.
        list->setBadgeHidden(indexPath.row > kLastBadgedRow);
    } else if (auto* grid = dynamic_cast<ZRPopActivityGridCell*>(cell.get())) {
        // Clamped before the conversion, which would turn -1 into 4294967295.
        grid->updateBadgeStateForRow(static_cast<std::uint32_t>(std::max<long>(indexPath.row, 0)));
    }
    return cell;
}
