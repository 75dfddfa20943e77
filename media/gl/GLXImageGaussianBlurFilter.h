#pragma once

#include <string>

#include "media/gl/GLXImageTwoPassTextureSamplingFilter.h"

// A separable Gaussian blur: a vertical pass, then a horizontal one, through shaders generated for a sampling radius
// and a sigma. The optimised form (the one the node uses) reads between two texels so that linear filtering weighs
// them, halving the reads; the standard form reads every tap of the kernel.
//
// blurPasses above 1 repeat the whole two-pass blur over its own output that many times in all.
class GLXImageGaussianBlurFilter : public GLXImageTwoPassTextureSamplingFilter {
public:
    // The optimised shaders for radius 4 and sigma 2, in both passes.
    GLXImageGaussianBlurFilter();

    // Shader generators. Radius 0 gives the default vertex shader and the pass-through fragment shader, text for
    // text; so does a sigma that is not above 0. Numbers are written with six decimals.
    static std::string vertexShaderForStandardBlurOfRadius(unsigned radius, float sigma);
    static std::string fragmentShaderForStandardBlurOfRadius(unsigned radius, float sigma);
    static std::string vertexShaderForOptimizedBlurOfRadius(unsigned radius, float sigma);
    static std::string fragmentShaderForOptimizedBlurOfRadius(unsigned radius, float sigma);
    // The radius, always even, at which a tap's weight falls to 1/256 for a whole-numbered sigma; 0 below 1 (and for
    // a sigma so large that no tap reaches 1/256).
    static unsigned samplingRadiusForSigma(float sigma);

    bool createShaderProgram() override;
    void renderToTexture() override;
    // Replaces both programs by ones built from the texts (GL thread, once prepared; before that only the texts).
    void switchToVertexShader(const std::string& vertexShader, const std::string& fragmentShader);

    // The sigma in pixels, rounded to a whole number; a new value regenerates the shaders.
    float blurRadiusInPixels() const { return mBlurRadiusInPixels; }
    void setBlurRadiusInPixels(float sigma);
    float texelSpacingMultiplier() const { return mTexelSpacingMultiplier; }
    void setTexelSpacingMultiplier(float multiplier);
    bool shouldResizeBlurRadiusWithImageSize() const { return mShouldResizeBlurRadiusWithImageSize; }
    float blurRadiusAsFractionOfImageWidth() const { return mBlurRadiusAsFractionOfImageWidth; }
    void setBlurRadiusAsFractionOfImageWidth(float fraction) { mBlurRadiusAsFractionOfImageWidth = fraction; }
    float blurRadiusAsFractionOfImageHeight() const { return mBlurRadiusAsFractionOfImageHeight; }
    void setBlurRadiusAsFractionOfImageHeight(float fraction) { mBlurRadiusAsFractionOfImageHeight = fraction; }
    unsigned blurPasses() const { return mBlurPasses; }
    void setBlurPasses(unsigned passes) { mBlurPasses = passes; }

    const char* className() const override { return "GLXImageGaussianBlurFilter"; }

private:
    float mBlurRadiusInPixels = 2.0f;
    bool mShouldResizeBlurRadiusWithImageSize = false;
    float mTexelSpacingMultiplier = 1.0f;
    float mBlurRadiusAsFractionOfImageWidth = 0;
    float mBlurRadiusAsFractionOfImageHeight = 0;
    unsigned mBlurPasses = 0;
};
