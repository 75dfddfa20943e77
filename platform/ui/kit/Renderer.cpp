/*
 * Paints windows, views and standalone layers into a Cairo-backed context. render flushes the
 * pending view passes, opens an image context and sends each window through drawSubview, which
 * applies the view's transform and calls drawTree. drawTree paints from back to front, from the
 * background to the border, and recurses into subviews and, through drawLayer, into sublayers.
 * Each level saves and restores the graphics state, so its clip and transform do not reach its
 * siblings.
 */
#include "platform/ui/kit/Renderer.h"

#include <algorithm>
#include <string>

#include "platform/ui/graphics/CairoBridge.h"
#include "platform/ui/graphics/TextDrawing.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIMenuController.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/kit/ViewPasses.h"

namespace pf {
namespace {

void addRoundedRect(const CGContextRef& c, CGRect r, CGFloat radius) {
    // No more than half the shorter side, so that neighbouring corners do not overlap: a 100 x 20
    // rectangle with radius 15 gets 10.
    radius = std::min({radius, r.size.width / 2, r.size.height / 2});
    if (radius <= 0) {
        CGContextAddRect(c, r);
        return;
    }
    CGFloat x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    // Starts just past the top left corner; each arc call also draws the straight side that leads
    // to its corner, so no separate lines are needed.
    CGContextMoveToPoint(c, x0 + radius, y0);
    CGContextAddArcToPoint(c, x1, y0, x1, y1, radius);
    CGContextAddArcToPoint(c, x1, y1, x0, y1, radius);
    CGContextAddArcToPoint(c, x0, y1, x0, y0, radius);
    CGContextAddArcToPoint(c, x0, y0, x1, y0, radius);
    CGContextClosePath(c);
}

// The clip lasts until the state is restored, so calls belong between a save and a restore.
void clipTo(const CGContextRef& c, CGRect r, CGFloat radius) {
    CGContextBeginPath(c);
    addRoundedRect(c, r, radius);
    CGContextClip(c);
}

// A view that fails this is skipped with everything under it.
bool drawn(const UIView& v) {
    return !v.isHidden() && v.alpha() >= 0.01f;
}

// Declared ahead because drawSubview and drawTree call each other.
void drawTree(const CGContextRef& c, const UIView& view);

void drawSubview(const CGContextRef& c, const UIView& sub) {
    if (!drawn(sub)) {
        return;
    }
    CGContextSaveGState(c);
    CGContextConcatCTM(c, sub.transformToSuperview());
    drawTree(c, sub);
    CGContextRestoreGState(c);
}

void drawTree(const CGContextRef& c, const UIView& view) {
    CALayer* layer = view.layer();
    CGRect b = view.bounds();
    CGFloat radius = layer->cornerRadius();
    // Below full alpha, the view and its subtree are painted into a group and blended once at the
    // end. Fading each part by itself would let the background show through the subviews on top of
    // it.
    bool group = view.alpha() < 1;
    if (group) {
        cairo_push_group(c->cr());
    }
    if (auto bg = view.backgroundColor(); bg && (bg->a > 0 || bg->patternImage)) {
        CGContextSaveGState(c);
        // The background follows the rounded corners even when masksToBounds is off, unlike the
        // contents and the subviews below.
        clipTo(c, b, radius);
        if (bg->patternImage) {
            // The pattern call takes no context, so this one is made current around it.
            UIGraphicsPushContext(c);
            bg->patternImage->drawAsPatternInRect(b);
            UIGraphicsPopContext();
        } else {
            CGContextSetFillColorWithColor(c, *bg);
            CGContextFillRect(c, b);
        }
        CGContextRestoreGState(c);
    }
    if (auto contents = layer->contents()) {
        CGContextSaveGState(c);
        if (layer->masksToBounds()) {
            clipTo(c, b, radius);
        }
        contents->drawInContext(c, Renderer::contentsRect(layer->contentsGravity(), contents->size(), b));
        CGContextRestoreGState(c);
    }
    // The two are alternatives: the stored picture is used when there is one, and otherwise a view
    // marked drawsWhenRendered draws now, clipped because no picture edge cuts it off at the
    // bounds.
    if (auto backing = layer->backingStore()) {
        backing->drawInContext(c, b);
    } else if (layer->drawsWhenRendered()) {
        CGContextSaveGState(c);
        clipTo(c, b, 0);
        layer->drawInContext(c);
        CGContextRestoreGState(c);
    }
    if (!view.subviews().empty() || !layer->sublayers().empty()) {
        CGContextSaveGState(c);
        if (layer->masksToBounds()) {
            clipTo(c, b, radius);
        }
        auto subviews = view.subviews();
        for (auto& sub : subviews) {
            drawSubview(c, *sub);
        }
        // Loops over a copy, so drawing code that changes the sublayers does not upset the loop,
        // and each one stays alive until it ends.
        auto sublayers = layer->sublayers();
        for (auto& sub : sublayers) {
            Renderer::drawLayer(c, *sub);
        }
        CGContextRestoreGState(c);
    }
    if (layer->borderWidth() > 0 && layer->borderColor().a > 0) {
        CGFloat w = layer->borderWidth();
        CGContextSaveGState(c);
        CGContextSetStrokeColorWithColor(c, layer->borderColor());
        CGContextSetLineWidth(c, w);
        CGContextBeginPath(c);
        // A stroke is centred on its path, so the path is inset by half the width to keep the
        // border inside the bounds. Width 4 with radius 10 runs along a rectangle inset by 2 with
        // radius 8, whose outer edge again has radius 10.
        addRoundedRect(c, CGRectInset(b, w / 2, w / 2), std::max<CGFloat>(0, radius - w / 2));
        CGContextStrokePath(c);
        CGContextRestoreGState(c);
    }
    if (group) {
        cairo_pop_group_to_source(c->cr());
        cairo_paint_with_alpha(c->cr(), double(view.alpha()));
    }
}

// The edit menu while it shows: a dark rounded bar with its items' titles side by side (thin lines between them)
// and an arrow pointing at the middle of the target, below the bar when the bar stands above the target.
void drawMenu(const CGContextRef& c) {
    UIMenuController& menu = UIMenuController::sharedMenuController();
    if (!menu.isMenuVisible()) {
        return;
    }
    const std::vector<UIMenuItem> items = menu.visibleItems();
    const CGRect bar = menu.menuFrame();
    if (items.empty() || bar.size.width <= 0) {
        return;
    }
    auto view = menu.targetView();
    // The target rectangle is in the target view's coordinates; without a view it is used as it
    // stands.
    const CGRect target =
        view ? CGRectApplyAffineTransform(menu.targetRect(), view->transformToScreen()) : menu.targetRect();
    // Keeps the arrow's base, 10 to each side, within the bar. For a bar from 20 to 220 and a
    // target centred on 5, arrowX is 32 and the base starts at 22.
    const CGFloat arrowX = std::clamp<CGFloat>(target.origin.x + target.size.width / 2, bar.origin.x + 12,
                                               bar.origin.x + bar.size.width - 12);
    const bool above = bar.origin.y < target.origin.y;
    CGContextSaveGState(c);
    CGContextSetFillColorWithColor(c, UIColor::colorWithWhite(0.1f, 0.92f));
    CGContextBeginPath(c);
    addRoundedRect(c, bar, 6);
    CGContextFillPath(c);
    CGContextBeginPath(c);
    // The arrow grows out of the edge facing the target: down from the bottom when the bar is
    // above, otherwise up from the top.
    const CGFloat edge = above ? bar.origin.y + bar.size.height : bar.origin.y;
    const CGFloat tip = above ? edge + 10 : edge - 10;
    CGContextMoveToPoint(c, arrowX - 10, edge);
    CGContextAddLineToPoint(c, arrowX, tip);
    CGContextAddLineToPoint(c, arrowX + 10, edge);
    CGContextClosePath(c);
    CGContextFillPath(c);

    // Every item gets the same width: a bar of 300 with 3 items has slots of 100. The separators
    // start at item 1, so none is drawn at the left end.
    const CGFloat slot = bar.size.width / static_cast<CGFloat>(items.size());
    const UIFont font = UIFont::systemFontOfSize(14);
    CGContextSetFillColorWithColor(c, UIColor::colorWithWhite(1, 0.25f));
    for (std::size_t i = 1; i < items.size(); ++i) {
        CGContextFillRect(
            c, CGRectMake(bar.origin.x + slot * static_cast<CGFloat>(i), bar.origin.y + 6, 1, bar.size.height - 12));
    }
    CGContextSetFillColorWithColor(c, UIColor::whiteColor());
    // The height of one line, used to centre the titles vertically in the bar.
    const CGFloat lineHeight = UIStringDrawing::sizeWithFont("I", font).height;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const CGRect cell = CGRectMake(bar.origin.x + slot * static_cast<CGFloat>(i) + 2,
                                       bar.origin.y + (bar.size.height - lineHeight) / 2, slot - 4, lineHeight);
        UIStringDrawing::drawInContext(c, items[i].title, cell, font, UILineBreakModeTailTruncation,
                                       UITextAlignmentCenter, 1);
    }
    CGContextRestoreGState(c);
}

} // namespace

