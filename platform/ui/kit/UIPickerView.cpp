/*
 * Draws a picker as clipped columns of labels, one label per row, and turns a column by moving its
 * labels rather than scrolling. Data is pulled lazily: the setters only clear mLoaded, and the
 * next layout or query goes through loadIfNeeded to reloadAllComponents, which builds the wheels
 * and fills them through loadWheel. Wheel::selected is the state that placeRows turns into label
 * frames. Taps enter at touchesEnded, which works out a row and hands it to userSelectRow, then
 * selectRow.
 */
#include "platform/ui/kit/UIPickerView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UITouch.h"

namespace pf {

namespace {

constexpr CGFloat kSideInset = 9;
constexpr CGFloat kWheelGap = 4;

} // namespace

bool UIPickerView::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) {
        return false;
    }
    setBackgroundColor(UIColor::whiteColor());
    setClipsToBounds(true);
    mIndicatorView = UIView::create(CGRectZero);
    mIndicatorView->setBackgroundColor(UIColor::colorWithRed(0.55f, 0.65f, 0.85f, 0.35f));
    mIndicatorView->layer()->setBorderWidth(1);
    mIndicatorView->layer()->setBorderColor(UIColor::colorWithRed(0.45f, 0.5f, 0.65f, 1));
    // Touches pass through the band to the picker itself, which alone turns them into rows. It
    // starts hidden to match mShowsSelectionIndicator.
    mIndicatorView->setUserInteractionEnabled(false);
    mIndicatorView->setHidden(true);
    addSubview(mIndicatorView);
    return true;
}

void UIPickerView::setDataSource(const std::shared_ptr<UIPickerViewDataSource>& dataSource) {
    mDataSource = dataSource;
    // Nothing is asked of the source here. Setting source and delegate one after the other before
    // a layout therefore costs a single load.
    mLoaded = false;
    setNeedsLayout();
}

void UIPickerView::setDelegate(const std::shared_ptr<UIPickerViewDelegate>& delegate) {
    mDelegate = delegate;
    mLoaded = false;
    setNeedsLayout();
}

void UIPickerView::setShowsSelectionIndicator(bool shows) {
    mShowsSelectionIndicator = shows;
    mIndicatorView->setHidden(!shows);
}

long UIPickerView::numberOfComponents() {
    loadIfNeeded();
    return long(mWheels.size());
}

long UIPickerView::numberOfRowsInComponent(long component) {
    loadIfNeeded();
    if (component < 0 || component >= long(mWheels.size())) {
        return 0;
    }
    // Counts the labels built by the last load, so the data source is not asked again and a
    // changed count shows only after a reload.
    return long(mWheels[size_t(component)].labels.size());
}

CGSize UIPickerView::rowSizeForComponent(long component) {
    loadIfNeeded();
    if (component < 0 || component >= long(mWheels.size())) {
        return CGSizeZero;
    }
    return CGSizeMake(columnFrame(component).size.width, kRowHeight);
}

void UIPickerView::reloadAllComponents() {
    auto source = mDataSource.lock();
    long count = source ? std::max(0L, source->numberOfComponentsInPickerView(*this)) : 0;
    // Wheels are dropped or added at the end only, so those that remain keep their selected row
    // across the reload.
    while (long(mWheels.size()) > count) {
        mWheels.back().column->removeFromSuperview();
        mWheels.pop_back();
    }
    while (long(mWheels.size()) < count) {
        Wheel wheel;
        wheel.column = UIView::create(CGRectZero);
        wheel.column->setClipsToBounds(true);
        wheel.column->setUserInteractionEnabled(false);
        addSubview(wheel.column);
        mWheels.push_back(std::move(wheel));
    }
    // Set before the wheels are filled, so a data source or delegate that queries the picker from
    // loadWheel's calls does not start another full load. All wheels exist by now, which
    // columnFrame needs because it divides the width by their number.
    mLoaded = true;
    for (long c = 0; c < count; ++c) {
        loadWheel(c);
    }
    // New columns were added above the band, so it has to be raised again to stay visible over the
    // rows.
    bringIndicatorToFront();
    setNeedsLayout();
}

void UIPickerView::reloadComponent(long component) {
    // Before the first load there may be no such wheel yet, so everything is loaded. Otherwise
    // only this wheel's rows are asked for again and the number of components stays as it was.
    if (!mLoaded) {
        reloadAllComponents();
        return;
    }
    if (component >= 0 && component < long(mWheels.size())) {
        loadWheel(component);
        setNeedsLayout();
    }
}

void UIPickerView::loadIfNeeded() {
    if (!mLoaded) {
        reloadAllComponents();
    }
}

void UIPickerView::loadWheel(long component) {
    Wheel& wheel = mWheels[size_t(component)];
    auto source = mDataSource.lock();
    auto delegate = mDelegate.lock();
    long rows = source ? std::max(0L, source->pickerViewNumberOfRowsInComponent(*this, component)) : 0;
    for (auto& label : wheel.labels) {
        label->removeFromSuperview();
    }
    wheel.labels.clear();
    // Taken from columnFrame and not from the column's own bounds, because a newly made column has
    // an empty frame until layoutSubviews runs.
    CGFloat width = columnFrame(component).size.width;
    for (long row = 0; row < rows; ++row) {
        auto label = UIView::create<UILabel>(CGRectMake(0, 0, width, kRowHeight));
        label->setBackgroundColor(UIColor::clearColor());
        label->setTextAlignment(UITextAlignmentCenter);
        label->setFont(UIFont::boldSystemFontOfSize(20));
        label->setTextColor(UIColor::blackColor());
        if (delegate) {
            label->setText(delegate->pickerViewTitleForRowForComponent(*this, row, component).value_or(""));
        }
        wheel.column->addSubview(label);
        wheel.labels.push_back(std::move(label));
    }
    // Keeps the selection within the new rows: with 5 rows, 7 becomes 4 and a new wheel's -1
    // becomes 0. Without rows it goes back to -1.
    wheel.selected = rows == 0 ? -1 : std::clamp(wheel.selected, 0L, rows - 1);
    placeRows(wheel);
}

