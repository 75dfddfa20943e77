#pragma once

#include "media/gl/GLXImageFilter.h"

// Multiplies the colour by a 4 x 4 matrix (identity at first) and mixes the result with the colour by the intensity
// (1.0 at first). Both reach the shader at each rendered frame.
class GLXImageColorMatrixFilter : public GLXImageFilter {
public:
    GLXImageColorMatrixFilter();
    bool createShaderProgram() override;
    void setUniformsForProgramAtIndex(unsigned index) override;

    // Output channel i (r, g, b, a) is the dot product of the colour with row v[i].
    mat4x4 colorMatrix() const { return mColorMatrix; }
    void setColorMatrix(const mat4x4& matrix) { mColorMatrix = matrix; }
    float intensity() const { return mIntensity; }
    void setIntensity(float intensity) { mIntensity = intensity; }

    static mat4x4 identityMatrix();

    const char* className() const override { return "GLXImageColorMatrixFilter"; }

private:
    mat4x4 mColorMatrix;
    float mIntensity = 1.0f;
    GLint mColorMatrixUniform = -1;
    GLint mIntensityUniform = -1;
};
