#pragma once

#include "media/gl/GLXImageTwoInputFilter.h"

// rgb = c1.rgb - c2.rgb (below 0 stored as 0), alpha c1.a.
// c1 is the base (the first source), c2 the overlay.
class GLXImageSubtractBlendFilter : public GLXImageTwoInputFilter {
public:
    GLXImageSubtractBlendFilter();

    const char* className() const override { return "GLXImageSubtractBlendFilter"; }
};
