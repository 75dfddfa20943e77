#pragma once

#include "media/gl/GLXImageFilter.h"

// The luminance dot(rgb, (0.2125, 0.7154, 0.0721)) in red, green and blue; alpha stays.
class GLXImageGrayscaleFilter : public GLXImageFilter {
public:
    GLXImageGrayscaleFilter();

    const char* className() const override { return "GLXImageGrayscaleFilter"; }
};
