#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "feed/lists/waterfall/KMWaterfallView.h"

class ZRMovie;

// Videos as a waterfall list of rows of three tiles, 106 points high, the last row holding what is left. The tiles
// are numbered on in the list's order: row r shows 3 r + 1 to 3 r + 3. Each row of the data array is a group
// (pf::Array) of videos. Main thread only.
class ZRActivityCollectionView : public KMWaterfallView {
public:
    static constexpr pf::CGFloat kRowHeight = 106;
    static constexpr std::size_t kColumns = 3;
    static constexpr const char* kCellIdentifier = "CellIdentifier";

    // The videos in groups of three; records that are no videos are left out.
    void updateDataSource(const std::vector<pf::Id>& records) override;
    // The videos of a row of the data array (empty past the rows).
    std::vector<std::shared_ptr<ZRMovie>> moviesOfRow(long row) const;

    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) override;

    const char* className() const override { return "ZRActivityCollectionView"; }
};
