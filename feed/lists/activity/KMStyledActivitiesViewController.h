#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/model/ZRRecord.h"
#include "feed/lists/waterfall/KMWaterfallViewController.h"

class ZRMovie;
class ZRUser;

// The waterfall screen of video activities (each record a user whose first video is the activity) in one of two
// styles: the list style, an activity cell per record, and the grid style, rows of three tiles. Switching keeps the
// scroll position as a fraction of the rows. It watches the first video of every list record and reloads when one
// changes its height (a first praiser, or the last one gone). The base of the feed pages and the popular lists.
// Main thread only.
class KMStyledActivitiesViewController : public KMWaterfallViewController, public ZRRecordDelegate {
public:
    static constexpr long kListStyle = 0;
    static constexpr long kGridStyle = 1;
    static constexpr pf::CGFloat kGridRowHeight = 107;
    static constexpr std::size_t kGridColumns = 3;
    // The fade laid over the table when the style changes.
    static constexpr double kStyleFadeDuration = 0.18;
    static constexpr const char* kListCellIdentifier = "ListCellIdentifier";
    static constexpr const char* kGridCellIdentifier = "GridCellIdentifier";

    KMStyledActivitiesViewController();
    ~KMStyledActivitiesViewController() override;

    // The waterfall screen, a back button and empty rows.
    bool init() override;

    long selectedStyle() const { return mSelectedStyle; }
    // Shows the other style, keeping the first visible row's place as a fraction of the rows (never past the rows
    // of its section).
    void setSelectedStyle(long style);
    bool hidesFollowButton() const { return mHidesFollowButton; }

    const std::vector<pf::Id>& listDataSource() const { return mListDataSource; }
    // Rows of one to three records (pf::Array).
    const std::vector<pf::Id>& gridDataSource() const { return mGridDataSource; }

    void updateDataSource(const std::vector<pf::Id>& records) override;
    void releaseOthers() override;

    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) override;
    void scrollViewDidScroll(pf::UIScrollView& scrollView) override;

    void recordDidChangeHeight(const std::shared_ptr<ZRRecord>& record) override;

    const char* className() const override { return "KMStyledActivitiesViewController"; }

    // The records of a grid row (empty for anything else).
    static std::vector<std::shared_ptr<ZRUser>> usersOfGroup(const pf::Id& group);
    // The rows of three of the records (the last one shorter).
    static std::vector<pf::Id> groupsOfThree(const std::vector<pf::Id>& records);

protected:
    // The first video of the record, when it is a user with videos.
    static std::shared_ptr<ZRMovie> firstMovieOf(const pf::Id& record);
    void observeFirstMovies(const std::vector<pf::Id>& records, bool observe);

    std::vector<pf::Id> mListDataSource;
    std::vector<pf::Id> mGridDataSource;
    long mSelectedStyle = kListStyle;
    bool mHidesFollowButton = false;
};
