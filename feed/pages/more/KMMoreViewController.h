#pragma once

#include <memory>
#include <optional>

#include "app/shell/KMPagingViewController.h"
#include "app/shell/ZRViewController.h"
#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/kit/UITableView.h"

class KMHomeViewController;
class ZRTableView;

// The last page of the home pager: a short menu of three rows that open the encounter list, the popular videos and
// the nearby videos. The home pager that adds it makes itself the page's scroll-view delegate and hears the table's
// drags; neither the home pager nor that delegate is retained. Main thread only.
class KMMoreViewController : public ZRViewController,
                             public KMScrollingPage,
                             public pf::UITableViewDataSource,
                             public pf::UITableViewDelegate {
public:
    static constexpr long kNumberOfRows = 3;
    static constexpr pf::CGFloat kRowHeight = 65;
    static constexpr pf::CGFloat kHeaderHeight = 40;
    // The room the home pager's bar, strip and tab bar leave the page.
    static constexpr pf::CGFloat kPageHeightInset = 113;
    static constexpr const char* kCellIdentifier = "CellIdentifier";

    static std::shared_ptr<KMMoreViewController>
    create(const std::shared_ptr<KMHomeViewController>& homeViewController);

    // Titled "MORE", the page as high as the screen less the home pager's bars; keeps the home pager (not retained).
    bool initWithHomeViewController(const std::shared_ptr<KMHomeViewController>& homeViewController);

    // The table, made once, in the page frame.
    void loadView() override;
    void layoutSubviews() override;
    // The row selected before a push shows deselected again.
    void viewWillAppear(bool animated) override;
    void releaseUI() override;

    std::shared_ptr<pf::UIScrollViewDelegate> scrollViewDelegate() const { return mScrollViewDelegate.lock(); }
    void setScrollViewDelegate(const std::shared_ptr<pf::UIScrollViewDelegate>& delegate) override {
        mScrollViewDelegate = delegate;
    }
    std::shared_ptr<KMHomeViewController> homeViewController() const { return mHomeViewController.lock(); }
    ZRTableView* tableView() const { return mTableView.get(); }

    // ---- the rows
    long numberOfSectionsInTableView(pf::UITableView& table) override;
    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) override;
    // Pushes the encounter list (row 0), the popular videos (row 1) or the nearby videos (row 2), animated.
    void tableViewDidSelectRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) override;

    // ---- scrolling, passed on to the scroll-view delegate
    void scrollViewWillBeginDragging(pf::UIScrollView& scrollView) override;
    void scrollViewDidScroll(pf::UIScrollView& scrollView) override;
    void scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView& scrollView, bool decelerate) override;
    void scrollViewDidEndDecelerating(pf::UIScrollView& scrollView) override;

    const char* className() const override { return "KMMoreViewController"; }

private:
    std::weak_ptr<KMHomeViewController> mHomeViewController;
    std::shared_ptr<ZRTableView> mTableView;
    std::weak_ptr<pf::UIScrollViewDelegate> mScrollViewDelegate;
};
