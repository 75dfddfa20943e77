/*
 * Cross-fades two inputs in all four channels by one factor, which is stored here and uploaded at
 * each draw.
 */
#include "media/gl/GLXImageDissolveBlendFilter.h"

#include "media/gl/GLShaderProgram.h"

namespace {

// A mix of 0.25 gives 0.75 of c1 plus 0.25 of c2, for alpha as well; 0 shows only c1 and 1 only
// c2.
const char* const kFragmentShader = R"(varying highp vec2 textureCoordinate;
varying highp vec2 textureCoordinate2;

uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture2;

uniform lowp float mixturePercent;

void main()
{
    lowp vec4 c1 = texture2D(inputImageTexture, textureCoordinate);
    lowp vec4 c2 = texture2D(inputImageTexture2, textureCoordinate2);
    gl_FragColor = mix(c1, c2, mixturePercent);
}
)";

} // namespace

GLXImageDissolveBlendFilter::GLXImageDissolveBlendFilter() : GLXImageTwoInputFilter(kFragmentShader) {}

bool GLXImageDissolveBlendFilter::createShaderProgram() {
    if (mShaderProgram) {
        return true;
    }
    if (!GLXImageTwoInputFilter::createShaderProgram()) {
        return false;
    }
    mMixUniform = mShaderProgram->locationForUniform("mixturePercent");
    // A mix set before the program exists is lost here, so set it after the build.
    setMix(0.5f);
    return true;
}

void GLXImageDissolveBlendFilter::setUniformsForProgramAtIndex(unsigned index) {
    GLXImageTwoInputFilter::setUniformsForProgramAtIndex(index);
    glUniform1f(mMixUniform, mMix);
}
