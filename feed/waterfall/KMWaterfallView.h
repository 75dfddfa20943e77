#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/model/KMRecordModel.h"
#include "platform/foundation/Object.h"
#include "platform/ui/kit/UITableView.h"
#include "platform/ui/kit/UIView.h"
#include "widgets/controls/KMRefreshControl.h"

class KMLoadMoreButton;
class ZRTableView;
class ZRViewController;

// The paged list a screen embeds: a table showing the rows of a paged list model, a pull-to-refresh header above it,
// a load-more button as its footer while the model has records (hidden unless a next page is available), nothing
// while the first page loads and the placeholder view when the model is empty. Pulling the list at least 16 points
// past its end asks for the next page; the host asks for page 1 itself. While the view is not in a shown window it
// only refreshes its rows; it reloads the table and the controls once it is shown again.
//
// It makes no cells: a subclass answers tableViewCellForRowAtIndexPath (and heights, where rows are not 44 points),
// and may reshape the records into rows (updateDataSource) and configure the new table (configTableView). The host
// screen and the scroll delegate are not retained; the model is, and the list detaches from it before letting it go.
// Main thread only.
class KMWaterfallView : public pf::UIView,
                        public KMRefreshControlDelegate,
                        public KMRecordModelDelegate,
                        public pf::UITableViewDataSource,
                        public pf::UITableViewDelegate {
public:
    // How far (points) the list must be pulled past its end before the next page is asked for.
    static constexpr pf::CGFloat kLoadMoreDistance = 16;
    static constexpr pf::CGFloat kRefreshControlHeight = 65;
    static constexpr pf::CGFloat kLoadMoreButtonHeight = 60;

    // A view of the class T (null when it declines) made with initWithFrame(frame, viewController).
    template <class T = KMWaterfallView>
    static std::shared_ptr<T> create(pf::CGRect frame, const std::shared_ptr<ZRViewController>& viewController) {
        auto view = std::make_shared<T>();
        if (!view->initWithFrame(frame, viewController)) {
            return nullptr;
        }
        return view;
    }

    KMWaterfallView();
    // Stops observing notifications, detaches from the model and leaves the table without data source.
    ~KMWaterfallView() override;

    // Builds the table, the refresh header and the load-more button, with no rows.
    virtual bool initWithFrame(pf::CGRect frame, const std::shared_ptr<ZRViewController>& viewController);
    using pf::UIView::initWithFrame;

    // ---- the model
    const std::shared_ptr<KMRecordModel>& recordModel() const { return mRecordModel; }
    // Detaches from the old model and binds the new one (nothing for the bound one; null unbinds), then reloads.
    void setRecordModel(const std::shared_ptr<KMRecordModel>& recordModel);

    // ---- parts
    ZRTableView* tableView() const { return mTableView.get(); }
    KMRefreshControl* refreshControl() const { return mRefreshControl.get(); }
    KMLoadMoreButton* loadMoreButton() const { return mLoadMoreButton.get(); }
    // The table header, put back after every reload; it sees every scroll of the table when it is a scroll-view
    // delegate.
    const std::shared_ptr<pf::UIView>& tableHeaderView() const { return mTableHeaderView; }
    void setTableHeaderView(const std::shared_ptr<pf::UIView>& view);
    // Shown as the footer while the model is empty and not loading.
    const std::shared_ptr<pf::UIView>& placeholderView() const { return mPlaceholderView; }
    void setPlaceholderView(const std::shared_ptr<pf::UIView>& view);
    bool hidesRefreshingState() const { return mHidesRefreshingState; }
    // On: the refresh header never shows the first-page spinner.
    void setHidesRefreshingState(bool hides);
    // Told of the table's scrolls and drag starts.
    std::shared_ptr<pf::UIScrollViewDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<pf::UIScrollViewDelegate>& delegate) { mDelegate = delegate; }
    ZRViewController* viewController() const;
    bool isVisible() const { return mVisible; }
    // The rows the table shows.
    const std::vector<pf::Id>& dataSource() const { return mDataSource; }

    // Its own background, the refresh header's, the load-more button's and the table's.
    void setBackgroundColor(std::optional<pf::UIColor> color) override;

    // ---- reloading
    // The rows from the model; the table reloads when the list is visible.
    void reloadTableData();
    // Header, footer and spinners from the model's state (only while visible).
    void reloadControlStates();
    void reloadAllData();
    // Asks the model for the next page; the button spins when a request went out.
    void loadNextPage();
    void deselectIfNeeded(bool animated);

    // ---- hooks
    // Called once with the new table, before the controls are added.
    virtual void configTableView(ZRTableView& tableView);
    // Replaces the rows with the records.
    virtual void updateDataSource(const std::vector<pf::Id>& records);

    // ---- table
    long numberOfSectionsInTableView(pf::UITableView& table) override;
    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    // None here: subclasses make the cells.
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;

    // ---- scrolling
    void scrollViewDidScroll(pf::UIScrollView& scrollView) override;
    void scrollViewWillBeginDragging(pf::UIScrollView& scrollView) override;
    void scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView& scrollView, bool decelerate) override;

    // ---- model and refresh header
    void recordModelDidUpdateStates(const std::shared_ptr<KMRecordModel>& model) override;
    void recordModelDidUpdateRecords(const std::shared_ptr<KMRecordModel>& model) override;
    bool respondsToRefreshControlDidBeginRefresh() const override { return true; }
    void refreshControlDidBeginRefresh(KMRefreshControl& control) override;

    // Visible while in a window that is not hidden; becoming visible reloads everything.
    void didMoveToWindow() override;

    const char* className() const override { return "KMWaterfallView"; }

protected:
    std::shared_ptr<KMWaterfallView> me();

    std::weak_ptr<ZRViewController> mViewController;
    std::vector<pf::Id> mDataSource;
    std::shared_ptr<ZRTableView> mTableView;
    std::shared_ptr<KMRefreshControl> mRefreshControl;
    std::shared_ptr<KMLoadMoreButton> mLoadMoreButton;
    std::shared_ptr<pf::UIView> mTableHeaderView;
    std::shared_ptr<pf::UIView> mPlaceholderView;
    std::shared_ptr<KMRecordModel> mRecordModel;
    bool mVisible = false;
    std::weak_ptr<pf::UIScrollViewDelegate> mDelegate;
    bool mHidesRefreshingState = false;
};
