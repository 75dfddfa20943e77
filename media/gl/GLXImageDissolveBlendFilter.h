#pragma once

#include "media/gl/GLXImageTwoInputFilter.h"

// All four channels mix(c1, c2, mixturePercent). Building the program sets the mix to 0.5; afterwards the mix in
// force reaches the shader at each rendered frame.
// c1 is the base (the first source), c2 the overlay.
class GLXImageDissolveBlendFilter : public GLXImageTwoInputFilter {
public:
    GLXImageDissolveBlendFilter();
    bool createShaderProgram() override;
    void setUniformsForProgramAtIndex(unsigned index) override;

    float mix() const { return mMix; }
    // Stored; used from the next rendered frame on.
    void setMix(float mix) { mMix = mix; }

    const char* className() const override { return "GLXImageDissolveBlendFilter"; }

private:
    float mMix = 0.5f;
    GLint mMixUniform = -1;
};
