#pragma once

#include <memory>
#include <string>

#include "feed/lists/activity/ZRStyledActivityListView.h"

// The styled activity list of the popular screens: its cells mark the list's first ten entries with a badge, in
// both styles.
class ZRPopActivityListView : public ZRStyledActivityListView {
public:
    // Entries up to this row (from 0) wear the badge in the list style.
    static constexpr long kLastBadgedRow = 9;

    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;

    const char* className() const override { return "ZRPopActivityListView"; }

protected:
    std::shared_ptr<ZRActivityCell> makeActivityCell(const std::string& identifier) override;
    std::shared_ptr<ZRUserActivityGridCell> makeGridCell(const std::string& identifier) override;
};
