/*
 * Computes on points, sizes, rectangles and affine transforms as plain values: arguments come in
 * by copy, results go out by copy, and the only shared data are two constant rectangles. A
 * rectangle may arrive with a negative size or as the null marker, so the functions that combine
 * or move rectangles settle the null case first and then standardize before they compare edges.
 * Containment and intersection tests are built on union and intersection. Transforms treat a point
 * as a row vector, and the translate, scale and rotate helpers all go through one concatenation.
 */
#include "platform/ui/base/CGGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/foundation/Format.h"

namespace pf {

// Only the origin marks this value as null. Its size is zero, so a test on the size alone could
// not tell it from an ordinary empty rectangle.
const CGRect CGRectNull{{std::numeric_limits<CGFloat>::infinity(), std::numeric_limits<CGFloat>::infinity()}, {0, 0}};
// Starting at minus half the largest float with the largest float as size puts the far edges at
// plus half of it, so every edge stays finite.
const CGRect CGRectInfinite{{-std::numeric_limits<CGFloat>::max() / 2, -std::numeric_limits<CGFloat>::max() / 2},
                            {std::numeric_limits<CGFloat>::max(), std::numeric_limits<CGFloat>::max()}};

// Moves the origin to the low corner and makes the size positive, covering the same area. An x of
// 10 with width -4 becomes x 6 with width 4.
CGRect CGRectStandardize(CGRect r) {
    if (r.size.width < 0) {
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}

CGFloat CGRectGetMinX(CGRect r) {
    return CGRectStandardize(r).origin.x;
}
CGFloat CGRectGetMidX(CGRect r) {
    r = CGRectStandardize(r);
    return r.origin.x + r.size.width / 2;
}
// The width must be made positive first: x 10 with width -4 spans 6 to 10, so the maximum is 10
// and not 6.
CGFloat CGRectGetMaxX(CGRect r) {
    r = CGRectStandardize(r);
    return r.origin.x + r.size.width;
}
CGFloat CGRectGetMinY(CGRect r) {
    return CGRectStandardize(r).origin.y;
}
CGFloat CGRectGetMidY(CGRect r) {
    r = CGRectStandardize(r);
    return r.origin.y + r.size.height / 2;
}
CGFloat CGRectGetMaxY(CGRect r) {
    r = CGRectStandardize(r);
    return r.origin.y + r.size.height;
}
CGFloat CGRectGetWidth(CGRect r) {
    return std::fabs(r.size.width);
}
CGFloat CGRectGetHeight(CGRect r) {
    return std::fabs(r.size.height);
}

// Looks at origin.x alone, so a rectangle that gets positive infinity there counts as null
// whatever its other fields hold.
bool CGRectIsNull(CGRect r) {
    return std::isinf(r.origin.x) && r.origin.x > 0;
}
// Compares exactly with the constant and does not standardize, so a moved or resized infinite
// rectangle no longer matches.
bool CGRectIsInfinite(CGRect r) {
    return r == CGRectInfinite;
}
bool CGRectIsEmpty(CGRect r) {
    return CGRectIsNull(r) || r.size.width == 0 || r.size.height == 0;
}
// Two null rectangles are equal whatever their sizes. Otherwise both are standardized, so two
// descriptions of the same area match, such as x 10 width -4 and x 6 width 4.
bool CGRectEqualToRect(CGRect a, CGRect b) {
    if (CGRectIsNull(a) || CGRectIsNull(b)) {
        return CGRectIsNull(a) == CGRectIsNull(b);
    }
    return CGRectStandardize(a) == CGRectStandardize(b);
}
bool CGSizeEqualToSize(CGSize a, CGSize b) {
    return a == b;
}
bool CGPointEqualToPoint(CGPoint a, CGPoint b) {
    return a == b;
}

// With half-open edges, rectangles side by side never both claim a point on their common edge, and
// a rectangle of zero width or height contains no point.
bool CGRectContainsPoint(CGRect r, CGPoint p) {
    if (CGRectIsNull(r)) {
        return false;
    }
    r = CGRectStandardize(r);
    return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y &&
           p.y < r.origin.y + r.size.height;
}

// The inner rectangle lies inside when adding it to the outer one changes nothing. Shared edges
// therefore count as inside, unlike the right and bottom edges for a point. The comparison is
// exact, with no tolerance.
bool CGRectContainsRect(CGRect outer, CGRect inner) {
    if (CGRectIsNull(outer) || CGRectIsNull(inner)) {
        return false;
    }
    return CGRectEqualToRect(CGRectUnion(outer, inner), outer);
}

// Rectangles that merely touch count as intersecting, because their intersection has zero width or
// height but is not null.
bool CGRectIntersectsRect(CGRect a, CGRect b) {
    return !CGRectIsNull(CGRectIntersection(a, b));
}

// Takes the larger of the low edges and the smaller of the high ones: x spans 0 to 10 and 6 to 20
// give 6 to 10, width 4.
CGRect CGRectIntersection(CGRect a, CGRect b) {
    if (CGRectIsNull(a) || CGRectIsNull(b)) {
        return CGRectNull;
    }
    a = CGRectStandardize(a);
    b = CGRectStandardize(b);
    CGFloat x0 = std::max(a.origin.x, b.origin.x);
    CGFloat y0 = std::max(a.origin.y, b.origin.y);
    CGFloat x1 = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
    CGFloat y1 = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
    // The strict comparison keeps touching edges as an empty rectangle with a real position; only
    // a true gap gives null.
    if (x1 < x0 || y1 < y0) {
        return CGRectNull;
    }
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

// Null acts as the neutral element: the other rectangle comes back as given, not standardized. An
// empty rectangle that is not null still stretches the result to its position.
CGRect CGRectUnion(CGRect a, CGRect b) {
    if (CGRectIsNull(a)) {
        return b;
    }
    if (CGRectIsNull(b)) {
        return a;
    }
    a = CGRectStandardize(a);
    b = CGRectStandardize(b);
    CGFloat x0 = std::min(a.origin.x, b.origin.x);
    CGFloat y0 = std::min(a.origin.y, b.origin.y);
    CGFloat x1 = std::max(a.origin.x + a.size.width, b.origin.x + b.size.width);
    CGFloat y1 = std::max(a.origin.y + a.size.height, b.origin.y + b.size.height);
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

CGRect CGRectInset(CGRect r, CGFloat dx, CGFloat dy) {
    if (CGRectIsNull(r)) {
        return r;
    }
    r = CGRectStandardize(r);
    r.origin.x += dx;
    r.origin.y += dy;
    r.size.width -= 2 * dx;
    r.size.height -= 2 * dy;
    // Width 10 inset by 5 leaves width 0 and keeps its place, while 6 would give -2 and so null.
    // Without this test a negative size would later be read as a flipped rectangle. Negative
    // insets grow the rectangle.
    if (r.size.width < 0 || r.size.height < 0) {
        return CGRectNull;
    }
    return r;
}

CGRect CGRectOffset(CGRect r, CGFloat dx, CGFloat dy) {
    if (CGRectIsNull(r)) {
        return r;
    }
    r = CGRectStandardize(r);
    r.origin.x += dx;
    r.origin.y += dy;
    return r;
}

CGRect CGRectIntegral(CGRect r) {
    if (CGRectIsNull(r)) {
        return r;
    }
    r = CGRectStandardize(r);
    CGFloat x0 = std::floor(r.origin.x);
    CGFloat y0 = std::floor(r.origin.y);
    CGFloat x1 = std::ceil(r.origin.x + r.size.width);
    CGFloat y1 = std::ceil(r.origin.y + r.size.height);
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx, CGFloat ty) {
    return {a, b, c, d, tx, ty};
}
CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty) {
    return {1, 0, 0, 1, tx, ty};
}
CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy) {
    return {sx, 0, 0, sy, 0, 0};
}
// The angle is in radians, and a positive one turns the x axis towards the y axis. Sine and cosine
// are taken in double and narrowed at the end.
CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle) {
    double s = std::sin(double(angle));
    double c = std::cos(double(angle));
    return {CGFloat(c), CGFloat(s), CGFloat(-s), CGFloat(c), 0, 0};
}

// Multiplies t1 by t2, so the offset of t1 also passes through t2: a move by 10 followed by a
// scale of 2 gives tx 20. Swapping the arguments would leave it at 10.
CGAffineTransform CGAffineTransformConcat(CGAffineTransform t1, CGAffineTransform t2) {
    return {t1.a * t2.a + t1.b * t2.c, t1.a * t2.b + t1.b * t2.d,           t1.c * t2.a + t1.d * t2.c,
            t1.c * t2.b + t1.d * t2.d, t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}
CGAffineTransform CGAffineTransformTranslate(CGAffineTransform t, CGFloat tx, CGFloat ty) {
    return CGAffineTransformConcat(CGAffineTransformMakeTranslation(tx, ty), t);
}
CGAffineTransform CGAffineTransformScale(CGAffineTransform t, CGFloat sx, CGFloat sy) {
    return CGAffineTransformConcat(CGAffineTransformMakeScale(sx, sy), t);
}
CGAffineTransform CGAffineTransformRotate(CGAffineTransform t, CGFloat angle) {
    return CGAffineTransformConcat(CGAffineTransformMakeRotation(angle), t);
}
// Works in double to limit rounding. For a scale of 2 with tx 10 the determinant is 4, a becomes
// 0.5 and tx -5, which takes 10 back to 0. Only a determinant of exactly zero returns the input,
// so the caller must test for that case itself if it matters.
CGAffineTransform CGAffineTransformInvert(CGAffineTransform t) {
    double det = double(t.a) * t.d - double(t.b) * t.c;
    if (det == 0) {
        return t;
    }
    double a = t.d / det, b = -t.b / det, c = -t.c / det, d = t.a / det;
    double tx = -(t.tx * a + t.ty * c);
    double ty = -(t.tx * b + t.ty * d);
    return {CGFloat(a), CGFloat(b), CGFloat(c), CGFloat(d), CGFloat(tx), CGFloat(ty)};
}
bool CGAffineTransformIsIdentity(CGAffineTransform t) {
    return t == CGAffineTransformIdentity;
}
bool CGAffineTransformEqualToTransform(CGAffineTransform a, CGAffineTransform b) {
    return a == b;
}

CGPoint CGPointApplyAffineTransform(CGPoint p, CGAffineTransform t) {
    return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}
// A size has no position, so tx and ty are left out. The result can be negative: a quarter turn
// maps width w and height h to -h and w.
CGSize CGSizeApplyAffineTransform(CGSize s, CGAffineTransform t) {
    return {t.a * s.width + t.c * s.height, t.b * s.width + t.d * s.height};
}
CGRect CGRectApplyAffineTransform(CGRect r, CGAffineTransform t) {
    // Infinite coordinates multiplied by a zero coefficient would give NaN, so null must leave
    // before the corners are computed.
    if (CGRectIsNull(r)) {
        return r;
    }
    r = CGRectStandardize(r);
    CGPoint corners[4] = {r.origin,
                          {r.origin.x + r.size.width, r.origin.y},
                          {r.origin.x, r.origin.y + r.size.height},
                          {r.origin.x + r.size.width, r.origin.y + r.size.height}};
    // Starting from the opposite extremes lets the first corner replace all four limits. A 10 by 4
    // rectangle at the origin, turned a quarter, ends at x -4 with width 4 and height 10.
    CGFloat x0 = std::numeric_limits<CGFloat>::max(), y0 = x0, x1 = -x0, y1 = -x0;
    for (CGPoint c : corners) {
        CGPoint p = CGPointApplyAffineTransform(c, t);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

// Works on the fields as they stand, without standardizing or a null result. Insets larger than
// the rectangle leave a negative size: width 10 with 6 on both sides gives -2.
CGRect UIEdgeInsetsInsetRect(CGRect r, UIEdgeInsets insets) {
    r.origin.x += insets.left;
    r.origin.y += insets.top;
    r.size.width -= insets.left + insets.right;
    r.size.height -= insets.top + insets.bottom;
    return r;
}
bool UIEdgeInsetsEqualToEdgeInsets(UIEdgeInsets a, UIEdgeInsets b) {
    return a == b;
}

// The %g format keeps six significant digits and drops trailing zeros, so 1234.567 prints as
// 1234.57 and the text may not restore the exact value.
std::string NSStringFromCGPoint(CGPoint p) {
    return stringWithFormat("{%g, %g}", double(p.x), double(p.y));
}
std::string NSStringFromCGSize(CGSize s) {
    return stringWithFormat("{%g, %g}", double(s.width), double(s.height));
}
std::string NSStringFromCGRect(CGRect r) {
    return "{" + NSStringFromCGPoint(r.origin) + ", " + NSStringFromCGSize(r.size) + "}";
}

} // namespace pf
