#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/model/ZRRecord.h"
#include "feed/lists/waterfall/KMWaterfallView.h"

class ZRUser;

// The video list of a user centre, in one of two styles: the list style (0), one activity cell per video with the
// centre's user, and the grid style (1), rows of up to three tiles, 107 points high. Switching to the other style
// reloads the table under a fade of 0.15 s; the style in use changes nothing. Any change of an observed record
// reloads the table, and so does "kTableViewReloadData" (a comment was accepted). In the list style the inline
// player stops when its cell leaves the visible area. Main thread only.
class ZRUserCenterView : public KMWaterfallView, public ZRRecordDelegate {
public:
    static constexpr std::uint32_t kListStyle = 0;
    static constexpr std::uint32_t kGridStyle = 1;
    static constexpr pf::CGFloat kGridRowHeight = 107;
    static constexpr double kStyleFadeDuration = 0.15;
    static constexpr const char* kListCellIdentifier = "ListCellIdentifier";
    static constexpr const char* kGridCellIdentifier = "GridCellIdentifier";

    // How a screen makes the list of its choice (a subclass's create<T>).
    using Maker = std::function<std::shared_ptr<ZRUserCenterView>(
        pf::CGRect, pf::CGFloat, const std::shared_ptr<ZRViewController>&, const std::shared_ptr<ZRUser>&)>;

    // A list of the class T (null when it declines) made with initWithFrame(frame, themeHeight, viewController,
    // user).
    template <class T = ZRUserCenterView>
    static std::shared_ptr<ZRUserCenterView> create(pf::CGRect frame, pf::CGFloat themeHeight,
                                                    const std::shared_ptr<ZRViewController>& viewController,
                                                    const std::shared_ptr<ZRUser>& user) {
        auto view = std::make_shared<T>();
        if (!view->initWithFrame(frame, themeHeight, viewController, user)) {
            return nullptr;
        }
        return view;
    }

    // Rows of consecutive records, at most three each (pf::Array values); none for no records.
    static std::vector<pf::Id> rowsOfThree(const std::vector<pf::Id>& records);

    ZRUserCenterView();
    // Stops observing, detaches from the user.
    ~ZRUserCenterView() override;

    virtual bool initWithFrame(pf::CGRect frame, pf::CGFloat themeHeight,
                               const std::shared_ptr<ZRViewController>& viewController,
                               const std::shared_ptr<ZRUser>& user);
    using KMWaterfallView::initWithFrame;

    std::uint32_t selectedStyleIndex() const { return mSelectedStyleIndex; }
    virtual void setSelectedStyleIndex(std::uint32_t index);
    const std::shared_ptr<ZRUser>& user() const { return mUser; }
    pf::CGFloat themeHeight() const { return mThemeHeight; }
    const std::vector<pf::Id>& listDataSource() const { return mListDataSource; }
    const std::vector<pf::Id>& gridDataSource() const { return mGridDataSource; }

    // Reloads the table ("kTableViewReloadData").
    void tableviewReloadData();

    // ---- the list
    void configTableView(ZRTableView& tableView) override;
    void updateDataSource(const std::vector<pf::Id>& records) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) override;
    void recordDidUpdate(const std::shared_ptr<ZRRecord>& record) override;

    const char* className() const override { return "ZRUserCenterView"; }

protected:
    // In the list style, the inline player's visibility test.
    void didScrollList(pf::UIScrollView& scrollView) override;

    pf::CGFloat mThemeHeight = 0;
    std::shared_ptr<ZRUser> mUser;
    std::vector<pf::Id> mListDataSource;
    std::vector<pf::Id> mGridDataSource;
    std::uint32_t mSelectedStyleIndex = kListStyle;
};