CGRect Renderer::contentsRect(const std::string& g, CGSize s, CGRect b) {
    // A picture without a size also gets the whole bounds, which keeps the divisions below from
    // dividing by zero.
    if (g == kCAGravityResize || s.width <= 0 || s.height <= 0) {
        return b;
    }
    if (g == kCAGravityResizeAspect || g == kCAGravityResizeAspectFill) {
        // Aspect takes the smaller scale so the whole picture fits, aspect fill the larger so the
        // bounds are covered. A 200 x 100 picture in 100 x 100 bounds has scales 0.5 and 1: it
        // becomes 100 x 50 at y 25, or 200 x 100 at x -50.
        CGFloat sx = b.size.width / s.width, sy = b.size.height / s.height;
        CGFloat k = g == kCAGravityResizeAspect ? std::min(sx, sy) : std::max(sx, sy);
        s = CGSizeMake(s.width * k, s.height * k);
        return CGRectMake(b.origin.x + (b.size.width - s.width) / 2, b.origin.y + (b.size.height - s.height) / 2,
                          s.width, s.height);
    }
    CGFloat x = b.origin.x + (b.size.width - s.width) / 2;
    CGFloat y = b.origin.y + (b.size.height - s.height) / 2;
    // Leaving out the first letter matches "left" and "topLeft" alike, and likewise for right. A
    // name that matches nothing here or below stays centred at its own size.
    if (g.find("eft") != std::string::npos) {
        x = b.origin.x;
    } else if (g.find("ight") != std::string::npos) {
        x = b.origin.x + b.size.width - s.width;
    }
    if (g.rfind("top", 0) == 0) {
        y = b.origin.y;
    } else if (g.rfind("bottom", 0) == 0) {
        y = b.origin.y + b.size.height - s.height;
    }
    return CGRectMake(x, y, s.width, s.height);
}

