#pragma once

#include "media/gl/GLXImageTwoInputFilter.h"

// Half of each: all four channels mix(c1, c2, 0.5), the overlay sampled at the base's coordinate.
// c1 is the base (the first source), c2 the overlay.
class GLXImageSourceOverBlendFilter : public GLXImageTwoInputFilter {
public:
    GLXImageSourceOverBlendFilter();

    const char* className() const override { return "GLXImageSourceOverBlendFilter"; }
};
