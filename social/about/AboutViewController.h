#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/shell/ZRViewController.h"
#include "platform/ui/kit/UITableView.h"

class ZRTableView;
namespace pf {
class Notification;
}

// The about screen: the app's icon and logo over three rows (the version, a check for a newer version, the product
// web site) and the copyright declaration below them.
//
// The check asks the app server for the newest version (command 37) behind the waiting indicator. A reply naming a
// newer version (compared field by field as numbers, as the application delegate does before offering the update)
// closes the indicator silently and leaves the offer to the delegate; any other reply shows "UP_TO_DATE". A failed
// check closes the indicator without a message. The screen observes the replies only while a check is out.
class AboutViewController : public ZRViewController,
                            public pf::UITableViewDataSource,
                            public pf::UITableViewDelegate {
public:
    static constexpr pf::CGFloat kRowHeight = 44;
    static constexpr pf::CGFloat kHeaderHeight = 200;
    static constexpr pf::CGFloat kFooterHeight = 140;
    // The Info key of the product site's root URL.
    static constexpr const char* kWebSiteBaseURLKey = "ZRWebSiteBaseURL";

    static std::shared_ptr<AboutViewController> create();

    bool init() override;
    void viewDidLoad() override;
    void layoutSubviews() override;
    void releaseUI() override;

    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) override;

    void onCheckVersionOK(const pf::Notification& notification);
    void onCheckVersionFailed(const pf::Notification& notification);

    ZRTableView* tableView() const { return mTableView.get(); }
    const std::string& currentVersion() const { return mCurrentVersion; }
    // Whether a check is out (the reply observers present).
    bool isChecking() const { return mChecking; }

    const char* className() const override { return "AboutViewController"; }

private:
    void checkVersion();
    void stopChecking();
    void openWebSite();

    std::shared_ptr<ZRTableView> mTableView;
    std::string mAppName;
    std::string mCurrentVersion;
    bool mChecking = false;
};
