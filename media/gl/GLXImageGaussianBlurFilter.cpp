/*
 * Generates the GLSL text of a Gaussian blur and keeps both programs built from it in step with
 * the chosen sigma. Weights are computed, paired into offsets, then printed into a vertex and a
 * fragment text that share one varying array, so both must come from the same radius and sigma. A
 * new sigma is rounded, turned into a sampling radius and fresh texts, and swapped in. Rendering
 * runs the base's two passes and can feed the result back in.
 */
#include "media/gl/GLXImageGaussianBlurFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "media/gl/GLShaderProgram.h"
#include "media/gl/GLXImageShaders.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// At most this many optimised offsets get a varying of their own; the rest are computed in the fragment shader.
constexpr unsigned kMaximumVaryingOffsets = 7;

// GLSL ES does not convert integers to floats, so a literal needs its decimal point: 3 becomes
// 3.000000.
std::string number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

// The kernel's weights w[0..radius], summing to 1 over the 2 x radius + 1 taps, and w[radius + 1] = 0: an odd
// radius pairs its last tap with that one, which lies outside the kernel.
std::vector<float> standardWeights(unsigned radius, float sigma) {
    std::vector<float> weights(radius + 2, 0.0f);
    float sides = 0;
    for (unsigned i = 0; i <= radius; ++i) {
        weights[i] = float(std::exp(-double(i) * i / (2.0 * sigma * sigma)) / std::sqrt(2.0 * kPi * sigma * sigma));
        if (i > 0) {
            sides += weights[i];
        }
    }
    // The centre counts once, each side tap twice. Dividing by this total makes up for the tails
    // cut off beyond the radius, which would otherwise darken the picture. Radius 4 and sigma 2
    // give about 0.204, 0.180, 0.124, 0.066 and 0.028.
    float total = weights[0] + 2 * sides;
    for (unsigned i = 0; i <= radius; ++i) {
        weights[i] /= total;
    }
    return weights;
}

// One read standing for two neighbouring taps; position is in texels from the centre, and the
// shaders use it once on each side.
struct Offset {
    float weight;
    float position;
};

// Taps 2k + 1 and 2k + 2 read as one, between them, with their summed weight.
std::vector<Offset> optimizedOffsets(const std::vector<float>& weights, unsigned radius) {
    unsigned count = radius / 2 + radius % 2;
    std::vector<Offset> offsets(count);
    for (unsigned k = 0; k < count; ++k) {
        float first = weights[2 * k + 1], second = weights[2 * k + 2];
        float weight = first + second;
        // The weighted mean of the two positions makes linear filtering split the read in their
        // ratio. Radius 4 and sigma 2 give weight 0.304 at 1.407 and 0.094 at 3.294. Both weights
        // can underflow to 0 when the radius is far larger than sigma, hence the guard.
        offsets[k] = {weight, weight > 0 ? (first * float(2 * k + 1) + second * float(2 * k + 2)) / weight : 0.0f};
    }
    return offsets;
}

// The negated comparison catches NaN too. Each generator asks here first, so both texts of a pair
// fall back together and their varyings still match.
bool usesDefaultShaders(unsigned radius, float sigma) {
    return radius == 0 || !(sigma > 0) || !std::isfinite(sigma);
}

// The text names no direction: the two offset uniforms decide it, so one text can serve both
// passes.
const char* const kBlurVertexHead = R"(attribute vec4 position;
attribute vec4 inputTextureCoordinate;

uniform float texelWidthOffset;
uniform float texelHeightOffset;

)";

} // namespace

GLXImageGaussianBlurFilter::GLXImageGaussianBlurFilter()
    : GLXImageTwoPassTextureSamplingFilter(
          vertexShaderForOptimizedBlurOfRadius(4, 2.0f), fragmentShaderForOptimizedBlurOfRadius(4, 2.0f),
          vertexShaderForOptimizedBlurOfRadius(4, 2.0f), fragmentShaderForOptimizedBlurOfRadius(4, 2.0f)) {}

std::string GLXImageGaussianBlurFilter::vertexShaderForStandardBlurOfRadius(unsigned radius, float sigma) {
    if (usesDefaultShaders(radius, sigma)) {
        return kGLXImageVertexShaderString;
    }
    unsigned taps = radius * 2 + 1;
    std::string text = kBlurVertexHead;
    text += "varying vec2 blurCoordinates[" + std::to_string(taps) + "];\n\n";
    text += "void main()\n{\n    gl_Position = position;\n\n";
    text += "    vec2 singleStepOffset = vec2(texelWidthOffset, texelHeightOffset);\n";
    // For radius 4, entry 0 lies 4 steps before the centre, entry 4 on it and entry 8 lies 4 steps
    // after.
    for (unsigned i = 0; i < taps; ++i) {
        std::string entry = "    blurCoordinates[" + std::to_string(i) + "] = inputTextureCoordinate.xy";
        if (i < radius) {
            entry += " - singleStepOffset * " + number(double(radius - i));
        } else if (i > radius) {
            entry += " + singleStepOffset * " + number(double(i - radius));
        }
        text += entry + ";\n";
    }
    text += "}\n";
    return text;
}

