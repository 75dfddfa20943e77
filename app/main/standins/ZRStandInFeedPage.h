#pragma once

#include <memory>

#include "app/shell/ZRViewController.h"
#include "core/model/KMRecordModel.h"
#include "platform/ui/kit/UITableView.h"

class ZRListModelInterface;

// The recommended feed as one list page: a row per recommended user (the user's picture when there is one, the nick
// name, the first video's title), loaded from the client hub's recommended feed when the page appears; a tap plays
// the user's first video full screen from the row.
class ZRStandInFeedPage : public ZRViewController,
                          public pf::UITableViewDataSource,
                          public pf::UITableViewDelegate,
                          public KMRecordModelDelegate {
public:
    static constexpr pf::CGFloat kRowHeight = 56;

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

    void recordModelDidUpdateStates(const std::shared_ptr<KMRecordModel>& model) override;
    void recordModelDidUpdateRecords(const std::shared_ptr<KMRecordModel>& model) override;

    pf::UITableView* tableView() const { return mTableView.get(); }
    const char* className() const override { return "ZRStandInFeedPage"; }

private:
    std::shared_ptr<KMRecordModel> model() const;

    std::shared_ptr<pf::UITableView> mTableView;
    bool mAttached = false;
};
