#pragma once

#include <memory>
#include <vector>

#include "app/shell/ZRViewController.h"
#include "platform/ui/kit/UIPageViewController.h"
#include "platform/ui/kit/UIScrollView.h"
#include "widgets/controls/ZRPagePickerView.h"

class KMNavigationBar;

// A page whose list sends its scroll callbacks to a delegate it is given: a pager makes itself that delegate, so
// that dragging the list collapses or expands the pager's bar. The delegate is not retained.
class KMScrollingPage {
public:
    virtual ~KMScrollingPage() = default;
    virtual void setScrollViewDelegate(const std::shared_ptr<pf::UIScrollViewDelegate>& delegate) = 0;
};

// The base of the screens that show several list pages side by side: a collapsible bar of its own (the system
// navigation bar is hidden while the screen shows), a strip of the pages' titles under it, and a horizontal page
// controller that swipes between the pages, wrapping around at both ends. Dragging the shown page's list up by more
// than 5 points collapses the bar to the status-bar strip (the pages move up 44 points and grow by as much);
// dragging it down by more than 5 points expands it again, each change animated over 0.2 s. A page that shows (a
// swipe, a tap on the strip, setSelectedIndex) brings the bar back: a page with little or nothing to scroll could
// not bring it back itself, and its rows would lie where the strip's titles take the touches. The screen's own
// appearance calls are passed to the page shown, and a page change (a swipe, a tap on the strip, setSelectedIndex)
// raises them itself, then runs updateBarButtons, the hook where subclasses refresh the bar's items.
//
// Pages are added before the view loads (later ones are ignored) and live as long as the screen. Main thread only.
class KMPagingViewController : public ZRViewController,
                               public pf::UIPageViewControllerDataSource,
                               public pf::UIPageViewControllerDelegate,
                               public ZRPagePickerViewDelegate,
                               public pf::UIScrollViewDelegate {
public:
    // Heights of the strip, of the bar when expanded (items shown) and when collapsed (the status-bar strip).
    static constexpr pf::CGFloat kPagePickerHeight = 40;
    // How far the strip's titles keep from the window's edges.
    static constexpr pf::CGFloat kPagePickerInset = 8;
    static constexpr pf::CGFloat kExpandedBarHeight = 64;
    static constexpr pf::CGFloat kCollapsedBarHeight = 20;
    // The room left at the bottom for the tab bar, unless the screen hides it when pushed.
    static constexpr pf::CGFloat kBottomBarHeight = 49;
    // How far a list must move (strictly more) before the bar changes, and how long the change takes.
    static constexpr pf::CGFloat kScrollThreshold = 5;
    static constexpr double kBarAnimationDuration = 0.2;

    bool init() override;

    // Before the view loads only, and once per page; the first page added is the one shown.
    void addPageWithViewController(const std::shared_ptr<ZRViewController>& page);
    // The strip selects the index, then the page turns to it.
    void setSelectedIndex(unsigned index, bool animated);
    // Hook run once the view has loaded and after every page change: subclasses refresh the bar's items here.
    virtual void updateBarButtons() {}

    KMNavigationBar* customizedNavigationBar() const { return mCustomizedNavigationBar.get(); }
    std::shared_ptr<ZRViewController> selectedViewController() const { return mSelectedViewController.lock(); }
    unsigned selectedIndex() const { return mSelectedIndex; }
    const std::vector<std::shared_ptr<ZRViewController>>& pages() const { return mChildViewControllers; }
    ZRPagePickerView* pagePickerView() const { return mPagePickerView.get(); }
    pf::UIPageViewController* pageViewController() const { return mPageViewController.get(); }
    bool isExpanded() const { return mExpanded; }
    // Expands the collapsed bar (animated over 0.2 s when asked); nothing when it is expanded.
    void expandBar(bool animated);
    // Set before pushing a screen that keeps the system navigation bar hidden: the next disappearance then leaves
    // the bar alone (and clears the flag).
    bool ignoreNavigationBarStateOnce() const { return mIgnoreNavigationBarStateOnce; }
    void setIgnoreNavigationBarStateOnce(bool ignore) { mIgnoreNavigationBarStateOnce = ignore; }

    void loadView() override;
    void viewDidLoad() override;
    void releaseUI() override;
    void releaseOthers() override;
    void layoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // ---- the page lists' scroll callbacks
    void scrollViewWillBeginDragging(pf::UIScrollView& scrollView) override;
    void scrollViewDidScroll(pf::UIScrollView& scrollView) override;
    void scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView& scrollView, bool decelerate) override;
    void scrollViewDidEndDecelerating(pf::UIScrollView& scrollView) override;

    // ---- the page controller
    std::shared_ptr<pf::UIViewController>
    pageViewControllerViewControllerBeforeViewController(pf::UIPageViewController& pager,
                                                         pf::UIViewController& controller) override;
    std::shared_ptr<pf::UIViewController>
    pageViewControllerViewControllerAfterViewController(pf::UIPageViewController& pager,
                                                        pf::UIViewController& controller) override;
    void pageViewControllerWillTransitionToViewControllers(
        pf::UIPageViewController& pager, const std::vector<std::shared_ptr<pf::UIViewController>>& pending) override;
    void pageViewControllerDidFinishAnimating(
        pf::UIPageViewController& pager, bool finished,
        const std::vector<std::shared_ptr<pf::UIViewController>>& previousViewControllers, bool completed) override;

    // ---- the strip
    void pagePickerViewDidSelectIndex(ZRPagePickerView& picker, unsigned index) override;

    const char* className() const override { return "KMPagingViewController"; }

protected:
    void transitionToPage(unsigned index, bool animated);

private:
    // The top of the strip: under the expanded bar or under the status-bar strip.
    pf::CGFloat barBottom() const;
    // The bar's new state, with the strip and pages placed for it (animated over 0.2 s when asked).
    void setBarExpanded(bool expanded, bool animated);
    void placePage(ZRViewController& page) const;
    // The index of the page, or the page count when it is none of them.
    size_t indexOfPage(const pf::UIViewController& page) const;

    std::shared_ptr<KMNavigationBar> mCustomizedNavigationBar;
    std::shared_ptr<ZRPagePickerView> mPagePickerView;
    std::shared_ptr<pf::UIPageViewController> mPageViewController;
    std::vector<std::shared_ptr<ZRViewController>> mChildViewControllers;
    std::weak_ptr<ZRViewController> mSelectedViewController;
    std::weak_ptr<ZRViewController> mPendingViewController;
    unsigned mSelectedIndex = 0;
    pf::CGPoint mScrollViewOffset;
    int mScrollDirection = 0; // 0 none, 1 collapsing (list dragged up), 2 expanding (list dragged down)
    bool mDragging = false;
    bool mExpanded = true;
    bool mAnimating = false;
    bool mIgnoreNavigationBarStateOnce = false;
};