void Renderer::drawLayer(const CGContextRef& c, CALayer& layer) {
    if (!c || layer.isHidden() || layer.opacity() < 0.01f) {
        return;
    }
    CGRect b = layer.bounds();
    CGPoint anchor = layer.anchorPoint();
    CGPoint position = layer.position();
    // Moves the anchor to the origin, applies the layer's transform there, then moves it to the
    // position. With bounds (10, 0, 100, 40), anchor (0.5, 0.5), a scale of 2 and position (200,
    // 100), the bounds corner (10, 0) goes to (-50, -20), then (-100, -40), then (100, 60).
    CGAffineTransform t =
        CGAffineTransformMakeTranslation(-b.origin.x - b.size.width * anchor.x, -b.origin.y - b.size.height * anchor.y);
    t = CGAffineTransformConcat(t, CATransform3DGetAffineTransform(layer.transform()));
    t = CGAffineTransformConcat(t, CGAffineTransformMakeTranslation(position.x, position.y));
    CGContextSaveGState(c);
    CGContextConcatCTM(c, t);
    bool group = layer.opacity() < 1;
    if (group) {
        cairo_push_group(c->cr());
    }
    CGFloat radius = layer.cornerRadius();
    if (auto bg = layer.backgroundColor(); bg && bg->a > 0) {
        CGContextSaveGState(c);
        clipTo(c, b, radius);
        CGContextSetFillColorWithColor(c, *bg);
        CGContextFillRect(c, b);
        CGContextRestoreGState(c);
    }
    // One saved state spans the contents, the layer's own drawing and its sublayers, so a single
    // mask clips all three. It is restored before the border, which is drawn unclipped on top.
    CGContextSaveGState(c);
    if (layer.masksToBounds()) {
        clipTo(c, b, radius);
    }
    if (auto contents = layer.contents()) {
        contents->drawInContext(c, Renderer::contentsRect(layer.contentsGravity(), contents->size(), b));
    }
    // Runs at every render; without a view the base version paints nothing, so this serves
    // subclasses that override it.
    layer.drawInContext(c);
    auto sublayers = layer.sublayers();
    for (auto& sub : sublayers) {
        drawLayer(c, *sub);
    }
    CGContextRestoreGState(c);
    if (layer.borderWidth() > 0 && layer.borderColor().a > 0) {
        CGFloat w = layer.borderWidth();
        CGContextSetStrokeColorWithColor(c, layer.borderColor());
        CGContextSetLineWidth(c, w);
        CGContextBeginPath(c);
        addRoundedRect(c, CGRectInset(b, w / 2, w / 2), std::max<CGFloat>(0, radius - w / 2));
        CGContextStrokePath(c);
    }
    if (group) {
        cairo_pop_group_to_source(c->cr());
        cairo_paint_with_alpha(c->cr(), double(layer.opacity()));
    }
    CGContextRestoreGState(c);
}

