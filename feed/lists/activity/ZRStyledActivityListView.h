#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/model/ZRRecord.h"
#include "feed/lists/activity/ZRActivityListView.h"

class ZRUserActivityGridCell;

// The activity list in one of two styles: the list style, one activity cell per record, and the grid style, rows of
// three tiles (107 points high). Switching keeps the first visible row's place as a fraction of the rows, under a
// fade of 0.15 s. Main thread only.
class ZRStyledActivityListView : public ZRActivityListView, public ZRRecordDelegate {
public:
    static constexpr std::uint32_t kListStyle = 0;
    static constexpr std::uint32_t kGridStyle = 1;
    static constexpr pf::CGFloat kGridRowHeight = 107;
    static constexpr double kStyleFadeDuration = 0.15;
    static constexpr const char* kListCellIdentifier = "ListCellIdentifier";
    static constexpr const char* kGridCellIdentifier = "GridCellIdentifier";

    // The activity list on a light background, in the list style, with no rows.
    bool initWithFrame(pf::CGRect frame, const std::shared_ptr<ZRViewController>& viewController) override;
    using ZRActivityListView::initWithFrame;

    std::uint32_t selectedStyleIndex() const { return mSelectedStyleIndex; }
    void setSelectedStyleIndex(std::uint32_t index);

    const std::vector<pf::Id>& listDataSource() const { return mListDataSource; }
    // Rows of one to three records (pf::Array).
    const std::vector<pf::Id>& gridDataSource() const { return mGridDataSource; }

    void updateDataSource(const std::vector<pf::Id>& records) override;
    // Reloads the table.
    void recordDidUpdate(const std::shared_ptr<ZRRecord>& record) override;

    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) override;

    const char* className() const override { return "ZRStyledActivityListView"; }

protected:
    // A new grid cell of the list's kind.
    virtual std::shared_ptr<ZRUserActivityGridCell> makeGridCell(const std::string& identifier);

    std::vector<pf::Id> mListDataSource;
    std::vector<pf::Id> mGridDataSource;
    std::uint32_t mSelectedStyleIndex = kListStyle;
};
