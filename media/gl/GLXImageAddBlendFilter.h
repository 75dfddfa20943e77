#pragma once

#include "media/gl/GLXImageTwoInputFilter.h"

// Light added to the base, per channel: where c2 x c1.a + c1 x c2.a reaches c2.a x c1.a the result is
// c2.a x c1.a + c2 x (1 - c1.a) + c1 x (1 - c2.a), elsewhere c2 + c1; alpha c2.a + c1.a - c2.a x c1.a.
// c1 is the base (the first source), c2 the overlay.
class GLXImageAddBlendFilter : public GLXImageTwoInputFilter {
public:
    GLXImageAddBlendFilter();

    const char* className() const override { return "GLXImageAddBlendFilter"; }
};
