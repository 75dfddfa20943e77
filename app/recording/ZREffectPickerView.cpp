/*
 * Builds a horizontally scrolling strip of thumbnails with titles and keeps one of them selected.
 * The views for all the slots are made once at set-up, filling in titles only sets texts and
 * images, and the layout pass then computes the frames and the hit rectangles. Taps and the
 * selection ring both read those stored rectangles, so they follow the last layout. A tap changes
 * the selection and then tells the delegate, while a selection set from code takes the same path
 * without the delegate.
 */
#include "app/recording/ZREffectPickerView.h"

#include <algorithm>
#include <cmath>

#include "app/globals/ZRGlobals.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIGestureRecognizer.h"

namespace {

// Half of the 55-point thumbnail size, which turns the square thumbnail into a circle; change the
// two together.
constexpr pf::CGFloat kCornerRadius = 27.5f;
constexpr pf::CGFloat kRingWidth = 2;
// Measured from the thumbnail's top, not its bottom: 60 - 55 leaves 5 points between the picture
// and its title.
constexpr pf::CGFloat kTitleGap = 60;
constexpr pf::CGFloat kTitleHeight = 13;
// The item block's height: on screens taller than 480 points, and on the others.
constexpr pf::CGFloat kTallBlockHeight = 85;
constexpr pf::CGFloat kShortBlockHeight = 75;
constexpr pf::CGFloat kShortScreenHeight = 480;

} // namespace

// The view must already be owned by a shared_ptr here, since shared_from_this is used for the tap
// handler.
bool ZREffectPickerView::initWithFrame(pf::CGRect frame) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    setBackgroundColor(gColorBackground);

    mScrollView = pf::UIView::create<pf::UIScrollView>(pf::CGRectMake(0, 0, frame.size.width, frame.size.height));
    mScrollView->setDecelerationRate(pf::UIScrollViewDecelerationRateNormal);
    mScrollView->setShowsHorizontalScrollIndicator(false);
    mScrollView->setShowsVerticalScrollIndicator(false);
    mScrollView->setPagingEnabled(false);
    mScrollView->setDirectionalLockEnabled(true);
    mScrollView->setAlwaysBounceHorizontal(true);
    mScrollView->setAlwaysBounceVertical(false);
    mScrollView->setBouncesZoom(false);
    addSubview(mScrollView);

    mContentView = pf::UIView::create(pf::CGRectZero);
    mContentView->setBackgroundColor(gColorClear);
    // The content view holds the recognizer and this view holds the content view, so a strong
    // capture would form a cycle and keep the strip alive.
    std::weak_ptr<ZREffectPickerView> weak = std::static_pointer_cast<ZREffectPickerView>(shared_from_this());
    mContentView->addGestureRecognizer(pf::UITapGestureRecognizer::create([weak](pf::UIGestureRecognizer& tap) {
        if (auto self = weak.lock()) {
            self->handleTap(tap);
        }
    }));
    mScrollView->addSubview(mContentView);

    for (unsigned i = 0; i < kMaxItems; ++i) {
        auto thumbnail = pf::UIView::create<pf::UIImageView>(pf::CGRectZero);
        thumbnail->setBackgroundColor(pf::UIColor::lightGrayColor());
        thumbnail->layer()->setCornerRadius(kCornerRadius);
        thumbnail->setClipsToBounds(true);
        mContentView->addSubview(thumbnail);
        mFilterEffectViews[i] = std::move(thumbnail);

        auto label = pf::UIView::create<pf::UILabel>(pf::CGRectZero);
        label->setBackgroundColor(gColorClear);
        label->setTextColor(gColorWhite);
        label->setHighlightedTextColor(gColorAccent);
        label->setTextAlignment(pf::UITextAlignmentCenter);
        label->setFont(pf::UIFont::boldSystemFontOfSize(13));
        label->setNumberOfLines(1);
        mContentView->addSubview(label);
        mTitleLabels[i] = std::move(label);
    }

    // Added after the thumbnails so that the ring is drawn over them.
    mSelectedView = pf::UIView::create(pf::CGRectZero);
    mSelectedView->setBackgroundColor(gColorClear);
    mSelectedView->layer()->setCornerRadius(kCornerRadius);
    mSelectedView->layer()->setBorderWidth(kRingWidth);
    mSelectedView->layer()->setBorderColor(gColorAccent);
    mContentView->addSubview(mSelectedView);

    // Disabled until told otherwise.
    mContentView->setUserInteractionEnabled(false);
    // These two match the initial mEnabled of false; setEnabled returns early on an unchanged
    // value, so it would not correct a mismatch.
    mScrollView->setScrollEnabled(false);
    mTitleLabels[0]->setHighlighted(true);
    return true;
}

pf::UIImageView* ZREffectPickerView::thumbnailView(unsigned index) const {
    return index < kMaxItems ? mFilterEffectViews[index].get() : nullptr;
}

pf::UILabel* ZREffectPickerView::titleLabel(unsigned index) const {
    return index < kMaxItems ? mTitleLabels[index].get() : nullptr;
}

