/*
 * Computes the coordinates of a pixel's neighbours in the vertex shader and keeps the distance
 * between them in step with the context size. createShaderProgram() finds the two step uniforms
 * and then calls setupFilterForSize(), which derives the steps and sends them. The setters replace
 * a step by hand, sending it at once if a program exists and otherwise just storing it.
 */
#include "media/gl/GLXImage3x3TextureSamplingFilter.h"

#include "media/gl/GLShaderProgram.h"

// Top means a smaller y coordinate, bottom a larger one. With steps 0.25 and 0.5 around (0.5,
// 0.5), top right is (0.75, 0.0) and bottom left is (0.25, 1.0): subtracting the step with the
// negative height moves left and down.
const char* const GLXImage3x3TextureSamplingFilter::kNearbyTexelSamplingVertexShaderString = R"(attribute vec4 position;
attribute vec4 inputTextureCoordinate;

uniform float texelWidth;
uniform float texelHeight;

varying vec2 textureCoordinate;
varying vec2 leftTextureCoordinate;
varying vec2 rightTextureCoordinate;

varying vec2 topTextureCoordinate;
varying vec2 topLeftTextureCoordinate;
varying vec2 topRightTextureCoordinate;

varying vec2 bottomTextureCoordinate;
varying vec2 bottomLeftTextureCoordinate;
varying vec2 bottomRightTextureCoordinate;

void main()
{
    gl_Position = position;

    vec2 widthStep = vec2(texelWidth, 0.0);
    vec2 heightStep = vec2(0.0, texelHeight);
    vec2 widthHeightStep = vec2(texelWidth, texelHeight);
    vec2 widthNegativeHeightStep = vec2(texelWidth, -texelHeight);

    textureCoordinate = inputTextureCoordinate.xy;
    leftTextureCoordinate = inputTextureCoordinate.xy - widthStep;
    rightTextureCoordinate = inputTextureCoordinate.xy + widthStep;

    topTextureCoordinate = inputTextureCoordinate.xy - heightStep;
    topLeftTextureCoordinate = inputTextureCoordinate.xy - widthHeightStep;
    topRightTextureCoordinate = inputTextureCoordinate.xy + widthNegativeHeightStep;

    bottomTextureCoordinate = inputTextureCoordinate.xy + heightStep;
    bottomLeftTextureCoordinate = inputTextureCoordinate.xy - widthNegativeHeightStep;
    bottomRightTextureCoordinate = inputTextureCoordinate.xy + widthHeightStep;
}
)";

GLXImage3x3TextureSamplingFilter::GLXImage3x3TextureSamplingFilter(std::string fragmentShaderString)
    : GLXImageFilter(kNearbyTexelSamplingVertexShaderString, std::move(fragmentShaderString)) {}

GLXImage3x3TextureSamplingFilter::GLXImage3x3TextureSamplingFilter(std::string vertexShaderString,
                                                                   std::string fragmentShaderString)
    : GLXImageFilter(std::move(vertexShaderString), std::move(fragmentShaderString)) {}

bool GLXImage3x3TextureSamplingFilter::createShaderProgram() {
    if (mShaderProgram) {
        return true;
    }
    if (!GLXImageFilter::createShaderProgram()) {
        return false;
    }
    // Locations exist only once the program is linked, so the base class must succeed first.
    mTexelWidthUniform = mShaderProgram->locationForUniform("texelWidth");
    mTexelHeightUniform = mShaderProgram->locationForUniform("texelHeight");
    // Steps set or computed before the program existed were only stored; for a context with a
    // size, this call sends them.
    setupFilterForSize(contextSize());
    return true;
}

void GLXImage3x3TextureSamplingFilter::setupFilterForSize(pf::CGSize size) {
    // Written as a negation so that NaN is turned away as well as zero and negative sizes, before
    // the divisions below. A width of 640 gives a step of 0.0015625.
    if (!(size.width > 0 && size.height > 0)) {
        return;
    }
    // A step set by hand stays; the other one still follows the context (it would otherwise stay 0, and the
    // neighbours on that axis would be the pixel itself).
    if (!mTexelWidthSet) {
        mTexelWidth = 1.0f / size.width;
    }
    if (!mTexelHeightSet) {
        mTexelHeight = 1.0f / size.height;
    }
    if (mShaderProgram) {
        mShaderProgram->setFloatForUniformLocation(mTexelWidth, mTexelWidthUniform);
        mShaderProgram->setFloatForUniformLocation(mTexelHeight, mTexelHeightUniform);
    }
}

// mTexelWidthSet is what makes setupFilterForSize() leave this step alone;
// mHasOverriddenImageSizeFactor is shared by both axes and cannot tell which was set.
void GLXImage3x3TextureSamplingFilter::setTexelWidth(float width) {
    mHasOverriddenImageSizeFactor = true;
    mTexelWidthSet = true;
    mTexelWidth = width;
    if (mShaderProgram) {
        mShaderProgram->setFloatForUniformLocation(width, mTexelWidthUniform);
    }
}

void GLXImage3x3TextureSamplingFilter::setTexelHeight(float height) {
    mHasOverriddenImageSizeFactor = true;
    mTexelHeightSet = true;
    mTexelHeight = height;
    if (mShaderProgram) {
        mShaderProgram->setFloatForUniformLocation(height, mTexelHeightUniform);
    }
}

void GLXImage3x3TextureSamplingFilter::setUniformsForProgramAtIndex(unsigned index) {
    GLXImageFilter::setUniformsForProgramAtIndex(index);
    // glUniform1f writes to the program in use, so this filter's program must be current here. GL
    // ignores location -1.
    glUniform1f(mTexelWidthUniform, mTexelWidth);
    glUniform1f(mTexelHeightUniform, mTexelHeight);
}
