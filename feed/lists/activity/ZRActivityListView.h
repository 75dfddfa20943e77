#pragma once

#include <memory>
#include <optional>
#include <string>

#include "feed/lists/waterfall/KMWaterfallView.h"

class ZRActivityCell;

// Posted after a comment was submitted: every live activity list reloads its table.
inline constexpr const char* kTableViewReloadDataNotification = "kTableViewReloadData";

// A waterfall list of users' videos, one activity cell per record (the user with its first video), each row as high
// as its record. It reloads its table on "kTableViewReloadData" and stops the inline player once the player's cell
// has scrolled out of sight. Main thread only.
class ZRActivityListView : public KMWaterfallView {
public:
    static constexpr const char* kCellIdentifier = "CellIdentifier";

    // The waterfall list, a dark background and the reload observation.
    bool initWithFrame(pf::CGRect frame, const std::shared_ptr<ZRViewController>& viewController) override;
    using KMWaterfallView::initWithFrame;

    // Reloads the table.
    void tableviewReloadData();

    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) override;
    void scrollViewDidScroll(pf::UIScrollView& scrollView) override;

    const char* className() const override { return "ZRActivityListView"; }

protected:
    // A new list cell of the list's kind.
    virtual std::shared_ptr<ZRActivityCell> makeActivityCell(const std::string& identifier);
    // A list cell for the record of the row (dequeued or made), given the user and its first video.
    std::shared_ptr<ZRActivityCell> activityCell(pf::UITableView& table, const std::string& identifier,
                                                 const pf::Id& record);
    // The row's record; null past the rows.
    pf::Id rowAt(long row) const;
    // The record's height: its first video's, 390 without one, 0 for anything but a user.
    static pf::CGFloat heightOf(const pf::Id& record);
};
