#pragma once

#include <cairo.h>

#include <memory>
#include <vector>

#include "platform/ui/graphics/CGContext.h"

// What the drawing code shares inside pf_graphics: the context's parts and the Cairo forms of images.
namespace pf {

struct CGGradient {
    std::vector<CGFloat> components; // 4 per stop
    std::vector<CGFloat> locations;
};

class CGContext {
public:
    struct State {
        UIColor fill = UIColor::blackColor();
        UIColor stroke = UIColor::blackColor();
        CGFloat alpha = 1;
        CGBlendMode blend = kCGBlendModeNormal;
        // A mask clip, in device space.
        std::shared_ptr<cairo_pattern_t> mask;
    };

    CGContext(cairo_surface_t* surface, int width, int height, bool yUp, CGFloat scale);
    ~CGContext();
    CGContext(const CGContext&) = delete;
    CGContext& operator=(const CGContext&) = delete;

    cairo_t* cr() const { return mCr; }
    cairo_surface_t* surface() const { return mSurface; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }
    CGFloat scale() const { return mScale; }
    State& state() { return mState; }
    void save();
    void restore();

    // Runs `paint` (which sets its own source) under the alpha, blend mode and mask clip of the state.
    template <class F> void draw(F&& paint) {
        if (!mState.mask && mState.alpha >= 1) {
            cairo_set_operator(mCr, cairoOperator(mState.blend));
            paint();
            return;
        }
        cairo_push_group(mCr);
        cairo_set_operator(mCr, CAIRO_OPERATOR_OVER);
        paint();
        finishGroup();
    }
    static cairo_operator_t cairoOperator(CGBlendMode mode);

private:
    void finishGroup();

    cairo_surface_t* mSurface;
    cairo_t* mCr;
    int mWidth, mHeight;
    CGFloat mScale;
    State mState;
    std::vector<State> mStack;
};

// A Cairo surface over the image's pixels that keeps the image alive; release with cairo_surface_destroy.
cairo_surface_t* cairoSurfaceOf(const CGImageRef& image);
// Sets the colour (or the pattern of a pattern colour) as the source.
void setCairoSource(cairo_t* cr, const UIColor& color);
// Adds the arc that CGContextAddArcToPoint describes to a Cairo path.
void cairoArcToPoint(cairo_t* cr, double x1, double y1, double x2, double y2, double radius);
// An arc in the platform's direction convention.
void cairoArc(cairo_t* cr, double x, double y, double radius, double start, double end, bool clockwise);
// Makes a context over a new image surface of the given pixel size (null for a bad size).
CGContextRef makeImageContext(int width, int height, bool yUp, CGFloat scale, bool opaque);
// A picture of the context's pixels.
CGImageRef imageOfContext(CGContext& context, bool hasAlpha);

} // namespace pf
