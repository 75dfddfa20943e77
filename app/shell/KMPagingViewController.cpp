/*
 * Runs a screen of side-by-side pages under a collapsible bar and a strip of titles. Pages are
 * added before the view loads; mChildViewControllers owns them, while the selected and pending
 * pages are held weakly. The selection changes by two paths: transitionToPage, for the strip and
 * for code, moves it before the animation, and the page controller's callbacks, for a swipe, move
 * it only once the swipe has completed. Both paths forward appearance calls to the pages and open
 * the bar. Dragging a page's list flips mExpanded through setBarExpanded, and layoutSubviews
 * derives the bar, strip and page frames from it.
 */
#include "app/shell/KMPagingViewController.h"

#include <algorithm>

#include "app/globals/ZRGlobals.h"
#include "app/shell/KMNavigationBar.h"
#include "media/playback/ZRPlayerView.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UIViewAnimation.h"

namespace {

inline constexpr const char* kPagePickerBackgroundImage = "nav_bottom_bg_1.png";

} // namespace

bool KMPagingViewController::init() {
    if (!ZRViewController::init()) {
        return false;
    }
    // Until a subclass sets its own page height, the page frame is (0, 0, screen width, screen height - 64).
    setPageOffsetY(0);
    mPageViewController = pf::UIPageViewController::create(pf::UIPageViewControllerTransitionStyleScroll,
                                                           pf::UIPageViewControllerNavigationOrientationHorizontal);
    auto self = std::static_pointer_cast<KMPagingViewController>(selfRef());
    mPageViewController->setDataSource(std::static_pointer_cast<pf::UIPageViewControllerDataSource>(self));
    mPageViewController->setDelegate(std::static_pointer_cast<pf::UIPageViewControllerDelegate>(self));
    mChildViewControllers.reserve(4);
    mExpanded = true;
    return true;
}

pf::CGFloat KMPagingViewController::barBottom() const {
    return mExpanded ? kExpandedBarHeight : kCollapsedBarHeight;
}

// The page starts below the bar and the strip and ends above the bottom bar, unless this screen
// hides that bar when pushed. The offset follows mExpanded, so pages must be placed again after
// each change of it, which layoutSubviews does.
void KMPagingViewController::placePage(ZRViewController& page) const {
    pf::CGFloat offset = barBottom() + kPagePickerHeight;
    pf::CGFloat bottom = hidesBottomBarWhenPushed() ? 0 : kBottomBarHeight;
    page.setPageOffsetY(offset);
    page.setPageHeight(gScreenBounds.size.height - offset - bottom);
}

// Returns the number of pages when the controller is not one of them, so callers must compare the
// result with the size before using it.
size_t KMPagingViewController::indexOfPage(const pf::UIViewController& page) const {
    auto it = std::find_if(mChildViewControllers.begin(), mChildViewControllers.end(),
                           [&](const auto& p) { return p.get() == &page; });
    return static_cast<size_t>(it - mChildViewControllers.begin());
}

void KMPagingViewController::addPageWithViewController(const std::shared_ptr<ZRViewController>& page) {
    // Pages are refused once the view is loaded, because loadView has by then fixed the strip's
    // count and titles. A null page or one already in the list is ignored too.
    if (!page || isViewLoaded() || indexOfPage(*page) < mChildViewControllers.size()) {
        return;
    }
    placePage(*page);
    if (auto* scrolling = dynamic_cast<KMScrollingPage*>(page.get())) {
        scrolling->setScrollViewDelegate(std::static_pointer_cast<pf::UIScrollViewDelegate>(
            std::static_pointer_cast<KMPagingViewController>(selfRef())));
    }
    mChildViewControllers.push_back(page);
    // The first page added becomes the selected one; later additions leave the selection alone.
    if (!mSelectedViewController.lock()) {
        mSelectedIndex = 0;
        mSelectedViewController = mChildViewControllers.front();
    }
}

