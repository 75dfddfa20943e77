/*
 * Shows introduction pictures to page through in a window above the status bar and remembers the
 * page reached. displayIfNeeded reads the stored page, reuses the held panel or makes one opening
 * at that page, and shows it. The end of a drag or of its deceleration leads to
 * calculateCurrentPage, which updates the dots and stores the page. The enter button stores
 * kEnteredPage instead, writes the defaults out and fades the panel.
 */
#include "app/signin/ZRAppIntroPanel.h"

#include <cmath>

#include "app/globals/ZRGlobals.h"
#include "app/signin/ZRHeldPanel.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UIPageControl.h"

namespace {

// The pictures are drawn for a 568-point screen; shorter screens show them cut at the top and bottom.
constexpr pf::CGFloat kPictureHeight = 568;
// Black between two pictures, half on each side of a page.
constexpr pf::CGFloat kPageGap = 20;

// Returns a reference to the holder's own pointer: displayIfNeeded assigns through it, and a copy
// would let the new panel go on return.
std::shared_ptr<ZRAppIntroPanel>& heldPanel() {
    return ZRHeldPanel<ZRAppIntroPanel>::held();
}

} // namespace

void ZRAppIntroPanel::displayIfNeeded() {
    const long long stored = pf::UserDefaults::standard()->integerForKey(kDisplayedPageKey);
    // Compared unsigned: a negative page counts as past the last one.
    if (static_cast<unsigned long long>(stored) > static_cast<unsigned long long>(kNumberOfPages - 1)) {
        return;
    }
    auto& panel = heldPanel();
    if (!panel) {
        // The cast loses nothing, as the check above leaves only 0 to kNumberOfPages - 1.
        panel = createWithCurrentPage(static_cast<int>(stored));
    }
    if (panel) {
        panel->show();
    }
}

void ZRAppIntroPanel::purge() {
    ZRHeldPanel<ZRAppIntroPanel>::purge();
}

std::shared_ptr<ZRAppIntroPanel> ZRAppIntroPanel::sharedPanel() {
    return heldPanel();
}

// initWithCurrentPage calls shared_from_this, so a shared_ptr must own the panel before it runs.
// After a failure the holder stays empty and the next displayIfNeeded tries again.
std::shared_ptr<ZRAppIntroPanel> ZRAppIntroPanel::createWithCurrentPage(int page) {
    auto panel = std::make_shared<ZRAppIntroPanel>();
    if (!panel->initWithCurrentPage(page)) {
        return nullptr;
    }
    return panel;
}

