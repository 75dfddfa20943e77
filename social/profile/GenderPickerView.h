#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/kit/UIPickerView.h"
#include "platform/ui/kit/UIView.h"

namespace pf {
class UIButton;
class UIImageView;
} // namespace pf

// Told what the gender picker's buttons did. Both calls are optional: the picker asks first.
class GenderPickerViewDelefate {
public:
    virtual ~GenderPickerViewDelefate() = default;
    virtual bool respondsToOnGenderPickerLeft() const { return false; }
    virtual void onGenderPickerLeft() {}
    virtual bool respondsToOnGenderPickerRight() const { return false; }
    // The gender code of the row selected: 1 male, 2 female.
    virtual void onGenderPickerRight(unsigned gender) { (void)gender; }
};

// A male/female wheel under a bar with a back button (left) and a confirm button (right), laid out in its own frame
// for the screen width: the bar picture at y 160, the buttons at y 167, the wheel from y 205, 300 high. Nothing in
// the app shows it.
class GenderPickerView : public pf::UIView, public pf::UIPickerViewDataSource, public pf::UIPickerViewDelegate {
public:
    static std::shared_ptr<GenderPickerView> create(pf::CGRect frame) {
        return pf::UIView::create<GenderPickerView>(frame);
    }
    bool initWithFrame(pf::CGRect frame) override;

    std::shared_ptr<GenderPickerViewDelefate> delegate() const { return mDelegate.lock(); }
    // Not retained.
    void setDelegate(const std::shared_ptr<GenderPickerViewDelefate>& delegate) { mDelegate = delegate; }

    void onLeftBtnPress();
    void onRightBtnPress();

    long numberOfComponentsInPickerView(pf::UIPickerView& picker) override;
    long pickerViewNumberOfRowsInComponent(pf::UIPickerView& picker, long component) override;
    std::optional<std::string> pickerViewTitleForRowForComponent(pf::UIPickerView& picker, long row,
                                                                 long component) override;

    pf::UIPickerView* pickerView() const { return mPickerView.get(); }
    pf::UIButton* leftButton() const { return mLeftButton.get(); }
    pf::UIButton* rightButton() const { return mRightButton.get(); }
    const char* className() const override { return "GenderPickerView"; }

private:
    std::shared_ptr<pf::UIImageView> mBarView;
    std::shared_ptr<pf::UIButton> mLeftButton;
    std::shared_ptr<pf::UIButton> mRightButton;
    std::shared_ptr<pf::UIPickerView> mPickerView;
    std::weak_ptr<GenderPickerViewDelefate> mDelegate;
};
