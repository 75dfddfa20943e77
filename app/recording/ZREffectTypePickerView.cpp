/*
 * Lays out four equal columns of titles over a selection background and an underline, and turns
 * touches into selection changes. Down, move and up events share one hit test, which finds the
 * column under the finger and asks the delegate before anything changes. The column rectangles are
 * filled in by layout, and both the hit test and the selection drawing read them, so layout has to
 * run before either gives a useful result.
 */
#include "app/recording/ZREffectTypePickerView.h"

#include <cmath>

#include "app/globals/ZRGlobals.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/kit/UITouch.h"

namespace {

constexpr const char* kTitleKeys[ZREffectTypePickerView::kNumberOfTypes] = {"LIGHT_EFFECT", "MASK_EFFECT",
                                                                            "WORD_EFFECT", "FILTER_EFFECT"};
constexpr pf::CGFloat kSelectionInset = 5;

} // namespace

bool ZREffectTypePickerView::initWithFrame(pf::CGRect frame) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    setBackgroundColor(gColorClear);
    setUserInteractionEnabled(true);

    // Added before the titles so that they draw on top of the background. The zero frames last
    // until the first layout.
    mSelectedView = pf::UIView::create(pf::CGRectZero);
    mSelectedView->setBackgroundColor(gColorSelectedTint);
    addSubview(mSelectedView);
    for (unsigned i = 0; i < kNumberOfTypes; ++i) {
        auto label = pf::UIView::create<pf::UILabel>(pf::CGRectZero);
        label->setBackgroundColor(gColorClear);
        label->setTextColor(gColorWhite);
        label->setHighlightedTextColor(gColorAccent);
        label->setTextAlignment(pf::UITextAlignmentCenter);
        label->setNumberOfLines(1);
        label->setFont(gBoldFont16);
        label->setText(pf::localizedString(kTitleKeys[i]));
        addSubview(label);
        mTitleLabels[i] = std::move(label);
    }
    mUnderlineView = pf::UIView::create(pf::CGRectZero);
    mUnderlineView->setBackgroundColor(gColorAccent);
    addSubview(mUnderlineView);
    return true;
}

pf::UILabel* ZREffectTypePickerView::titleLabel(unsigned index) const {
    return index < kNumberOfTypes ? mTitleLabels[index].get() : nullptr;
}

pf::CGRect ZREffectTypePickerView::selectionRect(unsigned index) const {
    return index < kNumberOfTypes ? mSelectionRects[index] : pf::CGRectZero;
}

// Only the flag changes here. It takes effect when the selection moves away and
// updateSelectedIndex decides whether the old title loses its highlight.
void ZREffectTypePickerView::setChecked(bool checked) {
    mCheckedFlags[mSelectedIndex] = checked;
}

void ZREffectTypePickerView::updateSelectedIndex(unsigned index) {
    if (index >= kNumberOfTypes) {
        return;
    }
    // The old title is cleared before the new one is lit, so passing the current index again
    // leaves it highlighted.
    if (!mCheckedFlags[mSelectedIndex]) {
        mTitleLabels[mSelectedIndex]->setHighlighted(false);
    }
    mSelectedIndex = index;
    mTitleLabels[index]->setHighlighted(true);
    const pf::CGRect r = mSelectionRects[index];
    // Inset on both sides: a column at x 80, 80 wide, gives a background at x 85, 70 wide.
    mSelectedView->setFrame(
        pf::CGRectMake(r.origin.x + kSelectionInset, r.origin.y, r.size.width - 2 * kSelectionInset, r.size.height));
    mUnderlineView->setFrame(
        pf::CGRectMake(r.origin.x + kSelectionInset, r.size.height - 1, r.size.width - 2 * kSelectionInset, 1));
}

void ZREffectTypePickerView::layoutSubviews() {
    const pf::CGSize size = bounds().size;
    // Rounds to whole points: a width of 375 gives 93.75, so columns of 94 that together run one
    // point past the edge.
    const pf::CGFloat column = pf::CGFloat(std::trunc(double(size.width) * 0.25 + 0.5));
    for (unsigned i = 0; i < kNumberOfTypes; ++i) {
        mSelectionRects[i] = pf::CGRectMake(column * pf::CGFloat(i), 0, column, size.height);
        mTitleLabels[i]->setFrame(mSelectionRects[i]);
    }
    // Moves the background and underline onto the new rectangles, and highlights the initial
    // selection on the first layout.
    updateSelectedIndex(mSelectedIndex);
}

void ZREffectTypePickerView::hitTestTouch(pf::UITouch& touch) {
    const pf::CGPoint location = touch.locationInView(this);
    for (unsigned i = 0; i < kNumberOfTypes; ++i) {
        if (!pf::CGRectContainsPoint(mSelectionRects[i], location)) {
            continue;
        }
        // The current column is never put to the delegate. A refused one is asked about again at
        // each further touch event over it, since the selection has not moved.
        if (i != mSelectedIndex) {
            auto delegate = mDelegate.lock();
            if (delegate && delegate->effectTypePickerViewShouldSelectFilterTypeAtIndex(*this, i)) {
                updateSelectedIndex(i);
            }
        }
        return;
    }
}

void ZREffectTypePickerView::touchesBegan(pf::UITouch& touch, pf::UIEvent*) {
    hitTestTouch(touch);
}

void ZREffectTypePickerView::touchesMoved(pf::UITouch& touch, pf::UIEvent*) {
    hitTestTouch(touch);
}

void ZREffectTypePickerView::touchesEnded(pf::UITouch& touch, pf::UIEvent*) {
    hitTestTouch(touch);
}
