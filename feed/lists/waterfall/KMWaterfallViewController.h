#pragma once

#include <memory>
#include <optional>

#include "app/shell/KMPagingViewController.h"
#include "app/shell/ZRViewController.h"
#include "feed/lists/waterfall/KMWaterfallList.h"

// The paged list as a whole screen: a table over the page frame showing the rows of a paged list model, with the
// pull-to-refresh header, the load-more footer and the placeholder of KMWaterfallList. Shown without data it asks
// the model for page 1; pulled at least 20 points past its end it asks for the next page. While hidden it only
// refreshes its rows and reloads everything when it shows again.
//
// Its views go with releaseUI; the rows, the model, the remembered selection and the scroll offset stay, and the
// table is built again where the old one was. A pager that adds it as a page becomes its scroll-view delegate (not
// retained) and sees every scroll event. Subclasses make the cells. Main thread only.
class KMWaterfallViewController : public ZRViewController, public KMScrollingPage, public KMWaterfallList {
public:
    // How far (points) the list must be pulled past its end before the next page is asked for.
    static constexpr pf::CGFloat kLoadMoreDistance = 20;

    KMWaterfallViewController();
    ~KMWaterfallViewController() override;

    bool init() override;

    // ---- parts (the table and its controls are null while the view is not loaded)
    std::shared_ptr<pf::UIScrollViewDelegate> scrollViewDelegate() const { return mScrollViewDelegate.lock(); }
    void setScrollViewDelegate(const std::shared_ptr<pf::UIScrollViewDelegate>& delegate) override {
        mScrollViewDelegate = delegate;
    }
    const std::optional<pf::NSIndexPath>& selectedIndexPath() const { return mSelectedIndexPath; }
    pf::CGPoint contentOffset() const { return mContentOffset; }

    // The wrapper's background, the refresh header's, the load-more button's and the table's.
    void setBackgroundColor(const pf::UIColor& color);

    // ---- screen
    void loadView() override;
    void layoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void releaseUI() override;
    void releaseOthers() override;

    // ---- scrolling (the scroll delegate also hears of the end of dragging and of deceleration)
    void scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView& scrollView, bool decelerate) override;
    void scrollViewDidEndDecelerating(pf::UIScrollView& scrollView) override;

    const char* className() const override { return "KMWaterfallViewController"; }

protected:
    std::shared_ptr<KMWaterfallViewController> me() const;
    // Selects the remembered row, without animation or scrolling, when it is still a row of the table.
    void selectRememberedRow();

    // ---- the list
    std::shared_ptr<KMWaterfallList> listSelf() override { return me(); }
    bool listIsVisible() const override { return isVisible(); }
    // The page height.
    pf::CGFloat listHeight() const override { return pageHeight(); }
    pf::CGFloat loadMoreDistance() const override { return kLoadMoreDistance; }
    std::shared_ptr<pf::UIScrollViewDelegate> scrollEventsDelegate() const override {
        return mScrollViewDelegate.lock();
    }
    // The remembered row shows selected again.
    void didReloadTable() override { selectRememberedRow(); }
    // Keeps the scroll offset for a table built again.
    void didScrollList(pf::UIScrollView& scrollView) override { mContentOffset = scrollView.contentOffset(); }

    std::optional<pf::NSIndexPath> mSelectedIndexPath;
    std::weak_ptr<pf::UIScrollViewDelegate> mScrollViewDelegate;
    pf::CGPoint mContentOffset{};
};
