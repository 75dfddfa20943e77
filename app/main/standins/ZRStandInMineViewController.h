#pragma once

#include "app/shell/ZRViewController.h"
#include "platform/ui/kit/UITableView.h"

// The "mine" screen until the user screens register theirs: the signed-in user's nick name and a row to the
// drafts (inert until the drafts screen exists).
class ZRStandInMineViewController : public ZRViewController,
                                    public pf::UITableViewDataSource,
                                    public pf::UITableViewDelegate {
public:
    static constexpr pf::CGFloat kRowHeight = 50;

    bool init() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void layoutSubviews() override;
    void releaseUI() override;

    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) override;

    pf::UITableView* tableView() const { return mTableView.get(); }
    const char* className() const override { return "ZRStandInMineViewController"; }

private:
    std::shared_ptr<pf::UITableView> mTableView;
};
