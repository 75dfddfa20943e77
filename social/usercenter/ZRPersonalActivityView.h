#pragma once

#include <memory>
#include <optional>

#include "feed/lists/waterfall/KMWaterfallView.h"

class KMEmptyTipView;

// A user's videos as grid rows of up to three untitled tiles (107 points high) on a light background, with the
// "NO_HISTORY" placeholder: the list of the video pick screen. Main thread only.
class ZRPersonalActivityView : public KMWaterfallView {
public:
    static constexpr pf::CGFloat kRowHeight = 107;
    static constexpr const char* kCellIdentifier = "CellIdentifier";

    bool initWithFrame(pf::CGRect frame, const std::shared_ptr<ZRViewController>& viewController) override;
    using KMWaterfallView::initWithFrame;

    KMEmptyTipView* tipView() const { return mTipView.get(); }

    void configTableView(ZRTableView& tableView) override;
    void updateDataSource(const std::vector<pf::Id>& records) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) override;

    const char* className() const override { return "ZRPersonalActivityView"; }

private:
    std::shared_ptr<KMEmptyTipView> mTipView;
};