void KMPagingViewController::loadView() {
    ZRViewController::loadView();
    pf::CGFloat width = gScreenBounds.size.width;
    if (!mCustomizedNavigationBar) {
        mCustomizedNavigationBar = KMNavigationBar::create();
    }
    if (!mPagePickerView) {
        // A strip needs two titles at least: a screen of one page shows none.
        mPagePickerView = ZRPagePickerView::create(pf::CGRectMake(0, barBottom(), width, kPagePickerHeight),
                                                   static_cast<unsigned>(mChildViewControllers.size()));
        if (mPagePickerView) {
            if (auto image = pf::UIImage::imageNamed(kPagePickerBackgroundImage)) {
                mPagePickerView->setBackgroundImage(
                    image->resizableImageWithCapInsets(pf::UIEdgeInsetsMake(0, 2, 0, 2)));
            }
            // The titles keep off the window's edges.
            mPagePickerView->setHorizontalInset(kPagePickerInset);
            mPagePickerView->setDelegate(std::static_pointer_cast<ZRPagePickerViewDelegate>(
                std::static_pointer_cast<KMPagingViewController>(selfRef())));
            for (unsigned i = 0; i < mChildViewControllers.size(); ++i) {
                mPagePickerView->setTitle(mChildViewControllers[i]->title(), i);
            }
            // A strip rebuilt after a memory warning marks the page still shown, not the first.
            mPagePickerView->setSelectedIndex(mSelectedIndex, false);
        }
    }
}

void KMPagingViewController::viewDidLoad() {
    ZRViewController::viewDidLoad();
    if (mPageViewController) {
        // The order of adding sets the stacking: the pager fills the whole screen at the back, the
        // strip lies over it, and the bar comes last, on top of both.
        auto pagerView = mPageViewController->view();
        pagerView->setFrame(gScreenBounds);
        addChildViewController(mPageViewController);
        mWrapperView->addSubview(pagerView);
        mPageViewController->didMoveToParentViewController(this);
        // After the views were released and rebuilt, this puts back the page that was selected
        // before, without an animation.
        if (auto selected = mSelectedViewController.lock()) {
            mPageViewController->setViewControllers({selected}, pf::UIPageViewControllerNavigationDirectionForward,
                                                    false);
        }
    }
    updateBarButtons();
    if (mPagePickerView) {
        mWrapperView->addSubview(mPagePickerView);
    }
    mWrapperView->addSubview(mCustomizedNavigationBar);
}

void KMPagingViewController::releaseUI() {
    mCustomizedNavigationBar.reset();
    mPagePickerView.reset();
    // The wrapper, which still holds them, goes too: the next loadView builds the screen afresh instead of adding a
    // second bar and strip to the old wrapper.
    ZRViewController::releaseUI();
}

// Dropping the list gives up this screen's ownership of the pages, so the page controller that
// shows them and the two weak references are reset along with it.
void KMPagingViewController::releaseOthers() {
    mPageViewController.reset();
    mChildViewControllers.clear();
    mSelectedViewController.reset();
    mPendingViewController.reset();
    ZRViewController::releaseOthers();
}

// Also runs inside the animation block of setBarExpanded, where the new frames of the bar, strip
// and pages become one movement. All pages are placed, not just the visible one, so a neighbour
// swiped in already fits the bar's current height.
void KMPagingViewController::layoutSubviews() {
    if (mPagePickerView) {
        mPagePickerView->setFrame(pf::CGRectMake(0, barBottom(), gScreenBounds.size.width, kPagePickerHeight));
    }
    if (mCustomizedNavigationBar) {
        mCustomizedNavigationBar->setExpanded(mExpanded);
    }
    // A page may lay itself out into a new list: walk a copy.
    auto pages = mChildViewControllers;
    for (auto& page : pages) {
        placePage(*page);
        page->layoutIfNeeded();
    }
}

// ---- appearance

void KMPagingViewController::viewWillAppear(bool animated) {
    ZRViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController(); navigation && !navigation->isNavigationBarHidden()) {
        navigation->setNavigationBarHidden(true, animated);
    }
    if (auto selected = mSelectedViewController.lock()) {
        // Asking for the view loads it if needed, so that the page has its views before it hears
        // that it will appear.
        selected->view();
        selected->viewWillAppear(animated);
    }
}

void KMPagingViewController::viewDidAppear(bool animated) {
    ZRViewController::viewDidAppear(animated);
    if (auto selected = mSelectedViewController.lock()) {
        selected->viewDidAppear(animated);
    }
}

void KMPagingViewController::viewWillDisappear(bool animated) {
    ZRViewController::viewWillDisappear(animated);
    // The flag holds for one disappearance: it leaves the navigation controller's bar as it is and
    // is cleared at once, so the next disappearance shows that bar again.
    if (mIgnoreNavigationBarStateOnce) {
        mIgnoreNavigationBarStateOnce = false;
    } else if (auto* navigation = navigationController()) {
        navigation->setNavigationBarHidden(false, animated);
    }
    if (auto selected = mSelectedViewController.lock()) {
        selected->viewWillDisappear(animated);
    }
}

