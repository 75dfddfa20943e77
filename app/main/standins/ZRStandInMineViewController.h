#pragma once

#include "app/shell/ZRViewController.h"
#include "platform/ui/kit/UITableView.h"

// The "mine" screen until the user screens register theirs: the signed-in user's nick name and rows to the drafts,
// the user search, the settings and the private chats.
class ZRStandInMineViewController : public ZRViewController,
                                    public pf::UITableViewDataSource,
                                    public pf::UITableViewDelegate {
public:
    static constexpr pf::CGFloat kRowHeight = 50;
    // The rows below the nick name.
    enum Row : long { kNickNameRow, kDraftsRow, kSearchUsersRow, kSettingsRow, kPrivateChatRow, kRowCount };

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
