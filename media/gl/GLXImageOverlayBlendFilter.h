#pragma once

#include "media/gl/GLXImageTwoInputFilter.h"

// Overlay: the hard-light expressions with the test on the base (2 x c1 < c1.a picks the first); alpha 1.
// c1 is the base (the first source), c2 the overlay.
class GLXImageOverlayBlendFilter : public GLXImageTwoInputFilter {
public:
    GLXImageOverlayBlendFilter();

    const char* className() const override { return "GLXImageOverlayBlendFilter"; }
};
