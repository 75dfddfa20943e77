#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/shell/KMPagingViewController.h"
#include "app/shell/ZRViewController.h"
#include "core/model/KMRecordModel.h"
#include "platform/foundation/Object.h"
#include "platform/ui/kit/UITableView.h"
#include "widgets/controls/KMRefreshControl.h"

class KMLoadMoreButton;
class ZRTableView;

// The paged list as a whole screen: a table over the page frame showing the rows of a paged list model, with the
// pull-to-refresh header, the load-more footer and the placeholder of the embedded list (KMWaterfallView). Shown
// without data it asks the model for page 1; pulled at least 20 points past its end it asks for the next page.
// While hidden it only refreshes its rows and reloads everything when it shows again.
//
// Its views go with releaseUI; the rows, the model, the remembered selection and the scroll offset stay, and the
// table is built again where the old one was. A pager that adds it as a page becomes its scroll-view delegate (not
// retained) and sees every scroll event. Subclasses make the cells. Main thread only.
class KMWaterfallViewController : public ZRViewController,
                                  public KMScrollingPage,
                                  public KMRefreshControlDelegate,
                                  public KMRecordModelDelegate,
                                  public pf::UITableViewDataSource,
                                  public pf::UITableViewDelegate {
public:
    // How far (points) the list must be pulled past its end before the next page is asked for.
    static constexpr pf::CGFloat kLoadMoreDistance = 20;

    KMWaterfallViewController();
    ~KMWaterfallViewController() override;

    bool init() override;

    // ---- the model
    const std::shared_ptr<KMRecordModel>& recordModel() const { return mRecordModel; }
    // Detaches from the old model and binds the new one (nothing for the bound one; null unbinds), then reloads.
    void setRecordModel(const std::shared_ptr<KMRecordModel>& recordModel);

    // ---- parts (null while the view is not loaded)
    ZRTableView* tableView() const { return mTableView.get(); }
    KMRefreshControl* refreshControl() const { return mRefreshControl.get(); }
    KMLoadMoreButton* loadMoreButton() const { return mLoadMoreButton.get(); }
    const std::shared_ptr<pf::UIView>& tableHeaderView() const { return mTableHeaderView; }
    void setTableHeaderView(const std::shared_ptr<pf::UIView>& view);
    const std::shared_ptr<pf::UIView>& placeholderView() const { return mPlaceholderView; }
    void setPlaceholderView(const std::shared_ptr<pf::UIView>& view);
    bool hidesRefreshingState() const { return mHidesRefreshingState; }
    void setHidesRefreshingState(bool hides);
    std::shared_ptr<pf::UIScrollViewDelegate> scrollViewDelegate() const { return mScrollViewDelegate.lock(); }
    void setScrollViewDelegate(const std::shared_ptr<pf::UIScrollViewDelegate>& delegate) override {
        mScrollViewDelegate = delegate;
    }
    // The rows the table shows.
    const std::vector<pf::Id>& dataSource() const { return mDataSource; }
    const std::optional<pf::NSIndexPath>& selectedIndexPath() const { return mSelectedIndexPath; }
    pf::CGPoint contentOffset() const { return mContentOffset; }

    // The wrapper's background, the refresh header's, the load-more button's and the table's.
    void setBackgroundColor(const pf::UIColor& color);

    // ---- reloading
    void reloadTableData();
    void reloadControlStates();
    void reloadAllData();
    void loadNextPage();
    void deselectIfNeeded(bool animated);

    // ---- hooks
    virtual void configTableView(ZRTableView& tableView);
    virtual void updateDataSource(const std::vector<pf::Id>& records);

    // ---- screen
    void loadView() override;
    void layoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void releaseUI() override;
    void releaseOthers() override;

    // ---- table
    long numberOfSectionsInTableView(pf::UITableView& table) override;
    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;

    // ---- scrolling
    void scrollViewDidScroll(pf::UIScrollView& scrollView) override;
    void scrollViewWillBeginDragging(pf::UIScrollView& scrollView) override;
    void scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView& scrollView, bool decelerate) override;
    void scrollViewDidEndDecelerating(pf::UIScrollView& scrollView) override;

    // ---- model and refresh header
    void recordModelDidUpdateStates(const std::shared_ptr<KMRecordModel>& model) override;
    void recordModelDidUpdateRecords(const std::shared_ptr<KMRecordModel>& model) override;
    bool respondsToRefreshControlDidBeginRefresh() const override { return true; }
    void refreshControlDidBeginRefresh(KMRefreshControl& control) override;

    const char* className() const override { return "KMWaterfallViewController"; }

protected:
    std::shared_ptr<KMWaterfallViewController> me() const;
    // Selects the remembered row, without animation or scrolling, when it is still a row of the table.
    void selectRememberedRow();

    std::vector<pf::Id> mDataSource;
    std::shared_ptr<ZRTableView> mTableView;
    std::shared_ptr<KMRefreshControl> mRefreshControl;
    std::shared_ptr<KMLoadMoreButton> mLoadMoreButton;
    std::shared_ptr<pf::UIView> mTableHeaderView;
    std::shared_ptr<pf::UIView> mPlaceholderView;
    std::shared_ptr<KMRecordModel> mRecordModel;
    std::optional<pf::NSIndexPath> mSelectedIndexPath;
    std::weak_ptr<pf::UIScrollViewDelegate> mScrollViewDelegate;
    pf::CGPoint mContentOffset{};
    bool mHidesRefreshingState = false;
};
