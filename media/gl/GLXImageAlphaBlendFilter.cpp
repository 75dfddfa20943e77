/*
 * Lays the second picture over the first, weighted by the overlay's alpha and an adjustable mix,
 * and keeps the first picture's alpha.
 */
#include "media/gl/GLXImageAlphaBlendFilter.h"

#include "media/gl/GLShaderProgram.h"

namespace {

// With overlay alpha 0.5 and mixturePercent 0.5 the weight is 0.25, so a base of 0.8 and an
// overlay of 0.4 give 0.7.
const char* const kFragmentShader = R"(varying highp vec2 textureCoordinate;
varying highp vec2 textureCoordinate2;

uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture2;

uniform lowp float mixturePercent;

void main()
{
    lowp vec4 c1 = texture2D(inputImageTexture, textureCoordinate);
    lowp vec4 c2 = texture2D(inputImageTexture2, textureCoordinate2);
    gl_FragColor = vec4(mix(c1.rgb, c2.rgb, c2.a * mixturePercent), c1.a);
}
)";

} // namespace

GLXImageAlphaBlendFilter::GLXImageAlphaBlendFilter() : GLXImageTwoInputFilter(kFragmentShader) {
    setMix(1.0f);
}

bool GLXImageAlphaBlendFilter::createShaderProgram() {
    if (mShaderProgram) {
        return true;
    }
    if (!GLXImageTwoInputFilter::createShaderProgram()) {
        return false;
    }
    mMixUniform = mShaderProgram->locationForUniform("mixturePercent");
    return true;
}

void GLXImageAlphaBlendFilter::setUniformsForProgramAtIndex(unsigned index) {
    GLXImageTwoInputFilter::setUniformsForProgramAtIndex(index);
    // Runs with this filter's program in use, since glUniform1f writes to the current one.
    glUniform1f(mMixUniform, mMix);
}