bool ZRAppIntroPanel::initWithCurrentPage(int page) {
    if (!initWithFrame(gScreenBounds)) {
        return false;
    }
    const pf::CGFloat W = gScreenBounds.size.width;
    const pf::CGFloat H = gScreenBounds.size.height;
    const pf::CGFloat pageWidth = W + kPageGap;
    setBackgroundColor(gColorClear);
    setWindowLevel(pf::UIWindowLevelStatusBar + 1);
    mCurrentPage = page;

    // Paging moves by the scroll view's own width, so the view is wider than the screen by the
    // gap. On a 320-point screen it is 340 wide and starts at -10, which keeps the black strips
    // out of sight at rest.
    mScrollView = pf::UIView::create<pf::UIScrollView>(pf::CGRectMake(-kPageGap / 2, 0, pageWidth, H));
    mScrollView->setDelegate(std::static_pointer_cast<ZRAppIntroPanel>(shared_from_this()));
    mScrollView->setBackgroundColor(gColorBlack);
    mScrollView->setDecelerationRate(pf::UIScrollViewDecelerationRateNormal);
    mScrollView->setShowsHorizontalScrollIndicator(false);
    mScrollView->setShowsVerticalScrollIndicator(false);
    mScrollView->setScrollEnabled(true);
    mScrollView->setPagingEnabled(true);
    mScrollView->setDirectionalLockEnabled(true);
    mScrollView->setBounces(true);
    mScrollView->setAlwaysBounceHorizontal(true);
    mScrollView->setAlwaysBounceVertical(false);
    mScrollView->setBouncesZoom(false);

    mContentView = pf::UIView::create(pf::CGRectMake(0, 0, pageWidth * kNumberOfPages, H));
    mContentView->setBackgroundColor(gColorBlack);

    // Centres the 568-point pictures (negative on shorter screens).
    const pf::CGFloat v = std::trunc((H - kPictureHeight) * 0.5 + 0.5);
    // On a 568-point screen v is 0. With a width of 320, picture 1 starts at 350 in the content;
    // at offset 340 and the view's -10 that is screen position 0.
    for (int i = 0; i < kNumberOfPages; ++i) {
        auto picture = pf::UIView::create<pf::UIImageView>(
            pf::CGRectMake(kPageGap / 2 + i * pageWidth, v, W, kPictureHeight));
        picture->setImage(pf::UIImage::imageNamed("guide/pic_welcome_" + std::to_string(i + 1) + ".png"));
        mContentView->addSubview(picture);
    }

    mScrollView->setContentSize(pf::CGSizeMake(pageWidth * kNumberOfPages, H));
    mScrollView->setContentOffset(pf::CGPointMake(page * pageWidth, 0));
    mScrollView->addSubview(mContentView);
    addSubview(mScrollView);

    // Added to the panel and not to the scroll view, so the dots stay in place while the pictures
    // move.
    mPageControl = pf::UIView::create<pf::UIPageControl>(pf::CGRectMake(0, H - 30, W, 20));
    mPageControl->setNumberOfPages(kNumberOfPages);
    mPageControl->setCurrentPage(page);
    addSubview(mPageControl);

    // The enter area lies on the fourth picture.
    mEnterButton = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    // On a 320-point screen the area lies 90 points from either side once the last page rests. Its
    // height follows v, so it stays on the same spot of the picture.
    mEnterButton->setFrame(pf::CGRectMake(100 + pageWidth * (kNumberOfPages - 1), v + 362, 140, 50));
    mEnterButton->setBackgroundColor(gColorClear);
    std::weak_ptr<ZRAppIntroPanel> weak = std::static_pointer_cast<ZRAppIntroPanel>(shared_from_this());
    mEnterButton->addTarget(
        weak,
        [weak](pf::UIControl&, pf::UIEvent*) {
            if (auto panel = weak.lock()) {
                panel->onEnterApp();
            }
        },
        pf::UIControlEventTouchUpInside);
    // Added after the content view, so it lies above the pictures and scrolls with them.
    mScrollView->addSubview(mEnterButton);
    return true;
}

ZRAppIntroPanel::~ZRAppIntroPanel() {
    if (mScrollView) {
        mScrollView->setDelegate(nullptr);
    }
    mScrollView.reset();
    mContentView.reset();
    mPageControl.reset();
    mEnterButton.reset();
}

// Cuts the fraction off, so a page counts only once fully reached: with 340-point pages, offset
// 680 gives 2 and 679 gives 1. A bounce to -30 gives 0.
void ZRAppIntroPanel::calculateCurrentPage() {
    const pf::CGFloat pageWidth = frame().size.width + kPageGap;
    const double page = mScrollView && pageWidth > 0 ? mScrollView->contentOffset().x / pageWidth : 0;
    mCurrentPage = std::isfinite(page) ? static_cast<int>(page) : 0;
    mPageControl->setCurrentPage(mCurrentPage);
    pf::UserDefaults::standard()->setInteger(mCurrentPage, kDisplayedPageKey);
}

// Needed for a drag that stops without decelerating, since no later call follows. Otherwise the
// value is computed again at rest.
void ZRAppIntroPanel::scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView&, bool) {
    calculateCurrentPage();
}

void ZRAppIntroPanel::scrollViewDidEndDecelerating(pf::UIScrollView&) {
    calculateCurrentPage();
}

void ZRAppIntroPanel::show() {
    setHidden(false);
}

void ZRAppIntroPanel::dismiss() {
    ZRHeldPanel<ZRAppIntroPanel>::fadeOut(std::static_pointer_cast<ZRAppIntroPanel>(shared_from_this()));
}

// Written out before the fade starts, so the entry is kept even if the app ends during it.
void ZRAppIntroPanel::onEnterApp() {
    auto defaults = pf::UserDefaults::standard();
    defaults->setInteger(kEnteredPage, kDisplayedPageKey);
    defaults->synchronize();
    dismiss();
}
