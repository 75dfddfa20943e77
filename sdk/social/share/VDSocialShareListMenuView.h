#pragma once

#include "platform/ui/kit/UITableView.h"
#include "platform/ui/kit/UIView.h"
#include "sdk/social/share/VDSocialShareMenuViewDelegate.h"

#include <memory>
#include <string>
#include <vector>

// The phone list of the share menu (fewer than five platforms): a side strip, then a panel with a table of 48-point
// rows, one per platform, and the footer with the cancel button. It rests on its superview's bottom edge at the
// superview's full width. Parts are found by tag.
class VDSocialShareListMenuView : public pf::UIView, public pf::UITableViewDelegate, public pf::UITableViewDataSource {
public:
    enum Tag : long { kTagSide = 401, kTagFooter = 402, kTagPanel = 403, kTagCancel = 404, kTagTable = 405 };
    static constexpr const char* kCellIdentifier = "platform_cell";
    static constexpr pf::CGFloat kRowHeight = 48;

    static std::shared_ptr<VDSocialShareListMenuView> initWithSupportPlatforms(const std::vector<std::string>& keys);

    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) override;
    void doClose();
    void setVerticalFrame();
    void setHorizontalFrame();
    void layoutSubviews() override;

    std::shared_ptr<VDSocialShareMenuViewDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(std::weak_ptr<VDSocialShareMenuViewDelegate> delegate) { mDelegate = std::move(delegate); }
    const std::vector<std::string>& supportPlatforms() const { return mSupportPlatforms; }
    void setSupportPlatforms(std::vector<std::string> keys) { mSupportPlatforms = std::move(keys); }
    const char* className() const override { return "VDSocialShareListMenuView"; }

private:
    void build();
    void placeParts();

    std::weak_ptr<VDSocialShareMenuViewDelegate> mDelegate;
    std::vector<std::string> mSupportPlatforms;
    long mStyle = 0;
};
