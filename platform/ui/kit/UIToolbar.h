#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UINavigationBar.h"
#include "platform/ui/kit/UIView.h"

namespace pf {

inline constexpr CGFloat kUIToolbarHeight = 44;

// A bar of items laid out left to right: 12 points from each edge and 8 between items. An item is as wide as its
// width when set, else as its view; a fixed space takes its width; the flexible spaces share what is left equally
// (none when nothing is left). Views are centred vertically.
class UIToolbar : public UIView {
public:
    static constexpr CGFloat kEdgeMargin = 12;
    static constexpr CGFloat kItemGap = 8;

    bool initWithFrame(CGRect frame) override;

    const std::vector<std::shared_ptr<UIBarButtonItem>>& items() const { return mItems; }
    void setItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool animated = false);

    UIBarStyle barStyle() const { return mBarStyle; }
    void setBarStyle(UIBarStyle style) {
        mBarStyle = style;
        setNeedsDisplay();
    }
    bool isTranslucent() const { return mTranslucent; }
    void setTranslucent(bool translucent) { mTranslucent = translucent; }
    std::optional<UIColor> tintColor() const { return mTintColor; }
    void setTintColor(std::optional<UIColor> color) { mTintColor = color; }
    std::optional<UIColor> barTintColor() const { return mBarTintColor; }
    void setBarTintColor(std::optional<UIColor> color) {
        mBarTintColor = color;
        setNeedsDisplay();
    }

    CGSize sizeThatFits(CGSize size) const override;
    void layoutSubviews() override;
    void drawRect(CGRect rect) override;
    const char* className() const override { return "UIToolbar"; }

private:
    std::vector<std::shared_ptr<UIBarButtonItem>> mItems;
    std::vector<std::shared_ptr<UIView>> mShown;
    UIBarStyle mBarStyle = UIBarStyleDefault;
    bool mTranslucent = false;
    std::optional<UIColor> mTintColor;
    std::optional<UIColor> mBarTintColor;
};

} // namespace pf
