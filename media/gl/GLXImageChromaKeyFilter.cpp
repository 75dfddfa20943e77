/*
 * Fades out pixels whose chroma is close to that of a key colour by scaling their alpha. The
 * uniforms are located and their values reset when the program is built, and the stored values are
 * uploaded at each draw.
 */
#include "media/gl/GLXImageChromaKeyFilter.h"

#include "media/gl/GLShaderProgram.h"

namespace {

// With threshold 0.1 and smoothing 0.1, a chroma distance of 0.15 is halfway, so alpha is halved;
// up to 0.1 it becomes 0 and from 0.2 on it is kept. The colour is not multiplied by the new
// alpha. Smoothing must be above 0, since smoothstep is undefined for equal edges.
const char* const kFragmentShader = R"(precision highp float;

varying highp vec2 textureCoordinate;

uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture2;

uniform float thresholdSensitivity;
uniform float smoothing;
uniform vec3 colorToReplace;

void main()
{
    vec4 c = texture2D(inputImageTexture, textureCoordinate);

    float maskY = 0.2989 * colorToReplace.r + 0.5866 * colorToReplace.g + 0.1145 * colorToReplace.b;
    float maskCr = 0.7132 * (colorToReplace.r - maskY);
    float maskCb = 0.5647 * (colorToReplace.b - maskY);

    float Y = 0.2989 * c.r + 0.5866 * c.g + 0.1145 * c.b;
    float Cr = 0.7132 * (c.r - Y);
    float Cb = 0.5647 * (c.b - Y);

    float blendValue = smoothstep(thresholdSensitivity, thresholdSensitivity + smoothing,
                                  distance(vec2(Cr, Cb), vec2(maskCr, maskCb)));
    gl_FragColor = vec4(c.rgb, c.a * blendValue);
}
)";

} // namespace

GLXImageChromaKeyFilter::GLXImageChromaKeyFilter() : GLXImageFilter(kFragmentShader) {}

bool GLXImageChromaKeyFilter::createShaderProgram() {
    if (mShaderProgram) {
        return true;
    }
    if (!GLXImageFilter::createShaderProgram()) {
        return false;
    }
    mThresholdSensitivityUniform = mShaderProgram->locationForUniform("thresholdSensitivity");
    mSmoothingUniform = mShaderProgram->locationForUniform("smoothing");
    mColorToReplaceUniform = mShaderProgram->locationForUniform("colorToReplace");
    // This replaces anything set before the build; a later call returns early above and leaves the
    // values alone.
    setThresholdSensitivity(0.1f);
    setSmoothing(0.1f);
    setColorToReplaceRed(0.0f, 0.0f, 0.0f);
    return true;
}

void GLXImageChromaKeyFilter::setUniformsForProgramAtIndex(unsigned index) {
    GLXImageFilter::setUniformsForProgramAtIndex(index);
    glUniform1f(mThresholdSensitivityUniform, mThresholdSensitivity);
    glUniform1f(mSmoothingUniform, mSmoothing);
    glUniform3f(mColorToReplaceUniform, mColorToReplace.r, mColorToReplace.g, mColorToReplace.b);
}
