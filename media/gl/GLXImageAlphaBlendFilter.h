#pragma once

#include "media/gl/GLXImageTwoInputFilter.h"

// The overlay by its alpha times the mix: rgb = mix(c1.rgb, c2.rgb, c2.a x mixturePercent), alpha c1.a. The mix
// (1.0 at first) reaches the shader at each rendered frame.
// c1 is the base (the first source), c2 the overlay.
class GLXImageAlphaBlendFilter : public GLXImageTwoInputFilter {
public:
    GLXImageAlphaBlendFilter();
    bool createShaderProgram() override;
    void setUniformsForProgramAtIndex(unsigned index) override;

    float mix() const { return mMix; }
    // Stored; used from the next rendered frame on.
    void setMix(float mix) { mMix = mix; }

    const char* className() const override { return "GLXImageAlphaBlendFilter"; }

private:
    float mMix = 1.0f;
    GLint mMixUniform = -1;
};