// Shares the width left after both side insets and the gaps equally. For a width of 320 and two
// wheels, 320 - 18 - 4 = 298 gives columns of 149 at x = 9 and x = 162. A picker too narrow for
// the insets gets zero-width columns, not negative ones.
CGRect UIPickerView::columnFrame(long component) const {
    CGRect b = bounds();
    long count = std::max<long>(1, long(mWheels.size()));
    CGFloat room = std::max<CGFloat>(0, b.size.width - 2 * kSideInset - kWheelGap * CGFloat(count - 1));
    CGFloat width = room / CGFloat(count);
    return CGRectMake(kSideInset + CGFloat(component) * (width + kWheelGap), 0, width, b.size.height);
}

void UIPickerView::placeRows(Wheel& wheel) {
    CGRect column = wheel.column->bounds();
    // Finds where row 0 must lie for the selected row to land in the middle. At height 216 with
    // row 2 selected, top = 86 - 88 = -2, and row 2 then lies at -2 + 88 = 86, level with the
    // band.
    CGFloat top = (column.size.height - kRowHeight) / 2 - CGFloat(std::max(0L, wheel.selected)) * kRowHeight;
    for (size_t row = 0; row < wheel.labels.size(); ++row) {
        wheel.labels[row]->setFrame(CGRectMake(0, top + CGFloat(row) * kRowHeight, column.size.width, kRowHeight));
    }
}

void UIPickerView::bringIndicatorToFront() {
    bringSubviewToFront(mIndicatorView.get());
}

void UIPickerView::selectRow(long row, long component, bool animated) {
    loadIfNeeded();
    if (component < 0 || component >= long(mWheels.size())) {
        return;
    }
    Wheel& wheel = mWheels[size_t(component)];
    // Selecting the current row again stops here, so it starts no animation.
    if (row < 0 || row >= long(wheel.labels.size()) || row == wheel.selected) {
        return;
    }
    wheel.selected = row;
    if (animated) {
        UIView::animateWithDuration(kSelectionAnimationDuration, [this, &wheel] { placeRows(wheel); });
    } else {
        placeRows(wheel);
    }
}

long UIPickerView::selectedRowInComponent(long component) {
    loadIfNeeded();
    if (component < 0 || component >= long(mWheels.size())) {
        return -1;
    }
    return mWheels[size_t(component)].selected;
}

bool UIPickerView::userSelectRow(long row, long component) {
    // A missing component has 0 rows, so this one test refuses both a bad row and a bad component,
    // and it also makes sure the data is loaded.
    if (row < 0 || row >= numberOfRowsInComponent(component)) {
        return false;
    }
    // Holds the picker until the end, since the delegate may drop the last other reference to it.
    auto keep = self();
    selectRow(row, component, true);
    if (auto delegate = mDelegate.lock()) {
        delegate->pickerViewDidSelectRowInComponent(*this, row, component);
    }
    return true;
}

UILabel* UIPickerView::viewForRow(long row, long component) {
    loadIfNeeded();
    if (component < 0 || component >= long(mWheels.size())) {
        return nullptr;
    }
    const auto& labels = mWheels[size_t(component)].labels;
    // The pointer is borrowed from the wheel, which replaces its labels on every load, so it
    // should not be kept across a reload.
    return row >= 0 && row < long(labels.size()) ? labels[size_t(row)].get() : nullptr;
}

CGSize UIPickerView::sizeThatFits(CGSize size) const {
    return CGSizeMake(size.width > 0 ? size.width : 320, 216);
}

void UIPickerView::layoutSubviews() {
    loadIfNeeded();
    CGRect b = bounds();
    for (size_t c = 0; c < mWheels.size(); ++c) {
        Wheel& wheel = mWheels[c];
        CGRect frame = columnFrame(long(c));
        wheel.column->setFrame(frame);
        // Must follow the column's setFrame, because the rows are centred by the column's current
        // bounds.
        placeRows(wheel);
    }
    mIndicatorView->setFrame(CGRectMake(0, std::round((b.size.height - kRowHeight) / 2), b.size.width, kRowHeight));
    bringIndicatorToFront();
}

void UIPickerView::touchesEnded(UITouch& touch, UIEvent* event) {
    CGPoint p = touch.locationInView(this);
    auto keep = self();
    UIView::touchesEnded(touch, event);
    if (!CGRectContainsPoint(bounds(), p)) {
        return;
    }
    for (size_t c = 0; c < mWheels.size(); ++c) {
        CGRect frame = columnFrame(long(c));
        if (p.x < frame.origin.x || p.x >= frame.origin.x + frame.size.width) {
            continue;
        }
        Wheel& wheel = mWheels[c];
        CGFloat middleTop = (frame.size.height - kRowHeight) / 2;
        // Counts rows from the middle one. At height 216 the middle starts at 86, so a tap at y =
        // 140 gives 1 and one at y = 50 gives floor(-0.82) = -1; plain truncation would take the
        // latter for the middle row.
        long offset = long(std::floor((p.y - middleTop) / kRowHeight));
        long row = std::max(0L, wheel.selected) + offset;
        // Taps on the middle row, or past the first or last row, change nothing and are not
        // reported.
        if (offset != 0 && row >= 0 && row < long(wheel.labels.size())) {
            userSelectRow(row, long(c));
        }
        return;
    }
}

} // namespace pf
