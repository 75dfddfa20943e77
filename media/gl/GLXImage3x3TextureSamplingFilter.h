#pragma once

#include <string>

#include "media/gl/GLXImageFilter.h"

// The base of filters that read a pixel's 3 x 3 neighbourhood. Its vertex shader hands the fragment shader nine
// coordinates: textureCoordinate and its left, right, top, bottom and four corner neighbours, one texel step away.
// The steps are one pixel of the context (1 / width, 1 / height) unless set: a step set by hand is kept whatever
// context the node is prepared on (the other axis still follows the context).
class GLXImage3x3TextureSamplingFilter : public GLXImageFilter {
public:
    // The neighbourhood vertex shader with the fragment shader.
    explicit GLXImage3x3TextureSamplingFilter(std::string fragmentShaderString);
    GLXImage3x3TextureSamplingFilter(std::string vertexShaderString, std::string fragmentShaderString);

    bool createShaderProgram() override;
    void setupFilterForSize(pf::CGSize size) override;
    void setUniformsForProgramAtIndex(unsigned index) override;

    float texelWidth() const { return mTexelWidth; }
    float texelHeight() const { return mTexelHeight; }
    void setTexelWidth(float width);
    void setTexelHeight(float height);
    bool hasOverriddenImageSizeFactor() const { return mHasOverriddenImageSizeFactor; }

    // The neighbourhood vertex shader: uniforms texelWidth and texelHeight, the nine varyings.
    static const char* const kNearbyTexelSamplingVertexShaderString;

    const char* className() const override { return "GLXImage3x3TextureSamplingFilter"; }

protected:
    GLint mTexelWidthUniform = -1;
    GLint mTexelHeightUniform = -1;
    float mTexelWidth = 0;
    float mTexelHeight = 0;
    bool mHasOverriddenImageSizeFactor = false;

private:
    bool mTexelWidthSet = false;
    bool mTexelHeightSet = false;
};
