#include "platform/ui/kit/CALayer.h"

#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "platform/ui/kit/ViewPasses.h"

namespace pf {

std::shared_ptr<CALayer> CALayer::layer() {
    return std::shared_ptr<CALayer>(new CALayer());
}

CALayer::~CALayer() = default;

void CALayer::setContents(std::shared_ptr<const UIImage> contents) {
    mContents = std::move(contents);
}

CGFloat CALayer::opacity() const {
    return mDelegate ? mDelegate->alpha() : mOpacityWithoutView;
}

void CALayer::setOpacity(CGFloat opacity) {
    if (mDelegate) {
        mDelegate->setAlpha(opacity);
    } else {
        mOpacityWithoutView = opacity;
    }
}

CGRect CALayer::bounds() const {
    return mDelegate ? mDelegate->bounds() : CGRectZero;
}

CGRect CALayer::frame() const {
    return mDelegate ? mDelegate->frame() : CGRectZero;
}

bool CALayer::needsDisplayForKey(const std::string&) const {
    return false;
}

void CALayer::didChangeValueForKey(const std::string& key) {
    if (needsDisplayForKey(key)) {
        setNeedsDisplay();
    }
}

void CALayer::setNeedsDisplay() {
    if (mDelegate) {
        mDelegate->setNeedsDisplay();
    }
}

bool CALayer::needsDisplay() const {
    return mDelegate && mDelegate->needsDisplay();
}

void CALayer::displayIfNeeded() {
    if (mDelegate && mDelegate->needsDisplay()) {
        ViewPasses::displayView(*mDelegate);
    }
}

void CALayer::drawInContext(const CGContextRef& context) {
    if (!mDelegate) {
        return;
    }
    UIGraphicsPushContext(context);
    mDelegate->drawRect(mDelegate->bounds());
    UIGraphicsPopContext();
}

void CALayer::renderInContext(const CGContextRef& context) {
    if (mDelegate) {
        Renderer::drawView(context, *mDelegate);
    }
}

void CALayer::removeAllAnimations() {
    if (mDelegate) {
        UIViewAnimation::removeAll(*mDelegate);
    }
}

std::shared_ptr<CATiledLayer> CATiledLayer::layer() {
    return std::shared_ptr<CATiledLayer>(new CATiledLayer());
}

} // namespace pf
