#pragma once

#include <memory>

#include "platform/ui/graphics/CGContext.h"

typedef struct _cairo cairo_t;

namespace pf {

// A path built outside any context. Every operation may take a transform applied to its points (null for none).
class CGPath {
public:
    CGPath();
    ~CGPath();
    CGPath(const CGPath&) = delete;
    CGPath& operator=(const CGPath&) = delete;

    // Adds this path to a Cairo path in the target's user space.
    void appendTo(cairo_t* target) const;
    cairo_t* scratch() const { return mCr; }

private:
    cairo_t* mCr;
};

CGMutablePathRef CGPathCreateMutable();
CGMutablePathRef CGPathCreateMutableCopy(const CGPathRef& path);
void CGPathMoveToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x, CGFloat y);
void CGPathAddLineToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x, CGFloat y);
void CGPathAddCurveToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat cp1x, CGFloat cp1y,
                           CGFloat cp2x, CGFloat cp2y, CGFloat x, CGFloat y);
void CGPathAddQuadCurveToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat cpx, CGFloat cpy,
                               CGFloat x, CGFloat y);
void CGPathAddRect(const CGMutablePathRef& path, const CGAffineTransform* m, CGRect rect);
void CGPathAddEllipseInRect(const CGMutablePathRef& path, const CGAffineTransform* m, CGRect rect);
// As CGContextAddArc, clockwise meaning decreasing angles.
void CGPathAddArc(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x, CGFloat y, CGFloat radius,
                  CGFloat startAngle, CGFloat endAngle, bool clockwise);
void CGPathAddArcToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x1, CGFloat y1, CGFloat x2,
                         CGFloat y2, CGFloat radius);
void CGPathAddRoundedRect(const CGMutablePathRef& path, const CGAffineTransform* m, CGRect rect, CGFloat cornerWidth,
                          CGFloat cornerHeight);
void CGPathAddPath(const CGMutablePathRef& path, const CGAffineTransform* m, const CGPathRef& other);
void CGPathCloseSubpath(const CGMutablePathRef& path);
bool CGPathIsEmpty(const CGPathRef& path);
CGPoint CGPathGetCurrentPoint(const CGPathRef& path);
CGRect CGPathGetBoundingBox(const CGPathRef& path);
bool CGPathContainsPoint(const CGPathRef& path, const CGAffineTransform* m, CGPoint point, bool eoFill);

// A path that keeps its own stroke settings and draws into the current context.
class UIBezierPath {
public:
    static std::shared_ptr<UIBezierPath> bezierPath();
    static std::shared_ptr<UIBezierPath> bezierPathWithRect(CGRect rect);
    static std::shared_ptr<UIBezierPath> bezierPathWithOvalInRect(CGRect rect);
    static std::shared_ptr<UIBezierPath> bezierPathWithRoundedRect(CGRect rect, CGFloat cornerRadius);
    // clockwise = true turns the way of increasing angles, clockwise on a y-down screen.
    static std::shared_ptr<UIBezierPath> bezierPathWithArcCenter(CGPoint center, CGFloat radius, CGFloat startAngle,
                                                                 CGFloat endAngle, bool clockwise);

    void moveToPoint(CGPoint p);
    void addLineToPoint(CGPoint p);
    void addCurveToPoint(CGPoint end, CGPoint cp1, CGPoint cp2);
    void addQuadCurveToPoint(CGPoint end, CGPoint cp);
    void addArcWithCenter(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise);
    void closePath();
    void removeAllPoints();
    void appendPath(const UIBezierPath& other);
    void applyTransform(CGAffineTransform t);

    // Draw into UIGraphicsGetCurrentContext() with the path's own settings and the context's colours.
    void fill();
    void stroke();
    void fillWithBlendMode(CGBlendMode mode, CGFloat alpha);
    void strokeWithBlendMode(CGBlendMode mode, CGFloat alpha);
    void addClip();

    bool containsPoint(CGPoint p) const;
    CGRect bounds() const;
    bool isEmpty() const;
    CGPoint currentPoint() const;
    CGPathRef CGPath() const { return mPath; }

    CGFloat lineWidth = 1;
    CGLineCap lineCapStyle = kCGLineCapButt;
    CGLineJoin lineJoinStyle = kCGLineJoinMiter;
    CGFloat miterLimit = 10;
    bool usesEvenOddFillRule = false;

private:
    void applySettings(const CGContextRef& c) const;
    CGMutablePathRef mPath = CGPathCreateMutable();
};

} // namespace pf