void KMPagingViewController::viewDidDisappear(bool animated) {
    ZRViewController::viewDidDisappear(animated);
    if (auto selected = mSelectedViewController.lock()) {
        selected->viewDidDisappear(animated);
    }
}

// ---- page changes

void KMPagingViewController::transitionToPage(unsigned index, bool animated) {
    if (index >= mChildViewControllers.size()) {
        return;
    }
    // The old index and page are read before the selection is overwritten: the index gives the
    // direction of the slide, and the page still has to hear that it disappears. Going from page 2
    // to page 0 slides in reverse, from 0 to 2 forward.
    unsigned oldIndex = mSelectedIndex;
    auto oldPage = mSelectedViewController.lock();
    mSelectedIndex = index;
    auto newPage = mChildViewControllers[index];
    mSelectedViewController = newPage;
    if (oldPage) {
        oldPage->viewWillDisappear(animated);
    }
    // A page turned to for the first time has its views before it hears it will appear, as a screen pushed has: what
    // it shows on appearing (a list's state) goes into them.
    newPage->view();
    expandBar(animated);
    newPage->viewWillAppear(animated);
    if (mPageViewController) {
        auto direction = index < oldIndex ? pf::UIPageViewControllerNavigationDirectionReverse
                                          : pf::UIPageViewControllerNavigationDirectionForward;
        std::weak_ptr<KMPagingViewController> weakSelf = std::static_pointer_cast<KMPagingViewController>(selfRef());
        std::weak_ptr<ZRViewController> weakOld = oldPage;
        // The weak references let the screen or the old page go away during the animation. The
        // appearance call goes to whichever page is selected when the animation ends, which need
        // not be the one this call turned to.
        mPageViewController->setViewControllers({newPage}, direction, animated, [weakSelf, weakOld, animated](bool) {
            if (auto old = weakOld.lock()) {
                old->viewDidDisappear(animated);
            }
            if (auto self = weakSelf.lock()) {
                if (auto selected = self->mSelectedViewController.lock()) {
                    selected->viewDidAppear(animated);
                }
            }
        });
    }
    updateBarButtons();
}

// The strip is moved here because transitionToPage does not touch it; when the user taps a title,
// the strip has made the change itself.
void KMPagingViewController::setSelectedIndex(unsigned index, bool animated) {
    if (mPagePickerView) {
        mPagePickerView->setSelectedIndex(index, animated);
    }
    transitionToPage(index, animated);
}

void KMPagingViewController::pagePickerViewDidSelectIndex(ZRPagePickerView&, unsigned index) {
    // A report of the page already shown is dropped; otherwise that page would be told to
    // disappear and appear again.
    if (index != mSelectedIndex) {
        transitionToPage(index, true);
    }
}

std::shared_ptr<pf::UIViewController>
KMPagingViewController::pageViewControllerViewControllerBeforeViewController(pf::UIPageViewController&,
                                                                             pf::UIViewController& controller) {
    size_t count = mChildViewControllers.size();
    size_t index = indexOfPage(controller);
    if (index >= count) {
        return nullptr;
    }
    // Wraps round, so with 3 pages the one before page 0 is (3 + 0 - 1) % 3 = 2. The count is
    // added first because the index is unsigned: 0 - 1 would become a huge number whose remainder
    // by 3 is 0. The check above also keeps an empty list from dividing by zero.
    return mChildViewControllers[(count + index - 1) % count];
}

std::shared_ptr<pf::UIViewController>
KMPagingViewController::pageViewControllerViewControllerAfterViewController(pf::UIPageViewController&,
                                                                            pf::UIViewController& controller) {
    size_t count = mChildViewControllers.size();
    size_t index = indexOfPage(controller);
    if (index >= count) {
        return nullptr;
    }
    // Wraps the other way: with 3 pages, page 2 is followed by (2 + 1) % 3 = 0.
    return mChildViewControllers[(index + 1) % count];
}

// A swipe has begun but may still be abandoned, so the target is only noted as pending and the
// selection stays. Playback stops at this point whether or not the swipe completes.
void KMPagingViewController::pageViewControllerWillTransitionToViewControllers(
    pf::UIPageViewController&, const std::vector<std::shared_ptr<pf::UIViewController>>& pending) {
    ZRPlayerView::stopShared();
    if (auto selected = mSelectedViewController.lock()) {
        selected->viewWillDisappear(true);
    }
    mPendingViewController.reset();
    if (!pending.empty()) {
        mPendingViewController = std::dynamic_pointer_cast<ZRViewController>(pending.front());
    }
}

