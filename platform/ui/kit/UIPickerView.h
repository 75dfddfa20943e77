#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/kit/UIView.h"

namespace pf {

class UILabel;
class UIPickerView;

class UIPickerViewDataSource {
public:
    virtual ~UIPickerViewDataSource() = default;
    virtual long numberOfComponentsInPickerView(UIPickerView& picker) = 0;
    virtual long pickerViewNumberOfRowsInComponent(UIPickerView& picker, long component) = 0;
};

// Every call is optional.
class UIPickerViewDelegate {
public:
    virtual ~UIPickerViewDelegate() = default;
    // The row's title; none leaves the row blank.
    virtual std::optional<std::string> pickerViewTitleForRowForComponent(UIPickerView&, long /*row*/,
                                                                         long /*component*/) {
        return std::nullopt;
    }
    // A person turned the wheel to the row (never for selectRow).
    virtual void pickerViewDidSelectRowInComponent(UIPickerView&, long /*row*/, long /*component*/) {}
};

// A set of wheels (components) side by side, each a column of rows of titles. The selected row of each wheel sits
// in the band across the middle of the picker (marked when showsSelectionIndicator), its neighbours above and below
// it, one row every 44 points; rows are labels, centred, black on white.
//
// Data. Data source and delegate are held weakly. The picker loads its counts and titles on its first layout (or the
// first question about rows) and again on reloadAllComponents / reloadComponent; negative counts read as 0. Each
// wheel starts on row 0 (none, -1, without rows) and a reload keeps its row within the rows.
//
// Selection. selectRow moves a wheel without telling the delegate, at once or over 0.3 s. A tap on a row other than
// the selected one (a person turning the wheel there) moves the wheel animated, then tells the delegate
// pickerViewDidSelectRowInComponent.
class UIPickerView : public UIView {
public:
    static constexpr CGFloat kRowHeight = 44;
    static constexpr double kSelectionAnimationDuration = 0.3;

    bool initWithFrame(CGRect frame) override;

    std::shared_ptr<UIPickerViewDataSource> dataSource() const { return mDataSource.lock(); }
    void setDataSource(const std::shared_ptr<UIPickerViewDataSource>& dataSource);
    std::shared_ptr<UIPickerViewDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<UIPickerViewDelegate>& delegate);
    bool showsSelectionIndicator() const { return mShowsSelectionIndicator; }
    void setShowsSelectionIndicator(bool shows);

    long numberOfComponents();
    long numberOfRowsInComponent(long component);
    CGSize rowSizeForComponent(long component);
    void reloadAllComponents();
    void reloadComponent(long component);

    // A row outside the wheel's rows, or a component that is not there, changes nothing.
    void selectRow(long row, long component, bool animated);
    // -1 for a wheel without rows or a component that is not there.
    long selectedRowInComponent(long component);
    // What a person turning the wheel to the row does: the wheel moves there (animated) and the delegate is told.
    // Answers false, doing nothing, for a row or component that is not there.
    bool userSelectRow(long row, long component);
    // The label showing the row, if the wheel has that row.
    UILabel* viewForRow(long row, long component);
    UIView* selectionIndicatorView() const { return mIndicatorView.get(); }

    CGSize sizeThatFits(CGSize size) const override;
    void layoutSubviews() override;
    void touchesEnded(UITouch& touch, UIEvent* event) override;
    const char* className() const override { return "UIPickerView"; }

private:
    struct Wheel {
        std::shared_ptr<UIView> column;
        std::vector<std::shared_ptr<UILabel>> labels;
        long selected = -1;
    };
    void loadIfNeeded();
    void loadWheel(long component);
    CGRect columnFrame(long component) const;
    void placeRows(Wheel& wheel);
    void bringIndicatorToFront();

    std::weak_ptr<UIPickerViewDataSource> mDataSource;
    std::weak_ptr<UIPickerViewDelegate> mDelegate;
    std::vector<Wheel> mWheels;
    std::shared_ptr<UIView> mIndicatorView;
    bool mShowsSelectionIndicator = false;
    bool mLoaded = false;
};

} // namespace pf
