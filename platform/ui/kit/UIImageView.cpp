/*
 * Mirrors the view's pictures, highlight flag and content mode into its layer. Each setter stores
 * its value and then calls update, the one place that writes to the layer, so the order of the
 * setters does not matter. Layout runs update again.
 */
#include "platform/ui/kit/UIImageView.h"

#include "platform/ui/graphics/UIImage.h"

namespace pf {
namespace {

// Modes without a case here fall to plain resize, which stretches the picture to the bounds.
const char* gravityFor(UIViewContentMode mode) {
    switch (mode) {
    case UIViewContentModeScaleAspectFit:
        return kCAGravityResizeAspect;
    case UIViewContentModeScaleAspectFill:
        return kCAGravityResizeAspectFill;
    case UIViewContentModeCenter:
        return kCAGravityCenter;
    case UIViewContentModeTop:
        return kCAGravityTop;
    case UIViewContentModeBottom:
        return kCAGravityBottom;
    case UIViewContentModeLeft:
        return kCAGravityLeft;
    case UIViewContentModeRight:
        return kCAGravityRight;
    case UIViewContentModeTopLeft:
        return kCAGravityTopLeft;
    case UIViewContentModeTopRight:
        return kCAGravityTopRight;
    case UIViewContentModeBottomLeft:
        return kCAGravityBottomLeft;
    case UIViewContentModeBottomRight:
        return kCAGravityBottomRight;
    default:
        return kCAGravityResize;
    }
}

} // namespace

std::shared_ptr<UIImageView> UIImageView::createWithImage(std::shared_ptr<const UIImage> image) {
    // Read before the image is moved into the view below; a null image gives a view of zero size.
    CGSize size = image ? image->size() : CGSizeZero;
    auto view = UIView::create<UIImageView>(CGRectMake(0, 0, size.width, size.height));
    if (view) {
        view->setImage(std::move(image));
    }
    return view;
}

bool UIImageView::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) {
        return false;
    }
    setUserInteractionEnabled(false);
    return true;
}

void UIImageView::update() {
    // A highlighted view without a highlighted image goes on showing the normal one.
    auto shown = mHighlighted && mHighlightedImage ? mHighlightedImage : mImage;
    layer()->setContents(shown);
    layer()->setContentsGravity(gravityFor(contentMode()));
    // With nothing to show, the contents are cleared and the layer keeps its last scale.
    if (shown) {
        layer()->setContentsScale(shown->scale());
    }
}

void UIImageView::setImage(std::shared_ptr<const UIImage> image) {
    mImage = std::move(image);
    update();
}

void UIImageView::setHighlightedImage(std::shared_ptr<const UIImage> image) {
    mHighlightedImage = std::move(image);
    update();
}

void UIImageView::setHighlighted(bool highlighted) {
    mHighlighted = highlighted;
    update();
}

CGSize UIImageView::sizeThatFits(CGSize) const {
    // Measures the normal image even while the highlighted one shows, so highlighting does not
    // change the fitted size. The proposed size is ignored.
    return mImage ? mImage->size() : CGSizeZero;
}

void UIImageView::layoutSubviews() {
    update(); // the content mode may have changed
}

} // namespace pf
