#pragma once

#include <array>
#include <memory>

#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIView.h"

class ZREffectTypePickerView;

class ZREffectTypePickerViewDelegate {
public:
    virtual ~ZREffectTypePickerViewDelegate() = default;
    // Whether the kind touched may become the selected one.
    virtual bool effectTypePickerViewShouldSelectFilterTypeAtIndex(ZREffectTypePickerView& picker, unsigned index) = 0;
};

// The effects screen's row of the four effect kinds (light, mask, words, filter) in equal columns. The selected
// kind shows on a grey background with an accent underline; a kind marked as checked (it has an effect) keeps its
// title in the accent colour while another is selected. A touch (down, moving or up) on another kind asks the
// delegate and selects it when allowed. Main thread only.
class ZREffectTypePickerView : public pf::UIView {
public:
    static constexpr unsigned kNumberOfTypes = 4;

    bool initWithFrame(pf::CGRect frame) override;

    std::shared_ptr<ZREffectTypePickerViewDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<ZREffectTypePickerViewDelegate>& delegate) { mDelegate = delegate; }

    // Marks the selected kind as having an effect, or not.
    void setChecked(bool checked);
    bool isChecked(unsigned index) const { return index < kNumberOfTypes && mCheckedFlags[index]; }
    // Selects the kind; an index of 4 or more changes nothing.
    void updateSelectedIndex(unsigned index);
    unsigned selectedIndex() const { return mSelectedIndex; }

    pf::UILabel* titleLabel(unsigned index) const;
    // The hit and layout rectangle of a kind (zero for an index of 4 or more).
    pf::CGRect selectionRect(unsigned index) const;
    pf::UIView* selectedView() const { return mSelectedView.get(); }
    pf::UIView* underlineView() const { return mUnderlineView.get(); }

    void layoutSubviews() override;
    void touchesBegan(pf::UITouch& touch, pf::UIEvent* event) override;
    void touchesMoved(pf::UITouch& touch, pf::UIEvent* event) override;
    void touchesEnded(pf::UITouch& touch, pf::UIEvent* event) override;
    const char* className() const override { return "ZREffectTypePickerView"; }

private:
    void hitTestTouch(pf::UITouch& touch);

    std::array<std::shared_ptr<pf::UILabel>, kNumberOfTypes> mTitleLabels;
    std::array<pf::CGRect, kNumberOfTypes> mSelectionRects{};
    std::array<bool, kNumberOfTypes> mCheckedFlags{};
    std::shared_ptr<pf::UIView> mSelectedView;
    std::shared_ptr<pf::UIView> mUnderlineView;
    unsigned mSelectedIndex = 0;
    std::weak_ptr<ZREffectTypePickerViewDelegate> mDelegate;
};
