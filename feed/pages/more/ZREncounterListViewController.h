#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/shell/ZRViewController.h"
#include "platform/ui/kit/UITableView.h"

namespace pf {
class Notification;
class UIActivityIndicatorView;
} // namespace pf
class ZRMovie;
class ZRTableView;

// A selection of videos from the server, in rows of three tiles, without paging. The bar's refresh button asks
// for a new selection, which replaces the old one; while the request is out a spinner stands in its place. A
// failed request, or an answer that is no list of videos, keeps the rows. Main thread only.
class ZREncounterListViewController : public ZRViewController,
                                      public pf::UITableViewDataSource,
                                      public pf::UITableViewDelegate {
public:
    static constexpr pf::CGFloat kRowHeight = 107;
    static constexpr std::size_t kColumns = 3;
    static constexpr const char* kCellIdentifier = "GridCellIdentifier";
    static constexpr const char* kRefreshImageName = "discovering/nav_btn_change_1.png";
    static constexpr const char* kRefreshHighlightedImageName = "discovering/nav_btn_change_2.png";

    ZREncounterListViewController();
    ~ZREncounterListViewController() override;

    // Titled "HAVE_AN_EXCHANGE", the back and refresh buttons in the bar; asks for a first selection at once.
    bool init() override;
    // The table, made once, in the page frame.
    void loadView() override;
    void releaseUI() override;
    void releaseOthers() override;

    // ---- the bar's right item
    void loadRefreshBarButtonItem();
    // The spinner in place of the refresh button.
    void loadActivityIndicator();

    // ---- the request
    void onRefresh();
    // A status-0 answer replaces the rows with its videos; the refresh button comes back in every case.
    void onEncounterActivitiesOK(const pf::Notification& notification);
    void onEncounterActivitiesFailed(const pf::Notification& notification);

    // ---- the rows
    long numberOfSectionsInTableView(pf::UITableView& table) override;
    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) override;

    // Rows of up to three videos, in the server's order.
    const std::vector<std::vector<std::shared_ptr<ZRMovie>>>& dataSource() const { return mDataSource; }
    ZRTableView* tableView() const { return mTableView.get(); }
    pf::UIActivityIndicatorView* activityIndicatorView() const { return mActivityIndicatorView.get(); }

    const char* className() const override { return "ZREncounterListViewController"; }

private:
    void stopObserving();

    std::vector<std::vector<std::shared_ptr<ZRMovie>>> mDataSource;
    std::shared_ptr<ZRTableView> mTableView;
    std::shared_ptr<pf::UIActivityIndicatorView> mActivityIndicatorView;
};
