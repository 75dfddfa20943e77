#pragma once

#include "media/gl/GLXImageTwoInputFilter.h"

// Hard light, per channel: where 2 x c2 < c2.a, 2 x c2 x c1 + c2 x (1 - c1.a) + c1 x (1 - c2.a), otherwise
// c2.a x c1.a - 2 x (c1.a - c1) x (c2.a - c2) + c2 x (1 - c1.a) + c1 x (1 - c2.a); alpha 1.
// c1 is the base (the first source), c2 the overlay.
class GLXImageHardLightBlendFilter : public GLXImageTwoInputFilter {
public:
    GLXImageHardLightBlendFilter();

    const char* className() const override { return "GLXImageHardLightBlendFilter"; }
};
