#pragma once

#include "media/gl/GLXImageFilter.h"

// Moves the colour toward its luminance (saturation 0) or away from it (above 1); 1.0 at first leaves it as it is.
class GLXImageSaturationFilter : public GLXImageFilter {
public:
    GLXImageSaturationFilter();
    bool createShaderProgram() override;
    void setUniformsForProgramAtIndex(unsigned index) override;

    float saturation() const { return mSaturation; }
    void setSaturation(float value) { mSaturation = value; }

    const char* className() const override { return "GLXImageSaturationFilter"; }

private:
    float mSaturation = 1.0f;
    GLint mSaturationUniform = -1;
};
