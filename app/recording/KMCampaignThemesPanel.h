#pragma once

#include <memory>
#include <string>

#include "platform/ui/kit/UITableView.h"
#include "platform/ui/kit/UIWindow.h"

namespace pf {
class UIButton;
class UILabel;
} // namespace pf
class KMCampaignThemesPanel;
class KMRecordModel;
class ZRTableView;

// Told of the theme the user chose and of the panel's end, in that order. Both required.
class KMCampaignThemesPanelDelegate {
public:
    virtual ~KMCampaignThemesPanelDelegate() = default;
    // The theme's name between two number signs ("#name#").
    virtual void campaignThemesPanelDidSelectThemeWithTitle(KMCampaignThemesPanel& panel, const std::string& title) = 0;
    virtual void campaignThemesPanelDidDismiss(KMCampaignThemesPanel& panel) = 0;
};

// A window over the whole screen, dimmed, with a rounded box listing the current campaign themes of the client's
// campaign list, one row each ("#name#"). Choosing a row hands its title to the delegate and closes the panel; the
// close button, or a touch that begins outside the box, closes it too. When the list holds nothing yet the panel asks
// for its first page; the rows show what the list holds whenever the table lays them out. Its owner keeps it while
// it shows; it fades in and out over 0.25 s. Main thread only.
class KMCampaignThemesPanel : public pf::UIWindow, public pf::UITableViewDataSource, public pf::UITableViewDelegate {
public:
    static constexpr double kFadeDuration = 0.25;
    static constexpr pf::CGFloat kRowHeight = 44;
    static constexpr const char* kCellIdentifier = "CellIdentifier";

    static std::shared_ptr<KMCampaignThemesPanel> create();
    bool init();

    // Shows the window and fades it in.
    void show();
    // Fades the window out, then hides it and tells the delegate (once).
    void dismiss();

    std::shared_ptr<KMCampaignThemesPanelDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<KMCampaignThemesPanelDelegate>& delegate) { mDelegate = delegate; }

    // "#name#" of the list's record at the row; empty past the list's end.
    std::string themeTitleAtRow(long row) const;

    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) override;
    // A touch that begins outside the box closes the panel.
    void touchesBegan(pf::UITouch& touch, pf::UIEvent* event) override;

    const std::shared_ptr<KMRecordModel>& campaignModel() const { return mCampaignModel; }
    pf::UIView* backgroundView() const { return mBackgroundView.get(); }
    pf::UILabel* titleLabel() const { return mTitleLabel.get(); }
    ZRTableView* tableView() const { return mTableView.get(); }
    pf::UIButton* closeButton() const { return mCloseButton.get(); }
    const char* className() const override { return "KMCampaignThemesPanel"; }

private:
    std::shared_ptr<KMRecordModel> mCampaignModel;
    std::shared_ptr<pf::UIView> mBackgroundView;
    std::shared_ptr<pf::UILabel> mTitleLabel;
    std::shared_ptr<ZRTableView> mTableView;
    std::shared_ptr<pf::UIButton> mCloseButton;
    std::weak_ptr<KMCampaignThemesPanelDelegate> mDelegate;
    bool mDismissing = false;
};
