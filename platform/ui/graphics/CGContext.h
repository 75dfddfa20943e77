#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/ui/base/CGGeometry.h"
#include "platform/ui/base/UIColor.h"
#include "platform/ui/graphics/CGImage.h"

// 2D drawing as the platform's C interface gives it, on Cairo. Contexts made by CGBitmapContextCreate draw y-up
// (the origin at the bottom left); image contexts (UIGraphicsBeginImageContext...) draw y-down like views.
// CGContextDrawImage draws y-up in either, so in a y-down context a picture comes out upside down, as on the device.
// Every function accepts a null context and then does nothing.
namespace pf {

class CGContext;
class CGPath;
struct CGGradient;
struct CGColorSpace {
    int components = 3;
};

using CGContextRef = std::shared_ptr<CGContext>;
using CGPathRef = std::shared_ptr<const CGPath>;
using CGMutablePathRef = std::shared_ptr<CGPath>;
using CGGradientRef = std::shared_ptr<const CGGradient>;
using CGColorSpaceRef = std::shared_ptr<const CGColorSpace>;

enum CGLineCap : int { kCGLineCapButt = 0, kCGLineCapRound = 1, kCGLineCapSquare = 2 };
enum CGLineJoin : int { kCGLineJoinMiter = 0, kCGLineJoinRound = 1, kCGLineJoinBevel = 2 };
enum CGPathDrawingMode : int {
    kCGPathFill = 0,
    kCGPathEOFill = 1,
    kCGPathStroke = 2,
    kCGPathFillStroke = 3,
    kCGPathEOFillStroke = 4,
};
enum CGBlendMode : int {
    kCGBlendModeNormal = 0,
    kCGBlendModeMultiply,
    kCGBlendModeScreen,
    kCGBlendModeOverlay,
    kCGBlendModeDarken,
    kCGBlendModeLighten,
    kCGBlendModeColorDodge,
    kCGBlendModeColorBurn,
    kCGBlendModeSoftLight,
    kCGBlendModeHardLight,
    kCGBlendModeDifference,
    kCGBlendModeExclusion,
    kCGBlendModeHue,
    kCGBlendModeSaturation,
    kCGBlendModeColor,
    kCGBlendModeLuminosity,
    kCGBlendModeClear,
    kCGBlendModeCopy,
    kCGBlendModeSourceIn,
    kCGBlendModeSourceOut,
    kCGBlendModeSourceAtop,
    kCGBlendModeDestinationOver,
    kCGBlendModeDestinationIn,
    kCGBlendModeDestinationOut,
    kCGBlendModeDestinationAtop,
    kCGBlendModeXOR,
    kCGBlendModePlusDarker,
    kCGBlendModePlusLighter,
};
enum CGGradientDrawingOptions : unsigned {
    kCGGradientDrawsBeforeStartLocation = 1,
    kCGGradientDrawsAfterEndLocation = 2,
};
// Bitmap layouts: only 8-bit RGB with the alpha byte first (premultiplied or skipped) in 32-bit little-endian words,
// that is bytes B, G, R, A in memory, is drawn into.
enum CGImageAlphaInfo : unsigned {
    kCGImageAlphaNone = 0,
    kCGImageAlphaPremultipliedLast = 1,
    kCGImageAlphaPremultipliedFirst = 2,
    kCGImageAlphaLast = 3,
    kCGImageAlphaFirst = 4,
    kCGImageAlphaNoneSkipLast = 5,
    kCGImageAlphaNoneSkipFirst = 6,
    kCGImageAlphaOnly = 7,
};
inline constexpr unsigned kCGBitmapAlphaInfoMask = 0x1F;
inline constexpr unsigned kCGBitmapByteOrderMask = 0x7000;
inline constexpr unsigned kCGBitmapByteOrderDefault = 0;
inline constexpr unsigned kCGBitmapByteOrder32Big = 4u << 12;
inline constexpr unsigned kCGBitmapByteOrder32Little = 2u << 12;

CGColorSpaceRef CGColorSpaceCreateDeviceRGB();

// ---- graphics state ----
void CGContextSaveGState(const CGContextRef& c);
void CGContextRestoreGState(const CGContextRef& c);
void CGContextTranslateCTM(const CGContextRef& c, CGFloat tx, CGFloat ty);
void CGContextScaleCTM(const CGContextRef& c, CGFloat sx, CGFloat sy);
void CGContextRotateCTM(const CGContextRef& c, CGFloat angle);
void CGContextConcatCTM(const CGContextRef& c, CGAffineTransform transform);
// User space to the context's pixels (y down).
CGAffineTransform CGContextGetCTM(const CGContextRef& c);
void CGContextSetLineWidth(const CGContextRef& c, CGFloat width);
void CGContextSetLineCap(const CGContextRef& c, CGLineCap cap);
void CGContextSetLineJoin(const CGContextRef& c, CGLineJoin join);
void CGContextSetMiterLimit(const CGContextRef& c, CGFloat limit);
// No lengths (count 0) draws solid lines again.
void CGContextSetLineDash(const CGContextRef& c, CGFloat phase, const CGFloat* lengths, std::size_t count);
void CGContextSetAlpha(const CGContextRef& c, CGFloat alpha);
void CGContextSetBlendMode(const CGContextRef& c, CGBlendMode mode);
void CGContextSetShouldAntialias(const CGContextRef& c, bool antialias);
void CGContextSetFillColorWithColor(const CGContextRef& c, const UIColor& color);
void CGContextSetStrokeColorWithColor(const CGContextRef& c, const UIColor& color);
void CGContextSetRGBFillColor(const CGContextRef& c, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void CGContextSetRGBStrokeColor(const CGContextRef& c, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void CGContextSetGrayFillColor(const CGContextRef& c, CGFloat gray, CGFloat a);
void CGContextSetGrayStrokeColor(const CGContextRef& c, CGFloat gray, CGFloat a);
// Four components (red, green, blue, alpha) in the device RGB space.
void CGContextSetFillColor(const CGContextRef& c, const CGFloat* components);
void CGContextSetStrokeColor(const CGContextRef& c, const CGFloat* components);
UIColor CGContextGetFillColor(const CGContextRef& c);

// ---- paths ----
void CGContextBeginPath(const CGContextRef& c);
void CGContextMoveToPoint(const CGContextRef& c, CGFloat x, CGFloat y);
void CGContextAddLineToPoint(const CGContextRef& c, CGFloat x, CGFloat y);
void CGContextAddCurveToPoint(const CGContextRef& c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x,
                              CGFloat y);
void CGContextAddQuadCurveToPoint(const CGContextRef& c, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y);
void CGContextClosePath(const CGContextRef& c);
void CGContextAddRect(const CGContextRef& c, CGRect rect);
void CGContextAddLines(const CGContextRef& c, const CGPoint* points, std::size_t count);
void CGContextAddEllipseInRect(const CGContextRef& c, CGRect rect);
// An arc about (x, y) from startAngle to endAngle; clockwise = 1 turns the way of decreasing angles (clockwise in
// y-up space, so it looks counter-clockwise in a y-down context). A line joins the current point to the arc's start.
void CGContextAddArc(const CGContextRef& c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                     int clockwise);
// A line from the current point towards (x1, y1) that ends where a circle of the radius touches both the line and
// the line from (x1, y1) to (x2, y2), then the arc to the second tangent point.
void CGContextAddArcToPoint(const CGContextRef& c, CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius);
void CGContextAddPath(const CGContextRef& c, const CGPathRef& path);
bool CGContextIsPathEmpty(const CGContextRef& c);
CGPoint CGContextGetPathCurrentPoint(const CGContextRef& c);
CGRect CGContextGetPathBoundingBox(const CGContextRef& c);

// ---- painting ----
void CGContextFillPath(const CGContextRef& c);
void CGContextEOFillPath(const CGContextRef& c);
void CGContextStrokePath(const CGContextRef& c);
void CGContextDrawPath(const CGContextRef& c, CGPathDrawingMode mode);
void CGContextFillRect(const CGContextRef& c, CGRect rect);
void CGContextStrokeRect(const CGContextRef& c, CGRect rect);
void CGContextStrokeRectWithWidth(const CGContextRef& c, CGRect rect, CGFloat width);
// Makes the rectangle transparent.
void CGContextClearRect(const CGContextRef& c, CGRect rect);
void CGContextFillEllipseInRect(const CGContextRef& c, CGRect rect);
void CGContextStrokeEllipseInRect(const CGContextRef& c, CGRect rect);
// Pairs of points, each pair one segment.
void CGContextStrokeLineSegments(const CGContextRef& c, const CGPoint* points, std::size_t count);
// The picture stretched over the rectangle, its top row at the rectangle's larger y.
void CGContextDrawImage(const CGContextRef& c, CGRect rect, const CGImageRef& image);

// ---- clipping ----
void CGContextClip(const CGContextRef& c);
void CGContextEOClip(const CGContextRef& c);
void CGContextClipToRect(const CGContextRef& c, CGRect rect);
// Limits drawing to the rectangle, weighted by the mask placed there as CGContextDrawImage places a picture: by its
// alpha when it has alpha, else by its brightness.
void CGContextClipToMask(const CGContextRef& c, CGRect rect, const CGImageRef& mask);
CGRect CGContextGetClipBoundingBox(const CGContextRef& c);

// ---- gradients ----
// `components` holds 4 values (red, green, blue, alpha) per location; `locations` may be null for even spacing.
CGGradientRef CGGradientCreateWithColorComponents(const CGColorSpaceRef& space, const CGFloat* components,
                                                  const CGFloat* locations, std::size_t count);
CGGradientRef CGGradientCreateWithColors(const CGColorSpaceRef& space, const std::vector<UIColor>& colors,
                                         const CGFloat* locations);
// Fills the clip; without the options nothing is drawn before the start or after the end.
void CGContextDrawLinearGradient(const CGContextRef& c, const CGGradientRef& gradient, CGPoint start, CGPoint end,
                                 unsigned options);
void CGContextDrawRadialGradient(const CGContextRef& c, const CGGradientRef& gradient, CGPoint startCenter,
                                 CGFloat startRadius, CGPoint endCenter, CGFloat endRadius, unsigned options);

// ---- bitmap contexts ----
// A context over `data` (or over memory of its own when data is null): width x height pixels, rows bytesPerRow apart
// (0: width x 4), memory row 0 the top of the picture, y-up drawing. nullptr for any other layout or a bad size.
CGContextRef CGBitmapContextCreate(void* data, std::size_t width, std::size_t height, std::size_t bitsPerComponent,
                                   std::size_t bytesPerRow, const CGColorSpaceRef& space, unsigned bitmapInfo);
void* CGBitmapContextGetData(const CGContextRef& c);
std::size_t CGBitmapContextGetWidth(const CGContextRef& c);
std::size_t CGBitmapContextGetHeight(const CGContextRef& c);
std::size_t CGBitmapContextGetBytesPerRow(const CGContextRef& c);
// A copy of the pixels drawn so far.
CGImageRef CGBitmapContextCreateImage(const CGContextRef& c);

// Fills a rectangle with the current context's fill colour.
void UIRectFill(CGRect rect);
void UIRectFillUsingBlendMode(CGRect rect, CGBlendMode mode);
void UIRectFrame(CGRect rect);

} // namespace pf
