#pragma once

#include "media/gl/GLXImageFilter.h"

// Multiplies red, green and blue by 2 to the power of the exposure (0.0 at first); alpha stays.
class GLXImageExposureFilter : public GLXImageFilter {
public:
    GLXImageExposureFilter();
    bool createShaderProgram() override;
    void setUniformsForProgramAtIndex(unsigned index) override;

    float exposure() const { return mExposure; }
    void setExposure(float value) { mExposure = value; }

    const char* className() const override { return "GLXImageExposureFilter"; }

private:
    float mExposure = 0.0f;
    GLint mExposureUniform = -1;
};
