/*
 * Scales red, green and blue by a power of two taken from a stored exposure that is uploaded at
 * each draw.
 */
#include "media/gl/GLXImageExposureFilter.h"

#include "media/gl/GLShaderProgram.h"

namespace {

// Exposure 1 doubles a channel, 0.3 becoming 0.6; -1 halves it, and 0 leaves it as it is because
// pow(2.0, 0.0) is 1.
const char* const kFragmentShader = R"(varying highp vec2 textureCoordinate;

uniform sampler2D inputImageTexture;
uniform highp float exposure;

void main()
{
    highp vec4 c = texture2D(inputImageTexture, textureCoordinate);
    gl_FragColor = vec4(c.rgb * pow(2.0, exposure), c.a);
}
)";

} // namespace

GLXImageExposureFilter::GLXImageExposureFilter() : GLXImageFilter(kFragmentShader) {}

bool GLXImageExposureFilter::createShaderProgram() {
    if (mShaderProgram) {
        return true;
    }
    if (!GLXImageFilter::createShaderProgram()) {
        return false;
    }
    mExposureUniform = mShaderProgram->locationForUniform("exposure");
    return true;
}

void GLXImageExposureFilter::setUniformsForProgramAtIndex(unsigned index) {
    GLXImageFilter::setUniformsForProgramAtIndex(index);
    glUniform1f(mExposureUniform, mExposure);
}