pf::CGRect ZREffectPickerView::selectionRect(unsigned index) const {
    return index < kMaxItems ? mFilterSelectionRects[index] : pf::CGRectZero;
}

// Slots past the new count keep their old text and image but get zero frames at the next layout.
// The selected index is left as it was.
void ZREffectPickerView::setTitlesImageNames(const std::vector<std::string>& titles,
                                             const std::vector<std::string>& imageNames, unsigned count) {
    const std::size_t n = std::min({std::size_t(count), std::size_t(kMaxItems), titles.size(), imageNames.size()});
    mNumberOfFilters = unsigned(n);
    for (std::size_t i = 0; i < n; ++i) {
        mTitleLabels[i]->setText(titles[i]);
        mFilterEffectViews[i]->setImage(pf::UIImage::imageNamed(imageNames[i]));
    }
    setNeedsLayout();
}

// The limit is the number of slots, not of items in use, so a selection may be set before the
// titles; the ring then gets its place at the next layout.
void ZREffectPickerView::setSelectedIndex(unsigned index) {
    if (index != mSelectedIndex && index < kMaxItems) {
        updateSelectedIndex(index);
    }
}

// Expects an index below kMaxItems. The old title must lose its highlight before mSelectedIndex is
// overwritten.
void ZREffectPickerView::updateSelectedIndex(unsigned index) {
    mTitleLabels[mSelectedIndex]->setHighlighted(false);
    mSelectedIndex = index;
    mSelectedView->setFrame(mFilterSelectionRects[index]);
    mTitleLabels[index]->setHighlighted(true);
}

void ZREffectPickerView::setEnabled(bool enabled) {
    if (enabled == mEnabled) {
        return;
    }
    mEnabled = enabled;
    mContentView->setUserInteractionEnabled(enabled);
    mScrollView->setScrollEnabled(enabled);
}

pf::CGPoint ZREffectPickerView::contentOffset() const {
    return mScrollView->contentOffset();
}

void ZREffectPickerView::setContentOffset(pf::CGPoint offset) {
    mScrollView->setContentOffset(offset);
}

void ZREffectPickerView::layoutSubviews() {
    const pf::CGSize size = bounds().size;
    // The pitch includes a 12-point gap after each thumbnail, so the right margin equals the left:
    // ten items give 10 * 67 + 12 = 682.
    const pf::CGFloat contentWidth = pf::CGFloat(mNumberOfFilters) * kItemPitch + kLeadingMargin;
    mScrollView->setFrame(pf::CGRectMake(0, 0, size.width, size.height));
    mScrollView->setContentSize(pf::CGSizeMake(contentWidth, size.height));
    mContentView->setFrame(pf::CGRectMake(0, 0, contentWidth, size.height));

    const pf::CGFloat block = gScreenBounds.size.height > kShortScreenHeight ? kTallBlockHeight : kShortBlockHeight;
    // Centres the block and rounds to a whole point: height 100 with block 85 gives 7.5 + 0.5, so
    // y is 8.
    const pf::CGFloat y = pf::CGFloat(std::trunc(double(size.height - block) * 0.5 + 0.5));
    for (unsigned i = 0; i < kMaxItems; ++i) {
        if (i < mNumberOfFilters) {
            const pf::CGFloat x = kLeadingMargin + kItemPitch * pf::CGFloat(i);
            const pf::CGRect thumbnail = pf::CGRectMake(x, y, kThumbnailSize, kThumbnailSize);
            mFilterEffectViews[i]->setFrame(thumbnail);
            // Grows the 55-point square to 57, so the 2-point ring straddles the thumbnail's edge.
            // Neighbours stay apart: the first item spans 11 to 68 and the second starts at 78.
            mFilterSelectionRects[i] = pf::CGRectInset(thumbnail, -1, -1);
            mTitleLabels[i]->setFrame(pf::CGRectMake(x, y + kTitleGap, kThumbnailSize, kTitleHeight));
        } else {
            mFilterEffectViews[i]->setFrame(pf::CGRectZero);
            mFilterSelectionRects[i] = pf::CGRectZero;
            mTitleLabels[i]->setFrame(pf::CGRectZero);
        }
    }
    // Moves the ring even when the selection is unchanged, because the rectangles may have just
    // changed.
    mSelectedView->setFrame(mFilterSelectionRects[mSelectedIndex]);
}

// The location is taken in the content view, the space of the stored rectangles, so scrolling
// needs no correction. Titles lie below the rectangles, and a tap there, or on the item already
// selected, does nothing.
void ZREffectPickerView::handleTap(pf::UIGestureRecognizer& recognizer) {
    const pf::CGPoint location = recognizer.locationInView(mContentView.get());
    for (unsigned i = 0; i < mNumberOfFilters; ++i) {
        if (!pf::CGRectContainsPoint(mFilterSelectionRects[i], location)) {
            continue;
        }
        if (i != mSelectedIndex) {
            // Done before the delegate call, so that the delegate already reads the new
            // selectedIndex.
            updateSelectedIndex(i);
            if (auto delegate = mDelegate.lock()) {
                delegate->effectPickerViewDidSelectEffectAtIndex(*this, i);
            }
        }
        return;
    }
}