void KMPagingViewController::pageViewControllerDidFinishAnimating(
    pf::UIPageViewController&, bool, const std::vector<std::shared_ptr<pf::UIViewController>>&, bool completed) {
    // Holds this screen alive to the end of the method, since the page callbacks below may release
    // it.
    auto keep = selfRef();
    if (auto selected = mSelectedViewController.lock()) {
        selected->viewDidDisappear(true);
    }
    auto pending = mPendingViewController.lock();
    // An abandoned swipe skips this block, so the selected page stays the same; it gets its
    // disappearance above and then its appearance below, which keeps its calls paired.
    if (completed && pending) {
        size_t index = indexOfPage(*pending);
        if (index < mChildViewControllers.size()) {
            mSelectedViewController = pending;
            mSelectedIndex = static_cast<unsigned>(index);
            if (mPagePickerView) {
                mPagePickerView->setSelectedIndex(mSelectedIndex, true);
            }
            expandBar(true);
            updateBarButtons();
        }
    }
    if (auto selected = mSelectedViewController.lock()) {
        selected->viewWillAppear(completed);
        selected->viewDidAppear(completed);
    }
    mPendingViewController.reset();
}

// ---- the bar, driven by the page lists

void KMPagingViewController::scrollViewWillBeginDragging(pf::UIScrollView& scrollView) {
    mScrollViewOffset = scrollView.contentOffset();
    // 0 means no direction yet in this drag, 1 means the offset is growing, which collapses the
    // bar, and 2 means it is shrinking, which expands it.
    mScrollDirection = 0;
    mDragging = true;
}

void KMPagingViewController::scrollViewDidScroll(pf::UIScrollView& scrollView) {
    if (!mDragging) {
        return;
    }
    pf::CGPoint offset = scrollView.contentOffset();
    // The reference offset moves along with each call that finds nothing due, so the threshold is
    // measured against a recent position and not against the start of the drag. A direction
    // already recorded is not acted on again until the drag turns round.
    pf::CGFloat dy = offset.y - mScrollViewOffset.y;
    int wish;
    if (mScrollDirection != 1 && dy > kScrollThreshold) {
        wish = 1;
    } else if (mScrollDirection != 2 && dy < -kScrollThreshold) {
        wish = 2;
    } else {
        // Nothing is due: the distance counts from here.
        mScrollViewOffset = offset;
        return;
    }
    mScrollDirection = wish;
    // A turn noticed while the bar is still moving is recorded, but starts no second animation on
    // top of the first.
    if (mAnimating) {
        mScrollViewOffset = offset;
        return;
    }
    bool expand = wish == 2;
    if (mExpanded == expand) {
        return;
    }
    setBarExpanded(expand, true);
}

void KMPagingViewController::setBarExpanded(bool expanded, bool animated) {
    // Must be set before the layout, which reads it for the bar's state and for the offsets of the
    // strip and pages.
    mExpanded = expanded;
    if (!animated) {
        layoutSubviews();
        return;
    }
    // Stays set until the completion runs, and holds off scrollViewDidScroll meanwhile. Both
    // blocks take a weak reference, so a running animation does not keep the screen alive.
    mAnimating = true;
    std::weak_ptr<KMPagingViewController> weakSelf = std::static_pointer_cast<KMPagingViewController>(selfRef());
    pf::UIViewAnimation::animate(
        kBarAnimationDuration, 0, 0,
        [weakSelf] {
            if (auto self = weakSelf.lock()) {
                self->layoutSubviews();
            }
        },
        [weakSelf](bool) {
            if (auto self = weakSelf.lock()) {
                self->mAnimating = false;
            }
        });
}

// Called on page changes, so a bar collapsed by one page's list does not stay collapsed over the
// next page.
void KMPagingViewController::expandBar(bool animated) {
    if (!mExpanded) {
        setBarExpanded(true, animated);
    }
}

void KMPagingViewController::scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView&, bool) {
    // From here on scrollViewDidScroll returns early, so momentum after the finger lifts does not
    // move the bar.
    mDragging = false;
}

void KMPagingViewController::scrollViewDidEndDecelerating(pf::UIScrollView&) {
    mDragging = false;
}
