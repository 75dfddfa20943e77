#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/model/KMRecordModel.h"
#include "platform/foundation/Object.h"
#include "platform/ui/kit/UITableView.h"
#include "widgets/controls/KMPagedListControls.h"

class ZRTableView;

// What the two forms of the paged list share: the embedded view (KMWaterfallView) and the whole screen
// (KMWaterfallViewController). It binds a table to a paged list model: the model's records become the rows, a
// pull-to-refresh header sits above the table, a load-more button is the footer while the model has records (hidden
// unless a next page is available), nothing while the first page loads and the placeholder view when the model is
// empty. A list that exists for the device position and could not have one shows instead that location is off
// ("ENABLE_LOCATION_TIP"), and an empty list whose last request failed says so ("REQUEST_NOT_ANSWERED" when no
// answer came, else "REQUEST_FAILED", or the server's text); a list with rows whose refresh or next page failed
// keeps its rows and says so in a toast while it is visible. Pulling the list past its end asks for the next page; a
// pull on the header asks for page 1 (and so for the position again). While the list is not visible it only
// refreshes its rows.
//
// A form says whether it is visible, how high it is and how far it must be pulled, who receives a copy of its scroll
// events, hands out a shared pointer to itself (the model's delegate) and may act after each table reload. It makes
// no cells: subclasses answer tableViewCellForRowAtIndexPath. The model is retained and the list detaches from it
// before letting it go. Main thread only.
class KMWaterfallList : public KMRefreshControlDelegate,
                        public KMRecordModelDelegate,
                        public pf::UITableViewDataSource,
                        public pf::UITableViewDelegate {
public:
    // Detaches from the model and leaves the table without data source.
    ~KMWaterfallList() override;

    // ---- the model
    const std::shared_ptr<KMRecordModel>& recordModel() const { return mRecordModel; }
    // Detaches from the old model and binds the new one (nothing for the bound one; null unbinds), then reloads.
    void setRecordModel(const std::shared_ptr<KMRecordModel>& recordModel);

    // ---- parts
    ZRTableView* tableView() const { return mTableView.get(); }
    KMRefreshControl* refreshControl() const { return mControls.refreshControl(); }
    KMLoadMoreButton* loadMoreButton() const { return mControls.loadMoreButton(); }
    // The table header, put back after every reload; it sees every scroll of the table when it is a scroll-view
    // delegate.
    const std::shared_ptr<pf::UIView>& tableHeaderView() const { return mTableHeaderView; }
    void setTableHeaderView(const std::shared_ptr<pf::UIView>& view);
    // Shown as the footer while the model is empty and not loading.
    const std::shared_ptr<pf::UIView>& placeholderView() const { return mPlaceholderView; }
    void setPlaceholderView(const std::shared_ptr<pf::UIView>& view);
    // Shown in the placeholder's place while the model has no position for a list that needs one; made on first
    // use.
    const std::shared_ptr<pf::UIView>& locationOffView();
    // Shown in the placeholder's place while the empty model's last request failed; made on first use.
    const std::shared_ptr<pf::UIView>& failureView();
    bool hidesRefreshingState() const { return mHidesRefreshingState; }
    // On: the refresh header never shows the first-page spinner.
    void setHidesRefreshingState(bool hides);
    // The rows the table shows.
    const std::vector<pf::Id>& dataSource() const { return mDataSource; }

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
    // Called once with each new table, before the controls are added.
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
    // The header, the refresh header, the bottom test, then the scroll delegate.
    void scrollViewDidScroll(pf::UIScrollView& scrollView) override;
    void scrollViewWillBeginDragging(pf::UIScrollView& scrollView) override;
    // The refresh header decides whether a refresh starts.
    void scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView& scrollView, bool decelerate) override;

    // ---- model and refresh header
    void recordModelDidUpdateStates(const std::shared_ptr<KMRecordModel>& model) override;
    void recordModelDidUpdateRecords(const std::shared_ptr<KMRecordModel>& model) override;
    bool respondsToRefreshControlDidBeginRefresh() const override { return true; }
    void refreshControlDidBeginRefresh(KMRefreshControl& control) override;

protected:
    KMWaterfallList();

    // ---- where the forms differ
    // The list as held by its owner (null while it goes away): the model's delegate, the table's data source.
    virtual std::shared_ptr<KMWaterfallList> listSelf() = 0;
    // Only a visible list reloads its table and touches its controls.
    virtual bool listIsVisible() const = 0;
    // The height the bottom test adds to the scroll offset.
    virtual pf::CGFloat listHeight() const = 0;
    // How far (points) the list must be pulled past its end before the next page is asked for.
    virtual pf::CGFloat loadMoreDistance() const = 0;
    // Receives a copy of the scroll events (null for none).
    virtual std::shared_ptr<pf::UIScrollViewDelegate> scrollEventsDelegate() const = 0;
    // After the table reloaded its rows.
    virtual void didReloadTable() {}
    // After the list's own handling of a scroll, before the scroll delegate hears of it.
    virtual void didScrollList(pf::UIScrollView&) {}

    // Makes the table in the frame with the background (the list its data source and delegate), lets the subclass
    // configure it, then makes the refresh header and the load-more button. The table is not added anywhere.
    void makeTable(pf::CGRect frame, const pf::UIColor& background);
    // The refresh header's, the load-more button's and the table's background.
    void setControlsBackgroundColor(std::optional<pf::UIColor> color);
    // Leaves the table without data source and delegate.
    void detachTable();
    // What the empty, idle list shows: the location-off view, the failure view or the placeholder.
    std::shared_ptr<pf::UIView> emptyView();

    std::vector<pf::Id> mDataSource;
    std::shared_ptr<ZRTableView> mTableView;
    KMPagedListControls mControls;
    std::shared_ptr<pf::UIView> mTableHeaderView;
    std::shared_ptr<pf::UIView> mPlaceholderView;
    std::shared_ptr<pf::UIView> mLocationOffView;
    std::shared_ptr<pf::UIView> mFailureView;
    std::shared_ptr<KMRecordModel> mRecordModel;
    bool mHidesRefreshingState = false;
    // The model's failures already told.
    std::uint32_t mToldFailures = 0;
};
