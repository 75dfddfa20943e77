#pragma once

#include "media/gl/GLXImageFilter.h"

// Makes pixels near the key colour transparent: the colour stays, its alpha is multiplied by the smoothstep of the
// chroma distance to the key between the threshold and threshold + smoothing.
class GLXImageChromaKeyFilter : public GLXImageFilter {
public:
    GLXImageChromaKeyFilter();
    bool createShaderProgram() override;
    void setUniformsForProgramAtIndex(unsigned index) override;

    // Stored; used from the next rendered frame on. Building the program sets threshold 0.1, smoothing 0.1 and a
    // black key.
    float thresholdSensitivity() const { return mThresholdSensitivity; }
    void setThresholdSensitivity(float value) { mThresholdSensitivity = value; }
    float smoothing() const { return mSmoothing; }
    void setSmoothing(float value) { mSmoothing = value; }
    vec3 colorToReplace() const { return mColorToReplace; }
    void setColorToReplaceRed(float red, float green, float blue) { mColorToReplace = vec3{red, green, blue}; }

    const char* className() const override { return "GLXImageChromaKeyFilter"; }

private:
    float mThresholdSensitivity = 0.1f;
    float mSmoothing = 0.1f;
    vec3 mColorToReplace{0, 0, 0};
    GLint mThresholdSensitivityUniform = -1;
    GLint mSmoothingUniform = -1;
    GLint mColorToReplaceUniform = -1;
};
