#pragma once

#include "media/gl/GLXImageTwoInputFilter.h"

// The overlay laid over the base by its alpha: rgb = c1.rgb x (1 - c2.a) + c2.rgb x c2.a, alpha 1.
// c1 is the base (the first source), c2 the overlay.
class GLXImageNormalBlendFilter : public GLXImageTwoInputFilter {
public:
    GLXImageNormalBlendFilter();

    const char* className() const override { return "GLXImageNormalBlendFilter"; }
};
