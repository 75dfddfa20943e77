#pragma once

#include <memory>

#include "platform/ui/kit/UIView.h"

namespace pf {

class UIImage;

// Shows a picture (the highlighted one while highlighted, when it has one) as its layer's contents, placed by the
// content mode. Takes no touches by default.
class UIImageView : public UIView {
public:
    static std::shared_ptr<UIImageView> createWithImage(std::shared_ptr<const UIImage> image);
    bool initWithFrame(CGRect frame) override;

    std::shared_ptr<const UIImage> image() const { return mImage; }
    void setImage(std::shared_ptr<const UIImage> image);
    std::shared_ptr<const UIImage> highlightedImage() const { return mHighlightedImage; }
    void setHighlightedImage(std::shared_ptr<const UIImage> image);
    bool isHighlighted() const { return mHighlighted; }
    void setHighlighted(bool highlighted);

    // The image's size (zero without one).
    CGSize sizeThatFits(CGSize size) const override;
    void layoutSubviews() override;
    const char* className() const override { return "UIImageView"; }

private:
    void update();
    std::shared_ptr<const UIImage> mImage;
    std::shared_ptr<const UIImage> mHighlightedImage;
    bool mHighlighted = false;
};

} // namespace pf
