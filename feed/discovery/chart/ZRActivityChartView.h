#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "feed/lists/waterfall/KMWaterfallView.h"

class ZRMovie;

// A chart of videos as a waterfall list of ranked tiles: one large tile for number 1 (a row 192 points high), two
// for numbers 2 and 3, then rows of three (106 points high); the last row holds what is left. Each row of the data
// array is a group (pf::Array) of videos. Main thread only.
class ZRActivityChartView : public KMWaterfallView {
public:
    static constexpr pf::CGFloat kFirstRowHeight = 192;
    static constexpr pf::CGFloat kRowHeight = 106;

    // The waterfall list on a dark background.
    bool initWithFrame(pf::CGRect frame, const std::shared_ptr<ZRViewController>& viewController) override;
    using KMWaterfallView::initWithFrame;

    // The videos in rows of one, two, then three; records that are no videos are left out.
    void updateDataSource(const std::vector<pf::Id>& records) override;
    // The tiles row r holds: r + 1 for rows 0 and 1, 3 from row 2 on.
    static std::uint32_t gridCountOfRow(long row);
    // The videos of a row of the data array (empty past the rows).
    std::vector<std::shared_ptr<ZRMovie>> moviesOfRow(long row) const;

    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) override;

    const char* className() const override { return "ZRActivityChartView"; }
};
