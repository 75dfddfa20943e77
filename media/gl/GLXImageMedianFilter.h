#pragma once

#include "media/gl/GLXImage3x3TextureSamplingFilter.h"

// Each channel's median over the pixel's 3 x 3 neighbourhood, alpha 1: a fixed network of minimum and maximum
// exchanges over six vector registers that drops the smallest and largest candidates as the nine samples come in.
class GLXImageMedianFilter : public GLXImage3x3TextureSamplingFilter {
public:
    GLXImageMedianFilter();
    const char* className() const override { return "GLXImageMedianFilter"; }
};
