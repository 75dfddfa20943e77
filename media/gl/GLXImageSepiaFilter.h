#pragma once

#include "media/gl/GLXImageColorMatrixFilter.h"

// The colour matrix set to sepia tones at full intensity.
class GLXImageSepiaFilter : public GLXImageColorMatrixFilter {
public:
    GLXImageSepiaFilter();

    const char* className() const override { return "GLXImageSepiaFilter"; }
};
