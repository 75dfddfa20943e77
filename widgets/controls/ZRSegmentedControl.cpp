/*
 * Builds a fixed row of segments and keeps one index, mSelectedIndex, from which the highlighted
 * picture and title, the segment colours and the place of the accent bar follow. A touch is
 * matched against the picture views' frames and goes through setSelectedIndex(), the same path the
 * program uses, which moves the look to the new segment and then tells the delegate. Those frames
 * come from layoutSubviews(), so a touch finds no segment until the control has been laid out. The
 * picture and title vectors run in parallel, one entry per segment.
 */
#include "widgets/controls/ZRSegmentedControl.h"

#include "app/globals/ZRGlobals.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UITouch.h"
#include "platform/ui/kit/UIViewAnimation.h"

std::shared_ptr<ZRSegmentedControl> ZRSegmentedControl::create(pf::CGRect frame, unsigned numberOfSegments) {
    auto control = std::make_shared<ZRSegmentedControl>();
    if (!control->initWithFrame(frame, numberOfSegments)) {
        return nullptr;
    }
    return control;
}

bool ZRSegmentedControl::initWithFrame(pf::CGRect frame) {
    (void)frame;
    return false;
}

bool ZRSegmentedControl::initWithFrame(pf::CGRect frame, unsigned numberOfSegments) {
    // The base initializer is named in full because this class's own one-argument override always
    // fails. Refusing fewer than two segments also guarantees that segment 0 exists below and that
    // the width is not divided by zero.
    if (numberOfSegments < 2 || !pf::UIView::initWithFrame(frame)) {
        return false;
    }
    mNumberOfSegments = numberOfSegments;
    mNormalBackgroundColor = gColorBackground;
    mHighlightedBackgroundColor = gColorBackground;
    setBackgroundColor(gColorClear);
    setUserInteractionEnabled(true);
    setExclusiveTouch(true);
    for (unsigned i = 0; i < numberOfSegments; ++i) {
        auto imageView = pf::UIView::create<pf::UIImageView>(pf::CGRectZero);
        imageView->setBackgroundColor(mNormalBackgroundColor);
        // Added before its title, so the title is drawn over the picture. The move into the vector
        // comes last because it empties the local pointer.
        addSubview(imageView);
        mImageViews.push_back(std::move(imageView));

        auto label = pf::UIView::create<pf::UILabel>(pf::CGRectZero);
        label->setBackgroundColor(gColorClear);
        label->setUserInteractionEnabled(true);
        label->setTextColor(gColorWhite);
        label->setHighlightedTextColor(gColorAccent);
        label->setTextAlignment(pf::UITextAlignmentCenter);
        label->setFont(gBoldFont14);
        addSubview(label);
        mTitleLabels.push_back(std::move(label));
    }
    // Segment 0 is the starting selection. It is highlighted directly because setSelectedIndex(0)
    // would return early, and the delegate hears nothing of it. No background is set, as both
    // colours are still equal here.
    mImageViews[0]->setHighlighted(true);
    mTitleLabels[0]->setHighlighted(true);

    mTopLineView = pf::UIView::create(pf::CGRectZero);
    mTopLineView->setBackgroundColor(gColorSeparator);
    addSubview(mTopLineView);
    mBottomLineView = pf::UIView::create(pf::CGRectZero);
    mBottomLineView->setBackgroundColor(gColorSeparator);
    addSubview(mBottomLineView);
    mSelectionView = pf::UIView::create(pf::CGRectZero);
    mSelectionView->setBackgroundColor(gColorAccent);
    addSubview(mSelectionView);
    return true;
}

pf::UIImageView* ZRSegmentedControl::imageView(unsigned segment) const {
    return segment < mImageViews.size() ? mImageViews[segment].get() : nullptr;
}

pf::UILabel* ZRSegmentedControl::titleLabel(unsigned segment) const {
    return segment < mTitleLabels.size() ? mTitleLabels[segment].get() : nullptr;
}

void ZRSegmentedControl::setTitle(const std::string& title, unsigned segment) {
    if (segment < mNumberOfSegments) {
        mTitleLabels[segment]->setText(title);
    }
}

void ZRSegmentedControl::setImageNamed(const std::string& name, unsigned segment) {
    if (segment < mNumberOfSegments) {
        mImageViews[segment]->setContentMode(pf::UIViewContentModeCenter);
        mImageViews[segment]->setImage(pf::UIImage::imageNamed(name));
    }
}

