/*
 * Puts a Core Graphics style C interface and the UIKit context stack on top of Cairo image
 * surfaces. Matrix, clip, path and line settings live in the cairo_t, while colours, alpha, blend
 * mode and mask live in the context's own state, so saving and restoring must move both together.
 * Fills, strokes, images and gradients set their Cairo source inside draw(), and finishGroup()
 * composites a finished group with the blend mode, alpha and mask of the moment. Contexts come
 * either from the bitmap functions or from the per-thread stack, whose top entry is what the
 * UIRect helpers draw into.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ui/graphics/CGPath.h"
#include "platform/ui/graphics/CairoBridge.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"

namespace pf {
namespace {

// Cairo tells user data apart by the address of the key, so the contents of this object don't
// matter.
const cairo_user_data_key_t kImageKey{};

// Cairo's argument order xx, yx, xy, yy, x0, y0 is a, b, c, d, tx, ty here. CGContextGetCTM reads
// the fields back in the same order, so the two must change together.
cairo_matrix_t toCairo(CGAffineTransform t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

// Straight components to a premultiplied 32-bit pixel's bytes is Cairo's job; this only clamps.
double unit(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// Turns a call on a null context into a no-op, which is what lets UIRectFill and its like run with
// nothing on the stack. The body runs before this returns, so callers may capture their arguments
// by reference.
void withContext(const CGContextRef& c, const auto& body) {
    if (c) {
        body(*c);
    }
}

// The fill rule stays set on the cairo_t between calls, so it is set anew for each fill. The path
// survives the fill itself and is dropped afterwards unless `preserve` asks to keep it for a
// stroke that follows.
void fillCurrentPath(CGContext& ctx, bool evenOdd, bool preserve) {
    cairo_t* cr = ctx.cr();
    cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    ctx.draw([&] {
        setCairoSource(cr, ctx.state().fill);
        cairo_fill_preserve(cr);
    });
    if (!preserve) {
        cairo_new_path(cr);
    }
}

// Ends the current path in any case, so in a fill-and-stroke the stroke has to come second.
void strokeCurrentPath(CGContext& ctx) {
    cairo_t* cr = ctx.cr();
    ctx.draw([&] {
        setCairoSource(cr, ctx.state().stroke);
        cairo_stroke_preserve(cr);
    });
    cairo_new_path(cr);
}

// Adds a unit circle under a temporarily scaled matrix: a rect at (10, 20) of 40 x 20 gives centre
// (30, 30) and scale (20, 10). Path points are transformed as they are added, so the shape stays
// after the restore, and a later stroke uses the caller's matrix and keeps an even line width.
void addEllipse(cairo_t* cr, CGRect rect) {
    rect = CGRectStandardize(rect);
    // A zero scale would make the matrix singular and put the cairo_t into an error state that
    // lasts, so an empty rect adds nothing.
    if (rect.size.width <= 0 || rect.size.height <= 0) {
        return;
    }
    cairo_save(cr);
    cairo_translate(cr, rect.origin.x + rect.size.width / 2.0, rect.origin.y + rect.size.height / 2.0);
    cairo_scale(cr, rect.size.width / 2.0, rect.size.height / 2.0);
    // Without a fresh subpath Cairo would draw a line from the current point to the start of the
    // arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr);
    cairo_restore(cr);
}

// A half plane beyond `edge` (on the side away from `towards`) cut off the clip.
void clipHalfPlane(cairo_t* cr, CGPoint edge, CGPoint towards) {
    double dx = towards.x - edge.x, dy = towards.y - edge.y;
    double len = std::hypot(dx, dy);
    // Two equal points give no direction, so the clip is left as it was.
    if (len == 0) {
        return;
    }
    dx /= len;
    dy /= len;
    // The half plane is a rectangle reaching 1e6 units to both sides of the edge and 1e6 towards
    // the kept side. For edge (0, 0) and towards (10, 0) its corners are (0, 1e6), (0, -1e6),
    // (1e6, -1e6) and (1e6, 1e6), which keeps x >= 0.
    const double big = 1e6;
    double nx = -dy, ny = dx;
    cairo_new_path(cr);
    cairo_move_to(cr, edge.x + nx * big, edge.y + ny * big);
    cairo_line_to(cr, edge.x - nx * big, edge.y - ny * big);
    cairo_line_to(cr, edge.x - nx * big + dx * big, edge.y - ny * big + dy * big);
    cairo_line_to(cr, edge.x + nx * big + dx * big, edge.y + ny * big + dy * big);
    cairo_close_path(cr);
    // Intersects with the clip in force and consumes the path; the caller has to save before and
    // restore after to get the old clip back.
    cairo_clip(cr);
}

// The colours of the first and last locations hold from the start point and up to the end point, as the platform
// draws them; Cairo would leave the stretch outside its first and last stops clear.
void addStops(cairo_pattern_t* pattern, const CGGradient& g) {
    const std::size_t n = g.locations.size();
    auto add = [&](double location, std::size_t i) {
        // Four straight, not premultiplied, components belong to each location, so `components`
        // must hold at least four times as many values as `locations`.
        const CGFloat* c = &g.components[i * 4];
        cairo_pattern_add_color_stop_rgba(pattern, location, unit(c[0]), unit(c[1]), unit(c[2]), unit(c[3]));
    };
    // Locations 0.25 and 0.75 end up as stops at 0, 0.25, 0.75 and 1, the outer two repeating the
    // colours of their neighbours.
    if (n > 0 && g.locations.front() > 0) {
        add(0, 0);
    }
    for (std::size_t i = 0; i < n; ++i) {
        add(g.locations[i], i);
    }
    if (n > 0 && g.locations.back() < 1) {
        add(1, n - 1);
    }
}

// Takes over the caller's reference to the pattern and releases it, so the pattern must not be
// used after this call. The paint covers the whole clip; how far the colours reach is decided by
// the pattern's extend mode and by any clip set before.
void paintGradient(CGContext& ctx, cairo_pattern_t* pattern) {
    cairo_t* cr = ctx.cr();
    ctx.draw([&] {
        cairo_set_source(cr, pattern);
        cairo_paint(cr);
    });
    cairo_pattern_destroy(pattern);
}

// The per-thread stack of current contexts.
struct StackEntry {
    // May be null: an image context of an empty or too large size is still pushed, so that begin
    // and end calls stay paired.
    CGContextRef context;
    // Records which pair of calls owns the entry. UIGraphicsEndImageContext removes only entries
    // with true, UIGraphicsPopContext only those with false, so a mismatched call leaves the stack
    // alone.
    bool imageContext = false;
};
// Being per thread, the stack needs no lock, and a context begun on one thread is not current on
// another.
thread_local std::vector<StackEntry> tContextStack;

} // namespace

// ---- CGContext ----

CGContext::CGContext(cairo_surface_t* surface, int width, int height, bool yUp, CGFloat scale)
    : mSurface(surface), mCr(cairo_create(surface)), mWidth(width), mHeight(height), mScale(scale) {
    // Moves the origin to the bottom left. The height is in pixels, so this comes before the scale
    // to points: at height 200 and scale 2 the user point (0, 100) lands on device row 0, the top.
    if (yUp) {
        cairo_translate(mCr, 0, height);
        cairo_scale(mCr, 1, -1);
    }
    cairo_scale(mCr, scale, scale);
    // Cairo itself starts with a line width of 2.
    cairo_set_line_width(mCr, 1);
    cairo_set_miter_limit(mCr, 10);
}

// The context owns the surface reference it was constructed with, and the cairo_t holds another of
// its own. Whoever needs the pixels beyond this point must hold a further reference, as
// UIGraphicsEndImageContextTakingImage does.
CGContext::~CGContext() {
    cairo_destroy(mCr);
    cairo_surface_destroy(mSurface);
}

// Pushes on Cairo's stack and on mStack together, so the depth of mStack tells restore() whether a
// matching cairo_save exists. Code that calls cairo_save directly must balance it within the same
// function, or the two stacks drift apart.
void CGContext::save() {
    cairo_save(mCr);
    mStack.push_back(mState);
}

void CGContext::restore() {
    // An extra cairo_restore would leave the cairo_t in an error state and stop all later drawing,
    // so the check has to come before it.
    if (mStack.empty()) {
        return; // an unbalanced restore is ignored, as the platform only logs it
    }
    cairo_restore(mCr);
    mState = std::move(mStack.back());
    mStack.pop_back();
}

// Maps a blend mode to the Cairo operator that finishGroup sets for compositing. A mode without a
// case here is drawn with plain OVER.
cairo_operator_t CGContext::cairoOperator(CGBlendMode mode) {
    switch (mode) {
    case kCGBlendModeMultiply:
        return CAIRO_OPERATOR_MULTIPLY;
    case kCGBlendModeScreen:
        return CAIRO_OPERATOR_SCREEN;
    case kCGBlendModeOverlay:
        return CAIRO_OPERATOR_OVERLAY;
    case kCGBlendModeDarken:
        return CAIRO_OPERATOR_DARKEN;
    case kCGBlendModeLighten:
        return CAIRO_OPERATOR_LIGHTEN;
    case kCGBlendModeColorDodge:
        return CAIRO_OPERATOR_COLOR_DODGE;
    case kCGBlendModeColorBurn:
        return CAIRO_OPERATOR_COLOR_BURN;
    case kCGBlendModeSoftLight:
        return CAIRO_OPERATOR_SOFT_LIGHT;
    case kCGBlendModeHardLight:
        return CAIRO_OPERATOR_HARD_LIGHT;
    case kCGBlendModeDifference:
        return CAIRO_OPERATOR_DIFFERENCE;
    case kCGBlendModeExclusion:
        return CAIRO_OPERATOR_EXCLUSION;
    case kCGBlendModeHue:
        return CAIRO_OPERATOR_HSL_HUE;
    case kCGBlendModeSaturation:
        return CAIRO_OPERATOR_HSL_SATURATION;
    case kCGBlendModeColor:
        return CAIRO_OPERATOR_HSL_COLOR;
    case kCGBlendModeLuminosity:
        return CAIRO_OPERATOR_HSL_LUMINOSITY;
    case kCGBlendModeClear:
        return CAIRO_OPERATOR_CLEAR;
    case kCGBlendModeCopy:
        return CAIRO_OPERATOR_SOURCE;
    case kCGBlendModeSourceIn:
        return CAIRO_OPERATOR_IN;
    case kCGBlendModeSourceOut:
        return CAIRO_OPERATOR_OUT;
    case kCGBlendModeSourceAtop:
        return CAIRO_OPERATOR_ATOP;
    case kCGBlendModeDestinationOver:
        return CAIRO_OPERATOR_DEST_OVER;
    case kCGBlendModeDestinationIn:
        return CAIRO_OPERATOR_DEST_IN;
    case kCGBlendModeDestinationOut:
        return CAIRO_OPERATOR_DEST_OUT;
    case kCGBlendModeDestinationAtop:
        return CAIRO_OPERATOR_DEST_ATOP;
    case kCGBlendModeXOR:
        return CAIRO_OPERATOR_XOR;
    case kCGBlendModePlusDarker:
        return CAIRO_OPERATOR_SATURATE;
    case kCGBlendModePlusLighter:
        return CAIRO_OPERATOR_ADD;
    default:
        return CAIRO_OPERATOR_OVER;
    }
}

// Needs a group pushed on mCr beforehand. The group is composited as a single picture, so shapes
// that overlap within it are not weakened by the alpha or blended with the backdrop one by one.
void CGContext::finishGroup() {
    cairo_pattern_t* content = cairo_pop_group(mCr);
    cairo_set_operator(mCr, cairoOperator(mState.blend));
    // Cairo ties a source to the matrix in force when it is set, so the content is set before the
    // matrix is reset for the mask below.
    cairo_set_source(mCr, content);
    if (mState.mask) {
        cairo_save(mCr);
        // The mask's pattern matrix, built in CGContextClipToMask, goes from device space to mask
        // pixels, so the user matrix must be out of the way while it is applied.
        cairo_identity_matrix(mCr);
        // cairo_mask takes no alpha, so the mask is first painted at that strength into an
        // alpha-only group. With OVER, a mask value of 0.5 and an alpha of 0.5 let a quarter
        // through. Popping that group also brings the content back as the source.
        if (mState.alpha < 1) {
            cairo_push_group_with_content(mCr, CAIRO_CONTENT_ALPHA);
            cairo_set_source(mCr, mState.mask.get());
            cairo_paint_with_alpha(mCr, std::max<double>(mState.alpha, 0));
            cairo_pattern_t* weighted = cairo_pop_group(mCr);
            cairo_mask(mCr, weighted);
            cairo_pattern_destroy(weighted);
        } else {
            cairo_mask(mCr, mState.mask.get());
        }
        cairo_restore(mCr);
    } else {
        cairo_paint_with_alpha(mCr, std::max<double>(mState.alpha, 0));
    }
    // Drops only this function's reference; the cairo_t keeps its own for as long as the pattern
    // is its source.
    cairo_pattern_destroy(content);
}

// ---- shared helpers ----

cairo_surface_t* cairoSurfaceOf(const CGImageRef& image) {
    // Cairo draws pictures of at most 32767 pixels a side; a longer one (a 1 x 40000 strip) is not drawn.
    if (!image || image->width() > 32767 || image->height() > 32767) {
        // Callers take null to mean there is nothing to draw.
        return nullptr;
    }
    // The surface uses the image's own pixels without copying them. The const_cast only satisfies
    // Cairo's signature: the surface may be read as a source but must never be drawn into.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        const_cast<uint8_t*>(image->pixels()), image->hasAlpha() ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
        image->width(), image->height(), image->bytesPerRow());
    // A shared reference on the heap keeps the image alive as long as the surface, which can
    // outlast this call's users when a pattern or a cairo_t still holds it. Cairo runs the deleter
    // when the last surface reference goes.
    auto* keep = new CGImageRef(image);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &kImageKey, keep, [](void* p) { delete static_cast<CGImageRef*>(p); }) !=
            CAIRO_STATUS_SUCCESS) {
        // When attaching failed Cairo has not taken `keep` over, so it is freed here, and the
        // callback won't free it again.
        delete keep;
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return surface;
}

// Makes a plain or tiled colour the current source. A pattern image takes precedence over the
// components, which are used when there is no image or it has no CGImage.
void setCairoSource(cairo_t* cr, const UIColor& color) {
    CGImageRef image = color.patternImage ? color.patternImage->CGImage() : nullptr;
    if (!image) {
        cairo_set_source_rgba(cr, unit(color.r), unit(color.g), unit(color.b), unit(color.a));
        return;
    }
    cairo_surface_t* surface = cairoSurfaceOf(image);
    if (!surface) {
        // A pattern that can't be wrapped paints transparent, not in the colour's components.
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
        return;
    }
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    // The pattern has its own reference to the surface, so the local one can go at once.
    cairo_surface_destroy(surface);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_matrix_t m;
    // A pattern matrix maps user space to pattern pixels, so the image scale goes in as it is: at
    // scale 2 a 40 pixel tile covers 20 units. The tiles start at the user-space origin, not at
    // the shape being filled.
    double scale = color.patternImage->scale();
    cairo_matrix_init_scale(&m, scale, scale);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_set_source(cr, pattern);
    cairo_pattern_destroy(pattern);
}

// Cairo turns the end angle by full circles until it lies on the right side of the start: from 0
// to -pi/2 with `clockwise` false runs three quarters round to 3pi/2. Clockwise means decreasing
// angles, which looks clockwise only where y points up. An existing current point is joined to the
// start of the arc by a line.
void cairoArc(cairo_t* cr, double x, double y, double radius, double start, double end, bool clockwise) {
    if (radius < 0) {
        return;
    }
    if (clockwise) {
        cairo_arc_negative(cr, x, y, radius, start, end);
    } else {
        cairo_arc(cr, x, y, radius, start, end);
    }
}

// Rounds the corner at (x1, y1) between the line from the current point and the line to (x2, y2),
// with a circle touching both. From (10, 0) round (0, 0) towards (0, 10) with radius 5 the path
// runs to (5, 0) and then along an arc to (0, 5).
void cairoArcToPoint(cairo_t* cr, double x1, double y1, double x2, double y2, double radius) {
    double x0, y0;
    // With no current point there is no first line to be tangent to, so the path just starts at
    // the corner.
    if (!cairo_has_current_point(cr)) {
        cairo_move_to(cr, x1, y1);
        return;
    }
    cairo_get_current_point(cr, &x0, &y0);
    double ax = x0 - x1, ay = y0 - y1, bx = x2 - x1, by = y2 - y1;
    double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    // The cross product divided by both lengths is the sine of the angle at the corner. When it is
    // close to zero the lines are parallel and no circle touches both at a finite distance, so a
    // straight line to the corner takes the arc's place.
    double cross = ax * by - ay * bx;
    if (radius <= 0 || la == 0 || lb == 0 || std::fabs(cross) < 1e-9 * la * lb) {
        cairo_line_to(cr, x1, y1);
        return;
    }
    ax /= la, ay /= la, bx /= lb, by /= lb;
    // Rounding can push the dot product of unit vectors slightly past 1, for which acos would
    // return NaN.
    double cosTheta = std::clamp(ax * bx + ay * by, -1.0, 1.0);
    double half = std::acos(cosTheta) / 2;
    // In the right-angled example half the angle is 45 degrees, so the tangent points lie 5 /
    // tan(45) = 5 from the corner. With a large radius they can lie beyond the current point or
    // (x2, y2).
    double toTangent = radius / std::tan(half);
    double tx1 = x1 + ax * toTangent, ty1 = y1 + ay * toTangent;
    double tx2 = x1 + bx * toTangent, ty2 = y1 + by * toTangent;
    // The centre lies on the bisector, the sum of the two unit vectors. In the example it is 5 /
    // sin(45) = 7.07 from the corner, at (5, 5).
    double mx = ax + bx, my = ay + by, lm = std::hypot(mx, my);
    double toCentre = radius / std::sin(half);
    double cx = x1 + mx / lm * toCentre, cy = y1 + my / lm * toCentre;
    double a1 = std::atan2(ty1 - cy, tx1 - cx), a2 = std::atan2(ty2 - cy, tx2 - cx);
    // Brings the sweep into -pi to pi, so the short arc facing the corner is taken. The example
    // has a1 = -pi/2 and a2 = pi; the difference of 3pi/2 becomes -pi/2 and the arc runs
    // backwards.
    double delta = std::remainder(a2 - a1, 2 * M_PI);
    cairo_line_to(cr, tx1, ty1);
    if (delta >= 0) {
        cairo_arc(cr, cx, cy, radius, a1, a1 + delta);
    } else {
        cairo_arc_negative(cr, cx, cy, radius, a1, a1 + delta);
    }
}

// Returns null for a size that is empty or over the side limit, or when Cairo can't create the
// surface. New pixels are zero, so an image context starts out transparent, and an opaque one
// black.
CGContextRef makeImageContext(int width, int height, bool yUp, CGFloat scale, bool opaque) {
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) {
        return nullptr;
    }
    cairo_surface_t* surface =
        cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        // Cairo reports failure through an error surface, not a null pointer, and that object is
        // released like any other.
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // The context takes over the surface reference, so it is not destroyed here.
    return std::make_shared<CGContext>(surface, width, height, yUp, scale);
}

// The flush makes sure pending drawing has reached memory before the pixels are read directly.
CGImageRef imageOfContext(CGContext& context, bool hasAlpha) {
    cairo_surface_flush(context.surface());
    const uint8_t* data = cairo_image_surface_get_data(context.surface());
    int stride = cairo_image_surface_get_stride(context.surface());
    if (!hasAlpha) {
        // RGB24 leaves the alpha byte undefined; a picture without alpha is opaque.
        return CGImage::createOpaque(context.width(), context.height(), data, stride);
    }
    return CGImage::create(context.width(), context.height(), data, stride, true);
}

CGColorSpaceRef CGColorSpaceCreateDeviceRGB() {
    // One object serves all callers; the language makes its first construction safe across
    // threads.
    static const CGColorSpaceRef space = std::make_shared<CGColorSpace>();
    return space;
}

// ---- graphics state ----

void CGContextSaveGState(const CGContextRef& c) {
    withContext(c, [](CGContext& x) { x.save(); });
}
void CGContextRestoreGState(const CGContextRef& c) {
    withContext(c, [](CGContext& x) { x.restore(); });
}
void CGContextTranslateCTM(const CGContextRef& c, CGFloat tx, CGFloat ty) {
    withContext(c, [&](CGContext& x) { cairo_translate(x.cr(), tx, ty); });
}
void CGContextScaleCTM(const CGContextRef& c, CGFloat sx, CGFloat sy) {
    withContext(c, [&](CGContext& x) {
        // A zero factor would make the matrix singular and the cairo_t unusable from then on, so
        // such a call is ignored.
        if (sx != 0 && sy != 0) {
            cairo_scale(x.cr(), sx, sy);
        }
    });
}
void CGContextRotateCTM(const CGContextRef& c, CGFloat angle) {
    withContext(c, [&](CGContext& x) { cairo_rotate(x.cr(), angle); });
}
void CGContextConcatCTM(const CGContextRef& c, CGAffineTransform t) {
    withContext(c, [&](CGContext& x) {
        cairo_matrix_t m = toCairo(t);
        // The inversion serves only as a test that the transform is not singular. It overwrites
        // the matrix on success, which is why it is built again before use.
        if (cairo_matrix_invert(&m) == CAIRO_STATUS_SUCCESS) {
            m = toCairo(t);
            cairo_transform(x.cr(), &m);
        }
    });
}
// The result includes the flip and scale set up by the constructor: a fresh y-up context 100
// pixels high at scale 1 gives {1, 0, 0, -1, 0, 100}.
CGAffineTransform CGContextGetCTM(const CGContextRef& c) {
    if (!c) {
        return CGAffineTransformIdentity;
    }
    cairo_matrix_t m;
    cairo_get_matrix(c->cr(), &m);
    return {CGFloat(m.xx), CGFloat(m.yx), CGFloat(m.xy), CGFloat(m.yy), CGFloat(m.x0), CGFloat(m.y0)};
}
void CGContextSetLineWidth(const CGContextRef& c, CGFloat width) {
    withContext(c, [&](CGContext& x) { cairo_set_line_width(x.cr(), std::max<CGFloat>(width, 0)); });
}
void CGContextSetLineCap(const CGContextRef& c, CGLineCap cap) {
    withContext(c, [&](CGContext& x) {
        cairo_set_line_cap(x.cr(), cap == kCGLineCapRound    ? CAIRO_LINE_CAP_ROUND
                                   : cap == kCGLineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                             : CAIRO_LINE_CAP_BUTT);
    });
}
void CGContextSetLineJoin(const CGContextRef& c, CGLineJoin join) {
    withContext(c, [&](CGContext& x) {
        cairo_set_line_join(x.cr(), join == kCGLineJoinRound   ? CAIRO_LINE_JOIN_ROUND
                                    : join == kCGLineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                               : CAIRO_LINE_JOIN_MITER);
    });
}
void CGContextSetMiterLimit(const CGContextRef& c, CGFloat limit) {
    withContext(c, [&](CGContext& x) { cairo_set_miter_limit(x.cr(), limit); });
}
// Negative lengths count as 0, as Cairo rejects them. It also rejects a pattern made up of zeros,
// so that turns dashing off, as do a null `lengths` and a count of 0, where all_of holds for the
// empty list.
void CGContextSetLineDash(const CGContextRef& c, CGFloat phase, const CGFloat* lengths, std::size_t count) {
    withContext(c, [&](CGContext& x) {
        std::vector<double> dashes;
        for (std::size_t i = 0; lengths && i < count; ++i) {
            dashes.push_back(std::max<double>(lengths[i], 0));
        }
        bool allZero = std::all_of(dashes.begin(), dashes.end(), [](double d) { return d == 0; });
        cairo_set_dash(x.cr(), allZero ? nullptr : dashes.data(), allZero ? 0 : int(dashes.size()), phase);
    });
}
// Only stored here; finishGroup applies it to the whole group, on top of the colour's own alpha. A
// colour at 0.5 drawn with a context alpha of 0.5 comes out at 0.25 with normal blending.
void CGContextSetAlpha(const CGContextRef& c, CGFloat alpha) {
    withContext(c, [&](CGContext& x) { x.state().alpha = std::clamp<CGFloat>(alpha, 0, 1); });
}
void CGContextSetBlendMode(const CGContextRef& c, CGBlendMode mode) {
    withContext(c, [&](CGContext& x) { x.state().blend = mode; });
}
void CGContextSetShouldAntialias(const CGContextRef& c, bool antialias) {
    withContext(c, [&](CGContext& x) {
        cairo_set_antialias(x.cr(), antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    });
}
// A cairo_t has a single source, shared by fills, strokes, images and gradients. The colour is
// therefore kept in the state and made the source only when a fill is painted.
void CGContextSetFillColorWithColor(const CGContextRef& c, const UIColor& color) {
    withContext(c, [&](CGContext& x) { x.state().fill = color; });
}
void CGContextSetStrokeColorWithColor(const CGContextRef& c, const UIColor& color) {
    withContext(c, [&](CGContext& x) { x.state().stroke = color; });
}
void CGContextSetRGBFillColor(const CGContextRef& c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    CGContextSetFillColorWithColor(c, UIColor::colorWithRed(r, g, b, a));
}
void CGContextSetRGBStrokeColor(const CGContextRef& c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    CGContextSetStrokeColorWithColor(c, UIColor::colorWithRed(r, g, b, a));
}
void CGContextSetGrayFillColor(const CGContextRef& c, CGFloat gray, CGFloat a) {
    CGContextSetFillColorWithColor(c, UIColor::colorWithWhite(gray, a));
}
void CGContextSetGrayStrokeColor(const CGContextRef& c, CGFloat gray, CGFloat a) {
    CGContextSetStrokeColorWithColor(c, UIColor::colorWithWhite(gray, a));
}
// Reads four values, red, green, blue and alpha, so the array must have that many; null leaves the
// colour unchanged.
void CGContextSetFillColor(const CGContextRef& c, const CGFloat* k) {
    if (k) {
        CGContextSetRGBFillColor(c, k[0], k[1], k[2], k[3]);
    }
}
void CGContextSetStrokeColor(const CGContextRef& c, const CGFloat* k) {
    if (k) {
        CGContextSetRGBStrokeColor(c, k[0], k[1], k[2], k[3]);
    }
}
UIColor CGContextGetFillColor(const CGContextRef& c) {
    return c ? c->state().fill : UIColor::blackColor();
}

// ---- paths ----

void CGContextBeginPath(const CGContextRef& c) {
    withContext(c, [](CGContext& x) { cairo_new_path(x.cr()); });
}
// Points are transformed by the matrix in force when they are added. Changing the matrix later
// doesn't move what is already in the path.
void CGContextMoveToPoint(const CGContextRef& c, CGFloat px, CGFloat py) {
    withContext(c, [&](CGContext& x) { cairo_move_to(x.cr(), px, py); });
}
void CGContextAddLineToPoint(const CGContextRef& c, CGFloat px, CGFloat py) {
    withContext(c, [&](CGContext& x) { cairo_line_to(x.cr(), px, py); });
}
void CGContextAddCurveToPoint(const CGContextRef& c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat px,
                              CGFloat py) {
    withContext(c, [&](CGContext& x) { cairo_curve_to(x.cr(), cp1x, cp1y, cp2x, cp2y, px, py); });
}
void CGContextAddQuadCurveToPoint(const CGContextRef& c, CGFloat cpx, CGFloat cpy, CGFloat px, CGFloat py) {
    withContext(c, [&](CGContext& x) {
        // Cairo has only cubic curves, so each control point is put two thirds of the way from an
        // end to the quadratic one. Start (0, 0), control (3, 3) and end (6, 0) give (2, 2) and
        // (4, 2). With no current point the end point stands in for the start.
        double x0 = px, y0 = py;
        if (cairo_has_current_point(x.cr())) {
            cairo_get_current_point(x.cr(), &x0, &y0);
        }
        cairo_curve_to(x.cr(), x0 + 2.0 / 3 * (cpx - x0), y0 + 2.0 / 3 * (cpy - y0), px + 2.0 / 3 * (cpx - px),
                       py + 2.0 / 3 * (cpy - py), px, py);
    });
}
void CGContextClosePath(const CGContextRef& c) {
    withContext(c, [](CGContext& x) { cairo_close_path(x.cr()); });
}
void CGContextAddRect(const CGContextRef& c, CGRect r) {
    withContext(c, [&](CGContext& x) { cairo_rectangle(x.cr(), r.origin.x, r.origin.y, r.size.width, r.size.height); });
}
// The first point begins a new subpath, so the lines are not joined to what the path held before.
// A null array adds nothing.
void CGContextAddLines(const CGContextRef& c, const CGPoint* points, std::size_t count) {
    withContext(c, [&](CGContext& x) {
        for (std::size_t i = 0; points && i < count; ++i) {
            (i == 0 ? cairo_move_to : cairo_line_to)(x.cr(), points[i].x, points[i].y);
        }
    });
}
void CGContextAddEllipseInRect(const CGContextRef& c, CGRect rect) {
    withContext(c, [&](CGContext& x) { addEllipse(x.cr(), rect); });
}
void CGContextAddArc(const CGContextRef& c, CGFloat px, CGFloat py, CGFloat radius, CGFloat startAngle,
                     CGFloat endAngle, int clockwise) {
    withContext(c, [&](CGContext& x) { cairoArc(x.cr(), px, py, radius, startAngle, endAngle, clockwise != 0); });
}
void CGContextAddArcToPoint(const CGContextRef& c, CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius) {
    withContext(c, [&](CGContext& x) { cairoArcToPoint(x.cr(), x1, y1, x2, y2, radius); });
}
void CGContextAddPath(const CGContextRef& c, const CGPathRef& path) {
    withContext(c, [&](CGContext& x) {
        if (path) {
            path->appendTo(x.cr());
        }
    });
}
// Cairo's copy has no elements for an empty path. It belongs to the caller and has to be freed,
// whatever the answer.
bool CGContextIsPathEmpty(const CGContextRef& c) {
    if (!c) {
        return true;
    }
    cairo_path_t* path = cairo_copy_path(c->cr());
    bool empty = path->num_data == 0;
    cairo_path_destroy(path);
    return empty;
}
CGPoint CGContextGetPathCurrentPoint(const CGContextRef& c) {
    if (!c || !cairo_has_current_point(c->cr())) {
        return CGPointZero;
    }
    double px, py;
    cairo_get_current_point(c->cr(), &px, &py);
    return {CGFloat(px), CGFloat(py)};
}
CGRect CGContextGetPathBoundingBox(const CGContextRef& c) {
    // Covers a null context too. Cairo reports an empty path as all zeros, which would pass for a
    // real rect at the origin. The extents are in user space and ignore line width and clip.
    if (CGContextIsPathEmpty(c)) {
        return CGRectNull;
    }
    double x0, y0, x1, y1;
    cairo_path_extents(c->cr(), &x0, &y0, &x1, &y1);
    return CGRectMake(CGFloat(x0), CGFloat(y0), CGFloat(x1 - x0), CGFloat(y1 - y0));
}

// ---- painting ----

void CGContextFillPath(const CGContextRef& c) {
    withContext(c, [](CGContext& x) { fillCurrentPath(x, false, false); });
}
void CGContextEOFillPath(const CGContextRef& c) {
    withContext(c, [](CGContext& x) { fillCurrentPath(x, true, false); });
}
void CGContextStrokePath(const CGContextRef& c) {
    withContext(c, [](CGContext& x) { strokeCurrentPath(x); });
}
void CGContextDrawPath(const CGContextRef& c, CGPathDrawingMode mode) {
    withContext(c, [&](CGContext& x) {
        switch (mode) {
        case kCGPathFill:
            fillCurrentPath(x, false, false);
            break;
        case kCGPathEOFill:
            fillCurrentPath(x, true, false);
            break;
        case kCGPathStroke:
            strokeCurrentPath(x);
            break;
        case kCGPathFillStroke:
            // The fill keeps the path because the stroke needs it. They are two separate draws, so
            // with a translucent stroke the fill shows through the inner half of the line.
            fillCurrentPath(x, false, true);
            strokeCurrentPath(x);
            break;
        case kCGPathEOFillStroke:
            fillCurrentPath(x, true, true);
            strokeCurrentPath(x);
            break;
        }
    });
}
void CGContextFillRect(const CGContextRef& c, CGRect rect) {
    withContext(c, [&](CGContext& x) {
        // The caller's unfinished path is discarded, or it would be filled along with the rect;
        // after the call the path is empty.
        cairo_new_path(x.cr());
        CGContextAddRect(c, rect);
        fillCurrentPath(x, false, false);
    });
}
void CGContextStrokeRect(const CGContextRef& c, CGRect rect) {
    withContext(c, [&](CGContext& x) {
        cairo_new_path(x.cr());
        CGContextAddRect(c, rect);
        strokeCurrentPath(x);
    });
}
void CGContextStrokeRectWithWidth(const CGContextRef& c, CGRect rect, CGFloat width) {
    withContext(c, [&](CGContext& x) {
        // The rect is stroked before the old width is put back, so the change doesn't reach later
        // strokes.
        double old = cairo_get_line_width(x.cr());
        cairo_set_line_width(x.cr(), width);
        CGContextStrokeRect(c, rect);
        cairo_set_line_width(x.cr(), old);
    });
}
// Goes straight to Cairo and not through draw(), so colour, alpha, blend mode and mask have no say
// here; the clip still has. Pixels become transparent, or black on a surface without alpha. The
// restore brings the operator back, but the caller's path is gone, as Cairo doesn't save it.
void CGContextClearRect(const CGContextRef& c, CGRect r) {
    withContext(c, [&](CGContext& x) {
        cairo_t* cr = x.cr();
        cairo_save(cr);
        cairo_new_path(cr);
        cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_fill(cr);
        cairo_restore(cr);
    });
}
void CGContextFillEllipseInRect(const CGContextRef& c, CGRect rect) {
    withContext(c, [&](CGContext& x) {
        cairo_new_path(x.cr());
        addEllipse(x.cr(), rect);
        fillCurrentPath(x, false, false);
    });
}
void CGContextStrokeEllipseInRect(const CGContextRef& c, CGRect rect) {
    withContext(c, [&](CGContext& x) {
        cairo_new_path(x.cr());
        addEllipse(x.cr(), rect);
        strokeCurrentPath(x);
    });
}
void CGContextStrokeLineSegments(const CGContextRef& c, const CGPoint* points, std::size_t count) {
    withContext(c, [&](CGContext& x) {
        cairo_new_path(x.cr());
        // Points are taken in pairs and an odd last one is ignored: five points give two segments.
        // Writing i + 1 < count avoids the wrap-around that count - 1 would have at 0.
        for (std::size_t i = 0; points && i + 1 < count; i += 2) {
            cairo_move_to(x.cr(), points[i].x, points[i].y);
            cairo_line_to(x.cr(), points[i + 1].x, points[i + 1].y);
        }
        strokeCurrentPath(x);
    });
}
void CGContextDrawImage(const CGContextRef& c, CGRect rect, const CGImageRef& image) {
    if (!c || !image || CGRectIsEmpty(rect)) {
        return;
    }
    // Makes the sizes positive first, so that a rect given with negative sizes doesn't mirror the
    // picture.
    rect = CGRectStandardize(rect);
    cairo_t* cr = c->cr();
    cairo_surface_t* surface = cairoSurfaceOf(image);
    if (!surface) {
        return;
    }
    cairo_save(cr);
    cairo_new_path(cr);
    // Puts image row 0 at the rect's larger y, with rows running towards smaller y, so pictures
    // stand upright in a y-up context and upside down in a y-down one. A 100 x 100 image in a 50 x
    // 50 rect at the origin is scaled by (0.5, -0.5) from (0, 50).
    cairo_translate(cr, rect.origin.x, rect.origin.y + rect.size.height);
    cairo_scale(cr, rect.size.width / image->width(), -rect.size.height / image->height());
    c->draw([&] {
        cairo_set_source_surface(cr, surface, 0, 0);
        // Repeating the border pixels keeps a scaled picture's edges from fading into the
        // transparent area outside it.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_rectangle(cr, 0, 0, image->width(), image->height());
        cairo_fill(cr);
    });
    cairo_restore(cr);
    cairo_surface_destroy(surface);
}

// ---- clipping ----

void CGContextClip(const CGContextRef& c) {
    // cairo_clip intersects with the present clip and consumes the path. A clip can only shrink,
    // so getting a larger one back takes a saved state.
    withContext(c, [](CGContext& x) {
        // An earlier fill or clip may have left the other rule set on the cairo_t.
        cairo_set_fill_rule(x.cr(), CAIRO_FILL_RULE_WINDING);
        cairo_clip(x.cr());
    });
}
void CGContextEOClip(const CGContextRef& c) {
    withContext(c, [](CGContext& x) {
        cairo_set_fill_rule(x.cr(), CAIRO_FILL_RULE_EVEN_ODD);
        cairo_clip(x.cr());
    });
}
void CGContextClipToRect(const CGContextRef& c, CGRect r) {
    withContext(c, [&](CGContext& x) {
        cairo_t* cr = x.cr();
        // The current path survives a rectangle clip.
        cairo_path_t* path = cairo_copy_path(cr);
        // cairo_clip uses up the path, so the caller's is taken out first and appended again
        // afterwards. The matrix is unchanged in between, so the points return to where they were.
        cairo_new_path(cr);
        cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_clip(cr);
        cairo_append_path(cr, path);
        cairo_path_destroy(path);
    });
}
// Limits later drawing to the rect, weighted by the mask stretched over it. The rect becomes part
// of Cairo's clip, while the mask goes into the state for finishGroup to apply.
void CGContextClipToMask(const CGContextRef& c, CGRect rect, const CGImageRef& mask) {
    if (!c || !mask || CGRectIsEmpty(rect)) {
        return;
    }
    rect = CGRectStandardize(rect);
    CGContextClipToRect(c, rect);
    // An alpha-only surface: the mask's alpha, or its brightness when it has none.
    int w = mask->width(), h = mask->height();
    cairo_surface_t* alpha = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    if (cairo_surface_status(alpha) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(alpha); // longer than Cairo draws: the rectangle alone clips
        return;
    }
    cairo_surface_flush(alpha);
    uint8_t* dst = cairo_image_surface_get_data(alpha);
    int stride = cairo_image_surface_get_stride(alpha);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = mask->pixels() + (std::size_t(y) * w + x) * 4;
            // The weights add up to 1000 and the 500 rounds to nearest: white stays 255 and pure
            // red becomes 76. Brighter pixels let more through. Destination rows are addressed by
            // Cairo's stride, which may be wider than the mask.
            dst[std::size_t(y) * stride + x] =
                mask->hasAlpha() ? p[3] : uint8_t((p[2] * 299 + p[1] * 587 + p[0] * 114 + 500) / 1000);
        }
    }
    // Cairo has to be told of pixels written behind its back.
    cairo_surface_mark_dirty(alpha);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(alpha);
    cairo_surface_destroy(alpha);
    // Device space to mask pixels: back to user space, then into the rectangle with the top row at its larger y.
    cairo_matrix_t toUser, toMask, m;
    // The matrix is captured now, so the mask stays where it was set even if the context is
    // transformed later.
    cairo_get_matrix(c->cr(), &toUser);
    cairo_matrix_invert(&toUser);
    // With a rect at (10, 20) of 50 x 50 and a 100 x 100 mask, the user point (10, 70) maps to
    // mask pixel (0, 0) and (60, 20) to (100, 100).
    cairo_matrix_init(&toMask, w / double(rect.size.width), 0, 0, -h / double(rect.size.height),
                      -rect.origin.x * w / double(rect.size.width),
                      (rect.origin.y + rect.size.height) * h / double(rect.size.height));
    // cairo_matrix_multiply applies its first operand first: device to user, then user to mask.
    cairo_matrix_multiply(&m, &toUser, &toMask);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    // Saved states share the pattern through this pointer, and restoring one brings back the mask
    // that was in force at the save.
    c->state().mask = std::shared_ptr<cairo_pattern_t>(pattern, cairo_pattern_destroy);
}
CGRect CGContextGetClipBoundingBox(const CGContextRef& c) {
    if (!c) {
        return CGRectNull;
    }
    double x0, y0, x1, y1;
    // The box is in user space and encloses Cairo's clip; a mask set by CGContextClipToMask counts
    // only by its rect.
    cairo_clip_extents(c->cr(), &x0, &y0, &x1, &y1);
    return CGRectMake(CGFloat(x0), CGFloat(y0), CGFloat(x1 - x0), CGFloat(y1 - y0));
}

// ---- gradients ----

CGGradientRef CGGradientCreateWithColorComponents(const CGColorSpaceRef&, const CGFloat* components,
                                                  const CGFloat* locations, std::size_t count) {
    // `components` must hold four values per colour, and `locations`, when given, one per colour.
    if (!components || count == 0) {
        return nullptr;
    }
    auto g = std::make_shared<CGGradient>();
    g->components.assign(components, components + count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        // Without locations the colours are spread evenly: three lie at 0, 0.5 and 1. A single one
        // gets 0, which avoids a division by zero.
        g->locations.push_back(locations ? locations[i] : count == 1 ? 0 : CGFloat(i) / CGFloat(count - 1));
    }
    return g;
}

CGGradientRef CGGradientCreateWithColors(const CGColorSpaceRef& space, const std::vector<UIColor>& colors,
                                         const CGFloat* locations) {
    std::vector<CGFloat> components;
    for (const UIColor& c : colors) {
        components.insert(components.end(), {c.r, c.g, c.b, c.a});
    }
    // An empty list has a count of 0 and gives a null gradient, which the drawing functions
    // ignore.
    return CGGradientCreateWithColorComponents(space, components.data(), locations, colors.size());
}

void CGContextDrawLinearGradient(const CGContextRef& c, const CGGradientRef& gradient, CGPoint start, CGPoint end,
                                 unsigned options) {
    if (!c || !gradient) {
        return;
    }
    cairo_t* cr = c->cr();
    bool before = options & kCGGradientDrawsBeforeStartLocation, after = options & kCGGradientDrawsAfterEndLocation;
    cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    addStops(pattern, *gradient);
    // Cairo can extend a gradient at both ends or at neither, so a request for one end pads both
    // and leaves the unwanted side to the clip.
    cairo_pattern_set_extend(pattern, before || after ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    cairo_save(cr);
    cairo_new_path(cr);
    if (before != after) {
        // Padding on one side only: cut the other side off.
        if (before) {
            // Keeps the side of the end point that faces the start, so the colour runs on before
            // the start but stops at the end.
            clipHalfPlane(cr, end, start);
        } else {
            clipHalfPlane(cr, start, end);
        }
    }
    // The pattern is released in this call. The restore after it also removes the half-plane clip.
    paintGradient(*c, pattern);
    cairo_restore(cr);
}

void CGContextDrawRadialGradient(const CGContextRef& c, const CGGradientRef& gradient, CGPoint startCenter,
                                 CGFloat startRadius, CGPoint endCenter, CGFloat endRadius, unsigned options) {
    if (!c || !gradient) {
        return;
    }
    cairo_t* cr = c->cr();
    // Negative radii are raised to 0, as Cairo's circles need a radius of at least 0.
    cairo_pattern_t* pattern =
        cairo_pattern_create_radial(startCenter.x, startCenter.y, std::max<CGFloat>(startRadius, 0), endCenter.x,
                                    endCenter.y, std::max<CGFloat>(endRadius, 0));
    addStops(pattern, *gradient);
    // PAD carries the last colour on beyond the end circle; with NONE the area outside the
    // gradient stays untouched.
    cairo_pattern_set_extend(pattern,
                             (options & kCGGradientDrawsAfterEndLocation) ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    cairo_save(cr);
    cairo_new_path(cr);
    paintGradient(*c, pattern);
    cairo_restore(cr);
}

// ---- bitmap contexts ----

CGContextRef CGBitmapContextCreate(void* data, std::size_t width, std::size_t height, std::size_t bitsPerComponent,
                                   std::size_t bytesPerRow, const CGColorSpaceRef& space, unsigned bitmapInfo) {
    unsigned alphaInfo = bitmapInfo & kCGBitmapAlphaInfoMask;
    unsigned order = bitmapInfo & kCGBitmapByteOrderMask;
    bool premultiplied = alphaInfo == kCGImageAlphaPremultipliedFirst;
    bool skip = alphaInfo == kCGImageAlphaNoneSkipFirst;
    // A row length of 0 stands for tightly packed rows of four bytes per pixel.
    if (bytesPerRow == 0) {
        bytesPerRow = width * 4;
    }
    // Accepts just the layouts that match Cairo's 32-bit formats: three 8-bit components,
    // little-endian order, alpha first and premultiplied or skipped. The row length must hold a
    // full row and be a multiple of 4, which Cairo requires of a stride. Other combinations give
    // null.
    if (!space || space->components != 3 || bitsPerComponent != 8 || order != kCGBitmapByteOrder32Little ||
        !(premultiplied || skip) || width == 0 || height == 0 || width > 32767 || height > 32767 ||
        bytesPerRow < width * 4 || bytesPerRow % 4 != 0) {
        return nullptr;
    }
    cairo_format_t format = premultiplied ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
    // With `data` the context draws straight into the caller's buffer, which has to outlive it;
    // without it Cairo allocates and frees the pixels.
    cairo_surface_t* surface = data ? cairo_image_surface_create_for_data(static_cast<unsigned char*>(data), format,
                                                                          int(width), int(height), int(bytesPerRow))
                                    : cairo_image_surface_create(format, int(width), int(height));
    // Cairo picks the stride of its own buffers, so padding can't be honoured there: a width of 10
    // with 64 bytes per row is refused, as Cairo uses 40.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        (!data && std::size_t(cairo_image_surface_get_stride(surface)) != bytesPerRow)) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::make_shared<CGContext>(surface, int(width), int(height), true, 1);
}

// The pointer belongs to the surface, or to the caller who supplied the buffer, and is not to be
// freed through this result.
void* CGBitmapContextGetData(const CGContextRef& c) {
    if (!c) {
        return nullptr;
    }
    cairo_surface_flush(c->surface());
    return cairo_image_surface_get_data(c->surface());
}
std::size_t CGBitmapContextGetWidth(const CGContextRef& c) {
    return c ? std::size_t(c->width()) : 0;
}
std::size_t CGBitmapContextGetHeight(const CGContextRef& c) {
    return c ? std::size_t(c->height()) : 0;
}
// Taken from Cairo, so callers walking the rows get the stride really in use.
std::size_t CGBitmapContextGetBytesPerRow(const CGContextRef& c) {
    return c ? std::size_t(cairo_image_surface_get_stride(c->surface())) : 0;
}
CGImageRef CGBitmapContextCreateImage(const CGContextRef& c) {
    if (!c) {
        return nullptr;
    }
    // Only ARGB32 carries a meaningful alpha byte; the other format yields an opaque image.
    return imageOfContext(*c, cairo_image_surface_get_format(c->surface()) == CAIRO_FORMAT_ARGB32);
}

void UIRectFill(CGRect rect) {
    CGContextFillRect(UIGraphicsGetCurrentContext(), rect);
}
void UIRectFillUsingBlendMode(CGRect rect, CGBlendMode mode) {
    CGContextRef c = UIGraphicsGetCurrentContext();
    // The saved state confines the blend mode to this one fill.
    CGContextSaveGState(c);
    CGContextSetBlendMode(c, mode);
    CGContextFillRect(c, rect);
    CGContextRestoreGState(c);
}
void UIRectFrame(CGRect rect) {
    CGContextRef c = UIGraphicsGetCurrentContext();
    CGContextSaveGState(c);
    // The frame is drawn in the fill colour, which becomes the stroke colour until the restore.
    CGContextSetStrokeColorWithColor(c, CGContextGetFillColor(c));
    // A stroke lies half on either side of its path. Inset by 0.5, a line of width 1 stays within
    // the rect: for 0 to 10 it covers 0 to 1 and 9 to 10.
    CGContextStrokeRect(c, CGRectInset(rect, 0.5f, 0.5f));
    CGContextRestoreGState(c);
}

// ---- the context stack ----

void UIGraphicsBeginImageContext(CGSize size) {
    UIGraphicsBeginImageContextWithOptions(size, false, 1);
}

void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale) {
    // A scale of zero or less asks for the screen's scale.
    if (scale <= 0) {
        scale = UIImage::screenScale();
    }
    CGContextRef context;
    if (size.width > 0 && size.height > 0) {
        // Whole pixels, rounded up, forgiving the float noise of computed sizes (a turned 50 x 100 box is
        // 100.000008 x 50.0000038).
        auto pixels = [scale](CGFloat points) { return int(std::ceil(double(points) * scale - 1e-3)); };
        // A width of 33.3 at scale 2 is 66.6 and gets 67 pixels, while 100.000008 at scale 1 stays
        // at 100. A size that rounds to 0 gives a null context. The y axis points down here,
        // unlike in bitmap contexts.
        context = makeImageContext(pixels(size.width), pixels(size.height), false, scale, opaque);
    }
    // Pushed even when null, or the matching end call would remove an outer image context.
    tContextStack.push_back({context, true});
}

CGContextRef UIGraphicsGetCurrentContext() {
    return tContextStack.empty() ? nullptr : tContextStack.back().context;
}

std::shared_ptr<const UIImage> UIGraphicsGetImageFromCurrentImageContext() {
    // Looks only at the top entry, so a context pushed with UIGraphicsPushContext hides the image
    // context below it. The entry stays on the stack and can be drawn into further.
    if (tContextStack.empty() || !tContextStack.back().imageContext || !tContextStack.back().context) {
        return nullptr;
    }
    CGContext& c = *tContextStack.back().context;
    bool alpha = cairo_image_surface_get_format(c.surface()) == CAIRO_FORMAT_ARGB32;
    return UIImage::imageWithCGImage(imageOfContext(c, alpha), c.scale(), UIImageOrientationUp);
}

// Ends the image context and hands its pixels to the image without copying when nothing else holds
// the context. The entry is removed even when the context is null and there is no image to return.
std::shared_ptr<const UIImage> UIGraphicsEndImageContextTakingImage() {
    if (tContextStack.empty() || !tContextStack.back().imageContext) {
        return nullptr;
    }
    // Moving the pointer out of the stack leaves this as the only reference unless a caller has
    // kept one, which is what the use count below tests.
    CGContextRef context = std::move(tContextStack.back().context);
    tContextStack.pop_back();
    if (!context) {
        return nullptr;
    }
    cairo_surface_t* surface = context->surface();
    cairo_surface_flush(surface);
    bool alpha = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32;
    uint8_t* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // wrap() is given no stride, so rows must be tightly packed for the pixels to be handed over.
    if (context.use_count() > 1 || !data || stride != context->width() * 4) {
        // Still drawn into elsewhere: a copy.
        return UIImage::imageWithCGImage(imageOfContext(*context, alpha), context->scale(), UIImageOrientationUp);
    }
    if (!alpha) {
        // RGB24 leaves the alpha byte undefined; a picture without alpha is opaque.
        std::size_t count = std::size_t(context->width()) * std::size_t(context->height());
        for (std::size_t i = 0; i < count; ++i) {
            data[i * 4 + 3] = 255;
        }
    }
    // The image needs a surface reference of its own, because the context drops its one on leaving
    // this function. The pixels are freed when `owner` goes.
    cairo_surface_reference(surface);
    std::shared_ptr<const void> owner(
        surface, [](const void* s) { cairo_surface_destroy(static_cast<cairo_surface_t*>(const_cast<void*>(s))); });
    auto image = CGImage::wrap(context->width(), context->height(), data, alpha, std::move(owner));
    return UIImage::imageWithCGImage(image, context->scale(), UIImageOrientationUp);
}

void UIGraphicsEndImageContext() {
    // Leaves the stack alone when the top entry was pushed by UIGraphicsPushContext.
    if (!tContextStack.empty() && tContextStack.back().imageContext) {
        tContextStack.pop_back();
    }
}

void UIGraphicsPushContext(const CGContextRef& context) {
    // The stack shares ownership, so the context lives at least until it is popped. A null one is
    // pushed as well and makes drawing to the current context a no-op.
    tContextStack.push_back({context, false});
}

void UIGraphicsPopContext() {
    if (!tContextStack.empty() && !tContextStack.back().imageContext) {
        tContextStack.pop_back();
    }
}

} // namespace pf
