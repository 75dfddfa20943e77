#pragma once

#include "media/gl/GLXImageTwoInputFilter.h"

// Keys the base: pixels whose chroma lies near the key colour are replaced by the overlay (output
// mix(c1, c2, blendValue)).
// c1 is the base (the first source), c2 the overlay.
class GLXImageChromKeyBlendFilter : public GLXImageTwoInputFilter {
public:
    GLXImageChromKeyBlendFilter();
    bool createShaderProgram() override;
    void setUniformsForProgramAtIndex(unsigned index) override;

    // Stored; used from the next rendered frame on. Building the program sets threshold 1.0, smoothing 0.1 and a
    // black key.
    float thresholdSensitivity() const { return mThresholdSensitivity; }
    void setThresholdSensitivity(float value) { mThresholdSensitivity = value; }
    float smoothing() const { return mSmoothing; }
    void setSmoothing(float value) { mSmoothing = value; }
    vec3 colorToReplace() const { return mColorToReplace; }
    void setColorToReplaceRed(float red, float green, float blue) { mColorToReplace = vec3{red, green, blue}; }

    const char* className() const override { return "GLXImageChromKeyBlendFilter"; }

private:
    float mThresholdSensitivity = 1.0f;
    float mSmoothing = 0.1f;
    vec3 mColorToReplace{0, 0, 0};
    GLint mThresholdSensitivityUniform = -1;
    GLint mSmoothingUniform = -1;
    GLint mColorToReplaceUniform = -1;
};