// Leaves out the view's own transform, so the context must already be in the view's bounds
// coordinates.
void Renderer::drawView(const CGContextRef& context, const UIView& view) {
    if (!context || !drawn(view)) {
        return;
    }
    CGContextSaveGState(context);
    drawTree(context, view);
    CGContextRestoreGState(context);
}

std::shared_ptr<const UIImage> Renderer::render(CGFloat scale) {
    return render(UIApplication::sharedApplication().windows(), scale);
}

std::shared_ptr<const UIImage> Renderer::render(const std::vector<std::shared_ptr<UIWindow>>& windows, CGFloat scale) {
    // Comes first, so that waiting view passes are done before the picture is made.
    ViewPasses::flush();
    UIGraphicsBeginImageContextWithOptions(UIScreen::mainScreen().bounds().size, true, scale);
    auto c = UIGraphicsGetCurrentContext();
    CGContextSetFillColorWithColor(c, UIColor::blackColor());
    CGContextFillRect(c, UIScreen::mainScreen().bounds());
    // Later windows cover earlier ones, and null entries are skipped.
    for (auto& window : windows) {
        if (window) {
            drawSubview(c, *window);
        }
    }
    // Drawn after all windows, so the menu lies over them.
    drawMenu(c);
    c = nullptr;
    return UIGraphicsEndImageContextTakingImage();
}

std::shared_ptr<const UIImage> Renderer::render(const UIView& view, CGFloat scale) {
    ViewPasses::flush();
    CGRect b = view.bounds();
    UIGraphicsBeginImageContextWithOptions(b.size, false, scale);
    auto c = UIGraphicsGetCurrentContext();
    // Brings the bounds origin to the corner of the picture: a view scrolled to (0, 300) shows its
    // content from y 300 at the top. A hidden view leaves the picture empty, but still of full
    // size.
    CGContextTranslateCTM(c, -b.origin.x, -b.origin.y);
    drawView(c, view);
    c = nullptr;
    return UIGraphicsEndImageContextTakingImage();
}

} // namespace pf
