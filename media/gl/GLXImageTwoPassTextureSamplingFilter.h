#pragma once

#include <string>

#include "media/gl/GLXImageTwoPassFilter.h"

// A two-pass filter whose passes sample along a line: the first pass vertically, with offsets
// (0, verticalTexelSpacing / height), the second horizontally, with (horizontalTexelSpacing / width, 0), handed to
// each program's texelWidthOffset and texelHeightOffset at every render.
class GLXImageTwoPassTextureSamplingFilter : public GLXImageTwoPassFilter {
public:
    using GLXImageTwoPassFilter::GLXImageTwoPassFilter;

    bool createShaderProgram() override;
    void setupFilterForSize(pf::CGSize size) override;
    void setUniformsForProgramAtIndex(unsigned index) override;

    float verticalTexelSpacing() const { return mVerticalTexelSpacing; }
    float horizontalTexelSpacing() const { return mHorizontalTexelSpacing; }
    void setVerticalTexelSpacing(float spacing);
    void setHorizontalTexelSpacing(float spacing);

    float verticalPassTexelWidthOffset() const { return mVerticalPassTexelWidthOffset; }
    float verticalPassTexelHeightOffset() const { return mVerticalPassTexelHeightOffset; }
    float horizontalPassTexelWidthOffset() const { return mHorizontalPassTexelWidthOffset; }
    float horizontalPassTexelHeightOffset() const { return mHorizontalPassTexelHeightOffset; }

    const char* className() const override { return "GLXImageTwoPassTextureSamplingFilter"; }

protected:
    // Locates both programs' offset uniforms.
    void locateOffsetUniforms();

    GLint mVerticalPassTexelWidthOffsetUniform = -1;
    GLint mVerticalPassTexelHeightOffsetUniform = -1;
    GLint mHorizontalPassTexelWidthOffsetUniform = -1;
    GLint mHorizontalPassTexelHeightOffsetUniform = -1;
    float mVerticalPassTexelWidthOffset = 0;
    float mVerticalPassTexelHeightOffset = 0;
    float mHorizontalPassTexelWidthOffset = 0;
    float mHorizontalPassTexelHeightOffset = 0;
    float mVerticalTexelSpacing = 1;
    float mHorizontalTexelSpacing = 1;
};
