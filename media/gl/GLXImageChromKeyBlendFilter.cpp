/*
 * Replaces base pixels by overlay pixels according to how far the base colour's chroma lies from
 * that of a key colour. The program build looks up the three uniforms and resets their values;
 * each draw then uploads whatever the setters stored last.
 */
#include "media/gl/GLXImageChromKeyBlendFilter.h"

#include "media/gl/GLShaderProgram.h"

namespace {

// Luma is used only to derive Cr and Cb, so a black key matches white and greys too. With that key
// pure green lies about 0.53 away, under a threshold of 1.0, so blendValue is 1 and the overlay
// replaces it. Smoothing has to stay above 0, as smoothstep is undefined when its two edges meet.
const char* const kFragmentShader = R"(precision highp float;

varying highp vec2 textureCoordinate;
varying highp vec2 textureCoordinate2;

uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture2;

uniform float thresholdSensitivity;
uniform float smoothing;
uniform vec3 colorToReplace;

void main()
{
    vec4 c1 = texture2D(inputImageTexture, textureCoordinate);
    vec4 c2 = texture2D(inputImageTexture2, textureCoordinate2);

    float maskY = 0.2989 * colorToReplace.r + 0.5866 * colorToReplace.g + 0.1145 * colorToReplace.b;
    float maskCr = 0.7132 * (colorToReplace.r - maskY);
    float maskCb = 0.5647 * (colorToReplace.b - maskY);

    float Y = 0.2989 * c1.r + 0.5866 * c1.g + 0.1145 * c1.b;
    float Cr = 0.7132 * (c1.r - Y);
    float Cb = 0.5647 * (c1.b - Y);

    float blendValue = 1.0 - smoothstep(thresholdSensitivity, thresholdSensitivity + smoothing,
                                        distance(vec2(Cr, Cb), vec2(maskCr, maskCb)));
    gl_FragColor = mix(c1, c2, blendValue);
}
)";

} // namespace

GLXImageChromKeyBlendFilter::GLXImageChromKeyBlendFilter() : GLXImageTwoInputFilter(kFragmentShader) {}

bool GLXImageChromKeyBlendFilter::createShaderProgram() {
    if (mShaderProgram) {
        return true;
    }
    if (!GLXImageTwoInputFilter::createShaderProgram()) {
        return false;
    }
    mThresholdSensitivityUniform = mShaderProgram->locationForUniform("thresholdSensitivity");
    mSmoothingUniform = mShaderProgram->locationForUniform("smoothing");
    mColorToReplaceUniform = mShaderProgram->locationForUniform("colorToReplace");
    // Values set before the program is built are overwritten here, so callers set their own
    // afterwards.
    setThresholdSensitivity(1.0f);
    setSmoothing(0.1f);
    setColorToReplaceRed(0.0f, 0.0f, 0.0f);
    return true;
}

void GLXImageChromKeyBlendFilter::setUniformsForProgramAtIndex(unsigned index) {
    GLXImageTwoInputFilter::setUniformsForProgramAtIndex(index);
    glUniform1f(mThresholdSensitivityUniform, mThresholdSensitivity);
    glUniform1f(mSmoothingUniform, mSmoothing);
    glUniform3f(mColorToReplaceUniform, mColorToReplace.r, mColorToReplace.g, mColorToReplace.b);
}
