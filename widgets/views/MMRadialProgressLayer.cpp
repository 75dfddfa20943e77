#include "widgets/views/MMRadialProgressLayer.h"

#include <algorithm>
#include <cmath>

#include "app/globals/ZRGlobals.h"
#include "platform/foundation/Number.h"
#include "platform/ui/graphics/CGPath.h"
#include "platform/ui/graphics/UIGraphics.h"

namespace {

constexpr const char* kProgressKey = "progress";

} // namespace

std::shared_ptr<MMRadialProgressLayer> MMRadialProgressLayer::layer() {
    return std::shared_ptr<MMRadialProgressLayer>(new MMRadialProgressLayer());
}

float MMRadialProgressLayer::progress() const {
    auto value = std::dynamic_pointer_cast<pf::Number>(valueForKey(kProgressKey));
    return value ? value->floatValue() : 0;
}

void MMRadialProgressLayer::setProgress(float progress) {
    setValueForKey(pf::Number::numberWithFloat(progress), kProgressKey);
}

void MMRadialProgressLayer::setTintColor(const pf::UIColor& color) {
    mTintColor = color;
    setNeedsDisplay();
}

bool MMRadialProgressLayer::needsDisplayForKey(const std::string& key) const {
    return key == kProgressKey || pf::CALayer::needsDisplayForKey(key);
}

void MMRadialProgressLayer::drawInContext(const pf::CGContextRef& context) {
    const pf::CGFloat scale = gScreenScale > 0 ? gScreenScale : 1;
    const pf::CGRect outer = pf::CGRectInset(pf::CGRectIntegral(bounds()), 1, 1);
    const pf::CGRect disc = pf::CGRectInset(outer, 1 / scale, 1 / scale);
    // A layer too small for a disc paints nothing.
    if (!context || pf::CGRectIsEmpty(disc)) {
        return;
    }
    const pf::CGRect hole = pf::CGRectInset(outer, disc.size.width * 0.1f, disc.size.height * 0.1f);
    pf::UIGraphicsPushContext(context);

    pf::CGContextSaveGState(context);
    pf::CGContextSetFillColorWithColor(context, mTintColor);
    pf::CGContextFillEllipseInRect(context, disc);

    // The segment: from the centre along an arc from 12 o'clock, clockwise on the screen, through the progress's
    // share of the full turn. Nothing for no progress (nor for a value that is no number); a full turn at most.
    const float progress = this->progress();
    const float share = std::isnan(progress) ? 0.f : std::clamp(progress, 0.f, 1.f);
    if (share > 0) {
        const pf::CGFloat midX = pf::CGRectGetMidX(disc), midY = pf::CGRectGetMidY(disc);
        const pf::CGFloat radius = std::trunc(std::min(midX, midY)) + (contentsScale() > 1 ? 0.5f : 0.f);
        const pf::CGFloat start = -float(M_PI) / 2;
        auto segment = pf::CGPathCreateMutable();
        pf::CGPathMoveToPoint(segment, nullptr, midX, midY);
        // Angles grow clockwise in this y-down context; the platform's "clockwise" turns the other way.
        pf::CGPathAddArc(segment, nullptr, midX, midY, std::max(radius, 0.f), start, start + share * 2 * float(M_PI),
                         false);
        pf::CGPathCloseSubpath(segment);

        // Only the ring between the disc and the hole takes the accent.
        pf::CGContextBeginPath(context);
        pf::CGContextAddEllipseInRect(context, disc);
        pf::CGContextAddEllipseInRect(context, hole);
        pf::CGContextEOClip(context);
        pf::CGContextAddPath(context, segment);
        pf::CGContextSetFillColorWithColor(context, gColorAccent);
        pf::CGContextFillPath(context);
    }
    pf::CGContextRestoreGState(context);
    pf::UIGraphicsPopContext();
}
