#pragma once

#include "media/gl/GLXImageTwoInputFilter.h"

// All four channels: c2 x c1 + c2 x (1 - c1.a) + c1 x (1 - c2.a).
// c1 is the base (the first source), c2 the overlay.
class GLXImageMultiplyBlendFilter : public GLXImageTwoInputFilter {
public:
    GLXImageMultiplyBlendFilter();

    const char* className() const override { return "GLXImageMultiplyBlendFilter"; }
};
