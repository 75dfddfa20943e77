#pragma once

#include "platform/ui/kit/UIControl.h"

namespace pf {

// An on/off switch of the fixed size 51 x 31 (a frame of another size keeps its origin). A tap lifting inside turns
// it over and sends value-changed; setOn changes it silently (animated or not, the model changes at once).
class UISwitch : public UIControl {
public:
    bool initWithFrame(CGRect frame) override;
    void setFrame(CGRect frame) override;

    bool isOn() const { return mOn; }
    void setOn(bool on) { setOn(on, false); }
    void setOn(bool on, bool animated);
    std::optional<UIColor> onTintColor() const { return mOnTint; }
    void setOnTintColor(std::optional<UIColor> color);
    std::optional<UIColor> thumbTintColor() const { return mThumbTint; }
    void setThumbTintColor(std::optional<UIColor> color);

    CGSize sizeThatFits(CGSize size) const override;
    void touchesEnded(UITouch& touch, UIEvent* event) override;
    void drawRect(CGRect rect) override;
    const char* className() const override { return "UISwitch"; }

private:
    bool mOn = false;
    std::optional<UIColor> mOnTint;
    std::optional<UIColor> mThumbTint;
};

} // namespace pf
