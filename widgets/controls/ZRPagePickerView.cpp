/*
 * Lays titles out in sections and turns touches into a selected section. sectionFrame is the
 * shared geometry: layoutSubviews places the labels by it, selectionFrame centres the bar by it,
 * and touchesBegan consults it when there is an inset. A touch goes through setSelectedIndex,
 * which moves highlight and bar, and then to the delegate; a direct call to setSelectedIndex does
 * not reach the delegate.
 */
#include "widgets/controls/ZRPagePickerView.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/globals/ZRGlobals.h"
#include "platform/ui/kit/UITouch.h"
#include "platform/ui/kit/UIViewAnimation.h"

namespace {
constexpr pf::CGFloat kBarWidth = 50;
constexpr pf::CGFloat kBarHeight = 2;
} // namespace

std::shared_ptr<ZRPagePickerView> ZRPagePickerView::create(pf::CGRect frame, unsigned numberOfSections) {
    // Built by hand because the initializer needs the section count, and the one that takes just a
    // frame fails.
    auto picker = std::make_shared<ZRPagePickerView>();
    if (!picker->initWithFrame(frame, numberOfSections)) {
        return nullptr;
    }
    return picker;
}

bool ZRPagePickerView::initWithFrame(pf::CGRect frame) {
    (void)frame;
    return false;
}

bool ZRPagePickerView::initWithFrame(pf::CGRect frame, unsigned numberOfSections) {
    // Two sections or more also guarantee that mTitleLabels[0] exists below and that sectionFrame
    // has a count to divide by.
    if (numberOfSections < 2 || !pf::UIView::initWithFrame(frame)) {
        return false;
    }
    mNumberOfSections = numberOfSections;
    setBackgroundColor(gColorClear);
    setClipsToBounds(true);
    setUserInteractionEnabled(true);
    setExclusiveTouch(true);

    mBackgroundView = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(0, 0, frame.size.width, frame.size.height));
    addSubview(mBackgroundView);
    for (unsigned i = 0; i < numberOfSections; ++i) {
        auto label = pf::UIView::create<pf::UILabel>(pf::CGRectZero);
        label->setBackgroundColor(gColorClear);
        label->setUserInteractionEnabled(true);
        label->setTextColor(gColorTextLightGray);
        label->setHighlightedTextColor(gColorWhite);
        label->setTextAlignment(pf::UITextAlignmentCenter);
        label->setFont(gBoldFont16);
        addSubview(label);
        mTitleLabels.push_back(std::move(label));
    }
    // Added last, so the bar lies over the titles and the background.
    mSelectionView = pf::UIView::create(pf::CGRectZero);
    mSelectionView->setBackgroundColor(gColorAccent);
    addSubview(mSelectionView);
    // Section 0 is selected from the start, and setSelectedIndex(0) would return early without
    // lighting it.
    mTitleLabels[0]->setHighlighted(true);
    return true;
}

pf::UILabel* ZRPagePickerView::titleLabel(unsigned section) const {
    return section < mTitleLabels.size() ? mTitleLabels[section].get() : nullptr;
}

void ZRPagePickerView::setBackgroundImage(std::shared_ptr<const pf::UIImage> image) {
    mBackgroundView->setImage(std::move(image));
}

void ZRPagePickerView::setTitle(const std::string& title, unsigned section) {
    if (section < mNumberOfSections) {
        mTitleLabels[section]->setText(title);
        if (mInset > 0) {
            setNeedsLayout(); // the sections follow the titles
        }
    }
}

void ZRPagePickerView::setHorizontalInset(pf::CGFloat inset) {
    // The test also turns an inset that is not a number into 0. The layout then runs at once, so
    // the labels and the bar have their new frames on return.
    mInset = inset > 0 ? inset : 0;
    setNeedsLayout();
    layoutIfNeeded();
}