void ZRSegmentedControl::setHighlightedImageNamed(const std::string& name, unsigned segment) {
    if (segment < mNumberOfSegments) {
        mImageViews[segment]->setHighlightedImage(pf::UIImage::imageNamed(name));
    }
}

// For a 320 by 44 control with four segments and index 2, the step is 80 and the bar is (160, 41,
// 80, 2): it ends at y 43, right where the bottom line starts.
pf::CGRect ZRSegmentedControl::selectionFrame() const {
    const pf::CGSize size = bounds().size;
    const pf::CGFloat step = size.width / pf::CGFloat(mNumberOfSegments);
    return pf::CGRectMake(step * pf::CGFloat(mSelectedIndex), size.height - 3, step, 2);
}

void ZRSegmentedControl::setSelectedIndex(unsigned index) {
    if (index == mSelectedIndex || index >= mNumberOfSegments) {
        return;
    }
    pf::UIViewAnimation::animate(0.18, 0, 0,
                                 [this, index] {
                                     // The old segment is found through mSelectedIndex, so its
                                     // look must be undone before the index changes;
                                     // selectionFrame() reads the new value, so it must run after.
                                     mImageViews[mSelectedIndex]->setBackgroundColor(mNormalBackgroundColor);
                                     mImageViews[mSelectedIndex]->setHighlighted(false);
                                     mTitleLabels[mSelectedIndex]->setHighlighted(false);
                                     mSelectedIndex = index;
                                     mImageViews[mSelectedIndex]->setBackgroundColor(mHighlightedBackgroundColor);
                                     mImageViews[mSelectedIndex]->setHighlighted(true);
                                     mTitleLabels[mSelectedIndex]->setHighlighted(true);
                                     mSelectionView->setFrame(selectionFrame());
                                 },
                                 {});
    // The index passed is read from the member, so this relies on the block above having run by
    // now. Locking the weak pointer keeps the delegate alive during the call, and a delegate
    // already gone is skipped.
    if (auto delegate = mDelegate.lock()) {
        delegate->segmentedControlDidSelectIndex(*this, mSelectedIndex);
    }
}

void ZRSegmentedControl::setNormalBackgroundColor(const pf::UIColor& color) {
    if (color == mNormalBackgroundColor) {
        return;
    }
    mNormalBackgroundColor = color;
    for (unsigned i = 0; i < mNumberOfSegments; ++i) {
        // The selected segment shows the highlighted colour; it takes this one when
        // setSelectedIndex() leaves it.
        if (i != mSelectedIndex) {
            mImageViews[i]->setBackgroundColor(color);
        }
    }
}

void ZRSegmentedControl::setHighlightedBackgroundColor(const pf::UIColor& color) {
    if (color == mHighlightedBackgroundColor) {
        return;
    }
    mHighlightedBackgroundColor = color;
    mImageViews[mSelectedIndex]->setBackgroundColor(color);
}

void ZRSegmentedControl::layoutSubviews() {
    const pf::CGSize size = bounds().size;
    const pf::CGFloat step = size.width / pf::CGFloat(mNumberOfSegments);
    mTopLineView->setFrame(pf::CGRectMake(0, 0, size.width, 1));
    mBottomLineView->setFrame(pf::CGRectMake(0, size.height - 1, size.width, 1));
    for (unsigned i = 0; i < mNumberOfSegments; ++i) {
        const pf::CGRect segment = pf::CGRectMake(step * pf::CGFloat(i), 0, step, size.height);
        mImageViews[i]->setFrame(segment);
        // An 80 by 44 segment gives a 78 by 42 title, which stays off the top and bottom lines.
        mTitleLabels[i]->setFrame(pf::CGRectInset(segment, 1, 1));
    }
    mSelectionView->setFrame(selectionFrame());
}

void ZRSegmentedControl::touchesBegan(pf::UITouch& touch, pf::UIEvent* event) {
    (void)event;
    // Taken in this control's coordinates, the space the picture views' frames are in.
    const pf::CGPoint point = touch.locationInView(this);
    for (unsigned i = 0; i < mNumberOfSegments; ++i) {
        if (pf::CGRectContainsPoint(mImageViews[i]->frame(), point)) {
            setSelectedIndex(i);
            return;
        }
    }
}
