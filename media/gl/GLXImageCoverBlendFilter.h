#pragma once

#include "media/gl/GLXImageTwoInputFilter.h"

// The overlay added over the base weighed by both alphas: rgb = c1.rgb x c1.a x (1 - c2.a) + c2.rgb, alpha 1.
// c1 is the base (the first source), c2 the overlay.
class GLXImageCoverBlendFilter : public GLXImageTwoInputFilter {
public:
    GLXImageCoverBlendFilter();

    const char* className() const override { return "GLXImageCoverBlendFilter"; }
};
