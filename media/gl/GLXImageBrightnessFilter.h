#pragma once

#include "media/gl/GLXImageFilter.h"

// Adds the brightness (0.0 at first) to red, green and blue; alpha stays. The value in force reaches the shader at
// each rendered frame.
class GLXImageBrightnessFilter : public GLXImageFilter {
public:
    GLXImageBrightnessFilter();
    bool createShaderProgram() override;
    void setUniformsForProgramAtIndex(unsigned index) override;

    float brightness() const { return mBrightness; }
    void setBrightness(float value) { mBrightness = value; }

    const char* className() const override { return "GLXImageBrightnessFilter"; }

private:
    float mBrightness = 0.0f;
    GLint mBrightnessUniform = -1;
};
