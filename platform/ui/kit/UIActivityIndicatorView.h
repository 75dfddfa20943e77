#pragma once

#include <memory>
#include <optional>

#include "platform/ui/kit/UIView.h"

namespace pf {

enum UIActivityIndicatorViewStyle : int {
    UIActivityIndicatorViewStyleWhiteLarge = 0,
    UIActivityIndicatorViewStyleWhite = 1,
    UIActivityIndicatorViewStyleGray = 2,
};

// The spinner: twelve spokes, 37 points large (style 0) or 20 points (white, grey). It turns only in the picture a
// person imagines: its animation is a flag, so it never keeps virtual time busy. Stopped, it hides itself when
// hidesWhenStopped (the default); started, it shows itself. Takes no touches.
class UIActivityIndicatorView : public UIView {
public:
    static std::shared_ptr<UIActivityIndicatorView> create(UIActivityIndicatorViewStyle style);
    bool initWithFrame(CGRect frame) override;
    // Sizes the view to the style (an unknown style reads as white).
    bool initWithActivityIndicatorStyle(UIActivityIndicatorViewStyle style);

    UIActivityIndicatorViewStyle activityIndicatorViewStyle() const { return mStyle; }
    void setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle style);
    // The spoke colour; unset: the style's (white, or grey for style 2).
    std::optional<UIColor> color() const { return mColor; }
    void setColor(std::optional<UIColor> color);
    bool hidesWhenStopped() const { return mHidesWhenStopped; }
    void setHidesWhenStopped(bool hides);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return mAnimating; }

    static CGSize sizeForStyle(UIActivityIndicatorViewStyle style);
    CGSize sizeThatFits(CGSize size) const override;
    void drawRect(CGRect rect) override;
    const char* className() const override { return "UIActivityIndicatorView"; }

private:
    UIActivityIndicatorViewStyle mStyle = UIActivityIndicatorViewStyleWhite;
    std::optional<UIColor> mColor;
    bool mHidesWhenStopped = true;
    bool mAnimating = false;
};

} // namespace pf