pf::CGRect ZRPagePickerView::sectionFrame(unsigned section) const {
    const pf::CGSize size = bounds().size;
    if (mInset <= 0) {
        // The section is not checked in this branch: one past the last gets a rectangle right of
        // the strip, where the inset branch below returns an empty one.
        const pf::CGFloat step = size.width / pf::CGFloat(mNumberOfSections);
        return pf::CGRectMake(step * pf::CGFloat(section), 0, step, size.height);
    }
    const pf::CGFloat room = std::max<pf::CGFloat>(size.width - 2 * mInset, 0);
    std::vector<pf::CGFloat> widths;
    pf::CGFloat titles = 0;
    for (const auto& label : mTitleLabels) {
        // The title's own width and the label's 1-point inset on each side.
        widths.push_back(std::ceil(label->sizeThatFits(pf::CGSizeMake(FLT_MAX, size.height)).width) + 2);
        titles += widths.back();
    }
    // In a width of 320 with an inset of 10, titles measured at 62, 82 and 102 leave 54 of the 300
    // to share, 18 each: the sections start at 10, 90 and 190 and end at 310. Were spare negative,
    // each would be 100 wide.
    const pf::CGFloat spare = room - titles;
    pf::CGFloat x = mInset;
    for (unsigned i = 0; i < mNumberOfSections; ++i) {
        const pf::CGFloat width =
            spare >= 0 ? widths[i] + spare / pf::CGFloat(mNumberOfSections) : room / pf::CGFloat(mNumberOfSections);
        if (i == section) {
            return pf::CGRectMake(x, 0, width, size.height);
        }
        x += width;
    }
    return pf::CGRectZero;
}

pf::CGRect ZRPagePickerView::selectionFrame() const {
    const pf::CGRect section = sectionFrame(mSelectedIndex);
    // For a section from 160 to 320 the middle is 240 and the bar spans 215 to 265. The bar keeps
    // its width even in a section narrower than itself.
    return pf::CGRectMake(pf::CGRectGetMidX(section) - kBarWidth / 2, bounds().size.height - kBarHeight, kBarWidth,
                          kBarHeight);
}

void ZRPagePickerView::setSelectedIndex(unsigned index, bool animated) {
    if (index == mSelectedIndex || index >= mNumberOfSections) {
        return;
    }
    // The order counts: mSelectedIndex still names the old title in the first step, and
    // selectionFrame reads the new index in the last.
    auto change = [this, index] {
        mTitleLabels[mSelectedIndex]->setHighlighted(false);
        mSelectedIndex = index;
        mTitleLabels[mSelectedIndex]->setHighlighted(true);
        mSelectionView->setFrame(selectionFrame());
    };
    if (animated) {
        pf::UIViewAnimation::animate(0.18, 0, pf::UIViewAnimationOptionCurveEaseInOut, change, {});
    } else {
        change();
    }
}

void ZRPagePickerView::layoutSubviews() {
    const pf::CGRect area = bounds();
    mBackgroundView->setFrame(area);
    for (unsigned i = 0; i < mNumberOfSections; ++i) {
        // This inset of 1 on each side is what the 2 added to the title widths in sectionFrame
        // makes room for.
        mTitleLabels[i]->setFrame(pf::CGRectInset(sectionFrame(i), 1, 1));
    }
    mSelectionView->setFrame(selectionFrame());
}

void ZRPagePickerView::touchesBegan(pf::UITouch& touch, pf::UIEvent* event) {
    (void)event;
    const pf::CGFloat x = touch.locationInView(this).x;
    // The touch is scaled to a section number: with 2 sections in a width of 320, x 200 gives
    // 1.25, cut to 1.
    const double width = bounds().size.width;
    // A picker of no width (or a point that is not a number) has no section under any touch.
    double position = std::trunc(double(mNumberOfSections) * double(x) / width);
    if (mInset > 0 && position >= 0 && position < double(mNumberOfSections)) {
        // Inset: the section whose rectangle holds the touch; the insets belong to the end sections.
        position = 0;
        // The last section that starts at or before the touch wins: with starts at 10, 90 and 190,
        // x 5 gives 0, 95 gives 1 and 315 gives 2.
        for (unsigned i = 1; i < mNumberOfSections; ++i) {
            if (x >= pf::CGRectGetMinX(sectionFrame(i))) {
                position = i;
            }
        }
    }
    // Tested before the cast, since converting a negative, too large or not-a-number double to
    // unsigned is undefined.
    if (!(position >= 0 && position < double(mNumberOfSections))) {
        return;
    }
    setSelectedIndex(unsigned(position), true);
    // The delegate is held weakly: the lock keeps it alive for the call, and one already gone is
    // skipped.
    if (auto delegate = mDelegate.lock()) {
        delegate->pagePickerViewDidSelectIndex(*this, mSelectedIndex);
    }
}
