#pragma once

#include "media/gl/GLXImageTwoInputFilter.h"

// The base cut out by a matte: its colour, with the matte's mean brightness times the matte's alpha as alpha.
// c1 is the base (the first source), c2 the overlay.
class GLXImageMaskFilter : public GLXImageTwoInputFilter {
public:
    GLXImageMaskFilter();

    const char* className() const override { return "GLXImageMaskFilter"; }
};
