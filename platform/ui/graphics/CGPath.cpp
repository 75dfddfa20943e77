/*
 * Paths are built by letting Cairo record them: each CGPath owns a Cairo context that is never
 * painted with, and its current path is the data. The CGPathAdd functions go through build(),
 * which puts the caller's transform on that context, runs the Cairo calls and sets the identity
 * matrix again. Cairo transforms points as they are added, so the stored path stays in the path's
 * own coordinates, and the queries and appendTo() rely on that identity matrix. UIBezierPath wraps
 * one such path with stroke settings and replays it into the current graphics context to fill,
 * stroke or clip.
 */
#include "platform/ui/graphics/CGPath.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/graphics/CairoBridge.h"
#include "platform/ui/graphics/UIGraphics.h"

namespace pf {
namespace {

// Runs `body` on the path's scratch context with the transform as its matrix.
template <class F> void build(const CGMutablePathRef& path, const CGAffineTransform* m, F&& body) {
    // A null path makes the whole operation a no-op, so the functions built on this need no check
    // of their own.
    if (!path) {
        return;
    }
    cairo_t* cr = path->scratch();
    if (m) {
        cairo_matrix_t matrix;
        cairo_matrix_init(&matrix, m->a, m->b, m->c, m->d, m->tx, m->ty);
        // The inversion is only a test. Setting a matrix that has no inverse would put the Cairo
        // context into an error state it never leaves, and the path would take no more points;
        // such a transform adds nothing instead.
        if (cairo_matrix_invert(&matrix) != CAIRO_STATUS_SUCCESS) {
            return;
        }
        // cairo_matrix_invert worked in place, so the matrix has to be filled in again before use.
        cairo_matrix_init(&matrix, m->a, m->b, m->c, m->d, m->tx, m->ty);
        cairo_set_matrix(cr, &matrix);
    }
    body(cr);
    // Points already added keep their transformed positions. This also undoes any translate or
    // scale the body left behind, including when the body returned early.
    cairo_identity_matrix(cr);
}

cairo_surface_t* scratchSurface() {
    // One pixel is enough because nothing is drawn: a path is not limited by the size of its
    // surface. All paths share this surface, which lives until the process ends.
    static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    return surface;
}

} // namespace

// The context takes its own reference to the shared surface, so destroying a path's context never
// frees the surface under the others.
CGPath::CGPath() : mCr(cairo_create(scratchSurface())) {}
CGPath::~CGPath() {
    cairo_destroy(mCr);
}

void CGPath::appendTo(cairo_t* target) const {
    // The copy comes out in this path's own coordinates, since its matrix is the identity between
    // builds. Appending then applies the target's current matrix, which is how CGPathAddPath
    // transforms a whole path.
    cairo_path_t* path = cairo_copy_path(mCr);
    cairo_append_path(target, path);
    cairo_path_destroy(path);
}

CGMutablePathRef CGPathCreateMutable() {
    return std::make_shared<CGPath>();
}
CGMutablePathRef CGPathCreateMutableCopy(const CGPathRef& path) {
    auto copy = CGPathCreateMutable();
    // A null source gives an empty path, not a null one.
    if (path) {
        path->appendTo(copy->scratch());
    }
    return copy;
}
void CGPathMoveToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x, CGFloat y) {
    build(path, m, [&](cairo_t* cr) { cairo_move_to(cr, x, y); });
}
void CGPathAddLineToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x, CGFloat y) {
    build(path, m, [&](cairo_t* cr) { cairo_line_to(cr, x, y); });
}
void CGPathAddCurveToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat cp1x, CGFloat cp1y,
                           CGFloat cp2x, CGFloat cp2y, CGFloat x, CGFloat y) {
    build(path, m, [&](cairo_t* cr) { cairo_curve_to(cr, cp1x, cp1y, cp2x, cp2y, x, y); });
}
void CGPathAddQuadCurveToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat cpx, CGFloat cpy,
                               CGFloat x, CGFloat y) {
    build(path, m, [&](cairo_t* cr) {
        // Cairo has only cubic curves, so each cubic control point is put two thirds of the way
        // from an end point to the quadratic one. From (0,0) by control (3,3) to (6,0), they are
        // (2,2) and (4,2). The current point is read inside the body so that it comes back in the
        // same transformed space as the arguments. Without a current point the start is taken to
        // equal the end.
        double x0 = x, y0 = y;
        if (cairo_has_current_point(cr)) {
            cairo_get_current_point(cr, &x0, &y0);
        }
        cairo_curve_to(cr, x0 + 2.0 / 3 * (cpx - x0), y0 + 2.0 / 3 * (cpy - y0), x + 2.0 / 3 * (cpx - x),
                       y + 2.0 / 3 * (cpy - y), x, y);
    });
}
void CGPathAddRect(const CGMutablePathRef& path, const CGAffineTransform* m, CGRect r) {
    build(path, m, [&](cairo_t* cr) { cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height); });
}
void CGPathAddEllipseInRect(const CGMutablePathRef& path, const CGAffineTransform* m, CGRect rect) {
    build(path, m, [&](cairo_t* cr) {
        CGRect r = CGRectStandardize(rect);
        // An empty rectangle adds nothing; a zero scale below would leave the context with a
        // matrix that cannot be inverted.
        if (r.size.width <= 0 || r.size.height <= 0) {
            return;
        }
        // A unit circle is stretched into the ellipse: for a rectangle at (10,20) of 40 by 20 the
        // centre is (30,30) and the radii are 20 and 10. The translation must come before the
        // scale, or the centre would be scaled too.
        cairo_translate(cr, r.origin.x + r.size.width / 2.0, r.origin.y + r.size.height / 2.0);
        cairo_scale(cr, r.size.width / 2.0, r.size.height / 2.0);
        // Without a new subpath, cairo_arc would draw a line from the current point to the start
        // of the ellipse.
        cairo_new_sub_path(cr);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_close_path(cr);
    });
}
void CGPathAddArc(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x, CGFloat y, CGFloat radius,
                  CGFloat startAngle, CGFloat endAngle, bool clockwise) {
    build(path, m, [&](cairo_t* cr) { cairoArc(cr, x, y, radius, startAngle, endAngle, clockwise); });
}
void CGPathAddArcToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x1, CGFloat y1, CGFloat x2,
                         CGFloat y2, CGFloat radius) {
    build(path, m, [&](cairo_t* cr) { cairoArcToPoint(cr, x1, y1, x2, y2, radius); });
}
void CGPathAddRoundedRect(const CGMutablePathRef& path, const CGAffineTransform* m, CGRect rect, CGFloat cornerWidth,
                          CGFloat cornerHeight) {
    build(path, m, [&](cairo_t* cr) {
        CGRect r = CGRectStandardize(rect);
        // A radius is held to half its side so that opposite corners cannot overlap: radii of 30
        // by 30 on a 100 by 40 rectangle become 30 by 20. Standardizing first keeps the upper
        // bound from being negative, which std::clamp does not allow.
        double rw = std::clamp<double>(cornerWidth, 0, r.size.width / 2.0);
        double rh = std::clamp<double>(cornerHeight, 0, r.size.height / 2.0);
        if (rw <= 0 || rh <= 0) {
            cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
            return;
        }
        double x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
        auto corner = [&](double cx, double cy, double a0) {
            // Saving and restoring covers the matrix but not the path, so the arc stays while its
            // scaling goes.
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_scale(cr, rw, rh);
            cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
            cairo_restore(cr);
        };
        cairo_new_sub_path(cr);
        // The corners run top right, bottom right, bottom left, top left on a y-down screen. Each
        // arc is joined to the end of the one before by a straight line, which makes three of the
        // sides; closing the path draws the top one.
        corner(x1 - rw, y0 + rh, -M_PI / 2);
        corner(x1 - rw, y1 - rh, 0);
        corner(x0 + rw, y1 - rh, M_PI / 2);
        corner(x0 + rw, y0 + rh, M_PI);
        cairo_close_path(cr);
    });
}
void CGPathAddPath(const CGMutablePathRef& path, const CGAffineTransform* m, const CGPathRef& other) {
    if (other) {
        build(path, m, [&](cairo_t* cr) { other->appendTo(cr); });
    }
}
void CGPathCloseSubpath(const CGMutablePathRef& path) {
    build(path, nullptr, [](cairo_t* cr) { cairo_close_path(cr); });
}
bool CGPathIsEmpty(const CGPathRef& path) {
    if (!path) {
        return true;
    }
    cairo_path_t* p = cairo_copy_path(path->scratch());
    // A copy that holds no path elements means nothing was added.
    bool empty = p->num_data == 0;
    cairo_path_destroy(p);
    return empty;
}
CGPoint CGPathGetCurrentPoint(const CGPathRef& path) {
    if (!path || !cairo_has_current_point(path->scratch())) {
        return CGPointZero;
    }
    double x, y;
    cairo_get_current_point(path->scratch(), &x, &y);
    return {CGFloat(x), CGFloat(y)};
}
CGRect CGPathGetBoundingBox(const CGPathRef& path) {
    // Cairo reports an empty path as a box of zeros, which would look like a real position at the
    // origin, hence the null rectangle.
    if (CGPathIsEmpty(path)) {
        return CGRectNull;
    }
    double x0, y0, x1, y1;
    cairo_path_extents(path->scratch(), &x0, &y0, &x1, &y1);
    return CGRectMake(CGFloat(x0), CGFloat(y0), CGFloat(x1 - x0), CGFloat(y1 - y0));
}
bool CGPathContainsPoint(const CGPathRef& path, const CGAffineTransform* m, CGPoint point, bool eoFill) {
    if (!path) {
        return false;
    }
    CGPoint p = point;
    if (m) {
        // The point is taken back through the transform rather than moving the path: with a shift
        // of 10 to the right, (12,5) is tested as (2,5).
        p = CGPointApplyAffineTransform(point, CGAffineTransformInvert(*m));
    }
    cairo_t* cr = path->scratch();
    // Set for each query, since the scratch context keeps the rule of the query before.
    cairo_set_fill_rule(cr, eoFill ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    return cairo_in_fill(cr, p.x, p.y);
}

// ---- UIBezierPath ----

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPath() {
    return std::make_shared<UIBezierPath>();
}
std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithRect(CGRect rect) {
    auto p = bezierPath();
    CGPathAddRect(p->mPath, nullptr, rect);
    return p;
}
std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithOvalInRect(CGRect rect) {
    auto p = bezierPath();
    CGPathAddEllipseInRect(p->mPath, nullptr, rect);
    return p;
}
std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithRoundedRect(CGRect rect, CGFloat cornerRadius) {
    auto p = bezierPath();
    CGPathAddRoundedRect(p->mPath, nullptr, rect, cornerRadius, cornerRadius);
    return p;
}
std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithArcCenter(CGPoint center, CGFloat radius, CGFloat startAngle,
                                                                    CGFloat endAngle, bool clockwise) {
    auto p = bezierPath();
    p->addArcWithCenter(center, radius, startAngle, endAngle, clockwise);
    return p;
}

void UIBezierPath::moveToPoint(CGPoint p) {
    CGPathMoveToPoint(mPath, nullptr, p.x, p.y);
}
void UIBezierPath::addLineToPoint(CGPoint p) {
    CGPathAddLineToPoint(mPath, nullptr, p.x, p.y);
}
void UIBezierPath::addCurveToPoint(CGPoint end, CGPoint cp1, CGPoint cp2) {
    CGPathAddCurveToPoint(mPath, nullptr, cp1.x, cp1.y, cp2.x, cp2.y, end.x, end.y);
}
void UIBezierPath::addQuadCurveToPoint(CGPoint end, CGPoint cp) {
    CGPathAddQuadCurveToPoint(mPath, nullptr, cp.x, cp.y, end.x, end.y);
}
void UIBezierPath::addArcWithCenter(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                                    bool clockwise) {
    // Clockwise on a y-down screen is the way of increasing angles: the opposite of the C interface's flag.
    CGPathAddArc(mPath, nullptr, center.x, center.y, radius, startAngle, endAngle, !clockwise);
}
void UIBezierPath::closePath() {
    CGPathCloseSubpath(mPath);
}
void UIBezierPath::removeAllPoints() {
    // A fresh path replaces the old one, so a reference handed out by CGPath() earlier keeps its
    // points.
    mPath = CGPathCreateMutable();
}
void UIBezierPath::appendPath(const UIBezierPath& other) {
    CGPathAddPath(mPath, nullptr, other.mPath);
}
void UIBezierPath::applyTransform(CGAffineTransform t) {
    // The points are replayed through the transform into a new path. A transform without an
    // inverse adds nothing in build(), so the path then ends up empty.
    auto moved = CGPathCreateMutable();
    CGPathAddPath(moved, &t, mPath);
    mPath = moved;
}

void UIBezierPath::applySettings(const CGContextRef& c) const {
    CGContextSetLineWidth(c, lineWidth);
    CGContextSetLineCap(c, lineCapStyle);
    CGContextSetLineJoin(c, lineJoinStyle);
    CGContextSetMiterLimit(c, miterLimit);
    // Starting a new path drops whatever the context had collected, which would otherwise be drawn
    // along with this one.
    CGContextBeginPath(c);
    CGContextAddPath(c, mPath);
}
void UIBezierPath::fill() {
    fillWithBlendMode(kCGBlendModeNormal, 1);
}
void UIBezierPath::stroke() {
    strokeWithBlendMode(kCGBlendModeNormal, 1);
}
void UIBezierPath::fillWithBlendMode(CGBlendMode mode, CGFloat alpha) {
    CGContextRef c = UIGraphicsGetCurrentContext();
    // The saved state brings back the caller's blend mode, alpha and line settings after the draw.
    CGContextSaveGState(c);
    CGContextSetBlendMode(c, mode);
    CGContextSetAlpha(c, alpha);
    applySettings(c);
    CGContextDrawPath(c, usesEvenOddFillRule ? kCGPathEOFill : kCGPathFill);
    CGContextRestoreGState(c);
}
void UIBezierPath::strokeWithBlendMode(CGBlendMode mode, CGFloat alpha) {
    CGContextRef c = UIGraphicsGetCurrentContext();
    CGContextSaveGState(c);
    CGContextSetBlendMode(c, mode);
    CGContextSetAlpha(c, alpha);
    applySettings(c);
    CGContextStrokePath(c);
    CGContextRestoreGState(c);
}
void UIBezierPath::addClip() {
    // No state is saved here: the clip is meant to outlast the call and stays until the caller
    // restores the context.
    CGContextRef c = UIGraphicsGetCurrentContext();
    CGContextBeginPath(c);
    CGContextAddPath(c, mPath);
    if (usesEvenOddFillRule) {
        CGContextEOClip(c);
    } else {
        CGContextClip(c);
    }
}
bool UIBezierPath::containsPoint(CGPoint p) const {
    return CGPathContainsPoint(mPath, nullptr, p, usesEvenOddFillRule);
}
CGRect UIBezierPath::bounds() const {
    return CGPathGetBoundingBox(mPath);
}
bool UIBezierPath::isEmpty() const {
    return CGPathIsEmpty(mPath);
}
CGPoint UIBezierPath::currentPoint() const {
    return CGPathGetCurrentPoint(mPath);
}

} // namespace pf