std::string GLXImageGaussianBlurFilter::fragmentShaderForStandardBlurOfRadius(unsigned radius, float sigma) {
    if (usesDefaultShaders(radius, sigma)) {
        return kGLXImagePassthroughFragmentShaderString;
    }
    std::vector<float> weights = standardWeights(radius, sigma);
    unsigned taps = radius * 2 + 1;
    std::string text = "uniform sampler2D inputImageTexture;\n\n";
    text += "varying highp vec2 blurCoordinates[" + std::to_string(taps) + "];\n\n";
    text += "void main()\n{\n    lowp vec4 sum = vec4(0.0);\n";
    for (unsigned i = 0; i < taps; ++i) {
        // The kernel is symmetric: for radius 4, taps 2 and 6 both use weights[2].
        unsigned distance = i < radius ? radius - i : i - radius;
        text += "    sum += texture2D(inputImageTexture, blurCoordinates[" + std::to_string(i) + "]) * " +
                number(weights[distance]) + ";\n";
    }
    text += "    gl_FragColor = sum;\n}\n";
    return text;
}

std::string GLXImageGaussianBlurFilter::vertexShaderForOptimizedBlurOfRadius(unsigned radius, float sigma) {
    if (usesDefaultShaders(radius, sigma)) {
        return kGLXImageVertexShaderString;
    }
    std::vector<Offset> offsets = optimizedOffsets(standardWeights(radius, sigma), radius);
    // The fragment generator applies the same cap, since both texts must declare the array with
    // one length. Radius 4 has 2 offsets and so 5 entries; from radius 13 on it stays at 15.
    size_t varying = std::min<size_t>(offsets.size(), kMaximumVaryingOffsets);
    std::string text = kBlurVertexHead;
    text += "varying vec2 blurCoordinates[" + std::to_string(varying * 2 + 1) + "];\n\n";
    text += "void main()\n{\n    gl_Position = position;\n\n";
    text += "    vec2 singleStepOffset = vec2(texelWidthOffset, texelHeightOffset);\n";
    text += "    blurCoordinates[0] = inputTextureCoordinate.xy;\n";
    for (size_t k = 0; k < varying; ++k) {
        std::string position = number(offsets[k].position);
        text += "    blurCoordinates[" + std::to_string(k * 2 + 1) +
                "] = inputTextureCoordinate.xy + singleStepOffset * " + position + ";\n";
        text += "    blurCoordinates[" + std::to_string(k * 2 + 2) +
                "] = inputTextureCoordinate.xy - singleStepOffset * " + position + ";\n";
    }
    text += "}\n";
    return text;
}

std::string GLXImageGaussianBlurFilter::fragmentShaderForOptimizedBlurOfRadius(unsigned radius, float sigma) {
    if (usesDefaultShaders(radius, sigma)) {
        return kGLXImagePassthroughFragmentShaderString;
    }
    std::vector<float> weights = standardWeights(radius, sigma);
    std::vector<Offset> offsets = optimizedOffsets(weights, radius);
    size_t varying = std::min<size_t>(offsets.size(), kMaximumVaryingOffsets);
    std::string text = "uniform sampler2D inputImageTexture;\n";
    // A uniform declared in both shaders needs the same precision in both, and highp is the vertex
    // shader's default for floats.
    text += "uniform highp float texelWidthOffset;\nuniform highp float texelHeightOffset;\n\n";
    text += "varying highp vec2 blurCoordinates[" + std::to_string(varying * 2 + 1) + "];\n\n";
    text += "void main()\n{\n    lowp vec4 sum = vec4(0.0);\n";
    text += "    sum += texture2D(inputImageTexture, blurCoordinates[0]) * " + number(weights[0]) + ";\n";
    for (size_t k = 0; k < varying; ++k) {
        std::string weight = number(offsets[k].weight);
        text += "    sum += texture2D(inputImageTexture, blurCoordinates[" + std::to_string(k * 2 + 1) + "]) * " +
                weight + ";\n";
        text += "    sum += texture2D(inputImageTexture, blurCoordinates[" + std::to_string(k * 2 + 2) + "]) * " +
                weight + ";\n";
    }
    // Radius 16 has 8 pairs: 7 arrive as varyings, and the last is worked out here from the centre
    // coordinate.
    if (offsets.size() > varying) {
        text += "    highp vec2 singleStepOffset = vec2(texelWidthOffset, texelHeightOffset);\n";
        for (size_t k = varying; k < offsets.size(); ++k) {
            std::string weight = number(offsets[k].weight), position = number(offsets[k].position);
            text += "    sum += texture2D(inputImageTexture, blurCoordinates[0] + singleStepOffset * " + position +
                    ") * " + weight + ";\n";
            text += "    sum += texture2D(inputImageTexture, blurCoordinates[0] - singleStepOffset * " + position +
                    ") * " + weight + ";\n";
        }
    }
    text += "    gl_FragColor = sum;\n}\n";
    return text;
}

