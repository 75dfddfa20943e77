/*
 * Restyles the platform alert by removing its picture panel and drawing a rounded, glossy one
 * instead. Initialisation makes sure that shared colours exist and turns the labels white, layout
 * takes the old panel out, and drawing reads the shared colours afresh. Because the colours belong
 * to no instance, changing them affects existing alerts as well, from their next redraw.
 */
#include "widgets/controls/CustomAlert.h"

#include <typeinfo>

#include "app/globals/ZRGlobals.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"

namespace {

// An empty fill marks the pair as not yet chosen, which is what initWithFrame tests.
struct SharedColors {
    std::optional<pf::UIColor> fill;
    std::optional<pf::UIColor> stroke;
};

// The pair is created on the first call and lives until the program ends.
SharedColors& shared() {
    static SharedColors colors;
    return colors;
}

} // namespace

// Does not ask visible alerts to redraw. Called before the first alert is made, it keeps the
// defaults from being installed.
void CustomAlert::setBackgroundColorWithStrokeColor(const pf::UIColor& fillColor, const pf::UIColor& strokeColor) {
    shared().fill = fillColor;
    shared().stroke = strokeColor;
}

std::optional<pf::UIColor> CustomAlert::sharedFillColor() {
    return shared().fill;
}

std::optional<pf::UIColor> CustomAlert::sharedStrokeColor() {
    return shared().stroke;
}

void CustomAlert::resetSharedColors() {
    shared() = {};
}

bool CustomAlert::initWithFrame(pf::CGRect frame) {
    if (!pf::UIAlertView::initWithFrame(frame)) {
        return false;
    }
    // Testing the fill alone is enough, because the setter and the reset change both colours
    // together. The stroke has saturation 0, so its hue has no effect and it comes out grey.
    if (!shared().fill) {
        shared().fill = gColorBlack;
        shared().stroke = pf::UIColor::colorWithHue(0.625f, 0, 0.8f, 0.8f);
    }
    return true;
}

bool CustomAlert::initWithTitle(const std::string& title, const std::string& message,
                                std::weak_ptr<pf::UIAlertViewDelegate> delegate,
                                std::optional<std::string> cancelButtonTitle,
                                const std::vector<std::string>& otherButtonTitles) {
    if (!pf::UIAlertView::initWithTitle(title, message, std::move(delegate), std::move(cancelButtonTitle),
                                        otherButtonTitles)) {
        return false;
    }
    // Runs after the base initialiser, so the labels that one adds are present. Only direct
    // subviews are looked at, so a label nested inside a button keeps its colour.
    for (const auto& view : subviews()) {
        if (auto* label = dynamic_cast<pf::UILabel*>(view.get())) {
            label->setTextColor(gColorWhite);
        }
    }
    return true;
}

// The exact type test spares subclasses of the picture view, and a tag other than 0 protects a
// plain one. Returning right after the removal avoids walking on through a list that has just
// changed.
void CustomAlert::layoutSubviews() {
    for (const auto& view : subviews()) {
        const pf::UIView& shown = *view;
        if (typeid(shown) == typeid(pf::UIImageView) && view->tag() == 0) {
            view->removeFromSuperview();
            return;
        }
    }
}

// Starts halfway up the left side; each arc also adds the straight line leading to it. It does not
// begin a new path, so the previous one must already have been drawn or turned into a clip.
void CustomAlert::drawRoundedRect(pf::CGRect rect, const pf::CGContextRef& context, pf::CGFloat radius) {
    const pf::CGFloat minX = pf::CGRectGetMinX(rect), midX = pf::CGRectGetMidX(rect), maxX = pf::CGRectGetMaxX(rect);
    const pf::CGFloat minY = pf::CGRectGetMinY(rect), midY = pf::CGRectGetMidY(rect), maxY = pf::CGRectGetMaxY(rect);
    pf::CGContextMoveToPoint(context, minX, midY);
    pf::CGContextAddArcToPoint(context, minX, minY, midX, minY, radius);
    pf::CGContextAddArcToPoint(context, maxX, minY, maxX, midY, radius);
    pf::CGContextAddArcToPoint(context, maxX, maxY, midX, maxY, radius);
    pf::CGContextAddArcToPoint(context, minX, maxY, minX, midY, radius);
    pf::CGContextClosePath(context);
}

void CustomAlert::drawRect(pf::CGRect rect) {
    auto c = pf::UIGraphicsGetCurrentContext();
    if (!c) {
        return;
    }
    // These fallbacks matter when the colours were reset after this alert was made: it then draws
    // black without a visible outline.
    const pf::UIColor fill = shared().fill.value_or(gColorBlack);
    const pf::UIColor stroke = shared().stroke.value_or(pf::UIColor::clearColor());
    pf::CGContextClearRect(c, rect);
    pf::CGContextSetShouldAntialias(c, true);
    // Multiplies with the colours' own alpha, so the default stroke of 0.8 ends up at 0.64.
    pf::CGContextSetAlpha(c, 0.8f);
    pf::CGContextSetLineWidth(c, 2);
    pf::CGContextSetStrokeColorWithColor(c, stroke);
    pf::CGContextSetFillColorWithColor(c, fill);

    // The panel, filled and outlined.
    pf::CGRect panel = pf::CGRectMake(rect.origin.x + 2, rect.origin.y + 2, rect.size.width - 4, rect.size.height - 4);
    drawRoundedRect(panel, c, 8);
    pf::CGContextDrawPath(c, pf::kCGPathFillStroke);

    // The gloss: inside the outline, within a wide ellipse over the upper part, fading downwards.
    pf::CGRect inner = pf::CGRectInset(rect, 3, 3);
    drawRoundedRect(inner, c, 8);
    pf::CGContextClip(c);
    pf::CGContextSetAlpha(c, 1);
    // For an alert 284 wide the ellipse spans x from -130 to 438 and y from -115 to 27, so only
    // the top 27 points can shine. The second clip intersects with the first.
    pf::CGContextAddEllipseInRect(c, pf::CGRectMake(-130, -115, 2 * rect.size.width, rect.size.width / 2));
    pf::CGContextClip(c);
    const pf::CGFloat components[] = {1, 1, 1, 0.35f, 1, 1, 1, 0.06f};
    const pf::CGFloat locations[] = {0, 1};
    auto space = pf::CGColorSpaceCreateDeviceRGB();
    auto gloss = pf::CGGradientCreateWithColorComponents(space, components, locations, 2);
    // With options 0 nothing is painted beyond the end point: at a height of 150 the gloss stops
    // at y 30.
    pf::CGContextDrawLinearGradient(c, gloss, pf::CGPointMake(rect.origin.x, rect.origin.y),
                                    pf::CGPointMake(rect.origin.x, 0.2f * rect.size.height), 0);
}