unsigned GLXImageGaussianBlurFilter::samplingRadiusForSigma(float sigma) {
    if (!(sigma >= 1) || !std::isfinite(sigma)) {
        return 0;
    }
    double s = sigma;
    // Solves weight(x) = 1/256 for x squared. For sigma 2 that is about 31.5, so x is 5.6, floored
    // to 5 and made even as 6. Above a sigma of about 102 the result is not positive, and radius 0
    // selects the pass-through.
    double squared = -2.0 * s * s * std::log(0.00390625 * std::sqrt(2.0 * kPi * s * s));
    if (!(squared > 0)) {
        return 0;
    }
    auto radius = unsigned(std::floor(std::sqrt(squared)));
    return radius + radius % 2;
}

bool GLXImageGaussianBlurFilter::createShaderProgram() {
    if (mShaderProgram && mShaderProgram2) {
        return true;
    }
    if (!GLXImageTwoPassTextureSamplingFilter::createShaderProgram()) {
        return false;
    }
    // This also recomputes the texel steps. It puts the multiplier back to 1, so another value has
    // to be set after the first build.
    setTexelSpacingMultiplier(1.0f);
    mShouldResizeBlurRadiusWithImageSize = false;
    return true;
}

void GLXImageGaussianBlurFilter::setBlurRadiusInPixels(float sigma) {
    // NaN and infinity become 0, which gives the pass-through. 3.2 becomes 3, hence radius 8 and 9
    // reads a pass; an unchanged whole number skips the rebuild.
    float rounded = std::isfinite(sigma) ? std::round(sigma) : 0.0f;
    if (rounded != mBlurRadiusInPixels) {
        mBlurRadiusInPixels = rounded;
        unsigned radius = samplingRadiusForSigma(rounded);
        switchToVertexShader(vertexShaderForOptimizedBlurOfRadius(radius, rounded),
                             fragmentShaderForOptimizedBlurOfRadius(radius, rounded));
    }
    mShouldResizeBlurRadiusWithImageSize = false;
}

void GLXImageGaussianBlurFilter::switchToVertexShader(const std::string& vertexShader,
                                                      const std::string& fragmentShader) {
    mVertexShaderString = mVertexShaderString2 = vertexShader;
    mFragmentShaderString = mFragmentShaderString2 = fragmentShader;
    if (!mShaderProgram) {
        return; // not prepared yet: the programs are built from these texts then
    }
    // The base builds only once, so the old programs are dropped first. The qualified call avoids
    // this class's override, which would reset the spacing multiplier. Uniform locations belong to
    // one program, so they are looked up again before the texel steps are set.
    mShaderProgram = nullptr;
    mShaderProgram2 = nullptr;
    GLXImageFilter::createShaderProgram();
    createSecondShaderProgram();
    locateOffsetUniforms();
    setupFilterForSize(contextSize());
    glFinish();
}

void GLXImageGaussianBlurFilter::setTexelSpacingMultiplier(float multiplier) {
    mTexelSpacingMultiplier = multiplier;
    mVerticalTexelSpacing = multiplier;
    mHorizontalTexelSpacing = multiplier;
    setupFilterForSize(contextSize());
}

void GLXImageGaussianBlurFilter::renderToTexture() {
    GLXImageTwoPassTextureSamplingFilter::renderToTexture();
    // Each further pass blurs the last result: it becomes the input, its lock with it.
    for (unsigned pass = 1; pass < mBlurPasses; ++pass) {
        // Gives back the lock on the used input before its pointer is overwritten. With 0 or 1
        // passes the loop does not run; 3 passes run it twice.
        releaseFramebuffer(mInputFramebuffer);
        mInputFramebuffer = std::move(mOutputFramebuffer);
        mOutputFramebuffer = nullptr;
        GLXImageTwoPassTextureSamplingFilter::renderToTexture();
    }
}
